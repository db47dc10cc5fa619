/*
 * Checks text navigation and case mapping on short fixed strings. Offsets count UTF-16 code units,
 * and ranges come as start and end pairs with the end exclusive. The boundary, word and line
 * checks pass plain offsets into one string per test, so no state carries over.
 */
#include "toolkit/services/characters.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

// e + combining acute, a family emoji (ZWJ sequence of surrogate pairs), a flag (two regional
// indicators), then "x".
const std::u16string kClusters = u"e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E9\U0001F1EAx";

TEST(CharactersTest, MovesByGraphemeClusters) {
  std::vector<int> forward;
  // The loop ends only if every call moves forward; a boundary function that returned its own
  // argument would hang here. The offsets follow from cluster sizes of 2, 8, 4 and 1 units, 15 in
  // total.
  for (int at = 0; at < static_cast<int>(kClusters.size()); at = nextCharacterBoundary(kClusters, at)) {
    forward.push_back(at);
  }
  EXPECT_EQ(forward, (std::vector<int>{0, 2, 10, 14}));
  EXPECT_EQ(nextCharacterBoundary(kClusters, 14), 15);
  EXPECT_EQ(previousCharacterBoundary(kClusters, 15), 14);
  EXPECT_EQ(previousCharacterBoundary(kClusters, 14), 10);
  EXPECT_EQ(previousCharacterBoundary(kClusters, 10), 2);
  EXPECT_EQ(previousCharacterBoundary(kClusters, 2), 0);
  EXPECT_EQ(previousCharacterBoundary(kClusters, 0), 0);
  EXPECT_EQ(characterCount(kClusters), 4);
  EXPECT_TRUE(isCharacterBoundary(kClusters, 10));
  EXPECT_FALSE(isCharacterBoundary(kClusters, 3));  // inside the emoji's first surrogate pair
}

TEST(CharactersTest, Words) {
  const std::u16string text = u"Hello, big world";
  EXPECT_EQ(wordBoundaryAt(text, 1), (std::pair<int, int>{0, 5}));
  EXPECT_EQ(wordBoundaryAt(text, 8), (std::pair<int, int>{7, 10}));
  EXPECT_EQ(wordBoundaryAt(text, 16), (std::pair<int, int>{11, 16}));  // at the end: the last word
  EXPECT_EQ(nextWordEnd(text, 0), 5);
  EXPECT_EQ(nextWordEnd(text, 5), 10);  // skips ", "
  EXPECT_EQ(nextWordEnd(text, 16), 16);
  EXPECT_EQ(previousWordStart(text, 16), 11);
  // Offset 7 is already the start of "big", so the search crosses ", " back to "Hello".
  EXPECT_EQ(previousWordStart(text, 7), 0);
  EXPECT_EQ(previousWordStart(text, 0), 0);
}

TEST(CharactersTest, Lines) {
  const std::u16string text = u"one\ntwo two\nthree";
  // The newlines sit at 3 and 11, and neither belongs to the range of its line.
  EXPECT_EQ(lineBoundaryAt(text, 5), (std::pair<int, int>{4, 11}));
  EXPECT_EQ(lineBoundaryAt(text, 0), (std::pair<int, int>{0, 3}));
  EXPECT_EQ(lineBoundaryAt(text, 17), (std::pair<int, int>{12, 17}));
}

TEST(CharactersTest, CaseMapping) {
  EXPECT_EQ(toUpperCase(u"stra\u00DFe"), u"STRASSE");  // one letter becomes two
  EXPECT_EQ(toUpperCase(u"i", "tr"), u"\u0130");       // Turkish dotted capital I
  EXPECT_EQ(toLowerCase(u"\u0130", "tr"), u"i");
  EXPECT_EQ(toLowerCase(std::string("\xC3\x89T\xC3\x89")), "\xC3\xA9t\xC3\xA9");
  // An unusable locale name still gives ordinary case mapping instead of failing.
  EXPECT_EQ(toUpperCase(std::string("abc"), "not a locale!"), "ABC");
}

}  // namespace
}  // namespace ui
