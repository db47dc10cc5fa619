// Changing from one child to another over time: a cross-fade between two children that also moves
// the size from one to the other, and a switcher that fades a new child in over the old one fading
// out (any transition can stand in for the fade).
#pragma once

#include <functional>

#include "toolkit/animation/animation.h"
#include "toolkit/animation/curves.h"
#include "toolkit/base/clock.h"
#include "toolkit/painting/alignment.h"
#include "toolkit/widgets/framework.h"

namespace ui {

enum class CrossFadeState { showFirst, showSecond };

struct AnimatedCrossFadeProps {
  WidgetRef firstChild;
  WidgetRef secondChild;
  CrossFadeState crossFadeState = CrossFadeState::showFirst;
  Duration duration{0};
  Curve curve = Curves::linear;
  Alignment alignment = Alignment::topCenter();
  Key key;
};
// Both children keep their state; the hidden one takes no pointers.
WidgetRef AnimatedCrossFade(AnimatedCrossFadeProps props);

using SwitcherTransitionBuilder = std::function<WidgetRef(WidgetRef child, const Animation<double>& animation)>;

struct AnimatedSwitcherProps {
  WidgetRef child;  // a new child (another type or key) replaces the current one with a transition
  Duration duration{0};
  std::optional<Duration> reverseDuration;  // of the old child's exit; the duration when unset
  SwitcherTransitionBuilder transitionBuilder;  // a fade when unset
  Key key;
};

class AnimatedSwitcher final : public StatefulWidget {
public:
  explicit AnimatedSwitcher(AnimatedSwitcherProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const AnimatedSwitcherProps props;
  std::unique_ptr<StateBase> createState() const override;
};

// The child at the animation's value as its opacity, following every frame.
WidgetRef FadeTransition(const Animation<double>& opacity, WidgetRef child);

}  // namespace ui
