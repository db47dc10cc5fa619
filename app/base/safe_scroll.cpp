#include "app/base/safe_scroll.h"

#include <algorithm>
#include <cmath>

namespace vellora {
namespace {

constexpr double kMinFlingVelocity = 50;  // units per second
constexpr double kGlideSeconds = 0.35;

}  // namespace

bool ScrollPhysics::shouldAcceptUserOffset(const ui::ScrollPosition& position) const {
  return parent ? parent->shouldAcceptUserOffset(position) : true;
}

std::optional<double> ScrollPhysics::ballisticTarget(const ui::ScrollPosition& position, double velocity) const {
  return parent ? parent->ballisticTarget(position, velocity) : std::nullopt;
}

std::shared_ptr<const ScrollPhysics> ClampingScrollPhysics::applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const {
  return std::make_shared<const ClampingScrollPhysics>(buildParent(std::move(ancestor)));
}

std::optional<double> ClampingScrollPhysics::ballisticTarget(const ui::ScrollPosition& position,
                                                             double velocity) const {
  const double pixels = position.pixels();
  const double lo = position.minScrollExtent(), hi = position.maxScrollExtent();
  if (pixels < lo) return lo;  // back into range
  if (pixels > hi) return hi;
  if (std::abs(velocity) < kMinFlingVelocity) return std::nullopt;
  const double target = std::clamp(pixels + velocity * kGlideSeconds, lo, hi);
  if (target == pixels) return std::nullopt;
  return target;
}

std::shared_ptr<const ScrollPhysics> SafeScrollPhysics::applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const {
  return std::make_shared<const SafeScrollPhysics>(buildParent(std::move(ancestor)));
}

bool SafeScrollPhysics::shouldAcceptUserOffset(const ui::ScrollPosition& position) const {
  if (!position.hasContentDimensions()) return false;
  return ScrollPhysics::shouldAcceptUserOffset(position);
}

std::optional<double> SafeScrollPhysics::ballisticTarget(const ui::ScrollPosition& position, double velocity) const {
  if (!position.hasContentDimensions()) return std::nullopt;
  return ScrollPhysics::ballisticTarget(position, velocity);
}

std::shared_ptr<const ScrollPhysics> ScrollBehavior::getScrollPhysics() const {
  return std::make_shared<const ClampingScrollPhysics>();
}

std::shared_ptr<const ScrollPhysics> SafeScrollBehavior::getScrollPhysics() const {
  return SafeScrollPhysics().applyTo(ScrollBehavior::getScrollPhysics());
}

std::shared_ptr<const ScrollPhysics> ScrollConfiguration::physicsOf(ui::BuildContext& context) {
  if (const auto* config = context.dependOnInheritedWidgetOfExactType<ScrollConfiguration>(); config && config->behavior) {
    return config->behavior->getScrollPhysics();
  }
  return ScrollBehavior().getScrollPhysics();
}

}  // namespace vellora
