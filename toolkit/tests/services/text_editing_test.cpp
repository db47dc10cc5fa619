/*
 * Exercises the value types that editing is built on. A delta carries the text it was made for, a
 * range, the new text and the selection and composing range that result; applying it to a value
 * gives the next value, and deltaBetween goes the other way, from two values to a delta. Offsets
 * count UTF-16 code units, so an emoji takes two. The table tests print the case name on failure.
 */
#include "toolkit/services/text_editing.h"

#include <gtest/gtest.h>

#include "toolkit/base/errors.h"

namespace ui {
namespace {

using Kind = TextEditingDelta::Kind;

// The composing range is left at its default, which is not a valid range, so these values compare
// equal only to values with no composition in progress.
TextEditingValue caretAt(std::u16string text, int caret) { return {std::move(text), TextSelection::collapsed(caret), {}}; }

TEST(TextEditingTest, DeltasApplyToValues) {
  struct Case {
    const char* name;
    TextEditingDelta delta;
    std::u16string text;
    TextSelection selection;
  };
  const Case cases[] = {
      {"insertion", TextEditingDelta::insertion(u"helo", 3, u"l", TextSelection::collapsed(4)), u"hello", {4, 4}},
      {"deletion", TextEditingDelta::deletion(u"hello", {1, 3}, TextSelection::collapsed(1)), u"hlo", {1, 1}},
      {"replacement", TextEditingDelta::replacement(u"hello", {0, 5}, u"\u4F60\u597D", {0, 2}), u"\u4F60\u597D", {0, 2}},
      {"selection only", TextEditingDelta::nonText(u"abc", {2, 0}), u"abc", {2, 0}},
  };
  for (const auto& c : cases) {
    // The starting text is the delta's own, since apply throws for a different one. The starting
    // caret is 0, which no case expects as its result, so the final selection must come from the
    // delta.
    TextEditingValue after = c.delta.apply({c.delta.oldText, TextSelection::collapsed(0), {}});
    EXPECT_EQ(after.text, c.text) << c.name;
    EXPECT_EQ(after.selection, c.selection) << c.name;
    EXPECT_FALSE(after.composing.isValid()) << c.name;
  }
}

TEST(TextEditingTest, ComposingRangeTravelsWithTheDelta) {
  // The caret and the composing range are offsets in the new text: the inserted kana occupies {1,
  // 2} there.
  auto delta = TextEditingDelta::insertion(u"ab", 1, u"\u306B", TextSelection::collapsed(2), {1, 2});
  TextEditingValue after = delta.apply(caretAt(u"ab", 1));
  EXPECT_EQ(after.text, u"a\u306Bb");
  EXPECT_EQ(after.composing, (TextRange{1, 2}));
}

TEST(TextEditingTest, DeltasThatDoNotFitAreRefused) {
  // Building a delta from bad offsets does not throw; isValid reports it. Here 3 lies past the end
  // of two units, then 5 does, then the range runs backwards.
  EXPECT_FALSE(TextEditingDelta::insertion(u"ab", 3, u"x", {}).isValid());
  EXPECT_FALSE(TextEditingDelta::deletion(u"ab", {1, 5}, {}).isValid());
  EXPECT_FALSE(TextEditingDelta::replacement(u"ab", {2, 1}, u"x", {}).isValid());
  // Applying to another text than the delta was made for.
  auto delta = TextEditingDelta::insertion(u"ab", 1, u"x", TextSelection::collapsed(2));
  EXPECT_THROW(delta.apply(caretAt(u"abc", 0)), FormatException);
  // A selection past the new text's end is clamped, a composing range past it dropped.
  TextEditingValue after = TextEditingDelta::deletion(u"abc", {0, 3}, TextSelection::collapsed(3), {0, 2})
                               .apply(caretAt(u"abc", 3));
  // Deleting {0, 3} leaves an empty text, so the caret asked for at 3 lands on 0.
  EXPECT_EQ(after.selection, TextSelection::collapsed(0));
  EXPECT_FALSE(after.composing.isValid());
}

TEST(TextEditingTest, DeltaBetweenValues) {
  struct Case {
    const char* name;
    TextEditingValue before, after;
    Kind kind;
  };
  const Case cases[] = {
      {"typing", caretAt(u"helo", 3), caretAt(u"hello", 4), Kind::insertion},
      {"backspace", caretAt(u"hello", 3), caretAt(u"helo", 2), Kind::deletion},
      {"over a selection", {u"hello", {1, 4}, {}}, caretAt(u"hXo", 2), Kind::replacement},
      {"caret only", caretAt(u"abc", 1), caretAt(u"abc", 3), Kind::nonText},
      // Two emoji sharing their high surrogate: the change covers the whole code point.
      {"surrogates", caretAt(u"a\U0001F600", 3), caretAt(u"a\U0001F601", 3), Kind::replacement},
  };
  for (const auto& c : cases) {
    TextEditingDelta d = deltaBetween(c.before, c.after);
    EXPECT_EQ(d.kind, c.kind) << c.name;
    // The right kind could still hide a wrong range, so the delta must also rebuild the whole
    // after value, selection included.
    EXPECT_EQ(d.apply(c.before), c.after) << c.name;
  }
  // The emoji are D83D DE00 and D83D DE01. Only unit 2 differs, but the range starts at 1 to keep
  // the pair whole.
  EXPECT_EQ(deltaBetween(caretAt(u"a\U0001F600", 3), caretAt(u"a\U0001F601", 3)).range, (TextRange{1, 3}));
}

TEST(TextEditingTest, Utf8AndUtf16) {
  EXPECT_EQ(toUtf16("a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00E9\U0001F600");
  EXPECT_EQ(toUtf8(u"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(toUtf16("a\xFF"), u"a\uFFFD");        // malformed UTF-8
  EXPECT_EQ(toUtf8(u"a\xD800"), "a\xEF\xBF\xBD");  // a lone surrogate
  TextEditingValue v = TextEditingValue::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC");
  // The caret goes to the end, counted as two UTF-16 units and not as six bytes.
  EXPECT_EQ(v.selection, TextSelection::collapsed(2));
  EXPECT_EQ(v.textUtf8(), "\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST(TextEditingTest, SelectionsAndRanges) {
  TextSelection backwards{5, 2};
  EXPECT_EQ(backwards.start(), 2);
  EXPECT_EQ(backwards.end(), 5);
  // The base 5 stays and the extent moves from 2 to 7, which turns the selection forwards.
  EXPECT_EQ(backwards.extendTo(7), (TextSelection{5, 7}));
  EXPECT_EQ((TextRange{1, 3}).textInside(u"abcd"), u"bc");
  TextEditingValue v = caretAt(u"abcd", 1).replaced({1, 3}, u"XYZ");
  EXPECT_EQ(v.text, u"aXYZd");
  // The caret ends up after the new text: 1 + 3 = 4.
  EXPECT_EQ(v.selection, TextSelection::collapsed(4));
}

}  // namespace
}  // namespace ui
