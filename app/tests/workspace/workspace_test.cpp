// The document tab against a scripted engine: its title, its saved entry, where its viewport comes
// from, the close and print prompts, and which commands wait for the document.
#include "app/workspace/workspace.h"

#include <gtest/gtest.h>

#include <map>

#include "app/menu/intents.h"
#include "app/pdf/annotation/annotation.h"
#include "app/pdf/annotation/annotation_insert_session.h"
#include "app/pdf/annotation/annotation_mode.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/content/content_types.h"
#include "app/pdf/document.h"
#include "app/pdf/viewport.h"
#include "app/system/system.h"
#include "app/tests/pdf/support/editor_fixture.h"

namespace vellora {
namespace {

using testing::FakeEngine;

// The window's tab list as a tab sees it; it counts the tabs that report themselves disposed.
class RecordingTabList : public TabList {
public:
  // A plain count is enough to tell a missing report from a repeated one.
  int disposed = 0;
  // The three answers are fixed: no tab is selected or last, and each one counts as carried out.
  bool isSelectedTab(const TabData&) const override { return false; }
  bool isCarriedOutTab(const TabData&) const override { return true; }
  bool isLastTab(const TabData&) const override { return false; }
  void _tabDidFinishDisposing(TabData&) override { ++disposed; }
};

// The fixture puts recorders in place of the window's services. A test sets the answers it wants,
// drives a workspace through the scripted engine, and then reads what was asked, saved or printed.
// Hooks are filled in before make() hands the collaborators over.
class WorkspaceTest : public testing::EditorTest {
protected:
  WorkspaceTest() {
    app.host().on("/File.GetXAttr", [this](const ui::Json& request) {
      // The key is recorded before the lookup, so a read that finds nothing still shows in the
      // order of reads.
      xattrReads.push_back(request["key"].stringOr(""));
      auto it = xattrs.find(request["key"].stringOr(""));
      // A missing attribute is answered with an empty value, not with an error. Failures are a
      // separate case, reached through withSystem.
      if (it == xattrs.end()) return ui::Json::object({{"value", ""}});
      return ui::Json::object({{"value", it->second}});
    });
    engine.answer("/Document.Save", ui::Json::object());
    // The flag is read when the workspace asks, so a test can change it after the tab has opened.
    collaborators.hasRootContext = [this] { return rootContext; };
    // The alert completes at once with the prepared answer, so alertAnswer must be set before the
    // call that prompts.
    collaborators.showAlert = [this](AlertDialogRequest request) {
      alerts.push_back(request);
      return ui::Future<std::string>::value(alertAnswer);
    };
    collaborators.printDocument = [this](const std::string& path) { prints.push_back(path); };
    collaborators.editor.dispatchSaveAs = [this] { ++saveAs; };
  }
  // The workspaces go first because they point at the tab list. Members are destroyed in reverse
  // order of declaration, which would otherwise destroy tabs while the workspaces still hold its
  // address.
  ~WorkspaceTest() override { workspaces.clear(); }

  // The tab is attached but not loaded. The returned reference stays valid when more tabs are
  // made, since the vector may move its shared pointers but not the workspaces they own.
  Workspace& make(const std::string& path = "/docs/report.pdf", std::optional<ui::Json> state = std::nullopt) {
    workspaces.push_back(Workspace::withURL(path, std::move(state), collaborators));
    workspaces.back()->_attach(&tabs);
    return *workspaces.back();
  }
  // Starts the load and lets the editor connect.
  void start(Workspace& workspace) {
    // Several workspaces can start in one test, but the system is set up just once. With
    // withSystem off it is skipped and systemReady stays false.
    if (withSystem && !systemReady) system().setup(ui::Json::object(), win().channel());
    systemReady = systemReady || withSystem;
    app.await(workspace.ensureLoaded());
    app.pump();
  }
  // A started workspace whose document opened with these pages, its view sized.
  Workspace& opened(const std::vector<Rect>& pages = FakeEngine::pages(3), std::optional<ui::Json> state = std::nullopt,
                    const std::string& path = "/docs/report.pdf") {
    Workspace& workspace = make(path, std::move(state));
    start(workspace);
    // The steps depend on each other: the editor must be connected before it can receive the
    // dimensions, and those must have arrived before the viewport is given its size.
    emit(FakeEngine::dimensions(pages));
    // No widget lays the document out here, so the test supplies the view size itself. The paging
    // distances further down are measured against this height of 600.
    workspace.editor().viewport()->resize({800, 600}, 1);
    app.pump();
    return workspace;
  }
  void makeDirty() { emit(ui::Json::parse(R"({"_name": "/Document.OnDirtyChanged", "dirty": true})")); }
  // The values are the raw strings in the order they were written, so the size of the list is also
  // the number of writes.
  std::vector<std::string> setXAttrValues() {
    std::vector<std::string> values;
    for (const ui::Json& r : app.host().requestsNamed("/File.SetXAttr")) values.push_back(r["value"].stringOr(""));
    return values;
  }

  WorkspaceCollaborators collaborators;
  bool withSystem = true;  // whether the host's system facts arrived (the attributes need them)
  bool systemReady = false;
  // Tabs stay here until the fixture ends, even after they were closed, so references from make()
  // can still be used after willClose().
  std::vector<std::shared_ptr<Workspace>> workspaces;
  std::map<std::string, std::string> xattrs;
  std::vector<std::string> xattrReads;
  bool rootContext = true;
  std::string alertAnswer;
  std::vector<AlertDialogRequest> alerts;
  std::vector<std::string> prints;
  RecordingTabList tabs;
  int saveAs = 0;
};

TEST_F(WorkspaceTest, TitleFollowsTheFileTheDirtyFlagAndTheLockOnceLoadingStarted) {
  // The flag must be off before the document opens for the title to show the lock.
  writable = false;
  Workspace& workspace = make("/docs/a.PDF");
  // The extension is dropped whatever its case, and neither mark appears before loading starts.
  EXPECT_EQ(workspace.title(), "a");
  start(workspace);
  emit(FakeEngine::dimensions(FakeEngine::pages(1)));
  EXPECT_EQ(workspace.title(), "a - Locked");

  // The count checks that each change of the title notifies listeners once: 1 after the dirty
  // flag, 2 after the new address.
  int notified = 0;
  auto subscription = workspace.listen([&] { ++notified; });
  makeDirty();
  EXPECT_EQ(workspace.title(), "* a - Locked");
  EXPECT_EQ(notified, 1);
  emit(ui::Json::parse(R"({"_name": "/Document.OnURIChanged", "url": "/docs/report.final.pdf"})"));
  // Just the last extension goes, so "report.final.pdf" becomes "report.final". The dirty mark and
  // the lock outlive the rename.
  EXPECT_EQ(workspace.title(), "* report.final - Locked");
  EXPECT_EQ(notified, 2);

  // A dirty, locked document is still shown bare before its tab loads.
  Workspace& other = make("/docs/b.pdf");
  EXPECT_EQ(other.title(), "b");
  // This tab is built directly because make() needs a path. It starts from an empty list of inputs
  // and is not attached to the tab list.
  Workspace& untitled = *workspaces.emplace_back(std::make_shared<Workspace>(
      DocumentInitialParams::newDocument(ui::Json::array()), std::nullopt, collaborators));
  EXPECT_EQ(untitled.title(), "Untitled");
}

TEST_F(WorkspaceTest, PropsKeepTheSavedEntryUntilLoadedThenDescribeTheDocument) {
  const ui::Json saved = ui::Json::parse(R"({"url": "/docs/report.pdf", "extra": 1, "viewport": {"zoom": 2}})");
  Workspace& restored = make("/docs/report.pdf", saved);
  // The entry comes back unchanged before loading, with even the unknown key "extra", so a tab
  // that was never opened loses nothing when the window is saved again.
  EXPECT_EQ(restored.props().dump(), saved.dump());
  EXPECT_EQ(make("/docs/other.pdf").props().dump(), "{}");

  // After loading, the saved entry is the base and the live parts are laid over it: "extra"
  // survives, while the sidebar, which the entry lacked, is added.
  Workspace& workspace = opened(FakeEngine::pages(3), saved);
  workspace.sidebar().setActiveTab(SidebarTab::outline);
  const ui::Json& props = workspace.props();
  EXPECT_EQ(props["url"], ui::Json("/docs/report.pdf"));
  EXPECT_EQ(props["extra"], ui::Json(1));
  EXPECT_EQ(props["viewport"]["zoom"], ui::Json(2));
  // The test chose just the active tab; the visibility and the width are what the sidebar reports
  // by itself.
  EXPECT_EQ(props["sidebar"], ui::Json::parse(R"({"visible": true, "width": 220, "activeTab": "outline"})"));
}

TEST_F(WorkspaceTest, AFailedTabSavesAnEmptyViewportWhichRestoresToDefaults) {
  Workspace& workspace = make("/docs/broken.pdf");
  start(workspace);
  emit(ui::Json::parse(R"({"_name": "/DidFinishLoading", "_success": false, "_errorCode": 3})"));
  ASSERT_TRUE(workspace.editor().failed());
  // The failed tab writes an empty object instead of leaving the key out. The second half of the
  // test depends on that difference.
  EXPECT_EQ(workspace.props()["viewport"], ui::Json::object());

  // The preference is set to 1.5 so that it can be told from the default of 1.0. A restore that
  // fell through to the preferences would show 1.5.
  prefs().setViewportZoom(1.5);
  // The failed load may have read attributes of its own, so the record starts afresh for the
  // second tab.
  xattrReads.clear();
  Workspace& again = opened(FakeEngine::pages(2), workspace.props(), "/docs/broken.pdf");
  const ViewportState state = again.editor().viewport()->state();
  EXPECT_DOUBLE_EQ(state.zoom, 1.0);
  EXPECT_EQ(state.fit, FittingType::none);
  // An empty viewport object still counts as tab state, so the search ends there and no attribute
  // is asked for.
  EXPECT_TRUE(xattrReads.empty());
}

TEST_F(WorkspaceTest, TheViewportComesFromTheTabThenTheAttributeThenTheLegacyOneThenThePreferences) {
  const std::string legacy = Workspace::legacyViewportAttribute();
  EXPECT_EQ(legacy, std::string(VELLORA_BUNDLE_ID) + ".viewport");
  // Each source has its own zoom, so the result tells which one won: 2 for the tab, 3 for the
  // current attribute, 4 for the legacy one and 1.5 for the preferences.
  struct Case {
    const char* name;
    std::optional<ui::Json> state;
    std::map<std::string, std::string> attributes;
    double zoom;
    // The expected reads also show where the search stops. With a current attribute present the
    // legacy name must be missing from the list, even when that attribute turns out to be
    // unusable.
    std::vector<std::string> reads;
    // Text that does not parse, and a saved viewport of the wrong type, are each reported once. An
    // attribute such as "[1]" parses but is no object, and is passed over without a report.
    std::size_t crashes;
  } cases[] = {
      {"tab state wins", ui::Json::parse(R"({"viewport": {"zoom": 2}})"),
       {{System::kViewportAttribute, R"({"zoom": 3})"}}, 2, {}, 0},
      {"current attribute", std::nullopt,
       {{System::kViewportAttribute, R"({"zoom": 3})"}, {legacy, R"({"zoom": 4})"}}, 3, {System::kViewportAttribute}, 0},
      {"legacy when the current one is empty", std::nullopt, {{legacy, R"({"zoom": 4})"}}, 4,
       {System::kViewportAttribute, legacy}, 0},
      {"preferences when neither", std::nullopt, {}, 1.5, {System::kViewportAttribute, legacy}, 0},
      {"an attribute that is no object", std::nullopt, {{System::kViewportAttribute, "[1]"}}, 1.5,
       {System::kViewportAttribute}, 0},
      {"broken JSON goes to the crash reporter", std::nullopt, {{System::kViewportAttribute, "{zoom"}}, 1.5,
       {System::kViewportAttribute}, 1},
      {"a saved viewport that is no object", ui::Json::parse(R"({"viewport": 7})"), {}, 1.5, {}, 1},
  };
  for (const Case& c : cases) {
    prefs().setViewportZoom(1.5);  // each opened viewport stores its zoom there
    xattrs = c.attributes;
    xattrReads.clear();
    // Reports pile up over the rounds, so a round is judged by the difference: if the count was 1
    // before and is 2 after, it added one.
    const std::size_t crashesBefore = app.crashes().events.size();
    Workspace& workspace = opened(FakeEngine::pages(2), c.state);
    EXPECT_DOUBLE_EQ(workspace.editor().viewport()->zoom(), c.zoom) << c.name;
    EXPECT_EQ(xattrReads, c.reads) << c.name;
    EXPECT_EQ(app.crashes().events.size() - crashesBefore, c.crashes) << c.name;
  }
}

TEST_F(WorkspaceTest, ClosingACleanDocumentAsksNothingAndStoresTheViewport) {
  Workspace& workspace = opened();
  workspace.setZoom(2);
  // With nothing to save, the answer is to discard, which lets the caller go on closing without a
  // prompt.
  EXPECT_EQ(app.await(workspace.shouldClose()), TabCloseDisposition::discardChanges);
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(app.await(workspace.willClose(TabCloseDisposition::discardChanges)));
  ASSERT_EQ(setXAttrValues().size(), 1u);
  // The stored text is parsed back before the comparison, so the test depends on the zoom and not
  // on how the JSON is written.
  EXPECT_DOUBLE_EQ(ViewportState::fromJSON(ui::Json::parse(setXAttrValues()[0])).zoom, 2);
  EXPECT_EQ(app.host().requestsNamed("/File.SetXAttr")[0]["url"], ui::Json("/docs/report.pdf"));
  EXPECT_EQ(engine.requests("/Close").size(), 1u);
  // The tab reports itself disposed on a later turn of the loop, so the count is read after a
  // pump.
  app.pump();
  EXPECT_EQ(tabs.disposed, 1);
}

TEST_F(WorkspaceTest, TheSavePromptsThreeAnswers) {
  struct Case {
    std::string answer;
    TabCloseDisposition disposition;
  } cases[] = {{"save_prompt_not_save", TabCloseDisposition::discardChanges},
               {"save_prompt_cancel", TabCloseDisposition::cancel},
               {"save_prompt_save", TabCloseDisposition::save},
               {"", TabCloseDisposition::cancel}};
  for (const Case& c : cases) {
    // The alerts are cleared for each round, which lets the check below demand exactly one prompt
    // and read it at index 0.
    alerts.clear();
    Workspace& workspace = opened();
    makeDirty();
    // The focused form text field is committed before the question.
    emit(ui::Json::parse(R"({"_name": "formFocusChange", "focused": true})"));
    EXPECT_TRUE(workspace.formTextFieldFocused());
    // The answer must be in place before shouldClose(), because the recorded alert completes
    // immediately.
    alertAnswer = c.answer;
    EXPECT_EQ(app.await(workspace.shouldClose()), c.disposition) << c.answer;
    // The request takes the focus from the form field. Without it, text still being typed could be
    // missing from the document the user is asked about.
    EXPECT_EQ(engine.requests("/Form.KillFocus").size(), 1u) << c.answer;
    ASSERT_EQ(alerts.size(), 1u);
    const AlertDialogRequest& alert = alerts[0];
    EXPECT_EQ(alert.id, "save_prompt_tab_closing");
    // The prompt names the file with its extension, unlike the tab's title, which drops it.
    EXPECT_NE(alert.title.find("\"report.pdf\""), std::string::npos) << alert.title;
    EXPECT_EQ(alert.message, "Your changes will be lost if you don't save them.");
    ASSERT_EQ(alert.buttons.size(), 3u);
    // The order of the buttons is part of the check, and the last one, which saves, is the
    // highlighted one.
    EXPECT_EQ(alert.buttons[0].label, "DON'T SAVE");
    EXPECT_EQ(alert.buttons[1].id, "save_prompt_cancel");
    EXPECT_EQ(alert.buttons[2].id, "save_prompt_save");
    EXPECT_TRUE(alert.buttons[2].highlighted);
  }
}

TEST_F(WorkspaceTest, WithoutARootContextADirtyTabClosesWithoutSaving) {
  Workspace& workspace = opened();
  makeDirty();
  // The context goes away after the document has opened and changed. With nowhere to show the
  // prompt, the tab must still get an answer instead of waiting for one.
  rootContext = false;
  EXPECT_EQ(app.await(workspace.shouldClose()), TabCloseDisposition::discardChanges);
  EXPECT_TRUE(alerts.empty());
}

TEST_F(WorkspaceTest, SavingOnCloseKeepsTheTabWhenTheSaveFails) {
  writable = false;  // a locked file asks for Save As, which this test cancels
  Workspace& workspace = opened();
  makeDirty();
  // This answers the prompt about the locked file. willClose() is called directly, so the prompt
  // for saving changes does not come up first.
  alertAnswer = "save_locked_prompt_cancel";
  // A false result means the tab stays as it was: the editor is not closed, no viewport is stored
  // and no disposal is reported. The three checks below confirm each of these.
  EXPECT_FALSE(app.await(workspace.willClose(TabCloseDisposition::save)));
  EXPECT_TRUE(engine.requests("/Close").empty());
  EXPECT_TRUE(setXAttrValues().empty());
  EXPECT_EQ(tabs.disposed, 0);

  // The file must be writable before the second document opens, since the first one was opened as
  // locked.
  writable = true;
  Workspace& other = opened(FakeEngine::pages(2), std::nullopt, "/docs/other.pdf");
  makeDirty();
  EXPECT_TRUE(app.await(other.willClose(TabCloseDisposition::save)));
  EXPECT_EQ(engine.requests("/Document.Save").size(), 1u);
  EXPECT_EQ(engine.requests("/Close").size(), 1u);
  // The single stored viewport belongs to the second tab; the first stopped before it reached that
  // step.
  EXPECT_EQ(setXAttrValues().size(), 1u);
}

TEST_F(WorkspaceTest, ATabStillWaitingForItsPasswordClosesWithoutClosingTheEditor) {
  Workspace& workspace = make();
  start(workspace);
  emit(ui::Json::parse(R"({"_name": "getPassword"})"));
  ASSERT_TRUE(workspace.editor().gettingPassword());
  // A document that has not opened has no changes to lose, so closing needs no question.
  EXPECT_EQ(app.await(workspace.shouldClose()), TabCloseDisposition::discardChanges);
  EXPECT_TRUE(app.await(workspace.willClose(TabCloseDisposition::discardChanges)));
  EXPECT_EQ(tabs.disposed, 0);  // on the next turn
  app.pump();
  EXPECT_EQ(tabs.disposed, 1);
  // No document was opened, so there is none to close in the engine and no viewport worth storing.
  // The tab is disposed all the same.
  EXPECT_TRUE(engine.requests("/Close").empty());
  EXPECT_TRUE(setXAttrValues().empty());
}

TEST_F(WorkspaceTest, AttributeFailuresAreReportedAndNeitherLoadNorCloseStops) {
  withSystem = false;  // every attribute request fails
  // A preference of 1.5 makes the fallback visible: the zoom can come from there once the
  // attributes cannot be read.
  prefs().setViewportZoom(1.5);
  Workspace& workspace = opened();
  EXPECT_DOUBLE_EQ(workspace.zoom(), 1.5);
  // The failed lookup on loading gives one report. The failed write on closing adds the second, so
  // the count goes from 1 to 2.
  EXPECT_EQ(app.crashes().events.size(), 1u);
  EXPECT_TRUE(app.await(workspace.willClose(TabCloseDisposition::discardChanges)));
  EXPECT_EQ(app.crashes().events.size(), 2u);
  // The close request still goes out after the failed write, so losing the stored viewport does
  // not keep the tab open.
  EXPECT_EQ(engine.requests("/Close").size(), 1u);
  app.pump();
  EXPECT_EQ(tabs.disposed, 1);
}

TEST_F(WorkspaceTest, PrintingASavedDocumentPrintsItsFile) {
  Workspace& workspace = make();
  // Printing before the load ends without a prompt and without starting the print; the request is
  // dropped.
  app.await(workspace.printFlow());
  EXPECT_TRUE(prints.empty());  // not before it has loaded
  Workspace& loaded = opened();
  app.await(loaded.printFlow());
  // A single entry shows that the early request was not kept and carried out later. An unchanged
  // document is printed from its file, with no save before it.
  EXPECT_EQ(prints, (std::vector<std::string>{"/docs/report.pdf"}));
  EXPECT_TRUE(alerts.empty());
}

TEST_F(WorkspaceTest, PrintingAModifiedDocumentSavesFirstOrStops) {
  Workspace& workspace = opened();
  makeDirty();
  // Cancelling must stop both halves, so neither a save nor a print may be recorded. The document
  // stays dirty, which is why the second attempt prompts again.
  alertAnswer = "print_save_prompt_cancel";
  app.await(workspace.printFlow());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].id, "print_save_prompt");
  EXPECT_EQ(alerts[0].title, "Save changes before printing?");
  EXPECT_EQ(alerts[0].buttons.back().label, "SAVE AND PRINT");
  EXPECT_TRUE(prints.empty());
  EXPECT_TRUE(engine.requests("/Document.Save").empty());

  alertAnswer = "print_save_prompt_save";
  app.await(workspace.printFlow());
  // The save has to come before the print, because what is printed is the file at the path.
  // Printing first would leave the changes off the paper.
  EXPECT_EQ(engine.requests("/Document.Save").size(), 1u);
  EXPECT_EQ(prints, (std::vector<std::string>{"/docs/report.pdf"}));
}

TEST_F(WorkspaceTest, TheEngineAsksToPrintThroughTheWorkspace) {
  Workspace& workspace = opened();
  // The editor's collaborator leads back to the workspace's own print flow. That flow is
  // asynchronous and nothing here waits for it, so the pump lets it finish.
  workspace.editor().collaborators().print();
  app.pump();
  EXPECT_EQ(prints, (std::vector<std::string>{"/docs/report.pdf"}));
}

TEST_F(WorkspaceTest, CommandsThatNeedTheDocumentWaitForIt) {
  // Each hook records its name, so the list shows which commands went through and in what order.
  // The commands without a hook are checked by their effect on the editor and the organizer.
  std::vector<std::string> hooks;
  collaborators.exportImages = [&](Workspace&) { hooks.push_back("exportImages"); };
  collaborators.changePassword = [&](Workspace&) { hooks.push_back("changePassword"); };
  collaborators.compress = [&](Workspace&) { hooks.push_back("compress"); };
  collaborators.choosePageToJump = [&](Workspace&) { hooks.push_back("choosePageToJump"); };
  collaborators.showDocumentProperties = [&](Workspace&) { hooks.push_back("properties"); };
  Workspace& workspace = make();
  start(workspace);
  // The same ten commands run twice, before and after the document opens, so that the document is
  // the difference between the two results.
  auto all = [&](Workspace& w) {
    w.exportImages();
    w.changePassword();
    w.compress();
    w.choosePageToJump();
    w.showDocumentProperties();
    w.toggleModeWithIntent(AnnotateHighlightIntent());
    w.toggleOrganizer();
    w.jumpToLastPage();
    w.scrollPageDown();
    w.goBack();
  };
  all(workspace);
  // The properties are shown even while the document is still opening; the other hooks stay
  // silent.
  EXPECT_EQ(hooks, (std::vector<std::string>{"properties"}));
  EXPECT_FALSE(workspace.isEditingPages());
  EXPECT_FALSE(workspace.editorSucceeded());

  // The list is emptied before the document opens. Had the early commands been queued instead of
  // dropped, they would run now and appear twice in the later check.
  hooks.clear();
  emit(FakeEngine::dimensions(FakeEngine::pages(3)));
  workspace.editor().viewport()->resize({800, 600}, 1);
  app.pump();
  Editor& editor = workspace.editor();
  // The editor is put into the annotation mode on purpose, since otherwise its return to the none
  // mode could not be told from never having left it.
  editor.setMode(editor.annotationMode());
  ASSERT_EQ(&editor.mode(), &editor.annotationMode());
  all(workspace);
  EXPECT_EQ(&editor.mode(), &editor.noneMode());  // the organizer starts from the neutral mode
  EXPECT_EQ(hooks, (std::vector<std::string>{"exportImages", "changePassword", "compress", "choosePageToJump",
                                             "properties"}));
  EXPECT_TRUE(workspace.isEditingPages());
  // These two calls set the view outright, while toggleOrganizer() flips it, so the test covers
  // both ways in and out of page editing.
  workspace.activeArena();
  EXPECT_FALSE(workspace.isEditingPages());
  workspace.activeOrganizer();
  EXPECT_TRUE(workspace.isEditingPages());
}

TEST_F(WorkspaceTest, AToolCommandOpensItsModeWithItsToolAndTheSameCommandPutsTheToolDown) {
  Workspace& workspace = opened();
  Editor& editor = workspace.editor();
  // A null tool means the mode must open with nothing active.
  struct Case {
    std::shared_ptr<const MyIntent> intent;
    Mode* mode;
    const ElementType* tool;
  };
  // The order of the cases matters. The arrow follows the signature, so its null tool shows that
  // the earlier tool was taken off. The note comes last, which leaves the annotation mode active
  // with the note for the steps after the loop.
  const std::vector<Case> cases{
      {std::make_shared<AnnotateHighlightIntent>(), &editor.annotationMode(), &AnnotationTypes::highlight()},
      {std::make_shared<AnnotateRectangleIntent>(), &editor.annotationMode(), &AnnotationTypes::square()},
      {std::make_shared<AnnotateSignatureIntent>(), &editor.annotationMode(), &AnnotationTypes::signature()},
      // Without a kind of their own the arrow and the eraser open the mode with no tool.
      {std::make_shared<AnnotateArrowIntent>(), &editor.annotationMode(), nullptr},
      {std::make_shared<AnnotateEraserIntent>(), &editor.annotationMode(), nullptr},
      {std::make_shared<EditContentTextIntent>(), &editor.contentMode(), &ContentTypes::text()},
      {std::make_shared<EditContentRedactIntent>(), &editor.contentMode(), &ContentTypes::redact()},
      // The link is an annotation drawn from the content mode.
      {std::make_shared<EditContentLinkIntent>(), &editor.contentMode(), &AnnotationTypes::link()},
      {std::make_shared<AnnotateNoteIntent>(), &editor.annotationMode(), &AnnotationTypes::note()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intent->shortText());
    workspace.toggleModeWithIntent(*c.intent);
    // Between the annotation and the content mode the editor rests in the none mode a moment.
    app.loop().advance(Editor::kModeSwitchDelay);
    // Advancing the clock makes the delayed switch due, and the pump then lets the remaining work
    // run. Checking sooner could still find the none mode.
    app.pump();
    EXPECT_EQ(&editor.mode(), c.mode);
    // The tool is read from the expected mode itself. For the link this means that the content
    // mode holds a type of the annotation mode.
    EXPECT_EQ(c.mode->activeType(), c.tool);
  }
  // Again: the tool goes down, the mode stays; a third time it comes back.
  workspace.toggleModeWithIntent(AnnotateNoteIntent());
  EXPECT_EQ(&editor.mode(), &editor.annotationMode());
  EXPECT_EQ(editor.annotationMode().activeType(), nullptr);
  workspace.toggleModeWithIntent(AnnotateNoteIntent());
  EXPECT_EQ(editor.annotationMode().activeType(), &AnnotationTypes::note());
  // A tool of the other mode is not put down by the same kind left active there.
  editor.setMode(editor.noneMode());
  // The annotation mode still remembers the note while the none mode is active. Comparing the tool
  // without the mode would put the note down here instead of opening it.
  workspace.toggleModeWithIntent(AnnotateNoteIntent());
  EXPECT_EQ(&editor.mode(), &editor.annotationMode());
  EXPECT_EQ(editor.annotationMode().activeType(), &AnnotationTypes::note());
  // Other commands are no tools.
  workspace.toggleModeWithIntent(ViewZoomInIntent());
  // Zooming in goes through the same entry point, but must leave both the mode and its tool
  // untouched.
  EXPECT_EQ(&editor.mode(), &editor.annotationMode());
}

TEST_F(WorkspaceTest, AMarkUpCommandWithATextSelectionMarksItUpAndChangesNoMode) {
  // The pages start without elements, so the insert requests below come from the commands alone.
  engine.answer("/Load", ui::Json::object({{"data", ui::Json::array()}}));
  std::int64_t nextId = 100;
  // The reply returns the requested properties with a new id, 100 for the first insert and 101 for
  // the second, as an engine that assigns the ids would.
  engine.answerWith("/Insert", [&](const ui::Json& request) {
    ui::Json props = request["props"];
    props.set("id", nextId++);
    return ui::Json::object({{"data", ui::Json::object({{"props", props}})}});
  });
  Workspace& workspace = opened();
  Editor& editor = workspace.editor();
  // The selection is built by hand with one word and one rectangle. Passing it along with the
  // intent is what turns the command from choosing a tool into marking up text.
  TextSelectionDetails details;
  details.text = "Hello";
  details.rects[0] = {Rect::fromLTWH(10, 10, 40, 12)};
  const auto selection = std::make_shared<const TextSelectionDetails>(details);
  // A note asks the engine for the selection it sits on.
  engine.answer("/Selection.GetDetails", ui::Json::object({{"details", ui::Json::object()}}));
  workspace.toggleModeWithIntent(AnnotateUnderlineIntent(selection));
  app.pump();
  workspace.toggleModeWithIntent(AnnotateNoteIntent(selection));
  app.pump();
  std::vector<std::string> made;
  // The types are collected in the order of the requests, so the final comparison also checks that
  // the underline was inserted before the note.
  for (const ui::Json& request : engine.requests("/Insert")) {
    made.push_back(request["props"]["type"].stringOr(""));
    // The underline marks the selected text; the note only sits beside it.
    EXPECT_EQ(request["props"]["@selection"], ui::Json(made.back() == "Underline")) << request.dump();
  }
  EXPECT_EQ(made, (std::vector<std::string>{"Underline", "Text"}));
  // A tool without a mark-up of its own takes the selection as done all the same.
  workspace.toggleModeWithIntent(AnnotatePenIntent(selection));
  app.pump();
  // The count stays at 2: the pen inserts nothing for the selection, and it does not open its mode
  // either.
  EXPECT_EQ(engine.requests("/Insert").size(), 2u);
  // Checked at the end, this covers all three commands, none of which may leave a mode or a tool
  // behind.
  EXPECT_EQ(&editor.mode(), &editor.noneMode());
  EXPECT_EQ(editor.annotationMode().activeType(), nullptr);
}

TEST_F(WorkspaceTest, ZoomStepsAndPageMoves) {
  Workspace& workspace = opened(FakeEngine::pages(4));
  PDFViewport& viewport = *workspace.editor().viewport();
  workspace.zoomIn();
  EXPECT_DOUBLE_EQ(workspace.zoom(), 1.1);
  // The zoom goes back to 1 between the steps, so each is measured from the same start: up to 1.1,
  // down to 0.9.
  workspace.setZoom(1);
  workspace.zoomOut();
  EXPECT_DOUBLE_EQ(workspace.zoom(), 0.9);
  workspace.setZoom(1);
  workspace.setTwoUpView(true);
  EXPECT_TRUE(workspace.isTwoUpView());
  workspace.setTwoUpView(false);
  workspace.fitToWidth();
  EXPECT_TRUE(workspace.fitToWidthActive());
  // Fitting to the width changed the zoom, so it is set back to 1 to give the scrolling checks a
  // known scale.
  workspace.setZoom(1);

  workspace.scrollPageDown();
  // A page down moves by the view height of 600 less the overlap, which keeps a strip of the
  // previous view in sight. Page up moves the same distance back and ends at 0.
  EXPECT_DOUBLE_EQ(viewport.position().dy, 600 - Workspace::kPageScrollOverlap);
  workspace.scrollPageUp();
  EXPECT_DOUBLE_EQ(viewport.position().dy, 0);
  workspace.jumpToLastPage();
  EXPECT_GT(viewport.position().dy, 2000);
  workspace.jumpToFirstPage();
  EXPECT_DOUBLE_EQ(viewport.position().dy, FakeEngine::pages(4)[0].top);  // the first page's top edge
  // Going back returns to where the view was before the last jump. Jumping to the first page had
  // left the last one, so the offset is above 2000 again.
  workspace.goBack();
  EXPECT_GT(viewport.position().dy, 2000);
}

TEST_F(WorkspaceTest, RestoringFromJSONNeedsAURL) {
  EXPECT_EQ(Workspace::fromJSON(ui::Json::parse(R"({"type": "workspace", "url": ""})")), nullptr);
  // A number is no address: the type of the value is checked, not just whether the key exists.
  EXPECT_EQ(Workspace::fromJSON(ui::Json::parse(R"({"url": 3, "viewport": {}})")), nullptr);
  // The message lists the keys of the skipped entry and not their values, which is enough to
  // recognise it in the log.
  EXPECT_TRUE(printedContains("[workspace] 标签页状态里没有可用的 url,跳过: [url, viewport]"));
  EXPECT_EQ(Workspace::factory().fromJSON(ui::Json::object()), nullptr);
  auto workspace = Workspace::fromJSON(ui::Json::parse(R"({"url": "/docs/a.pdf", "viewport": {"zoom": 3}})"));
  ASSERT_NE(workspace, nullptr);
  EXPECT_EQ(workspace->url(), "/docs/a.pdf");
  EXPECT_EQ(workspace->type(), "workspace");
  // The saved state is kept as it was given, ready for the load that has not begun yet.
  EXPECT_EQ(workspace->state()["viewport"]["zoom"], ui::Json(3));
  EXPECT_EQ(workspace->actionWorkspace(), workspace.get());

  const DocumentTabFactory factory = Workspace::factory(collaborators);
  // The factory hands out the general tab type, so the test casts to reach what belongs to the
  // workspace.
  auto opened = std::dynamic_pointer_cast<Workspace>(factory.withURL("/docs/b.pdf"));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->props().dump(), "{}");
  // The list of inputs must arrive unchanged in the document's parameters, since the new document
  // is to be made from it. Without a file there is no name, hence the fixed title.
  auto fresh = std::dynamic_pointer_cast<Workspace>(factory.withNewDocumentInput(ui::Json::array({"/img/a.png"})));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->title(), "Untitled");
  EXPECT_EQ(fresh->editor().document().initialParams().newDocumentInput, ui::Json::array({"/img/a.png"}));
}

TEST_F(WorkspaceTest, ReloadReplacesTheTabWithTheCurrentFileAndPassword) {
  std::shared_ptr<Workspace> replacement;
  // The hook stands in for the window: it receives the new tab that should take the place of the
  // old one.
  collaborators.replaceTab = [&](Workspace&, std::shared_ptr<Workspace> next) { replacement = std::move(next); };
  Workspace& workspace = make("/docs/secret.pdf");
  start(workspace);
  emit(ui::Json::parse(R"({"_name": "getPassword"})"));
  workspace.editor().submitPassword("open sesame");
  // The dimensions arrive after the password, which completes the opening, so the reload starts
  // from a document that was unlocked.
  emit(FakeEngine::dimensions(FakeEngine::pages(1)));
  auto next = workspace.reload();
  // The tab returned and the tab given to the window must be the same object, or the caller would
  // hold one that is not shown.
  EXPECT_EQ(next, replacement);
  // The password moves to the new tab in memory, so the user need not type it again.
  EXPECT_EQ(next->editor().document().initialParams().uri->password, "open sesame");
  EXPECT_EQ(next->url(), "/docs/secret.pdf");
  for (const std::string& line : app.printed) EXPECT_EQ(line.find("open sesame"), std::string::npos) << line;
  // Saved properties may end up on disk, so the password must stay out of them as well as out of
  // the log.
  EXPECT_EQ(workspace.props().dump().find("open sesame"), std::string::npos);
}

// Every kind the program knows decodes to its class in a workspace the production factory makes.
TEST_F(WorkspaceTest, TheFactorysEditorDecodesEveryKind) {
  const std::vector<std::string> annotationTypes{"Highlight", "Underline", "StrikeOut", "Square", "Circle", "Line",
                                                 "Ink", "FreeText", "Text", "Link", "Stamp", "Popup", "Widget"};
  // One answer serves both kinds of elements and tells them apart by the handler named in the
  // request.
  engine.answerWith("/Load", [&](const ui::Json& request) {
    ui::Json items = ui::Json::array();
    if (request["_handler"] == ui::Json("ANNOTATION")) {
      std::int64_t id = 1;
      for (const std::string& type : annotationTypes) items.push_back(ui::Json::object({{"id", id++}, {"type", type}}));
      // This element has the plain type "Ink" and a more specific "@type". The specific one must
      // win, so it is listed as "VLSignature" beside the ordinary ink.
      items.push_back(ui::Json::object({{"id", 50}, {"type", "Ink"}, {"@type", "VLSignature"}}));
    } else {
      items.push_back(ui::Json::object({{"id", 60}, {"type", "Text"}}));
      items.push_back(ui::Json::object({{"id", 61}, {"type", "Image"}}));
      items.push_back(ui::Json::object({{"id", 62}, {"type", "Redact"}}));
    }
    return ui::Json::object({{"data", items}});
  });
  Workspace& workspace = opened();
  Editor& editor = workspace.editor();
  EXPECT_NE(dynamic_cast<AnnotationMode*>(&editor.annotationMode()), nullptr);
  EXPECT_NE(dynamic_cast<ContentMode*>(&editor.contentMode()), nullptr);
  PDFPage& page = *editor.getPageAtIndex(0);
  auto annotations = page.annotationBucket->elements();
  auto contents = page.contentBucket->elements();
  // Both lists are requested before either is waited for, so the two loads may overlap.
  app.await(annotations);
  app.await(contents);
  std::map<std::string, std::string> kinds;  // type name -> kind, class
  for (PDFElement* element : annotations.get()) {
    ASSERT_NE(dynamic_cast<Annotation*>(element), nullptr);
    const bool simple = dynamic_cast<AnnotationSimple*>(element) != nullptr;
    // The map is keyed by kind, so the result does not depend on order. Of the 14 elements sent,
    // 12 remain once the popup and the widget are left out.
    kinds[element->kind.key] = element->kind.handler + (simple ? " simple" : "");
  }
  // Popups and widgets are no kinds of the program.
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{
                       {"Highlight", "ANNOTATION"}, {"Underline", "ANNOTATION"}, {"StrikeOut", "ANNOTATION"},
                       {"Square", "ANNOTATION simple"}, {"Circle", "ANNOTATION simple"}, {"Line", "ANNOTATION"},
                       {"Ink", "ANNOTATION"}, {"FreeText", "ANNOTATION"}, {"Text", "ANNOTATION"},
                       {"Link", "ANNOTATION"}, {"Stamp", "ANNOTATION"}, {"VLSignature", "ANNOTATION"}}));
  std::vector<const ElementType*> contentKinds;
  for (PDFElement* element : contents.get()) contentKinds.push_back(&element->kind);
  // Kinds are compared by address, which works because each is one shared object. The third entry
  // shows that a "Redact" element is decoded as text.
  EXPECT_EQ(contentKinds, (std::vector<const ElementType*>{&ContentTypes::text(), &ContentTypes::image(),
                                                           &ContentTypes::text()}));
  // The annotation tools draw through the production sessions.
  editor.setMode(editor.annotationMode());
  editor.annotationMode().setActiveType(&AnnotationTypes::square());
  // The hook is checked before it is called, since calling an empty function would throw and hide
  // the real cause.
  ASSERT_TRUE(editor.elementRegistry().createInsertSession);
  EXPECT_NE(dynamic_cast<AnnotationInsertSession*>(editor.elementRegistry().createInsertSession(*page.annotationBucket).get()),
            nullptr);
}

}  // namespace
}  // namespace vellora
