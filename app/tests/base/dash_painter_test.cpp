/*
 * Checks the dashed border painter on real pixels: the shape it outlines, where its dashes fall
 * and when it asks to be repainted. Painting tests go through `paintDashes`, which shifts the
 * painting area by 10 both ways, and then probe single points with `inked`. A point on the outline
 * is therefore found at its own coordinates plus 10.
 */
#include "app/base/dash_painter.h"

#include <gtest/gtest.h>

#include "toolkit/painting/canvas.h"

namespace vellora {
namespace {

constexpr ui::Color kInk{0xFFFF0000};

// Paints on a 60 x 40 image with the painting area at (10, 10).
ui::Image paintDashes(DashPainter::Props props, ui::Size size) {
  // The margin of 10 around the 40 x 20 area keeps the outer half of the stroke on the image,
  // since a stroke is centred on its outline.
  ui::Image image = ui::Image::blank(60, 40);
  ui::Canvas canvas(image);
  canvas.translate(10, 10);
  DashPainter(std::move(props)).paint(canvas, size);
  return image;
}

// Asks for more than half coverage, so the faint pixels of a smoothed edge do not count as drawn.
bool inked(const ui::Image& image, int x, int y) { return image.pixel(x, y).alpha() > 128; }

TEST(DashPainterTest, OutlinesFitThePaintingArea) {
  struct Case {
    BorderType type;
    ui::Rect bounds;
  };
  // The circle takes the shorter side as its diameter and is centred: on 40 x 20 it is 20 wide and
  // starts at (40 - 20) / 2 = 10, so it spans 10 to 30. The other shapes fill the area.
  for (const Case& c : {Case{BorderType::Rect, {0, 0, 40, 20}}, Case{BorderType::RRect, {0, 0, 40, 20}},
                        Case{BorderType::Oval, {0, 0, 40, 20}}, Case{BorderType::Circle, {10, 0, 30, 20}}}) {
    EXPECT_EQ(DashPainter::outline(c.type, ui::Radius::circular(4), {40, 20}).getBounds(), c.bounds)
        << static_cast<int>(c.type);
  }
}

TEST(DashPainterTest, ACircleOnAWideAreaIsCentred) {
  // An empty pattern gives an unbroken outline.
  const ui::Image image = paintDashes({.strokeWidth = 2, .dashPattern = {}, .color = kInk,
                                       .borderType = BorderType::Circle},
                                      {40, 20});
  EXPECT_TRUE(inked(image, 30, 10));   // top of the circle, centred at x 20 + 10
  EXPECT_TRUE(inked(image, 20, 20));   // its left edge
  EXPECT_TRUE(inked(image, 40, 20));   // its right edge
  EXPECT_FALSE(inked(image, 12, 20));  // the area's left edge is not part of it
  EXPECT_FALSE(inked(image, 30, 20));  // nor its centre
}

TEST(DashPainterTest, DashesAlternateAlongTheOutlineFromItsStart) {
  const ui::Image image = paintDashes({.strokeWidth = 2, .dashPattern = {4, 4}, .color = kInk,
                                       .borderType = BorderType::Rect},
                                      {40, 20});
  // The top edge runs from (10, 10) to the right: 4 drawn, 4 skipped, ...
  EXPECT_TRUE(inked(image, 11, 10));
  // Pixel 15 is 5 along the edge, in the gap from 4 to 8. Pixel 19 is 9 along, in the dash from 8
  // to 12, and 23 is 13 along, in the next gap.
  EXPECT_FALSE(inked(image, 15, 10));
  EXPECT_TRUE(inked(image, 19, 10));
  EXPECT_FALSE(inked(image, 23, 10));
}

TEST(DashPainterTest, APatternCarriesOnAroundCornersAndEndsWithTheOutline) {
  // 50 drawn: the top edge (40) and 10 of the right edge; then 100 skipped, the outline's end.
  const ui::Image image = paintDashes({.strokeWidth = 2, .dashPattern = {50, 100}, .color = kInk,
                                       .borderType = BorderType::Rect},
                                      {40, 20});
  EXPECT_TRUE(inked(image, 30, 10));
  // This point is 40 + 5 = 45 along the outline, still within the dash of 50. The next one, at 40
  // + 15 = 55, is past it. The outline is 120 long, so the gap would end at 150 and no second dash
  // begins.
  EXPECT_TRUE(inked(image, 50, 15));
  EXPECT_FALSE(inked(image, 50, 25));
  EXPECT_FALSE(inked(image, 30, 30));
  EXPECT_FALSE(inked(image, 10, 20));
}

TEST(DashPainterTest, APatternThatCannotAdvanceDrawsNothing) {
  // Stepping by {0, 0} would never reach the outline's end. {4, -1} does have a positive sum, yet
  // a negative entry alone is enough to draw nothing.
  for (const std::vector<double>& pattern : {std::vector<double>{0, 0}, std::vector<double>{4, -1}}) {
    const ui::Image image = paintDashes({.dashPattern = pattern, .color = kInk}, {40, 20});
    for (int x = 0; x < 60; ++x)
      for (int y = 0; y < 40; ++y) ASSERT_FALSE(inked(image, x, y)) << x << "," << y;
  }
}

TEST(DashPainterTest, RepaintsOnlyForADifferentLook) {
  DashPainter a({.strokeWidth = 1, .dashPattern = {4, 4}});
  // Two separate painters with equal settings need no repaint, so the pattern is compared by its
  // contents. A change of either the pattern or the shape does call for one.
  EXPECT_FALSE(DashPainter({.strokeWidth = 1, .dashPattern = {4, 4}}).shouldRepaint(a));
  EXPECT_TRUE(DashPainter({.strokeWidth = 1, .dashPattern = {4, 2}}).shouldRepaint(a));
  EXPECT_TRUE(DashPainter({.strokeWidth = 1, .dashPattern = {4, 4}, .borderType = BorderType::Oval}).shouldRepaint(a));
}

}  // namespace
}  // namespace vellora
