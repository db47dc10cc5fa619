/*
 * Asks how to save pages as images, runs the export and reports how it ended. While no exporter
 * exists the dialog shows the options; exportPages asks for a folder, creates the exporter and
 * thereby switches build() to the progress bar. The run ends by popping the dialog with an
 * ExportOutcome, which revealOrReport, waiting outside the dialog, turns into a failure alert or a
 * file viewer on the first image. Cancelling pops it without an outcome, so nothing follows. The
 * state may be destroyed while the export waits, so the shared _alive flag is checked before the
 * state is touched again.
 */
#include "app/workspace/export/export_images_dialog.h"

#include <algorithm>
#include <any>
#include <filesystem>

#include "app/base/logger.h"
#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/l10n/localizations_widget.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/viewport.h"
#include "app/theme/theme_ex.h"
#include "app/window/application_window.h"
#include "app/workspace/workspace.h"
#include "toolkit/services/characters.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/localizations.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/progress_indicator.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"
#include "toolkit/widgets/toggles.h"

namespace vellora {

const ui::Key ExportImagesDialog::jpegKey = ui::ValueKey(std::string("ExportImagesDialog.jpeg"));
const ui::Key ExportImagesDialog::pngKey = ui::ValueKey(std::string("ExportImagesDialog.png"));
const ui::Key ExportImagesDialog::allPagesKey = ui::ValueKey(std::string("ExportImagesDialog.all"));
const ui::Key ExportImagesDialog::currentPageKey = ui::ValueKey(std::string("ExportImagesDialog.current"));
const ui::Key ExportImagesDialog::selectedPagesKey = ui::ValueKey(std::string("ExportImagesDialog.selected"));
const ui::Key ExportImagesDialog::rangeKey = ui::ValueKey(std::string("ExportImagesDialog.range"));
const ui::Key ExportImagesDialog::rangeFieldKey = ui::ValueKey(std::string("ExportImagesDialog.rangeField"));
const ui::Key ExportImagesDialog::exportKey = ui::ValueKey(std::string("ExportImagesDialog.export"));
const ui::Key ExportImagesDialog::cancelKey = ui::ValueKey(std::string("ExportImagesDialog.cancel"));
const ui::Key ExportImagesDialog::progressKey = ui::ValueKey(std::string("ExportImagesDialog.progress"));

// Builds one key per resolution, so 150 gives "ExportImagesDialog.dpi150".
ui::Key ExportImagesDialog::resolutionKey(int dpi) {
  return ui::ValueKey(std::string("ExportImagesDialog.dpi") + std::to_string(dpi));
}

namespace {

constexpr double kLabelWidth = 96;
// The initial _resolution must be one of these, or no resolution mark would start selected.
constexpr int kResolutions[] = {72, 150, 300};
constexpr ui::Color kErrorColor{0xFFD32F2F};

enum class Pages { all, current, selected, custom };

// How a run that was not cancelled ended; the dialog closes with it.
struct ExportOutcome {
  std::vector<std::string> paths;
  // Set when the run threw; paths is then empty, since it is assigned only after the run succeeds.
  std::optional<std::string> failure;
};

class ExportImagesDialogState final : public ui::State<ExportImagesDialog> {
  ExportImageFormat _format = ExportImageFormat::jpeg;
  int _resolution = 150;
  Pages _pages = Pages::all;
  ui::TextEditingController _rangeController;
  // Null while the options are shown. Setting it switches the dialog to progress, and it is not
  // reset, so a run ends with the dialog closing.
  std::shared_ptr<PageImageExporter> _exporter;
  int _done = 0;
  int _total = 0;
  std::unique_ptr<AppLocalizations> _fallbackTexts;
  // Copied into the export coroutine, which can outlive this object. It lets the coroutine learn
  // that the state is gone without reading the state.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  Workspace& workspace() const { return *widget().props.workspace; }
  Editor& editor() const { return workspace().editor(); }
  const std::vector<ExportPage>& selected() const { return widget().props.selected; }
  int pageCount() const { return static_cast<int>(editor().document().pages().size()); }

  // Zero-based and clamped to the document, so it can be used as an index whenever there are
  // pages; with no viewport or no pages it is 0.
  int currentPage() const {
    const PDFViewport* viewport = editor().viewport();
    const std::int64_t visible = viewport ? viewport->mostVisiblePage() : 0;
    return static_cast<int>(std::clamp<std::int64_t>(visible, 0, std::max(pageCount() - 1, 0)));
  }

  // Turns the choice into the list to export. nullopt means the typed range did not parse, which
  // differs from a valid but empty list; hasPages() and exportPages() refuse both. The caller's
  // selection is passed on unchanged, while the other choices build their entries from page
  // indexes with 0 as the second value.
  std::optional<std::vector<ExportPage>> chosenPages() const {
    std::vector<ExportPage> pages;
    switch (_pages) {
      case Pages::all:
        for (int i = 0; i < pageCount(); ++i) pages.push_back({i, 0});
        return pages;
      case Pages::current:
        return std::vector<ExportPage>{{currentPage(), 0}};
      case Pages::selected:
        return selected();
      case Pages::custom: {
        const std::optional<std::vector<int>> indexes = parsePageRanges(_rangeController.text(), pageCount());
        if (!indexes) return std::nullopt;
        for (int index : *indexes) pages.push_back({index, 0});
        return pages;
      }
    }
    return std::nullopt;
  }

  bool hasPages() const {
    const auto pages = chosenPages();
    return pages && !pages->empty();
  }

  // Decides only the red border. Text that is blank after trimming spaces and the control
  // characters from tab to carriage return is not an error, so an empty field stays neutral: two
  // spaces give false, while text that parsePageRanges rejects gives true.
  bool rangeInError() const {
    if (_pages != Pages::custom) return false;
    std::string text = _rangeController.text();
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    while (!text.empty() && blank(text.back())) text.pop_back();
    return !text.empty() && !parsePageRanges(text, pageCount());
  }

  void initState() override {
    // A selection from the caller becomes the initial choice; otherwise it stays at all pages.
    if (!selected().empty()) _pages = Pages::selected;
  }

  // The flag drops before the exporter is cancelled, so whatever the cancellation sets off already
  // finds the state marked as gone.
  void dispose() override {
    *_alive = false;
    if (_exporter) _exporter->cancel();
  }

  void choose(Pages pages) {
    if (_pages == pages) return;
    setState([&] { _pages = pages; });
  }

  // Serves the button both before and during a run. The pop carries no value, which revealOrReport
  // takes as nothing to report.
  void cancel() {
    if (_exporter) _exporter->cancel();
    if (mounted()) ui::Navigator::pop(context());
  }

  // Starts the folder panel beside the document: "/docs/report.pdf" gives "/docs". A workspace
  // without a path leaves the starting folder to the panel.
  std::optional<std::string> initialDirectory() const {
    const std::string path = workspace().url();
    if (path.empty()) return std::nullopt;
    return std::filesystem::path(path).parent_path().string();
  }

  // A static coroutine with explicit self and alive, because the dialog can close while it waits.
  // Its parameters are kept in the coroutine's frame, so alive can still be read after self is
  // destroyed, and each use of self after a wait must come behind that check. The pages are fixed
  // before the folder panel opens.
  static ui::Future<void> exportPages(ExportImagesDialogState* self, std::shared_ptr<bool> alive) {
    std::optional<std::vector<ExportPage>> pages = self->chosenPages();
    if (!pages || pages->empty()) co_return;
    OpenPanelOptions options{.canChooseDirectories = true, .canChooseFiles = false, .dir = self->initialDirectory()};
    ui::Future<std::vector<std::string>> panel = win().showOpenPanel(std::move(options));
    const std::vector<std::string> folders = co_await std::move(panel);
    // Having no folder ends the attempt here, before an exporter exists, so the options stay on
    // screen and Export can be pressed again.
    if (!*alive || folders.empty() || folders.front().empty()) co_return;

    auto exporter = std::make_shared<PageImageExporter>(self->editor(), self->_format, self->_resolution);
    // Switches to the progress view. The page count is read now because the list is moved into
    // run() below.
    self->setState([&] {
      self->_exporter = exporter;
      self->_done = 0;
      self->_total = static_cast<int>(pages->size());
    });
    const std::string baseName = exportBaseName(self->workspace().url(), self->workspace().title());
    ExportOutcome outcome;
    try {
      ui::Future<std::vector<std::string>> run =
          exporter->run(std::move(*pages), baseName, folders.front(), [self, alive](int written) {
            // Progress can arrive after the dialog has gone, so the flag is tested before self is
            // touched, and mounted() only after it.
            if (*alive && self->mounted()) self->setState([&] { self->_done = written; });
          });
      outcome.paths = co_await std::move(run);
    } catch (const std::exception& e) {
      Logger::captureException(std::current_exception(), StackTrace::current());
      outcome.failure = e.what();
    }
    // cancel() and dispose() both cancel the exporter, and in those cases the dialog is already
    // popped or gone, so popping again could close another route. cancelled() is read through the
    // local shared pointer, which stays valid without self.
    if (exporter->cancelled() || !*alive || !self->mounted()) co_return;
    ui::Navigator::pop(self->context(), std::any(std::move(outcome)));
  }

  // The mark and the row around it share one callback, so a click on the label or the gap selects
  // too; the opaque hit test is what makes the gap respond. The key sits on the mark, not on the
  // row.
  ui::WidgetRef radioRow(bool selected, std::function<void()> onSelected, ui::WidgetRef label, ui::Key key) {
    return ui::GestureDetector(
        {.onTap = onSelected,
         .behavior = ui::HitTestBehavior::opaque,
         .child = ui::Row({.mainAxisSize = ui::MainAxisSize::min,
                           .children = {ui::RadioMark({.selected = selected, .onSelected = onSelected, .key = key}),
                                        ui::SizedBox({.width = 4}), std::move(label)}})});
  }

  ui::WidgetRef group(const std::string& label, ui::WidgetRef choices) {
    return ui::Padding(
        {.padding = ui::EdgeInsets::symmetric(0, 6),
         .child = ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::start,
                           .children = {ui::SizedBox({.width = kLabelWidth,
                                                      .child = ui::Padding({.padding = ui::EdgeInsets::fromLTRB(0, 3, 0, 0),
                                                                            .child = ui::Text(label + ":")})}),
                                        ui::Expanded({.child = std::move(choices)})}})});
  }

  // Typing selects the custom choice through setState rather than choose(), because choose()
  // returns early when custom is already set, and then the border and the Export button would not
  // be recomputed. A tap changes only the choice.
  ui::WidgetRef rangeField(const AppLocalizations& t, const ThemeEx& colors) {
    const bool error = rangeInError();
    return ui::SizedBox(
        {.width = 140,
         .height = 32,
         .child = ui::TextField({.controller = &_rangeController,
                                 .hintText = std::string(t.exportImagesRangeHint()),
                                 .style = {.color = colors.textColor},
                                 .padding = ui::EdgeInsets::symmetric(6, 4),
                                 .borderColor = error ? kErrorColor : colors.fieldBorderColor,
                                 .focusedBorderColor = error ? kErrorColor : ui::Color(0xFF1A73E8),
                                 .fillColor = colors.fieldColor,
                                 .onChanged = [this](const std::string&) { setState([&] { _pages = Pages::custom; }); },
                                 .onTap = [this] { choose(Pages::custom); },
                                 .key = ExportImagesDialog::rangeFieldKey})});
  }

  ui::WidgetRef options(const AppLocalizations& t, const ThemeEx& colors) {
    std::vector<ui::WidgetRef> formats = {
        radioRow(_format == ExportImageFormat::jpeg, [this] { setState([&] { _format = ExportImageFormat::jpeg; }); },
                 ui::Text("JPEG"), ExportImagesDialog::jpegKey),
        ui::SizedBox({.width = 16}),
        radioRow(_format == ExportImageFormat::png, [this] { setState([&] { _format = ExportImageFormat::png; }); },
                 ui::Text("PNG"), ExportImagesDialog::pngKey)};
    std::vector<ui::WidgetRef> resolutions;
    for (int dpi : kResolutions) {
      if (!resolutions.empty()) resolutions.push_back(ui::SizedBox({.width = 16}));
      resolutions.push_back(radioRow(_resolution == dpi, [this, dpi] { setState([&] { _resolution = dpi; }); },
                                     ui::Text(std::to_string(dpi) + " dpi"), ExportImagesDialog::resolutionKey(dpi)));
    }
    std::vector<ui::WidgetRef> pages = {
        radioRow(_pages == Pages::all, [this] { choose(Pages::all); }, ui::Text(t.exportImagesAllPages(pageCount())),
                 ExportImagesDialog::allPagesKey),
        radioRow(_pages == Pages::current, [this] { choose(Pages::current); },
                 ui::Text(t.exportImagesCurrentPage(currentPage() + 1)), ExportImagesDialog::currentPageKey)};
    if (!selected().empty()) {
      pages.push_back(radioRow(_pages == Pages::selected, [this] { choose(Pages::selected); },
                               ui::Text(t.exportImagesSelectedPages(static_cast<int>(selected().size()))),
                               ExportImagesDialog::selectedPagesKey));
    }
    pages.push_back(ui::Row({.children = {radioRow(_pages == Pages::custom, [this] { choose(Pages::custom); },
                                                   ui::Text(std::string(t.exportImagesRange())),
                                                   ExportImagesDialog::rangeKey),
                                          ui::SizedBox({.width = 8}), rangeField(t, colors)}}));
    std::vector<ui::WidgetRef> spaced;
    for (auto& page : pages) {
      if (!spaced.empty()) spaced.push_back(ui::SizedBox({.height = 6}));
      spaced.push_back(std::move(page));
    }
    return ui::Column(
        {.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
         .children = {group(std::string(t.exportImagesFormat()), ui::Row({.children = std::move(formats)})),
                      group(std::string(t.exportImagesResolution()), ui::Row({.children = std::move(resolutions)})),
                      group(std::string(t.pages()), ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                                .children = std::move(spaced)}))}});
  }

  ui::WidgetRef progress(const AppLocalizations& t) {
    // With 3 of 12 pages written this is 0.25; the test avoids dividing by zero when the total is
    // 0.
    const double value = _total > 0 ? static_cast<double>(_done) / _total : 0;
    return ui::Center({.child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                                            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                            .children = {ui::make<ui::LinearProgressIndicator>(ui::ProgressIndicatorProps{
                                                             .value = value,
                                                             .trackColor = ui::Color(0x1F000000),
                                                             .key = ExportImagesDialog::progressKey}),
                                                         ui::SizedBox({.height = 12}),
                                                         ui::Text(t.exportImagesProgress(_done, _total),
                                                                  {.textAlign = ui::TextAlign::center})}})});
  }

  ui::WidgetRef buttons(const AppLocalizations& t, const std::string& locale) {
    std::vector<ui::WidgetRef> row = {ui::make<MyButton>(MyButtonProps{.onPressed = [this] { cancel(); },
                                                                       .debugLabel = "export_images_cancel",
                                                                       .height = 36,
                                                                       .label = ui::toUpperCase(std::string(t.cancel()), locale),
                                                                       .width = 96,
                                                                       .key = ExportImagesDialog::cancelKey})};
    // Export is offered only until the exporter is set; after that Cancel is the sole button. With
    // no usable pages the callback stays empty and the button inactive, and the check is repeated
    // on each rebuild.
    if (!_exporter) {
      const bool ready = hasPages();
      std::function<void()> start;
      if (ready) start = [this] { ui::unawaited(exportPages(this, _alive)); };
      row.push_back(ui::make<MyButton>(MyButtonProps{.onPressed = std::move(start),
                                                     .active = ready,
                                                     .debugLabel = "export_images_export",
                                                     .height = 36,
                                                     .label = ui::toUpperCase(std::string(t.exportImagesExport()), locale),
                                                     .width = 120,
                                                     .key = ExportImagesDialog::exportKey}));
    }
    return ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::end, .children = std::move(row)});
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const AppLocalizations& t = textsOf(context, _fallbackTexts);
    const ThemeEx& colors = ThemeEx::of(context);
    // Stays empty when no locale is found above; it is passed on for the button labels, because
    // upper case depends on the language.
    std::string locale;
    if (std::optional<ui::Locale> shown = ui::Localizations::maybeLocaleOf(context)) locale = shown->languageCode;
    ui::WidgetRef body = _exporter ? progress(t) : options(t, colors);
    return ui::Padding(
        {.padding = ui::EdgeInsets::all(20),
         .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                              .children = {ui::Text(std::string(t.exportImagesTitle()),
                                                    {.style = {.fontSize = 16,
                                                               .fontWeight = ui::FontWeight::w500,
                                                               .color = colors.titleTextColor}}),
                                           ui::SizedBox({.height = 16}), ui::Expanded({.child = std::move(body)}),
                                           buttons(t, locale)}})});
  }
};

// Waits for the dialog to close and acts on its result. context and workspace are held by
// reference across the wait, so both have to stay alive until the future completes.
ui::Future<void> revealOrReport(ui::Future<std::any> closed, const ui::BuildContext& context, Workspace& workspace) {
  const std::any value = co_await std::move(closed);
  // The pointer form of any_cast gives null for an empty value or another type instead of
  // throwing, which is how a cancelled dialog ends quietly.
  const auto* outcome = std::any_cast<ExportOutcome>(&value);
  if (!outcome) co_return;
  if (outcome->failure) {
    const std::string title(workspace.editor().localizations().exportImagesFailed());
    ui::Future<std::any> alert = showAlertDialog(context, "export_images_failed", title, *outcome->failure, {});
    co_await std::move(alert);
  } else if (!outcome->paths.empty()) {
    win().showFileViewer(outcome->paths.front());
  }
}

}  // namespace

std::unique_ptr<ui::StateBase> ExportImagesDialog::createState() const {
  return std::make_unique<ExportImagesDialogState>();
}

ui::Future<void> showExportImagesDialog(const ui::BuildContext& context, Workspace& workspace,
                                        std::vector<ExportPage> selected) {
  // When success() is false no dialog opens and the caller gets a future that is already complete.
  if (!workspace.editor().success()) return ui::Future<void>::value();
  ui::Future<std::any> closed =
      showMyDialog(ui::make<ExportImagesDialog>(ExportImagesDialogProps{.workspace = &workspace, .selected = std::move(selected)}),
                   context, {.debugLabel = "export_images", .height = ExportImagesDialog::kHeight,
                             .width = ExportImagesDialog::kWidth});
  return revealOrReport(std::move(closed), context, workspace);
}

// For callers without a build context: the dialog is shown from the window's overlay. Before the
// window's context is ready the call does nothing and returns a completed future.
ui::Future<void> showExportImagesDialog(Workspace& workspace, std::vector<ExportPage> selected) {
  if (!win().isContextReady()) return ui::Future<void>::value();
  return showExportImagesDialog(win().overlay().context(), workspace, std::move(selected));
}

}  // namespace vellora
