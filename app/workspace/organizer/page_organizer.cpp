/*
 * Lets the user rearrange the document's pages in a grid and hands the result to the engine in one
 * request when Done is pressed. reload fills a fresh grid controller from the document at each
 * opening; toolbar presses, grid keys and the context menu all arrive as intents and end in the
 * same operations, which work on the grid's items. Until submit posts the encoded items, moves,
 * turns and insertions exist only in the grid. Three notifiers carry selection, clipboard and busy
 * state to the toolbar. Waiting steps are coroutines that may outlast the state, so they hold a
 * share of the _alive flag and check it before touching the state again.
 */
#include "app/workspace/organizer/page_organizer.h"

#include <cmath>
#include <filesystem>
#include <numbers>

#include "app/base/temp_path.h"
#include "app/controls/container/ui_front_ends.h"
#include "app/controls/fast_double_tap_detector.h"
#include "app/controls/pdf_choose_dialog.h"
#include "app/controls/thumbnail.h"
#include "app/l10n/localizations_widget.h"
#include "app/menu/intents.h"
#include "app/menu/native_menu.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/processor.h"
#include "app/pdf/thumb_service.h"
#include "app/pdf/viewport.h"
#include "app/window/application_window.h"
#include "app/workspace/export/export_images_dialog.h"
#include "app/workspace/organizer/organizer_toolbar.h"
#include "app/workspace/organizer/reorganize.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/gestures/pointer_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace vellora {

const ui::Key PageOrganizer::gridKey = ui::ValueKey(std::string("organizer_grid"));

// The key names a place in the grid, not a page: after a reorder the same key finds whichever page
// now stands there.
ui::Key PageOrganizer::tileKey(int position) { return ui::ValueKey("organizer_page_" + std::to_string(position)); }

namespace {

using Grid = UICollectionViewController<PageItemRef>;

// The three outcomes differ in what the user sees: ok closes the organizer, failed shows an alert
// and keeps the arrangement, aborted does nothing, as a request is already running or the
// organizer has gone.
enum class SubmitResult { ok, failed, aborted };

// The clipboard's content for a PDF file, which other programs paste as a file.
ui::Json pdfClipboardItems(const std::string& path) {
  return ui::Json::array({ui::Json::object({{"format", "pdf"}, {"url", path}})});
}

ui::Json reorganizeRequest(const ReorganizePayload& payload) {
  return ui::Json::object({{"_name", "/Document.ReorganizePages"},
                           {"entries", payload.entriesJson()},
                           {"uris", payload.uriPayload()}});
}

// Text from the clipboard with "\r\n" and "\r" line ends as "\n".
std::string unifiedLineEnds(std::string text) {
  std::string out;
  // The result is never longer than the input, so one reservation is enough.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      // Steps over the second half of a pair, so that it gives one line end. "a\r\nb\rc" becomes
      // "a\nb\nc", while "\r\r\n" becomes two line ends.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

// Runs one organizer operation, whatever the intent carries.
class OperationAction final : public ui::Action {
public:
  explicit OperationAction(std::function<void()> operation) : _operation(std::move(operation)) {}
  std::any invoke(const ui::Intent&, ui::BuildContext*) override {
    _operation();
    return {};
  }

private:
  std::function<void()> _operation;
};

class PageOrganizerState final : public WorkspaceBoundState<PageOrganizer>, public Logging {
public:
  void initState() override {
    WorkspaceBoundState::initState();
    _focus.debugLabel = "PageOrganizer";
    _editingPagesSubscription = workspace().editingPages().listen([this] {
      if (!workspace().isEditingPagesFlag()) return;
      // Each opening starts from the document's pages as they are now.
      reload();
      takeKeyboardWhenShown();
    });
    // The listener above hears later changes only, so the first filling is done directly.
    reload();
    takeKeyboardWhenShown();
  }

  // The flag falls before anything is taken down, so that a coroutine or frame callback that
  // resumes later finds it false and leaves this object alone.
  void dispose() override {
    *_alive = false;
    _editingPagesSubscription.cancel();
    removeTemporaryFiles();
    WorkspaceBoundState::dispose();
  }

private:
  // Stricter than _alive: the state can live on while the organizer is closed, and then nothing
  // should be inserted, focused or reported.
  bool shown() const { return mounted() && workspace().isEditingPagesFlag(); }
  bool isDark() { return editor().isDark(); }

  void reload() {
    std::vector<PageItemRef> items;
    // A document that did not open gives an empty grid instead of pages.
    if (editor().success()) {
      const auto& pages = editor().document().pages();
      items.reserve(pages.size());
      for (std::size_t i = 0; i < pages.size(); ++i) {
        items.push_back(std::make_shared<TransientPageItem>(
            TransientPageItem{.thumb = pages[i]->thumb(), .index = static_cast<int>(i)}));
      }
    }
    // A new controller drops the selection and the undo history of the last opening. The old one
    // stays until its view has gone with the next frame.
    if (_grid) _retiredGrids.push_back(std::move(_grid));
    // The grid offers its intents to handleIntentFromGrid first; a false answer leaves the intent
    // to the grid itself.
    _grid = std::make_unique<Grid>([this](const ui::Intent& intent) { return handleIntentFromGrid(intent); }, items);
    _grid->onSelectionChanged = [this] { _hasSelection.setValue(!_grid->selectedItems().empty()); };
    _grid->onWillReorderByDragging = [this](const theatre::Position&, const std::vector<PageItemRef>& moved) {
      logWarn("[organizer] " + std::to_string(moved.size()) + " page(s) reordered by dragging");
    };
    _hasSelection.setValue(false);
    // submit clears this flag only while the organizer is shown. If it was closed during a
    // request, the flag is still true and would block Done at the next opening.
    _busy.setValue(false);
    // The clipboard is asked asynchronously; until the answer comes, Paste keeps the state it had
    // before.
    ui::unawaited(askClipboard(this, _alive));
    if (mounted()) {
      setState({});
      // The next build hands the new controller to the view, so the retired ones can be freed only
      // after that frame. If the state is disposed first, they go with it.
      ui::WidgetsBinding::of(context()).addPostFrameCallback([this, alive = _alive](ui::Duration) {
        if (*alive) _retiredGrids.clear();
      });
    }
  }

  // This and the other waiting operations are static and take the flag by value: the coroutine
  // then owns a share of it and can read it even when self has been destroyed. Here self is
  // touched only after that check.
  static ui::Future<void> askClipboard(PageOrganizerState* self, std::shared_ptr<bool> alive) {
    const bool empty = co_await win().isClipboardEmpty();
    if (*alive) self->_canPaste.setValue(!empty);
  }

  // The keyboard comes to the grid as the organizer shows, so that its keys and Escape reach it;
  // after the frame, when the nodes are attached.
  void takeKeyboardWhenShown() {
    if (!workspace().isEditingPagesFlag()) return;
    ui::WidgetsBinding::of(context()).addPostFrameCallback([this, alive = _alive](ui::Duration) {
      // The organizer may have been closed between the request and the end of the frame.
      if (!*alive || !shown()) return;
      // The grid has no view to focus until one is attached; the surrounding scope then takes the
      // keyboard in its place.
      if (_grid->view()) {
        _grid->view()->requestFocus();
      } else {
        _focus.requestFocus();
      }
    });
  }

  // Items

  // The selected items in grid order.
  std::vector<PageItemRef> selection() const {
    // Filters the grid's full list instead of using selectedItems(), so the order comes from the
    // positions. Selecting the fourth tile and then the second still yields second, fourth, and
    // this is the order handed on to extraction.
    std::vector<PageItemRef> items = _grid->items();
    std::erase_if(items, [this](const PageItemRef& item) { return !_grid->isSelected(item); });
    return items;
  }

  PageItemRef blankItem() {
    // Neither index nor uri is set, which leaves the item tied to no page of any file. The picture
    // follows the dark setting at the time of insertion.
    return std::make_shared<TransientPageItem>(TransientPageItem{.thumb = ThumbData::blank(isDark())});
  }

  // Every page of these files, at the grid's insertion point, once all are counted.
  static ui::Future<void> insertFiles(PageOrganizerState* self, std::shared_ptr<bool> alive, std::vector<URI> uris) {
    // Items are gathered over all files and inserted with a single call, so the files keep the
    // order given. Files of 3 and 2 pages make five items with the indexes 0, 1, 2, 0, 1, told
    // apart by their uri.
    std::vector<PageItemRef> items;
    for (const URI& uri : uris) {
      const std::int64_t count = co_await processor().getPages(uri);
      // Needed inside the loop, since each count is waited for and the lines below read self.
      if (!*alive) co_return;
      for (std::int64_t i = 0; i < count; ++i) {
        const int index = static_cast<int>(i);
        items.push_back(std::make_shared<TransientPageItem>(TransientPageItem{
            .thumb = thumbService().get(self->isDark(), uri, index), .index = index, .uri = uri}));
      }
    }
    // Pages counted after the organizer was closed are dropped, not added to a grid nobody sees.
    if (!self->shown() || items.empty()) co_return;
    self->_grid->insert(items, {.select = true, .skipAnimation = true});
  }

  // Operations

  void addBlankPage() { _grid->insert({blankItem()}, {.select = true}); }

  void appendFile() { ui::unawaited(appendFileNow(this, _alive)); }
  static ui::Future<void> appendFileNow(PageOrganizerState* self, std::shared_ptr<bool> alive) {
    std::vector<URI> files = co_await showPDFChooseDialog(true);
    if (!*alive || files.empty()) co_return;
    co_await insertFiles(self, alive, std::move(files));
  }

  void paste() { ui::unawaited(pasteNow(this, _alive)); }
  static ui::Future<void> pasteNow(PageOrganizerState* self, std::shared_ptr<bool> alive) {
    std::vector<ui::Json> items = co_await win().readClipboard(false);
    if (!*alive) co_return;
    // The clipboard's items are passed on in their order, with only the text ones changed. The
    // processor makes a document of them, and its pages are inserted like those of a chosen file.
    ui::Json inputs = ui::Json::array();
    for (ui::Json& item : items) {
      if (item["format"].stringOr("") == "text" && item["data"].isString()) {
        item.set("data", unifiedLineEnds(item["data"].asString()));
      }
      inputs.push_back(std::move(item));
    }
    std::optional<std::string> made = co_await processor().newDocumentFromClipboard(std::move(inputs));
    if (!*alive || !made) co_return;
    // Recorded before the insertion so that dispose removes it. The file has to stay until then,
    // because the new items refer to it by uri.
    self->_temporaryFiles.push_back(*made);
    std::vector<URI> files{URI(*made)};
    co_await insertFiles(self, alive, std::move(files));
  }

  // Copy, cut and extract read the saved file, so unsaved changes are offered for saving first.
  static ui::Future<bool> saveBeforeTakingPages(PageOrganizerState* self, std::shared_ptr<bool> alive,
                                                std::vector<PageItemRef> items) {
    // Unsaved edits matter only to pages of this document. A selection of blank pages or pages
    // from other files goes ahead without a prompt.
    const bool ownPages = std::any_of(items.begin(), items.end(), [](const PageItemRef& i) { return i->isOwnPage(); });
    if (!ownPages || !self->editor().document().dirty()) co_return true;
    const AppLocalizations& texts = self->editor().localizations();
    SaveFirstPrompt prompt{.id = "organizer_save_prompt",
                           .title = std::string(texts.organizerSavePromptTitle()),
                           .message = std::string(texts.organizerSavePromptDesc()),
                           .saveLabel = std::string(texts.organizerSavePromptSave())};
    // Holds the workspace for the time the prompt is open, in case this state goes away meanwhile.
    std::shared_ptr<Workspace> workspace = self->widget().workspace;
    const bool saved = co_await workspace->saveBeforeReadingFile(std::move(prompt));
    // The order counts: self may be used only once the flag has been found true.
    co_return saved && *alive && self->shown();
  }

  static ui::Future<bool> extractTo(PageOrganizerState* self, std::string output, std::vector<PageItemRef> items) {
    // Everything needed from self is read before the wait, so no check of the flag is needed
    // afterwards.
    ui::Json entries = extractionEntries(items, self->editor().document().uri());
    // With nothing to extract the processor is not called, and callers treat this like a failed
    // extraction.
    if (entries.empty()) co_return false;
    co_return co_await processor().extractEntries(std::move(entries), std::move(output));
  }

  static ui::Future<void> copyNow(PageOrganizerState* self, std::shared_ptr<bool> alive,
                                  std::vector<PageItemRef> items) {
    const std::string path = generateUniqueTemporaryPath() + ".pdf";
    // The old content goes before the extraction starts, so that a paste during it cannot bring
    // back the previous copy. If the extraction then fails, the clipboard stays empty and Paste
    // stays disabled.
    co_await win().clearClipboard();
    if (!*alive) co_return;
    self->_canPaste.setValue(false);
    // Listed before the file exists, so that dispose also covers a copy that ends halfway.
    self->_temporaryFiles.push_back(path);
    const bool extracted = co_await extractTo(self, path, std::move(items));
    if (!extracted) co_return;
    // From here to the clipboard write only local values are used, so a finished copy reaches the
    // clipboard even if the organizer has closed.
    const ui::Json clipboardItems = pdfClipboardItems(path);
    co_await win().writeClipboard(clipboardItems);
    if (*alive) {
      // Other programs may still read the clipboard's file after the organizer closed.
      self->_clipboardFile = path;
      if (self->shown()) self->_canPaste.setValue(true);
    }
  }

  void copy() { ui::unawaited(copyOrCut(this, _alive, false)); }
  void cut() { ui::unawaited(copyOrCut(this, _alive, true)); }
  static ui::Future<void> copyOrCut(PageOrganizerState* self, std::shared_ptr<bool> alive, bool cut) {
    std::vector<PageItemRef> items = self->selection();
    // Leaves before anything is cleared, so Copy without a selection keeps the clipboard's
    // content.
    if (items.empty()) co_return;
    const bool ready = co_await saveBeforeTakingPages(self, alive, items);
    if (!ready) co_return;
    ui::Future<void> copying = copyNow(self, alive, items);
    // The copy holds its own list of shared items, so taking them out of the grid now does not
    // change what is extracted.
    if (cut) self->_grid->deleteItems(items);
    co_await copying;
  }

  void deleteSelection() {
    std::vector<PageItemRef> items = selection();
    if (!items.empty()) _grid->deleteItems(items);
  }

  void rotate() {
    std::vector<PageItemRef> items = selection();
    if (items.empty()) return;
    // Keeps the angle among 0, 90, 180 and 270: from 270 the next turn gives 360 % 360 = 0. Zero
    // must come back exactly, because tile and submit take it to mean an unturned page.
    for (const PageItemRef& item : items) item->rotation = (item->rotation + 90) % 360;
    // The items are changed in place and the grid is not told, so the tiles have to be rebuilt
    // from here.
    setState({});
  }

  void extract() { ui::unawaited(extractNow(this, _alive)); }
  static ui::Future<void> extractNow(PageOrganizerState* self, std::shared_ptr<bool> alive) {
    std::vector<PageItemRef> items = self->selection();
    if (items.empty()) co_return;
    // Stops only when every selected page is blank; a mix of blank and real pages goes on.
    if (std::all_of(items.begin(), items.end(), [](const PageItemRef& i) { return i->isBlank(); })) {
      self->logWarn("Can not extract a blank page!");
      co_return;
    }
    const bool ready = co_await saveBeforeTakingPages(self, alive, items);
    if (!ready) co_return;
    std::vector<std::string> types{"pdf"};
    // The save panel opens in the folder of the document itself.
    std::string folder = std::filesystem::path(self->editor().document().uri().url).parent_path().string();
    std::optional<std::string> output = co_await win().showSavePanel(std::move(types), std::move(folder));
    if (!*alive || !output) co_return;
    const bool extracted = co_await extractTo(self, *output, std::move(items));
    if (extracted) win().showFileViewer(*output);
  }

  void exportImages() {
    std::vector<ExportPage> pages;
    const std::vector<PageItemRef> items = selection();
    for (const PageItemRef& item : items) {
      // Blank pages and pages of other files are left out, as they are not in the document yet.
      // The turn goes along because the document does not know of it before Done.
      if (item->isOwnPage()) pages.push_back(ExportPage{.index = item->index, .rotation = item->rotation});
    }
    // An empty list tells the dialog that no pages were chosen. Without this check, a selection
    // made up solely of inserted pages would look the same as no selection at all.
    if (!items.empty() && pages.empty()) {
      logWarn("[organizer] 选中的页都还不在文档里,没有可导出的");
      return;
    }
    ui::unawaited(showExportImagesDialog(context(), workspace(), std::move(pages)));
  }

  // The same call that doneNow makes after success, but without submitting. The abandoned
  // arrangement needs no undoing, as the next opening builds its grid from the document.
  void cancel() { workspace().activeArena(); }

  void done() { ui::unawaited(doneNow(this, _alive, std::nullopt)); }
  // The position is read now, before the request. An item with index 4 that was dragged to the
  // front gives 0, and 0 is its page number in the reorganized document.
  void goToPage(const PageItemRef& item) { ui::unawaited(doneNow(this, _alive, _grid->indexOfItem(item))); }
  static ui::Future<void> doneNow(PageOrganizerState* self, std::shared_ptr<bool> alive, std::optional<int> page) {
    const SubmitResult result = co_await submit(self, alive);
    // Comes before the result is looked at, because reporting a failure uses self.
    if (!*alive) co_return;
    if (result == SubmitResult::failed) {
      self->reportSubmitFailure();
      co_return;
    }
    if (result != SubmitResult::ok) co_return;
    std::shared_ptr<Workspace> workspace = self->widget().workspace;
    workspace->activeArena();
    if (!page) co_return;
    // The engine made the item of entry k the document's page k.
    ui::EventLoop::require().addTimer(PageOrganizer::kGoToPageDelay, [workspace, index = *page] {
      if (PDFViewport* viewport = workspace->editor().viewport()) viewport->goToPage(index);
    });
  }

  static ui::Future<SubmitResult> submit(PageOrganizerState* self, std::shared_ptr<bool> alive) {
    // Double taps and keys reach this point without the Done button, so the busy flag is tested
    // here too; two requests from one arrangement would apply it twice.
    if (self->_busy.value() || !self->shown()) co_return SubmitResult::aborted;
    const std::vector<PageItemRef> items = self->_grid->items();
    ReorganizePayload payload;
    try {
      payload = encodeReorganize(items);
    } catch (const ReorganizeTooComplex& error) {
      // The arrangement could not be expressed as a request. Nothing has been sent and the busy
      // flag is not yet set, so there is nothing to take back.
      self->logWarn("页面编排无法编码,已放弃提交: " + error.describe());
      co_return SubmitResult::failed;
    }
    Editor& editor = self->editor();
    // Turned pages are drawn from the open document from now on, not from a picture of the file.
    const auto& pages = editor.document().pages();
    for (const PageItemRef& item : items) {
      // Skips unturned pages, pages from elsewhere and any index beyond the document's current
      // page list, which guards the access below.
      if (item->rotation == 0 || !item->isOwnPage() || item->index >= static_cast<int>(pages.size())) continue;
      PDFPage& page = *pages[static_cast<std::size_t>(item->index)];
      page.thumbnailVersion += 1;
      page.thumbnailInMemory = true;
    }
    PDFChannel* channel = editor.channel();
    if (!channel) co_return SubmitResult::failed;
    // Set only after the last early return above, since those returns would leave the spinner
    // running.
    self->_busy.setValue(true);
    ui::Json request = reorganizeRequest(payload);
    NativeMessage reply;
    try {
      reply = co_await channel->post(std::move(request));
    } catch (...) {
      // An exception from the channel must not leave the bar locked; it is passed on once the flag
      // is cleared.
      if (*alive && self->shown()) self->_busy.setValue(false);
      throw;
    }
    if (!*alive) co_return SubmitResult::aborted;
    if (self->shown()) self->_busy.setValue(false);
    if (replySucceeded(reply)) co_return SubmitResult::ok;
    self->logWarn("/Document.ReorganizePages 失败,文档未改动");
    co_return SubmitResult::failed;
  }

  void reportSubmitFailure() {
    // submit leaves the grid's items in place, so the alert can offer another try with the same
    // arrangement.
    if (!shown()) return;
    AlertDialogRequest request;
    request.id = "organizer_submit_failed";
    request.title = "Could not apply the page changes";
    request.message = "Your arrangement is still here. Try Done again, or Cancel to discard it.";
    ui::unawaited(workspace().alert(std::move(request)));
  }

  // Commands

  // The grid's own keys and actions: these go to the organizer, the rest (undo, redo, select all)
  // stay with the grid.
  bool handleIntentFromGrid(const ui::Intent& intent) {
    // The null pointer only carries the type to test for and is never followed. As the test is a
    // dynamic_cast, intents derived from the listed ones match too.
    const auto is = [&intent]<class T>(T*) { return dynamic_cast<const T*>(&intent) != nullptr; };
    if (is((PEExportImagesIntent*)nullptr)) {
      exportImages();
    } else if (is((DeleteIntent*)nullptr)) {
      deleteSelection();
    } else if (is((PasteIntent*)nullptr)) {
      paste();
    } else if (is((CopyIntent*)nullptr)) {
      copy();
    } else if (is((CutIntent*)nullptr)) {
      cut();
    } else if (is((ui::DismissIntent*)nullptr)) {
      cancel();
    } else {
      // Intents not listed here, such as adding a page or Done, reach the organizer through the
      // map from actions() instead.
      return false;
    }
    return true;
  }

  ui::ActionMap actions() {
    const auto run = [this](void (PageOrganizerState::*operation)()) {
      // One wrapper gives every operation the same guard: a closure may be kept by a menu or an
      // older build and run after the state is gone, so it tests the flag before calling
      // mounted().
      return std::make_shared<OperationAction>([this, alive = _alive, operation] {
        if (*alive && mounted()) (this->*operation)();
      });
    };
    return {
        ui::actionFor<PEAddPageIntent>(run(&PageOrganizerState::addBlankPage)),
        ui::actionFor<PEAppendFileIntent>(run(&PageOrganizerState::appendFile)),
        ui::actionFor<PERotateIntent>(run(&PageOrganizerState::rotate)),
        ui::actionFor<PEExtractIntent>(run(&PageOrganizerState::extract)),
        ui::actionFor<ui::DismissIntent>(run(&PageOrganizerState::cancel)),
        ui::actionFor<PEDoneIntent>(run(&PageOrganizerState::done)),
        ui::actionFor<DeleteIntent>(run(&PageOrganizerState::deleteSelection)),
        ui::actionFor<CutIntent>(run(&PageOrganizerState::cut)),
        ui::actionFor<CopyIntent>(run(&PageOrganizerState::copy)),
        ui::actionFor<PasteIntent>(run(&PageOrganizerState::paste)),
        ui::actionFor<PEExportImagesIntent>(run(&PageOrganizerState::exportImages)),
    };
  }

  void showContextMenu(const PageItemRef& item, ui::Offset position) {
    // A right click on an unselected page makes it the selection first, while one inside the
    // selection keeps all of it. The commands then act on the pages the menu speaks of.
    if (!_grid->isSelected(item)) _grid->selectItem(item);
    const std::size_t count = selection().size();
    const AppLocalizations& t = textsOf(context(), _fallbackTexts);
    // For one page the label names its present place counted from 1, so the tile at position 2 is
    // shown as #3 wherever it came from. From two pages on it gives their number.
    std::string deleteLabel = count < 2 ? std::string(t.delete_()) + " ( " + std::string(t.page()) + "#" +
                                              std::to_string(_grid->indexOfItem(item) + 1) + " )"
                                        : t.organizerDeletePages(static_cast<int>(count));
    NativeMenuData menu{
        .strId = "",
        .items = {
            NativeMenuItemData{.label = std::string(t.cut()), .intent = std::make_shared<CutIntent>()},
            NativeMenuItemData{.label = std::string(t.copy()), .intent = std::make_shared<CopyIntent>()},
            NativeMenuItemData{.label = std::string(t.paste()), .intent = std::make_shared<PasteIntent>()},
            NativeMenuItemData::divider(),
            NativeMenuItemData{.label = std::move(deleteLabel), .intent = std::make_shared<DeleteIntent>()},
            NativeMenuItemData::divider(),
            NativeMenuItemData{.label = std::string(t.rotate()), .intent = std::make_shared<PERotateIntent>()},
            NativeMenuItemData{.label = std::string(t.extract()), .intent = std::make_shared<PEExtractIntent>()},
            NativeMenuItemData{.label = std::string(t.exportImages()),
                               .intent = std::make_shared<PEExportImagesIntent>()},
        }};
    ui::unawaited(win().popupNativeMenu(&context(), position, std::move(menu), actions()));
  }

  // View

  void requestThumbs(int first, int last) {
    const std::vector<PageItemRef> items = _grid->items();
    // The bounds are clamped apart so that an empty range stays empty. With no items they become 0
    // and -1 and the loop does not run; with five items, a range of 3 to 8 becomes 3 to 4.
    first = std::clamp(first, 0, static_cast<int>(items.size()));
    last = std::clamp(last, -1, static_cast<int>(items.size()) - 1);
    std::vector<ThumbDataPtr> thumbs;
    for (int i = first; i <= last; ++i) {
      if (ThumbDataPtr thumb = items[static_cast<std::size_t>(i)]->thumb) thumbs.push_back(std::move(thumb));
    }
    if (!thumbs.empty()) thumbService().request(thumbs);
  }

  ui::WidgetRef tile(int position, const PageItemRef& item) {
    // The number shown is the position in the grid, so it follows the arrangement and not the
    // page's index in its file.
    ui::WidgetRef thumbnail = ui::make<Thumbnail>(ThumbnailProps{
        .thumb = item->thumb, .pageIndex = position, .selected = _grid->isSelected(item), .onTap = nullptr});
    if (item->rotation != 0) {
      // A quarter turn of a portrait page fits the portrait cell smaller.
      const double scale = item->rotation % 180 == 0 ? 1.0 : Grid::kCellAspectRatio;
      thumbnail = ui::Transform({.transform = ui::Matrix4::rotationZ(item->rotation * std::numbers::pi / 180) *
                                              ui::Matrix4::scaling(scale, scale),
                                 .alignment = ui::Alignment::center(),
                                 .child = std::move(thumbnail)});
    }
    return ui::Listener(
        {.onPointerDown =
             [this, item](const ui::PointerEvent& event) {
               // The handlers hold the item and not its position, so they still mean the same page
               // after a reorder.
               if (event.buttons & ui::kSecondaryButton) showContextMenu(item, event.position);
             },
         .child = ui::make<FastDoubleTapDetector>(FastDoubleTapDetectorProps{
             .onDoubleTap = [this, item] { goToPage(item); }, .child = std::move(thumbnail)}),
         .key = PageOrganizer::tileKey(position)});
  }

  ui::WidgetRef build(ui::BuildContext&) override {
    // The key comes from the controller's address, so a new controller gets a new view instead of
    // inheriting the old one's state. Retired controllers are still allocated at that moment,
    // which keeps the addresses distinct.
    ui::WidgetRef grid = UICollectionView<PageItemRef>({
        .controller = _grid.get(),
        .itemBuilder = [this](ui::BuildContext&, int index, const PageItemRef& item) { return tile(index, item); },
        .didFinishLayout = [this](int first, int last) { requestThumbs(first, last); },
        .key = ui::ValueKey(reinterpret_cast<std::uintptr_t>(_grid.get())),
    });
    // The toolbar receives pointers to this state's own notifiers, which live as long as the
    // state. A tap that reaches the area around the tiles clears the selection.
    ui::WidgetRef body = ui::Column({.children = {
                                         ui::make<OrganizerToolbar>(OrganizerToolbarProps{
                                             .hasSelection = &_hasSelection, .canPaste = &_canPaste, .busy = &_busy}),
                                         ui::Expanded({.child = ui::Padding(
                                                           {.padding = ui::EdgeInsets::symmetric(0, 8),
                                                            .child = ui::GestureDetector(
                                                                {.onTap = [this] { _grid->selectItem(std::nullopt); },
                                                                 .behavior = ui::HitTestBehavior::opaque,
                                                                 .child = std::move(grid),
                                                                 .key = PageOrganizer::gridKey})})}),
                                     }});
    // The actions sit above both toolbar and grid, so intents dispatched from the toolbar's
    // context find them on the way up.
    return ui::Actions(
        {.actions = actions(), .child = ui::FocusScope({.node = &_focus, .child = std::move(body)})});
  }

  std::vector<std::unique_ptr<Grid>> _retiredGrids;
  std::unique_ptr<Grid> _grid;
  ui::ValueNotifier<bool> _hasSelection{false};
  ui::ValueNotifier<bool> _canPaste{false};
  ui::ValueNotifier<bool> _busy{false};
  ui::FocusScopeNode _focus;
  ui::Subscription _editingPagesSubscription;
  std::unique_ptr<AppLocalizations> _fallbackTexts;
  // The organizer's temporary PDFs go when it closes; the clipboard's copy stays for other programs.
  std::vector<std::string> _temporaryFiles;
  // Holds the latest copy only. After copying to A and then to B, dispose removes A and leaves B.
  std::optional<std::string> _clipboardFile;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  void removeTemporaryFiles() {
    for (const std::string& path : _temporaryFiles) {
      // While nothing has been copied the optional is empty and equals no path, so every listed
      // file is removed.
      if (path == _clipboardFile) continue;
      std::error_code ignored;
      // The overload with an error code does not throw for a file that was never written or is
      // still in use, and the loop goes on to the next one.
      std::filesystem::remove(path, ignored);
    }
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> PageOrganizer::createState() const { return std::make_unique<PageOrganizerState>(); }

}  // namespace vellora
