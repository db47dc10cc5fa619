/*
 * Supplies the behavior behind the toolkit's default keys. defaultShortcuts turns a key
 * combination into an intent, and defaultActions turns the intent's type into an action. The focus
 * actions start from the focused node, while scrolling starts from the context it is given and
 * looks upward for a matching view.
 */
#include "toolkit/widgets/default_intents.h"

#include "toolkit/widgets/scroll_view.h"

namespace ui {

namespace {

using K = LogicalKeyboardKey;

// The context is ignored: focus is read from the manager. With nothing focused the root scope
// stands in, so Tab still has a starting point. Null means there is no manager.
FocusNode* focusedFrom(BuildContext*) {
  auto* manager = FocusManager::maybeOf();
  if (!manager) return nullptr;
  return manager->primaryFocus() ? manager->primaryFocus() : &manager->rootScope();
}

template <class T, class... A>
IntentRef intent(A&&... args) {
  return std::make_shared<const T>(std::forward<A>(args)...);
}

bool isVertical(TraversalDirection d) { return d == TraversalDirection::up || d == TraversalDirection::down; }

// The intent must be a ScrollIntent, as the cast is unchecked. The visitor returns true to keep
// climbing, so the walk stops at the first view that has the right axis and accepts user
// scrolling. A horizontal list inside a vertical page is therefore passed over for Page Down.
ScrollableState* scrollableFor(const Intent& intent, BuildContext* context) {
  if (!context) return nullptr;
  Axis axis = isVertical(static_cast<const ScrollIntent&>(intent).direction) ? Axis::vertical : Axis::horizontal;
  ScrollableState* found = nullptr;
  context->visitAncestorElements([&](Element& e) {
    auto* s = dynamic_cast<ScrollableState*>(e.stateOrNull());
    if (s && s->widget().props.axis == axis && s->widget().props.userScrollable) found = s;
    return found == nullptr;
  });
  return found;
}

}  // namespace

// Uses the same lookup as invoke, so the two agree on whether there is anything to scroll.
bool ScrollAction::isEnabled(const Intent& intent, BuildContext* context) const {
  return scrollableFor(intent, context) != nullptr;
}

std::any ScrollAction::invoke(const Intent& intent, BuildContext* context) {
  ScrollableState* scrollable = scrollableFor(intent, context);
  if (!scrollable) return {};
  const auto& scroll = static_cast<const ScrollIntent&>(intent);
  ScrollPosition& position = scrollable->position();
  // A page in a 600 high viewport is 0.8 * 600 = 480, which keeps 120 of the old content in view;
  // a line is 50 whatever the viewport. Up and left negate it, so Page Up moves by -480.
  double amount =
      scroll.type == ScrollIncrementType::page ? kPageFraction * position.viewportDimension() : kLineIncrement;
  if (scroll.direction == TraversalDirection::up || scroll.direction == TraversalDirection::left) amount = -amount;
  // The action returns at once and the animation finishes on its own.
  ui::unawaited(position.animateBy(amount, kDuration, Curves::easeInOut));
  return {};
}

// The result holds false when there is no focus manager.
std::any NextFocusAction::invoke(const Intent&, BuildContext* context) {
  auto* node = focusedFrom(context);
  return node ? node->nextFocus() : false;
}

std::any PreviousFocusAction::invoke(const Intent&, BuildContext* context) {
  auto* node = focusedFrom(context);
  return node ? node->previousFocus() : false;
}

std::any DirectionalFocusAction::invoke(const Intent& intent, BuildContext* context) {
  auto* node = focusedFrom(context);
  return node ? node->focusInDirection(static_cast<const DirectionalFocusIntent&>(intent).direction) : false;
}

std::any RequestFocusAction::invoke(const Intent& intent, BuildContext*) {
  // The intent keeps a plain pointer, so the node must outlive it.
  static_cast<const RequestFocusIntent&>(intent).node->requestFocus();
  return {};
}

// Modifiers are part of the match: a plain arrow moves the focus, and the same arrow with Control
// scrolls by a line, the default type.
ShortcutMap defaultShortcuts() {
  using D = TraversalDirection;
  return {
      {single(K::space), intent<ActivateIntent>()},
      {single(K::enter), intent<ActivateIntent>()},
      {single(K::numpadEnter), intent<ActivateIntent>()},
      {single(K::escape), intent<DismissIntent>()},
      {single(K::tab), intent<NextFocusIntent>()},
      {single(K::tab, {.shift = true}), intent<PreviousFocusIntent>()},
      {single(K::arrowLeft), intent<DirectionalFocusIntent>(D::left)},
      {single(K::arrowRight), intent<DirectionalFocusIntent>(D::right)},
      {single(K::arrowUp), intent<DirectionalFocusIntent>(D::up)},
      {single(K::arrowDown), intent<DirectionalFocusIntent>(D::down)},
      {single(K::arrowUp, {.control = true}), intent<ScrollIntent>(D::up)},
      {single(K::arrowDown, {.control = true}), intent<ScrollIntent>(D::down)},
      {single(K::arrowLeft, {.control = true}), intent<ScrollIntent>(D::left)},
      {single(K::arrowRight, {.control = true}), intent<ScrollIntent>(D::right)},
      {single(K::pageUp), intent<ScrollIntent>(D::up, ScrollIncrementType::page)},
      {single(K::pageDown), intent<ScrollIntent>(D::down, ScrollIncrementType::page)},
  };
}

// ActivateIntent and DismissIntent have no entry here, so a widget nearer the focus has to provide
// their actions, as ControlDetector does for activation.
ActionMap defaultActions() {
  return {
      actionFor<DoNothingIntent>(std::make_shared<DoNothingAction>()),
      actionFor<DoNothingAndStopPropagationIntent>(std::make_shared<DoNothingAction>(false)),
      actionFor<RequestFocusIntent>(std::make_shared<RequestFocusAction>()),
      actionFor<NextFocusIntent>(std::make_shared<NextFocusAction>()),
      actionFor<PreviousFocusIntent>(std::make_shared<PreviousFocusAction>()),
      actionFor<DirectionalFocusIntent>(std::make_shared<DirectionalFocusAction>()),
      actionFor<ScrollIntent>(std::make_shared<ScrollAction>()),
  };
}

}  // namespace ui
