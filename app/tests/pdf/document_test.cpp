// The document model: pages kept across layouts, the engine's document events, saving with its
// prompts and failures, shallow saves, password changes and the pages with annotations.
#include <gtest/gtest.h>

#include "app/tests/pdf/support/editor_fixture.h"

namespace vellora {
namespace {

using testing::EditorTest;
using testing::FakeEngine;

// Each page is 800 by 1000 with a gap of 8, so the tops lie 1008 apart: the third page starts at
// 2024, and a fourth in the same layout would start at 3032 and end at 4032.
const std::vector<Rect> kThree = FakeEngine::pages(3);

// Gives the entries new ids by position: the rects stay where they are, so the order of the ids
// decides which page lands in which place. The result holds one entry per id; the callers pass
// exactly as many ids as there are rects.
ui::Json withIds(ui::Json dimensions, const std::vector<std::int64_t>& ids) {
  ui::Json& pages = dimensions["pageDimensions"];
  ui::Json renumbered = ui::Json::array();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ui::Json page = pages[i];
    page.set("id", ids[i]);
    renumbered.push_back(page);
  }
  dimensions.set("pageDimensions", renumbered);
  return dimensions;
}

TEST_F(EditorTest, ALaterLayoutKeepsPagesByIdAndMarksMovedAndNewOnes) {
  int loadedCalls = 0;
  hooks.documentOpened = [&] { ++loadedCalls; };
  Editor& editor = loaded(kThree);
  Document& document = editor.document();
  // The raw pointers serve as identities: after the next layout the same id must still be the same
  // PDFPage object, not an equal copy.
  const std::vector<PDFPage*> before = {document.pages()[0].get(), document.pages()[1].get(),
                                        document.pages()[2].get()};
  for (PDFPage* page : before) {
    EXPECT_EQ(page->thumbnailVersion, 0);
    EXPECT_FALSE(page->thumbnailInMemory);
  }
  // Pages 1 and 3 swap, page 2 stays, a new page 9 comes last.
  std::vector<Rect> four = kThree;
  // 2024 + 1000 + 8 = 3032, the next place below the third page.
  four.push_back(Rect::fromLTWH(0, 3032, 800, 1000));
  // Id 3 takes the first rect and id 1 the third one at 2024, while id 2 keeps the second.
  emit(withIds(FakeEngine::dimensions(four), {3, 2, 1, 9}));
  ASSERT_EQ(document.pages().size(), 4u);
  EXPECT_EQ(document.pages()[0].get(), before[2]);
  EXPECT_EQ(document.pages()[1].get(), before[1]);
  EXPECT_EQ(document.pages()[2].get(), before[0]);
  // The thumbnail version goes up by one only for a page whose rect changed, so page 2 stays at 0.
  // A page that first appears in a later layout starts at 1 with its thumbnail flag set, unlike
  // the pages of the first layout, which start at 0 without it.
  EXPECT_EQ(before[2]->thumbnailVersion, 1);
  EXPECT_EQ(before[1]->thumbnailVersion, 0);
  EXPECT_EQ(before[0]->thumbnailVersion, 1);
  EXPECT_EQ(document.pages()[3]->thumbnailVersion, 1);
  EXPECT_TRUE(document.pages()[3]->thumbnailInMemory);
  EXPECT_EQ(before[0]->rect, Rect::fromLTWH(0, 2024, 800, 1000));
  EXPECT_EQ(document.size(), (Size{800, 4032}));
  // Each layout raises the version, two so far, but only the first one counts as opening the
  // document.
  EXPECT_EQ(document.dimensionsVersion().value(), 2);
  EXPECT_EQ(loadedCalls, 1);
  EXPECT_EQ(before[1]->toString(), "Page#1/2/Ann:false");

  // Dropped pages are gone.
  emit(withIds(FakeEngine::dimensions({kThree[0]}), {2}));
  // The document has let go of the pages with ids 1, 3 and 9, so before[0] and before[2] may
  // dangle and must not be dereferenced from this point; only before[1] is still good.
  ASSERT_EQ(document.pages().size(), 1u);
  EXPECT_EQ(document.pages()[0].get(), before[1]);
}

TEST_F(EditorTest, DimensionsWithABadDocumentIdAreIgnored) {
  Editor& editor = makeEditor();
  load(editor);
  // Zero, a number in a string and null are all refused. The editor then goes on waiting for a
  // usable layout, which is why it still counts as loading and has no pages.
  for (ui::Json id : {ui::Json(0), ui::Json("1"), ui::Json()}) {
    ui::Json event = FakeEngine::dimensions(kThree);
    event.set("documentId", id);
    emit(event);
  }
  EXPECT_TRUE(editor.loading());
  EXPECT_TRUE(editor.document().pages().empty());
  EXPECT_TRUE(printedContains("[document] documentDimensions 里的 documentId 不对: "));
}

TEST_F(EditorTest, MalformedPageEntriesAreSkipped) {
  Editor& editor = makeEditor();
  load(editor);
  // Only an entry with a numeric id makes a page: the string id and the bare 7 are dropped. Id 1
  // becomes left 1, top 2, right 1 + 3 = 4, bottom 2 + 4 = 6. Id 3 has no geometry and is kept
  // with a zero rect. The document's textual width and absent height both read as 0.
  emit(ui::Json::parse(R"({"_name": "documentDimensions", "documentId": 5, "width": "wide",
      "pageDimensions": [{"id": 1, "x": 1, "y": 2, "width": 3, "height": 4}, {"id": "2"}, 7, {"id": 3}]})"));
  const auto& pages = editor.document().pages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0]->rect, Rect::fromLTRB(1, 2, 4, 6));
  EXPECT_EQ(pages[1]->rect, Rect::fromLTRB(0, 0, 0, 0));
  EXPECT_EQ(editor.document().size(), (Size{0, 0}));
}

TEST_F(EditorTest, DocumentEvents) {
  Editor& editor = loaded(kThree);
  Document& document = editor.document();
  emit(ui::Json::parse(R"({"_name": "/Document.OnDirtyChanged", "dirty": true})"));
  EXPECT_TRUE(document.dirty());
  // A value that isn't a boolean reads as false, so this event clears the flag that the one before
  // it set.
  emit(ui::Json::parse(R"({"_name": "/Document.OnDirtyChanged", "dirty": "yes"})"));
  EXPECT_FALSE(document.dirty());
  emit(ui::Json::parse(R"({"_name": "/Document.OnURIChanged", "url": "/docs/copy.pdf", "password": "pw"})"));
  EXPECT_EQ(document.uri(), URI("/docs/copy.pdf", "pw"));
  EXPECT_EQ(document.fileName(), "copy.pdf");
  EXPECT_EQ(document.fileNameWithoutExtentsion(), "copy");
  // Without a url the event changes nothing and is logged. The log line must leave the password
  // out, which the loop over the printed lines checks.
  emit(ui::Json::parse(R"({"_name": "/Document.OnURIChanged", "password": "secret"})"));
  EXPECT_EQ(document.uri().url, "/docs/copy.pdf");
  EXPECT_TRUE(printedContains("[document] /Document.OnURIChanged 没有 url: "));
  for (const auto& line : app.printed) EXPECT_EQ(line.find("secret"), std::string::npos) << line;

  // With three pages the valid indexes are 0 to 2. The second 1 is a duplicate, 3 and -1 are out
  // of range and "0" is no number, so just 1 and 0 are marked, in the order they came.
  for (ui::Json index : {ui::Json(1), ui::Json(1), ui::Json(3), ui::Json(-1), ui::Json("0"), ui::Json(0)}) {
    emit(ui::Json::object({{"_name", "/Document.OnPageContentShallowDirty"}, {"pageIndex", index}}));
  }
  EXPECT_EQ(document.shallowDirtyPages(),
            (std::vector<PDFPage*>{document.pages()[1].get(), document.pages()[0].get()}));
}

TEST_F(EditorTest, ShallowSavesKeepOnlyTheFailedPages) {
  Editor& editor = loaded(kThree);
  Document& document = editor.document();
  for (int i : {0, 2}) emit(ui::Json::object({{"_name", "/Document.OnPageContentShallowDirty"}, {"pageIndex", i}}));
  // Every request fails, which shows that one failure doesn't stop the run: the second page is
  // still tried, and both pages are back in the list afterwards.
  engine.answer("/ShallowSave", ui::Json::object({{"_success", false}}));
  app.await(document.saveShallowDirtyPages());
  const auto requests = engine.requests("/ShallowSave");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["pageId"], ui::Json(3));  // last in, first saved
  EXPECT_EQ(requests[0]["_handler"], ui::Json("CONTENT"));
  EXPECT_EQ(document.shallowDirtyPages().size(), 2u);
  std::vector<std::string> reported;
  for (const auto& event : app.crashes().events)
    if (event.message.starts_with("[document] /ShallowSave 失败")) reported.push_back(event.message);
  ASSERT_EQ(reported.size(), 2u);
  // The number in the message is the page's index, not its id: the first page tried has index 2
  // and id 3.
  EXPECT_TRUE(reported[0].starts_with("[document] /ShallowSave 失败(第 2 页): "));

  // The pages kept after the failures are sent again by the next call, and success takes them off
  // the list.
  engine.answer("/ShallowSave", ui::Json::object());
  app.await(document.saveShallowDirtyPages());
  EXPECT_TRUE(document.shallowDirtyPages().empty());
}

TEST_F(EditorTest, AShallowSaveOutlivesALayoutThatDropsItsPages) {
  Editor& editor = loaded(kThree);
  Document& document = editor.document();
  for (int i : {0, 1, 2}) emit(ui::Json::object({{"_name", "/Document.OnPageContentShallowDirty"}, {"pageIndex", i}}));
  // With no answer coming, the first request stays open, which gives the test time to change the
  // layout in the middle of the run.
  engine.silence("/ShallowSave");
  ui::Future<void> saving = document.saveShallowDirtyPages();
  app.pump();
  // Pages are saved one after another: the next request goes out only when the one before it has
  // been answered.
  ASSERT_EQ(engine.requests("/ShallowSave").size(), 1u);
  // While the first request (page id 3) waits, the pages with ids 1 and 3 go and a new page 4 is
  // marked.
  emit(withIds(FakeEngine::dimensions({kThree[0], kThree[1]}), {2, 4}));
  // Index 1 now means the new page with id 4, since the layout just emitted holds ids 2 and 4.
  emit(ui::Json::object({{"_name", "/Document.OnPageContentShallowDirty"}, {"pageIndex", 1}}));
  // A reply finds its request through "_to", which carries the request's "_id". This one reports a
  // failure for page 3, which no longer exists, so it must not come back into the list.
  emit(ui::Json::object({{"_name", "RE:/ShallowSave"}, {"_to", engine.requests("/ShallowSave")[0]["_id"]}, {"_success", false}}));
  app.pump();
  ASSERT_EQ(engine.requests("/ShallowSave").size(), 2u);
  EXPECT_EQ(engine.requests("/ShallowSave")[1]["pageId"], ui::Json(2));  // page 1 was dropped, not sent
  emit(ui::Json::object({{"_name", "RE:/ShallowSave"}, {"_to", engine.requests("/ShallowSave")[1]["_id"]}}));
  app.await(saving);
  // Page 4 was marked after the run had begun, so it waits for the next one. Had it been sent too,
  // its request would have stayed unanswered and the await above would not have finished.
  EXPECT_EQ(document.shallowDirtyPages(), (std::vector<PDFPage*>{document.pages()[1].get()}));
}

// Records what a save sets off outside the document, namely Save As requests, alerts and reports
// to the prompter, while the engine accepts each save unless a test scripts another answer.
class SaveTest : public EditorTest {
protected:
  // The hooks are set before any test makes its editor, because an editor is given them when it is
  // constructed.
  SaveTest() {
    hooks.dispatchSaveAs = [this] { ++saveAs; };
    hooks.showAlertDialog = [this](AlertDialogRequest request) {
      alerts.push_back(request);
      return ui::Future<bool>::value(alertAnswer);
    };
    hooks.taskSucceeded = [this](const std::string& task) { prompter.push_back("task " + task); };
    hooks.sessionFailed = [this](const std::string& reason) { prompter.push_back("failed " + reason); };
    // A reply without "_success" counts as a success; a failure has to say false.
    engine.answer("/Document.Save", ui::Json::object());
  }
  int saveAs = 0;
  // Read whenever an alert is shown, so a test can change it between two saves: false declines the
  // prompt, true takes the offered action.
  bool alertAnswer = false;
  std::vector<AlertDialogRequest> alerts;
  std::vector<std::string> prompter;  // what the review prompter heard
};

TEST_F(SaveTest, ACleanDocumentSavesOnlyToATarget) {
  Editor& editor = loaded(kThree);
  // With no changes and no target there is nothing to write. The result is false, yet it is no
  // failure either: the trace and the prompter below hold only the entries of the second save.
  EXPECT_FALSE(app.await(editor.save()));
  EXPECT_TRUE(engine.requests("/Document.Save").empty());
  // The blanks around the target are trimmed before the url is sent.
  EXPECT_TRUE(app.await(editor.save(" /docs/copy.pdf ")));
  ASSERT_EQ(engine.requests("/Document.Save").size(), 1u);
  EXPECT_EQ(engine.requests("/Document.Save")[0]["url"], ui::Json("/docs/copy.pdf"));
  EXPECT_EQ(traced(), (std::vector<std::string>{"/saved_3"}));
  EXPECT_EQ(prompter, (std::vector<std::string>{"task save"}));
}

TEST_F(SaveTest, ADirtyDocumentSavesInPlaceAfterItsPreSaveSteps) {
  std::vector<std::string> order;
  Editor& editor = loaded(kThree);
  // A focused form text field is committed first.
  emit(ui::Json::parse(R"({"_name": "formFocusChange", "focused": true})"));
  Document& document = editor.document();
  // Steps run in the order they were added, and both finish with nullopt, after which the save
  // goes ahead.
  document.addPreSaveStep([&]() -> ui::Future<std::optional<std::string>> {
    order.push_back("outline");
    return ui::Future<std::optional<std::string>>::value(std::nullopt);
  });
  document.addPreSaveStep([&]() -> ui::Future<std::optional<std::string>> {
    order.push_back("second");
    return ui::Future<std::optional<std::string>>::value(std::nullopt);
  });
  // Without this the document would be clean, and a save without a target would end before it
  // reached the engine.
  emit(ui::Json::parse(R"({"_name": "/Document.OnDirtyChanged", "dirty": true})"));
  EXPECT_TRUE(app.await(editor.save()));
  EXPECT_EQ(order, (std::vector<std::string>{"outline", "second"}));
  EXPECT_EQ(engine.requests("/Form.KillFocus").size(), 1u);
  EXPECT_EQ(engine.requests("/Document.Save")[0]["url"], ui::Json("/docs/report.pdf"));
  // The engine sends no dirty event in this test, so it is the successful save itself that clears
  // the flag.
  EXPECT_FALSE(document.dirty());
  EXPECT_EQ(app.host().requestsNamed("/File.IsWritableFile").size(), 2u);  // at load and after the save
}

TEST_F(SaveTest, ALockedFileIsNeverSavedInPlace) {
  // This has to come before the document is loaded, because the file is checked for being writable
  // at load.
  writable = false;
  Editor& editor = loaded(kThree);
  Document& document = editor.document();
  EXPECT_TRUE(document.locked());
  emit(ui::Json::parse(R"({"_name": "/Document.OnDirtyChanged", "dirty": true})"));
  EXPECT_FALSE(app.await(editor.save()));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].id, "save_locked_prompt");
  EXPECT_EQ(alerts[0].title, "The file \"/docs/report.pdf\" is locked.");
  ASSERT_EQ(alerts[0].buttons.size(), 2u);
  EXPECT_EQ(alerts[0].buttons[0].label, "CANCEL");
  EXPECT_EQ(alerts[0].buttons[1].id, "save_locked_prompt_save_as");
  EXPECT_EQ(saveAs, 0);
  alertAnswer = true;
  // Accepting the prompt only starts Save As. This save wrote nothing itself, so it still returns
  // false.
  EXPECT_FALSE(app.await(editor.save()));
  EXPECT_EQ(saveAs, 1);
  EXPECT_TRUE(engine.requests("/Document.Save").empty());

  // The lock concerns the document's own file alone; a save to another path goes straight to the
  // engine.
  EXPECT_TRUE(app.await(editor.save("/docs/elsewhere.pdf")));
  EXPECT_EQ(engine.requests("/Document.Save").size(), 1u);
}

TEST_F(SaveTest, ADocumentWithoutPathAsksForSaveAs) {
  // Built by hand because the document needs parameters without a path. Placing it in the
  // fixture's list keeps it alive after this statement.
  editors.push_back(std::make_unique<Editor>(DocumentInitialParams::newDocument(ui::Json::array()),
                                             std::make_shared<UndoManager>(nullptr, nullptr, nullptr), hooks));
  Editor& editor = *editors.back();
  load(editor);
  emit(FakeEngine::dimensions(kThree, 1, true));
  EXPECT_FALSE(app.await(editor.save()));
  EXPECT_EQ(saveAs, 1);
  // A target of blanks is empty once trimmed and is treated like no target at all.
  EXPECT_FALSE(app.await(editor.save("   ")));
  EXPECT_EQ(saveAs, 2);
  EXPECT_TRUE(engine.requests("/Document.Save").empty());
}

TEST_F(SaveTest, AFailedSaveKeepsTheChangesAndSaysSo) {
  hooks.canShowDialogs = [] { return true; };
  engine.answer("/Document.Save", ui::Json::object({{"_success", false}, {"_error", "disk full"}}));
  Editor& editor = loaded(kThree);
  emit(ui::Json::parse(R"({"_name": "/Document.OnDirtyChanged", "dirty": true})"));
  EXPECT_FALSE(app.await(editor.save()));
  // The flag has to survive a failed save, otherwise the next save without a target would find a
  // clean document and write nothing.
  EXPECT_TRUE(editor.document().dirty());
  EXPECT_EQ(traced(), (std::vector<std::string>{"/failed_saved_3"}));
  EXPECT_EQ(prompter, (std::vector<std::string>{"failed save"}));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].id, "save_failed_prompt");
  EXPECT_EQ(alerts[0].title, "The document \"report.pdf\" could not be saved.");
  ASSERT_EQ(alerts[0].buttons.size(), 1u);
  EXPECT_EQ(alerts[0].buttons[0].label, "OK");
  EXPECT_EQ(alerts[0].buttons[0].id, "save_failed_prompt_ok");
}

TEST_F(SaveTest, ASaveCutOffByAClosedChannelIsAFailure) {
  // The save stays pending until the channel closes, so closing is the only thing that can
  // complete it.
  engine.silence("/Document.Save");
  Editor& editor = loaded(kThree);
  emit(ui::Json::parse(R"({"_name": "/Document.OnDirtyChanged", "dirty": true})"));
  auto saving = editor.save();
  app.pump();
  EXPECT_FALSE(saving.isCompleted());
  app.await(editor.close());
  EXPECT_FALSE(app.await(saving));
  EXPECT_TRUE(editor.document().dirty());
  EXPECT_EQ(traced(), (std::vector<std::string>{"/failed_saved_3"}));
  EXPECT_EQ(prompter, (std::vector<std::string>{"failed save"}));
  // A closed channel answers at once, and that is no success either.
  EXPECT_FALSE(app.await(editor.save("/docs/copy.pdf")));
}

TEST_F(EditorTest, PasswordChangesNeedTheEnginesYes) {
  Editor& editor = loaded(kThree);
  engine.answer("/Document.SetPassword", ui::Json::object());
  // An empty reply is a yes, as it is for a save.
  EXPECT_TRUE(app.await(editor.document().setPassword("new")));
  engine.answer("/Document.SetPassword", ui::Json::object({{"_success", false}, {"_error", "too long"}}));
  EXPECT_FALSE(app.await(editor.document().setPassword("newer")));
  EXPECT_TRUE(printedContains("[document] /Document.SetPassword 失败: "));
  app.await(editor.close());
  EXPECT_FALSE(app.await(editor.document().setPassword("newest")));
  // The refused change was logged above, and the log must not repeat the password it was asked to
  // set.
  for (const auto& line : app.printed) EXPECT_EQ(line.find("newer"), std::string::npos) << line;
}

TEST_F(EditorTest, PagesWithAnnotationsAreAskedOnce) {
  Editor& editor = loaded(kThree);
  Document& document = editor.document();
  // The reply lists page indexes. The string "1" and 7, which is beyond the last page, are
  // skipped, and the rest keep the engine's order: 2, then 0.
  engine.answer("/GetPagesWithAnnotations", ui::Json::parse(R"({"pages": [2, "1", 7, 0]})"));
  auto first = app.await(document.getPagesWithAnnotations());
  EXPECT_EQ(first, (std::vector<PDFPage*>{document.pages()[2].get(), document.pages()[0].get()}));
  EXPECT_EQ(engine.requests("/GetPagesWithAnnotations")[0]["_handler"], ui::Json("ANNOTATION"));
  // The first call adds page 1 to the known pages and counts as one change. The second, with
  // false, neither raises the counter nor takes the page off the list again.
  document.onBucketChanged(*document.pages()[1], true);
  document.onBucketChanged(*document.pages()[1], false);
  EXPECT_EQ(document.annotationChanges().value(), 1);
  // Answered from what the document remembers, now in page order and with page 1 included, so the
  // engine isn't asked a second time.
  auto second = app.await(document.getPagesWithAnnotations());
  EXPECT_EQ(second, (std::vector<PDFPage*>{document.pages()[0].get(), document.pages()[1].get(),
                                           document.pages()[2].get()}));
  EXPECT_EQ(engine.requests("/GetPagesWithAnnotations").size(), 1u);
}

}  // namespace
}  // namespace vellora
