/*
 * Checks how Linux keysyms become logical keys, and how those keys report their synonyms, modifier
 * status and labels. The conversions are tested through a table, the key properties directly on
 * constants.
 */
#include <gtest/gtest.h>

#include "toolkit/services/linux_keys.h"

namespace ui {
namespace {

using K = LogicalKeyboardKey;

TEST(LinuxKeys, KeysymsMapToLogicalKeys) {
  struct Case {
    std::uint64_t keysym;
    LogicalKeyboardKey key;
  };
  // Letters fold to lower case, so 0xc4 gives 0xe4. A Unicode keysym is a code point plus
  // 0x01000000, so 0x010020ac gives 0x20ac.
  for (auto c : {
           Case{'a', K::keyA}, Case{'A', K::keyA},  // Shift+A is still the A key
           Case{'1', K::digit1}, Case{',', K::comma}, Case{'+', K::add}, Case{'=', K::equal},
           Case{'[', K::bracketLeft}, Case{0xff1b, K::escape}, Case{0xffff, K::del}, Case{0xff08, K::backspace},
           Case{0xfe20, K::tab}, Case{0xff55, K::pageUp}, Case{0xff50, K::home}, Case{0xffbe, K::f1},
           Case{0xffc9, K::f12}, Case{0xffab, K::numpadAdd}, Case{0xffad, K::numpadSubtract},
           Case{0xffb7, K::numpad7}, Case{0xffe3, K::controlLeft}, Case{0xffe4, K::controlRight},
           Case{0xffe9, K::altLeft}, Case{0xfe03, K::altRight}, Case{0xffeb, K::metaLeft},
           Case{0xffec, K::metaRight}, Case{0xc4, K(0xe4)},  // Ä is the ä key
           Case{0x010020ac, K(0x20ac)},                      // a Unicode keysym: €
       }) {
    // A failed EXPECT doesn't stop the loop, so the trace tells which keysym failed, printed in
    // decimal.
    SCOPED_TRACE(c.keysym);
    EXPECT_EQ(logicalKeyFromKeysym(c.keysym), c.key);
  }
}

TEST(LinuxKeys, UnknownKeysymsGetIdsOfTheirOwn) {
  auto a = logicalKeyFromKeysym(0x1008ff13);  // a volume key
  auto b = logicalKeyFromKeysym(0x1008ff11);
  // Unmapped keys must stay distinct, or two different ones would look like the same key.
  EXPECT_NE(a, b);
  EXPECT_FALSE(a.isPrintable());
}

TEST(LogicalKeyboardKey, SidedModifiersHaveASideLessSynonym) {
  EXPECT_EQ(K::shiftLeft.synonym(), K::shift);
  EXPECT_EQ(K::controlRight.synonym(), K::control);
  EXPECT_EQ(K::metaLeft.synonym(), K::meta);
  // A key without sides is its own synonym, so callers can compare synonyms without a special
  // case.
  EXPECT_EQ(K::keyA.synonym(), K::keyA);
  EXPECT_TRUE(K::altRight.isModifier());
  EXPECT_TRUE(K::alt.isModifier());
  EXPECT_FALSE(K::escape.isModifier());
}

TEST(LogicalKeyboardKey, LabelsNameTheKey) {
  EXPECT_EQ(K::keyA.keyLabel(), "A");
  EXPECT_EQ(K::comma.keyLabel(), ",");
  EXPECT_EQ(K::escape.keyLabel(), "Escape");
  EXPECT_EQ(K::shiftLeft.keyLabel(), "Shift Left");
  // A key without a named constant is labelled with its own character.
  EXPECT_EQ(K(0xe4).keyLabel(), "ä");
}

}  // namespace
}  // namespace ui
