// The keyboard's state in one window: which keys are held (with left and right modifiers apart)
// and which locks are on. Turns the host's key data into key events and hands them to the
// handlers (the focus system), which say whether they used them. Found through the running
// instance (HardwareKeyboard::of()).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "toolkit/base/instance_attachment.h"
#include "toolkit/services/key_event.h"

namespace ui {

enum class KeyboardLockMode { capsLock, numLock };

// The KeyModifier bit a side's modifier key sets (shiftLeft -> kShiftLeft); 0 for other keys.
std::uint32_t modifierBitOf(LogicalKeyboardKey key);

class HardwareKeyboard {
public:
  explicit HardwareKeyboard(Instance* instance = nullptr);
  ~HardwareKeyboard();
  HardwareKeyboard(const HardwareKeyboard&) = delete;
  HardwareKeyboard& operator=(const HardwareKeyboard&) = delete;

  static HardwareKeyboard* maybeOf();
  static HardwareKeyboard& of();

  const std::map<PhysicalKeyboardKey, LogicalKeyboardKey>& physicalKeysPressed() const { return _pressed; }
  std::set<LogicalKeyboardKey> logicalKeysPressed() const;
  bool isLogicalKeyPressed(LogicalKeyboardKey key) const;
  bool isPhysicalKeyPressed(PhysicalKeyboardKey key) const { return _pressed.contains(key); }
  bool isShiftPressed() const;
  bool isControlPressed() const;
  bool isAltPressed() const;
  bool isMetaPressed() const;
  const std::set<KeyboardLockMode>& lockModesEnabled() const { return _locks; }

  // Handlers run in the order added until one answers true. `owner` identifies one for removal.
  using Handler = std::function<bool(const KeyEvent&)>;
  void addHandler(const void* owner, Handler handler);
  void removeHandler(const void* owner);

  // The host's key data: updates the state and dispatches. True when a handler used the key; an
  // unused key is the host's to act on.
  bool handleKeyData(const KeyEventData& data);
  bool handleKeyEvent(const KeyEvent& event);
  // Forgets every held key (the window lost the keyboard).
  void clearState();

private:
  void syncModifiers(std::uint32_t modifiers, PhysicalKeyboardKey except);
  bool dispatch(const KeyEvent& event);

  std::map<PhysicalKeyboardKey, LogicalKeyboardKey> _pressed;
  std::set<KeyboardLockMode> _locks;
  std::vector<std::pair<const void*, Handler>> _handlers;
  InstanceAttachment<HardwareKeyboard> _attachment;  // last: attached once whole, detached first
};

}  // namespace ui
