#include "app/home/merge_tool.h"

#include "app/base/file_util.h"
#include "app/base/logger.h"
#include "app/controls/shell_texts.h"
#include "app/home/home_tool_frame.h"
#include "app/home/tool_results.h"
#include "app/message/native_message.h"
#include "app/pdf/processor.h"
#include "toolkit/base/errors.h"
#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

constexpr double kPagesWidth = 48;
constexpr double kStartWidth = 76;

class MergeContentsWidget final : public HomeModeWidget {
public:
  MergeContentsWidget() : HomeModeWidget("ToolMergeIntent", ui::ValueKey(std::string("MergeContents"))) {}
  std::unique_ptr<ui::StateBase> createState() const override;
};

std::string wrapPages(std::int64_t count) { return count < 0 ? "*" : std::to_string(count); }

// One run of the task and the file it writes. A run the page gave up (canceled, replaced, or its
// tab closed) stays alive until its task ends, so that whatever it still writes is removed too.
struct MergeRun {
  std::unique_ptr<Task> task;
  std::string output;
  bool wanted = true;
};

class MergeContentsState final : public HomeModeState {
  Settings settings() const override { return {.needsPageCounts = true}; }
  double progress() const override { return _progress; }

  ui::WidgetRef row(ui::BuildContext& context, std::optional<int> index, const HomeFileItemRef& item) {
    const bool header = !index;
    return ui::Row({.children = {ui::Expanded({.child = lvText(header ? shellText(&context, "path") : item->url, context, header)}),
                                 ui::SizedBox({.width = kPagesWidth,
                                               .child = lvText(header ? shellText(&context, "pages") : wrapPages(item->pageCount),
                                                               context, header)}),
                                 header ? ui::SizedBox({.width = 48}) : buildRemoveItemButton(item, index)}});
  }

  ui::WidgetRef buildContent(ui::BuildContext& context) override {
    return HomeSectionContainer({
        buildInputSection(context,
                          [this](ui::BuildContext& rowContext, std::optional<int> index, const HomeFileItemRef& item) {
                            return row(rowContext, index, item);
                          },
                          {.onReorder = [this](int from, int to) {
                            if (!running()) swap(from, to);
                          }}),
        buildSubmitSection(context, shellText(&context, "merge"), kStartWidth),
    });
  }

  void startImpl() override {
    auto run = std::make_shared<MergeRun>();
    const std::weak_ptr<MergeRun> weak = run;
    const std::weak_ptr<bool> alive = this->alive();
    run->task = std::make_unique<Task>(
        "Merge", Task::Callbacks{
                     .progress = [this, weak, alive](double fraction) {
                       MergeContentsState* self = owner(this, weak, alive);
                       if (!self) return;
                       self->_progress = fraction;
                       self->redraw();
                     },
                     .finished = [this, weak, alive](const ui::Json& event) {
                       if (endedUnwanted(weak)) return;
                       MergeContentsState* self = owner(this, weak, alive);
                       if (!self || !self->running()) return;
                       if (!replySucceeded(NativeMessage(event))) {
                         self->failed(event["_error"].stringOr("the engine reported no result"));
                         return;
                       }
                       const std::string message =
                           "Successfully combined " + std::to_string(self->items().size()) + " files!";
                       ui::unawaited(self->finish({.canReplaceOriginals = false, .savesToFolder = false, .message = message}));
                     },
                     .canceled = [weak] { endedUnwanted(weak); },
                 });
    run->output = toolResults().newPath(".pdf");
    _run = run;
    ui::Json entries = ui::Json::array();
    for (const HomeFileItemRef& item : items()) {
      entries.push_back(ui::Json::object({{"url", item->url}, {"password", item->password}}));
    }
    ui::unawaited(run->task->start(ui::Json::object({{"output", run->output}, {"entries", std::move(entries)}})));
  }

  void cancelImpl() override {
    if (_run && _run->task) _run->task->cancel();
    discardResults();
  }

  ui::Future<void> saveImpl(std::optional<std::string> destination) override {
    if (!_run || !destination) throw ui::StateError("no combined file to save");
    ui::Future<void> moved = moveFile(_run->output, *destination);
    co_await std::move(moved);
  }

  void discardResults() override {
    std::shared_ptr<MergeRun> run = std::move(_run);
    _run.reset();
    if (!run) return;
    run->wanted = false;
    ToolResults::remove(run->output);
    // Never dropped at once: this may run inside the task's own callback.
    toolResults().keep(run);
    if (!run->task || !run->task->isRunning()) toolResults().release(run.get());
  }

  void failed(const std::string& why) {
    Logger::warn("[Merge] combining failed: " + why);
    discardResults();
    setPhase(ModulePhase::none);
    showError("The files could not be combined: " + why);
  }

  // The page, while it exists and the run is still its own; the page may be gone when a task ends.
  static MergeContentsState* owner(MergeContentsState* self, const std::weak_ptr<MergeRun>& weak,
                                   const std::weak_ptr<bool>& alive) {
    const std::shared_ptr<bool> live = alive.lock();
    if (!live || !*live || !self->_run || self->_run != weak.lock()) return nullptr;
    return self;
  }

  // A given-up run has ended: what it wrote goes, and so does the run.
  static bool endedUnwanted(const std::weak_ptr<MergeRun>& weak) {
    std::shared_ptr<MergeRun> run = weak.lock();
    if (!run || run->wanted) return false;
    ToolResults::remove(run->output);
    toolResults().release(run.get());
    return true;
  }

  std::shared_ptr<MergeRun> _run;
  double _progress = 0;
};

std::unique_ptr<ui::StateBase> MergeContentsWidget::createState() const { return std::make_unique<MergeContentsState>(); }

}  // namespace

ui::WidgetRef MergeContents() { return ui::make<MergeContentsWidget>(); }

}  // namespace vellora
