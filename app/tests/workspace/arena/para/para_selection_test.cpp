// Pointer selection and caret moves of the paragraph's render object, on the scripted engine's
// glyphs (10 units wide, lines 20 high with 4 of leading): clicks, Shift-clicks, drags and double
// clicks; moves and extensions by cluster, word, line, text edge and visual line.
#include <gtest/gtest.h>

#include "app/tests/workspace/arena/para/para_editing_fixture.h"

namespace vellora {
namespace {

using testing::ParaEditingTest;
using ui::TextAffinity;
using Cause = ParaSelectionCause;

class ParaSelectionTest : public ParaEditingTest {
protected:
  // The selection the owner last applied.
  ui::TextSelection applied() const { return para->value().selection; }
};

TEST_F(ParaSelectionTest, ClicksShiftClicksAndDrags) {
  ParaRenderEditable& e = surface(u"hello world", ParaSelection::collapsed(2));
  paint();  // a caret painted at 2
  ASSERT_TRUE(e.lastCaretRect().has_value());

  struct Case {
    const char* name;
    std::set<ui::LogicalKeyboardKey> keys;
    ui::TextSelection expected;
  } cases[] = {
      {"Shift alone extends from the caret to the click", {ui::LogicalKeyboardKey::shiftLeft}, {2, 9}},
      {"the right Shift too", {ui::LogicalKeyboardKey::shiftRight}, {2, 9}},
      {"Shift with another key is a plain click", {ui::LogicalKeyboardKey::shiftLeft, ui::LogicalKeyboardKey::controlLeft}, {9, 9}},
      {"no key: a plain click", {}, {9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    place(ParaSelection::collapsed(2));
    paint();
    keys = c.keys;
    e.handleTapDown(glyphPoint(9));
    e.selectPosition();
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(static_cast<ui::TextSelection>(selections[0].first), c.expected);
    EXPECT_EQ(selections[0].second, Cause::tap);
    EXPECT_EQ(applied(), c.expected);
  }

  // Shift-click before the caret: base and extent ordered by offset.
  place(ParaSelection::collapsed(8));
  paint();
  keys = {ui::LogicalKeyboardKey::shiftLeft};
  e.handleTapDown(glyphPoint(3));
  e.selectPosition();
  EXPECT_EQ(applied(), (ui::TextSelection{3, 8}));
  keys.clear();

  // A drag from 10 back to 4.
  place(ParaSelection::collapsed(0));
  e.selectPositionAt(glyphPoint(10), glyphPoint(4), Cause::drag);
  EXPECT_EQ(applied(), (ui::TextSelection{4, 10}));
  EXPECT_EQ(selections.back().second, Cause::drag);
  // Its start alone places the caret.
  e.selectPositionAt(glyphPoint(6), std::nullopt, Cause::drag);
  EXPECT_EQ(applied(), ui::TextSelection::collapsed(6));

  // The same click again tells nobody; a keyboard cause always tells.
  const std::size_t told = selections.size();
  e.selectPositionAt(glyphPoint(6), std::nullopt, Cause::tap);
  EXPECT_EQ(selections.size(), told);
}

TEST_F(ParaSelectionTest, DoubleClicksSelectWordsAndTapsGoToWordEdges) {
  ParaRenderEditable& e = surface(u"hello world");
  e.handleTapDown(glyphPoint(7));
  e.selectWord(Cause::doubleTap);
  EXPECT_EQ(applied(), (ui::TextSelection{6, 11}));

  e.selectWordsInRange(glyphPoint(1), glyphPoint(8), Cause::drag);
  EXPECT_EQ(applied(), (ui::TextSelection{0, 11})) << "from the first word's start to the last word's end";

  // Past the last word, right of the line: a caret where the click is, not a word.
  e.handleTapDown(e.localToGlobal({200 * z, 10 * z}));
  e.selectWord(Cause::doubleTap);
  EXPECT_EQ(applied(), ui::TextSelection::collapsed(11));

  // A touch tap: one unit into a word goes to its start, two or more to its end (upstream).
  struct Tap {
    int glyph;
    ParaSelection expected;
  } taps[] = {{6, ParaSelection::collapsed(6)}, {7, ParaSelection::collapsed(11, TextAffinity::upstream)},
              {0, ParaSelection::collapsed(0)}, {3, ParaSelection::collapsed(5, TextAffinity::upstream)}};
  for (const Tap& t : taps) {
    e.handleTapDown(e.localToGlobal({(t.glyph * 10 + 8) * z, 10 * z}));  // right half: after the glyph
    e.selectWordEdge();
    EXPECT_EQ(current(), t.expected) << t.glyph;
  }
}

TEST_F(ParaSelectionTest, CharacterMovesStepOverClusters) {
  // "a", thumbs up with a skin tone (4 units), a family joined by ZWJs (8 units), "b".
  const std::u16string text = u"a\U0001F44D\U0001F3FD\U0001F468\u200D\U0001F469\u200D\U0001F467b";
  ParaRenderEditable& e = surface(text, ParaSelection::collapsed(1));
  const int n = static_cast<int>(text.size());
  ASSERT_EQ(n, 14);  // clusters at 0, 1, 5, 13
  struct Step {
    void (ParaRenderEditable::*command)();
    ui::TextSelection expected;
  } steps[] = {
      {&ParaRenderEditable::moveSelectionRight, {5, 5}},   {&ParaRenderEditable::moveSelectionRight, {13, 13}},
      {&ParaRenderEditable::moveSelectionRight, {14, 14}}, {&ParaRenderEditable::moveSelectionLeft, {13, 13}},
      {&ParaRenderEditable::extendSelectionLeft, {13, 5}}, {&ParaRenderEditable::extendSelectionLeft, {13, 1}},
      {&ParaRenderEditable::moveSelectionRight, {13, 13}}, {&ParaRenderEditable::extendSelectionRight, {13, 14}},
      {&ParaRenderEditable::moveSelectionLeft, {13, 13}},  {&ParaRenderEditable::moveSelectionToStart, {0, 0}},
      {&ParaRenderEditable::expandSelectionToEnd, {0, 14}}, {&ParaRenderEditable::moveSelectionToEnd, {14, 14}},
      {&ParaRenderEditable::expandSelectionToStart, {14, 0}},
  };
  for (const Step& s : steps) {
    (e.*s.command)();
    ASSERT_EQ(applied(), s.expected) << "after " << updates.size() << " moves";
    EXPECT_EQ(updates.back().cause, Cause::keyboard);
  }

  // Moves that change nothing tell nobody; selecting all always tells.
  place(ParaSelection::collapsed(0));
  e.moveSelectionLeft();
  e.moveSelectionLeftByWord();
  e.extendSelectionLeft();
  e.moveSelectionToStart();
  EXPECT_TRUE(updates.empty());
  EXPECT_TRUE(selections.empty());
  e.selectAll();
  e.selectAll();
  ASSERT_EQ(selections.size(), 2u) << "the second, with everything selected, tells the owner as well";
  EXPECT_EQ(static_cast<ui::TextSelection>(selections[1].first), (ui::TextSelection{0, n}));
  EXPECT_EQ(selections[1].second, Cause::keyboard);
}

TEST_F(ParaSelectionTest, WordMoves) {
  ParaRenderEditable& e = surface(u"one two  three", ParaSelection::collapsed(5));  // words 0 3 4 7 9 14
  struct Step {
    void (ParaRenderEditable::*command)();
    ui::TextSelection expected;
  } steps[] = {
      {&ParaRenderEditable::moveSelectionLeftByWord, {4, 4}},     {&ParaRenderEditable::moveSelectionLeftByWord, {3, 3}},
      {&ParaRenderEditable::moveSelectionLeftByWord, {0, 0}},     {&ParaRenderEditable::moveSelectionRightByWord, {3, 3}},
      {&ParaRenderEditable::moveSelectionRightByWord, {4, 4}},    {&ParaRenderEditable::extendSelectionRightByWord, {4, 7}},
      {&ParaRenderEditable::extendSelectionRightByWord, {4, 9}},  {&ParaRenderEditable::extendSelectionRightByWord, {4, 14}},
      {&ParaRenderEditable::extendSelectionLeftByWord, {4, 9}},
  };
  for (const Step& s : steps) {
    (e.*s.command)();
    ASSERT_EQ(applied(), s.expected) << "after " << updates.size() << " moves";
  }
}

TEST_F(ParaSelectionTest, LineEdgesAtHardAndSoftBreaks) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::pair<int, int>> wrap;
    int caret;
    void (ParaRenderEditable::*command)();
    std::optional<ui::TextSelection> expected;  // none: nothing happens
  } cases[] = {
      {"left by line right after a hard break does nothing", u"abc\ndef", {}, 4,
       &ParaRenderEditable::moveSelectionLeftByLine, std::nullopt},
      {"left by line inside a line goes to its start", u"abc\ndef", {}, 6, &ParaRenderEditable::moveSelectionLeftByLine,
       ui::TextSelection{4, 4}},
      {"left by line at a soft line's start: the previous line's start", u"abcdef", {{0, 3}, {3, 6}}, 3,
       &ParaRenderEditable::moveSelectionLeftByLine, ui::TextSelection{0, 0}},
      {"right by line before the break does nothing", u"abc\ndef", {}, 3,
       &ParaRenderEditable::moveSelectionRightByLine, std::nullopt},
      {"right by line goes to the end before the break", u"abc\ndef", {}, 1,
       &ParaRenderEditable::moveSelectionRightByLine, ui::TextSelection{3, 3}},
      {"right by line on a soft line: its end", u"abcdef", {{0, 3}, {3, 6}}, 4,
       &ParaRenderEditable::moveSelectionRightByLine, ui::TextSelection{6, 6}},
      {"expand left by line", u"abc\ndef", {}, 6, &ParaRenderEditable::expandSelectionLeftByLine, ui::TextSelection{6, 4}},
      {"expand right by line", u"abc\ndef", {}, 5, &ParaRenderEditable::expandSelectionRightByLine,
       ui::TextSelection{5, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    paragraph = {};
    ParaRenderEditable& e = surface(c.text);
    if (!c.wrap.empty()) wrap(c.wrap);
    place(ParaSelection::collapsed(c.caret));
    (e.*c.command)();
    if (!c.expected) {
      EXPECT_TRUE(updates.empty());
    } else {
      EXPECT_EQ(applied(), *c.expected);
    }
  }
}

TEST_F(ParaSelectionTest, VerticalMovesAndTheRememberedColumn) {
  ParaRenderEditable& e = surface(u"abc\ndef\nghi");  // lines start at 0, 4, 8
  struct Case {
    int caret;
    void (ParaRenderEditable::*command)();
    ui::TextSelection expected;
  } cases[] = {
      {1, &ParaRenderEditable::moveSelectionUp, {0, 0}},     // first line: the text's start
      {9, &ParaRenderEditable::moveSelectionDown, {11, 11}}, // last line: the text's end
      {5, &ParaRenderEditable::moveSelectionUp, {1, 1}},     {5, &ParaRenderEditable::moveSelectionDown, {9, 9}},
      {1, &ParaRenderEditable::extendSelectionDown, {1, 5}}, {10, &ParaRenderEditable::extendSelectionUp, {10, 6}},
  };
  for (const Case& c : cases) {
    place(ParaSelection::collapsed(c.caret));
    (e.*c.command)();
    EXPECT_EQ(applied(), c.expected) << c.caret;
  }

  // Extending up past the first line goes to 0; extending down comes back to the column.
  place(ParaSelection::collapsed(6));
  e.extendSelectionUp();
  EXPECT_EQ(applied(), (ui::TextSelection{6, 2}));
  e.extendSelectionUp();
  EXPECT_EQ(applied(), (ui::TextSelection{6, 0}));
  e.extendSelectionDown();
  EXPECT_EQ(applied(), (ui::TextSelection{6, 2}));
  // Straight from a clicked caret on the last line too.
  place(ParaSelection::collapsed(9));
  e.extendSelectionDown();
  EXPECT_EQ(applied(), (ui::TextSelection{9, 11}));
  e.extendSelectionUp();
  EXPECT_EQ(applied(), (ui::TextSelection{9, 9}));
}

TEST_F(ParaSelectionTest, ATallLineIsProbedAgainBeforeGivingUp) {
  // "ab" on a line 25 high, "cdef" on one 40 high, "gh" on one 10 high. The probes are measured in
  // the base's line height (25): 1.5 of it below the extent's caret is still the tall line, 1.8
  // reaches the next.
  ParaRenderEditable& e = surface(u"abcdefgh");
  ui::Json reply = paragraph.reply();
  ui::Json p = reply["para"], delta = p["delta"];
  delta.set("lines", ui::Json::parse(R"([{"start": 0, "end": 2, "height": 25, "ascent": 20, "leading": 0},
                                          {"start": 2, "end": 6, "height": 40, "ascent": 30, "leading": 0},
                                          {"start": 6, "end": 8, "height": 10, "ascent": 8, "leading": 0}])"));
  p.set("delta", delta);
  reply.set("para", p);
  para->handleReply(reply);
  app.pump();
  place({{1, 3}});
  ASSERT_EQ(e.preferredLineHeight(), 25 * z);
  e.extendSelectionDown();
  EXPECT_EQ(applied(), (ui::TextSelection{1, 7}));
}

TEST_F(ParaSelectionTest, KeyboardSelectionsAreLimitedToTheOwnersText) {
  ParaRenderEditable& e = surface(u"abcdef");
  // The object still holds a selection past the text that the owner has since shortened.
  e.setSelection(ParaSelection::collapsed(9));
  e.moveSelectionToStart();
  EXPECT_EQ(applied(), ui::TextSelection::collapsed(0));
  e.setSelection({{2, 9}});
  e.expandSelectionRightByLine();
  EXPECT_EQ(applied(), (ui::TextSelection{2, 6}));
}

}  // namespace
}  // namespace vellora
