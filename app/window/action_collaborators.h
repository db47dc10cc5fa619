// What the application's commands reach beyond the window: the selected document tab, the tab
// model, and the dialogs and prompts built on the shell. Narrow interfaces, so that each widget
// plugs in when it exists; unset hooks leave their commands doing nothing.
#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>

namespace vellora {

class MyIntent;
class UndoManager;

// The selected document tab as the commands see it.
class ActionWorkspace {
public:
  virtual ~ActionWorkspace() = default;

  // What the commands' enabled states follow.
  virtual bool editorSucceeded() const = 0;  // the document has loaded
  virtual bool isEditingPages() const = 0;   // the page organizer is shown
  virtual bool documentDirty() const = 0;
  virtual bool formTextFieldFocused() const = 0;
  virtual std::string documentPath() const = 0;      // "" before the document has a file
  virtual std::string documentFileName() const = 0;  // proposed by Save As
  virtual UndoManager* undoManager() = 0;

  // Without a path, in place (a locked file asks first).
  virtual void save(std::optional<std::string> path) = 0;
  virtual void compress() = 0;
  virtual void changePassword() = 0;
  virtual void showDocumentProperties() = 0;
  virtual void print() = 0;
  virtual void exportImages() = 0;
  virtual void addOutlineItemWithCurrentSelection() = 0;
  virtual void focusFindTextField() = 0;
  // The next or previous hit of the tab's search; only while it has hits.
  virtual bool hasFindResults() const = 0;
  virtual void findForward() = 0;
  virtual void findBackward() = 0;
  virtual void toggleOrganizer() = 0;
  // An annotate or edit-content intent: marks up its selection, or switches its tool on or off.
  virtual void toggleModeWithIntent(const MyIntent& intent) = 0;
  // A sidebar intent: shows the sidebar on its tab, or hides it.
  virtual void toggleSidebarWithIntent(const MyIntent& intent) = 0;
  // Sends the layout to the engine only on a change.
  virtual void setTwoUpView(bool twoUp) = 0;
  virtual void zoomIn() = 0;
  virtual void zoomOut() = 0;
  virtual void setZoom(double zoom) = 0;
  virtual void fitToWidth() = 0;
  virtual void fitToPage() = 0;
  virtual void jumpToNextPage() = 0;
  virtual void jumpToPrevPage() = 0;
  virtual void jumpToFirstPage() = 0;
  virtual void jumpToLastPage() = 0;
  virtual void scrollPageUp() = 0;
  virtual void scrollPageDown() = 0;
  virtual void goBack() = 0;
  virtual void goForward() = 0;
  virtual void choosePageToJump() = 0;
};

// The tab model's commands.
class TabCommands {
public:
  virtual ~TabCommands() = default;
  // The selected tab when it is a document tab, else null.
  virtual ActionWorkspace* currentWorkspace() = 0;
  virtual void openHome() = 0;
  // A selected home tab switches to the intent's home mode, else a new home tab opens in it.
  virtual void openHomeWithIntent(const MyIntent& intent) = 0;
  virtual void closeSelectedTab() = 0;
  virtual void closeOthers(const std::any& tab) = 0;
  virtual void closeRightTabs(const std::any& tab) = 0;
  virtual void selectNextTab() = 0;
  virtual void selectPrevTab() = 0;
};

struct ActionCollaborators {
  // The selected document tab; null when a home tab (or nothing) is selected. Unset: the window's.
  std::function<ActionWorkspace*()> workspace;
  // Unset: the window's tab model when it implements TabCommands.
  std::function<TabCommands*()> tabs;
  std::function<void()> showPrefsDialog;
  std::function<void()> showAboutAppDialog;
  std::function<void()> showFeedbackDialog;
  // The review prompt: the feedback dialog was opened.
  std::function<void()> feedbackOpened;
};

}  // namespace vellora
