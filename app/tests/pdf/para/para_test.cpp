// The paragraph's local value ahead of the engine: typing with the caret held until the engine's
// reply, caret styles, clamped deltas, styles of the selection, ending editing sessions (also with
// edits still on their way), undo and redo through the engine, resizing.
#include <gtest/gtest.h>

#include "app/pdf/compound_attribute.h"
#include "app/pdf/para/para.h"
#include "app/tests/pdf/para/para_fixture.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using testing::ParaTest;
using testing::ScriptedParagraph;

// Checks that the paragraph's own value, its queue of edits and the engine's history stay in step.
// A test opens a block through the fixture, changes it through Para, pumps the app, and then
// compares the commands sent, the local value and the undo labels. Tests about timing silence a
// message and answer it by hand, which lets them look at the state between a change and its reply.
// Cases in a loop share one fixture, so each starts by resetting the printed text and the scripted
// paragraph.
class ParagraphTest : public ParaTest {};

// The typed delta already names caret 4, yet the value keeps 3 while its text shows the new
// letter. Pumping only sends the command; the caret moves once the answer has been handled.
TEST_F(ParagraphTest, TypedTextShowsAtOnceAndTheCaretMovesAfterTheReply) {
  Para& p = editing(u"abc");
  int imeCalls = 0;
  p.imeHook = [&] { ++imeCalls; };
  p.setSelection(ui::TextSelection::collapsed(3));
  ASSERT_EQ(imeCalls, 1);  // an action's value is news to the input method
  holdEdits();

  type(u"a");
  EXPECT_EQ(p.value().text, u"abca");
  EXPECT_EQ(p.value().selection, ui::TextSelection::collapsed(3));
  app.pump();
  EXPECT_EQ(p.value().selection, ui::TextSelection::collapsed(3));
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(commands()[0].dump(), ui::Json::parse(R"({"name":"INSERT","start":3,"codes":[97]})").dump());
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Para/ParaLocalDeltaTextType.insert"}));
  EXPECT_EQ(imeCalls, 1);  // the input method made this value itself

  releaseEdit();
  EXPECT_EQ(p.backend().text(), u"abca");
  EXPECT_EQ(p.value().selection, ui::TextSelection::collapsed(4));
  EXPECT_EQ(p.value().text, u"abca");
}

TEST_F(ParagraphTest, ACaretStyleRidesOnTheNextInsertion) {
  Para& p = editing(u"abc");
  p.setSelection(ui::TextSelection::collapsed(3));
  app.pump();
  ASSERT_EQ(p.selectedStyles().size(), 1u);
  EXPECT_EQ(p.selectedStyles()[0].fontSize, 11);  // style 1 of the glyph before the caret
  engine.clearRequests();

  // A collapsed caret has no range to restyle, so the size waits in the paragraph as a local style
  // and makes neither a command nor an undo entry.
  p.setFontSize(20);
  app.pump();
  EXPECT_TRUE(commands().empty());
  ASSERT_EQ(p.selectedStyles().size(), 1u);
  EXPECT_TRUE(p.selectedStyles()[0].local);
  EXPECT_EQ(p.selectedStyles()[0].fontSize, 20);
  EXPECT_TRUE(undoLabels().empty());

  type(u"x");
  app.pump();
  ASSERT_EQ(commands().size(), 1u);
  // The insertion carries the whole style, not just the new size: face and colour come from style
  // 1, and 4278190080 is 0xFF000000.
  EXPECT_EQ(commands()[0].dump(),
            ui::Json::parse(R"({"name":"INSERT","start":3,"codes":[120],"fontName":"Helvetica","fontSize":20.0,"fillColor":4278190080})")
                .dump());

  // Moving the caret refreshes the styles from the glyphs: the caret style is gone.
  p.setSelection(ui::TextSelection::collapsed(1));
  app.pump();
  ASSERT_EQ(p.selectedStyles().size(), 1u);
  EXPECT_FALSE(p.selectedStyles()[0].local);
  EXPECT_EQ(p.selectedStyles()[0].fontSize, 11);
  // The glyph before 4 is the typed one. Its size reads 19, not 20, because the scripted engine
  // gives text inserted with a font name index 9 and derives the size from that.
  p.setSelection(ui::TextSelection::collapsed(4));
  app.pump();
  ASSERT_EQ(p.selectedStyles().size(), 1u);
  EXPECT_EQ(p.selectedStyles()[0].fontSize, 10 + ScriptedParagraph::kCaretStyle);
}

TEST_F(ParagraphTest, StylesAndAlignmentOfTheSelectionAndTheWholeBlock) {
  Para& p = open(u"abcdef", false);
  // Set before init, which reads the styles from the engine.
  paragraph.state.styles = {1, 2, 2, 1, 3, 3};
  app.await(p.init());
  app.pump();
  auto sizes = [&] {
    std::vector<double> out;
    for (const PDFTextStyle& style : p.selectedStyles()) out.push_back(style.fontSize);
    return out;
  };
  // Not editing: every glyph's style, each once, in order of first appearance.
  EXPECT_EQ(sizes(), (std::vector<double>{11, 12, 13}));
  EXPECT_FALSE(p.currentStyle().has_value());

  // Editing: the glyphs of the range, or the glyph before the caret.
  app.await(p.onStartEdit());
  // A backward selection from 4 to 1 covers glyphs 1, 2 and 3 with styles 2, 2 and 1, hence 12
  // before 11. The style command below sends the same range in order, as 1..4.
  p.setSelection(ui::TextSelection{4, 1});
  app.pump();
  EXPECT_EQ(sizes(), (std::vector<double>{12, 11}));
  p.setSelection(ui::TextSelection::collapsed(3));
  app.pump();
  EXPECT_EQ(sizes(), (std::vector<double>{12}));
  ASSERT_TRUE(p.currentStyle().has_value());
  p.setSelection(ui::TextSelection::collapsed(0));
  app.pump();
  EXPECT_EQ(sizes(), (std::vector<double>{11}));  // the first glyph at the start

  p.setSelection(ui::TextSelection{4, 1});
  p.setFontSize(30);
  app.pump();
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(commands()[0].dump(), ui::Json::parse(R"({"name":"UPDATE","start":1,"end":4,"fontSize":30.0})").dump());
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Para/ParaLocalDeltaStyle"}));
  // Bold over a range of one face: the bold face by its name.
  p.setFaceTrait(FaceTrait::bold(), true);
  app.pump();
  EXPECT_EQ(commands().back().dump(),
            ui::Json::parse(R"({"name":"UPDATE","start":1,"end":4,"fontName":"Helvetica-Bold"})").dump());

  // Not editing: the whole text.
  app.await(p.onEndEdit());
  // An end of -1 stands for the end of the text, and 4294901760 is 0xFFFF0000. The range selected
  // during the session no longer narrows the change.
  p.setColor(ui::Color(0xFFFF0000u));
  app.pump();
  EXPECT_EQ(commands().back().dump(), ui::Json::parse(R"({"name":"UPDATE","start":0,"end":-1,"fillColor":4294901760})").dump());

  const std::size_t sent = commands().size();
  EXPECT_EQ(p.align(), ui::TextAlign::start);
  // Justify sends no command, so the count stays as it was, while center goes through.
  p.setAlign(ui::TextAlign::justify);
  app.pump();
  EXPECT_EQ(commands().size(), sent);
  p.setAlign(ui::TextAlign::center);
  app.pump();
  EXPECT_EQ(p.alignment(), "center");
  EXPECT_EQ(p.align(), ui::TextAlign::center);
  EXPECT_EQ(commands().back().dump(), ui::Json::parse(R"({"name":"UPDATE","alignment":"center"})").dump());
  EXPECT_EQ(undoLabels().back(), "Para/ParaLocalDeltaAlignment");
}

// With no glyphs to change, both calls only leave a line in the log: there is no command, no undo
// entry, and the alignment still reads "left".
TEST_F(ParagraphTest, StyleAndAlignmentOnAnEmptyBlockStayLocal) {
  Para& p = open(u"");
  p.setColor(ui::Color(0xFF00FF00u));
  p.setAlignment("center");
  app.pump();
  EXPECT_TRUE(warned("[para] 空段落上的 ParaLocalDeltaStyle,不发给引擎"));
  EXPECT_TRUE(warned("[para] 空段落上的 ParaLocalDeltaAlignment,不发给引擎"));
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(undoLabels().empty());
  EXPECT_EQ(p.alignment(), "left");
}

TEST_F(ParagraphTest, DeltasOutsideTheTextAreClampedLocallyAndSentAsMade) {
  Para& p = editing(u"abcdef");
  int imeCalls = 0;
  p.imeHook = [&] { ++imeCalls; };
  p.updateWithTextEditingDelta(
      ui::TextEditingDelta::deletion(u"abcdefghi", {5, 9}, ui::TextSelection::collapsed(5)), TextEditingDeltaSource::ime);
  EXPECT_EQ(p.value().text, u"abcde");
  EXPECT_TRUE(warned("[para] 文本增量越界,已钳制: 5..9 -> 5..6 (text: 6, backend: 6, delta: delete, source: ime)"));
  EXPECT_EQ(imeCalls, 1);
  app.pump();
  EXPECT_EQ(commands().back().dump(), ui::Json::parse(R"({"name":"DELETE","start":5,"end":9})").dump());
  EXPECT_EQ(p.backend().text(), u"abcde");

  // A selection while not editing changes nothing.
  app.await(p.onEndEdit());
  p.setSelection(ui::TextSelection::collapsed(2));
  EXPECT_EQ(p.value().selection, ui::TextSelection::collapsed(5));
  // A selection may end at the length, 5, as a caret can stand behind the last character. A code
  // unit cannot be read there, while a negative index gives the first one.
  EXPECT_TRUE(p.isSelectionWithinTextBounds(ui::TextSelection{0, 5}));
  EXPECT_FALSE(p.isSelectionWithinTextBounds(ui::TextSelection{0, 6}));
  EXPECT_EQ(p.codeUnitAt(-3), u'a');
  EXPECT_FALSE(p.codeUnitAt(5).has_value());
  EXPECT_EQ(p.getBackendSafeTextOffset(99), 5);
}

// The text left at the end decides: an empty new block is deleted with "/Delete" and gets no
// "/EndEdit", an empty existing block is disabled, and a block with text is kept.
TEST_F(ParagraphTest, EndingAnEditingSession) {
  struct Case {
    const char* name;
    bool inserted;
    std::u16string typed;    // typed during the session, the engine answering after `delay`
    std::chrono::milliseconds delay;
    bool deleted;
    bool disabled;
  } cases[] = {
      {"a new block left empty goes without an undo entry", true, u"", 0ms, true, false},
      {"an existing block left empty is disabled", false, u"", 0ms, false, true},
      {"a new block typed into is kept", true, u"hi", 0ms, false, false},
      {"a new block whose edits the engine answers late is kept", true, u"hi", 2000ms, false, false},
      {"an existing block emptied while the engine is slow is disabled", false, u"", 2000ms, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.printed.clear();
    paragraph = {};
    Para& p = editing(u"");
    block->inserted = c.inserted;
    // The engine reports a step of its own only where text was typed, and that is what adds
    // "Para/EndEdit" to the labels.
    engine.answer("/EndEdit", ui::Json::object({{"generatedNewUndo", !c.typed.empty()}}));
    holdEdits();
    if (!c.typed.empty()) type(c.typed);
    ui::Future<void> ended = p.onEndEdit();
    advance(c.delay);
    // Editing is already off while the reply is still held, but the block's fate is not yet
    // settled.
    EXPECT_FALSE(p.editing());
    if (!c.typed.empty()) {
      EXPECT_FALSE(ended.isCompleted());  // decided only once the queue has drained
      releaseEdit();
    }
    app.await(ended);
    EXPECT_EQ(block->deleted, c.deleted);
    EXPECT_EQ(p.disabled, c.disabled);
    EXPECT_EQ(engine.requests("/Delete").size(), c.deleted ? 1u : 0u);
    EXPECT_EQ(engine.requests("/EndEdit").size(), c.deleted ? 0u : 1u);
    EXPECT_EQ(warned("==========================> DISABLE: "), c.disabled);
    std::vector<std::string> labels;
    if (!c.typed.empty()) labels = {"Para/ParaLocalDeltaTextType.insert", "Para/EndEdit"};
    EXPECT_EQ(undoLabels(), labels);
    EXPECT_EQ(p.endEditCount(), 1);
    // holdEdits silenced "/Edit" on the shared engine, so the live answer is put back before the
    // next case.
    engine.answerWith("/Edit", [this](const ui::Json& request) { return ui::Json::object({{"data", paragraph.edit(request["command"])}}); });
    undo().reset();
  }
}

// The first session ends with text, and the failed "/EndEdit" adds no undo entry. The second one
// empties the block, which is still marked as inserted, but as it is not the first session the
// block is disabled instead of deleted.
TEST_F(ParagraphTest, OnlyTheFirstSessionDeletesANewEmptyBlockAndFailuresRegisterNothing) {
  Para& p = editing(u"");
  block->inserted = true;
  engine.answer("/EndEdit", ui::Json::object({{"_success", false}}));
  type(u"a");
  app.await(p.onEndEdit());
  EXPECT_TRUE(warned("[para] /EndEdit 失败,不登记撤销: "));
  app.await(p.onStartEdit());
  p.setSelection(ui::TextSelection{0, 1});
  p.updateWithTextEditingDelta(ui::TextEditingDelta::deletion(u"a", {0, 1}, ui::TextSelection::collapsed(0)),
                               TextEditingDeltaSource::action);
  app.await(p.onEndEdit());
  EXPECT_FALSE(block->deleted);
  EXPECT_TRUE(p.disabled);
  EXPECT_EQ(p.endEditCount(), 2);
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Para/ParaLocalDeltaTextType.insert", "Para/ParaLocalDeltaTextType.delete"}));
}

TEST_F(ParagraphTest, UndoAndRedoStepThroughTheEnginesHistory) {
  Para& p = editing(u"abc");
  p.setSelection(ui::TextSelection::collapsed(3));
  type(u"d");
  // Lets the reply in, so the caret moves to 4 and the next letter lands behind this one without
  // naming a position.
  app.pump();
  type(u"e");
  app.pump();
  ASSERT_EQ(p.backend().text(), u"abcde");
  const int generation = p.backendGeneration();

  app.await(undo().undo());
  app.pump();
  ASSERT_EQ(engine.requests("/Undo").size(), 1u);
  EXPECT_EQ(engine.requests("/Undo")[0]["id"], ui::Json(ParaTest::kBlockId));
  // The undo reply holds no text, so the backend is replaced by a new one that loads the text
  // again.
  EXPECT_EQ(p.backendGeneration(), generation + 1);
  EXPECT_EQ(p.value().text, u"abcd");  // reloaded while editing
  EXPECT_EQ(p.value().selection, ui::TextSelection::collapsed(4));  // the engine's selection
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Para/ParaLocalDeltaTextType.insert"}));
  EXPECT_EQ(redoLabels(), (std::vector<std::string>{"Para/ParaLocalDeltaTextType.insert"}));

  app.await(undo().redo());
  app.pump();
  EXPECT_EQ(engine.requests("/Redo").size(), 1u);
  EXPECT_EQ(p.value().text, u"abcde");
  EXPECT_EQ(undoLabels().size(), 2u);
  EXPECT_TRUE(redoLabels().empty());

  // Not editing: the reset paragraph waits for the next load.
  app.await(p.onEndEdit());
  // Ending the session added no entry, as the scripted "/EndEdit" reports no new step, so this
  // takes back the e once more.
  app.await(undo().undo());
  EXPECT_FALSE(p.inited());
  EXPECT_EQ(p.value().text, u"");
  app.await(p.init());
  EXPECT_EQ(p.value().text, u"abcd");
}

// The second init must neither send another "/LoadData" nor complete early, or its caller would
// see an empty text. The single reply, paired by the first request's id, completes both.
TEST_F(ParagraphTest, ASecondLoadWhileTheFirstRunsWaitsForTheText) {
  Para& p = open(u"hello", false);
  engine.silence("/LoadData");
  ui::Future<void> first = p.init();
  app.pump();
  ui::Future<void> second = p.init();
  app.pump();
  EXPECT_FALSE(second.isCompleted());
  const std::vector<ui::Json> loads = engine.requests("/LoadData");
  ASSERT_EQ(loads.size(), 1u);
  engine.emit(ui::Json::object({{"_name", "RE:/LoadData"}, {"_to", loads[0]["_id"]}, {"data", paragraph.reply()}}));
  app.await(second);
  EXPECT_TRUE(first.isCompleted());
  EXPECT_EQ(p.value().text, u"hello");
}

TEST_F(ParagraphTest, UndoWaitsForTheEditsStillQueued) {
  Para& p = editing(u"abc");
  p.setSelection(ui::TextSelection::collapsed(3));
  holdEdits();
  type(u"d", 3);
  type(u"e", 4);
  // Not awaited yet, as it can finish only after both replies. Sent sooner, the undo would reach
  // an engine whose history lacks the last edit and would take back the wrong step.
  ui::Future<void> undone = undo().undo();
  advance(1000ms);
  EXPECT_TRUE(engine.requests("/Undo").empty());
  releaseEdit();
  EXPECT_TRUE(engine.requests("/Undo").empty());
  releaseEdit();
  app.await(undone);
  app.pump();
  // The engine saw both edits, then the undo of the last one.
  std::vector<std::string> names;
  for (const ui::Json& r : engine.requests()) {
    const std::string name = r["_name"].stringOr("");
    if (name == "/Edit" || name == "/Undo") names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"/Edit", "/Edit", "/Undo"}));
  EXPECT_EQ(paragraph.state.text, u"abcd");
  EXPECT_EQ(p.value().text, u"abcd");
}

// The refused undo leaves the scripted engine at "abcd", and the reload shows just that. With no
// selection in the reply the caret falls back to 0, and the action still moves to the redo stack.
TEST_F(ParagraphTest, AFailedUndoLeavesTheParagraphToReload) {
  Para& p = editing(u"abc");
  p.setSelection(ui::TextSelection::collapsed(3));
  type(u"d");
  app.pump();
  engine.answer("/Undo", ui::Json::object({{"_success", false}}));
  app.await(undo().undo());
  app.pump();
  EXPECT_EQ(p.value().text, u"abcd");
  EXPECT_EQ(p.value().selection, ui::TextSelection::collapsed(0));
  EXPECT_EQ(redoLabels().size(), 1u);
}

// An undo entry and the new rectangle both need a successful "/EndResize" that reports a step. The
// second case sends a rectangle without a step and the third a step in a failed reply, and both
// leave the block as it was. After a failed start, ending still completes and adds no entry.
TEST_F(ParagraphTest, Resizing) {
  struct Case {
    const char* name;
    const char* startReply;
    const char* endReply;
    bool entry;
    const char* warning;
  } cases[] = {
      {"a resize that made a step", "{}", R"({"generatedNewUndo": true, "data": {"props": {"rect": [100, 200, 300, 300]}}})",
       true, nullptr},
      {"a resize that changed nothing", "{}", R"({"generatedNewUndo": false, "data": {"props": {"rect": [1, 2, 3, 4]}}})",
       false, nullptr},
      {"a failed end", "{}", R"({"_success": false, "generatedNewUndo": true})", false, "[para] /EndResize 失败,不登记撤销: "},
      {"a failed start", R"({"_success": false})", R"({"generatedNewUndo": false})", false, "[para] /StartResize 失败: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.printed.clear();
    paragraph = {};
    Para& p = open(u"abc");
    undo().reset();
    engine.answer("/StartResize", ui::Json::parse(c.startReply));
    engine.answer("/EndResize", ui::Json::parse(c.endReply));
    app.await(p.startResize());
    app.await(p.endResize());
    EXPECT_EQ(undoLabels(), c.entry ? std::vector<std::string>{"Para/EndResize"} : std::vector<std::string>{});
    EXPECT_EQ(block->rect(), c.entry ? Rect::fromLTRB(100, 200, 300, 300) : paragraph.rect);
    if (c.warning) {
      EXPECT_TRUE(warned(c.warning));
    }
  }
}

// The block's text and colour attributes are sent to the engine as one style, and the index it
// answers with, 7 here, becomes the beginning style. The alignment comes from the text attribute
// alone.
TEST_F(ParagraphTest, ANewBlockStartsInTheEnginesIndexOfItsAttributesStyle) {
  open(u"abc");
  block->properties.set(attributeName(Attribute::text), TextAttribute{"Helvetica-Bold", 18, ui::TextAlign::center}.toJson());
  block->properties.set(attributeName(Attribute::color), 0xFF336699LL);
  engine.answer("/Style.Ensure", ui::Json::object({{"index", 7}}));
  EXPECT_EQ(app.await(getDefaultPropsForNewPara(*editor, block->attributes())).dump(),
            ui::Json::parse(R"({"beginningStyle": 7, "alignment": "center"})").dump());
  const std::vector<ui::Json> asked = engine.requests("/Style.Ensure");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["faceName"], ui::Json("Helvetica-Bold"));
  EXPECT_EQ(asked[0]["fontSize"], ui::Json(18.0));
  EXPECT_EQ(asked[0]["fillColor"], ui::Json(0xFF336699LL));

  // A refused style gives index -1 instead of an error, so the caller still gets its properties.
  engine.answer("/Style.Ensure", ui::Json::object({{"_success", false}}));
  EXPECT_EQ(app.await(getDefaultPropsForNewPara(*editor, block->attributes()))["beginningStyle"], ui::Json(-1));
}

}  // namespace
}  // namespace vellora
