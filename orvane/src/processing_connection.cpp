/*
 * Answers whole-file requests by name: `handle` picks the method, which checks the message, does
 * the work on the connection's thread and replies, or throws before it has replied. Longer work
 * becomes a task with a thread and a MuPDF context of its own, which reports by events. The two
 * threads share the task's control, through which it is canceled, and its `done` flag, which tells
 * that it can be joined without a long wait. Finished tasks are cleared away when the next one
 * starts, and the rest when the connection closes.
 */
#include "processing_connection.h"

#include "engine_services.h"
#include "file_output.h"
#include "new_document.h"
#include "pdf_files.h"
#include "tasks.h"

#include <nlohmann/json.hpp>

namespace orvane {

// The task threads use `this`, so they must end before the members go. After `closing` the list is
// empty and this does nothing.
ProcessingConnection::~ProcessingConnection() { joinTasks(true); }

bool ProcessingConnection::handle(const std::string& name, const Json& message) {
  // Canceling needs no context, so it still works without one.
  if (ctx() == nullptr && name != "/Task.Cancel") throw RequestError("the engine has no MuPDF context");
  if (name == "/GetProperties") {
    onGetProperties(message);
  } else if (name == "/VerifyPassword") {
    onVerifyPassword(message);
  } else if (name == "/SetPassword") {
    onSetPassword(message);
  } else if (name == "/NewDocument") {
    onNewDocument(message);
  } else if (name == "/Task.Start") {
    onTaskStart(message);
  } else if (name == "/Task.Cancel") {
    onTaskCancel(message);
  } else if (name == "/IsAvailableFacesInited") {
    reply(message, {{"inited", services().faces.inited()}});
  } else if (name == "/InitAvailableFaces") {
    onInitAvailableFaces(message);
  } else if (name == "/LoadAvailableFaces") {
    onLoadAvailableFaces(message);
  } else {
    return false;
  }
  return true;
}

void ProcessingConnection::closing() { joinTasks(true); }

void ProcessingConnection::onGetProperties(const Json& message) {
  const std::string url = textField(message, "url", true);
  auto properties = message.find("properties");
  if (properties == message.end() || !properties->is_array()) throw RequestError("no properties asked");
  bool locked = false;
  Document document = openPdfFileLocked(ctx(), url, locked);
  Json data = Json::object();
  for (const Json& property : *properties) {
    if (property == "encrypted") {
      data["encrypted"] = locked;
    } else if (property == "pages") {
      // Counting needs an unlocked document, so a locked file is opened again with the request's
      // password. If that fails, the exception leaves before the reply and nothing gathered so far
      // is sent.
      if (locked) document = openPdfFile(ctx(), url, textField(message, "password"));
      data["pages"] = countPages(ctx(), document.get());
      locked = false;
    }
  }
  reply(message, {{"data", std::move(data)}});
}

void ProcessingConnection::onVerifyPassword(const Json& message) {
  // Opening checks the password; a wrong one is an expected answer, so nothing is logged.
  openPdfFile(ctx(), textField(message, "url", true), textField(message, "password"));
  reply(message, Json::object());
}

void ProcessingConnection::onSetPassword(const Json& message) {
  const std::string url = textField(message, "url", true), output = textField(message, "output", true);
  auto newPassword = message.find("newPassword");
  // An empty new password removes the encryption, so a missing one is refused rather than read as
  // empty.
  if (newPassword == message.end() || !newPassword->is_string()) throw RequestError("no new password given");
  pdf_write_options options = pdf_default_write_options;
  // Done before the file is opened, so an unusable new password fails before anything is read or
  // written.
  setEncryption(options, newPassword->get<std::string>());
  Document document = openPdfFile(ctx(), url, textField(message, "password"));
  saveDocument(ctx(), document.get(), output, options);
  reply(message, Json::object());
}

void ProcessingConnection::onNewDocument(const Json& message) {
  const std::string output = textField(message, "output", true);
  auto input = message.find("input");
  if (input == message.end()) throw RequestError("no inputs given");
  Document document = buildNewDocument(ctx(), *input);
  saveDocument(ctx(), document.get(), output, pdf_default_write_options);
  reply(message, Json::object());
}

void ProcessingConnection::onTaskStart(const Json& message) {
  joinTasks(false);
  // Made on the connection's thread: a message it refuses throws here, before an id is used up or
  // a thread started.
  std::shared_ptr<Task> task = makeTask(ctx(), message);
  auto running = std::make_unique<RunningTask>();
  running->id = _nextTaskId++;
  running->control = std::make_shared<TaskControl>();
  const int64_t id = running->id;
  // The answer is queued before the task's first event.
  reply(message, {{"taskId", id}});
  // Stays valid when the unique_ptr moves into `_tasks`, as the object itself does not move;
  // `joinTasks` joins the thread before it frees the object.
  RunningTask* self = running.get();
  running->control->progress = [this, id](int percent) {
    sendEvent({{"_name", "/Task.OnProgress"}, {"taskId", id}, {"progress", percent}});
  };
  running->thread = std::thread([this, self, task] {
    TaskControl& control = *self->control;
    Json finished = {{"_name", "/Task.OnFinished"}, {"taskId", self->id}};
    bool canceled = false;
    try {
      // Inside the try, so a context that cannot be made is reported as a failed task. It is gone
      // again before the last event is sent.
      ThreadContext context(*services().base, true);
      Json result = task->run(context.get(), control);
      finished["_success"] = true;
      for (auto& [key, value] : result.items()) finished[key] = std::move(value);
    } catch (const TaskCanceled&) {
      canceled = true;
    } catch (const std::exception& e) {
      finished["_success"] = false;
      finished["_error"] = e.what();
      breadcrumb("[orvane] a task failed");
    }
    if (canceled) sendEvent({{"_name", "/Task.OnCanceled"}, {"taskId", self->id}});
    else sendEvent(finished);
    // Set after the last event, so a join that follows waits just for the thread to return.
    self->done = true;
  });
  _tasks.push_back(std::move(running));
}

void ProcessingConnection::onTaskCancel(const Json& message) {
  auto id = message.find("taskId");
  if (id == message.end() || !id->is_number_integer()) return;
  for (const auto& running : _tasks) {
    // This sets a flag and sends no answer. The canceled event comes once the task throws
    // TaskCanceled; one that completes first still reports that it finished.
    if (running->id == id->get<int64_t>()) running->control->canceled = true;
  }
}

void ProcessingConnection::onInitAvailableFaces(const Json& message) {
  auto families = message.find("families");
  if (families == message.end() || !families->is_array()) throw RequestError("no font families given");
  std::vector<std::string> names;
  for (const Json& family : *families) {
    // Entries that are not strings or are empty are skipped: ["Arial", "", 5] passes on one name.
    if (family.is_string() && !family.get_ref<const std::string&>().empty()) names.push_back(family.get<std::string>());
  }
  services().faces.init(names);
  reply(message, Json::object());
}

void ProcessingConnection::onLoadAvailableFaces(const Json& message) {
  if (!services().faces.inited()) throw RequestError("the available faces were not initialised");
  Json faces = Json::array();
  for (const Face& face : services().faces.faces()) {
    faces.push_back({{"family", face.family}, {"name", face.name}, {"bold", face.bold}, {"italic", face.italic}});
  }
  reply(message, {{"faces", std::move(faces)}});
}

void ProcessingConnection::joinTasks(bool all) {
  for (auto it = _tasks.begin(); it != _tasks.end();) {
    RunningTask& running = **it;
    if (all) running.control->canceled = true;
    // Tasks still at work are stepped over, as joining them would hold up the connection.
    if (!all && !running.done) {
      ++it;
      continue;
    }
    if (running.thread.joinable()) running.thread.join();
    // Erasing destroys the std::thread, which ends the process if it is still joinable, hence the
    // join first.
    it = _tasks.erase(it);
  }
}

}  // namespace orvane
