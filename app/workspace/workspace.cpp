/*
 * Joins one document tab to its editor, sidebar and searcher: it restores the saved view, loads
 * the document, answers commands, and asks before closing, printing or overwriting unsaved work.
 * Long operations are static coroutines that take the tab as a bare pointer plus a shared flag,
 * which the destructor sets to false; after an await the flag must be read before the tab is
 * touched again. Loading ends in a one-time success step that subscribes to the document, and most
 * commands do nothing before that. Hooks in the collaborators stand in for the window's own
 * dialogs and services.
 */
#include "app/workspace/workspace.h"

#include <filesystem>
#include <utility>

#include "app/menu/intents.h"
#include "app/controls/my_dialog.h"
#include "app/l10n/app_localizations.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/content/content_types.h"
#include "app/pdf/document.h"
#include "app/pdf/viewport.h"
#include "app/prefs/prefs.h"
#include "app/system/system.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/dialogs/change_password_dialog.h"
#include "app/workspace/arena/dialogs/compress_dialog.h"
#include "app/workspace/arena/goto/goto_page_dialog.h"
#include "app/workspace/export/export_images_dialog.h"
#include "app/workspace/properties/document_properties_dialog.h"
#include "app/workspace/workspace_contents.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/services/characters.h"
#include "toolkit/widgets/overlay.h"

namespace vellora {

namespace {

std::string upperText(std::string_view text) { return ui::toUpperCase(std::string(text)); }

}  // namespace

Workspace::Workspace(DocumentInitialParams params, std::optional<ui::Json> state, WorkspaceCollaborators collaborators)
    : _state(state && state->isObject() ? std::move(*state) : ui::Json::object()),
      _collaborators(std::move(collaborators)) {
  // This is a copy, so the closures below, which capture this tab, stay out of _collaborators.
  // reload() hands _collaborators to another tab, which must get hooks bound to itself.
  EditorCollaborators editorHooks = _collaborators.editor;
  auto alive = _workspaceAlive;
  // Set even when the collaborators bring a print hook, unlike the two hooks below, which are
  // filled in only when empty.
  editorHooks.print = [this, alive] {
    if (*alive) print();
  };
  if (!editorHooks.showAlertDialog) {
    editorHooks.showAlertDialog = [this, alive](AlertDialogRequest request) -> ui::Future<bool> {
      if (!*alive) return ui::Future<bool>::value(false);
      // The buttons are copied before the request is moved into alert(), because alertAnswerOf()
      // needs them to turn the chosen button id into a bool.
      std::vector<AlertButton> buttons = request.buttons;
      return alertAnswerOf(alert(std::move(request)), std::move(buttons));
    };
  }
  if (!editorHooks.canShowDialogs) editorHooks.canShowDialogs = [this, alive] { return *alive && hasRootContext(); };
  // Created before the editor, which shares it.
  _undoManager = std::make_shared<UndoManager>(nullptr, nullptr, nullptr);
  _editor = std::make_unique<Editor>(std::move(params), _undoManager, std::move(editorHooks), elementKinds());
  const ui::Json& sidebar = std::as_const(_state)["sidebar"];
  _sidebar = std::make_unique<SidebarData>([this] { return _editor->success(); },
                                           sidebar.isObject() ? sidebar : ui::Json::object());
  _searcher = std::make_unique<Searcher>(SearcherHooks{.loaded = [this] { return isLoaded(); },
                                                       .focusDocument = [this] { _editor->focusScope().requestFocus(); }});
}

// The flag falls first, so coroutines and hooks that still hold a copy see that the tab is gone.
// The subscriptions are cancelled while the editor they listen to still exists, since members are
// destroyed after this body.
Workspace::~Workspace() {
  *_workspaceAlive = false;
  _phaseSubscription.cancel();
  _uriSubscription.cancel();
  _dirtySubscription.cancel();
  _lockedSubscription.cancel();
}

std::shared_ptr<Workspace> Workspace::withURL(const std::string& url, std::optional<ui::Json> state,
                                              WorkspaceCollaborators collaborators) {
  return std::make_shared<Workspace>(DocumentInitialParams::file(URI(url, "")), std::move(state),
                                     std::move(collaborators));
}

// Returns null when the entry names no document URL. Otherwise the whole entry becomes the tab's
// state, from which the constructor takes "sidebar" and load() takes "viewport".
std::shared_ptr<Workspace> Workspace::fromJSON(const ui::Json& map, WorkspaceCollaborators collaborators) {
  const std::optional<std::string> url = documentTabURLOf(map);
  if (!url) return nullptr;
  return withURL(*url, map, std::move(collaborators));
}

// Each closure holds its own copy of the collaborators, so the factory does not depend on the
// caller's object staying alive.
DocumentTabFactory Workspace::factory(WorkspaceCollaborators collaborators) {
  return {
      .withURL = [collaborators](const std::string& url) -> DocumentTabRef {
        return withURL(url, std::nullopt, collaborators);
      },
      .fromJSON = [collaborators](const ui::Json& entry) -> DocumentTabRef { return fromJSON(entry, collaborators); },
      .withNewDocumentInput = [collaborators](const ui::Json& inputs) -> DocumentTabRef {
        return std::make_shared<Workspace>(DocumentInitialParams::newDocument(inputs), std::nullopt, collaborators);
      },
  };
}

// The attribute name that restoredViewportState() falls back to when kViewportAttribute holds
// nothing.
std::string Workspace::legacyViewportAttribute() { return std::string(VELLORA_BUNDLE_ID) + ".viewport"; }

std::string Workspace::url() const { return _editor->document().uri().url; }

// The stem drops the last extension, so a loaded "/docs/report.pdf" with unsaved changes shows "*
// report", followed by " - " and the locked label when it is locked. An empty URL gives
// "Untitled". askToClose() looks for the "* " mark, so the two must change together.
std::string Workspace::title() const {
  std::string base = std::filesystem::path(url()).stem().string();
  if (base.empty()) base = "Untitled";
  if (!isLoaded()) return base;
  Document& document = _editor->document();
  std::string title = document.dirty() ? "* " + base : base;
  if (document.locked()) title += " - " + std::string(_editor->localizations().locked());
  return title;
}

ui::Json Workspace::props() {
  // Before the load there is nothing newer to report, so the state the tab was made with goes back
  // unchanged and a saved view survives a tab that never finished opening.
  if (!isLoaded()) return _state;
  _state.set("url", url());
  ui::Json viewport = ui::Json::object();
  if (_editor->success() && _editor->viewport()) viewport = _editor->viewport()->state().toJSON();
  _state.set("viewport", std::move(viewport));
  _state.set("sidebar", _sidebar->state());
  return _state;
}

ui::WidgetRef Workspace::contents() {
  // shared_from_this() needs a tab already owned by a shared_ptr, so this cannot be called from
  // the constructor; the factories use make_shared.
  return ui::make<WorkspaceContents>(std::static_pointer_cast<Workspace>(shared_from_this()));
}

std::string Workspace::documentFileName() const { return _editor->document().fileName(); }

bool Workspace::documentDirty() const { return _editor->document().dirty(); }

// Load

ui::Future<void> Workspace::loadImpl() { return load(this, _workspaceAlive); }

// The returned future ends once the editor's load has been started, not when the document is open;
// success is reported through onLoadPhase().
ui::Future<void> Workspace::load(Workspace* self, std::shared_ptr<bool> alive) {
  std::optional<ViewportState> restored = co_await restoredViewportState(self, alive);
  if (!*alive) co_return;
  // With no saved view the zoom and fit come from the preferences, starting at the first page in
  // single-page view.
  ViewportState initial = restored.value_or(ViewportState{
      .zoom = prefs().viewportZoom(), .position = {}, .fit = prefs().viewportFittingType(), .twoUpView = false,
      .mostVisiblePage = 0});
  // Subscribed before the load starts, so that no phase change is missed.
  self->_phaseSubscription = self->_editor->loadPhase().listen([self, alive] {
    if (*alive) self->onLoadPhase();
  });
  ui::unawaited(self->_editor->load(initial));
  if (FindManager* find = self->_editor->findManager()) self->_searcher->init(*find);
}

// Looks in the tab's own state first, then in the file's extended attribute, then in the legacy
// one. Any failure is logged and gives none, so a damaged saved view does not keep the document
// from opening.
ui::Future<std::optional<ViewportState>> Workspace::restoredViewportState(Workspace* self, std::shared_ptr<bool> alive) {
  try {
    if (const ui::Json* saved = self->_state.find("viewport")) {
      // Caught by this function's own handler: the error is logged and none is returned, without
      // trying the file attributes.
      if (!saved->isObject()) throw GenericError("[workspace] 标签页状态里的 viewport 不是对象: " + saved->toDisplayString());
      co_return ViewportState::fromJSON(*saved);
    }
    // Copied into the coroutine, because the second lookup needs it after a suspension.
    const std::string path = self->url();
    std::optional<std::string> text = co_await system().getXAttr(path, System::kViewportAttribute);
    if (!*alive) co_return std::nullopt;
    if (!text || text->empty()) {
      text = co_await system().getXAttr(path, legacyViewportAttribute());
      if (!*alive) co_return std::nullopt;
    }
    if (!text || text->empty()) co_return std::nullopt;
    // Text that is not valid JSON is expected to throw into the handler below, while valid JSON of
    // another type, such as a number, is ignored without a log entry.
    const ui::Json decoded = ui::Json::parse(*text);
    if (!decoded.isObject()) co_return std::nullopt;
    co_return ViewportState::fromJSON(decoded);
  } catch (...) {
    Logger::captureException(std::current_exception(), StackTrace::current());
  }
  co_return std::nullopt;
}

void Workspace::onLoadPhase() {
  // The phase may change more than once, and _succeeded lets onSuccess() run for the first success
  // alone, so the document is not subscribed to twice.
  if (_editor->success() && !_succeeded) onSuccess();
}

// From here on, a change of the document's URI, dirty state or lock reaches the tab's listeners,
// since all three can change title().
void Workspace::onSuccess() {
  _succeeded = true;
  Document& document = _editor->document();
  auto alive = _workspaceAlive;
  auto notify = [this, alive] {
    if (*alive) notifyListeners();
  };
  _uriSubscription = document.uriNotifier().listen(notify);
  _dirtySubscription = document.dirtyNotifier().listen(notify);
  _lockedSubscription = document.lockedNotifier().listen(notify);
  // Announces the load itself, after which title() and props() read from the document. The scene
  // hook comes last, when the tab is fully wired.
  notifyListeners();
  if (_collaborators.runScene) _collaborators.runScene(*this);
}

// Closing

bool Workspace::hasRootContext() const {
  // A hook's answer replaces the window's, so a tab can be run without a real window.
  if (_collaborators.hasRootContext) return _collaborators.hasRootContext();
  return win().isContextReady();
}

ui::Future<std::string> Workspace::alert(AlertDialogRequest request) {
  if (_collaborators.showAlert) return _collaborators.showAlert(std::move(request));
  // With no context to show a dialog in, the answer is an empty string. It matches no button id,
  // so askToClose() reads it as cancel and saveFirst() as a refusal.
  if (!win().isContextReady()) return ui::Future<std::string>::value(std::string());
  // A context below the root navigator, which the dialog is pushed on.
  return showAlertChoice(win().overlay().context(), std::move(request));
}

ui::Future<TabCloseDisposition> Workspace::shouldClose() { return askToClose(this, _workspaceAlive); }

// Decides what closing should do but closes nothing; close() carries out the answer.
ui::Future<TabCloseDisposition> Workspace::askToClose(Workspace* self, std::shared_ptr<bool> alive) {
  if (self->_editor->success()) {
    // A value still being typed in a form field is committed first, so that the dirty check below
    // takes it into account.
    co_await self->_editor->commitFocusedFormField();
    if (!*alive) co_return TabCloseDisposition::cancel;
  }
  // Nobody can be asked without a context, so closing goes ahead without saving.
  if (!self->hasRootContext()) co_return TabCloseDisposition::discardChanges;
  // With nothing to save, this answer makes close() skip the save step.
  if (!self->documentDirty()) co_return TabCloseDisposition::discardChanges;

  const AppLocalizations& texts = self->_editor->localizations();
  std::string name = self->title();
  // Removes the unsaved mark from the title: "* report" becomes "report", and the prompt then
  // names "report.pdf".
  if (const auto star = name.find("* "); star != std::string::npos) name.erase(star, 2);
  AlertDialogRequest request;
  request.id = "save_prompt_tab_closing";
  request.title = texts.savePromptTitle(name + ".pdf");
  request.message = std::string(texts.savePromptDesc());
  // The second value of each button is the id that alert() answers with; the comparisons below
  // depend on these exact strings.
  request.buttons = {{upperText(texts.notSave()), "save_prompt_not_save", false, false},
                     {upperText(texts.cancel()), "save_prompt_cancel", false, false},
                     {upperText(texts.save()), "save_prompt_save", true, true}};
  // Any answer other than the two ids below, the empty one included, keeps the tab open. The tab
  // is not touched after this await, so the flag needs no check here.
  const std::string chosen = co_await self->alert(std::move(request));
  if (chosen == "save_prompt_not_save") co_return TabCloseDisposition::discardChanges;
  if (chosen == "save_prompt_save") co_return TabCloseDisposition::save;
  co_return TabCloseDisposition::cancel;
}

ui::Future<bool> Workspace::willClose(TabCloseDisposition disposition) {
  return close(this, _workspaceAlive, disposition);
}

// Returns true when the tab may go. A false after a failed save comes before closeEditor(), so the
// editor stays open with its changes.
ui::Future<bool> Workspace::close(Workspace* self, std::shared_ptr<bool> alive, TabCloseDisposition disposition) {
  if (!self->_editor->loaded()) {
    // Still opening (or asking for a password): nothing of the document is to be kept.
    self->didFinishDisposing();  // reported on a later turn
    co_return true;
  }
  // The dirty state is read again, because it may have changed since the question was asked.
  if (disposition == TabCloseDisposition::save && self->documentDirty()) {
    const bool saved = co_await self->_editor->save();
    if (!*alive) co_return false;
    if (!saved) co_return false;
  }
  co_await closeEditor(self, alive);
  co_return true;
}

// The view is stored before the editor closes, because it is read from the live viewport.
// didFinishDisposing() comes last, once the editor has finished closing.
ui::Future<void> Workspace::closeEditor(Workspace* self, std::shared_ptr<bool> alive) {
  if (self->_editor->success() && self->_editor->viewport()) {
    try {
      const std::string value = self->_editor->viewport()->state().toJSON().dump();
      co_await system().setXAttr(self->url(), value);
    } catch (...) {
      // A view that cannot be stored, for example on a read-only file, is logged and does not stop
      // the close.
      Logger::captureException(std::current_exception(), StackTrace::current());
    }
    // Placed after the handler so that it covers both a finished and a failed write.
    if (!*alive) co_return;
  }
  co_await self->_editor->close();
  if (!*alive) co_return;
  self->didFinishDisposing();
}

// Printing

void Workspace::print() { ui::unawaited(printFlow()); }

ui::Future<void> Workspace::printFlow() { return print(this, _workspaceAlive); }

// Printing reads the file at the tab's URL, not the document in memory, so unsaved changes must be
// written first. A declined prompt or failed save ends the print quietly.
ui::Future<void> Workspace::print(Workspace* self, std::shared_ptr<bool> alive) {
  if (!self->_editor->success()) co_return;
  const AppLocalizations& texts = self->_editor->localizations();
  SaveFirstPrompt prompt{.id = "print_save_prompt",
                         .title = std::string(texts.printSavePromptTitle()),
                         .message = std::string(texts.printSavePromptDesc()),
                         .saveLabel = std::string(texts.printSavePromptSave())};
  const bool ready = co_await self->saveBeforeReadingFile(std::move(prompt));
  if (!*alive || !ready) co_return;
  const std::string path = self->url();
  if (self->_collaborators.printDocument) {
    self->_collaborators.printDocument(path);
  } else {
    win().printDocument(path);
  }
}

ui::Future<bool> Workspace::saveBeforeReadingFile(SaveFirstPrompt prompt) {
  // The coroutine takes the prompt as a shared object: g++ 12 frees a by-value aggregate parameter
  // of a coroutine twice.
  return saveFirst(this, _workspaceAlive, std::make_shared<SaveFirstPrompt>(std::move(prompt)));
}

// Returns true only when the file can be read as the document stands: it had no unsaved changes,
// or the user chose to save and the save succeeded.
ui::Future<bool> Workspace::saveFirst(Workspace* self, std::shared_ptr<bool> alive,
                                      std::shared_ptr<const SaveFirstPrompt> prompt) {
  if (!self->_editor->success()) co_return false;
  co_await self->_editor->commitFocusedFormField();
  if (!*alive) co_return false;
  if (!self->documentDirty()) co_return true;
  const AppLocalizations& texts = self->_editor->localizations();
  AlertDialogRequest request;
  request.id = prompt->id;
  request.title = prompt->title;
  request.message = prompt->message;
  // Button ids are built from the prompt's id: "print_save_prompt" gives
  // "print_save_prompt_cancel" and "print_save_prompt_save". The check after the dialog builds the
  // same string.
  request.buttons = {{upperText(texts.cancel()), prompt->id + "_cancel", false, false},
                     {upperText(prompt->saveLabel), prompt->id + "_save", true, true}};
  const std::string chosen = co_await self->alert(std::move(request));
  if (!*alive || chosen != prompt->id + "_save") co_return false;
  const bool saved = co_await self->_editor->save();
  // The flag is read after the save, so a tab destroyed meanwhile yields false even if the file
  // was written.
  co_return *alive && saved;
}

// Commands

PDFViewport* Workspace::viewport() const { return _editor->viewport(); }

// Null until the document has loaded successfully, so navigation commands built on it do nothing
// before then. viewport() has no such check and serves the zoom, fit and two-up commands.
PDFViewport* Workspace::loadedViewport() const { return _editor->success() ? _editor->viewport() : nullptr; }

// Without a viewport, zoom reads as 1.0 and the three view flags below read as false.
double Workspace::zoom() const { return viewport() ? viewport()->zoom() : 1.0; }
bool Workspace::fitToPageActive() const { return viewport() && viewport()->fittingType() == FittingType::fitPage; }
bool Workspace::fitToWidthActive() const { return viewport() && viewport()->fittingType() == FittingType::fitWidth; }
bool Workspace::isTwoUpView() const { return viewport() && viewport()->twoUpView(); }

// The window's own screens, unless a hook stands in for them.

void Workspace::exportImages() {
  if (!_editor->success()) return;
  // The hook takes over completely: when it is set, the window's own dialog is not opened. The
  // other dialog commands below follow the same pattern.
  if (_collaborators.exportImages) return _collaborators.exportImages(*this);
  ui::unawaited(showExportImagesDialog(*this));
}

void Workspace::showDocumentProperties() {
  if (_collaborators.showDocumentProperties) return _collaborators.showDocumentProperties(*this);
  ui::unawaited(showDocumentPropertiesDialogDialog(*_editor));
}

void Workspace::changePassword() {
  if (!_editor->success()) return;
  if (_collaborators.changePassword) return _collaborators.changePassword(*this);
  ui::unawaited(showChangePasswordDialog(*this));
}

void Workspace::compress() {
  if (!_editor->success()) return;
  if (_collaborators.compress) return _collaborators.compress(*this);
  ui::unawaited(showCompressDialog(*this));
}

void Workspace::choosePageToJump() {
  if (!_editor->success()) return;
  if (_collaborators.choosePageToJump) return _collaborators.choosePageToJump(*this);
  ui::unawaited(showGotoPageDialogDialog(*_editor));
}

void Workspace::fitToPage() {
  if (PDFViewport* v = viewport()) v->setFittingType(FittingType::fitPage);
}

void Workspace::fitToWidth() {
  if (PDFViewport* v = viewport()) v->setFittingType(FittingType::fitWidth);
}

void Workspace::setZoom(double zoom) {
  if (PDFViewport* v = viewport()) v->setZoom(zoom);
}

void Workspace::zoomIn() {
  // The step multiplies the current zoom, so two steps in from 1.0 give 1.21, and one step in
  // followed by one step out gives 0.99.
  if (PDFViewport* v = viewport()) v->setZoom(v->zoom() * 1.1);
}

void Workspace::zoomOut() {
  if (PDFViewport* v = viewport()) v->setZoom(v->zoom() * 0.9);
}

void Workspace::setTwoUpView(bool twoUp) {
  if (PDFViewport* v = viewport()) v->setTwoUpView(twoUp);
}

void Workspace::goForward() {
  if (PDFViewport* v = loadedViewport()) v->goForward();
}

void Workspace::goBack() {
  if (PDFViewport* v = loadedViewport()) v->goBack();
}

void Workspace::scrollPageDown() {
  // Moves by one visible height less the overlap, so a strip of the old view stays on screen: a
  // height of 800 and an overlap of, say, 40 would move 760.
  if (PDFViewport* v = loadedViewport()) v->scrollBy({0, v->sizeExcludingScrollbars().height - kPageScrollOverlap});
}

void Workspace::scrollPageUp() {
  // The same distance as scrollPageDown() with the operands swapped, which makes it negative.
  if (PDFViewport* v = loadedViewport()) v->scrollBy({0, kPageScrollOverlap - v->sizeExcludingScrollbars().height});
}

// The index counts from zero.
void Workspace::jumpToPage(int index) {
  if (PDFViewport* v = loadedViewport()) v->goToDestination(Destination{index, {0, 0}, 1.0, true});
}

void Workspace::jumpToFirstPage() { jumpToPage(0); }

void Workspace::jumpToLastPage() {
  // Checked here as well as in jumpToPage(), because the page count is read from the document
  // first. Ten pages give index 9.
  if (!_editor->success()) return;
  jumpToPage(static_cast<int>(_editor->document().pages().size()) - 1);
}

void Workspace::jumpToPrevPage() {
  if (PDFViewport* v = loadedViewport()) jumpToPage(static_cast<int>(v->mostVisiblePage()) - 1);
}

void Workspace::jumpToNextPage() {
  if (PDFViewport* v = loadedViewport()) jumpToPage(static_cast<int>(v->mostVisiblePage()) + 1);
}

void Workspace::goToDestination(const Destination& destination) {
  if (PDFViewport* v = loadedViewport()) v->goToDestination(destination);
}

void Workspace::addOutlineItemWithCurrentSelection() {
  if (_editor->success()) _sidebar->addOutlineItemWithCurrentSelection();
}

// An annotation command that carries a text selection acts on that text at once and leaves mode
// and tool alone. Otherwise the command switches to its mode and picks up its tool. Intents of
// neither family are ignored.
void Workspace::toggleModeWithIntent(const MyIntent& intent) {
  if (!_editor->success()) return;
  Editor& editor = *_editor;
  Mode* target = nullptr;
  if (dynamic_cast<const AnnotateIntent*>(&intent)) {
    if (annotateCurrentTextSelection(intent)) return;
    target = &editor.annotationMode();
  } else if (dynamic_cast<const EditContentIntent*>(&intent)) {
    target = &editor.contentMode();
  } else {
    return;
  }
  // Must be read before setMode(), after which the target would always be the current mode.
  const bool wasCurrent = &editor.mode() == target;
  editor.setMode(*target);
  // Null when no kind is registered for the intent; the mode is still entered, with no tool
  // active.
  const ElementType* kind = elementTypeOf(intent);
  // The same command again puts the tool down and keeps the mode.
  if (wasCurrent && kind == target->activeType()) kind = nullptr;
  target->setActiveType(kind);
}

// Returns false when the intent carries no selection, which sends the caller on to choose a tool.
// With a selection it returns true without waiting for the editor to finish the annotation.
bool Workspace::annotateCurrentTextSelection(const MyIntent& intent) {
  const auto* annotate = dynamic_cast<const AnnotateIntent*>(&intent);
  if (!annotate || !annotate->details) return false;
  const TextSelectionDetails& details = *annotate->details;
  Editor& editor = *_editor;
  if (dynamic_cast<const AnnotateHighlightIntent*>(&intent)) {
    ui::unawaited(editor.highlight(details));
  } else if (dynamic_cast<const AnnotateUnderlineIntent*>(&intent)) {
    ui::unawaited(editor.underline(details));
  } else if (dynamic_cast<const AnnotateStrikeoutIntent*>(&intent)) {
    ui::unawaited(editor.strikeout(details));
  } else if (dynamic_cast<const AnnotateNoteIntent*>(&intent)) {
    ui::unawaited(editor.addNote(details));
  }
  return true;
}

const ElementType* Workspace::elementTypeOf(const MyIntent& intent) {
  // The table is filled on first use and keyed by intent class name. emplace() keeps the first
  // entry, so an annotation kind wins over a content kind with the same intent.
  if (_elementTypes.empty()) {
    for (const ElementType* kind : AnnotationTypes::supported()) _elementTypes.emplace(kind->intent, kind);
    for (const ElementType* kind : ContentTypes::all()) _elementTypes.emplace(kind->intent, kind);
  }
  auto it = _elementTypes.find(intent.className());
  return it == _elementTypes.end() ? nullptr : it->second;
}

void Workspace::toggleOrganizer() {
  if (!_editor->success()) return;
  // The mode is reset on the way into the organizer and on the way out. activeArena() and
  // activeOrganizer() set the value directly and leave the mode as it is.
  _editor->resetMode();
  _editingPages.setValue(!_editingPages.value());
}

void Workspace::activeArena() { _editingPages.setValue(false); }

void Workspace::activeOrganizer() { _editingPages.setValue(true); }

void Workspace::save(std::optional<std::string> path) {
  // The save is not awaited, so the caller does not learn its result. Without a path, the empty
  // optional is passed on to the editor.
  if (_editor->success()) ui::unawaited(_editor->save(std::move(path)));
}

// Builds a second tab for the same URI with the same collaborators, and so the same hooks. It
// neither closes this tab nor starts the new one's load; without a replaceTab hook, the caller
// just receives the replacement.
std::shared_ptr<Workspace> Workspace::reload() {
  // props() first, so that the new tab opens where this one shows the document.
  auto replacement = std::make_shared<Workspace>(DocumentInitialParams::file(_editor->document().uri()), props(),
                                                 _collaborators);
  if (_collaborators.replaceTab) _collaborators.replaceTab(*this, replacement);
  return replacement;
}

}  // namespace vellora
