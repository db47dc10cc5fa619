/*
 * Matches key events against activators and runs the action bound to the first match. An event
 * reaches the focus node of ShortcutsState, which passes it with the widget's current map to
 * handleShortcut(); that asks the activators in turn, looks for an enabled action and invokes it.
 * Activators take the held modifiers or keys from HardwareKeyboard rather than from the event, so
 * a match depends on both. They also describe themselves as text, for labels and for debugging.
 */
#include "toolkit/widgets/shortcuts.h"

#include "toolkit/widgets/focus_widget.h"

namespace ui {

namespace {

using K = LogicalKeyboardKey;

// Compares for equality, so a modifier that is held but not asked for fails the match too:
// Control+Shift+Z does not trigger an activator for Control+Z.
bool modifiersMatch(const SingleActivator::Modifiers& m, const HardwareKeyboard& keyboard) {
  return m.control == keyboard.isControlPressed() && m.shift == keyboard.isShiftPressed() &&
         m.alt == keyboard.isAltPressed() && m.meta == keyboard.isMetaPressed();
}

// Each name brings its own trailing "+", so a key can be appended directly. The order differs from
// linuxModifierLabel(), which puts Alt before Shift.
std::string modifierNames(bool control, bool shift, bool alt, bool meta) {
  std::string out;
  if (control) out += "Control+";
  if (shift) out += "Shift+";
  if (alt) out += "Alt+";
  if (meta) out += "Meta+";
  return out;
}

std::string linuxModifierLabel(bool control, bool shift, bool alt, bool meta) {
  std::string out;
  if (control) out += "Ctrl+";
  if (alt) out += "Alt+";
  if (shift) out += "Shift+";
  if (meta) out += "Super+";
  return out;
}

// A key as shortcut labels name it: arrows by their direction, the rest by their own label.
std::string shortcutKeyName(LogicalKeyboardKey key) {
  if (key == K::arrowLeft) return "Left";
  if (key == K::arrowRight) return "Right";
  if (key == K::arrowUp) return "Up";
  if (key == K::arrowDown) return "Down";
  return key.keyLabel();
}

}  // namespace

bool SingleActivator::accepts(const KeyEvent& event, const HardwareKeyboard& keyboard) const {
  // includeRepeats is true by default, so holding the key fires the shortcut again on each repeat
  // unless the activator opts out.
  if (event.isUp() || (event.isRepeat() && !modifiers.includeRepeats)) return false;
  return event.logicalKey == trigger && modifiersMatch(modifiers, keyboard);
}

std::string SingleActivator::debugDescription() const {
  return modifierNames(modifiers.control, modifiers.shift, modifiers.alt, modifiers.meta) + trigger.keyLabel();
}

std::string SingleActivator::label() const {
  return linuxModifierLabel(modifiers.control, modifiers.shift, modifiers.alt, modifiers.meta) +
         shortcutKeyName(trigger);
}

LogicalKeySet::LogicalKeySet(std::set<LogicalKeyboardKey> keys) {
  // Left and right variants of a modifier fold into one key here. accepts() has to fold the
  // event's and the held keys the same way, or the sets would never compare equal.
  for (auto k : keys) _keys.insert(k.synonym());
}

bool LogicalKeySet::accepts(const KeyEvent& event, const HardwareKeyboard& keyboard) const {
  if (event.isUp()) return false;
  if (!_keys.contains(event.logicalKey.synonym())) return false;
  std::set<LogicalKeyboardKey> held;
  for (auto k : keyboard.logicalKeysPressed()) held.insert(k.synonym());
  // Makes the result independent of whether the keyboard state already counts this key; a
  // duplicate changes nothing in a set.
  held.insert(event.logicalKey.synonym());
  return held == _keys;
}

std::string LogicalKeySet::debugDescription() const {
  std::string out;
  // Keys appear in the set's sort order, not in the order the caller gave them.
  for (auto k : _keys) out += (out.empty() ? "" : " + ") + k.keyLabel();
  return out;
}

std::string LogicalKeySet::label() const {
  // Asking for the side-less modifiers is enough because the constructor has folded the sided ones
  // into them.
  std::string out = linuxModifierLabel(_keys.contains(K::control), _keys.contains(K::shift), _keys.contains(K::alt),
                                       _keys.contains(K::meta));
  std::string keys;
  for (auto k : _keys) {
    if (!k.isModifier()) keys += (keys.empty() ? "" : "+") + shortcutKeyName(k);
  }
  // The modifier label ends in "+", ready for a key that isn't there: "Ctrl+Shift+" becomes
  // "Ctrl+Shift".
  if (keys.empty() && !out.empty()) out.pop_back();  // a set of modifiers alone
  return out + keys;
}

ShortcutActivatorRef single(LogicalKeyboardKey trigger, SingleActivator::Modifiers modifiers) {
  return std::make_shared<SingleActivator>(trigger, modifiers);
}

ShortcutActivatorRef keySet(std::set<LogicalKeyboardKey> keys) { return std::make_shared<LogicalKeySet>(std::move(keys)); }

std::string shortcutLabel(const ShortcutActivatorRef& activator) { return activator ? activator->label() : ""; }

KeyEventResult handleShortcut(const ShortcutMap& shortcuts, const KeyEvent& event, BuildContext& context) {
  auto* keyboard = HardwareKeyboard::maybeOf();
  if (!keyboard) return KeyEventResult::ignored;
  IntentRef intent;
  // Map order decides: the first activator that accepts wins, and later entries are not tried even
  // if its intent is null or has no enabled action.
  for (const auto& [activator, i] : shortcuts) {
    if (activator && activator->accepts(event, *keyboard)) {
      intent = i;
      break;
    }
  }
  if (!intent) return KeyEventResult::ignored;
  auto* manager = FocusManager::maybeOf();
  // Starting at the focused widget finds actions registered between it and `context`, which a
  // search upwards from `context` would miss.
  BuildContext* primary = manager && manager->primaryFocus() ? manager->primaryFocus()->context() : nullptr;
  BuildContext& where = primary ? *primary : context;
  Action* action = ActionsWidget::maybeFindEnabled(where, *intent);
  if (!action) return KeyEventResult::ignored;
  action->invoke(*intent, &where);
  // The action has already run here. One that doesn't consume the key gets a result of its own,
  // distinct from both a handled and an ignored key.
  return action->consumesKey(*intent) ? KeyEventResult::handled : KeyEventResult::skipRemainingHandlers;
}

namespace {

class ShortcutsState : public State<ShortcutsWidget> {
  FocusNode _node{{.skipTraversal = true, .canRequestFocus = false}};

  void initState() override {
    _node.debugLabel = "Shortcuts" + (widget().props.debugLabel.empty() ? "" : " " + widget().props.debugLabel);
    // Reads widget() when the key arrives, so a rebuilt widget's new map applies without setting
    // the handler again.
    _node.onKeyEvent = [this](FocusNode&, const KeyEvent& event) {
      return handleShortcut(widget().props.shortcuts, event, context());
    };
  }

  WidgetRef build(BuildContext&) override {
    return Focus({.focusNode = &_node, .child = widget().props.child});
  }
};

}  // namespace

std::unique_ptr<StateBase> ShortcutsWidget::createState() const { return std::make_unique<ShortcutsState>(); }

WidgetRef Shortcuts(ShortcutsProps props) { return make<ShortcutsWidget>(std::move(props)); }

}  // namespace ui
