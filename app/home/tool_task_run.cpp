/*
 * Wraps one engine task so that progress and the end event reach the page only while the run is
 * wanted and the page's flag is true. A run given up through discard is kept by toolResults(); the
 * task's end event then removes the output once more and releases the run.
 */
#include "app/home/tool_task_run.h"

#include "app/home/tool_results.h"

namespace vellora {

std::shared_ptr<ToolTaskRun> ToolTaskRun::start(std::string taskType, std::string output, ui::Json params,
                                                std::weak_ptr<bool> alive, Handlers handlers) {
  auto run = std::make_shared<ToolTaskRun>();
  // The run owns the task and the task holds the callbacks, so a strong pointer in them would keep
  // the run alive forever.
  const std::weak_ptr<ToolTaskRun> weak = run;
  run->_output = output;
  run->_task = std::make_unique<Task>(
      std::move(taskType),
      Task::Callbacks{
          .progress = [weak, alive, progress = std::move(handlers.progress)](double fraction) {
            std::shared_ptr<ToolTaskRun> self = weak.lock();
            if (self && progress && self->reaches(alive)) progress(fraction);
          },
          .finished = [weak, alive, finished = std::move(handlers.finished)](const ui::Json& event) {
            std::shared_ptr<ToolTaskRun> self = weak.lock();
            if (!self) return;
            // Set before the handler is called: a discard made inside it comes after ended() has
            // passed, so discard itself must release the run.
            self->_ending = true;
            if (self->ended() || !self->reaches(alive)) return;
            if (finished) finished(event);
          },
          .canceled = [weak] {
            if (std::shared_ptr<ToolTaskRun> self = weak.lock()) {
              self->_ending = true;
              self->ended();
            }
          },
      });
  params.set("output", std::move(output));
  ui::unawaited(run->_task->start(std::move(params)));
  return run;
}

void ToolTaskRun::cancel() {
  if (_task) _task->cancel();
}

void ToolTaskRun::discard(std::shared_ptr<ToolTaskRun> run) {
  if (!run) return;
  run->_wanted = false;
  ToolResults::remove(run->_output);
  // Never dropped at once: this may run inside the task's own callback.
  toolResults().keep(run);
  if (run->_ending || !run->_task->isRunning()) toolResults().release(run.get());
}

bool ToolTaskRun::ended() {
  if (_wanted) return false;
  ToolResults::remove(_output);
  toolResults().release(this);
  return true;
}

bool ToolTaskRun::reaches(const std::weak_ptr<bool>& alive) {
  const std::shared_ptr<bool> live = alive.lock();
  return _wanted && live && *live;
}

}  // namespace vellora
