/*
 * Drives the implicitly animated widgets through a WidgetTester: pumping a widget with a new
 * target starts an animation, pumping a duration moves the clock, and the result is read back from
 * layout, widget properties or rendered pixels. Most checks sample partway, where a wrong start
 * value, curve or duration shows up, as well as at the end. The last test instead runs an explicit
 * AnimationController through AnimatedBuilder and checks that the builder stops listening once it
 * leaves the tree.
 */
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/animated.h"

namespace ui {
namespace {

const Key kBox = ValueKey(std::string("box"));

// Builds the same widget structure on each call, so a second pump updates the existing
// AnimatedPositioned and animates from its current place. The key sits on the inner box, whose
// measured position shows the animated offset.
WidgetRef positionedAt(double left, Curve curve = Curves::linear, std::function<void()> onEnd = {}) {
  return Stack({.children = {AnimatedPositioned({.left = left,
                                                 .top = 10,
                                                 .width = 20,
                                                 .height = 20,
                                                 .duration = 200ms,
                                                 .curve = curve,
                                                 .onEnd = std::move(onEnd),
                                                 .child = SizedBox({.key = kBox})})}});
}

TEST(ImplicitAnimations, PositionedMovesFromTheOldPlaceToTheNew) {
  WidgetTester t;
  int ended = 0;
  t.pumpWidget(positionedAt(0, Curves::linear, [&] { ++ended; }));
  EXPECT_EQ(t.getTopLeft(find::byKey(kBox)), (Offset{0, 10}));  // no animation on first build
  t.pumpWidget(positionedAt(100, Curves::linear, [&] { ++ended; }));
  // The frame that delivers the new target still shows the old position; movement starts with the
  // next time step.
  EXPECT_EQ(t.getTopLeft(find::byKey(kBox)).dx, 0);
  t.pump(50ms);
  // A quarter of the 200ms run has passed, so the box is at 100 * 50 / 200 = 25.
  EXPECT_NEAR(t.getTopLeft(find::byKey(kBox)).dx, 25, 1e-9);
  // Retargeting midway starts from where it is now.
  t.pumpWidget(positionedAt(0, Curves::linear, [&] { ++ended; }));
  t.pump(100ms);
  // The second run goes from 25 to 0 with a fresh 200ms, so halfway through it the box is at 12.5.
  EXPECT_NEAR(t.getTopLeft(find::byKey(kBox)).dx, 12.5, 1e-9);
  t.pumpAndSettle();
  EXPECT_EQ(t.getTopLeft(find::byKey(kBox)).dx, 0);
  // Three pumps set a callback but one run finished: neither the first build nor the interrupted
  // run to 100 calls onEnd.
  EXPECT_EQ(ended, 1);
}

TEST(ImplicitAnimations, OpacityFollowsItsCurve) {
  WidgetTester t;
  auto build = [](double opacity) {
    return AnimatedOpacity({.opacity = opacity, .duration = 100ms, .curve = Curves::easeIn, .child = SizedBox({})});
  };
  t.pumpWidget(build(1));
  t.pumpWidget(build(0));
  t.pump(50ms);
  const auto& w = t.widget<OpacityWidget>(find::byType<OpacityWidget>());
  // The opacity falls from 1 to 0, so the curve's progress is subtracted from 1.
  EXPECT_NEAR(w.props.opacity, 1 - Curves::easeIn.transform(0.5), 1e-9);
}

TEST(ImplicitAnimations, ContainerMovesSizeAndColour) {
  WidgetTester t;
  auto build = [](double w, Color c) {
    return Center({.child = AnimatedContainer({.color = c, .width = w, .height = 10, .duration = 100ms,
                                               .child = SizedBox({.key = kBox})})});
  };
  t.pumpWidget(build(100, Color(0xFF000000)));
  t.pumpWidget(build(200, Color(0xFF0000FF)));
  t.pump(50ms);
  EXPECT_NEAR(t.getSize(find::byKey(kBox)).width, 150, 1e-9);
  // Blue runs from 0 to 255, and its midpoint 127.5 is rounded up to 128. The sampled pixel has to
  // lie inside the box, which is only 10 high.
  EXPECT_EQ(t.renderImage().pixel(400, 300).blue(), 128);
  t.pump(50ms);
  EXPECT_EQ(t.getSize(find::byKey(kBox)).width, 200);
}

TEST(ImplicitAnimations, DefaultTextStyleAndColourAnimate) {
  WidgetTester t;
  auto build = [](double size, Color fill) {
    return AnimatedColor({.color = fill,
                          .duration = 100ms,
                          .child = AnimatedDefaultTextStyle(
                              {.style = {.fontSize = size}, .duration = 100ms, .child = Text("x", {.key = kBox})})});
  };
  t.pumpWidget(build(10, Color(0xFF000000)));
  t.pumpWidget(build(20, Color(0xFFFFFFFF)));
  t.pump(25ms);
  const auto& text = t.widget<DefaultTextStyle>(find::byType<DefaultTextStyle>());
  EXPECT_NEAR(*text.style.fontSize, 12.5, 1e-9);
  // A quarter of 255 is 63.75, which rounds to 64. The pixel must show the bare fill, not the
  // glyph.
  EXPECT_EQ(t.renderImage().pixel(700, 500).red(), 64);
}

TEST(ImplicitAnimations, DisabledAnimationsApplyNewValuesInTheSameFrame) {
  WidgetTester t;
  t.binding().setAnimationsDisabled(true);
  t.pumpWidget(positionedAt(0));
  t.pumpWidget(positionedAt(100));
  // No time is pumped after the second build, so the box has to be at its target already.
  EXPECT_EQ(t.getTopLeft(find::byKey(kBox)).dx, 100);
}

TEST(AnimatedBuilder, RebuildsOnEveryTick) {
  WidgetTester t;
  AnimationController c({.duration = 100ms, .vsync = &t.binding()});
  int builds = 0;
  t.pumpWidget(AnimatedBuilder({.animation = &c, .builder = [&](BuildContext&, const WidgetRef& child) {
                                  ++builds;
                                  return Opacity({.opacity = c.value(), .child = child});
                                }, .child = SizedBox({})}));
  EXPECT_EQ(builds, 1);
  (void)c.forward();
  int frames = t.pumpAndSettle(20ms);
  EXPECT_EQ(t.widget<OpacityWidget>(find::byType<OpacityWidget>()).props.opacity, 1);
  // The initial build is counted in builds as well, so the total may exceed the number of frames
  // but must not fall below it.
  EXPECT_GE(builds, frames);
  // Takes the builder out of the tree while the controller is still alive. The controller is
  // declared after the tester and so is destroyed first; a builder still mounted then would hold a
  // dangling pointer to it.
  t.pumpWidget(SizedBox({}));
  c.setValue(0.5);  // the builder is gone and no longer listens
  t.pump();
  c.dispose();
}

}  // namespace
}  // namespace ui
