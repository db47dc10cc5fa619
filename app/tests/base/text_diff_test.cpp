/*
 * Tests how two states of a text field, old and new, are turned into one editing delta. The raw
 * diff works from both texts and their carets, and the delta built for the same pair must give the
 * new text when applied. Two of the tests run tables of before and after values, where the kind of
 * each row decides which of its columns are compared.
 */
#include "app/base/text_diff.h"

#include <gtest/gtest.h>

namespace vellora {
namespace {

using Kind = TextEditingDelta::Kind;

TextEditingValue value(std::u16string text, int caret) { return {std::move(text), TextSelection::collapsed(caret), {}}; }

struct Case {
  const char* name;
  TextEditingValue before;
  TextEditingValue after;
  Kind kind;
  TextRange range;
  // Holds the insertion point and is compared for insertions only; other rows put -1 here.
  int offset;
  std::u16string text;
};

TEST(TextDiffTest, DeltasOfCommonEdits) {
  const Case cases[] = {
      {"typing", value(u"helo", 3), value(u"hello", 4), Kind::insertion, {}, 3, u"l"},
      {"backspace", value(u"hello", 3), value(u"helo", 2), Kind::deletion, {2, 3}, -1, u""},
      {"forward delete", value(u"hello", 2), value(u"helo", 2), Kind::deletion, {2, 3}, -1, u""},
      {"type over selection", {u"hello", {1, 4}, {}}, value(u"hXo", 2), Kind::replacement, {1, 4}, -1, u"X"},
      {"delete all", value(u"hello", 5), value(u"", 0), Kind::deletion, {0, 5}, -1, u""},
      {"append past old end", value(u"ab", 2), value(u"abc", 3), Kind::insertion, {}, 2, u"c"},
      {"paste", value(u"ad", 1), value(u"abcd", 3), Kind::insertion, {}, 1, u"bc"},
      {"into empty", value(u"", 0), value(u"x", 1), Kind::insertion, {}, 0, u"x"},
      {"surrogate pair", value(u"a", 1), value(u"a\U0001F600", 3), Kind::insertion, {}, 1, u"\U0001F600"},
      {"selection only", value(u"abc", 1), value(u"abc", 2), Kind::nonText, {}, -1, u""},
  };
  for (const auto& c : cases) {
    TextEditingDelta d = computeTextEditingDelta(c.before, c.after);
    EXPECT_EQ(d.kind, c.kind) << c.name;
    // Holds for every kind, including a pure selection change: whatever the delta says, applying
    // it must rebuild the new text.
    EXPECT_EQ(d.apply(), c.after.text) << c.name;
    EXPECT_EQ(d.selection, c.after.selection) << c.name;
    EXPECT_FALSE(d.composing.isValid()) << c.name;
    if (c.kind == Kind::insertion) {
      EXPECT_EQ(d.insertionOffset, c.offset) << c.name;
    }
    if (c.kind == Kind::deletion || c.kind == Kind::replacement) {
      EXPECT_EQ(d.range, c.range) << c.name;
    }
    if (c.kind != Kind::deletion) {
      EXPECT_EQ(d.text, c.text) << c.name;
    }
  }
}

TEST(TextDiffTest, DiffTextResultForm) {
  // Typing at caret 3 is one unit inserted at 3, and the backspace takes one unit away at 2; the
  // half that does not apply prints as null.
  EXPECT_EQ(diffText(u"helo", 3, u"hello", 4).toString(), "delete:  null (null), insert: 3 (1)");
  EXPECT_EQ(diffText(u"hello", 3, u"helo", 2).toString(), "delete:  2 (1), insert: null (null)");
}

TEST(TextDiffTest, ResultsNeedNotBeMinimal) {
  // Old caret inside the kept start: the scan replaces some unchanged units, which is still right.
  TextEditingDelta d = computeTextEditingDelta(value(u"abcd", 1), value(u"abXcd", 3));
  EXPECT_EQ(d.apply(), u"abXcd");
}

TEST(TextDiffTest, CaretsThatDoNotFrameTheChangeNeverGiveABackwardsRange) {
  // New caret inside the inserted stretch: the scan alone gives a negative delete length.
  const TextDiffResult raw = diffText(u"abcd", 1, u"aXYZbcd", 2);
  // Stops the test before the dereference below if the diff has no delete part.
  ASSERT_TRUE(raw.deleteLength);
  EXPECT_LT(*raw.deleteLength, 0);
  const Case cases[] = {
      {"caret inside insertion", value(u"abcd", 1), value(u"aXYZbcd", 2), Kind::insertion, {}, 1, u"XYZ"},
      {"old caret away", value(u"abcd", 0), value(u"abcdX", 5), Kind::insertion, {}, 4, u"X"},
      // Correct though not minimal: the kept start is deleted and reinserted.
      {"caret before deletion", value(u"abcdef", 0), value(u"abef", 0), Kind::replacement, {0, 4}, -1, u""},
  };
  // The text column is not compared here. In the last row the range 0 to 4 leaves only "ef" of
  // "abcdef", so the delta has to bring back "ab" to reach "abef", although the row lists no text.
  for (const auto& c : cases) {
    TextEditingDelta d = computeTextEditingDelta(c.before, c.after);
    EXPECT_EQ(d.kind, c.kind) << c.name;
    EXPECT_EQ(d.apply(), c.after.text) << c.name;
    if (c.kind != Kind::insertion) {
      EXPECT_EQ(d.range, c.range) << c.name;
    }
    if (c.kind == Kind::insertion) {
      EXPECT_EQ(d.insertionOffset, c.offset) << c.name;
    }
    // Checked for insertions as well, although their rows list no range.
    EXPECT_LE(d.range.start, d.range.end) << c.name;
  }
}

TEST(TextDiffTest, VerboseText) {
  // Each form ends with the new selection as start and end, so a caret at 2 prints 2-2. An
  // insertion puts its offset and text before that.
  EXPECT_EQ(toStringVerbose(computeTextEditingDelta(value(u"ab", 1), value(u"ab", 2))), "NON 2-2");
  EXPECT_EQ(toStringVerbose(computeTextEditingDelta(value(u"ab", 1), value(u"aXb", 2))), "INS 1/X 2-2");
  EXPECT_EQ(toStringVerbose(computeTextEditingDelta(value(u"ab", 2), value(u"a", 1))),
            "DEL TextRange(start: 1, end: 2) 1-1");
  EXPECT_EQ(toStringVerbose(computeTextEditingDelta({u"abc", {0, 3}, {}}, value(u"文", 1))),
            "REL TextRange(start: 0, end: 3)/文 1-1");
}

}  // namespace
}  // namespace vellora
