#include "toolkit/engine/texture_view.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "toolkit/engine/app_binding.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/tests/engine/support/fake_embedder_host.h"
#include "toolkit/widgets/basic.h"

namespace ui {
namespace {

// A frame of one colour, laid out as hosts hand them over (premultiplied BGRA rows).
std::shared_ptr<const TextureFrame> solid(int width, int height, Color c, int stride = 0) {
  if (stride == 0) stride = width * 4;
  auto pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[std::size_t(stride) * height]());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = pixels.get() + y * stride + x * 4;
      p[0] = std::uint8_t(c.blue()), p[1] = std::uint8_t(c.green()), p[2] = std::uint8_t(c.red()), p[3] = std::uint8_t(c.alpha());
    }
  }
  return TextureFrame::wrap(pixels.get(), width, height, stride, pixels);
}

WidgetRef textureBox(TextureRegistry* registry, TextureId id) {
  return Align({.alignment = Alignment::topLeft(),
                .child = SizedBox({.width = 40, .height = 20, .child = Texture({.textureId = id, .registry = registry})})});
}

TEST(TextureView, ShowsTheNewestFrameStretchedOverItsBox) {
  WidgetTester t({.size = {100, 100}});
  TextureRegistry registry(t.loop());
  const TextureId id = registry.registerTexture();
  t.pumpWidget(textureBox(&registry, id));
  EXPECT_EQ(t.renderImage().pixel(10, 10), Colors::white);  // nothing published yet

  // A 2x1 frame, left half red, right half blue, with padded rows Cairo cannot read in place.
  auto frame = std::const_pointer_cast<TextureFrame>(solid(2, 1, Colors::red, 10));
  frame->mutablePixels()[4] = 0xFF, frame->mutablePixels()[5] = 0, frame->mutablePixels()[6] = 0;
  registry.publishFrame(id, frame);
  registry.markFrameAvailable(id);
  t.loop().runUntilIdle();
  EXPECT_TRUE(t.binding().hasScheduledFrame());
  t.pump();
  Image shown = t.renderImage();
  EXPECT_EQ(shown.pixel(2, 10), Colors::red);
  EXPECT_EQ(shown.pixel(37, 10), Colors::blue);
  EXPECT_EQ(shown.pixel(50, 10), Colors::white);  // outside the box
}

TEST(TextureView, RepaintsOnlyWhenItsOwnTextureAnnounces) {
  WidgetTester t({.size = {100, 100}});
  TextureRegistry registry(t.loop());
  const TextureId id = registry.registerTexture();
  const TextureId other = registry.registerTexture();
  registry.publishFrame(id, solid(4, 4, Colors::red));
  t.pumpWidget(textureBox(&registry, id));
  EXPECT_EQ(t.renderImage().pixel(5, 5), Colors::red);

  registry.publishFrame(id, solid(4, 4, Colors::green));
  registry.markFrameAvailable(other);
  t.loop().runUntilIdle();
  EXPECT_FALSE(t.binding().hasScheduledFrame());

  registry.markFrameAvailable(id);
  t.loop().runUntilIdle();
  EXPECT_TRUE(t.binding().hasScheduledFrame());
  t.pump();
  EXPECT_EQ(t.renderImage().pixel(5, 5), Colors::green);

  // Once unregistered, the texture's announcements no longer reach the view.
  t.pump();
  registry.unregisterTexture(id);
  registry.markFrameAvailable(id);
  t.loop().runUntilIdle();
  EXPECT_FALSE(t.binding().hasScheduledFrame());
}

// The texture's picture is drawn from the frame it was painted with, which it keeps: drawn again
// under a box that moved away, after the host let go of that frame, it still shows it.
TEST(TextureView, ItsPictureKeepsTheFrameItDrawsAfterTheHostLetsGo) {
  WidgetTester t({.size = {100, 100}});
  TextureRegistry registry(t.loop());
  const TextureId id = registry.registerTexture();
  registry.publishFrame(id, solid(4, 4, Colors::red));
  auto scene = [&](double left) {
    return Stack({.children = {textureBox(&registry, id),
                               Positioned({.left = left, .top = 0, .child = Container({.color = Colors::blue, .width = 10, .height = 10})})}});
  };
  t.pumpWidget(scene(5));
  EXPECT_EQ(t.renderImage().pixel(7, 5), Colors::blue);

  registry.publishFrame(id, solid(4, 4, Colors::green));  // not announced: the view keeps its frame
  t.pumpWidget(scene(60));
  Image shown = t.renderImage();
  EXPECT_EQ(shown.pixel(7, 5), Colors::red);
  EXPECT_EQ(shown.pixel(62, 5), Colors::blue);
}

TEST(TextureView, OutlivesItsRegistry) {
  WidgetTester t({.size = {100, 100}});
  auto registry = std::make_unique<TextureRegistry>(t.loop());
  const TextureId id = registry->registerTexture();
  t.pumpWidget(textureBox(registry.get(), id));
  t.pumpWidget(textureBox(nullptr, id));  // let go of the registry before it goes
  registry.reset();
  t.pump();
  EXPECT_EQ(t.renderImage().pixel(5, 5), Colors::white);
}

void textureModule() { runApp(textureBox(nullptr, 1)); }

TEST(TextureView, UsesTheWindowsTexturesInAnEngine) {
  testing::FakeEmbedderHost host;
  Engine engine(host, testing::testOptions("window", textureModule));
  const TextureId id = engine.textureRegistry().registerTexture();
  ASSERT_EQ(id, 1);
  engine.textureRegistry().publishFrame(id, solid(8, 8, Colors::blue));
  engine.run();
  engine.setMetrics({.width = 50, .height = 50, .devicePixelRatio = 1});
  testing::pumpAll(host, {&engine});
  engine.beginFrame(Duration{16'000'000});
  testing::pumpAll(host, {&engine});
  ASSERT_FALSE(host.frames.empty());
  Image frame = Image::adopt(cairo_surface_reference(host.frames.back()->surface.get()));
  EXPECT_EQ(frame.pixel(10, 10), Colors::blue);
}

}  // namespace
}  // namespace ui
