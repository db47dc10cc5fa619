// The window's document-less engine connection (the processing connection): file properties,
// new documents from clipboard items, passwords, and long whole-file jobs run as engine tasks
// that report progress and their end as events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/uri.h"
#include "app/pdf/pdf_channel.h"
#include "toolkit/base/future.h"
#include "toolkit/base/instance.h"

namespace vellora {

class Task;

class Processor : public ui::InstanceData {
public:
  Processor() = default;
  ~Processor() override;

  // Opens the processing connection; a second call is an error.
  void init();
  ui::Future<void> close();

  // The channel once connected; null when the connection failed or is closed.
  ui::Future<PDFChannel*> channel();

  ui::Future<std::int64_t> getPages(URI uri);
  ui::Future<bool> isEncrypted(std::string path);
  ui::Future<std::optional<std::string>> newDocumentFromClipboard(ui::Json inputs);
  ui::Future<bool> verifyPassword(std::string path, std::string password);
  ui::Future<bool> setPassowrd(std::string path, std::string password, std::string newPassword, std::string output);
  // Merges the entries into `output`: true when the task finished, false when it was canceled,
  // refused or failed.
  ui::Future<bool> extractEntries(ui::Json entries, std::string output);

private:
  friend class Task;
  static ui::Future<void> connect(Processor* self, std::shared_ptr<bool> alive);
  ui::Future<ui::Json> getProperty(URI uri, std::string property);

  bool _inited = false;
  std::unique_ptr<PDFChannel> _channel;
  std::optional<ui::Future<void>> _connected;
  std::vector<Task*> _running;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The running instance's processor, made on first use.
Processor& processor();

// One whole-file job on the processing connection. Its events reach it from the moment `start`
// registers it until it finishes, is canceled or fails; it must outlive that time.
class Task {
public:
  struct Callbacks {
    std::function<void(double fraction)> progress;
    // The whole "/Task.OnFinished" event; a failure ("_success" false) also arrives here, made up
    // by the module when the engine refused the task or the connection went.
    std::function<void(const ui::Json& event)> finished;
    std::function<void()> canceled;
  };

  Task(std::string taskType, Callbacks callbacks);
  ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // The engine's task id, -1 when it refused the task.
  ui::Future<std::int64_t> start(ui::Json params);
  void cancel();

  const std::string& taskType() const { return _taskType; }
  std::int64_t taskId() const { return _taskId; }
  bool isRunning() const { return _registered; }

private:
  friend class Processor;
  static ui::Future<std::int64_t> doStart(Task* self, std::shared_ptr<bool> alive, ui::Json params);
  void handleEvent(const NativeMessage& event);
  void fail(const std::string& error);
  void unregister();

  std::string _taskType;
  Callbacks _callbacks;
  std::int64_t _taskId = -1;
  bool _registered = false;
  PDFChannel* _channel = nullptr;
  Processor* _owner = nullptr;
  std::shared_ptr<bool> _ownerAlive;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora
