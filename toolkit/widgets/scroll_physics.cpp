/*
 * Decides where scrolling may go. The base class passes each question up its parent chain and has
 * a permissive answer at the end; the clamping physics answers offsets and flings itself, but
 * leaves whether to accept a scroll to its parent.
 */
#include "toolkit/widgets/scroll_physics.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr double kMinFlingVelocity = 50;  // units per second
constexpr double kGlideSeconds = 0.35;
constexpr double kUnsizedNotchStep = 50;

}  // namespace

// A view 1000 long moves 100 per notch.
double wheelNotchStep(double viewportExtent) {
  // A view not laid out yet takes a common notch.
  return viewportExtent > 0 ? std::pow(viewportExtent, 2.0 / 3.0) : kUnsizedNotchStep;
}

bool ScrollPhysics::shouldAcceptUserOffset(const ScrollPosition& position) const {
  return parent ? parent->shouldAcceptUserOffset(position) : true;
}

double ScrollPhysics::applyUserOffset(const ScrollPosition& position, double delta) const {
  return parent ? parent->applyUserOffset(position, delta) : position.pixels() + delta;
}

std::optional<double> ScrollPhysics::ballisticTarget(const ScrollPosition& position, double velocity) const {
  return parent ? parent->ballisticTarget(position, velocity) : std::nullopt;
}

std::shared_ptr<const ScrollPhysics> ClampingScrollPhysics::applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const {
  // The parent is const, so extending the chain rebuilds it link by link and leaves this object
  // unchanged.
  return std::make_shared<const ClampingScrollPhysics>(buildParent(std::move(ancestor)));
}

double ClampingScrollPhysics::applyUserOffset(const ScrollPosition& position, double delta) const {
  const double lo = position.minScrollExtent();
  // Content shorter than its view may put the maximum below the minimum; std::clamp needs ordered
  // bounds, so the range then shrinks to `lo`.
  return std::clamp(position.pixels() + delta, lo, std::max(lo, position.maxScrollExtent()));
}

std::optional<double> ClampingScrollPhysics::ballisticTarget(const ScrollPosition& position, double velocity) const {
  const double pixels = position.pixels();
  const double lo = position.minScrollExtent(), hi = position.maxScrollExtent();
  if (pixels < lo) return lo;  // back into range
  if (pixels > hi) return hi;
  if (std::abs(velocity) < kMinFlingVelocity) return std::nullopt;
  // The checks above leave lo <= pixels <= hi, so the bounds are ordered. From 100 at velocity
  // 1000 in 0..400, 450 becomes 400.
  const double target = std::clamp(pixels + velocity * kGlideSeconds, lo, hi);
  // Already at the edge and flung outwards: no motion.
  if (target == pixels) return std::nullopt;
  return target;
}

std::shared_ptr<const ScrollPhysics> ScrollBehavior::getScrollPhysics() const {
  return std::make_shared<const ClampingScrollPhysics>();
}

std::shared_ptr<const ScrollPhysics> ScrollConfiguration::physicsOf(BuildContext& context) {
  // A nearest configuration with a null behaviour gives the default; the search does not go
  // further up.
  if (const auto* config = context.dependOnInheritedWidgetOfExactType<ScrollConfiguration>(); config && config->behavior) {
    return config->behavior->getScrollPhysics();
  }
  return ScrollBehavior().getScrollPhysics();
}

}  // namespace ui
