#include "toolkit/widgets/default_intents.h"

namespace ui {

namespace {

using K = LogicalKeyboardKey;

FocusNode* focusedFrom(BuildContext*) {
  auto* manager = FocusManager::maybeOf();
  if (!manager) return nullptr;
  return manager->primaryFocus() ? manager->primaryFocus() : &manager->rootScope();
}

template <class T, class... A>
IntentRef intent(A&&... args) {
  return std::make_shared<const T>(std::forward<A>(args)...);
}

}  // namespace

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
  static_cast<const RequestFocusIntent&>(intent).node->requestFocus();
  return {};
}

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

ActionMap defaultActions() {
  return {
      actionFor<DoNothingIntent>(std::make_shared<DoNothingAction>()),
      actionFor<DoNothingAndStopPropagationIntent>(std::make_shared<DoNothingAction>(false)),
      actionFor<RequestFocusIntent>(std::make_shared<RequestFocusAction>()),
      actionFor<NextFocusIntent>(std::make_shared<NextFocusAction>()),
      actionFor<PreviousFocusIntent>(std::make_shared<PreviousFocusAction>()),
      actionFor<DirectionalFocusIntent>(std::make_shared<DirectionalFocusAction>()),
  };
}

}  // namespace ui
