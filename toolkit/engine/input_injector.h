// Synthetic input for the running window (the scene player, diagnostics, tests). Events go where the
// host's go: to the engine dispatcher's input handlers when the window has them, else (a window
// without an engine, as in headless tests) straight into its gesture binding and keyboard.
#pragma once

#include <cstdint>

#include "toolkit/engine/input_events.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/services/logical_keys.h"

namespace ui {

class Element;

// The root view of the running window (for describeTree and findViews), null before runApp.
Element* windowRootElement();

struct InjectedModifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
};

// The X keysym a host reports for `key` (what the toolkit maps back to `key`), or 0 when none does.
std::uint64_t keysymForLogicalKey(LogicalKeyboardKey key);

class InputInjector {
public:
  // One mouse of its own (device `device`), starting outside the window.
  explicit InputInjector(int device = 0x51D);

  // Raw data, stamped with the running loop's time when it has none.
  void pointer(PointerData data);
  // True when the window used the key.
  bool key(KeyEventData data);

  void moveTo(Offset position);  // a hover, or a move while buttons are down
  void down(Offset position, int buttons = kPrimaryButton);
  void up();
  void click(Offset position, int buttons = kPrimaryButton);
  void scroll(Offset position, Offset delta);

  // A modifier key (shift, control, alt, meta; either side) goes down or up; the modifiers held
  // travel with every later key event.
  bool modifier(LogicalKeyboardKey key, bool down);
  // One key event (a modifier key goes through `modifier`); `character` is the text a press makes.
  bool keyEvent(LogicalKeyboardKey key, KeyEventType type, std::string character = {});
  // Presses the modifiers, presses and releases `key`, releases the modifiers; answers whether the
  // key's press was used. Printable keys without control, alt or meta carry their character.
  bool pressKey(LogicalKeyboardKey key, InjectedModifiers modifiers = {});
  std::uint32_t modifiersHeld() const { return _modifiers; }

private:
  KeyEventData keyData(LogicalKeyboardKey key, KeyEventType type) const;

  int _device;
  Offset _position;
  int _buttons = 0;
  std::uint32_t _modifiers = 0;
};

}  // namespace ui
