// Whole-file tasks of the processing connection: merge, split and compress. A request is checked
// (its inputs opened) when the task is made, so that a bad one is refused at once; the work runs
// later on a thread of its own with its own MuPDF context.
#pragma once

#include "connection.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace orvane {

// Ends a task that was asked to stop.
class TaskCanceled : public std::exception {
 public:
  const char* what() const noexcept override { return "canceled"; }
};

struct TaskControl {
  std::atomic<bool> canceled{false};
  // Reports 0..100; called on the task's thread.
  std::function<void(int)> progress;

  void checkCanceled() const {
    if (canceled.load()) throw TaskCanceled();
  }
  void report(int percent) const {
    if (progress) progress(percent);
  }
};

class Task {
 public:
  virtual ~Task() = default;
  // Does the work, leaving no output behind when it fails or is canceled; answers what
  // "/Task.OnFinished" carries besides its task id and success.
  virtual Json run(fz_context* ctx, TaskControl& control) = 0;
};

// A task for a "/Task.Start" request; throws RequestError when it must be refused.
std::unique_ptr<Task> makeTask(fz_context* ctx, const Json& request);

// A text field of a request; a missing one is "" unless it is required.
std::string textField(const Json& message, const char* key, bool required = false);

}  // namespace orvane
