/*
 * Lays out text with real fonts and checks its widths, lines, carets, selection boxes and painted
 * pixels. Most tests go through laidOut, which fills in a font size and calls layout before
 * anything is measured. Text goes in as UTF-8, but positions count UTF-16 code units. Glyph sizes
 * depend on the fonts, so most expectations are relations between measurements or carry a
 * tolerance.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include "toolkit/painting/text_painter.h"

namespace ui {
namespace {

TextPainter laidOut(std::string text, TextPainter::Props props = {}, double maxWidth = kInfinity) {
  // The text argument replaces any text in props, while the rest of the style and the children
  // stay.
  props.text.text = std::move(text);
  // A size given by the caller is kept, so a test can set its own style.
  if (!props.text.style.fontSize) props.text.style.fontSize = 20;
  TextPainter p(std::move(props));
  // With a minimum width of 0 the painter can be as narrow as its text, and an infinite maximum
  // means that nothing wraps.
  p.layout(0, maxWidth);
  return p;
}

// The scripts the fonts of the dependency script cover; each must shape to visible glyphs with a
// sane line height and a width that grows with the text.
TEST(TextPainter, MeasuresEveryScript) {
  struct Case {
    const char* name;
    std::string text;
    TextDirection direction;
  } cases[] = {
      {"latin", "Hello, world", TextDirection::ltr},
      {"arabic", "مرحبا بالعالم", TextDirection::rtl},
      {"cjk", "你好世界，文档", TextDirection::ltr},
      {"thai", "สวัสดีชาวโลก", TextDirection::ltr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextPainter one = laidOut(c.text, {.textDirection = c.direction});
    TextPainter two = laidOut(c.text + c.text, {.textDirection = c.direction});
    EXPECT_GT(one.width(), 20);
    // Doubling the text need not double the width exactly, because shaping can differ where the
    // two copies meet; 1.8 leaves room for that.
    EXPECT_GT(two.width(), one.width() * 1.8);
    EXPECT_GT(one.height(), 20);
    EXPECT_LT(one.height(), 60);
    auto lines = one.computeLineMetrics();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GT(lines[0].ascent, lines[0].descent);
    EXPECT_DOUBLE_EQ(one.computeDistanceToActualBaseline(TextBaseline::alphabetic), lines[0].baseline);
    // Nothing limits the width, so the text already has the width it would like best.
    EXPECT_EQ(one.maxIntrinsicWidth(), one.width());
  }
}

TEST(TextPainter, CjkGlyphsAreSquareEms) {
  TextPainter p = laidOut("文文文文");
  EXPECT_NEAR(p.width(), 80, 1);  // four full-width characters of 20 units
}

TEST(TextPainter, RightToLeftCaretsRunFromTheRight) {
  TextPainter p = laidOut("مرحبا", {.textDirection = TextDirection::rtl}, 300);
  // Index 0 is the logical start, which lies at the right edge in Arabic; index 5 is the end,
  // after the five letters.
  double start = p.getOffsetForCaret({0}).dx, end = p.getOffsetForCaret({5}).dx;
  EXPECT_GT(start, end);
  EXPECT_NEAR(start, p.width(), 1);
  auto boxes = p.getBoxesForSelection(0, 2);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].direction, TextDirection::rtl);
  // The first two letters are the rightmost ones, so their box ends where the caret for index 0
  // stands.
  EXPECT_NEAR(boxes[0].right, start, 1);
}

TEST(TextPainter, IndicesCountUtf16CodeUnits) {
  // "a😀b": the emoji is two UTF-16 units and four UTF-8 bytes.
  TextPainter p = laidOut("a\xF0\x9F\x98\x80" "b");
  // One unit for each letter and two for the emoji make 4. The literal is split before the b
  // because it would otherwise be read as another hex digit of \x80.
  EXPECT_EQ(p.length(), 4);
  double afterEmoji = p.getOffsetForCaret({3}).dx;
  double afterA = p.getOffsetForCaret({1}).dx;
  EXPECT_GT(afterEmoji, afterA);
  // The range 1 to 3 is just the emoji, so its box must span the distance between the carets on
  // either side.
  auto boxes = p.getBoxesForSelection(1, 3);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].left, afterA, 0.01);
  EXPECT_NEAR(boxes[0].right, afterEmoji, 0.01);
  EXPECT_EQ(p.getPositionForOffset({afterEmoji + 0.5, 5}).offset, 3);
}

TEST(TextPainter, ThaiPositionsStayOnClusterBoundaries) {
  // "กี่" is one cluster: a consonant with two marks stacked on it (three UTF-16 units).
  TextPainter p = laidOut("\u0e01\u0e35\u0e48\u0e01");
  EXPECT_EQ(p.length(), 4);
  // Sweeps the line in steps of half a unit. Index 1 or 2 would put the caret between the
  // consonant and its marks, so only 0, 3 and the end at 4 are allowed.
  for (double x = 0; x < p.width(); x += 0.5) {
    int at = p.getPositionForOffset({x, 5}).offset;
    EXPECT_TRUE(at == 0 || at == 3 || at == 4) << x << " -> " << at;
  }
}

TEST(TextPainter, PositionAndCaretRoundTrip) {
  TextPainter p = laidOut("one two three four five six", {}, 120);
  ASSERT_GT(p.computeLineMetrics().size(), 1u);
  for (int i : {0, 4, 8, 14, 20, 27}) {
    Offset caret = p.getOffsetForCaret({i});
    double h = p.getFullHeightForCaret({i});
    // Aims slightly right of the caret and at half its height, so the point falls inside the right
    // line and nearest to the same index.
    TextPosition back = p.getPositionForOffset({caret.dx + 0.1, caret.dy + h / 2});
    EXPECT_EQ(back.offset, i) << i;
  }
  // Points outside the text give the nearest end: 0 before it and its length, 27, after it.
  EXPECT_EQ(p.getPositionForOffset({-50, -50}).offset, 0);
  EXPECT_EQ(p.getPositionForOffset({1000, 1000}).offset, 27);
}

TEST(TextPainter, WrapsAndReportsIntrinsicWidths) {
  TextPainter p = laidOut("alpha beta gamma", {}, 90);
  EXPECT_LE(p.width(), 90);
  EXPECT_GE(p.computeLineMetrics().size(), 2u);
  EXPECT_LT(p.minIntrinsicWidth(), p.maxIntrinsicWidth());
  // The narrowest usable width is that of the widest word, as a line can only break between words.
  EXPECT_NEAR(p.minIntrinsicWidth(), laidOut("gamma").width(), 1);
  EXPECT_NEAR(p.maxIntrinsicWidth(), laidOut("alpha beta gamma").width(), 1);
  auto lines = p.computeLineMetrics();
  EXPECT_EQ(lines[0].startIndex, 0);
  // The first line ends because it wrapped, which is no hard break; the end of the text counts as
  // one.
  EXPECT_FALSE(lines[0].hardBreak);
  EXPECT_TRUE(lines.back().hardBreak);
  EXPECT_EQ(lines.back().endIndex, 16);
}

TEST(TextPainter, MaxLinesCutsAndEllipsisMarksIt) {
  std::string text = "one two three four five six seven eight nine ten";
  TextPainter all = laidOut(text, {}, 100);
  TextPainter cut = laidOut(text, {.maxLines = 2}, 100);
  TextPainter dots = laidOut(text, {.maxLines = 2, .ellipsis = true}, 100);
  EXPECT_FALSE(all.didExceedMaxLines());
  EXPECT_TRUE(cut.didExceedMaxLines());
  EXPECT_TRUE(dots.didExceedMaxLines());
  EXPECT_EQ(cut.computeLineMetrics().size(), 2u);
  EXPECT_EQ(dots.computeLineMetrics().size(), 2u);
  EXPECT_LT(cut.height(), all.height());
  EXPECT_NEAR(cut.height(), dots.height(), 1);
  // An ellipsis without a line limit keeps the text on a single line.
  TextPainter single = laidOut(text, {.ellipsis = true}, 100);
  EXPECT_TRUE(single.didExceedMaxLines());
  EXPECT_EQ(single.computeLineMetrics().size(), 1u);
}

TEST(TextPainter, AlignmentPlacesLinesInTheWidth) {
  struct Case {
    TextAlign align;
    TextDirection dir;
    double expectedLeft;  // as a fraction of the free space
  } cases[] = {
      {TextAlign::left, TextDirection::ltr, 0},   {TextAlign::start, TextDirection::ltr, 0},
      {TextAlign::center, TextDirection::ltr, 0.5}, {TextAlign::right, TextDirection::ltr, 1},
      {TextAlign::end, TextDirection::ltr, 1},    {TextAlign::start, TextDirection::rtl, 1},
  };
  for (const auto& c : cases) {
    TextPainter p(TextPainter::Props{.text = {.text = "abc", .style = {.fontSize = 20.0}}, .textAlign = c.align,
                                     .textDirection = c.dir});
    // Equal minimum and maximum widths force the painter to 200, which leaves free space to
    // distribute. Laid out with a minimum of 0, it could shrink to the text and all the alignments
    // would look alike.
    p.layout(200, 200);
    auto line = p.computeLineMetrics().at(0);
    EXPECT_EQ(p.width(), 200);
    EXPECT_NEAR(line.left, (200 - line.width) * c.expectedLeft, 1) << int(c.align);
  }
}

TEST(TextPainter, SpansStyleTheirRange) {
  TextSpan span{.text = "big", .style = {.fontSize = 30.0}, .children = {{.text = "small", .style = {.fontSize = 10.0}}}};
  TextPainter p({.text = span});
  p.layout();
  // The child's text follows its parent's, so "big" takes 0 to 3 and "small" takes 3 to 8.
  auto boxesBig = p.getBoxesForSelection(0, 3), boxesSmall = p.getBoxesForSelection(3, 8);
  ASSERT_EQ(boxesBig.size(), 1u);
  ASSERT_EQ(boxesSmall.size(), 1u);
  // Compares the average width of a letter. The sizes differ by a factor of 3, but the letters
  // differ too, so only more than twice the width is asked for.
  EXPECT_GT((boxesBig[0].right - boxesBig[0].left) / 3, (boxesSmall[0].right - boxesSmall[0].left) / 5 * 2);
  EXPECT_EQ(span.toPlainText(), "bigsmall");
}

TEST(TextPainter, LineHeightScalesLines) {
  TextPainter normal = laidOut("x");
  TextPainter tall = laidOut("x", {.text = {.style = {.fontSize = 20.0, .height = 2.0}}});
  // The height is a multiple of the font size: 20 * 2.0 = 40.
  EXPECT_NEAR(tall.height(), 40, 1);
  EXPECT_LT(normal.height(), tall.height());
}

TEST(TextPainter, WordBoundary) {
  TextPainter p = laidOut("hello big world");
  // Index 7 is inside "big", which starts at 6; the end, 9, is exclusive.
  EXPECT_EQ(p.getWordBoundary(7), (std::pair{6, 9}));
  EXPECT_EQ(p.getWordBoundary(0), (std::pair{0, 5}));
}

TEST(TextPainter, InvalidUtf8IsRepairedNotFatal) {
  // The bytes 0xff and 0xfe never occur in valid UTF-8. A length above 3 shows that the text after
  // them is not cut off.
  TextPainter p = laidOut(std::string("ok\xff\xfe") + "go");
  EXPECT_GT(p.width(), 0);
  EXPECT_GT(p.length(), 3);
}

TEST(TextPainter, PaintsInItsColor) {
  // A fully transparent colour keeps the text's place and draws nothing.
  struct Case {
    Color color;
    // The image has 100 * 40 = 4000 pixels, so for red only the lower bound matters, while the
    // transparent case must leave every pixel white.
    int minChanged, maxChanged;
  } cases[] = {{Colors::red, 200, 4000}, {Colors::red.withAlpha(0), 0, 0}};
  for (const Case& k : cases) {
    Image img = Image::blank(100, 40, Colors::white);
    {
      Canvas c(img);
      TextPainter p({.text = {.text = "\u2588\u2588", .style = {.fontFamily = "DejaVu Sans", .fontSize = 30.0, .color = k.color}}});
      p.layout();
      EXPECT_GT(p.width(), 0);
      p.paint(c, {0, 0});
    }
    int changed = 0;
    for (int x = 0; x < 100; ++x)
      for (int y = 0; y < 40; ++y)
        if (img.pixel(x, y) != Colors::white) ++changed;
    EXPECT_GE(changed, k.minChanged) << k.color.value;
    EXPECT_LE(changed, k.maxChanged) << k.color.value;
  }
}

}  // namespace
}  // namespace ui
