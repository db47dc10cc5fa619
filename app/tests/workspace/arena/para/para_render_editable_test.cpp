// The paragraph's render object without widgets: its size, the caret and selection it paints over
// the engine's glyphs (read from what it painted), the handles' anchors, the caret's snapping to
// device pixels and what repaints or relays out; and the text painter's caret lookups.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>

#include "app/tests/workspace/arena/para/para_editing_fixture.h"
#include "toolkit/testing/golden.h"

namespace vellora {
namespace {

using testing::ParaEditingTest;
using testing::ScriptedParagraph;
using Kind = ParaPaintedShape::Kind;
using ui::TextAffinity;

// Checks the render object against positions worked out by hand: the scripted engine's glyphs have
// fixed sizes, so an expected place is a multiple of kW, kH or kLine, scaled by the fixture's zoom
// z. A test lays out its text with surface(), changes a selection, a setter or the paragraph, and
// compares the painted shapes or a returned rectangle. Tests that call surface() in a loop reset
// the shared paragraph first, so that one case can't leak into the next. The last test paints the
// object into an image instead and compares that with stored files.
constexpr double kH = ScriptedParagraph::kHeight, kW = ScriptedParagraph::kAdvance;
// The step from one line's top to the next. Boxes are only kH high, so the leading stays uncovered
// between them: at 20 and 4, the second line's glyphs reach from 24 to 44.
constexpr double kLine = ScriptedParagraph::kHeight + ScriptedParagraph::kLeading;

// Adds nothing to the fixture; z, paragraph, para, harness, the layer links and the recorded
// carets are all inherited.
class ParaRenderEditableTest : public ParaEditingTest {};

TEST_F(ParaRenderEditableTest, SizeIsTheBlockAtTheZoomPlusTheCaretMargin) {
  // The zoomed block is rounded up first and the margin added afterwards, so the margin is the
  // same at any zoom. It widens the size by 3 but the maximum intrinsic width by 2, and the
  // minimum not at all.
  ParaRenderEditable& e = surface(u"abc");
  // The block is 300 by 60 page units.
  EXPECT_EQ(e.size(), (ui::Size{std::ceil(300 * z) + 3, std::ceil(60 * z)}));
  EXPECT_EQ(e.preferredLineHeight(), kH * z);
  EXPECT_EQ(e.getDistanceToActualBaseline(ui::TextBaseline::alphabetic), ScriptedParagraph::kAscent * z);
  EXPECT_EQ(e.getMinIntrinsicWidth(100), std::ceil(300 * z));
  EXPECT_EQ(e.getMaxIntrinsicWidth(100), std::ceil(300 * z) + 2);
}

// Each code unit advances by kW, so offset 3 behind "a" and a surrogate pair stands at 3 * kW.
// Affinity matters at a line break: at offset 3 of "ab\ncd", downstream takes the top of "c" at
// kLine (24), while upstream takes the bottom of the break's own box at kH (20), without the
// leading.
TEST_F(ParaRenderEditableTest, TextPainterCaretMetrics) {
  struct Case {
    const char* name;
    std::u16string text;
    ui::TextPosition position;
    ui::Offset offset;                 // in page units
    // Empty means that no glyph was found to take a height from, which differs from a height of
    // zero.
    std::optional<double> fullHeight;  // in page units
  } cases[] = {
      {"empty text: no glyph either side", u"", {0}, {0, 0}, std::nullopt},
      {"before a glyph", u"abc", {1}, {kW, 0}, kH},
      {"after the last glyph", u"abc", {3}, {3 * kW, 0}, kH},
      {"upstream of a glyph prefers the one before", u"abc", {1, TextAffinity::upstream}, {kW, 0}, kH},
      {"after a final line feed: the next line's start", u"ab\n", {3}, {0, kH}, kH},
      {"after an inner line feed, downstream: the next glyph", u"ab\ncd", {3}, {0, kLine}, kH},
      {"after an inner line feed, upstream: below the break", u"ab\ncd", {3, TextAffinity::upstream}, {0, kH}, kH},
      {"inside a surrogate pair's search", u"a\U0001F600b", {1}, {kW, 0}, kH},
      {"after a surrogate pair, upstream", u"a\U0001F600b", {3, TextAffinity::upstream}, {3 * kW, 0}, kH},
      {"before a zero-width joiner, upstream", u"a\u200Db", {1, TextAffinity::upstream}, {kW, 0}, kH},
      {"after a direction mark, upstream", u"\u200Eab", {1, TextAffinity::upstream}, {kW, 0}, kH},
      {"past the engine's glyphs: the engine's end", u"ab", {9}, {2 * kW, 0}, kH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    paragraph = {};
    ParaRenderEditable& e = surface(c.text);
    const ParaTextPainter::CaretMetrics metrics = e.textPainter().caretMetrics(c.position);
    EXPECT_EQ(metrics.offset, (ui::Offset{c.offset.dx * z, c.offset.dy * z}));
    // Only a height that exists is scaled; a missing one must stay missing.
    EXPECT_EQ(metrics.fullHeight, c.fullHeight ? std::optional(*c.fullHeight * z) : std::nullopt);
  }
}

TEST_F(ParaRenderEditableTest, TextPainterStopsSearchingWhereTheEngineHasNoGlyphs) {
  // Local text ahead of the engine (an emoji typed, its edit unanswered): the search for the pair's
  // boxes widens and gives up, and the caret stands after the engine's last glyph.
  ParaRenderEditable& e = surface(u"ab", ParaSelection::collapsed(2));
  holdEdits();
  type(u"\U0001F600");
  // The local text has to be 4 units long while the engine still knows 2 glyphs, or the lookup at
  // offset 4 would not reach past them.
  ASSERT_EQ(para->value().text, u"ab\U0001F600");
  const ParaTextPainter::CaretMetrics metrics = e.textPainter().caretMetrics({4});
  EXPECT_EQ(metrics.offset, (ui::Offset{2 * kW * z, 0}));
  // Stepping goes by the local text and not by the glyphs: from 2 it passes both halves of the
  // pair to 4, and back again. At either end of the text there is no further offset.
  EXPECT_EQ(e.textPainter().getOffsetAfter(2), 4);
  EXPECT_EQ(e.textPainter().getOffsetBefore(4), 2);
  EXPECT_EQ(e.textPainter().getOffsetAfter(4), std::nullopt);
  EXPECT_EQ(e.textPainter().getOffsetBefore(0), std::nullopt);

  // Without any line the engine answers no boxes: every lookup ends, at the block's corner.
  para->handleReply(ui::Json::parse(R"({"props": {"rect": [100, 200, 400, 260]}, "para": {"delta": {"lines": []}}})"));
  // These are all the offsets of the 4-unit local text, both ends included, so neither search
  // direction may rely on finding a box.
  for (int offset : {0, 1, 2, 3, 4}) {
    for (TextAffinity affinity : {TextAffinity::downstream, TextAffinity::upstream}) {
      const ParaTextPainter::CaretMetrics none = e.textPainter().caretMetrics({offset, affinity});
      EXPECT_EQ(none.offset, ui::Offset{});
      EXPECT_FALSE(none.fullHeight.has_value());
    }
  }
}

TEST_F(ParaRenderEditableTest, CaretGeometry) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::pair<int, int>> wrap;  // soft-wrapped lines; none: the engine's own
    ParaSelection caret;
    ui::Rect rect;  // in page units, before the 2 above the glyph
    // Chooses between two calculations below: a caret beside a glyph is moved up by 2 and keeps
    // the glyph's height, while the empty paragraph's caret stays at the top and is 2 taller.
    bool besideGlyph;
  } cases[] = {
      {"empty paragraph: the prototype at the corner", u"", {}, ParaSelection::collapsed(0), {0, 0, 0, kH + 2}, false},
      {"after the final line feed: the start of the next line", u"ab\n", {}, ParaSelection::collapsed(3),
       {0, kH, 0, 2 * kH}, true},
      {"soft line end downstream: before the next line's first glyph", u"abcdef", {{0, 3}, {3, 6}},
       ParaSelection::collapsed(3), {0, kLine, 0, kLine + kH}, true},
      {"soft line end upstream: after the ending line's last glyph", u"abcdef", {{0, 3}, {3, 6}},
       ParaSelection::collapsed(3, TextAffinity::upstream), {3 * kW, 0, 3 * kW, kH}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    paragraph = {};
    ParaRenderEditable& e = surface(c.text);
    // The soft lines must be in place before the caret is painted; on the engine's own single
    // line, both affinities of offset 3 would give the same place.
    if (!c.wrap.empty()) wrap(c.wrap);
    e.setSelection(c.caret);
    // Hides the fixture's member of the same name, which holds the rectangles reported to the
    // owner; that is why the comparison below needs this->carets.
    const std::vector<ui::Rect> carets = shapes(Kind::caret);
    ASSERT_EQ(carets.size(), 1u);
    // The 2 is taken off after zooming, so it does not grow with the text. At a zoom of 1.5, the
    // second soft line's caret would start at 24 * 1.5 - 2 = 34.
    const double top = c.rect.top * z - (c.besideGlyph ? 2 : 0);
    const double height = c.besideGlyph ? c.rect.height() * z : kH * z + 2;
    EXPECT_NEAR(carets[0].left, c.rect.left * z, 1e-9);
    EXPECT_NEAR(carets[0].top, std::round(top), 1e-9);  // snapped at ratio 1
    EXPECT_NEAR(carets[0].width(), 2, 1e-9);
    EXPECT_NEAR(carets[0].height(), height, 1e-9);
    EXPECT_EQ(e.lastCaretRect(), carets[0]);
    EXPECT_EQ(carets.back(), this->carets.back()) << "the owner hears of the caret's rectangle";
    EXPECT_TRUE(shapes(Kind::selection).empty());
  }
  // The handles' anchor of the empty paragraph: below the caret's line.
  paragraph = {};
  ParaRenderEditable& e = surface(u"");
  // A collapsed selection yields one anchor, not two. It lies at kH * z, so the 2 added to the
  // painted caret's height does not move the handle.
  const std::vector<ParaSelectionPoint> points = e.getEndpointsForSelection(ui::TextSelection::collapsed(0), TextAffinity::downstream);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].point, (ui::Offset{0, kH * z}));
}

TEST_F(ParaRenderEditableTest, AHiddenCaretIsNotPaintedAndARangeShowsNoCaret) {
  ParaRenderEditable& e = surface(u"abc", ParaSelection::collapsed(1));
  EXPECT_EQ(shapes(Kind::caret).size(), 1u);
  showCursor->setValue(false);
  EXPECT_TRUE(harness->owner().needsPaint()) << "the blink repaints";
  EXPECT_TRUE(shapes(Kind::caret).empty());
  // Shown again first, so that the range is the only reason left for the caret to be absent.
  showCursor->setValue(true);
  e.setSelection({{0, 2}});
  EXPECT_TRUE(shapes(Kind::caret).empty());
  EXPECT_EQ(shapes(Kind::selection).size(), 1u);
}

TEST_F(ParaRenderEditableTest, OneSelectionBoxPerLine) {
  // "abc\n", "def\n", "ghi": from "b" to "h".
  ParaRenderEditable& e = surface(u"abc\ndef\nghi", {{1, 9}});
  const std::vector<ui::Rect> boxes = shapes(Kind::selection);
  // The break counts as a glyph kW wide. Range 1 to 9 splits into units 1 to 4, 4 to 8 and 8 to 9,
  // which gives x from 10 to 40, 0 to 40 and 0 to 10 before zooming.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], ui::Rect::fromLTRB(kW * z, 0, 4 * kW * z, kH * z)) << "partial first line, its break included";
  EXPECT_EQ(boxes[1], ui::Rect::fromLTRB(0, kLine * z, 4 * kW * z, (kLine + kH) * z)) << "the whole middle line";
  EXPECT_EQ(boxes[2], ui::Rect::fromLTRB(0, 2 * kLine * z, kW * z, (2 * kLine + kH) * z)) << "partial last line";
  for (const ParaPaintedShape& shape : e.paintedShapes()) EXPECT_EQ(shape.color, e.selectionColor());

  const std::vector<ParaSelectionPoint> points = e.getEndpointsForSelection(e.selection(), TextAffinity::downstream);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].point, (ui::Offset{boxes[0].left, boxes[0].bottom}));
  EXPECT_EQ(points[1].point, (ui::Offset{boxes[2].right, boxes[2].bottom}));
  // The composing rectangle is the union of the line boxes, so it also covers "a", which is
  // outside the range. An empty range has no rectangle.
  EXPECT_EQ(e.getRectForComposingRange({1, 9}), boxes[0].expandToInclude(boxes[1]).expandToInclude(boxes[2]));
  EXPECT_EQ(e.getRectForComposingRange({3, 3}), std::nullopt);
}

TEST_F(ParaRenderEditableTest, HandleAnchorsAreClampedIntoTheBox) {
  struct Clamp {
    // A limit that is not finite and positive gives 0, and so does a value that is not finite:
    // infinity into 10 is 0, not 10.
    double value, limit, expected;
  } clamps[] = {{5, 10, 5},   {-1, 10, 0}, {15, 10, 10}, {NAN, 10, 0}, {INFINITY, 10, 0},
                {5, 0, 0},    {5, -3, 0},  {5, NAN, 0},  {5, INFINITY, 0}};
  for (const Clamp& c : clamps) {
    EXPECT_EQ(ParaRenderEditable::clampInto(c.value, c.limit), c.expected) << c.value << " into " << c.limit;
  }

  // Lower on the window than the box is high.
  ParaRenderEditable& e = surface(u"abc\ndef", {{1, 6}}, {40, 300});
  // Maps the link's origin to the window, which is where a handle following it would stand. The
  // link has a leader only after painting.
  auto anchor = [](const ui::LayerLink& link) { return link.leaderTransform().transformPoint({}); };
  paint();
  ASSERT_TRUE(startLink->hasLeader());
  ASSERT_TRUE(endLink->hasLeader());
  // Offset 1 is one glyph in on the first line; offset 6 is two glyphs in on the second. Both
  // anchors take their line's bottom.
  EXPECT_EQ(anchor(*startLink), (ui::Offset{40 + kW * z, 300 + kH * z}));
  EXPECT_EQ(anchor(*endLink), (ui::Offset{40 + 2 * kW * z, 300 + (kLine + kH) * z}));
  EXPECT_TRUE(e.selectionStartVisible().value()) << "wherever the box lies on the window";
  EXPECT_TRUE(e.selectionEndVisible().value());

  // A box squeezed to no width anchors both handles at its left edge.
  e.parent()->removeChild(&e);
  auto* squeeze = harness->make<ui::RenderConstrainedBox>(ui::BoxConstraints::tight({0, 20}));
  // Aligned to the top left, the squeezed box starts at the window's origin, so the anchors below
  // can be read as positions within the box.
  auto* aligned = harness->make<ui::RenderPositionedBox>(ui::RenderPositionedBox::Config{.alignment = ui::Alignment::topLeft()});
  squeeze->setChildren({&e});
  aligned->setChildren({squeeze});
  harness->mount(aligned);
  ASSERT_EQ(e.size(), (ui::Size{0, 20}));
  paint();
  EXPECT_EQ(anchor(*startLink).dx, 0);
  EXPECT_EQ(anchor(*endLink).dx, 0);
  EXPECT_EQ(anchor(*endLink).dy, 20) << "and the end below it at its bottom";
  // Visibility goes by where the ends really lie, at kW and 2 * kW, not by the clamped anchors,
  // which would count as inside.
  EXPECT_FALSE(e.selectionStartVisible().value()) << "both ends lie right of the box: their handles hide";
  EXPECT_FALSE(e.selectionEndVisible().value());
}

// The fractional window position gives the snapping something to do. At a zoom of 1 the caret
// would belong at 20.3: ratio 1 moves it to 20, ratio 2 to 20.5, which is pixel 41.
TEST_F(ParaRenderEditableTest, TheCaretSnapsToDevicePixels) {
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    paragraph = {};
    ParaRenderEditable& e = surface(u"abc", ParaSelection::collapsed(1), {10.3, 5.2}, ratio);
    const std::vector<ui::Rect> carets = shapes(Kind::caret);
    ASSERT_EQ(carets.size(), 1u);
    const ui::Offset global = carets[0].topLeft();  // painted in window coordinates
    EXPECT_NEAR(global.dx * ratio, std::round(global.dx * ratio), 1e-9);
    EXPECT_NEAR(global.dy * ratio, std::round(global.dy * ratio), 1e-9);
    EXPECT_NEAR(global.dx, 10.3 + kW * z, 0.5 / ratio) << "the nearest device pixel";
    const ui::Rect local = e.getLocalRectForCaret({1});
    // The rectangle is local, but its corner must fall on a whole pixel once mapped to the window;
    // rounding the local value alone would miss that at 10.3.
    const ui::Offset corner = e.localToGlobal(local.topLeft());
    EXPECT_NEAR(corner.dx * ratio, std::round(corner.dx * ratio), 1e-9);
    EXPECT_NEAR(local.height(), kH * z, 1e-9) << "the caret rectangle for the input method has the line's height";
  }
}

TEST_F(ParaRenderEditableTest, WhatRepaintsAndWhatRelayouts) {
  ParaRenderEditable& e = surface(u"abc", ParaSelection::collapsed(1));
  // Clears both flags, so that a flag found set later comes from the setter just called. The
  // paint() calls between the steps do the same.
  paint();
  ASSERT_FALSE(e.needsLayout());
  ASSERT_FALSE(harness->owner().needsPaint());

  // Every blink tick rewrites the caret's colour: a repaint, never a relayout.
  e.setCursorColor(ui::Color(0xFF00FF00u));
  EXPECT_FALSE(e.needsLayout());
  EXPECT_TRUE(harness->owner().needsPaint());
  EXPECT_EQ(paint().back().color, ui::Color(0xFF00FF00u));
  e.setSelectionColor(ui::Color(0x66FF0000u));
  EXPECT_FALSE(e.needsLayout());
  EXPECT_TRUE(harness->owner().needsPaint());
  paint();

  e.setCursorOffset(ui::Offset{1, 0});
  EXPECT_TRUE(e.needsLayout());
  paint();
  e.setDevicePixelRatio(2);
  EXPECT_TRUE(e.needsLayout());
  paint();
  e.setCursorWidth(5);
  EXPECT_FALSE(e.needsLayout()) << "the caret stays 2 wide";
  EXPECT_EQ(e.cursorWidth(), 2);

  // A change of the paragraph is a new layout.
  type(u"x");
  app.pump();
  EXPECT_TRUE(e.needsLayout());
}

// The block drawn as the engine's glyph boxes in grey, and the object painted over it.
ui::Image renderOverGlyphs(ParaRenderEditable& e, double ratio) {
  const ui::Size size = e.size();
  // The image is sized in device pixels, rounded up so that a fractional edge isn't cut off; the
  // device scale then lets the drawing below use logical units.
  ui::Image image = ui::Image::blank(static_cast<int>(std::ceil(size.width * ratio)),
                                     static_cast<int>(std::ceil(size.height * ratio)), ui::Colors::white);
  cairo_surface_set_device_scale(image.surface(), ratio, ratio);
  {
    // The inner scope ends the canvas before the image is returned.
    ui::Canvas canvas(image);
    const ui::Paint glyph{.color = ui::Color(0xFFBBBBBBu), .style = ui::PaintingStyle::stroke};
    const int n = static_cast<int>(e.para().backend().glyphs().size());
    for (int i = 0; i < n; ++i) {
      // Shrunk by 1 on each side, so that the outlines of neighbouring glyphs stay apart.
      for (const ui::TextBox& box : e.para().getBoxesForRange(i, i + 1)) canvas.drawRect(box.toRect().deflate(1), glyph);
    }
    ui::PaintingContext context(canvas);
    // Painted after the glyphs, so that selection and caret lie on top, and at offset zero, so
    // that the block's corner is the image's corner.
    e.paint(context, {});
  }
  return image;
}

TEST_F(ParaRenderEditableTest, GoldenImagesOfASelectionAndACaret) {
  const char* root = std::getenv("VELLORA_SOURCE_DIR");
  // Stops here when the variable is unset, because the path below can't be built from a null
  // pointer.
  ASSERT_NE(root, nullptr) << "VELLORA_SOURCE_DIR names the source tree";
  struct Scene {
    const char* name;
    ParaSelection selection;
  } scenes[] = {{"selection", {{1, 9}}}, {"caret", ParaSelection::collapsed(5)}};
  for (double ratio : {1.0, 2.0}) {
    for (const Scene& scene : scenes) {
      SCOPED_TRACE(std::string(scene.name) + " at " + std::to_string(ratio));
      paragraph = {};
      ParaRenderEditable& e = surface(u"abc\ndef\nghi", scene.selection, {}, ratio);
      // Two scenes at two ratios make four files, such as para_caret_2x.png; the cast keeps
      // decimals out of the name.
      const std::string file = std::string("para_") + scene.name + "_" + std::to_string(static_cast<int>(ratio)) + "x.png";
      const ui::GoldenResult result = ui::compareWithGolden(
          renderOverGlyphs(e, ratio), std::filesystem::path(root) / "app/tests/workspace/arena/para/goldens" / file);
      EXPECT_TRUE(result) << result.message;
    }
  }
}

}  // namespace
}  // namespace vellora
