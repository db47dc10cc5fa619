// Hands work from the engine's threads to the main context, in the order it was handed over.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

typedef struct _GMainContext GMainContext;

namespace orvane {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  // `context` null means GLib's global default context.
  static std::shared_ptr<MainQueue> create(GMainContext* context);
  ~MainQueue();

  // Any thread. `task` runs later on the main context, never inside this call.
  void post(std::function<void()> task);

 private:
  explicit MainQueue(GMainContext* context);
  static int drain(void* self);

  GMainContext* _context;
  std::mutex _mutex;
  std::deque<std::function<void()>> _tasks;
  bool _scheduled = false;
};

}  // namespace orvane
