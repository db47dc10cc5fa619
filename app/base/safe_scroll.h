// The window's safe scroll physics: no user scroll and no fling moves a position whose extent is
// not yet known; and the scroll behaviour that puts it in front of the default physics.
#pragma once

#include "toolkit/widgets/scroll_physics.h"

namespace vellora {

class SafeScrollPhysics final : public ui::ScrollPhysics {
public:
  using ScrollPhysics::ScrollPhysics;
  std::shared_ptr<const ui::ScrollPhysics> applyTo(std::shared_ptr<const ui::ScrollPhysics> ancestor) const override;
  bool shouldAcceptUserOffset(const ui::ScrollPosition& position) const override;
  std::optional<double> ballisticTarget(const ui::ScrollPosition& position, double velocity) const override;
};

class SafeScrollBehavior final : public ui::ScrollBehavior {
public:
  std::shared_ptr<const ui::ScrollPhysics> getScrollPhysics() const override;
};

}  // namespace vellora
