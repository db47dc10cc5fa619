/*
 * Runs requests that need no open document over one engine channel. init() starts the connection
 * and keeps its future; channel() waits for that future, so requests may be made before the
 * connection is up, and they answer with a null, zero, empty or false value when there is none.
 * Whole-file jobs go through Task, which listens on the same channel and lists itself in the
 * processor's _running, so that close() can end it as failed. Code that resumes after a wait
 * checks a shared _alive flag before it touches its object again.
 */
#include "app/pdf/processor.h"

#include <algorithm>

#include "app/base/app_context.h"
#include "app/base/logger.h"
#include "app/base/temp_path.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"
#include "toolkit/base/errors.h"

namespace vellora {

Processor& processor() { return appContext().extension<Processor>(); }

// Waiting coroutines and tasks share this flag; false tells them that the processor and its
// channel are gone.
Processor::~Processor() { *_alive = false; }

void Processor::init() {
  if (_inited) throw ui::StateError("the processor's channel is set already");
  _inited = true;
  // Kept so that channel() and close() wait for the same attempt.
  _connected = connect(this, _alive);
}

// Static, with the flag passed by value: the coroutine holds its own share of it and can read it
// after the wait even when `self` is gone.
ui::Future<void> Processor::connect(Processor* self, std::shared_ptr<bool> alive) {
  std::int64_t id = -1;
  try {
    id = co_await win().createConnection(1, ui::Json::object());
  } catch (const std::exception& e) {
    if (*alive) Logger::warn(std::string("[Processor] no processing connection: ") + e.what());
    co_return;
  }
  if (!*alive) co_return;
  ui::BinaryMessenger* messenger = appContext().messenger;
  if (!messenger) co_return;
  self->_channel = std::make_unique<PDFChannel>(id, "Processor", *messenger);
}

// The running tasks are failed from a copy of the list, since fail() takes the task out of
// _running while the loop goes on.
ui::Future<void> Processor::close() {
  std::shared_ptr<bool> alive = _alive;
  if (_connected) co_await *_connected;
  if (!*alive || !_channel || _channel->isClosed()) co_return;
  // Nothing more will come for the tasks still running: they end as failures, not silently.
  for (Task* task : std::vector<Task*>(_running)) task->fail("the processing connection closed");
  co_await _channel->close();
}

// Also null when init() was not called: there is then no future to wait for and no channel.
ui::Future<PDFChannel*> Processor::channel() {
  std::shared_ptr<bool> alive = _alive;
  if (_connected) co_await *_connected;
  if (!*alive || !_channel || _channel->isClosed()) co_return nullptr;
  co_return _channel.get();
}

// A null value stands for no connection, a failed reply or data that is not an object, so callers
// test the type before they read it.
ui::Future<ui::Json> Processor::getProperty(URI uri, std::string property) {
  ui::Json value;
  PDFChannel* ch = co_await channel();
  if (ch) {
    ui::Json properties = ui::Json::array();
    properties.push_back(property);
    ui::Json request = ui::Json::object();
    request.set("_name", "/GetProperties");
    request.set("url", uri.url);
    request.set("password", uri.password);
    request.set("properties", std::move(properties));
    NativeMessage reply = co_await ch->post(std::move(request));
    if (replySucceeded(reply) && reply["data"].isObject()) value = reply["data"][property];
  }
  co_return value;
}

// A count that is missing or not an integer gives 0, so 0 also means that the property could not
// be read.
ui::Future<std::int64_t> Processor::getPages(URI uri) {
  const ui::Json pages = co_await getProperty(std::move(uri), "pages");
  co_return pages.isInt() ? pages.asInt() : 0;
}

// False also covers a file whose property could not be read.
ui::Future<bool> Processor::isEncrypted(std::string path) {
  const ui::Json encrypted = co_await getProperty(URI(std::move(path)), "encrypted");
  co_return encrypted.isBool() && encrypted.asBool();
}

// The output path is chosen here and handed back only once the engine reports success.
ui::Future<std::optional<std::string>> Processor::newDocumentFromClipboard(ui::Json inputs) {
  PDFChannel* ch = co_await channel();
  if (!ch) co_return std::nullopt;
  std::string output = generateUniqueTemporaryPath() + ".pdf";
  ui::Json request = ui::Json::object({{"_name", "/NewDocument"}, {"input", std::move(inputs)}, {"output", output}});
  NativeMessage reply = co_await ch->post(std::move(request));
  if (!replySucceeded(reply)) co_return std::nullopt;
  co_return output;
}

// False means a failed check or no connection; the caller cannot tell them apart.
ui::Future<bool> Processor::verifyPassword(std::string path, std::string password) {
  PDFChannel* ch = co_await channel();
  if (!ch) co_return false;
  // A wrong password is an expected answer, not a failure worth a log line.
  ui::Json request = ui::Json::object({{"_name", "/VerifyPassword"}, {"url", path}, {"password", password}});
  NativeMessage reply = co_await ch->post(std::move(request), PostOptions{.reportFailure = false});
  co_return replySucceeded(reply);
}

ui::Future<bool> Processor::setPassowrd(std::string path, std::string password, std::string newPassword, std::string output) {
  PDFChannel* ch = co_await channel();
  if (!ch) co_return false;
  ui::Json request = ui::Json::object(
      {{"_name", "/SetPassword"}, {"url", path}, {"password", password}, {"newPassword", newPassword}, {"output", output}});
  NativeMessage reply = co_await ch->post(std::move(request));
  co_return replySucceeded(reply);
}

// The task lives in this coroutine's frame, so the last wait keeps it alive until an ending
// arrives. When the start fails, fail() has already completed the result with false and that wait
// has nothing left to wait for.
ui::Future<bool> Processor::extractEntries(ui::Json entries, std::string output) {
  ui::Completer<bool> result;
  auto complete = [result](bool value) {
    // The first ending counts; a later one must not complete the result again.
    if (!result.isCompleted()) result.complete(value);
  };
  Task task("Merge", Task::Callbacks{
                         .progress = nullptr,
                         .finished = [complete](const ui::Json& event) { complete(replySucceeded(NativeMessage(event))); },
                         .canceled = [complete] { complete(false); },
                     });
  ui::Json params = ui::Json::object({{"entries", std::move(entries)}, {"output", std::move(output)}});
  co_await task.start(std::move(params));
  co_return co_await result.future();
}

Task::Task(std::string taskType, Callbacks callbacks) : _taskType(std::move(taskType)), _callbacks(std::move(callbacks)) {}

// The flag keeps a start that is still waiting from touching the task; unregister() takes away the
// listener, which holds a bare pointer to it.
Task::~Task() {
  *_alive = false;
  unregister();
}

ui::Future<std::int64_t> Task::start(ui::Json params) { return doStart(this, _alive, std::move(params)); }

ui::Future<std::int64_t> Task::doStart(Task* self, std::shared_ptr<bool> alive, ui::Json params) {
  TRACE_EVENT("/task/" + self->_taskType + "/start");
  Processor& owner = processor();
  // Copied before the wait, because the processor may be gone after it.
  std::shared_ptr<bool> ownerAlive = owner._alive;
  PDFChannel* ch = co_await owner.channel();
  if (!*alive) co_return -1;
  if (!ch || !*ownerAlive) {
    self->fail("no processing connection");
    co_return -1;
  }
  self->_channel = ch;
  self->_owner = &owner;
  self->_ownerAlive = ownerAlive;
  self->_registered = true;
  // Listed before the request is posted, so that close() can fail the task while its reply is
  // still awaited. _registered is then false, and the refusal branch below does not report a
  // second failure.
  owner._running.push_back(self);
  ch->addListener(self, [self](const NativeMessage& event) { self->handleEvent(event); });
  params.set("_name", "/Task.Start");
  params.set("taskType", self->_taskType);
  NativeMessage reply = co_await ch->post(std::move(params));
  if (!*alive) co_return -1;
  const ui::Json& id = reply["taskId"];
  if (replySucceeded(reply) && id.isInt()) {
    self->_taskId = id.asInt();
  } else if (self->_registered) {
    // A refused task would otherwise wait for an event that never comes. Its owner may drop it
    // from the finished callback, so it is not read again.
    self->fail(reply["_error"].stringOr("the engine refused the task"));
    co_return -1;
  }
  co_return self->_taskId;
}

// Only asks the engine: the task stays registered until an ending event arrives or it fails.
// Before registration and after the end this does nothing.
void Task::cancel() {
  if (!_channel || !_registered) return;
  ui::unawaited(_channel->send(ui::Json::object({{"_name", "/Task.Cancel"}, {"taskId", _taskId}})));
}

void Task::handleEvent(const NativeMessage& event) {
  const ui::Json& id = event["taskId"];
  // Tasks share the channel, so an event with another task's id is dropped; one without an integer
  // id goes on.
  if (id.isInt() && id.asInt() != _taskId) return;
  const std::string name = event["_name"].stringOr("");
  // Held locally, because the finished or canceled callback may destroy the task; the flag then
  // says that there is nothing left to unregister.
  std::shared_ptr<bool> alive = _alive;
  if (name == "/Task.OnProgress") {
    const ui::Json& progress = event["progress"];
    // Percent to fraction: 45 becomes 0.45.
    if (progress.isNumber() && _callbacks.progress) _callbacks.progress(progress.asDouble() / 100);
  } else if (name == "/Task.OnFinished") {
    if (_callbacks.finished) _callbacks.finished(event.map());
    if (*alive) unregister();
  } else if (name == "/Task.OnCanceled") {
    if (_callbacks.canceled) _callbacks.canceled();
    if (*alive) unregister();
  }
}

// Unregisters first, so isRunning() is already false inside the callback. The callback comes last
// because it may destroy the task.
void Task::fail(const std::string& error) {
  Logger::warn("[Processor] task " + _taskType + " failed: " + error);
  unregister();
  if (_callbacks.finished) {
    _callbacks.finished(ui::Json::object({{"_name", "/Task.OnFinished"}, {"taskId", _taskId}, {"_success", false}, {"_error", error}}));
  }
}

// A repeated call does nothing. The owner's flag is tested before the channel is touched, since
// the processor owns the channel.
void Task::unregister() {
  if (!_registered) return;
  _registered = false;
  if (!_owner || !*_ownerAlive) return;
  if (_channel) _channel->removeListener(this);
  std::vector<Task*>& running = _owner->_running;
  running.erase(std::remove(running.begin(), running.end(), this), running.end());
}

}  // namespace vellora
