/*
 * Keeps outgoing children on screen while their replacements come in. SwitcherState holds a list
 * of entries, oldest first, each with its own controller: add runs one forwards, leave runs it
 * backwards and erases it once dismissed, and build stacks them all, so several may be leaving at
 * the same time. AnimatedCrossFade instead keeps both of its children in the tree and derives
 * their opacities from one animated number.
 */
#include "toolkit/widgets/animated_switcher.h"

#include <algorithm>

#include "toolkit/animation/animation_controller.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/animated_size.h"
#include "toolkit/widgets/basic.h"

namespace ui {
namespace {

class SwitcherState final : public State<AnimatedSwitcher> {
  struct Entry {
    int id;
    WidgetRef child;
    std::unique_ptr<AnimationController> controller;
  };

  // The first child is shown complete, without an entrance.
  void initState() override {
    if (widget().props.child) add(widget().props.child, /*animate=*/false);
  }

  void didUpdateWidget(const AnimatedSwitcher&) override {
    const WidgetRef& next = widget().props.child;
    Entry* current = _entries.empty() ? nullptr : &_entries.back();
    // A child of the same type and key is exchanged inside its entry, so it keeps its id and
    // updates in place with no transition.
    if (current && current->child && next && Widget::canUpdate(*current->child, *next)) {
      current->child = next;
      return;
    }
    // When the child was set to null, the last entry stays at the back of the list while it runs
    // out; the status check skips it then, so leave does not attach another listener.
    if (current && current->controller->status() != AnimationStatus::reverse) leave(*current);
    if (next) add(next, /*animate=*/true);
  }

  void dispose() override {
    for (Entry& e : _entries) e.controller->dispose();
  }

  void add(const WidgetRef& child, bool animate) {
    const auto& p = widget().props;
    auto controller = std::make_unique<AnimationController>(AnimationControllerProps{
        .duration = p.duration, .reverseDuration = p.reverseDuration, .vsync = vsyncOf(context())});
    // The reference is taken before the pointer moves into the list; it stays valid because the
    // controller lives on the heap, even when the vector reallocates.
    AnimationController& c = *controller;
    _entries.push_back({_nextId++, child, std::move(controller)});
    if (animate) (void)c.forward();
    else c.setValue(1);
  }

  void leave(Entry& entry) {
    AnimationController* c = entry.controller.get();
    // Captures the controller instead of the entry, whose address changes when the vector grows or
    // an earlier entry is erased.
    c->addStatusListener(this, [this, c](AnimationStatus s) {
      if (s != AnimationStatus::dismissed) return;
      // Removed at the next turn, not from inside the controller's own notification.
      EventLoop::require().post([this, c, self = keepAlive()] {
        if (!mounted()) return;
        // Looked up afresh, because entries may have been added or removed since the task was
        // posted.
        auto it = std::find_if(_entries.begin(), _entries.end(), [c](const Entry& e) { return e.controller.get() == c; });
        if (it == _entries.end()) return;
        it->controller->dispose();
        setState([&] { _entries.erase(it); });
      });
    });
    (void)c->reverse();
  }

  WidgetRef build(BuildContext&) override {
    const auto& transition = widget().props.transitionBuilder;
    std::vector<WidgetRef> children;
    for (const Entry& e : _entries) {
      WidgetRef shown = transition ? transition(e.child, *e.controller) : FadeTransition(*e.controller, e.child);
      // Only the newest child takes pointers; the ones leaving are on their way out.
      const bool leaving = &e != &_entries.back();
      // The id as key ties each layer to its element. When entry 0 is erased from 0 and 1, the
      // remaining layer still matches the element of 1 and keeps its state, although its index
      // changed.
      children.push_back(KeyedSubtree(ValueKey(e.id), IgnorePointer({.ignoring = leaving, .child = shown})));
    }
    return Stack({.alignment = Alignment::center(), .children = std::move(children)});
  }

  std::vector<Entry> _entries;
  int _nextId = 0;
};

}  // namespace

std::unique_ptr<StateBase> AnimatedSwitcher::createState() const { return std::make_unique<SwitcherState>(); }

WidgetRef FadeTransition(const Animation<double>& opacity, WidgetRef child) {
  // AnimatedBuilder takes a non-const Listenable in order to subscribe. The builder keeps the bare
  // pointer and reads the value on each call, so the animation must still exist whenever it
  // builds.
  auto* animation = const_cast<Animation<double>*>(&opacity);
  return AnimatedBuilder({.animation = animation,
                          .builder = [animation](BuildContext&, const WidgetRef& c) {
                            // Clamped because an animation may run past 0 or 1, as with an
                            // overshooting curve.
                            return Opacity({.opacity = std::clamp(animation->value(), 0.0, 1.0), .child = c});
                          },
                          .child = std::move(child)});
}

WidgetRef AnimatedCrossFade(AnimatedCrossFadeProps p) {
  const bool second = p.crossFadeState == CrossFadeState::showSecond;
  const Duration duration = p.duration;
  const Alignment alignment = p.alignment;
  WidgetRef first = p.firstChild, other = p.secondChild;
  return TweenAnimationBuilder<double>({
      .target = second ? 1.0 : 0.0,
      .duration = duration,
      .curve = p.curve,
      .builder = [first, other, second, duration, alignment](BuildContext&, const double& t, const WidgetRef&) {
        // The child being shown gives the size; the other lies over it, pinned to the top edge.
        auto layer = [&](int id, const WidgetRef& child, double opacity, bool shown) {
          // An empty StackPosition leaves the shown child unpositioned, so it counts towards the
          // stack's size. The other has no bottom edge set, so it takes the stack's width but
          // keeps its own height. The keys 1 and 2 let both keep their elements when the order is
          // swapped below.
          return make<PositionedWidget>(
              shown ? StackPosition{} : StackPosition{.left = 0, .top = 0, .right = 0},
              IgnorePointer({.ignoring = !shown, .child = Opacity({.opacity = opacity, .child = child})}),
              ValueKey(id));
        };
        std::vector<WidgetRef> layers{layer(1, first, 1 - t, !second), layer(2, other, t, second)};
        if (second) std::swap(layers[0], layers[1]);  // the shown one on top
        // The stack changes size as soon as the shown child does; AnimatedSize spreads that jump
        // over the same duration as the fade.
        return make<AnimatedSize>(AnimatedSizeProps{
            .duration = duration,
            .alignment = alignment,
            .child = Stack({.alignment = alignment, .children = std::move(layers)})});
      },
      .key = std::move(p.key),
  });
}

}  // namespace ui
