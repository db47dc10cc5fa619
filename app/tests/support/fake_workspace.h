// A document tab and a tab model for the application's commands: they record what is asked of
// them, and the tests set the states the commands' enabled rules read.
#pragma once

#include <string>
#include <vector>

#include "app/window/action_collaborators.h"
#include "app/menu/intents.h"
#include "app/tests/support/fake_tab_model.h"

namespace vellora::testing {

// Commands append one string each to `calls`, in call order, with an argument after a space; the
// queries read the public fields and leave no trace. A test therefore sets the fields, runs a
// command and compares `calls`.
class FakeWorkspace : public ActionWorkspace {
public:
  // The defaults describe a loaded, unchanged document with no form field in focus and no find
  // results, so a test changes just the flag its enabled rule reads.
  bool loaded = true;
  bool editingPages = false;
  bool dirty = false;
  bool formFocused = false;
  bool findResults = false;
  std::string path;
  std::string fileName;
  std::vector<std::string> calls;

  bool editorSucceeded() const override { return loaded; }
  bool isEditingPages() const override { return editingPages; }
  bool documentDirty() const override { return dirty; }
  bool formTextFieldFocused() const override { return formFocused; }
  std::string documentPath() const override { return path; }
  std::string documentFileName() const override { return fileName; }
  // Code under test gets null here and has to treat it as a document without undo.
  UndoManager* undoManager() override { return nullptr; }
  // The target path tells the two forms apart: no path records "save", while "/b.pdf" records
  // "save /b.pdf".
  void save(std::optional<std::string> to) override { calls.push_back("save" + (to ? " " + *to : std::string())); }
  void compress() override { calls.push_back("compress"); }
  void changePassword() override { calls.push_back("changePassword"); }
  void showDocumentProperties() override { calls.push_back("showDocumentProperties"); }
  void print() override { calls.push_back("print"); }
  void exportImages() override { calls.push_back("exportImages"); }
  void addOutlineItemWithCurrentSelection() override { calls.push_back("addOutlineItem"); }
  void focusFindTextField() override { calls.push_back("focusFindTextField"); }
  bool hasFindResults() const override { return findResults; }
  void findForward() override { calls.push_back("findForward"); }
  void findBackward() override { calls.push_back("findBackward"); }
  void toggleOrganizer() override { calls.push_back("toggleOrganizer"); }
  void toggleModeWithIntent(const MyIntent& intent) override { calls.push_back("toggleMode " + intent.shortText()); }
  void toggleSidebarWithIntent(const MyIntent& intent) override { calls.push_back("toggleSidebar " + intent.shortText()); }
  // The two states are recorded under different words, so a test sees which way the toggle went.
  void setTwoUpView(bool twoUp) override { calls.push_back(twoUp ? "twoUp" : "singlePage"); }
  void zoomIn() override { calls.push_back("zoomIn"); }
  void zoomOut() override { calls.push_back("zoomOut"); }
  // std::to_string writes a double with six decimals, so a zoom of 1.5 is recorded as "zoom
  // 1.500000"; expected strings need the same digits.
  void setZoom(double zoom) override { calls.push_back("zoom " + std::to_string(zoom)); }
  void fitToWidth() override { calls.push_back("fitToWidth"); }
  void fitToPage() override { calls.push_back("fitToPage"); }
  void jumpToNextPage() override { calls.push_back("nextPage"); }
  void jumpToPrevPage() override { calls.push_back("prevPage"); }
  void jumpToFirstPage() override { calls.push_back("firstPage"); }
  void jumpToLastPage() override { calls.push_back("lastPage"); }
  void scrollPageUp() override { calls.push_back("scrollPageUp"); }
  void scrollPageDown() override { calls.push_back("scrollPageDown"); }
  void goBack() override { calls.push_back("goBack"); }
  void goForward() override { calls.push_back("goForward"); }
  void choosePageToJump() override { calls.push_back("choosePageToJump"); }
};

// The window's tab model with the tab commands; `workspace` is the selected document tab.
class FakeShellTabModel : public FakeTabModel, public TabCommands {
public:
  using FakeTabModel::FakeTabModel;
  // Not owned: the test keeps the workspace alive while it is set here. Null, the starting value,
  // stands for no document tab being selected.
  ActionWorkspace* workspace = nullptr;
  // Kept apart from `opened` and `newDocuments` of the base class, which go on recording files and
  // inputs.
  std::vector<std::string> commands;

  ActionWorkspace* currentWorkspace() override { return workspace; }
  void openHome() override { commands.push_back("openHome"); }
  void openHomeWithIntent(const MyIntent& intent) override { commands.push_back("openHome " + intent.shortText()); }
  void closeSelectedTab() override { commands.push_back("closeSelectedTab"); }
  // The cast needs exactly a std::string inside the any. A string literal would be stored as const
  // char* and make any_cast throw std::bad_any_cast, so tests wrap their tab name in std::string
  // first.
  void closeOthers(const std::any& tab) override { commands.push_back("closeOthers " + std::any_cast<std::string>(tab)); }
  void closeRightTabs(const std::any& tab) override { commands.push_back("closeRight " + std::any_cast<std::string>(tab)); }
  void selectNextTab() override { commands.push_back("nextTab"); }
  void selectPrevTab() override { commands.push_back("prevTab"); }
};

}  // namespace vellora::testing
