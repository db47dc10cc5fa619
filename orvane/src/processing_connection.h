// The window's document-less connection (type 1): whole-file work. It renders nothing. Requests on
// files are answered in turn; merge, split and compress run as tasks on threads of their own, so
// that the connection keeps answering while they run.
#pragma once

#include "connection.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvane {

struct TaskControl;

class ProcessingConnection : public Connection {
 public:
  using Connection::Connection;
  ~ProcessingConnection() override;

 protected:
  bool handle(const std::string& name, const Json& message) override;
  void closing() override;

 private:
  struct RunningTask {
    int64_t id = 0;
    std::shared_ptr<TaskControl> control;
    std::atomic<bool> done{false};
    std::thread thread;
  };

  void onGetProperties(const Json& message);
  void onVerifyPassword(const Json& message);
  void onSetPassword(const Json& message);
  void onNewDocument(const Json& message);
  void onTaskStart(const Json& message);
  void onTaskCancel(const Json& message);
  // The faces, engine-wide: the first window's module passes on the host's families.
  void onInitAvailableFaces(const Json& message);
  void onLoadAvailableFaces(const Json& message);
  void joinTasks(bool all);

  // Touched on the connection's thread only.
  std::vector<std::unique_ptr<RunningTask>> _tasks;
  int64_t _nextTaskId = 1;
};

}  // namespace orvane
