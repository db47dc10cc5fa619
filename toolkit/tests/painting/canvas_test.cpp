/*
 * Draws through Canvas into small in-memory images and checks single pixels, colours and
 * positions, plus path geometry, the shadow cache and PNG reading and writing. Most tests make a
 * white target, draw on it inside a block that ends the Canvas, and then read the pixels back.
 * Positions are given in logical units, which the target and the pixel reader both convert with
 * the same device pixel ratio. Blurred, blended and filtered results are compared within a
 * tolerance or against a reference image, flat colours exactly.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "toolkit/painting/box_decoration.h"
#include "toolkit/painting/canvas.h"

namespace ui {
namespace {

// A white 100x100 target at the given device pixel ratio.
Image target(double dpr = 1) {
  Image img = Image::blank(int(100 * dpr), int(100 * dpr), Colors::white);
  // With the device scale set, cairo maps logical units to pixels itself, so drawing code uses the
  // same coordinates at each ratio.
  cairo_surface_set_device_scale(img.surface(), dpr, dpr);
  return img;
}

// Takes logical coordinates and cuts the product to a whole pixel. The ratio must be the one the
// target was made with: at ratio 2, (15, 15) is pixel (30, 30).
Color at(const Image& img, double x, double y, double dpr = 1) {
  return img.pixel(int(x * dpr), int(y * dpr));
}

TEST(Canvas, FillsRectsAtDevicePixelRatio) {
  for (double dpr : {1.0, 2.0}) {
    Image img = target(dpr);
    {
      Canvas c(img);
      c.drawRect(Rect::fromLTWH(10, 10, 20, 20), Paint{.color = Colors::red});
    }
    EXPECT_EQ(at(img, 15, 15, dpr), Colors::red) << dpr;
    EXPECT_EQ(at(img, 35, 15, dpr), Colors::white) << dpr;
  }
}

TEST(Canvas, RoundedCornersAreTransparentOutsideTheArc) {
  Image img = target();
  {
    Canvas c(img);
    c.drawRRect(RRect::fromRectAndCorners(Rect::fromLTWH(0, 0, 100, 100), Radius::circular(40)),
                Paint{.color = Colors::blue});
  }
  // The arc's centre is (40, 40); the corner pixel is about 54 away from it, beyond the radius of
  // 40.
  EXPECT_EQ(at(img, 2, 2), Colors::white);    // round top left
  EXPECT_EQ(at(img, 98, 1), Colors::blue);    // square top right: no radius given
  EXPECT_EQ(at(img, 50, 50), Colors::blue);
}

TEST(Canvas, StrokesWithDashesLeaveGaps) {
  Image img = target();
  {
    Canvas c(img);
    c.drawLine({0, 50}, {100, 50}, Paint{.color = Colors::black, .strokeWidth = 4, .dashes = {10, 10}});
  }
  // The pattern begins with a dash at x = 0: drawn to 10, empty to 20, drawn to 30. The stroke is
  // 4 wide around y = 50, so y = 55 lies outside it.
  EXPECT_EQ(at(img, 5, 50), Colors::black);
  EXPECT_EQ(at(img, 15, 50), Colors::white);
  EXPECT_EQ(at(img, 25, 50), Colors::black);
  EXPECT_EQ(at(img, 5, 55), Colors::white);
}

TEST(Canvas, CirclesAndRoundCaps) {
  Image img = target();
  {
    Canvas c(img);
    c.drawCircle({50, 50}, 20, Paint{.color = Colors::green});
    c.drawLine({10, 90}, {30, 90}, Paint{.strokeWidth = 6, .strokeCap = StrokeCap::round});
  }
  EXPECT_EQ(at(img, 50, 50), Colors::green);
  // 22 from the centre, just past the radius of 20.
  EXPECT_EQ(at(img, 50, 72), Colors::white);
  // Half the stroke width is 3, so the cap reaches from the end point at x = 10 back to x = 7. The
  // paint names no colour, so this relies on black being the default.
  EXPECT_EQ(at(img, 8, 90), Colors::black);  // the cap reaches past the end point
}

TEST(Canvas, LinearGradientRunsBetweenItsColors) {
  Image img = target();
  {
    Canvas c(img);
    Rect r = Rect::fromLTWH(0, 0, 100, 100);
    // No begin or end is given: the checks rely on the gradient running from left to right by
    // default. shaderRect is the area over which the colours are spread.
    c.drawRect(r, Paint{.gradient = LinearGradient{.colors = {Colors::black, Colors::white}}, .shaderRect = r});
  }
  EXPECT_LT(at(img, 2, 50).red(), 20);
  EXPECT_GT(at(img, 98, 50).red(), 235);
  EXPECT_NEAR(at(img, 50, 50).red(), 128, 4);
}

TEST(Canvas, ClipsIntersectAndDifference) {
  Image img = target();
  {
    Canvas c(img);
    c.save();
    c.clipRect(Rect::fromLTWH(0, 0, 50, 100));
    // Acts on what the first clip left, so the fill covers the left half except a 10 by 10 hole at
    // (20, 20).
    c.clipRect(Rect::fromLTWH(20, 20, 10, 10), ClipOp::difference);
    c.drawColor(Colors::red);
    c.restore();
  }
  EXPECT_EQ(at(img, 10, 10), Colors::red);
  EXPECT_EQ(at(img, 25, 25), Colors::white);  // cut out
  EXPECT_EQ(at(img, 75, 10), Colors::white);  // outside the clip
}

TEST(Canvas, SaveLayerAppliesOpacityOnce) {
  Image img = target();
  {
    Canvas c(img);
    c.saveLayer(0.5);
    // Two overlapping opaque rects: a layer composites them as one, so the overlap is not darker.
    c.drawRect(Rect::fromLTWH(0, 0, 60, 60), Paint{.color = Colors::black});
    c.drawRect(Rect::fromLTWH(40, 40, 60, 60), Paint{.color = Colors::black});
    c.restore();
  }
  // Half-opaque black on white is about 128. Had each rect been blended on its own, the overlap
  // from 40 to 60 would be near 64.
  EXPECT_NEAR(at(img, 20, 20).red(), 128, 2);
  EXPECT_EQ(at(img, 50, 50), at(img, 20, 20));
  EXPECT_EQ(at(img, 90, 10), Colors::white);
}

TEST(Canvas, TransformsCompose) {
  Image img = target();
  {
    Canvas c(img);
    // The later call applies to the points first: 10 is scaled to 20, then moved to 70. The other
    // way round it would end at 120.
    c.translate(50, 50);
    c.scale(2, 2);
    c.drawRect(Rect::fromLTWH(0, 0, 10, 10), Paint{.color = Colors::blue});
    EXPECT_EQ(c.totalMatrix().transformPoint({10, 10}), (Offset{70, 70}));
  }
  EXPECT_EQ(at(img, 65, 65), Colors::blue);
  EXPECT_EQ(at(img, 75, 75), Colors::white);
}

TEST(Canvas, ShadowsBlurAndAreCached) {
  ShadowCache cache;
  Image img = target();
  {
    Canvas c(img, &cache);
    RRect card = RRect::fromRectAndRadius(Rect::fromLTWH(30, 30, 40, 40), Radius::circular(4));
    BoxShadow s{.color = Colors::black, .offset = {0, 4}, .blurRadius = 8};
    c.drawShadow(card, s);
    c.drawShadow(card.shift({1, 1}), s);  // same shape elsewhere: served from the cache
  }
  // Two shadows drawn, one miss: position is not part of what the cache compares.
  EXPECT_EQ(cache.misses(), 1u);
  EXPECT_EQ(cache.size(), 1u);
  // The card ends at y = 70 and the shadow is shifted down by 4, so y = 74 is on its edge, where
  // the blur is partly faded, and y = 95 is beyond its reach.
  Color inside = at(img, 50, 50), edge = at(img, 50, 74), far = at(img, 50, 95);
  EXPECT_LT(inside.red(), 40);
  EXPECT_GT(edge.red(), inside.red());  // fades out past the edge
  EXPECT_LT(edge.red(), 250);
  EXPECT_EQ(far, Colors::white);
}

TEST(Canvas, ShadowsAreKeptPerColourWithinTheByteBudget) {
  RRect card = RRect::fromRectAndRadius(Rect::fromLTWH(20, 20, 40, 40), Radius::circular(4));
  BoxShadow black{.color = Colors::black, .offset = {0, 1.5}, .blurRadius = 6};
  BoxShadow red = black;
  red.color = Color(0xFFFF0000);
  ShadowCache cache;
  Image img = target();
  {
    Canvas c(img, &cache);
    c.drawShadow(card, black);
    c.drawShadow(card.shift({0, 40.5}), red);  // same shape, another colour, at half a pixel
  }
  EXPECT_EQ(cache.size(), 2u);
  const Color first = at(img, 40, 40), second = at(img, 40, 80);
  // Equal channels mean grey or black, so no red has got into the first shadow.
  EXPECT_EQ(first.red(), first.blue());
  EXPECT_GT(second.red(), second.blue() + 100);  // not the black one served again

  // One shadow's worth of bytes: the older goes, the newest stays even when larger.
  ShadowCache small(64, cache.bytes() / 2);
  Image other = target();
  // No inner block here: only the cache is checked, not the pixels.
  Canvas c(other, &small);
  c.drawShadow(card, black);
  c.drawShadow(card, red);
  EXPECT_EQ(small.size(), 1u);
  c.drawShadow(card, red);
  // Black and red each missed once. The third draw finds red still cached, so the count stays at
  // 2; had the newest been dropped, it would be 3.
  EXPECT_EQ(small.misses(), 2u);
}

TEST(Canvas, DecorationPaintsBorderFillAndCircle) {
  Image img = target();
  {
    Canvas c(img);
    BoxDecoration d{.color = Colors::green, .border = Border::all(Colors::black, 4)};
    d.paint(c, Rect::fromLTWH(0, 0, 50, 50));
    BoxDecoration circle{.color = Colors::red, .shape = BoxShape::circle};
    circle.paint(c, Rect::fromLTWH(50, 50, 50, 50));
    // The first argument is the size of the box, the second a position inside it. (2, 2) is within
    // the square but about 32 from the centre, beyond the radius of 25.
    EXPECT_TRUE(circle.hitTest({50, 50}, {25, 25}));
    EXPECT_FALSE(circle.hitTest({50, 50}, {2, 2}));
  }
  // The border takes its 4 units from inside the rect, so x = 2 is border and not fill.
  EXPECT_EQ(at(img, 2, 25), Colors::black);
  EXPECT_EQ(at(img, 25, 25), Colors::green);
  EXPECT_EQ(at(img, 75, 75), Colors::red);
  EXPECT_EQ(at(img, 52, 52), Colors::white);
}

TEST(Canvas, ImagesDrawScaledAndRoundTripThroughPng) {
  Image src = Image::blank(2, 2, Colors::blue);
  Image img = target();
  {
    Canvas c(img);
    // Each source pixel becomes a 20 by 20 block. With FilterQuality::none the colours are not
    // blended, so an exact comparison works.
    c.drawImageRect(src, Rect::fromLTWH(0, 0, 2, 2), Rect::fromLTWH(10, 10, 40, 40), FilterQuality::none);
  }
  EXPECT_EQ(at(img, 45, 45), Colors::blue);
  EXPECT_EQ(at(img, 55, 55), Colors::white);

  auto path = std::filesystem::temp_directory_path() / "vellora_canvas_test.png";
  img.writePng(path);
  Image back = Image::fromPngFile(path);
  // Removed before the checks, so a failed assertion leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.pixel(45, 45), Colors::blue);
  // A missing file and bytes that are not a PNG both give an empty image that tests as false.
  EXPECT_FALSE(Image::fromPngFile("/nonexistent/x.png"));
  const std::uint8_t junk[] = {1, 2, 3};
  EXPECT_FALSE(Image::fromPngBytes(junk));
}

// 800 x 800: 1-unit black and white stripes on the left, a red to blue ramp on the right.
Image stripesAndRamp() {
  Image img = Image::blank(800, 800, Colors::white);
  Canvas c(img);
  // Every even column is black and every odd one white, so a reduction that picks single columns
  // shows one of the two, while a proper average gives about 128.
  for (int x = 0; x < 400; x += 2) c.drawRect(Rect::fromLTWH(x, 0, 1, 800), Paint{.color = Colors::black});
  c.drawRect(Rect::fromLTWH(400, 0, 400, 800),
             Paint{.gradient = LinearGradient{.begin = Alignment::centerLeft(), .end = Alignment::centerRight(),
                                              .colors = {Colors::red, Colors::blue}},
                   .shaderRect = Rect::fromLTWH(400, 0, 400, 800)});
  return img;
}

TEST(Canvas, ImagesDrawnMuchSmallerLookAsIfFilteredFromTheWholeImage) {
  const Image source = stripesAndRamp();
  // The whole image filtered straight into 100 x 100 pixels: what each case must show.
  Image reference = Image::blank(100, 100, Colors::white);
  {
    // Drawn with cairo directly, so the reference does not depend on the Canvas code under test.
    cairo_t* cr = cairo_create(reference.surface());
    cairo_scale(cr, 100.0 / 800, 100.0 / 800);
    cairo_set_source_surface(cr, source.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  struct Case {
    const char* what;
    std::function<Image()> draw;  // 100 x 100 pixels
  };
  const Rect all = Rect::fromLTWH(0, 0, 800, 800);
  // Each case reduces the source by 8 in all, but splits the factor differently between
  // destination rect, pixel ratio and transform: 50 units at ratio 2, or 400 units scaled by 0.25,
  // both come to 100 pixels.
  const std::vector<Case> cases = {
      {"an eighth", [&] {
         Image img = target();
         Canvas(img).drawImageRect(source, all, Rect::fromLTWH(0, 0, 100, 100));
         return img;
       }},
      {"at pixel ratio 2", [&] {
         Image img = target(2);
         Canvas(img).drawImageRect(source, all, Rect::fromLTWH(0, 0, 50, 50));
         return img;
       }},
      {"through a transform", [&] {
         Image img = target();
         Canvas c(img);
         c.scale(0.25, 0.25);
         c.drawImageRect(source, all, Rect::fromLTWH(0, 0, 400, 400));
         return img;
       }},
      {"recorded, shown at pixel ratio 2", [&] {
         cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
         cairo_t* rc = cairo_create(recording);
         {
           // Inside its own block so that the Canvas ends before its cairo context is destroyed.
           Canvas c(rc);
           // A recording surface has no pixels, so the canvas is told the scale at which the
           // recording will later be shown; it matches the cairo_scale of 2 below.
           c.setPixelScale(2);
           c.drawImageRect(source, all, Rect::fromLTWH(0, 0, 50, 50));
         }
         cairo_destroy(rc);
         Image img = target();
         cairo_t* cr = cairo_create(img.surface());
         cairo_scale(cr, 2, 2);
         cairo_set_source_surface(cr, recording, 0, 0);
         cairo_paint(cr);
         cairo_destroy(cr);
         cairo_surface_destroy(recording);
         return img;
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const Image drawn = test.draw();
    int worst = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        const Color p = drawn.pixel(x, y), q = reference.pixel(x, y);
        // The largest difference in a single channel over all pixels, so one bad spot fails the
        // case even when the average is good.
        worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
      }
    }
    EXPECT_LE(worst, 12);
    EXPECT_NEAR(drawn.pixel(20, 50).red(), 128, 8);  // the stripes averaged, not aliased
  }
}

TEST(Canvas, AnImageDrawnIntoIsDrawnSmallerWithItsNewPixels) {
  Image source = Image::blank(800, 800, Colors::white);
  const Rect all = Rect::fromLTWH(0, 0, 800, 800);
  Image first = target();
  Canvas(first).drawImageRect(source, all, Rect::fromLTWH(0, 0, 100, 100));
  EXPECT_EQ(first.pixel(50, 50), Colors::white);
  // Changes the source after it has been drawn reduced once. If a smaller copy made for the first
  // draw were used again, the second target would come out white.
  Canvas(source).drawColor(Colors::red);
  Image second = target();
  Canvas(second).drawImageRect(source, all, Rect::fromLTWH(0, 0, 100, 100));
  EXPECT_EQ(second.pixel(50, 50), Colors::red);
}

TEST(Canvas, PathsReportBoundsAndContainment) {
  Path p;
  p.moveTo(0, 0);
  p.lineTo(20, 0);
  p.quadraticBezierTo(20, 20, 0, 20);
  p.close();
  Rect b = p.getBounds();
  EXPECT_DOUBLE_EQ(b.left, 0);
  EXPECT_DOUBLE_EQ(b.bottom, 20);
  EXPECT_TRUE(p.contains({5, 5}));
  // Inside the bounds but outside the curve, which passes through (15, 15) halfway between its
  // ends.
  EXPECT_FALSE(p.contains({19, 19}));
  Path ring;
  ring.addOval(Rect::fromLTWH(0, 0, 40, 40));
  ring.addOval(Rect::fromLTWH(10, 10, 20, 20));
  // With even-odd filling a point inside both ovals counts as outside, so the inner one becomes a
  // hole. (5, 20) is inside the outer oval only.
  ring.fillType = PathFillType::evenOdd;
  EXPECT_FALSE(ring.contains({20, 20}));
  EXPECT_TRUE(ring.contains({5, 20}));
}

}  // namespace
}  // namespace ui
