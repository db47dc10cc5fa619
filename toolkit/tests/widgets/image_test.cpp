/*
 * Checks what icon and picture widgets lay out and paint by mounting them at the top left of a
 * small window, rendering a frame and reading single pixels back. The icon tests cover tint,
 * opacity, device pixels and an unknown name. The picture tests feed small images in as objects,
 * as encoded PNG bytes or as files, and most expected values follow from one 40 x 20 picture split
 * down the middle into red and blue.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <filesystem>

#include "toolkit/painting/assets.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/image.h"
#include "toolkit/widgets/text.h"

namespace ui {
namespace {


// The repository's "add" icon: a plus whose arms cross at the centre, nothing in the corners.
TEST(SvgIconWidget, PaintsTheAssetIconTintedAtItsSize) {
  setAssetRoot({});
  // Layout works in logical units but the rendered frame in device pixels: at ratio 2 the 40-unit
  // icon covers 80 x 80 pixels, so its centre (20, 20) is read at (40, 40), while getRect still
  // reports 40 x 40.
  WidgetTester t({.size = {100, 100}, .devicePixelRatio = 2});
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = SvgIcon({.name = "add", .size = 40, .color = Colors::red, .key = ValueKey(1)})}));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey(1))), Rect::fromLTWH(0, 0, 40, 40));
  Image frame = t.renderImage();
  EXPECT_EQ(frame.pixel(40, 40), Colors::red);            // the centre, in device pixels
  EXPECT_EQ(frame.pixel(4, 4), Colors::white);            // a corner of the icon's box
  EXPECT_EQ(frame.pixel(40, 4), Colors::white);           // above the plus' upper arm
  EXPECT_EQ(frame.pixel(40, 12), Colors::red);            // in the upper arm
  EXPECT_EQ(frame.pixel(90, 40), Colors::white);          // outside the icon's box
}

TEST(SvgIconWidget, TakesTheTextColourAndAppliesOpacity) {
  setAssetRoot({});
  WidgetTester t({.size = {100, 100}});
  // The icon is given no colour of its own, so the blue can only come from the enclosing text
  // style.
  t.pumpWidget(DefaultTextStyleScope(
      {.style = {.color = Colors::blue},
       .child = Align({.alignment = Alignment::topLeft(), .child = SvgIcon({.name = "add", .size = 40, .opacity = 0.5})})}));
  Color centre = t.renderImage().pixel(20, 20);  // half blue over the white window
  EXPECT_EQ(centre.blue(), 255);
  // Half of blue's 0 plus half of white's 255 is 127.5, so the tolerance accepts rounding either
  // way. The blue channel is 255 in both colours and stays exact.
  EXPECT_NEAR(centre.red(), 127, 1);
  EXPECT_NEAR(centre.green(), 127, 1);
}

TEST(SvgIconWidget, UnknownIconTakesItsPlaceAndPaintsNothing) {
  WidgetTester t({.size = {100, 100}});
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = SvgIcon({.name = "no-such-icon", .size = 30, .color = Colors::red, .key = ValueKey(1)})}));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))), (Size{30, 30}));
  EXPECT_EQ(t.renderImage().pixel(15, 15), Colors::white);
}

// A 40 x 20 picture: red on the left half, blue on the right.
Image halves() {
  Image img = Image::blank(40, 20, Colors::red);
  Canvas c(img);
  c.drawRect(Rect::fromLTWH(20, 0, 20, 20), Paint{.color = Colors::blue});
  return img;
}

std::shared_ptr<const std::vector<std::uint8_t>> pngBytes(const Image& image) {
  auto out = std::make_shared<std::vector<std::uint8_t>>();
  // Cairo takes a plain C function pointer, so the lambda captures nothing and reaches the vector
  // through the closure pointer.
  cairo_surface_write_to_png_stream(
      image.surface(),
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
        // The encoder may deliver the PNG in several pieces, so they are appended in the order
        // they arrive.
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      out.get());
  return out;
}

WidgetRef topLeft(WidgetRef child) { return Align({.alignment = Alignment::topLeft(), .child = std::move(child)}); }

TEST(ImageViewWidget, FitsAndAlignsTheDecodedPngInItsBox) {
  auto png = pngBytes(halves());
  const Color R = Colors::red, B = Colors::blue, W = Colors::white;
  // For the 40 x 20 picture in the 100 x 100 box, contain scales by 2.5 to 100 x 50, at y 25 to 75
  // when centred and 50 to 100 at the bottom. Cover scales by 5 to 200 x 100: centring crops 50
  // from either side, and aligning left leaves just the red half in view. scaleDown does not
  // enlarge, so the picture sits at x 30 to 70 and y 40 to 60.
  struct Case {
    const char* name;
    BoxFit fit;
    Alignment alignment;
    std::vector<std::pair<Offset, Color>> expected;  // in the 100 x 100 box
  } cases[] = {
      {"fill", BoxFit::fill, Alignment::center(), {{{10, 5}, R}, {{90, 95}, B}}},
      {"contain", BoxFit::contain, Alignment::center(), {{{10, 50}, R}, {{90, 50}, B}, {{50, 10}, W}, {{50, 90}, W}}},
      {"contain at the bottom", BoxFit::contain, Alignment::bottomCenter(), {{{10, 60}, R}, {{10, 40}, W}}},
      {"cover", BoxFit::cover, Alignment::center(), {{{10, 10}, R}, {{90, 90}, B}}},
      {"cover from the left", BoxFit::cover, Alignment::centerLeft(), {{{10, 10}, R}, {{90, 90}, R}}},
      {"none at the top left", BoxFit::none, Alignment::topLeft(), {{{10, 10}, R}, {{30, 10}, B}, {{50, 50}, W}, {{10, 30}, W}}},
      {"scale down", BoxFit::scaleDown, Alignment::center(), {{{35, 50}, R}, {{65, 50}, B}, {{25, 50}, W}, {{50, 35}, W}}},
  };
  for (const auto& c : cases) {
    WidgetTester t({.size = {200, 200}});
    t.pumpWidget(topLeft(ImageView({.bytes = png, .width = 100, .height = 100, .fit = c.fit, .alignment = c.alignment,
                                    .key = ValueKey(1)})));
    EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))), (Size{100, 100})) << c.name;
    Image frame = t.renderImage();
    for (const auto& [at, colour] : c.expected)
      EXPECT_EQ(frame.pixel(int(at.dx), int(at.dy)), colour) << c.name << " at " << at.dx << "," << at.dy;
    EXPECT_EQ(frame.pixel(150, 50), W) << c.name;  // nothing outside the box
  }
}

TEST(ImageViewWidget, TakesTheImagesSizeAtItsScale) {
  WidgetTester t({.size = {200, 200}});
  t.pumpWidget(topLeft(ImageView({.image = halves(), .key = ValueKey(1)})));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))), (Size{40, 20}));
  // A scale of 2 packs two image pixels into one logical unit, so 40 x 20 becomes 20 x 10.
  t.pumpWidget(topLeft(ImageView({.image = halves(), .scale = 2, .key = ValueKey(1)})));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))), (Size{20, 10}));
  t.pumpWidget(topLeft(ImageView({.image = halves(), .width = 80, .key = ValueKey(1)})));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))), (Size{80, 40}));  // the height follows the proportions
}

TEST(ImageViewWidget, ReadsAFileAndRereadsOnlyWhenTheSourceChanges) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  const fs::path dir = fs::temp_directory_path() / ("image_view_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  halves().writePng(dir / "a.png");
  Image::blank(10, 10, Colors::green).writePng(dir / "b.png");

  WidgetTester t({.size = {200, 200}});
  t.pumpWidget(topLeft(ImageView({.file = dir / "a.png", .key = ValueKey(1)})));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))), (Size{40, 20}));
  EXPECT_EQ(t.renderImage().pixel(5, 5), Colors::red);

  fs::remove(dir / "a.png");  // already decoded: a rebuild with the same file keeps showing it
  // The changed opacity makes this a real update while the file stays the same. It also tints the
  // red slightly towards white, so the check asks for "not white" instead of exact red.
  t.pumpWidget(topLeft(ImageView({.file = dir / "a.png", .opacity = 0.99, .key = ValueKey(1)})));
  EXPECT_NE(t.renderImage().pixel(5, 5), Colors::white);

  t.pumpWidget(topLeft(ImageView({.file = dir / "b.png", .key = ValueKey(1)})));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))), (Size{10, 10}));
  EXPECT_EQ(t.renderImage().pixel(5, 5), Colors::green);

  // What cannot be read shows nothing and takes only the size it is given.
  t.pumpWidget(topLeft(ImageView({.file = dir / "missing.png", .width = 30, .height = 30, .key = ValueKey(1)})));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))), (Size{30, 30}));
  EXPECT_EQ(t.renderImage().pixel(5, 5), Colors::white);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ui
