/*
 * Builds the page that compresses the listed files and supplies the batch run with the one step it
 * lacks: processItem() starts a "Compress" task for an item and answers with a future. The task's
 * finished and canceled callbacks complete that future, and awaitEnd() turns the event into an
 * outcome while it holds the task. The page itself keeps only a weak reference for canceling. The
 * chosen quality is read again for each item, which is why the options are locked while a run goes
 * on.
 */
#include "app/home/compress_tool.h"

#include <array>

#include "app/base/file_util.h"
#include "app/controls/shell_texts.h"
#include "app/home/batch_tool.h"
#include "app/message/native_message.h"
#include "app/pdf/processor.h"
#include "app/theme/theme_ex.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/progress_indicator.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/toggles.h"

namespace vellora {
namespace {

constexpr double kSizeWidth = 80;
constexpr double kCompressedWidth = 90;
constexpr double kMarkWidth = 28;
constexpr double kCompressWidth = 96;

enum class Quality { low, medium, high };

struct QualityChoice {
  Quality quality;
  const char* labelKey;
  double engineValue;
};
// The home tool's own table; the document's compress dialog keeps another.
constexpr std::array<QualityChoice, 3> kQualities{{
    {Quality::low, "low", 0.2},
    {Quality::medium, "medium", 0.6},
    {Quality::high, "high", 0.9},
}};

// Looks the value up in the table that also feeds the radio buttons, so both change together. 0.6,
// the value of medium, answers for a quality that the table lacks.
double engineValue(Quality quality) {
  for (const QualityChoice& choice : kQualities) {
    if (choice.quality == quality) return choice.engineValue;
  }
  return 0.6;
}

class CompressContentsWidget final : public HomeModeWidget {
public:
  // The intent type ties the page to its entry in homeModes().
  CompressContentsWidget() : HomeModeWidget("ToolBatchCompressIntent", ui::ValueKey(std::string("CompressContents"))) {}
  std::unique_ptr<ui::StateBase> createState() const override;
};

class CompressContentsState final : public BatchToolState {
public:
  CompressContentsState() : BatchToolState("compress", "Compressing failed:") {}

private:
  // Makes fetchProperties() fill fileSize, which the size column shows.
  Settings settings() const override { return {.needsFileSizes = true}; }

  ui::WidgetRef compressedField(ui::BuildContext& context, const HomeFileItemRef& item) {
    if (running() && !item->done && item.get() == currentItem()) {
      return ui::Center({.child = ui::SizedBox({.width = 16,
                                                .height = 16,
                                                .child = ui::make<ui::CircularProgressIndicator>(
                                                    ui::ProgressIndicatorProps{.strokeWidth = 2, .size = 16})})});
    }
    // A negative size means that there is no result yet: run() sets it back to -1 when the item's
    // turn starts. Such a cell is centered, while real sizes align right.
    const std::int64_t size = std::static_pointer_cast<BatchItem>(item)->resultSize;
    return lvText(bytesToString(size), context, false, size < 0 ? ui::TextAlign::center : ui::TextAlign::right);
  }

  ui::WidgetRef row(ui::BuildContext& context, std::optional<int> index, const HomeFileItemRef& item) {
    // The header row comes without an index and with a null item, so each use of the item or of
    // *index below sits in the branch for file rows.
    const bool header = !index;
    const auto cell = [](double width, ui::WidgetRef child) { return ui::SizedBox({.width = width, .child = std::move(child)}); };
    // The fixed columns take 80 + 90 + 28 + 48 = 246 and the path gets the rest. The header's
    // empty box of 48 stands above the remove buttons, which are 48 wide as well.
    return ui::Row({.children = {
                        ui::Expanded({.child = lvText(header ? shellText(&context, "path") : item->url, context, header)}),
                        cell(kSizeWidth, lvText(header ? shellText(&context, "size") : bytesToString(item->fileSize), context,
                                                header, ui::TextAlign::right)),
                        cell(kCompressedWidth, header ? lvText(shellText(&context, "compressed"), context, true, ui::TextAlign::right)
                                                      : compressedField(context, item)),
                        cell(kMarkWidth, ui::Center({.child = header ? ui::SizedBox({})
                                                                     : failureMarkOr(item, fadingMark("check-1", kDoneColor, item->done, doneKey(*index)))})),
                        header ? ui::SizedBox({.width = 48}) : buildRemoveItemButton(item, index),
                    }});
  }

  ui::WidgetRef qualityOptions(ui::BuildContext& context) {
    const ThemeEx& ex = ThemeEx::of(context);
    std::vector<ui::WidgetRef> children{
        ui::Text(shellText(&context, "imageQuality") + ":", {.style = {.fontSize = 14, .color = ex.textColor}})};
    for (const QualityChoice& choice : kQualities) {
      children.push_back(ui::SizedBox({.width = 12}));
      children.push_back(ui::Radio<Quality>({.value = choice.quality,
                                             .groupValue = _quality,
                                             .onChanged = running() ? std::function<void(const Quality&)>()
                                                                    : [this](const Quality& quality) {
                                                                        // The radio button may have been built before the
                                                                        // run began, so the handler asks again. A change in
                                                                        // mid-run would give the remaining files another
                                                                        // quality than the finished ones.
                                                                        if (running()) return;
                                                                        _quality = quality;
                                                                        redraw();
                                                                      },
                                             .key = ui::ValueKey(std::string("Compress.quality/") + choice.labelKey)}));
      children.push_back(ui::Text(shellText(&context, choice.labelKey),
                                  {.style = {.fontSize = 14, .color = running() ? ex.secondaryTextColor : ex.textColor}}));
    }
    return ui::Padding({.padding = ui::EdgeInsets::symmetric(0, 12), .child = ui::Row({.children = std::move(children)})});
  }

  ui::WidgetRef buildContent(ui::BuildContext& context) override {
    return HomeSectionContainer({
        buildBatchInputSection(context, [this](ui::BuildContext& rowContext, std::optional<int> index,
                                               const HomeFileItemRef& item) { return row(rowContext, index, item); }),
        qualityOptions(context),
        buildSubmitSection(context, shellText(&context, "compress"), kCompressWidth),
    });
  }

  ui::Future<ItemOutcome> processItem(BatchItemRef item) override {
    // The callbacks hold copies of this completer, and whichever comes first settles the future;
    // isCompleted() keeps a second end from completing it again.
    ui::Completer<ui::Json> ended;
    auto task = std::make_shared<Task>(
        "Compress", Task::Callbacks{
                        .progress = nullptr,
                        .finished = [ended](const ui::Json& event) {
                          if (!ended.isCompleted()) ended.complete(event);
                        },
                        .canceled = [ended] {
                          // A null event stands for cancellation; awaitEnd() tells it from a real
                          // end by that alone.
                          if (!ended.isCompleted()) ended.complete(ui::Json());
                        },
                    });
    // Set before the start, so that cancelImpl() can reach the task. The reference is weak because
    // awaitEnd() does the holding.
    _task = task;
    ui::unawaited(task->start(ui::Json::object({{"output", item->output},
                                                {"url", item->url},
                                                {"password", item->password},
                                                {"quality", engineValue(_quality)}})));
    return awaitEnd(std::move(task), ended.future());
  }

  // Holds the task until its end arrives, even when the page has gone meanwhile.
  static ui::Future<ItemOutcome> awaitEnd(std::shared_ptr<Task> task, ui::Future<ui::Json> ended) {
    const ui::Json event = co_await std::move(ended);
    // Gives up this hold on the task; the outcome needs only the event.
    task.reset();
    if (event.isNull()) co_return ItemOutcome::canceled();
    if (!replySucceeded(NativeMessage(event))) {
      co_return ItemOutcome::failed(event["_error"].stringOr("the engine reported no result"));
    }
    co_return ItemOutcome::done();
  }

  void cancelImpl() override {
    // cancel() has left the running phase before this call, so run() gives up when it resumes.
    // Between items lock() may find no task. discardResults() deletes the finished results too,
    // and run() removes the current output once more in case the engine wrote it later.
    if (std::shared_ptr<Task> task = _task.lock()) task->cancel();
    discardResults();
  }

  Quality _quality = Quality::medium;
  std::weak_ptr<Task> _task;
};

std::unique_ptr<ui::StateBase> CompressContentsWidget::createState() const { return std::make_unique<CompressContentsState>(); }

}  // namespace

ui::WidgetRef CompressContents() { return ui::make<CompressContentsWidget>(); }

}  // namespace vellora
