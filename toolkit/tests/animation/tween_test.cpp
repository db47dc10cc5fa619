/*
 * Checks how tweens map progress to values, how they chain with curves, and how weighted sequences
 * split the 0 to 1 range. The last test stacks the pieces: a hand-set parent animation feeds a
 * CurvedAnimation, whose output feeds an AnimatedValue, and reading the outermost value pulls the
 * result through all of them.
 */
#include <gtest/gtest.h>

#include "toolkit/animation/tween.h"

namespace ui {
namespace {

TEST(Tween, InterpolatesEachKindOfValue) {
  // The extra parentheses around the tween are needed: commas inside braces would otherwise split
  // the macro's arguments.
  EXPECT_DOUBLE_EQ((Tween<double>{10, 20}.transform(0.25)), 12.5);
  EXPECT_EQ((OffsetTween{{0, 0}, {10, -20}}.transform(0.5)), (Offset{5, -10}));
  EXPECT_EQ((RectTween{Rect::fromLTWH(0, 0, 10, 10), Rect::fromLTWH(10, 20, 30, 10)}.transform(0.5)),
            Rect::fromLTWH(5, 10, 20, 10));
  EXPECT_EQ((SizeTween{{0, 0}, {100, 50}}.transform(0.1)), (Size{10, 5}));
  Color mid = ColorTween{Color(0xFF000000), Color(0xFFFF8000)}.transform(0.5);
  // Channels round to the nearest integer: half of 255 is 127.5 and becomes 128, while half of
  // 0x80 is exactly 64.
  EXPECT_EQ(mid.red(), 128);
  EXPECT_EQ(mid.green(), 64);
  EXPECT_EQ(mid.alpha(), 255);
}

TEST(Tween, EndsAreExactAndExtrapolatesOutside) {
  Tween<double> t{0.1, 0.7};
  EXPECT_EQ(t.transform(0), 0.1);
  EXPECT_EQ(t.transform(1), 0.7);
  // Progress is not clamped: 0.1 + 2 * 0.6 = 1.3. This lets a curve that overshoots carry the
  // value past its end.
  EXPECT_NEAR(t.transform(2), 1.3, 1e-12);
}

TEST(Tween, ChainedWithACurve) {
  Animatable<double> a = Tween<double>{0, 100}.chain(Curves::easeIn);
  EXPECT_NEAR(a.transform(0.5), 100 * Curves::easeIn.transform(0.5), 1e-9);
  EXPECT_NEAR(CurveTween(Curves::decelerate).transform(0.5), 0.75, 1e-12);
}

TEST(TweenSequence, EachItemTakesItsWeightedShare) {
  // 0 -> 10 in the first quarter (weight 1), hold at 10 for half (weight 2), 10 -> 0 in the last quarter.
  TweenSequence<double> seq({{Tween<double>{0, 10}, 1}, {Tween<double>{10, 10}, 2}, {Tween<double>{10, 0}, 1}});
  struct Sample {
    double t, value;
  } samples[] = {{0, 0}, {0.125, 5}, {0.25, 10}, {0.5, 10}, {0.875, 5}, {1, 0}};
  // Weights 1, 2 and 1 out of 4 put the boundaries at 0.25 and 0.75. For 0.875 the last item gets
  // local progress (0.875 - 0.75) / 0.25 = 0.5 and returns 5.
  for (auto s : samples) EXPECT_NEAR(seq.transform(s.t), s.value, 1e-9) << "t=" << s.t;
}

TEST(TweenSequence, RefusesEmptyOrWeightless) {
  EXPECT_THROW(TweenSequence<double>({}), std::invalid_argument);
  EXPECT_THROW(TweenSequence<double>({{Tween<double>{0, 1}, 0}}), std::invalid_argument);
}

// A parent animation whose value and status are set by hand. It drops all listeners, so nothing
// that depends on it is ever notified of a change.
class FixedAnimation final : public Animation<double> {
public:
  double v = 0;
  AnimationStatus s = AnimationStatus::forward;
  double value() const override { return v; }
  AnimationStatus status() const override { return s; }
  void addListener(const void*, VoidCallback) override {}
  void removeListener(const void*) override {}
  void addStatusListener(const void*, StatusListener) override {}
  void removeStatusListener(const void*) override {}
};

TEST(CurvedAnimation, UsesTheReverseCurveWhileRunningBackwards) {
  FixedAnimation parent;
  parent.v = 0.5;
  CurvedAnimation curved(parent, Curves::easeIn, Curves::easeOut);
  EXPECT_NEAR(curved.value(), Curves::easeIn.transform(0.5), 1e-12);
  // The parent sends no notification, so the curve must be chosen from the parent's status when
  // the value is read, not from a cached state.
  parent.s = AnimationStatus::reverse;
  EXPECT_NEAR(curved.value(), Curves::easeOut.transform(0.5), 1e-12);
  AnimatedValue<Offset> moved(curved, OffsetTween{{0, 0}, {0, 100}});
  EXPECT_NEAR(moved.value().dy, 100 * Curves::easeOut.transform(0.5), 1e-9);
}

}  // namespace
}  // namespace ui
