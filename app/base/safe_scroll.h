// Scroll physics as a chain (a physics without an opinion asks its parent), the scroll behaviour
// a subtree's scrollables take their physics from, and the window's safe variant: no drag and no
// fling moves a position whose extent is not yet known.
#pragma once

#include <memory>
#include <optional>

#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/scroll_position.h"

namespace vellora {

class ScrollPhysics {
public:
  explicit ScrollPhysics(std::shared_ptr<const ScrollPhysics> parent = nullptr) : parent(std::move(parent)) {}
  virtual ~ScrollPhysics() = default;
  const std::shared_ptr<const ScrollPhysics> parent;

  // This physics over `ancestor`: a copy whose parent chain ends in `ancestor`.
  virtual std::shared_ptr<const ScrollPhysics> applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const = 0;
  // Whether a user's drag may move the position (the parent decides; true without one).
  virtual bool shouldAcceptUserOffset(const ui::ScrollPosition& position) const;
  // Where a fling at `velocity` (units per second) ends; none for no motion (the parent decides;
  // none without one).
  virtual std::optional<double> ballisticTarget(const ui::ScrollPosition& position, double velocity) const;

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
  std::optional<double> ballisticTarget(const ui::ScrollPosition& position, double velocity) const override;
};

class SafeScrollPhysics final : public ScrollPhysics {
public:
  using ScrollPhysics::ScrollPhysics;
  std::shared_ptr<const ScrollPhysics> applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const override;
  bool shouldAcceptUserOffset(const ui::ScrollPosition& position) const override;
  std::optional<double> ballisticTarget(const ui::ScrollPosition& position, double velocity) const override;
};

class ScrollBehavior {
public:
  virtual ~ScrollBehavior() = default;
  // The desktop default: clamping physics.
  virtual std::shared_ptr<const ScrollPhysics> getScrollPhysics() const;
};

// The default behaviour with SafeScrollPhysics in front of its physics.
class SafeScrollBehavior final : public ScrollBehavior {
public:
  std::shared_ptr<const ScrollPhysics> getScrollPhysics() const override;
};

// The scroll behaviour of a subtree.
class ScrollConfiguration final : public ui::InheritedWidget {
public:
  ScrollConfiguration(std::shared_ptr<const ScrollBehavior> behavior, ui::WidgetRef child)
      : InheritedWidget(std::move(child)), behavior(std::move(behavior)) {}
  const std::shared_ptr<const ScrollBehavior> behavior;

  // The nearest behaviour's physics, or the default behaviour's.
  static std::shared_ptr<const ScrollPhysics> physicsOf(ui::BuildContext& context);
  bool updateShouldNotify(const ui::InheritedWidget& old) const override {
    return static_cast<const ScrollConfiguration&>(old).behavior != behavior;
  }
};

}  // namespace vellora
