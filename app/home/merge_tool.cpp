/*
 * Implements the page that joins several PDF files into one. The base state keeps the file list,
 * the run phase and the submit button; this code supplies the rows, turns the list into an engine
 * task and reacts to its events. A successful task leaves its output at a temporary result path,
 * held through _run until saveImpl() moves it to the chosen destination or discardResults() drops
 * it. Events that arrive when the page is no longer running are ignored.
 */
#include "app/home/merge_tool.h"

#include "app/base/file_util.h"
#include "app/base/logger.h"
#include "app/controls/shell_texts.h"
#include "app/home/home_tool_frame.h"
#include "app/home/tool_results.h"
#include "app/home/tool_task_run.h"
#include "app/message/native_message.h"
#include "app/pdf/processor.h"
#include "toolkit/base/errors.h"
#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

// Shared by the header and the file rows, so the page counts line up under their title.
constexpr double kPagesWidth = 48;
constexpr double kStartWidth = 76;

class MergeContentsWidget final : public HomeModeWidget {
public:
  MergeContentsWidget() : HomeModeWidget("ToolMergeIntent", ui::ValueKey(std::string("MergeContents"))) {}
  std::unique_ptr<ui::StateBase> createState() const override;
};

// A negative count stands for one that is not known: -1 gives "*", while 0 gives "0" and 12 gives
// "12".
std::string wrapPages(std::int64_t count) { return count < 0 ? "*" : std::to_string(count); }

class MergeContentsState final : public HomeModeState {
  Settings settings() const override { return {.needsPageCounts = true}; }
  double progress() const override { return _progress; }

  // Draws the header when `index` is empty and a file row otherwise. `item` is read for file rows
  // alone, so the header needs no item; its blank 48 box holds the place of the remove button.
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
                            // The list order is the order of the pages in the result, and the task
                            // got its entries at the start, so the list must not change during a
                            // run.
                            if (!running()) swap(from, to);
                          }}),
        buildSubmitSection(context, shellText(&context, "merge"), kStartWidth),
    });
  }

  void startImpl() override {
    ui::Json entries = ui::Json::array();
    // Each entry carries its own password, since the listed files may be locked with different
    // ones.
    for (const HomeFileItemRef& item : items()) {
      entries.push_back(ui::Json::object({{"url", item->url}, {"password", item->password}}));
    }
    _run = ToolTaskRun::start(
        "Merge", toolResults().newPath(".pdf"), ui::Json::object({{"entries", std::move(entries)}}), alive(),
        {.progress = [this](double fraction) {
           _progress = fraction;
           redraw();
         },
         .finished = [this](const ui::Json& event) {
           // A cancelled run can still deliver its last event; acting on it would report a result
           // that has been discarded.
           if (!running()) return;
           if (!replySucceeded(NativeMessage(event))) {
             failed(event["_error"].stringOr("the engine reported no result"));
             return;
           }
           const std::string message = "Successfully combined " + std::to_string(items().size()) + " files!";
           ui::unawaited(finish({.canReplaceOriginals = false, .savesToFolder = false, .message = message}));
         }});
  }

  void cancelImpl() override {
    // Cancel comes first, because discardResults() gives up the pointer that it needs.
    if (_run) _run->cancel();
    discardResults();
  }

  ui::Future<void> saveImpl(std::optional<std::string> destination) override {
    // There is something to move just between a finished run and its discard, and a destination is
    // required.
    if (!_run || !destination) throw ui::StateError("no combined file to save");
    ui::Future<void> moved = moveFile(_run->output(), *destination);
    co_await std::move(moved);
  }

  void discardResults() override {
    ToolTaskRun::discard(std::move(_run));
    // Leaves the member empty whatever discard() did with the pointer, so cancelling and saving
    // can test it.
    _run.reset();
  }

  void failed(const std::string& why) {
    failRun("[Merge] combining failed: " + why, "The files could not be combined: " + why);
  }

  // Kept after the run ends, because it knows the output path that saveImpl() moves.
  std::shared_ptr<ToolTaskRun> _run;
  double _progress = 0;
};

std::unique_ptr<ui::StateBase> MergeContentsWidget::createState() const { return std::make_unique<MergeContentsState>(); }

}  // namespace

ui::WidgetRef MergeContents() { return ui::make<MergeContentsWidget>(); }

}  // namespace vellora
