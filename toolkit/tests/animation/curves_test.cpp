/*
 * Pins the easing curves to literal samples, then to general rules: exact ends, clamping outside 0
 * to 1, cubics that do not run backwards, and curves built from other curves. Derived curves are
 * compared with the base curve evaluated at the matching point, so retuning easeIn means new
 * numbers in the sample table but no change to the interval and flip checks. The tests share no
 * state.
 */
#include <gtest/gtest.h>

#include "toolkit/animation/curves.h"

namespace ui {
namespace {

struct CurveCase {
  const char* name;
  const Curve* curve;
  double at25, at50, at75;  // expected samples, to 1e-3
};

TEST(Curves, SampledValuesOfTheNamedCurves) {
  // The easeIn and easeOut rows mirror each other: easeOut at 0.25 is 0.3781, which is 1 - 0.6219,
  // easeIn at 0.75. Change one and the other must follow.
  const CurveCase cases[] = {
      {"linear", &Curves::linear, 0.25, 0.5, 0.75},
      {"ease", &Curves::ease, 0.4085, 0.8024, 0.9605},
      {"easeIn", &Curves::easeIn, 0.0935, 0.3154, 0.6219},
      {"easeOut", &Curves::easeOut, 0.3781, 0.6846, 0.9065},
      {"easeInOut", &Curves::easeInOut, 0.1292, 0.5, 0.8708},
      {"easeInOutCubic", &Curves::easeInOutCubic, 0.0872, 0.5169, 0.9313},
      {"easeInOutSine", &Curves::easeInOutSine, 0.1366, 0.5032, 0.8660},
      {"decelerate", &Curves::decelerate, 0.4375, 0.75, 0.9375},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.curve->transform(0.25), c.at25, 1e-3);
    EXPECT_NEAR(c.curve->transform(0.5), c.at50, 1e-3);
    EXPECT_NEAR(c.curve->transform(0.75), c.at75, 1e-3);
  }
}

TEST(Curves, EveryCurveHitsItsEndsExactlyAndClampsOutside) {
  for (const Curve* c : {&Curves::linear, &Curves::ease, &Curves::easeIn, &Curves::easeOut, &Curves::easeInOut,
                         &Curves::easeInOutCubic, &Curves::easeInOutSine, &Curves::fastOutSlowIn, &Curves::decelerate}) {
    EXPECT_EQ(c->transform(0), 0);
    EXPECT_EQ(c->transform(1), 1);
    EXPECT_EQ(c->transform(-0.5), 0);
    EXPECT_EQ(c->transform(1.5), 1);
  }
}

TEST(Curves, AnyCubicIsMonotonicForMonotonicControlPoints) {
  Curve c = Cubic(0.2, 0.7, 0.3, 1.0);
  double last = 0;
  for (int i = 1; i <= 100; ++i) {
    double v = c.transform(i / 100.0);
    EXPECT_GE(v, last);
    last = v;
  }
  // The straight-line cubic is linear.
  EXPECT_NEAR(Cubic(1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3).transform(0.3), 0.3, 1e-4);
}

TEST(Curves, IntervalStretchesItsCurveOverItsSpan) {
  // Input is rescaled to the span before the curve sees it: (0.5 - 0.25) / 0.5 gives 0.5 here, and
  // (0.75 - 0.5) / 0.5 gives 0.5 for the eased interval below.
  Curve i = Interval(0.25, 0.75);
  EXPECT_EQ(i.transform(0.1), 0);
  EXPECT_NEAR(i.transform(0.5), 0.5, 1e-9);
  EXPECT_EQ(i.transform(0.9), 1);
  Curve eased = Interval(0.5, 1.0, Curves::easeIn);
  EXPECT_NEAR(eased.transform(0.75), Curves::easeIn.transform(0.5), 1e-9);
  // A span of zero width is a step.
  EXPECT_EQ(Interval(0.5, 0.5).transform(0.4), 0);
  EXPECT_EQ(Interval(0.5, 0.5).transform(0.6), 1);
}

TEST(Curves, FlippedRunsTheCurveBackwards) {
  Curve f = Curves::easeIn.flipped();
  // Flipping mirrors both time and value: at 0.25 this is 1 - easeIn(0.75), about 0.378.
  EXPECT_NEAR(f.transform(0.25), 1 - Curves::easeIn.transform(0.75), 1e-9);
  EXPECT_NEAR(Threshold(0.4).transform(0.39), 0, 0);
  EXPECT_NEAR(Threshold(0.4).transform(0.41), 1, 0);
}

}  // namespace
}  // namespace ui
