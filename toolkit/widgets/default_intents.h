// The toolkit's own intents and the actions that move focus, and the shortcut and action maps
// every window starts with (activate, dismiss, focus traversal, scrolling).
#pragma once

#include "toolkit/widgets/shortcuts.h"

namespace ui {

class ActivateIntent : public Intent {};
class DismissIntent : public Intent {};
// Does nothing; its default action still uses the key.
class DoNothingIntent : public Intent {};
// Does nothing and leaves the key unused, so that it goes on to text input.
class DoNothingAndStopPropagationIntent : public Intent {};
class NextFocusIntent : public Intent {};
class PreviousFocusIntent : public Intent {};
class DirectionalFocusIntent : public Intent {
public:
  explicit DirectionalFocusIntent(TraversalDirection direction) : direction(direction) {}
  const TraversalDirection direction;
};
class RequestFocusIntent : public Intent {
public:
  explicit RequestFocusIntent(FocusNode& node) : node(&node) {}
  FocusNode* const node;
};
enum class ScrollIncrementType { line, page };
class ScrollIntent : public Intent {
public:
  explicit ScrollIntent(TraversalDirection direction, ScrollIncrementType type = ScrollIncrementType::line)
      : direction(direction), type(type) {}
  const TraversalDirection direction;
  const ScrollIncrementType type;
};

class NextFocusAction : public Action {
public:
  std::any invoke(const Intent& intent, BuildContext* context) override;
};
class PreviousFocusAction : public Action {
public:
  std::any invoke(const Intent& intent, BuildContext* context) override;
};
class DirectionalFocusAction : public Action {
public:
  std::any invoke(const Intent& intent, BuildContext* context) override;
};
class RequestFocusAction : public Action {
public:
  std::any invoke(const Intent& intent, BuildContext* context) override;
};
// Scrolls the nearest user-scrollable view along the intent's axis above `context` (the focus)
// by a line or by most of a page; disabled, leaving the key unused, where there is none.
class ScrollAction : public Action {
public:
  static constexpr double kLineIncrement = 50;
  static constexpr double kPageFraction = 0.8;
  static constexpr Duration kDuration = std::chrono::milliseconds(100);
  bool isEnabled(const Intent& intent, BuildContext* context) const override;
  std::any invoke(const Intent& intent, BuildContext* context) override;
};

// Space, Enter: activate; Escape: dismiss; Tab, Shift+Tab: next and previous focus; arrows:
// directional focus; Page Up/Down and Control+arrows: scroll.
ShortcutMap defaultShortcuts();
ActionMap defaultActions();

}  // namespace ui
