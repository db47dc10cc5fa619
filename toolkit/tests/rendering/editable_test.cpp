/*
 * Checks where an editable text puts its caret, how far it scrolls, how high it wants to be and
 * how it moves between lines. Mounted editables get a changed configuration through setConfig,
 * then a pump brings the layout up to date before anything is measured. Heights are asked of an
 * unmounted editable through a dry layout.
 */
#include "toolkit/rendering/editable.h"

#include <gtest/gtest.h>

#include "toolkit/tests/support/render_harness.h"

namespace ui {
namespace {

// The default is a single line; passing nullopt removes the limit on lines.
EditableConfig configOf(std::u16string text, int caret, std::optional<int> maxLines = 1) {
  return {.value = {std::move(text), TextSelection::collapsed(caret), {}}, .maxLines = maxLines};
}

TEST(RenderEditableTest, OneLineScrollsSidewaysToKeepTheCaretInView) {
  test::RenderHarness h({100, 30});
  const std::u16string text = u"abcdefghijklmnopqrstuvwxyz0123456789";
  auto* editable = h.make<RenderEditable>(configOf(text, 0));
  h.mount(editable);
  EXPECT_EQ(editable->scrollOffset().dx, 0);
  EXPECT_EQ(editable->getLocalRectForCaret(0).left, 0);

  auto config = editable->config();
  // Moves the caret behind the last of the 36 characters, far beyond the 100 units that are
  // visible.
  config.value.selection = TextSelection::collapsed(static_cast<int>(text.size()));
  editable->setConfig(config);
  h.pump();
  EXPECT_GT(editable->scrollOffset().dx, 0);
  const Rect caret = editable->getLocalRectForCaret(static_cast<int>(text.size()));
  // The caret's rectangle is measured after scrolling, so it must lie within the width of 100; the
  // extra half unit allows for rounding.
  EXPECT_LE(caret.right, 100.5);
  EXPECT_GE(caret.left, 0);
  // The point under the caret is the caret's position.
  EXPECT_EQ(editable->getPositionForPoint({caret.left + 0.5, 10}).offset, static_cast<int>(text.size()));
}

TEST(RenderEditableTest, ObscuredTextHidesItsLetters) {
  test::RenderHarness h({300, 30});
  auto* narrow = h.make<RenderEditable>(configOf(u"iiii", 4));
  h.mount(narrow);
  const double plainNarrow = narrow->getLocalRectForCaret(4).left;
  auto wideConfig = configOf(u"WWWW", 4);
  narrow->setConfig(wideConfig);
  h.pump();
  const double plainWide = narrow->getLocalRectForCaret(4).left;
  // Shows that the two texts differ in width when visible; without that, equal widths when hidden
  // would prove nothing.
  EXPECT_GT(plainWide, plainNarrow);

  wideConfig.obscureText = true;
  narrow->setConfig(wideConfig);
  h.pump();
  const double hiddenWide = narrow->getLocalRectForCaret(4).left;
  auto narrowConfig = configOf(u"iiii", 4);
  narrowConfig.obscureText = true;
  narrow->setConfig(narrowConfig);
  h.pump();
  EXPECT_EQ(narrow->getLocalRectForCaret(4).left, hiddenWide) << "bullets are as wide whatever the letters";
}

TEST(RenderEditableTest, SeveralLinesWrapGrowAndMoveBetweenLines) {
  auto editable = std::make_unique<RenderEditable>(configOf(u"one\ntwo\nthree\nfour", 1, 3));
  const double line = editable->preferredLineHeight();
  const BoxConstraints loose{0, 200, 0, kInfinity};
  EXPECT_NEAR(editable->getDryLayout(loose).height, 3 * line, 0.5) << "at most three lines high";
  EditableConfig grow = editable->config();
  grow.maxLines = std::nullopt;
  editable->setConfig(grow);
  const double grown = editable->getDryLayout(loose).height;
  // With no limit the fourth line counts too; the range from 3.5 to 4 lines allows lines slightly
  // lower than the preferred height.
  EXPECT_GT(grown, 3.5 * line) << "as high as its four lines";
  EXPECT_LE(grown, 4 * line);
  grow.value.text = u"";
  grow.minLines = 2;
  editable->setConfig(grow);
  EXPECT_NEAR(editable->getDryLayout(loose).height, 2 * line, 0.5) << "empty, still as high as its least lines";

  test::RenderHarness h({200, 200});
  auto* lines = h.make<RenderEditable>(configOf(u"one\ntwo", 1, std::nullopt));
  h.mount(lines);
  // In "one\ntwo" the second line starts at 4, so index 1 moves down to 4 + 1 = 5, and 5 moves
  // back up to 1. Above the first line there is nowhere to go, which gives nullopt.
  EXPECT_EQ(lines->positionOnAdjacentLine(1, true), 5);
  EXPECT_EQ(lines->positionOnAdjacentLine(5, false), 1);
  EXPECT_EQ(lines->positionOnAdjacentLine(1, false), std::nullopt);
  EXPECT_EQ(lines->lineAt(6), (std::pair<int, int>{4, 7}));
}

}  // namespace
}  // namespace ui
