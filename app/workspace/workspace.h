// The document tab: one open PDF document in one tab of a window. It owns the document's editor
// with its undo manager, the tab's sidebar and search state, and whether the page organizer shows;
// it opens the document with the viewport remembered for the tab or the file, carries out the
// document commands, asks to save before closing or printing a modified document, and remembers
// the viewport in the file's extended attribute when it closes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/window/action_collaborators.h"
#include "app/base/logger.h"
#include "app/pdf/document_initial_params.h"
#include "app/pdf/editor.h"
#include "app/pdf/viewport_state.h"
#include "app/tabs/document_tab.h"
#include "app/workspace/arena/search/searcher.h"
#include "app/workspace/arena/sidebar/sidebar_data.h"
#include "toolkit/base/subscription.h"

namespace vellora {

struct Destination;
class Workspace;

// What the workspace reaches beyond its document: the window's dialogs and printing, the tab
// model, and stand-ins for the screens it opens. Unset hooks fall back to the window's own screens
// and services.
struct WorkspaceCollaborators {
  // Handed on to the editor; its print hook is the workspace's own.
  EditorCollaborators editor;
  // Whether the window's root view exists, so that dialogs can open.
  std::function<bool()> hasRootContext;
  // An alert; the id of the chosen button, the empty text when dismissed.
  std::function<ui::Future<std::string>(AlertDialogRequest request)> showAlert;
  // "/Print" of a saved file.
  std::function<void(const std::string& path)> printDocument;
  // In place of the window's own dialogs.
  std::function<void(Workspace&)> exportImages;
  std::function<void(Workspace&)> showDocumentProperties;
  std::function<void(Workspace&)> changePassword;
  std::function<void(Workspace&)> compress;
  std::function<void(Workspace&)> choosePageToJump;
  std::function<void(Workspace&)> runScene;
  // The tab model's replacement of `old` by `replacement` in its place.
  std::function<void(Workspace& old, std::shared_ptr<Workspace> replacement)> replaceTab;
};

// The question whether to save a modified document before something reads its saved file.
struct SaveFirstPrompt {
  std::string id;  // the alert's label; its buttons are id + "_cancel" and id + "_save"
  std::string title;
  std::string message;
  std::string saveLabel;
};

class Workspace : public DocumentTab, public ActionWorkspace {
public:
  static constexpr const char* kType = "workspace";
  static constexpr double kPageScrollOverlap = 40;

  Workspace(DocumentInitialParams params, std::optional<ui::Json> state = std::nullopt,
            WorkspaceCollaborators collaborators = {});
  ~Workspace() override;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The file at `url` with an empty password.
  static std::shared_ptr<Workspace> withURL(const std::string& url, std::optional<ui::Json> state = std::nullopt,
                                            WorkspaceCollaborators collaborators = {});
  // A saved entry of the tab list; none (with a warning) when it has no usable "url".
  static std::shared_ptr<Workspace> fromJSON(const ui::Json& map, WorkspaceCollaborators collaborators = {});
  // How the tab model makes document tabs: workspaces with these collaborators.
  static DocumentTabFactory factory(WorkspaceCollaborators collaborators = {});
  // The legacy extended attribute the viewport was kept in before.
  static std::string legacyViewportAttribute();

  // Tab protocol.
  std::string title() const override;
  // The tab's entry for the saved tab list.
  ui::Json props() override;
  ui::WidgetRef contents() override;
  ui::Future<TabCloseDisposition> shouldClose() override;
  // False keeps the tab open.
  ui::Future<bool> willClose(TabCloseDisposition disposition) override;
  std::string url() const override;
  ActionWorkspace* actionWorkspace() override { return this; }

  Editor& editor() { return *_editor; }
  const Editor& editor() const { return *_editor; }
  UndoManager& undo() { return *_undoManager; }
  SidebarData& sidebar() { return *_sidebar; }
  Searcher& searcher() { return *_searcher; }
  const ui::Json& state() const { return _state; }
  WorkspaceCollaborators& collaborators() { return _collaborators; }

  bool encrypted() const { return _editor->encrypted(); }
  bool isEditingPagesFlag() const { return _editingPages.value(); }
  ui::ValueNotifier<bool>& editingPages() { return _editingPages; }
  double zoom() const;
  bool fitToPageActive() const;
  bool fitToWidthActive() const;
  bool isTwoUpView() const;

  // Commands (those that need the document do nothing until it has loaded).
  void exportImages() override;
  void print() override;
  void showDocumentProperties() override;
  void changePassword() override;
  void compress() override;
  void fitToPage() override;
  void fitToWidth() override;
  void setZoom(double zoom) override;
  void zoomIn() override;
  void zoomOut() override;
  void setTwoUpView(bool twoUp) override;
  void choosePageToJump() override;
  void goForward() override;
  void goBack() override;
  void scrollPageDown() override;
  void scrollPageUp() override;
  void jumpToPage(int index);
  void jumpToFirstPage() override;
  void jumpToLastPage() override;
  void jumpToPrevPage() override;
  void jumpToNextPage() override;
  void goToDestination(const Destination& destination);
  void addOutlineItemWithCurrentSelection() override;
  void toggleModeWithIntent(const MyIntent& intent) override;
  void toggleOrganizer() override;
  void activeArena();
  void activeOrganizer();
  // A new workspace on the document's current file and password, in this one's place.
  std::shared_ptr<Workspace> reload();

  // The print flow; completes when the file was handed to the printer or the flow stopped.
  ui::Future<void> printFlow();
  // True when the saved file holds the document: it was not modified, or the user chose to save
  // it and the save succeeded.
  ui::Future<bool> saveBeforeReadingFile(SaveFirstPrompt prompt);
  // An alert over the window's root view: the id of the chosen button, the empty text when dismissed.
  ui::Future<std::string> alert(AlertDialogRequest request);

  // The rest of the commands' view of the tab.
  bool editorSucceeded() const override { return _editor->success(); }
  bool isEditingPages() const override { return _editingPages.value(); }
  bool documentDirty() const override;
  bool formTextFieldFocused() const override { return _editor->formTextFieldFocused(); }
  std::string documentPath() const override { return url(); }
  std::string documentFileName() const override;
  UndoManager* undoManager() override { return _undoManager.get(); }
  void save(std::optional<std::string> path) override;
  void focusFindTextField() override { _searcher->focusFindTextField(); }
  bool hasFindResults() const override { return _searcher->resultCount() > 0; }
  void findForward() override { _searcher->forward(); }
  void findBackward() override { _searcher->backward(); }
  void toggleSidebarWithIntent(const MyIntent& intent) override { _sidebar->toggleWithIntent(intent); }

protected:
  ui::Future<void> loadImpl() override;

private:
  static ui::Future<void> load(Workspace* self, std::shared_ptr<bool> alive);
  static ui::Future<std::optional<ViewportState>> restoredViewportState(Workspace* self, std::shared_ptr<bool> alive);
  static ui::Future<TabCloseDisposition> askToClose(Workspace* self, std::shared_ptr<bool> alive);
  static ui::Future<bool> close(Workspace* self, std::shared_ptr<bool> alive, TabCloseDisposition disposition);
  static ui::Future<void> print(Workspace* self, std::shared_ptr<bool> alive);
  static ui::Future<bool> saveFirst(Workspace* self, std::shared_ptr<bool> alive,
                                    std::shared_ptr<const SaveFirstPrompt> prompt);
  static ui::Future<void> closeEditor(Workspace* self, std::shared_ptr<bool> alive);
  void onLoadPhase();
  void onSuccess();
  bool hasRootContext() const;
  PDFViewport* viewport() const;
  // The viewport once the document has loaded; none (the command is ignored) before.
  PDFViewport* loadedViewport() const;
  // Marks up the intent's text selection; false when it carries none.
  bool annotateCurrentTextSelection(const MyIntent& intent);
  // The tool an annotate or edit-content intent turns on; none for the arrow and the eraser.
  const ElementType* elementTypeOf(const MyIntent& intent);

  ui::Json _state;
  WorkspaceCollaborators _collaborators;
  std::shared_ptr<UndoManager> _undoManager;
  std::unique_ptr<Editor> _editor;
  std::unique_ptr<SidebarData> _sidebar;
  std::unique_ptr<Searcher> _searcher;
  ui::ValueNotifier<bool> _editingPages{false};
  // Intent class name to element kind, filled on first use.
  std::map<std::string, const ElementType*> _elementTypes;
  bool _succeeded = false;
  ui::Subscription _phaseSubscription;
  ui::Subscription _uriSubscription, _dirtySubscription, _lockedSubscription;
  std::shared_ptr<bool> _workspaceAlive = std::make_shared<bool>(true);
};

}  // namespace vellora
