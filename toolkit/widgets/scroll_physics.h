// Scroll physics as a chain (a physics without an opinion asks its parent), and the scroll
// behaviour a subtree's scrollables take their physics from.
#pragma once

#include <memory>
#include <optional>

#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/scroll_position.h"

namespace ui {

// How far one notch of a mouse wheel scrolls a view `viewportExtent` long: the two-thirds power of
// the extent, as the desktop's own scrolled windows go (about 90 units for a view 850 long).
double wheelNotchStep(double viewportExtent);

class ScrollPhysics {
public:
  explicit ScrollPhysics(std::shared_ptr<const ScrollPhysics> parent = nullptr) : parent(std::move(parent)) {}
  virtual ~ScrollPhysics() = default;
  const std::shared_ptr<const ScrollPhysics> parent;

  // This physics over `ancestor`: a copy whose parent chain ends in `ancestor`.
  virtual std::shared_ptr<const ScrollPhysics> applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const = 0;
  // Whether a user's scroll may move the position (the parent decides; true without one).
  virtual bool shouldAcceptUserOffset(const ScrollPosition& position) const;
  // Where a user's scroll by `delta` from the position leaves it (the parent decides; unbounded
  // without one).
  virtual double applyUserOffset(const ScrollPosition& position, double delta) const;
  // Where a fling at `velocity` (units per second) ends; none for no motion (the parent decides;
  // none without one).
  virtual std::optional<double> ballisticTarget(const ScrollPosition& position, double velocity) const;

protected:
  std::shared_ptr<const ScrollPhysics> buildParent(std::shared_ptr<const ScrollPhysics> ancestor) const {
    return parent ? parent->applyTo(std::move(ancestor)) : std::move(ancestor);
  }
};

// Stops at the edges; a fling glides a short way and stays in range.
class ClampingScrollPhysics final : public ScrollPhysics {
public:
  using ScrollPhysics::ScrollPhysics;
  std::shared_ptr<const ScrollPhysics> applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const override;
  double applyUserOffset(const ScrollPosition& position, double delta) const override;
  std::optional<double> ballisticTarget(const ScrollPosition& position, double velocity) const override;
};

class ScrollBehavior {
public:
  virtual ~ScrollBehavior() = default;
  // The desktop default: clamping physics.
  virtual std::shared_ptr<const ScrollPhysics> getScrollPhysics() const;
};

// The scroll behaviour of a subtree.
class ScrollConfiguration final : public InheritedWidget {
public:
  ScrollConfiguration(std::shared_ptr<const ScrollBehavior> behavior, WidgetRef child)
      : InheritedWidget(std::move(child)), behavior(std::move(behavior)) {}
  const std::shared_ptr<const ScrollBehavior> behavior;

  // The nearest behaviour's physics, or the default behaviour's.
  static std::shared_ptr<const ScrollPhysics> physicsOf(BuildContext& context);
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const ScrollConfiguration&>(old).behavior != behavior;
  }
};

}  // namespace ui
