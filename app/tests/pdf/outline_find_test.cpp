// The editor's outline (decoding, the "Untitled" node, the write before a save) and its search
// (results by index, progress, selection only through the engine's event).
#include <gtest/gtest.h>

#include "app/pdf/find_manager.h"
#include "app/pdf/outline_manager.h"
#include "app/tests/pdf/support/editor_fixture.h"

namespace vellora {
namespace {

using testing::EditorTest;
using testing::FakeEngine;

// Fixture that records the alert dialogs the editor asks for and answers them at once with true,
// so a failing save can run to its end without anyone to press a button.
class OutlineTest : public EditorTest {
protected:
  Editor& editor() { return loaded(FakeEngine::threePages()); }
  // The hooks are set here, before a test body loads its editor, so a dialog asked for during the
  // test ends up in alerts.
  OutlineTest() {
    hooks.canShowDialogs = [] { return true; };
    hooks.showAlertDialog = [this](AlertDialogRequest request) {
      alerts.push_back(request);
      return ui::Future<bool>::value(true);
    };
  }
  // The scripted "/Document.Save" reply is an empty object. It has no "_success" of false, so it
  // counts as success, and a false result must come from an earlier step such as the outline's
  // write.
  bool save(Editor& editor) {
    engine.answer("/Document.Save", ui::Json::object());
    return app.await(editor.document().save("/docs/out.pdf"));
  }
  std::vector<AlertDialogRequest> alerts;
};

// Four entries go in and three nodes come out: the string "junk" is dropped, while "Far" stays as
// a node without its target because page 99 is outside a document of three pages.
TEST_F(OutlineTest, DecodesBookmarksAndDropsTargetsOutsideTheDocument) {
  engine.answer("/Load", ui::Json::parse(R"({"data": [
      {"title": "A", "page": 0, "x": 10, "y": 20, "children": [{"title": "B"}, 7]},
      {"title": "Far", "page": 99, "x": 1, "y": 2},
      {"title": "Odd", "page": 2, "x": "left"},
      "junk"]})"));
  Editor& e = editor();
  OutlineManager& outline = *e.outlineManager();
  int told = 0;
  // The listener is keyed by the fixture's address and captures a local by reference, so it is
  // removed with the same key before the test returns.
  outline.addListener(this, [&] { ++told; });
  app.await(outline.ensureLoaded());
  EXPECT_TRUE(outline.loaded());
  EXPECT_EQ(told, 1);
  const auto& top = outline.root().children;
  ASSERT_EQ(top.size(), 3u);
  // The page is printed counted from 0, and the number in brackets is the count of children. "A"
  // was sent with two children, but 7 is not an object and is dropped, which leaves [1].
  EXPECT_EQ(top[0]->toString(), "\"A\" (P0/(10.0,20.0)) [1]");
  EXPECT_TRUE(top[0]->destination->fit);
  EXPECT_EQ(top[0]->children[0]->toString(), "\"B\" (null) [0]");
  EXPECT_FALSE(top[1]->destination.has_value());
  // A valid page is enough for a target: "left" is not a number and "y" is absent, so both
  // coordinates are read as 0.
  EXPECT_EQ(top[2]->toString(), "\"Odd\" (P2/(0.0,0.0)) [0]");
  EXPECT_EQ(engine.requests("/Load")[0]["_handler"], ui::Json("OUTLINE"));
  // Written back, the far bookmark has no target.
  EXPECT_EQ(OutlineManager::encode({top[1]}), ui::Json::parse(R"([{"title": "Far", "children": []}])"));
  // Asking again once the outline is loaded sends nothing; the request count stays at 1.
  app.await(outline.ensureLoaded());
  EXPECT_EQ(engine.requests("/Load").size(), 1u);
  outline.removeListener(this);
}

TEST_F(OutlineTest, ALoadAskedBeforeTheDocumentIsReadyWaitsForIt) {
  engine.answer("/Load", ui::Json::parse(R"({"data": "none"})"));
  Editor& e = makeEditor();
  // The editor starts loading here, but the engine has not yet reported the page dimensions, so
  // ensureLoaded() sends no "/Load". The dimensions event emitted below is what releases the
  // request.
  load(e);
  app.await(e.outlineManager()->ensureLoaded());
  EXPECT_TRUE(engine.requests("/Load").empty());
  emit(FakeEngine::dimensions(FakeEngine::threePages()));
  app.pump();
  EXPECT_EQ(engine.requests("/Load").size(), 1u);
  // The reply's "data" is a string instead of a list. The outline still counts as loaded, with an
  // empty root.
  EXPECT_TRUE(e.outlineManager()->loaded());
  EXPECT_TRUE(e.outlineManager()->root().children.empty());
}

TEST_F(OutlineTest, NodesAndTheWriteBeforeASave) {
  engine.answer("/Load", ui::Json::parse(R"({"data": [{"title": "A", "page": 1, "x": 5, "y": 6}]})"));
  Editor& e = editor();
  OutlineManager& outline = *e.outlineManager();
  app.await(outline.ensureLoaded());

  // A loaded but unedited outline is clean, so this save sends no "/Set".
  save(e);
  EXPECT_TRUE(engine.requests("/Set").empty());

  OutlineItemPtr untitled = outline.createNode(nullptr, "", nullptr, std::nullopt);
  EXPECT_EQ(untitled->title, "Untitled");
  // With a source node given, the new node takes its title and target from that node, and the
  // title passed in is ignored.
  OutlineItemPtr copy = outline.createNode(nullptr, "ignored", outline.root().children[0].get(), std::nullopt);
  EXPECT_EQ(copy->title, "A");
  EXPECT_EQ(copy->destination->page, 1);
  // The edited tree holds shared pointers, so the child pushed into copy on the next line is also
  // seen through edited when the outline is written.
  auto edited = std::make_shared<OutlineItem>(OutlineItem{"<ROOT>", std::nullopt, {copy, untitled}});
  copy->children.push_back(outline.createNode(nullptr, "Sub", nullptr, Destination{.page = 2, .offset = {1, 2}}));
  // Handing over the new root marks both the outline and the document dirty; building the nodes
  // alone sends nothing.
  outline.onOutlineViewDirty(edited);
  EXPECT_TRUE(outline.dirty());
  EXPECT_TRUE(e.document().dirty());

  // A failed write fails the save with the engine's reason before the file is written; the
  // outline and the document stay dirty, and the next save writes it again.
  engine.answer("/Set", ui::Json::object({{"_success", false}, {"_error", "the outline is missing"}}));
  // The clean save above has already sent one request, so the count is taken here and the later
  // checks are relative to it.
  const std::size_t saves = engine.requests("/Document.Save").size();
  EXPECT_FALSE(save(e));
  EXPECT_TRUE(outline.dirty());
  EXPECT_TRUE(e.document().dirty());
  EXPECT_EQ(engine.requests("/Document.Save").size(), saves);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].id, "save_failed_prompt");
  EXPECT_NE(alerts[0].message.find("the outline is missing"), std::string::npos) << alerts[0].message;
  engine.answer("/Set", ui::Json::object());
  EXPECT_TRUE(save(e));
  EXPECT_FALSE(outline.dirty());
  EXPECT_EQ(engine.requests("/Document.Save").size(), saves + 1);
  EXPECT_EQ(alerts.size(), 1u);
  const auto sets = engine.requests("/Set");
  // Two writes were sent: the one that failed and the one from the next save. Index 1 is therefore
  // the successful one.
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[1]["_handler"], ui::Json("OUTLINE"));
  // A node without a target is written without "page", "x" and "y", while "children" is written
  // even when it is empty.
  EXPECT_EQ(sets[1]["data"], ui::Json::parse(R"([
      {"title": "A", "page": 1, "x": 5.0, "y": 6.0, "children": [{"title": "Sub", "page": 2, "x": 1.0, "y": 2.0, "children": []}]},
      {"title": "Untitled", "children": []}])"));
  // The successful write cleared the dirty flag, so a further save leaves the number of "/Set"
  // requests at 2.
  save(e);
  EXPECT_EQ(engine.requests("/Set").size(), 2u);
}

class FindTest : public EditorTest {
protected:
  // The finder is taken from the editor that e refers to, so e has to stay declared before finder:
  // members are initialised in the order of their declaration.
  FindTest() : e(loaded(FakeEngine::threePages())), finder(*e.findManager()) {}
  // Emits a result event with its full set of fields. The index is the place the engine wants the
  // result to take in the list.
  void result(std::int64_t index, const std::string& text) {
    emit(ui::Json::object({{"_name", "/Find.Result"}, {"index", index}, {"pageIndex", 1}, {"pre", "<"}, {"text", text}, {"post", ">"}}));
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& r : finder.results()) out.push_back(r.text);
    return out;
  }
  Editor& e;
  FindManager& finder;
};

TEST_F(FindTest, StartsStopsAndCollectsResultsByIndex) {
  // An empty query asks the engine to stop and starts no search.
  finder.find("");
  app.pump();
  EXPECT_EQ(engine.requests("/Find.Stop").size(), 1u);
  EXPECT_TRUE(engine.requests("/Find.Start").empty());
  EXPECT_FALSE(finder.running());

  finder.find("cat");
  app.pump();
  EXPECT_TRUE(finder.running());
  ASSERT_EQ(engine.requests("/Find.Start").size(), 1u);
  EXPECT_EQ(engine.requests("/Find.Start")[0]["contextLength"], ui::Json(48));
  EXPECT_EQ(engine.requests("/Find.Start")[0]["caseSensitive"], ui::Json(false));
  // A result is inserted at its index and moves later ones back: "a" gives [a], "b" gives [a, b],
  // and "c" at 0 gives [c, a, b]. Index 5 is past the end of three results and is left out.
  result(0, "a");
  result(1, "b");
  result(0, "c");
  result(5, "far");
  // Index 3 would fit a list of three, so it is the absent "pageIndex", "pre" and "post" that get
  // this event dropped with a warning.
  emit(ui::Json::object({{"_name", "/Find.Result"}, {"index", 3}, {"text", "short"}}));
  EXPECT_EQ(texts(), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_TRUE(printedContains("[find] /Find.Result 字段不全,丢掉: "));

  emit(ui::Json::object({{"_name", "/Find.Progress"}, {"finded", 1}, {"total", 4}}));
  EXPECT_EQ(finder.progress(), 0.25);
  // "finded" arrives as a string here, so the event is ignored and the progress stays at 1/4.
  emit(ui::Json::object({{"_name", "/Find.Progress"}, {"finded", "2"}, {"total", 4}}));
  EXPECT_EQ(finder.progress(), 0.25);
  EXPECT_TRUE(finder.running());
  // Zero of zero is read as complete, not divided, and it ends the run.
  emit(ui::Json::object({{"_name", "/Find.Progress"}, {"finded", 0}, {"total", 0}}));
  EXPECT_EQ(finder.progress(), 1);
  EXPECT_FALSE(finder.running());

  finder.find("dog");
  // A new search clears the old results at once, before the engine has answered.
  EXPECT_TRUE(finder.results().empty());
  EXPECT_EQ(finder.progress(), 1);  // until the engine reports again
  finder.stop();
  app.pump();
  EXPECT_FALSE(finder.running());
  // The four stops are one each for the empty query, "cat", "dog" and the explicit stop(), so a
  // new search first stops the one before it.
  EXPECT_EQ(engine.requests("/Find.Stop").size(), 4u);
}

TEST_F(FindTest, TheSelectionMovesOnlyWithTheEngine) {
  finder.find("cat");
  for (int i = 0; i < 3; ++i) result(i, "r" + std::to_string(i));
  // Three results are present, but with none selected there is nothing to move forward from.
  EXPECT_FALSE(finder.canForward());
  finder.select(finder.results()[0]);
  app.pump();
  ASSERT_EQ(engine.requests("/Find.Select").size(), 1u);
  // The request has gone out, yet the selection stays empty until "/Find.SelectionChanged"
  // arrives.
  EXPECT_FALSE(finder.selected().value().has_value());
  emit(ui::Json::object({{"_name", "/Find.SelectionChanged"}, {"index", 0}}));
  ASSERT_TRUE(finder.selected().value().has_value());
  EXPECT_EQ(finder.selected().value()->text, "r0");
  EXPECT_FALSE(finder.canBackward());
  // None of these three calls reaches the engine: the first result has none before it, index 0 is
  // already selected, and index 9 is outside a list of three and is only logged.
  finder.backward();
  finder.select(finder.results()[0]);  // already selected
  finder.select(FindResultItem{.index = 9});
  app.pump();
  EXPECT_EQ(engine.requests("/Find.Select").size(), 1u);
  EXPECT_TRUE(printedContains("[find] 选中的结果下标已经失效: 9/3"));

  finder.forward();
  app.pump();
  EXPECT_EQ(engine.requests("/Find.Select").back()["index"], ui::Json(1));
  // The finder asked for index 1 but the engine reports 2, and the report wins. Index 2 is the
  // last of three, so forward is no longer possible.
  emit(ui::Json::object({{"_name", "/Find.SelectionChanged"}, {"index", 2}}));
  EXPECT_FALSE(finder.canForward());
  EXPECT_TRUE(finder.canBackward());
  // An index equal to the number of results is out of range; the event is ignored and "r2" stays
  // selected.
  emit(ui::Json::object({{"_name", "/Find.SelectionChanged"}, {"index", 3}}));
  EXPECT_EQ(finder.selected().value()->text, "r2");
}

}  // namespace
}  // namespace vellora
