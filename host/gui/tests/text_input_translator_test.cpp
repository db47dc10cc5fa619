/*
 * Feeds a TextInputTranslator the calls an input method makes and checks both the deltas it
 * returns and the value it keeps. Each translator is first given a state through setState, which
 * is the text and selection that the later calls work on. Replaying the returned deltas on a copy
 * of the old value must give the translator's own new value. Text goes in as UTF-8, ranges and
 * carets in the value count UTF-16 units, and surrounding() answers in bytes.
 */
#include "host/gui/text_input_translator.h"

#include <gtest/gtest.h>

namespace gui {
namespace {

using Kind = ui::TextEditingDelta::Kind;

// base and extent are UTF-16 offsets, and base may be the larger one, which makes a backwards
// selection.
ui::TextInputState stateOf(const std::string& text, int base, int extent, bool obscured = false) {
  ui::TextInputState s;
  s.active = true;
  s.client = 1;
  s.text = text;
  s.selectionBase = base;
  s.selectionExtent = extent;
  s.obscured = obscured;
  return s;
}

// Applies deltas to a copy of the client's value, as the module does.
ui::TextEditingValue applied(ui::TextEditingValue value, const TextInputTranslator::Deltas& deltas) {
  for (const auto& d : deltas) value = d.apply(value);
  return value;
}

TEST(TextInputTranslatorTest, PreeditThenCommitBecomesComposingTextThenPlainText) {
  TextInputTranslator t;
  t.setState(stateOf("ab", 1, 1));
  // Copied before the first preedit, so that from here on the copy moves by deltas alone and the
  // last check can compare it with the translator.
  ui::TextEditingValue client = t.value();
  t.preeditStart();
  // The caret argument counts characters, not the three bytes of the kana: the preedit starts at
  // 1, so the caret lands at 1 + 1 = 2.
  auto d1 = t.preeditChanged("\xE3\x81\xAB", 1);  // に
  ASSERT_EQ(d1.size(), 1u);
  EXPECT_EQ(d1[0].kind, Kind::insertion);
  client = applied(client, d1);
  EXPECT_EQ(client.text, u"a\u306Bb");
  EXPECT_EQ(client.composing, (ui::TextRange{1, 2}));
  EXPECT_EQ(client.selection, ui::TextSelection::collapsed(2));

  auto d2 = t.preeditChanged("\xE3\x81\xAB\xE3\x81\xBB", 1);  // にほ, caret after the first
  EXPECT_EQ(d2[0].kind, Kind::replacement);
  client = applied(client, d2);
  EXPECT_EQ(client.text, u"a\u306B\u307Bb");
  EXPECT_EQ(client.selection, ui::TextSelection::collapsed(2));

  // The commit replaces the composing range 1 to 3 with two units, which leaves the caret at 1 + 2
  // = 3.
  auto d3 = t.commit("\xE6\x97\xA5\xE6\x9C\xAC");  // 日本
  client = applied(client, d3);
  EXPECT_EQ(client.text, u"a\u65E5\u672Cb");
  EXPECT_FALSE(client.composing.isValid());
  EXPECT_EQ(client.selection, ui::TextSelection::collapsed(3));
  EXPECT_TRUE(t.preeditEnd().empty()) << "nothing left to end";
  EXPECT_FALSE(t.isComposing());
  EXPECT_EQ(client, t.value());
}

TEST(TextInputTranslatorTest, CommitWithoutPreeditReplacesTheSelection) {
  TextInputTranslator t;
  t.setState(stateOf("hello", 4, 1));  // a backwards selection of "ell"
  auto deltas = t.commit("a\xF0\x9F\x98\x80");  // a + an emoji (two UTF-16 units)
  ASSERT_EQ(deltas.size(), 1u);
  EXPECT_EQ(deltas[0].kind, Kind::replacement);
  // Base 4 and extent 1 come out ordered, as the range 1 to 4.
  EXPECT_EQ(deltas[0].range, (ui::TextRange{1, 4}));
  EXPECT_EQ(t.value().text, u"ha\U0001F600o");
  // The replacement starts at 1 and is three units long, so the caret is at 4.
  EXPECT_EQ(t.value().selection, ui::TextSelection::collapsed(4));
}

TEST(TextInputTranslatorTest, CancelledPreeditLeavesTheTextAsItWas) {
  TextInputTranslator t;
  t.setState(stateOf("ab", 2, 2));
  t.preeditChanged("x", 1);
  auto cleared = t.preeditChanged("", 0);
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(cleared[0].kind, Kind::deletion);
  EXPECT_TRUE(t.preeditEnd().empty());
  EXPECT_EQ(t.value().text, u"ab");

  // Composing ended without a commit: the shown text stays, no longer composing.
  t.preeditChanged("yz", 2);
  // Only the composing range goes away here, so the delta carries no text change.
  auto ended = t.preeditEnd();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].kind, Kind::nonText);
  EXPECT_EQ(t.value().text, u"abyz");
  EXPECT_FALSE(t.value().composing.isValid());
}

TEST(TextInputTranslatorTest, DeletesAroundTheCaretByCharacters) {
  struct Case {
    const char* name;
    // Both count characters, the offset from the caret: -2 with 2 removes b and the whole emoji,
    // three UTF-16 units. An offset of -9 stops at the start of the text, and two characters go
    // from there.
    int offset, count;
    std::u16string text;
    int caret;
  };
  // "a😀b|c" with the caret after b (UTF-16 offset 4).
  const Case cases[] = {
      {"one before", -1, 1, u"a\U0001F600c", 3},
      {"the emoji and b", -2, 2, u"ac", 1},
      {"one after", 0, 1, u"a\U0001F600b", 4},
      {"past the start", -9, 2, u"bc", 1},
  };
  for (const auto& c : cases) {
    TextInputTranslator t;
    t.setState(stateOf("a\xF0\x9F\x98\x80" "bc", 4, 4));
    auto deltas = t.deleteSurrounding(c.offset, c.count);
    ASSERT_EQ(deltas.size(), 1u) << c.name;
    EXPECT_EQ(deltas[0].kind, Kind::deletion) << c.name;
    EXPECT_EQ(t.value().text, c.text) << c.name;
    EXPECT_EQ(t.value().selection, ui::TextSelection::collapsed(c.caret)) << c.name;
  }
  TextInputTranslator t;
  t.setState(stateOf("abc", 3, 3));
  EXPECT_TRUE(t.deleteSurrounding(0, 5).empty()) << "nothing after the caret";
}

TEST(TextInputTranslatorTest, SurroundingTextInBytesButNotForPasswords) {
  TextInputTranslator t;
  t.setState(stateOf("\xC3\xA9t\xC3\xA9", 1, 3));  // été, "té" selected forwards
  auto s = t.surrounding();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->text, "\xC3\xA9t\xC3\xA9");
  // The first letter takes two bytes, so UTF-16 offset 1 is byte 2, and offset 3 is byte 5.
  EXPECT_EQ(s->anchorIndex, 2);
  EXPECT_EQ(s->cursorIndex, 5);
  t.setState(stateOf("secret", 6, 6, true));
  EXPECT_FALSE(t.surrounding());
}

TEST(TextInputTranslatorTest, TheModulesStateWins) {
  TextInputTranslator t;
  t.setState(stateOf("ab", 2, 2));
  t.commit("c");
  EXPECT_EQ(t.value().text, u"abc");
  t.setState(stateOf("ABC", 0, 3));  // the module changed its text meanwhile
  t.commit("x");
  EXPECT_EQ(t.value().text, u"x");
  // A state that does not fit its text is brought inside it.
  t.setState(stateOf("ab", 9, 9));
  // Offset 9 is cut to the text's length, 2.
  EXPECT_EQ(t.value().selection, ui::TextSelection::collapsed(2));
}

}  // namespace
}  // namespace gui
