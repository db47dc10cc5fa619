// Shortcuts turn key presses into intents: a Shortcuts widget maps key activators to intents for
// its subtree; a key that reaches it through the focus chain and matches is looked up as an
// action from the primary focus upwards, and the key counts as used only when that action is
// enabled (and consumes keys).
#pragma once

#include <set>
#include <vector>

#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/focus_manager.h"

namespace ui {

class ShortcutActivator {
public:
  virtual ~ShortcutActivator() = default;
  virtual bool accepts(const KeyEvent& event, const HardwareKeyboard& keyboard) const = 0;
  virtual std::string debugDescription() const = 0;
  // The shortcut as menus and tooltips show it on Linux: modifiers in the order Ctrl, Alt, Shift,
  // Super, then the key ("Ctrl+Shift+S", "Alt+Left").
  virtual std::string label() const = 0;
};
using ShortcutActivatorRef = std::shared_ptr<const ShortcutActivator>;

struct ActivatorModifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  bool includeRepeats = true;
};

// One key with exactly these modifiers held (either side of each).
class SingleActivator : public ShortcutActivator {
public:
  using Modifiers = ActivatorModifiers;
  explicit SingleActivator(LogicalKeyboardKey trigger, Modifiers modifiers = {})
      : trigger(trigger), modifiers(modifiers) {}
  const LogicalKeyboardKey trigger;
  const Modifiers modifiers;
  bool accepts(const KeyEvent& event, const HardwareKeyboard& keyboard) const override;
  std::string debugDescription() const override;
  std::string label() const override;
};

// A set of keys: matches when the pressed key is in the set and the keys held are exactly the
// set; a modifier in the set matches its left or right key.
class LogicalKeySet : public ShortcutActivator {
public:
  explicit LogicalKeySet(std::set<LogicalKeyboardKey> keys);
  const std::set<LogicalKeyboardKey>& keys() const { return _keys; }
  bool operator==(const LogicalKeySet& o) const { return _keys == o._keys; }
  bool accepts(const KeyEvent& event, const HardwareKeyboard& keyboard) const override;
  std::string debugDescription() const override;
  std::string label() const override;

private:
  std::set<LogicalKeyboardKey> _keys;  // side-less
};

ShortcutActivatorRef single(LogicalKeyboardKey trigger, SingleActivator::Modifiers modifiers = {});
ShortcutActivatorRef keySet(std::set<LogicalKeyboardKey> keys);
// The label of `activator`; empty for none.
std::string shortcutLabel(const ShortcutActivatorRef& activator);

using ShortcutMap = std::vector<std::pair<ShortcutActivatorRef, IntentRef>>;

// The shortcut logic without a widget: finds the intent for `event` and runs its action from the
// primary focus (or `context` when nothing has focus). Only the nearest action registered for the
// intent is asked: when it is disabled the key stays unused, even if one farther up is enabled
// (ActionsWidget::maybeFindEnabled).
KeyEventResult handleShortcut(const ShortcutMap& shortcuts, const KeyEvent& event, BuildContext& context);

struct ShortcutsProps {
  ShortcutMap shortcuts;
  WidgetRef child;
  std::string debugLabel;
  Key key;
};

class ShortcutsWidget final : public StatefulWidget {
public:
  explicit ShortcutsWidget(ShortcutsProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ShortcutsProps props;
  std::unique_ptr<StateBase> createState() const override;
};
WidgetRef Shortcuts(ShortcutsProps props);

}  // namespace ui
