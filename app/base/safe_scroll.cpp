/*
 * Scroll physics that take no user offset and give no ballistic target until the position has
 * content dimensions, and otherwise defer to ScrollPhysics. SafeScrollBehavior applies them over
 * the physics of the base behaviour.
 */
#include "app/base/safe_scroll.h"

namespace vellora {

std::shared_ptr<const ui::ScrollPhysics> SafeScrollPhysics::applyTo(std::shared_ptr<const ui::ScrollPhysics> ancestor) const {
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

std::shared_ptr<const ui::ScrollPhysics> SafeScrollBehavior::getScrollPhysics() const {
  // The temporary only serves to call applyTo, which returns a separate shared object.
  return SafeScrollPhysics().applyTo(ui::ScrollBehavior::getScrollPhysics());
}

}  // namespace vellora
