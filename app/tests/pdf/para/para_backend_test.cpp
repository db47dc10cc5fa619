// The mirror of the engine's paragraph: replies applied leniently (clamped ranges, short arrays,
// whole line lists), the geometry read from it, the edit commands, and the queue that sends one
// "/Edit" at a time.
#include <gtest/gtest.h>

#include "app/pdf/para/para_backend.h"
#include "app/tests/pdf/para/para_fixture.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using testing::ParaTest;
using testing::ScriptedParagraph;

// Wraps a delta in the full form of a reply. The "props" part is needed: a reply without it is
// skipped, and its delta would not be applied.
ui::Json replyWith(const ui::Json& delta, const Rect& rect = Rect::fromLTRB(100, 200, 400, 260)) {
  return ui::Json::object({{"props", ui::Json::object({{"rect", JSONRect::toJSON(rect)}})},
                           {"para", ui::Json::object({{"delta", delta}})}});
}

class ParaBackendTest : public ParaTest {};

// The cases start from "abc" with one line. A delta that names no lines leaves none, while the
// skipped reply leaves the loaded line in place, which is why the last case expects 1.
TEST_F(ParaBackendTest, RepliesAreAppliedLeniently) {
  // A FULL delta ignores its delete range, so "abc" becomes "xy". A start of -1 is clamped to 0,
  // and 0..2 takes away "ab". Arrays of 2, 1 and 2 entries insert one glyph, "A" at 1. An insert
  // position of 99 ends up at the end, where the string among the codes is dropped and "D" and "E"
  // remain.
  struct Case {
    const char* name;
    const char* reply;  // the "para"."delta" applied over the glyphs "abc", or a whole reply
    bool whole;
    std::u16string text;
    const char* warning;  // expected, or none
    std::size_t lines;
  } cases[] = {
      {"a full delta replaces every glyph", R"({"type": "FULL", "deleteStart": 1, "deleteEnd": 2,
        "chars": {"codes": [120, 121], "styles": [1, 1], "advances": [5, 5]},
        "lines": [{"start": 0, "end": 2, "height": 20}]})",
       false, u"xy", nullptr, 1},
      {"a range past the end removes nothing, quietly", R"({"deleteStart": 5, "deleteEnd": 2})", false, u"abc",
       nullptr, 0},
      {"a negative start is clamped with a warning", R"({"deleteStart": -1, "deleteEnd": 2})", false, u"c",
       "[para] 删除区间越界,已钳制: -1..2 -> 0..2 (length: 3)", 0},
      {"arrays of unequal length insert what all three hold",
       R"({"insertStart": 1, "chars": {"codes": [65, 66], "styles": [1], "advances": [7.0, 7.0]}})", false, u"aAbc",
       "[para] 插入的三个数组长度不一致: codes=2 styles=1 advances=2", 0},
      {"entries of the wrong type are dropped or read as 0",
       R"({"insertStart": 99, "chars": {"codes": [68, "x", 69], "styles": [1, 1], "advances": ["w", 3]},
        "lines": [{"start": 0, "end": 5, "height": "tall"}, 7], "wordBoundaries": [0, "2", 5]})",
       false, u"abcDE", nullptr, 1},
      {"a reply without props is skipped", R"({"para": {"delta": {"type": "FULL"}}})", true, u"abc",
       "[para] 回复里没有 props,跳过: ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log and the scripted paragraph are reset for each case, or a warning from an earlier one
    // would satisfy or break the checks below.
    app.printed.clear();
    paragraph = {};
    Para& p = open(u"abc");
    ParaBackend& backend = p.backend();
    ASSERT_EQ(backend.text(), u"abc");
    const ui::Json parsed = ui::Json::parse(c.reply);
    backend.applyReplyDelta(c.whole ? parsed : replyWith(parsed));
    EXPECT_EQ(backend.text(), c.text);
    EXPECT_EQ(backend.lines().size(), c.lines);
    if (c.warning) {
      EXPECT_TRUE(warned(c.warning)) << c.warning;
    } else {
      // No warning with the paragraph's tag may appear when the case names none.
      EXPECT_FALSE(warned("[para]"));
    }
  }
}

TEST_F(ParaBackendTest, ADeltaWithoutLinesLeavesNoGeometry) {
  Para& p = open(u"abc");
  ParaBackend& backend = p.backend();
  ASSERT_EQ(backend.lines().size(), 1u);
  ASSERT_TRUE(backend.glyphs()[0].rect.has_value());
  ASSERT_EQ(backend.getWordBoundary({1}), (ui::TextRange{0, 3}));

  // The range 0..0 removes nothing, so the text stays, but the delta brings neither lines nor word
  // boundaries and the ones from the load are discarded.
  backend.applyReplyDelta(replyWith(ui::Json::parse(R"({"deleteStart": 0, "deleteEnd": 0})")));
  EXPECT_EQ(backend.text(), u"abc");
  EXPECT_TRUE(backend.lines().empty());
  for (const ParaChar& glyph : backend.glyphs()) EXPECT_FALSE(glyph.rect.has_value());
  EXPECT_TRUE(backend.getBoxesForRange(0, 3).empty());
  // With no lines a position can't be looked up: a point near the top gives 0, and one far below
  // gives the text's length, 3.
  EXPECT_EQ(backend.getPositionForOffset({5, 1}).offset, 0);
  EXPECT_EQ(backend.getPositionForOffset({5, 1000}).offset, 3);  // below the block
  // The same call gave 0..3 before the delta; without boundaries the range collapses at the offset
  // asked for.
  EXPECT_EQ(backend.getWordBoundary({1}), (ui::TextRange{1, 1}));
  EXPECT_EQ(backend.getLineBoundary({1}), ui::TextRange::empty());
  EXPECT_EQ(backend.getPreferredLineHeight(ui::TextSelection::collapsed(1)), 0);
  EXPECT_EQ(backend.alphabeticBaseline(), 0);
}

TEST_F(ParaBackendTest, GeometryOfLinesGlyphsAndWords) {
  // "ab\n" on the first line, "cd ef" on the second; glyphs 10 wide, lines 20 high plus 4 leading.
  Para& p = open(u"ab\ncd ef");
  ParaBackend& backend = p.backend();
  // Line rectangles are in page units, while positions, boxes, heights and the baseline are scaled
  // by the zoom. The expectations below multiply by z for the latter.
  const double z = p.getZoom();
  ASSERT_EQ(backend.lines().size(), 2u);
  // The block starts at 100, 200. The second line lies 20 + 4 = 24 below that, at 224, and its
  // five glyphs of 10 reach from 100 to 150.
  EXPECT_EQ(backend.lines()[1].rect, Rect::fromLTRB(100, 224, 150, 244));
  EXPECT_EQ(backend.alphabeticBaseline(), ScriptedParagraph::kAscent * z);
  EXPECT_EQ(backend.getPreferredLineHeight(ui::TextSelection::collapsed(4)), ScriptedParagraph::kHeight * z);

  // The line boundary ends before the line feed; a click right of the line's last glyph lands there.
  EXPECT_EQ(backend.getLineBoundary({1}), (ui::TextRange{0, 2}));
  // Offset 4 is in the second line, which starts after the line feed at 3 and, with no feed of its
  // own, runs to the end at 8.
  EXPECT_EQ(backend.getLineBoundary({4}), (ui::TextRange{3, 8}));
  EXPECT_EQ(backend.getPositionForOffset({200 * z, 5 * z}), (ui::TextPosition{2, ui::TextAffinity::upstream}));

  // Points are given unzoomed, relative to the block, and scaled in the loop. "a" spans 0 to 10,
  // so its middle is 5: a click at 5 gives offset 0, one at 5.01 gives 1 with upstream affinity.
  // On the second line "d" spans 10 to 20 and is glyph 4, so a click at 15 gives 4.
  struct Click {
    double x, y;
    ui::TextPosition expected;
  } clicks[] = {
      {5, 5, {0, ui::TextAffinity::downstream}},     // exactly on the middle of "a": before it
      {5.01, 5, {1, ui::TextAffinity::upstream}},    // just right of it: after it
      {15, 30, {4, ui::TextAffinity::downstream}},   // middle of "d" on the second line
      {-5, 30, {8, ui::TextAffinity::upstream}},     // left of the second line: its end
      {5, 22, {0, ui::TextAffinity::downstream}},    // in the leading below "a"
      {5, -10, {0, ui::TextAffinity::downstream}},   // above the block
      {5, 500, {8, ui::TextAffinity::downstream}},   // below the block
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(backend.getPositionForOffset({c.x * z, c.y * z}), c.expected);
  }

  // A range over both lines: part of the first, the second whole.
  const std::vector<ui::TextBox> boxes = backend.getBoxesForRange(1, 8);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].toRect(), Rect::fromLTRB(10 * z, 0, 30 * z, 20 * z));
  EXPECT_EQ(boxes[1].toRect(), Rect::fromLTRB(0, 24 * z, 50 * z, 44 * z));
  // The text has 8 glyphs, so a range from 9 on touches none and gives no boxes.
  EXPECT_TRUE(backend.getBoxesForRange(9, 12).empty());
}

TEST_F(ParaBackendTest, WordBoundaries) {
  Para& p = open(u"hello world");  // boundaries 0, 5, 6, 11
  ASSERT_EQ(p.backend().wordBoundaries(), (std::vector<int>{0, 5, 6, 11}));
  // An offset on a boundary belongs to the piece that starts there: 5 gives the space, 5..6, and
  // not "hello". At the end of the text, 11, nothing starts and the range is empty.
  struct Case {
    int offset;
    ui::TextRange expected;
  } cases[] = {{3, {0, 5}}, {5, {5, 6}}, {0, {0, 5}}, {11, {11, 11}}, {8, {6, 11}}};
  for (const Case& c : cases) EXPECT_EQ(p.getWordBoundary({c.offset}), c.expected) << c.offset;
}

TEST_F(ParaBackendTest, EditCommands) {
  FacePtr helvetica = faceManager().findFace("Helvetica");
  const PDFTextStyle caret{helvetica, 20, ui::Color(0xFF112233u), true};
  // Builds a text delta for the table. An end of -1 stands for the end of the text, and without a
  // style the command carries no font keys.
  auto text = [](ParaLocalDeltaTextType type, int start, int end, std::u16string inserted,
                 std::optional<PDFTextStyle> style = std::nullopt) {
    ParaLocalDeltaText delta;
    delta.type = type;
    delta.start = start;
    delta.end = end;
    delta.text = std::move(inserted);
    delta.caretStyle = std::move(style);
    return ParaLocalDelta(delta);
  };
  using Type = ParaLocalDeltaTextType;
  // A style keeps its end of -1 in the command, unlike a replacement, which leaves the "end" key
  // out.
  ParaLocalDeltaStyle restyle{2, -1, helvetica, 12.5, ui::Color(0xFF0000FFu), std::map<std::string, std::string>{{"A", "B"}}};
  // Colours are sent as one whole number: 0xFF112233 is 4279312947. Codes are UTF-16 units, so
  // U+1F600 becomes 0xD83D and 0xDE00, that is 55357 and 56832.
  struct Case {
    const char* name;
    ParaLocalDelta delta;
    const char* command;  // none: nothing is sent
  } cases[] = {
      {"a selection sends nothing", text(Type::select, 0, 0, u""), nullptr},
      {"an insertion carries only its keys", text(Type::insert, 3, 3, u"a"), R"({"name":"INSERT","start":3,"codes":[97]})"},
      {"an insertion with the caret's style",
       text(Type::insert, 0, 0, u"é", caret),
       R"({"name":"INSERT","start":0,"codes":[233],"fontName":"Helvetica","fontSize":20.0,"fillColor":4279312947})"},
      {"a deletion", text(Type::deletion, 5, 9, u""), R"({"name":"DELETE","start":5,"end":9})"},
      {"a replacement", text(Type::replace, 2, 7, u"xy"), R"({"name":"REPLACE","start":2,"codes":[120,121],"end":7})"},
      {"a replacement to the end", text(Type::replace, 2, -1, u"x"), R"({"name":"REPLACE","start":2,"codes":[120]})"},
      {"an empty replacement is an insertion, never a wipe", text(Type::replace, 0, 0, u"x"),
       R"({"name":"INSERT","start":0,"codes":[120]})"},
      {"a surrogate pair is two code units", text(Type::insert, 1, 1, u"\U0001F600"),
       R"({"name":"INSERT","start":1,"codes":[55357,56832]})"},
      {"an alignment", ParaLocalDeltaAlignment{"center"}, R"({"name":"UPDATE","alignment":"center"})"},
      {"a style over a range",
       restyle,
       R"({"name":"UPDATE","start":2,"end":-1,"fontName":"Helvetica","fontSize":12.5,"fillColor":4278190335,"fontMap":{"A":"B"}})"},
      {"a style with only a size", ParaLocalDeltaStyle{0, 4, nullptr, 9.0, std::nullopt, std::nullopt},
       R"({"name":"UPDATE","start":0,"end":4,"fontSize":9.0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ui::Json> command = paraEditCommand(c.delta);
    if (!c.command) {
      EXPECT_FALSE(command.has_value());
    } else {
      ASSERT_TRUE(command.has_value());
      // The whole serialised command is compared, so a key too many fails the case just as a
      // missing one does.
      EXPECT_EQ(command->dump(), ui::Json::parse(c.command).dump());
    }
  }
}

TEST_F(ParaBackendTest, TheQueueSendsOneEditAtATimeAndCallbacksWaitForIt) {
  Para& p = open(u"abc");
  ParaBackend& backend = p.backend();
  // From here on replies to "/Edit" are held back until releaseEdit() lets one through, which
  // keeps the backend busy for as long as the test needs.
  holdEdits();
  ParaLocalDeltaText first;
  first.type = ParaLocalDeltaTextType::insert;
  first.start = first.end = 3;
  first.text = u"d";
  ParaLocalDeltaText second = first;
  // Position 4 exists only once "d" has been added to "abc", so this edit relies on the queue
  // applying the first one before it is sent.
  second.start = second.end = 4;
  second.text = u"e";

  backend.push(first);
  EXPECT_TRUE(backend.busy());
  app.pump();
  EXPECT_EQ(engine.requests("/Edit").size(), 1u);
  ui::Future<std::vector<ParaChar>> chars = backend.chars();
  std::vector<std::string> ran;
  // The callback is queued between the two edits and has to see the text as it is at that point:
  // "abcd", not "abc" or "abcde".
  backend.call([&] { ran.push_back(ui::toUtf8(backend.text())); }, "probe");
  backend.push(second);
  // Passing time does not push the second edit out; the reply to the first one does.
  advance(500ms);
  EXPECT_EQ(engine.requests("/Edit").size(), 1u);
  EXPECT_FALSE(chars.isCompleted());
  EXPECT_TRUE(ran.empty());

  // One reply moves the queue on by several steps: the first edit is applied, chars() completes
  // with four glyphs, the callback runs, and the second edit is sent.
  releaseEdit();
  ASSERT_TRUE(chars.isCompleted());
  EXPECT_EQ(chars.get().size(), 4u);
  EXPECT_EQ(ran, (std::vector<std::string>{"abcd"}));
  ASSERT_EQ(engine.requests("/Edit").size(), 2u);
  EXPECT_EQ(engine.requests("/Edit")[1]["command"]["codes"], ui::Json::array({101}));
  EXPECT_EQ(engine.requests("/Edit")[1]["id"], ui::Json(ParaTest::kBlockId));
  EXPECT_EQ(engine.requests("/Edit")[1]["pageId"], ui::Json(1));
  releaseEdit();
  EXPECT_EQ(backend.text(), u"abcde");
  EXPECT_FALSE(backend.busy());

  // A callback pushed to an idle queue has run when the call returns.
  bool now = false;
  backend.call([&] { now = true; });
  EXPECT_TRUE(now);
}

TEST_F(ParaBackendTest, AFailedEditIsReportedAndTheQueueGoesOn) {
  Para& p = open(u"abc");
  ParaBackend& backend = p.backend();
  int calls = 0;
  // The first request is refused, the second gets "data" that is not an object, and later ones are
  // really applied to the scripted paragraph.
  engine.answerWith("/Edit", [&](const ui::Json& request) {
    if (++calls == 1) return ui::Json::object({{"_success", false}, {"_error", "no"}});
    if (calls == 2) return ui::Json::object({{"data", "not an object"}});
    return ui::Json::object({{"data", paragraph.edit(request["command"])}});
  });
  ParaLocalDeltaText insert;
  insert.type = ParaLocalDeltaTextType::insert;
  insert.start = insert.end = 0;
  insert.text = u"x";
  backend.push(insert);
  backend.push(insert);
  backend.push(insert);
  app.pump();
  // The failed one is reported and passed; the unreadable one stops the drain with the third still queued.
  ASSERT_GE(app.crashes().events.size(), 2u);
  EXPECT_NE(app.crashes().events[0].message.find("********* FAILED *********\n"), std::string::npos);
  EXPECT_EQ(engine.requests("/Edit").size(), 2u);
  EXPECT_FALSE(backend.busy());
  // The third insertion is still queued although the backend is not busy: nothing is in flight,
  // and the next push has to start the drain again.
  EXPECT_EQ(backend.queuedTasks(), 1u);
  bool reached = false;
  // The callback goes behind the waiting insertion, so that one is sent first and the callback
  // runs after its reply.
  backend.call([&] { reached = true; });  // resumes with the oldest task
  app.pump();
  EXPECT_EQ(engine.requests("/Edit").size(), 3u);
  EXPECT_TRUE(reached);
  // There is one "x" for three insertions, since neither the refused one nor the unreadable one
  // changed the text.
  EXPECT_EQ(backend.text(), u"xabc");
}

TEST_F(ParaBackendTest, AFailedFirstLoadStillCountsAsLoadedButAnUnreadableOneLoadsAgain) {
  // The number 5 is not readable as paragraph data. The load ends without marking the paragraph as
  // loaded, so a later init() asks again.
  engine.answer("/LoadData", ui::Json::object({{"data", 5}}));
  Para& p = open(u"abc");
  EXPECT_FALSE(p.inited());
  EXPECT_FALSE(p.backend().loading());
  // A refusal from the engine, unlike an unreadable reply, settles the matter: the paragraph
  // counts as loaded with empty text.
  engine.answer("/LoadData", ui::Json::object({{"_success", false}}));
  app.await(p.init());
  EXPECT_TRUE(p.inited());
  EXPECT_EQ(p.backend().text(), u"");
  EXPECT_EQ(engine.requests("/LoadData").size(), 2u);
  // Once loaded, a further init() sends nothing, so the count stays at the two requests made so
  // far.
  app.await(p.init());
  EXPECT_EQ(engine.requests("/LoadData").size(), 2u);
}

}  // namespace
}  // namespace vellora
