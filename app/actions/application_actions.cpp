/*
 * Builds the table that maps intent types to the actions that carry them out, and holds the
 * helpers those actions run. buildActions() fills the table once, in the manager's constructor;
 * the actions keep lookup functions, not tabs or windows, so the selected workspace or tab model
 * is found afresh at run time. Most document commands are WorkspaceBoundActions, which expect
 * isEnabled() to be asked before invoke(), while window and application commands are plain
 * callbacks. The open panel and clipboard helpers are coroutines that wait for the window and then
 * dispatch a second intent, for which this table has an entry too.
 */
#include "app/actions/application_actions.h"

#include <glib.h>

#include "app/actions/intent_dispatch.h"
#include "app/actions/shell_state.h"
#include "app/base/app_context.h"
#include "app/base/logger.h"
#include "app/base/undo_manager.h"
#include "app/base/url_util.h"
#include "app/prefs/prefs.h"
#include "app/window/application_window.h"

#ifndef VELLORA_WEB_SEARCH_URL
// A build may define its own endpoint. webSearchURL() appends "?q=" to it, so it must carry no
// query part of its own.
#define VELLORA_WEB_SEARCH_URL "https://www.google.com/search"
#endif

namespace vellora {
namespace {

const std::vector<std::string> kImageTypes{"jpg", "jpeg", "png", "bmp", "gif", "tiff"};

std::string makerPage(const std::string& path) { return "https://" + makerWebDomain() + path; }

// Hands the inputs over as an intent instead of calling the window, so the blank, panel and
// clipboard commands all meet in the DocumentNewIntent entry of the table.
void dispatchNewDocument(ui::Json inputs) { dispatchIntent(std::make_shared<DocumentNewIntent>(std::move(inputs))); }

// The parameters are taken by value because the coroutine can outlive the call that started it;
// references to the caller's temporaries would dangle after the first suspension.
ui::Future<void> newDocumentFromPanel(std::vector<std::string> types, std::string format) {
  OpenPanelOptions options{.allowedFileTypes = std::move(types), .allowsMultipleSelection = true};
  std::vector<std::string> paths = co_await win().showOpenPanel(std::move(options));
  // Without a chosen path nothing is dispatched; an empty array would be the request for a blank
  // document.
  if (paths.empty()) co_return;
  ui::Json inputs = ui::Json::array();
  for (const std::string& path : paths) inputs.push_back(ui::Json::object({{"format", format}, {"url", path}}));
  dispatchNewDocument(std::move(inputs));
}

ui::Future<void> newDocumentFromClipboard() {
  // Unlike the panel helper, this one has no early return: an empty clipboard result is dispatched
  // as an empty array, the same inputs that DocumentNewEmptyIntent sends.
  std::vector<ui::Json> items = co_await win().readClipboard(false);
  ui::Json inputs = ui::Json::array();
  for (ui::Json& item : items) inputs.push_back(std::move(item));
  dispatchNewDocument(std::move(inputs));
}

ui::Future<void> chooseFiles() {
  OpenPanelOptions options{.allowsMultipleSelection = true};
  options.allowedFileTypes.push_back("pdf");
  std::vector<std::string> paths = co_await win().showOpenPanel(std::move(options));
  if (paths.empty()) co_return;
  dispatchIntent(std::make_shared<DocumentOpenIntent>(std::move(paths), "DocumentChooseFilesIntent/FileOpenPanel"));
}

// Takes the workspace that was selected when the command ran. Once the panel has closed, the
// pointer may refer to a tab that is gone, so it is compared with the current workspace before it
// is used again.
ui::Future<void> saveAs(ApplicationActionManager* manager, ActionWorkspace* workspace) {
  std::vector<std::string> types{"pdf"};
  std::optional<std::string> name;
  if (std::string proposed = workspace->documentFileName(); !proposed.empty()) name = std::move(proposed);
  std::optional<std::string> path = co_await win().showSavePanel(std::move(types), std::nullopt, std::move(name));
  if (!path || path->empty()) co_return;
  // The tab may have closed while the panel was open: never save another tab in its place.
  if (manager->currentWorkspace() != workspace) {
    Logger::warn("Save As: the document tab changed while the panel was open");
    co_return;
  }
  workspace->save(*path);
}

template <class T>
ui::ActionRef callback(std::function<void(const T&)> run) {
  // Adapts a void handler to CallbackAction, whose callback here returns a std::any; the empty
  // value means that the command has no result.
  return std::make_shared<ui::CallbackAction<T>>([run = std::move(run)](const T& intent) -> std::any {
    run(intent);
    return {};
  });
}

// `simple(nullptr, false)` is the form for a command that is known here but stays unavailable.
ui::ActionRef simple(std::function<void()> run, bool enabled = true) {
  return std::make_shared<SimpleCallbackAction>(std::move(run), enabled);
}

void call(const std::function<void()>& hook) {
  // The collaborators' hooks are optional; calling an empty std::function would throw
  // std::bad_function_call.
  if (hook) hook();
}

}  // namespace

std::any SimpleCallbackAction::invoke(const ui::Intent&, ui::BuildContext*) {
  if (_callback) _callback();
  return {};
}

// The order of the tests matters: the workspace must exist before it is asked anything, and the
// predicate sees only a workspace whose editor has succeeded. An action made without a predicate
// is enabled once the earlier tests pass.
bool WorkspaceBoundAction::isEnabled(const ui::Intent&, ui::BuildContext*) const {
  ActionWorkspace* workspace = _workspace ? _workspace() : nullptr;
  if (!workspace || !workspace->editorSucceeded()) return false;
  if (workspace->isEditingPages() && !_whileEditingPages) return false;
  return !_predicate || _predicate(*workspace);
}

std::any WorkspaceBoundAction::invoke(const ui::Intent& intent, ui::BuildContext*) {
  // Looks the workspace up again instead of remembering the one isEnabled() saw, since the
  // selection may have changed in between. The loading, organizer and predicate tests are not
  // repeated, so callers must ask isEnabled() first.
  ActionWorkspace* workspace = _workspace ? _workspace() : nullptr;
  if (!workspace) throw ui::StateError("no document tab for " + intent.toString());
  _operation(intent, *workspace);
  return {};
}

// _collaborators is declared before _actions and so is initialised first, which buildActions()
// relies on. The actions keep `this` and a reference to _collaborators, so the manager must stay
// at one address for as long as they are used.
ApplicationActionManager::ApplicationActionManager(ActionCollaborators collaborators)
    : _collaborators(std::move(collaborators)), _actions(buildActions()) {}

// A lookup given by the collaborators replaces the window's, even when it returns null. Otherwise
// the window is touched only once the context has one, and the cast gives null for a tab model
// without TabCommands, so callers must check the result.
TabCommands* ApplicationActionManager::tabs() const {
  if (_collaborators.tabs) return _collaborators.tabs();
  AppContext* state = currentAppContext();
  if (!state || !state->hasWindow()) return nullptr;
  return dynamic_cast<TabCommands*>(win().tabModel());
}

ActionWorkspace* ApplicationActionManager::currentWorkspace() const {
  if (_collaborators.workspace) return _collaborators.workspace();
  AppContext* state = currentAppContext();
  return state && state->hasWindow() ? win().workspace() : nullptr;
}

ui::ActionMap ApplicationActionManager::buildActions() {
  const auto workspace = [this] { return currentWorkspace(); };
  // Captures by reference because it is used only while buildActions() runs; what it puts into the
  // action is a copy of `workspace` and the moved callbacks.
  const auto bound = [&](std::function<void(ActionWorkspace&)> run, WorkspaceBoundAction::Predicate predicate = nullptr) {
    return std::make_shared<WorkspaceBoundAction>(
        workspace, [run = std::move(run)](const ui::Intent&, ActionWorkspace& ws) { run(ws); }, std::move(predicate));
  };
  // Returns a function that looks for the tab model when it is run, not when the table is built,
  // and does nothing if there is none. The window need not exist yet when the table is made.
  const auto withTabs = [this](std::function<void(TabCommands&)> run) {
    return [this, run = std::move(run)] {
      if (TabCommands* tabModel = tabs()) run(*tabModel);
    };
  };
  const ActionCollaborators& c = _collaborators;

  // One shared action for commands that do nothing at this level. Cut, Copy, Paste and Select All
  // can work only where a view nearer the focus supplies its own action.
  auto disabled = simple(nullptr, false);
  // The trailing call runs the lookup at once, while `intent` is still alive, so the inner lambda
  // may hold it by reference.
  auto openHome = callback<MyIntent>([withTabs](const MyIntent& intent) {
    withTabs([&](TabCommands& tabModel) { tabModel.openHomeWithIntent(intent); })();
  });
  // The static_cast is unchecked: each intent type mapped to this action or to toggleSidebar has
  // to derive from MyIntent.
  auto toggleMode = std::make_shared<WorkspaceBoundAction>(workspace, [](const ui::Intent& intent, ActionWorkspace& ws) {
    ws.toggleModeWithIntent(static_cast<const MyIntent&>(intent));
  });
  auto toggleSidebar = std::make_shared<WorkspaceBoundAction>(workspace, [](const ui::Intent& intent, ActionWorkspace& ws) {
    ws.toggleSidebarWithIntent(static_cast<const MyIntent&>(intent));
  });
  // One action serves the four drag intents and tells them apart by their dynamic type; only the
  // drop itself passes urls on. Another intent type would go through without effect.
  auto dragging = callback<MyIntent>([](const MyIntent& intent) {
    if (dynamic_cast<const DraggingEnteredIntent*>(&intent)) win().handleDraggingIntent(DraggingKind::entered);
    else if (dynamic_cast<const DraggingUpdatedIntent*>(&intent)) win().handleDraggingIntent(DraggingKind::updated);
    else if (dynamic_cast<const DraggingExitedIntent*>(&intent)) win().handleDraggingIntent(DraggingKind::exited);
    else if (auto* drop = dynamic_cast<const PerformDragOperationIntent*>(&intent))
      win().handleDraggingIntent(DraggingKind::performed, drop->urls);
  });
  // Undo and Redo are always enabled here and decide when run: without a selected tab or an undo
  // manager they do nothing.
  const auto undoStep = [workspace](bool undo) {
    return simple([workspace, undo] {
      ActionWorkspace* ws = workspace();
      UndoManager* manager = ws ? ws->undoManager() : nullptr;
      if (!manager) return;
      ui::unawaited(undo ? manager->undo() : manager->redo());
    });
  };

  ui::ActionMap map{
      // Editing and files of the window.
      ui::actionFor<CutIntent>(disabled),
      ui::actionFor<CopyIntent>(disabled),
      ui::actionFor<PasteIntent>(disabled),
      ui::actionFor<SelectAllIntent>(disabled),
      ui::actionFor<UndoIntent>(undoStep(true)),
      ui::actionFor<RedoIntent>(undoStep(false)),
      ui::actionFor<DocumentOpenIntent>(
          callback<DocumentOpenIntent>([](const DocumentOpenIntent& intent) { win().openURLs(intent.urls); })),
      ui::actionFor<DocumentNewIntent>(
          callback<DocumentNewIntent>([](const DocumentNewIntent& intent) { win().openNewDocument(intent.inputs); })),
      ui::actionFor<DocumentNewEmptyIntent>(simple([] { dispatchNewDocument(ui::Json::array()); })),
      ui::actionFor<DocumentNewFromImagesIntent>(
          simple([] { ui::unawaited(newDocumentFromPanel(kImageTypes, "image/*")); })),
      ui::actionFor<DocumentNewFromFileIntent>(simple([] {
        std::vector<std::string> types = kImageTypes;
        types.insert(types.end(), {"txt", "doc", "docx", "rtf", "rtfd"});
        ui::unawaited(newDocumentFromPanel(std::move(types), "unknown"));
      })),
      ui::actionFor<DocumentNewFromClipboardIntent>(simple([] { ui::unawaited(newDocumentFromClipboard()); })),
      ui::actionFor<DocumentChooseFilesIntent>(
          callback<DocumentChooseFilesIntent>([](const DocumentChooseFilesIntent&) { ui::unawaited(chooseFiles()); })),

      // Document commands.
      ui::actionFor<DocumentSaveIntent>(bound([](ActionWorkspace& ws) { ws.save(std::nullopt); },
                                              [](ActionWorkspace& ws) {
                                                // A focused form field keeps Save available even
                                                // while documentDirty() is false.
                                                return ws.documentDirty() || ws.formTextFieldFocused();
                                              })),
      ui::actionFor<DocumentSaveAsIntent>(
          bound([this](ActionWorkspace& ws) { ui::unawaited(saveAs(this, &ws)); })),
      ui::actionFor<CompressIntent>(bound([](ActionWorkspace& ws) { ws.compress(); })),
      ui::actionFor<ChangePasswordIntent>(bound([](ActionWorkspace& ws) { ws.changePassword(); })),
      ui::actionFor<DocumentShowInFinderIntent>(std::make_shared<WorkspaceBoundAction>(
          workspace,
          [](const ui::Intent& intent, ActionWorkspace& ws) {
            const auto& show = static_cast<const DocumentShowInFinderIntent&>(intent);
            // A path in the intent wins over the path of the selected document; if the result is
            // empty, the file viewer is not opened.
            const std::string path = show.path ? *show.path : ws.documentPath();
            if (!path.empty()) win().showFileViewer(path);
          })),
      ui::actionFor<DocumentShowPropertiesIntent>(bound([](ActionWorkspace& ws) { ws.showDocumentProperties(); })),
      ui::actionFor<PrintIntent>(bound([](ActionWorkspace& ws) { ws.print(); })),
      ui::actionFor<ExportImagesIntent>(bound([](ActionWorkspace& ws) { ws.exportImages(); })),
      ui::actionFor<OutlineItemAddIntent>(
          bound([](ActionWorkspace& ws) { ws.addOutlineItemWithCurrentSelection(); })),
      ui::actionFor<FindIntent>(bound([](ActionWorkspace& ws) { ws.focusFindTextField(); })),
      ui::actionFor<FindNextIntent>(bound([](ActionWorkspace& ws) { ws.findForward(); },
                                          [](ActionWorkspace& ws) { return ws.hasFindResults(); })),
      ui::actionFor<FindPrevIntent>(bound([](ActionWorkspace& ws) { ws.findBackward(); },
                                          [](ActionWorkspace& ws) { return ws.hasFindResults(); })),
      // The same command leaves the page organizer.
      ui::actionFor<ToolToggleOrganizerIntent>(std::make_shared<WorkspaceBoundAction>(
          workspace, [](const ui::Intent&, ActionWorkspace& ws) { ws.toggleOrganizer(); }, nullptr, true)),

      // View and go.
      ui::actionFor<ViewSinglePageIntent>(bound([](ActionWorkspace& ws) { ws.setTwoUpView(false); })),
      ui::actionFor<ViewTwoPagesIntent>(bound([](ActionWorkspace& ws) { ws.setTwoUpView(true); })),
      ui::actionFor<ViewZoomInIntent>(bound([](ActionWorkspace& ws) { ws.zoomIn(); })),
      ui::actionFor<ViewZoomOutIntent>(bound([](ActionWorkspace& ws) { ws.zoomOut(); })),
      ui::actionFor<ViewZoom100Intent>(bound([](ActionWorkspace& ws) { ws.setZoom(1.0); })),
      ui::actionFor<ViewZoom75Intent>(bound([](ActionWorkspace& ws) { ws.setZoom(0.75); })),
      ui::actionFor<ViewZoom200Intent>(bound([](ActionWorkspace& ws) { ws.setZoom(2.0); })),
      ui::actionFor<ViewZoomFitWidthIntent>(bound([](ActionWorkspace& ws) { ws.fitToWidth(); })),
      ui::actionFor<ViewZoomFitPageIntent>(bound([](ActionWorkspace& ws) { ws.fitToPage(); })),
      ui::actionFor<SidebarOutlineIntent>(toggleSidebar),
      ui::actionFor<SidebarThumbsIntent>(toggleSidebar),
      ui::actionFor<SidebarAnnotationsIntent>(toggleSidebar),
      ui::actionFor<SidebarNoneIntent>(toggleSidebar),
      ui::actionFor<PageNextIntent>(bound([](ActionWorkspace& ws) { ws.jumpToNextPage(); })),
      ui::actionFor<PagePrevIntent>(bound([](ActionWorkspace& ws) { ws.jumpToPrevPage(); })),
      ui::actionFor<PageFirstIntent>(bound([](ActionWorkspace& ws) { ws.jumpToFirstPage(); })),
      ui::actionFor<PageLastIntent>(bound([](ActionWorkspace& ws) { ws.jumpToLastPage(); })),
      ui::actionFor<PageUpIntent>(bound([](ActionWorkspace& ws) { ws.scrollPageUp(); })),
      ui::actionFor<PageDownIntent>(bound([](ActionWorkspace& ws) { ws.scrollPageDown(); })),
      ui::actionFor<PageBackIntent>(bound([](ActionWorkspace& ws) { ws.goBack(); })),
      ui::actionFor<PageForwardIntent>(bound([](ActionWorkspace& ws) { ws.goForward(); })),
      ui::actionFor<PageChooseToJumpIntent>(bound([](ActionWorkspace& ws) { ws.choosePageToJump(); })),

      // Application, window, tabs and tools.
      ui::actionFor<PrefsIntent>(simple([&c] { call(c.showPrefsDialog); })),
      ui::actionFor<AboutIntent>(simple([&c] { call(c.showAboutAppDialog); })),
      // No updater on this platform: the host would only log the request.
      ui::actionFor<CheckUpdatesIntent>(simple([] { win().checkForUpdates(); }, false)),
      ui::actionFor<ViewToggleTitlebarIntent>(simple([] { win().toggleTitlebar(); })),
      ui::actionFor<ViewToggleFullScreenIntent>(simple([] { win().toggleFullScreen(); })),
      ui::actionFor<ViewThemeModeLightIntent>(simple([] { prefs().setThemeMode(ThemeMode::light); })),
      ui::actionFor<ViewThemeModeDarkIntent>(simple([] { prefs().setThemeMode(ThemeMode::dark); })),
      ui::actionFor<ViewThemeModeSystemIntent>(simple([] { prefs().setThemeMode(ThemeMode::system); })),
      ui::actionFor<WindowCloseIntent>(simple([] { ui::unawaited(win().shouldCloseWindow()); })),
      ui::actionFor<WindowCloseAllIntent>(simple([] { win().terminate(); })),
      ui::actionFor<WindowMinimizeIntent>(simple([] { win().minimizeWindow(); })),
      ui::actionFor<WindowZoomIntent>(simple([] { win().zoomWindow(); })),
      ui::actionFor<WindowSystemMenuIntent>(simple([] { win().showSystemMenu(false); })),
      ui::actionFor<TabNewIntent>(simple([withTabs] {
        if (!win().isClosingOrLater()) withTabs([](TabCommands& tabModel) { tabModel.openHome(); })();
      })),
      ui::actionFor<TabCloseIntent>(simple(withTabs([](TabCommands& tabModel) { tabModel.closeSelectedTab(); }))),
      ui::actionFor<TabCloseOtherTabsIntent>(callback<TabCloseOtherTabsIntent>([withTabs](const TabCloseOtherTabsIntent& intent) {
        withTabs([&](TabCommands& tabModel) { tabModel.closeOthers(intent.tab); })();
      })),
      ui::actionFor<TabCloseRightTabsIntent>(callback<TabCloseRightTabsIntent>([withTabs](const TabCloseRightTabsIntent& intent) {
        withTabs([&](TabCommands& tabModel) { tabModel.closeRightTabs(intent.tab); })();
      })),
      ui::actionFor<TabNextIntent>(simple(withTabs([](TabCommands& tabModel) { tabModel.selectNextTab(); }))),
      ui::actionFor<TabPrevIntent>(simple(withTabs([](TabCommands& tabModel) { tabModel.selectPrevTab(); }))),
      ui::actionFor<ToolMergeIntent>(openHome),
      ui::actionFor<ToolSplitIntent>(openHome),
      ui::actionFor<ToolBatchCompressIntent>(openHome),
      ui::actionFor<ToolBatchChangePasswordIntent>(openHome),
      ui::actionFor<ToolBatchConvertIntent>(openHome),
      ui::actionFor<ToolBatchSignIntent>(openHome),

      // Help, web and host services.
      ui::actionFor<HelpCenterIntent>(simple([] { openURL(makerPage("/help")); })),
      ui::actionFor<HelpGetStartedIntent>(simple([] { openURL(makerPage("/help/get_started")); })),
      ui::actionFor<HelpPrivacyPolicyIntent>(simple([] { openURL(makerPage("/privacy")); })),
      ui::actionFor<HelpTermsOfServiceIntent>(simple([] { openURL(makerPage("/terms")); })),
      ui::actionFor<HelpFeedbackIntent>(simple([&c] {
        call(c.feedbackOpened);
        call(c.showFeedbackDialog);
      })),
      // No store to review in here.
      ui::actionFor<HelpRateIntent>(simple(nullptr, false)),
      ui::actionFor<SearchWithGoogleIntent>(
          callback<SearchWithGoogleIntent>([](const SearchWithGoogleIntent& intent) { openURL(webSearchURL(intent.query)); })),
      // No dictionary panel on this platform: the host would only log the request.
      ui::actionFor<DictionaryLookUpIntent>(simple(nullptr, false)),
      ui::actionFor<DraggingEnteredIntent>(dragging),
      ui::actionFor<DraggingUpdatedIntent>(dragging),
      ui::actionFor<DraggingExitedIntent>(dragging),
      ui::actionFor<PerformDragOperationIntent>(dragging),
      ui::actionFor<DebugIntent>(simple([] { Logger::debug("Trigger \"DebugIntent\"", "ApplicationActionManager"); })),
      ui::actionFor<DebugPrintInternalStatesIntent>(simple([] { win().printInternalStates(); })),
      ui::actionFor<DebugThrowExceptionIntent>(simple([] { win().throwException(); })),
      ui::actionFor<DebugCrashIntent>(simple([] { win().crash(); })),
  };
// Expands once for each name in the two intent lists, so an annotation or content intent added to
// a list gets its toggleMode entry without a change here.
#define VELLORA_MAP_TOGGLE_MODE(Name) map.insert(ui::actionFor<Name>(toggleMode));
  VELLORA_ANNOTATE_INTENTS(VELLORA_MAP_TOGGLE_MODE)
  VELLORA_EDIT_CONTENT_INTENTS(VELLORA_MAP_TOGGLE_MODE)
#undef VELLORA_MAP_TOGGLE_MODE
  // No tool erases or draws arrows: these entries would only switch to the annotation mode.
  map.insert_or_assign(typeid(AnnotateEraserIntent), disabled);
  // insert_or_assign replaces an entry that the lists may just have added, where insert would keep
  // the old one; these two assignments therefore have to stay behind the macros.
  map.insert_or_assign(typeid(AnnotateArrowIntent), disabled);
  return map;
}

ApplicationActionManager& applicationActionManager() { return shellState().actionManager(); }

std::string webSearchURL(const std::string& query) {
  // No reserved character is exempted and non-ASCII bytes are escaped too, so the query cannot end
  // the parameter early: "a b&c" becomes "a%20b%26c". The result is allocated by GLib and must be
  // released with g_free().
  char* escaped = g_uri_escape_string(query.c_str(), nullptr, false);
  std::string url = std::string(VELLORA_WEB_SEARCH_URL) + "?q=" + escaped;
  g_free(escaped);
  return url;
}

}  // namespace vellora
