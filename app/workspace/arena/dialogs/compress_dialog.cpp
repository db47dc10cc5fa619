/*
 * Compresses the saved document into a temporary file, shows both sizes, and moves the result
 * where the user wants it. Opening the dialog starts a run at medium quality, and picking another
 * quality starts a new run with its own output path. That path identifies the current run: finish
 * reports are matched against it, and Save and Save As move the file found there. A known
 * compressed size is the sign that a result is ready, and it enables the saving buttons. Moving
 * and error alerts run in static or free coroutines that hold the workspace themselves, so they
 * can finish after the dialog has closed.
 */
#include "app/workspace/arena/dialogs/compress_dialog.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/base/file_util.h"
#include "app/base/temp_path.h"
#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/l10n/localizations_widget.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/processor.h"
#include "app/theme/svg_icon.h"
#include "app/theme/theme_ex.h"
#include "app/window/application_window.h"
#include "app/workspace/workspace.h"
#include "toolkit/services/characters.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/toggles.h"

namespace vellora {

const ui::Key CompressDialog::inputSizeKey = ui::ValueKey(std::string("CompressDialog.inputSize"));
const ui::Key CompressDialog::compressedSizeKey = ui::ValueKey(std::string("CompressDialog.compressedSize"));
const ui::Key CompressDialog::reductionKey = ui::ValueKey(std::string("CompressDialog.reduction"));

// Built from the enumerator's number, so low gives "CompressDialog.quality.0" and high gives
// "CompressDialog.quality.2". Reordering the enum changes the keys.
ui::Key CompressDialog::qualityKey(Quality quality) {
  return ui::ValueKey(std::string("CompressDialog.quality.") + std::to_string(static_cast<int>(quality)));
}

// The switch has no default, so compilers can warn when a new enumerator is not handled. The last
// return covers values outside the enum with the medium factor.
double CompressDialog::qualityFactor(Quality quality) {
  switch (quality) {
    case Quality::low: return 0.2;
    case Quality::medium: return 0.6;
    case Quality::high: return 0.8;
  }
  return 0.6;
}

// An absent size and a size of 0 are different: 0 is a known size and gets formatted.
std::string CompressDialog::sizeText(std::optional<std::int64_t> bytes, const AppLocalizations& texts) {
  if (!bytes) return std::string(texts.calculating());
  return bytesToString(*bytes);
}

// A zero or negative input also gives "*", which avoids dividing by zero. From 1000 to 333 bytes
// the ratio is 66.7 and the text "67"; from 1000 to 1200 it is -20, clamped to "0". Rounding up
// means that even a saving of one byte shows as at least 1.
std::string CompressDialog::reductionText(std::optional<std::int64_t> input, std::optional<std::int64_t> compressed) {
  if (!input || !compressed || *input <= 0) return "*";
  const double ratio = static_cast<double>(*input - *compressed) / static_cast<double>(*input) * 100;
  return std::to_string(static_cast<std::int64_t>(std::ceil(std::max(0.0, ratio))));
}

namespace {

// The error_code overload reports a missing or unreadable file as an empty result instead of
// throwing, which the callers treat as a size they do not have.
std::optional<std::int64_t> sizeOfFile(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return static_cast<std::int64_t>(size);
}

// The "Error" alert of the dialog's failures, over the window.
ui::Future<void> showCompressError(std::shared_ptr<Workspace> workspace, std::string message) {
  AlertDialogRequest request;
  request.id = "compress_error";
  request.title = "Error";
  request.message = std::move(message);
  request.buttons = {{ui::toUpperCase(std::string(workspace->editor().localizations().ok())), "compress_error_ok", true, true}};
  co_await workspace->alert(std::move(request));
}

// Owns the current compression run and the two sizes. A run goes from _startCompress to
// _onFinished; the buttons then act on _outputPath.
class CompressDialogState final : public ui::State<CompressDialog> {
  using Quality = CompressDialog::Quality;

  Quality _quality = Quality::medium;
  // Output of the latest run. It is replaced on every start, before the task is created, so a
  // report for an earlier path can be told apart.
  std::string _outputPath;
  std::unique_ptr<Task> _task;
  // Measured once, after the first successful start, because changing the quality does not change
  // the input.
  std::optional<std::int64_t> _inputSize;
  // Empty while a run is under way or after it failed; a value means the file at _outputPath is
  // complete.
  std::optional<std::int64_t> _compressedSize;
  // False until the window has answered, so Save stays without an action rather than being offered
  // too early.
  bool _writable = false;
  std::unique_ptr<AppLocalizations> _fallbackTexts;

  Workspace& workspace() const { return *widget().props.workspace; }
  std::string documentPath() const { return workspace().url(); }

  // The two coroutines are independent: the writability answer may arrive before or after the
  // compression result, and _buttons() combines them.
  void initState() override {
    ui::unawaited(_checkWritable());
    ui::unawaited(_startCompress());
  }

  void dispose() override {
    // Closing without Cancel leaves the engine's task running; only its report is dropped.
    _task.reset();
  }

  ui::Future<void> _checkWritable() {
    auto keep = keepAlive();
    const bool writable = co_await win().isWritableFile(documentPath());
    if (mounted()) setState([&] { _writable = writable; });
  }

  // Choosing the selected quality again is ignored, since it would throw away a finished result
  // for an identical run. No setState is needed here, because _startCompress calls it.
  void _setQuality(Quality quality) {
    if (quality == _quality) return;
    _quality = quality;
    ui::unawaited(_startCompress());
  }

  // Starts a run for the current quality and replaces the previous one. The state and the
  // workspace are held for the length of the coroutine, as the dialog can close while the task is
  // starting.
  ui::Future<void> _startCompress() {
    auto keep = keepAlive();
    std::shared_ptr<Workspace> workspace = widget().props.workspace;
    // Clearing the old size takes the saving buttons' actions away and brings back the
    // "calculating" text, so a result of the former quality cannot be saved under the new one.
    setState([this] { _compressedSize.reset(); });
    // A fresh path per run keeps an earlier task that is still writing from touching the new run's
    // file.
    const std::string output = generateUniqueTemporaryPath();
    _outputPath = output;
    // A finish report of a compression a later one superseded never arrives: its task is dropped.
    _task = std::make_unique<Task>(
        "Compress", Task::Callbacks{.progress = nullptr,
                                    .finished = [this, output](const ui::Json& event) { _onFinished(event, output); },
                                    .canceled = nullptr});
    const Document& document = workspace->editor().document();
    // Path and password come from the document's own uri, since the engine opens the file by
    // itself and needs the password for an encrypted one.
    const std::string path = document.uri().url;
    ui::Json params = ui::Json::object();
    params.set("url", path);
    params.set("password", document.uri().password);
    params.set("output", output);
    params.set("quality", CompressDialog::qualityFactor(_quality));
    const std::int64_t id = co_await _task->start(std::move(params));
    // A negative id means the task did not start, and the input size then stays unknown. Later
    // runs stop here as well, because the size has been read already.
    if (!mounted() || id < 0 || _inputSize) co_return;
    const std::optional<std::int64_t> input = sizeOfFile(path);
    setState([&] { _inputSize = input; });
  }

  // Receives the path its run was started with, captured by value in the callback. A report whose
  // path differs from _outputPath belongs to a superseded run and is ignored.
  void _onFinished(const ui::Json& event, const std::string& output) {
    if (!mounted() || output != _outputPath) return;
    std::optional<std::int64_t> size;
    // The file is measured only after a successful reply; a success whose file cannot be read
    // still ends up in the failure branch, as the size stays empty.
    if (replySucceeded(NativeMessage(event))) size = sizeOfFile(output);
    if (!size) {
      // Refused by the engine, failed, or gone before it could be read.
      ui::unawaited(_showFailure(widget().props.workspace));
      return;
    }
    setState([&] { _compressedSize = size; });
  }

  // Static, with the workspace passed in, so the alert can still appear if the dialog is closed
  // during the 300 ms wait.
  static ui::Future<void> _showFailure(std::shared_ptr<Workspace> workspace) {
    co_await ui::delay(std::chrono::milliseconds(300));
    co_await showCompressError(workspace, "Failed to compress " + workspace->url());
  }

  // Has to run before the dialog is disposed, because dispose() drops the task and nothing is left
  // to cancel through.
  void _cancelCompress() {
    if (_task) _task->cancel();
  }

  void _close() {
    if (mounted()) ui::Navigator::pop(context());
  }

  // Moves the result over the document (and reloads the tab) or to `path`.
  static ui::Future<void> _saveCompress(std::shared_ptr<Workspace> workspace, std::string output,
                                        std::optional<std::string> path) {
    // No path means saving over the document itself; a path means Save As.
    const std::string target = path.value_or(workspace->url());
    // The outcome is carried out of the try block in a flag because C++ does not allow co_await
    // inside a catch handler, and the alert has to be awaited.
    bool moved = true;
    try {
      co_await moveFile(output, target);
    } catch (const std::exception& e) {
      Logger::warn(std::string("[compress] 压缩结果移动失败: ") + e.what());
      moved = false;
    }
    if (!moved) {
      co_await showCompressError(workspace, "Failed to save " + target);
    } else if (!path) {
      // Reached only when the document's own file was replaced, so the tab has to read it again.
      // After Save As the tab stays on the document it had.
      workspace->reload();
    }
  }

  // The move is started before closing, while widget() can still be asked for the workspace. It
  // holds its own workspace pointer and path, so it does not depend on the dialog after that.
  void _save() {
    ui::unawaited(_saveCompress(widget().props.workspace, _outputPath, std::nullopt));
    _close();
  }

  // Suggests the document's own folder and name: for "/docs/a.pdf" the panel gets "/docs" and
  // "a.pdf".
  ui::Future<void> _saveAs() {
    auto keep = keepAlive();
    const std::filesystem::path document(documentPath());
    std::vector<std::string> types{"pdf"};
    const std::optional<std::string> path =
        co_await win().showSavePanel(std::move(types), document.parent_path().string(), document.filename().string());
    // A dismissed panel or an empty path leaves the dialog open with its result, so the user can
    // choose again.
    if (!mounted() || !path || path->empty()) co_return;
    ui::unawaited(_saveCompress(widget().props.workspace, _outputPath, *path));
    _close();
  }

  // The radios share _quality as their group value, so exactly the one whose value equals it is
  // drawn as selected.
  ui::WidgetRef _qualityButton(Quality quality, std::string_view label) {
    return ui::Row({.mainAxisSize = ui::MainAxisSize::min,
                    .children = {ui::Radio<Quality>({.value = quality,
                                                     .groupValue = _quality,
                                                     .onChanged = [this](const Quality& q) { _setQuality(q); },
                                                     .colors = {.active = MyButton::kActiveColor},
                                                     .key = CompressDialog::qualityKey(quality)}),
                                 ui::Text(std::string(label), {.style = {.fontSize = 12}})}});
  }

  ui::WidgetRef _qualitySelectors(ui::BuildContext& context, const AppLocalizations& t) {
    const ThemeEx& colors = ThemeEx::of(context);
    return ui::Column(
        {.children = {ui::Text(std::string(t.imageQuality()) + ":"), ui::SizedBox({.height = 8}),
                      ui::Container({.decoration = ui::BoxDecoration{.border = ui::Border::all(colors.borderColor),
                                                                     .borderRadius = ui::BorderRadius::circular(8)},
                                     .width = 300,
                                     .height = 48,
                                     .child = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::spaceEvenly,
                                                       .children = {_qualityButton(Quality::low, t.low()),
                                                                    _qualityButton(Quality::medium, t.medium()),
                                                                    _qualityButton(Quality::high, t.high())}})})}});
  }

  // Both sizes and the percentage are derived again on every build. Until both are known the last
  // line shows "*" in place of the number.
  ui::WidgetRef _summary(const AppLocalizations& t) {
    const std::string reduction = CompressDialog::reductionText(_inputSize, _compressedSize);
    return ui::Column(
        {.children = {ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                               .children = {ui::Text(CompressDialog::sizeText(_inputSize, t),
                                                     {.key = CompressDialog::inputSizeKey}),
                                            SimpleSVGIcon("keyboard-arrow-right", 16),
                                            ui::Text(CompressDialog::sizeText(_compressedSize, t),
                                                     {.key = CompressDialog::compressedSizeKey})}}),
                      ui::Text("( " + std::string(t.reduced()) + " " + reduction + "% )",
                               {.key = CompressDialog::reductionKey})}});
  }

  // Save needs a finished result and a writable file, Save As just the result. A document in a
  // read-only place can therefore still be compressed to another location.
  ui::WidgetRef _buttons(const AppLocalizations& t) {
    const bool done = _compressedSize.has_value();
    std::function<void()> save, saveAs;
    if (done && _writable) save = [this] { _save(); };
    if (done) saveAs = [this] { ui::unawaited(_saveAs()); };
    // Cancel stops the engine's task first and closes second. Save As is passed as a copy, not
    // moved, because the `active` field after it still tests whether the function is set.
    return ui::Row(
        {.children = {
             ui::Spacer(),
             ui::make<MyButton>(MyButtonProps{.onPressed = [this] { _cancelCompress(), _close(); },
                                              .debugLabel = "compress_cancel",
                                              .height = 36,
                                              .label = ui::toUpperCase(std::string(t.cancel())),
                                              .width = 86,
                                              .key = ui::ValueKey(std::string("compress_cancel"))}),
             ui::make<MyButton>(MyButtonProps{.onPressed = std::move(save),
                                              .debugLabel = "compress_save",
                                              .height = 36,
                                              .label = ui::toUpperCase(std::string(t.save())),
                                              .width = 76,
                                              .key = ui::ValueKey(std::string("compress_save"))}),
             ui::make<MyButton>(MyButtonProps{.onPressed = saveAs,
                                              .active = static_cast<bool>(saveAs),
                                              .debugLabel = "compress_save_as",
                                              .height = 36,
                                              .label = ui::toUpperCase(std::string(t.saveAs())),
                                              .width = 110,
                                              .key = ui::ValueKey(std::string("compress_save_as"))})}});
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const AppLocalizations& t = textsOf(context, _fallbackTexts);
    return ui::Padding(
        {.padding = ui::EdgeInsets::all(32),
         .child = ui::Column({.children = {_qualitySelectors(context, t), ui::SizedBox({.height = 24}), _summary(t),
                                           ui::Spacer(), _buttons(t)}})});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> CompressDialog::createState() const { return std::make_unique<CompressDialogState>(); }

// The shared pointer is taken before the first suspension, so the workspace stays alive while the
// save prompt is open. The workspace must already be owned by a shared_ptr.
ui::Future<void> showCompressDialog(const ui::BuildContext& context, Workspace& workspace) {
  auto shared = std::static_pointer_cast<Workspace>(workspace.shared_from_this());
  const AppLocalizations& texts = shared->editor().localizations();
  // The engine compresses the saved file.
  SaveFirstPrompt prompt{.id = "compress_save_prompt",
                         .title = std::string(texts.organizerSavePromptTitle()),
                         .message = {},
                         .saveLabel = std::string(texts.organizerSavePromptSave())};
  const bool ready = co_await shared->saveBeforeReadingFile(std::move(prompt));
  // Without a saved file the engine would work on outdated contents, so a declined or failed save
  // ends here with no dialog.
  if (!ready) co_return;
  ui::unawaited(showMyDialog(ui::make<CompressDialog>(CompressDialogProps{.workspace = std::move(shared)}), context,
                             {.height = CompressDialog::kHeight, .width = CompressDialog::kWidth}));
}

// Checks that the window has a context before asking the overlay for it; otherwise the call
// completes at once without prompting.
ui::Future<void> showCompressDialog(Workspace& workspace) {
  if (!win().isContextReady()) return ui::Future<void>::value();
  return showCompressDialog(win().overlay().context(), workspace);
}

}  // namespace vellora
