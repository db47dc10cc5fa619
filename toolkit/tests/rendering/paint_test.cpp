/*
 * Paints small trees into images and reads single pixels back to check decorations, opacity, clips
 * and custom painters. A second test checks when a new painter asks for a repaint.
 */
#include <gtest/gtest.h>

#include "toolkit/rendering/clip.h"
#include "toolkit/rendering/flex.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/tests/support/render_harness.h"

namespace ui {
namespace {

using test::RenderHarness;

class CrossPainter : public CustomPainter {
public:
  explicit CrossPainter(Color c) : color(c) {}
  Color color;
  void paint(Canvas& canvas, Size size) override {
    canvas.drawLine({0, size.height / 2}, {size.width, size.height / 2}, Paint{.color = color, .strokeWidth = 4});
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    // The cast is unchecked: it relies on the old painter being of this class too.
    return static_cast<const CrossPainter&>(old).color != color;
  }
};

TEST(RenderPaint, FrameHasDecorationsOpacityClipsAndCustomPaint) {
  // 100x100 units at scale 2 give a frame of 200x200 pixels, which is why `px` below doubles its
  // coordinates.
  RenderHarness h({100, 100}, 2);
  auto* deco = h.make<RenderDecoratedBox>(BoxDecoration{.color = Colors::blue});
  auto* faded = h.with(h.make<RenderOpacity>(0.5), {h.with(h.make<RenderConstrainedBox>(BoxConstraints::tight({50, 50})), {deco})});
  // The flag inverts the clip: red is painted around the 30x30 hole, not in it.
  auto* inverted = h.with(h.make<RenderClipRect>(Rect::fromLTWH(10, 10, 30, 30), true),
                          {h.make<RenderDecoratedBox>(BoxDecoration{.color = Colors::red})});
  auto* painter = h.make<RenderCustomPaint>(RenderCustomPaint::Config{.painter = std::make_shared<CrossPainter>(Colors::green),
                                                                       .preferredSize = {100, 50}});
  auto* lower = h.with(h.make<RenderFlex>(RenderFlex::Config{}),
                       {h.with(h.make<RenderConstrainedBox>(BoxConstraints::tight({50, 50})), {inverted}), faded});
  // The painter takes the top 50 units; the row below puts the inverted clip on the left and the
  // faded box on the right.
  auto* col = h.with(h.make<RenderFlex>(RenderFlex::Config{.direction = Axis::vertical}), {painter, lower});
  h.mount(col);
  Image frame = h.view().compositeFrame();
  ASSERT_EQ(frame.width(), 200);
  auto px = [&](double x, double y) { return frame.pixel(int(x * 2), int(y * 2)); };
  // The line runs at half the painter's height, 50 / 2 = 25, and is 4 thick, so y = 10 stays
  // white.
  EXPECT_EQ(px(50, 25), Colors::green);
  EXPECT_EQ(px(50, 10), Colors::white);
  EXPECT_EQ(px(5, 55), Colors::red);     // outside the inverted clip
  EXPECT_EQ(px(25, 75), Colors::white);  // inside it
  Color half = px(75, 75);
  EXPECT_NEAR(half.blue(), 255, 1);
  // Blue at half opacity over white keeps blue full and leaves red at about 255 / 2.
  EXPECT_NEAR(half.red(), 128, 2);
  EXPECT_FALSE(h.owner().needsPaint());
}

TEST(RenderPaint, PainterChangesRepaintOnlyWhenTheySaySo) {
  RenderHarness h({100, 100});
  auto* painter = h.make<RenderCustomPaint>(RenderCustomPaint::Config{.painter = std::make_shared<CrossPainter>(Colors::green)});
  h.mount(painter);
  // Compositing settles the paint that mounting asked for; otherwise the next check could not
  // tell.
  h.view().compositeFrame();
  // A different object with an equal colour, so `shouldRepaint` answers no.
  painter->setConfig({.painter = std::make_shared<CrossPainter>(Colors::green)});
  EXPECT_FALSE(h.owner().needsPaint());
  painter->setConfig({.painter = std::make_shared<CrossPainter>(Colors::red)});
  EXPECT_TRUE(h.owner().needsPaint());
}

}  // namespace
}  // namespace ui
