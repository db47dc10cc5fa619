// Easing curves: maps of the unit interval onto itself (or nearly: some overshoot) that shape how
// an animation moves between its ends.
#pragma once

#include <functional>
#include <memory>

namespace ui {

// A curve as a value: cheap to copy, and any function of t can be one.
class Curve {
public:
  Curve();  // linear
  explicit Curve(std::function<double(double)> transform);

  // 0 maps to 0 and 1 to 1 exactly, whatever the curve does in between.
  double transform(double t) const;
  // Runs the curve backwards in time (for the reverse leg of an animation).
  Curve flipped() const;

private:
  std::shared_ptr<const std::function<double(double)>> _fn;
};

// A cubic Bezier from (0,0) to (1,1) through the control points (a,b) and (c,d).
Curve Cubic(double a, double b, double c, double d);
// 0 before `begin`, 1 after `end`, and `curve` stretched over the span between.
Curve Interval(double begin, double end, const Curve& curve = Curve());
// Jumps from 0 to 1 at `threshold`.
Curve Threshold(double threshold);

namespace Curves {
extern const Curve linear;
extern const Curve ease;
extern const Curve easeIn;
extern const Curve easeOut;
extern const Curve easeInOut;
extern const Curve easeInCubic;
extern const Curve easeOutCubic;
extern const Curve easeInOutCubic;
extern const Curve easeInOutSine;
extern const Curve fastOutSlowIn;
extern const Curve decelerate;
}  // namespace Curves

}  // namespace ui
