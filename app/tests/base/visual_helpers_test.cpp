/*
 * Tests a canvas widget that paints through a callback and a scroll behaviour that refuses input
 * while a view's extent is unknown. The canvas is checked by its laid-out size and by pixels of
 * the rendered picture. The scroll physics are asked directly, with a position made by hand, and
 * then through a widget tree to see which subtree gets them.
 */
#include <gtest/gtest.h>

#include "app/base/safe_scroll.h"
#include "app/base/simple_canvas.h"
#include "toolkit/testing/widget_tester.h"

namespace vellora {
namespace {

TEST(SimpleCanvasTest, LaysOutAtItsSizeAndPaintsThroughTheCallback) {
  ui::WidgetTester t({.size = {100, 100}});
  std::vector<ui::Size> painted;
  t.pumpWidget(ui::Center({.child = SimpleCanvas({.width = 30,
                                                   .height = 20,
                                                   .paint = [&](ui::Canvas& canvas, ui::Size size) {
                                                     painted.push_back(size);
                                                     canvas.drawRect(ui::Rect::fromLTWH(0, 0, size.width, size.height),
                                                                     ui::Paint{.color = ui::Colors::blue});
                                                   },
                                                   .key = ui::ValueKey(1)})}));
  EXPECT_EQ(t.getSize(ui::find::byKey(ui::ValueKey(1))), (ui::Size{30, 20}));
  ASSERT_FALSE(painted.empty());
  EXPECT_EQ(painted.back(), (ui::Size{30, 20}));
  // The box is centred in 100 by 100, so it covers x from 35 to 65 and y from 40 to 60; the point
  // (50, 35) lies outside it.
  const ui::Image image = t.renderImage();
  EXPECT_EQ(image.pixel(50, 50), ui::Colors::blue);
  EXPECT_NE(image.pixel(50, 35), ui::Colors::blue);  // above its 20 rows
}

TEST(SafeScrollTest, APositionOfUnknownExtentRefusesDragsAndFlings) {
  const auto physics = SafeScrollBehavior().getScrollPhysics();
  // No dimensions are applied yet, so there is no range that a drag or a fling could be held to.
  ui::ScrollPosition position;
  EXPECT_FALSE(physics->shouldAcceptUserOffset(position));
  EXPECT_EQ(physics->ballisticTarget(position, 2000), std::nullopt);

  position.applyDimensions(100, 0, 500);
  EXPECT_TRUE(physics->shouldAcceptUserOffset(position));
  const auto target = physics->ballisticTarget(position, 2000);
  ASSERT_TRUE(target);
  EXPECT_GT(*target, 0);
  EXPECT_LE(*target, 500);
  EXPECT_EQ(physics->ballisticTarget(position, -2000), std::nullopt);  // already at the start
}

TEST(SafeScrollTest, TheSafePhysicsSitsInFrontOfTheDefaultOnes) {
  const auto physics = SafeScrollBehavior().getScrollPhysics();
  // The order of the chain matters: the safe physics has to be the outer one to refuse input
  // before its parent handles it.
  EXPECT_NE(dynamic_cast<const SafeScrollPhysics*>(physics.get()), nullptr);
  ASSERT_NE(physics->parent, nullptr);
  EXPECT_NE(dynamic_cast<const ui::ClampingScrollPhysics*>(physics->parent.get()), nullptr);

  // Applying to a parent rebuilds the chain on top of it.
  const auto chained = SafeScrollPhysics().applyTo(std::make_shared<const ui::ClampingScrollPhysics>());
  EXPECT_NE(dynamic_cast<const ui::ClampingScrollPhysics*>(chained->parent.get()), nullptr);
}

TEST(SafeScrollTest, ViewsFindTheBehaviourOfTheirSubtree) {
  ui::WidgetTester t;
  std::shared_ptr<const ui::ScrollPhysics> inside, outside;
  // Writes the physics seen from its own place in the tree into "out" during the build, so both
  // pointers are filled only once pumpWidget() has run.
  auto probe = [](std::shared_ptr<const ui::ScrollPhysics>& out) {
    return ui::Builder({.builder = [&out](ui::BuildContext& context) {
      out = ui::ScrollConfiguration::physicsOf(context);
      return ui::SizedBox({});
    }});
  };
  t.pumpWidget(ui::Column({.children = {ui::make<ui::ScrollConfiguration>(std::make_shared<const SafeScrollBehavior>(),
                                                                      probe(inside)),
                                        probe(outside)}}));
  EXPECT_NE(dynamic_cast<const SafeScrollPhysics*>(inside.get()), nullptr);
  // The sibling stands outside the configuration and keeps the default physics.
  EXPECT_NE(dynamic_cast<const ui::ClampingScrollPhysics*>(outside.get()), nullptr);
}

}  // namespace
}  // namespace vellora
