// One engine task of a whole-file tool that writes one result (a file or a folder) into the
// temporary folder. A run the page gave up (canceled, replaced, or its tab closed) stays alive
// until its task ends, so that whatever it still writes is removed too.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/pdf/processor.h"
#include "toolkit/base/json.h"

namespace vellora {

class ToolTaskRun : public std::enable_shared_from_this<ToolTaskRun> {
public:
  struct Handlers {
    std::function<void(double fraction)> progress;
    // The whole end event; a refusal or failure arrives here too, with "_success" false.
    std::function<void(const ui::Json& event)> finished;
  };

  // Starts a task of `taskType` with `params` plus "output"; the handlers are called while the
  // run is wanted and `alive` holds.
  static std::shared_ptr<ToolTaskRun> start(std::string taskType, std::string output, ui::Json params,
                                            std::weak_ptr<bool> alive, Handlers handlers);

  const std::string& output() const { return _output; }
  // Asks the engine to stop the task.
  void cancel();
  // Gives the run up: its result is removed now, and again when its task ends.
  static void discard(std::shared_ptr<ToolTaskRun> run);

private:
  bool ended();
  bool reaches(const std::weak_ptr<bool>& alive);

  std::unique_ptr<Task> _task;
  std::string _output;
  bool _wanted = true;
  bool _ending = false;  // its end event has come
};

}  // namespace vellora
