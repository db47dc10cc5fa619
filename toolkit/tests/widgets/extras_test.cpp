// Layout and painting extras: stepped intrinsic width, quarter turns, text backgrounds and
// decoration colours, image encoding and header-only image sizes.
#include <gtest/gtest.h>

#include <cairo.h>

#include "toolkit/painting/image_decoder.h"
#include "toolkit/painting/image_encoder.h"
#include "toolkit/painting/image_size.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/intrinsic.h"
#include "toolkit/widgets/text.h"

namespace ui {
namespace {

// Align lets the child take its own size and puts it at the origin, so sizes are not forced to the
// surface's and the child's coordinates are also the surface's. The pixel reads and taps below
// depend on that.
WidgetRef topLeft(WidgetRef child) { return Align({.alignment = Alignment::topLeft(), .child = std::move(child)}); }

// The wider child, 50 by itself, sets the intrinsic width, and a step rounds it up to a multiple:
// 50 / 8 is over 6, so 7 steps give 56. An exact multiple such as 56 stays, and 1 still takes one
// whole step of 8.
TEST(IntrinsicWidthTest, TakesTheChildsWidthRoundedUpToTheStep) {
  struct Case {
    double childWidth;
    std::optional<double> step;
    double expected;
  };
  // The last case meets the surface's limit: 790 would round up to 792, but the surface is 400
  // wide and that bound wins over the step.
  for (Case c : {Case{50, std::nullopt, 50}, Case{50, 8, 56}, Case{56, 8, 56}, Case{1, 8, 8}, Case{790, 8, 400}}) {
    // A case without a step shows as step 0 in the trace.
    SCOPED_TRACE(testing::Message() << c.childWidth << " step " << c.step.value_or(0));
    WidgetTester t({.size = {400, 300}});
    // A column stretches its children to its width, which the intrinsic width sets.
    t.pumpWidget(topLeft(IntrinsicWidth({.stepWidth = c.step,
                                         .child = Column({.mainAxisSize = MainAxisSize::min,
                                                          .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                          .children = {SizedBox({.width = c.childWidth, .height = 10}),
                                                                       SizedBox({.height = 10, .key = ValueKey(2)})}}),
                                         .key = ValueKey(1)})));
    EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))).width, c.expected);
    // This box sets no width of its own, so its width can only come from the column's stretching.
    EXPECT_EQ(t.getSize(find::byKey(ValueKey(2))).width, c.expected) << "the narrow child stretched to it";
  }
}

// The row is 100 of black followed by 50 of nothing, 150 x 40 in all. The uneven halves make the
// direction of a turn visible, not just the swapped size.
TEST(RotatedBoxTest, AQuarterTurnSwapsTheSizeAndTurnsPaintingAndHits) {
  WidgetTester t({.size = {300, 300}});
  int taps = 0;
  // Pumps the same tree with just the turns changed, so each later call updates the render object
  // in place and must lay it out and paint it again.
  auto show = [&](int turns) {
    t.pumpWidget(topLeft(RotatedBox(
        {.quarterTurns = turns,
         .child = GestureDetector({.onTap = [&] { ++taps; },
                                   .child = Row({.mainAxisSize = MainAxisSize::min,
                                                 .children = {Container({.color = Colors::black, .width = 100, .height = 40}),
                                                              SizedBox({.width = 50, .height = 40})}})}),
         .key = ValueKey(1)})));
  };
  show(0);
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))), (Size{150, 40}));
  show(1);
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))), (Size{40, 150}));
  const Image image = t.renderImage();
  // Turned clockwise, the black start of the row is at the top.
  EXPECT_EQ(image.pixel(20, 50), Colors::black);
  // The black part now covers y from 0 to 100, so y = 130 falls in the empty end of the row.
  EXPECT_NE(image.pixel(20, 130), Colors::black);
  // The point (20, 50) turns back to (50, 20) in the row, inside the black part. Without the turn,
  // y = 50 would lie below a box 40 high and the tap would miss.
  t.tapAt({20, 50});
  EXPECT_EQ(taps, 1);
  show(5);  // the same as one turn
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))), (Size{40, 150}));
  // After a half turn the black covers x from 50 to 150, so the pixel at x = 140 comes from x = 10
  // of the unturned row.
  show(2);
  EXPECT_EQ(t.renderImage().pixel(140, 20), Colors::black) << "upside down: the black part at the right";
}

TEST(TextStyleExtrasTest, BackgroundAndDecorationColourArePainted) {
  WidgetTester t({.size = {200, 60}});
  const Color yellow(0xffffff00), red(0xffff0000);
  t.pumpWidget(topLeft(Text("MMMM", {.style = {.fontSize = 20, .color = Colors::black, .decoration = TextDecoration::underline,
                                              .decorationColor = red, .backgroundColor = yellow},
                                     .key = ValueKey(1)})));
  // The text starts at the origin, so counting from 0 to its right and bottom edges covers it. The
  // casts drop a partly covered last row or column.
  const Rect r = t.getRect(find::byKey(ValueKey(1)));
  const Image image = t.renderImage();
  int yellowPixels = 0, redPixels = 0;
  for (int y = 0; y < int(r.bottom); ++y)
    for (int x = 0; x < int(r.right); ++x) {
      // Equality counts just the pixels that are pure background; the softened edges of the glyphs
      // are left out.
      if (image.pixel(x, y) == yellow) ++yellowPixels;
      // Half red over yellow gives about (255, 127, 0), a difference of 128, which counts. Plain
      // yellow has a difference of 0, and black blended with yellow lowers red and green together,
      // so neither is taken for the underline.
      const Color c = image.pixel(x, y);
      // A thin line blends with the yellow behind it: red stays high, green drops well below yellow's.
      if (c.red() > 180 && c.red() - c.green() > 60 && c.blue() < 80) ++redPixels;
    }
  // Both counts are only lower bounds, since the exact numbers depend on the font's glyphs and
  // line thickness.
  EXPECT_GT(yellowPixels, 50);
  EXPECT_GT(redPixels, 10) << "the underline in its own colour";
  // Merging into a style that sets nothing must carry the argument's decoration style over.
  EXPECT_EQ(TextStyle{}.merge({.decorationStyle = TextDecorationStyle::wavy}).decorationStyle, TextDecorationStyle::wavy);
}

// Makes a 30 x 20 image, red for x below 15 and white from there on. Two flat halves let the tests
// read pixels well away from the edge.
Image sample() {
  Image image = Image::blank(30, 20, Colors::white);
  // The context draws straight into the image's own surface and is destroyed before the return,
  // which gives up its reference to that surface.
  cairo_t* cr = cairo_create(image.surface());
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, 15, 20);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_mark_dirty(image.surface());
  return image;
}

// PNG is lossless, so its pixels are compared exactly. JPEG is lossy, so its pixels only have to
// fall within limits.
TEST(ImageEncodingTest, PngAndJpegRoundTripAndTellTheirSize) {
  const Image image = sample();
  const std::vector<std::uint8_t> png = encodePng(image);
  const std::vector<std::uint8_t> jpeg = encodeJpeg(image, 95);
  // These stop the test at once, as everything after them reads the encoded bytes.
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(jpeg.empty());
  EXPECT_EQ(readImageSize(png), (ImageSize{30, 20, "png"}));
  EXPECT_EQ(readImageSize(jpeg), (ImageSize{30, 20, "jpeg"}));
  const Image fromPng = decodeImage(png), fromJpeg = decodeImage(jpeg);
  // An image that failed to decode has no pixels to compare, so the test ends here in that case.
  ASSERT_TRUE(fromPng);
  ASSERT_TRUE(fromJpeg);
  EXPECT_EQ(fromPng.pixel(5, 5), Color(0xffff0000));
  EXPECT_EQ(fromPng.pixel(25, 5), Colors::white);
  // Red is high in both halves, so green tells them apart: low on the red side, high on the white.
  // Both points are 10 pixels from the edge at x = 15, where compression would mix the colours.
  EXPECT_GT(fromJpeg.pixel(5, 10).red(), 230);
  EXPECT_LT(fromJpeg.pixel(5, 10).green(), 30);
  EXPECT_GT(fromJpeg.pixel(25, 10).green(), 230);
  // An empty image encodes to no bytes at all rather than throwing.
  EXPECT_TRUE(encodePng(Image()).empty());
  EXPECT_TRUE(encodeJpeg(Image()).empty());
}

// Takes ints so that letters and numbers can be mixed in one list; each is cut to its low 8 bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<std::uint8_t> out;
  for (int b : list) out.push_back(std::uint8_t(b));
  return out;
}

// The inputs are headers without pixel data, so a size must come from the header alone. Input that
// is cut short, contradicts itself or gives a size of zero yields no value instead of a wrong
// size.
TEST(ImageSizeTest, ReadsGifBmpAndTiffHeadersAndRefusesJunk) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    // No value means that the data must be refused.
    std::optional<ImageSize> expected;
  };
  // The width bytes 0x20, 0x03 are read low byte first: 0x0320 is 800. The height is signed,
  // 0xffffff38 is -200, and the reported size drops the sign.
  std::vector<std::uint8_t> bmp = bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0x20, 0x03, 0, 0,
                                        0x38, 0xff, 0xff, 0xff});  // 800 wide, -200 high (top-down)
  // The two TIFF cases store their numbers in opposite byte orders. In the codestream cases the
  // size is the area less its offset: 272 - 16 = 256 and 208 - 16 = 192, while an area of 8 with
  // an offset of 9 leaves nothing and is refused.
  const std::vector<Case> cases = {
      {"gif", bytes({'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 0xf0, 0x00}), ImageSize{320, 240, "gif"}},
      {"bmp top-down", bmp, ImageSize{800, 200, "bmp"}},
      {"tiff little-endian",
       bytes({'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0,                    // two entries
              0x00, 0x01, 3, 0, 1, 0, 0, 0, 0x80, 0x02, 0, 0,        // width 640 (SHORT)
              0x01, 0x01, 4, 0, 1, 0, 0, 0, 0xe0, 0x01, 0, 0}),      // height 480 (LONG)
       ImageSize{640, 480, "tiff"}},
      {"tiff big-endian",
       bytes({'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2,
              0x01, 0x00, 0, 3, 0, 0, 0, 1, 0x00, 0x10, 0, 0,
              0x01, 0x01, 0, 3, 0, 0, 0, 1, 0x00, 0x20, 0, 0}),
       ImageSize{16, 32, "tiff"}},
      {"tiff with its directory past the end", bytes({'I', 'I', 42, 0, 0xff, 0, 0, 0}), std::nullopt},
      {"truncated gif", bytes({'G', 'I', 'F', '8', '9', 'a', 0x40}), std::nullopt},
      {"gif of no size", bytes({'G', 'I', 'F', '8', '7', 'a', 0, 0, 0, 0}), std::nullopt},
      {"jpeg without a frame", bytes({0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xd9}), std::nullopt},
      {"jpeg with a broken marker length", bytes({0xff, 0xd8, 0xff, 0xe0, 0, 1, 0, 0}), std::nullopt},
      {"jp2",
       bytes({0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a,     // signature
              0, 0, 0, 20, 'f', 't', 'y', 'p', 'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' ',
              0, 0, 0, 45, 'j', 'p', '2', 'h',                             // header superbox
              0, 0, 0, 15, 'c', 'o', 'l', 'r', 1, 0, 0, 0, 0, 0, 16,         // a box before the size
              0, 0, 0, 22, 'i', 'h', 'd', 'r', 0, 0, 0x01, 0xe0, 0, 0, 0x02, 0x80, 0, 3, 7, 7, 0, 0}),
       ImageSize{640, 480, "jp2"}},
      {"jp2 cut inside its header", bytes({0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a,
                                           0, 0, 0, 45, 'j', 'p', '2', 'h', 0, 0, 0, 22, 'i', 'h', 'd', 'r', 0, 0}),
       std::nullopt},
      {"jp2 with a box shorter than its header",
       bytes({0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a, 0, 0, 0, 4, 'j', 'p', '2', 'h'}), std::nullopt},
      {"jpeg 2000 codestream",
       bytes({0xff, 0x4f, 0xff, 0x51, 0, 41, 0, 0, 0, 0, 0x01, 0x10, 0, 0, 0x00, 0xd0,  // area 272 x 208
              0, 0, 0, 0x10, 0, 0, 0, 0x10}),                                          // from 16, 16
       ImageSize{256, 192, "jp2"}},
      {"codestream whose offset passes its area",
       bytes({0xff, 0x4f, 0xff, 0x51, 0, 41, 0, 0, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 9}), std::nullopt},
      {"text", bytes({'h', 'e', 'l', 'l', 'o'}), std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // All cases share one expectation, so the name is what tells which of them failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readImageSize(c.data), c.expected);
  }
}

}  // namespace
}  // namespace ui
