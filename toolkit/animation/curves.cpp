/*
 * Builds easing curves as shared, immutable functions. Curve::transform answers for both ends
 * itself, so the functions wrapped here need not be exact at 0 or 1. Cubic, Interval, Threshold
 * and flipped each return a new Curve that captures its inputs by value.
 */
#include "toolkit/animation/curves.h"

#include <algorithm>
#include <cmath>

namespace ui {

Curve::Curve() : Curve([](double t) { return t; }) {}

Curve::Curve(std::function<double(double)> transform)
    : _fn(std::make_shared<const std::function<double(double)>>(std::move(transform))) {}

double Curve::transform(double t) const {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return (*_fn)(t);
}

Curve Curve::flipped() const {
  Curve self = *this;
  // Mirrors the curve about its centre: decelerate gives 0.9375 at 0.75, so flipped it gives
  // 0.0625 at 0.25.
  return Curve([self](double t) { return 1 - self.transform(1 - t); });
}

Curve Cubic(double a, double b, double c, double d) {
  auto bezier = [](double p1, double p2, double m) {
    return 3 * p1 * (1 - m) * (1 - m) * m + 3 * p2 * (1 - m) * m * m + m * m * m;
  };
  return Curve([=](double t) {
    // x(m) is monotonic for control x in [0,1]: bisect for the m whose x is t.
    double lo = 0, hi = 1;
    for (int i = 0; i < 64; ++i) {
      double mid = (lo + hi) / 2;
      double x = bezier(a, c, mid);
      if (std::abs(t - x) < 1e-7) return bezier(b, d, mid);
      (x < t ? lo : hi) = mid;
    }
    return bezier(b, d, (lo + hi) / 2);
  });
}

Curve Interval(double begin, double end, const Curve& curve) {
  return Curve([=](double t) {
    if (end <= begin) return t < begin ? 0.0 : 1.0;
    // With begin 0.5 and end 1, t = 0.75 becomes 0.5 on the inner curve; the line above keeps an
    // empty span from dividing by zero.
    double local = std::clamp((t - begin) / (end - begin), 0.0, 1.0);
    if (local == 0 || local == 1) return local;
    return curve.transform(local);
  });
}

Curve Threshold(double threshold) {
  // A t equal to the threshold already gives 1, except at t = 0, where transform returns 0 first.
  return Curve([threshold](double t) { return t < threshold ? 0.0 : 1.0; });
}

namespace Curves {
const Curve linear;
const Curve ease = Cubic(0.25, 0.1, 0.25, 1.0);
const Curve easeIn = Cubic(0.42, 0.0, 1.0, 1.0);
const Curve easeOut = Cubic(0.0, 0.0, 0.58, 1.0);
const Curve easeInOut = Cubic(0.42, 0.0, 0.58, 1.0);
const Curve easeInCubic = Cubic(0.55, 0.055, 0.675, 0.19);
const Curve easeOutCubic = Cubic(0.215, 0.61, 0.355, 1.0);
const Curve easeInOutCubic = Cubic(0.645, 0.045, 0.355, 1.0);
const Curve easeInOutSine = Cubic(0.445, 0.05, 0.55, 0.95);
const Curve fastOutSlowIn = Cubic(0.4, 0.0, 0.2, 1.0);
const Curve decelerate([](double t) { return 1 - (1 - t) * (1 - t); });
}  // namespace Curves

}  // namespace ui
