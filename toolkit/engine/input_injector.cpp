/*
 * Builds pointer and key events for one synthetic mouse and a set of held modifiers, and delivers
 * each as a direct call in the running instance. The mouse calls all end in pointer() and the key
 * calls in key(), which stamp the time and pick the receiver. Position, buttons and the modifier
 * mask last between calls, so the same call can yield different events depending on what came
 * before.
 */
#include "toolkit/engine/input_injector.h"

#include "toolkit/base/event_loop.h"
#include "toolkit/engine/app_binding.h"
#include "toolkit/engine/platform_dispatcher.h"
#include "toolkit/gestures/binding.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/linux_keys.h"
#include "toolkit/services/text_editing.h"

namespace ui {

namespace {

using K = LogicalKeyboardKey;

// Synthetic keys get hardware codes of their own, away from real key codes.
constexpr std::uint64_t kSyntheticPhysicalPlane = 0x5100000000ull;

// Zero also means "no time given" to the callers, so without a running loop an event simply keeps
// its zero stamp.
Duration now() {
  EventLoop* loop = EventLoop::current();
  return loop ? loop->now() : Duration{0};
}

}  // namespace

Element* windowRootElement() {
  PlatformDispatcher* dispatcher = PlatformDispatcher::maybeOf();
  AppBinding* app = dispatcher ? dispatcher->app() : nullptr;
  return app ? app->widgets().rootElement() : nullptr;
}

std::uint64_t keysymForLogicalKey(LogicalKeyboardKey key) {
  const std::uint64_t id = key.keyId();
  // These ids are the plane's base plus the keysym, so subtraction gives the keysym back without a
  // search.
  if (id >= K::kLinuxPlane) return id - K::kLinuxPlane;
  if (key.isPrintable()) {
    if (id >= 0x20 && id <= 0xff) return id;  // Latin-1 keysyms are their code points
    // X's rule for Unicode keysyms: U+20AC becomes 0x010020ac.
    if (id >= 0x100 && id <= 0x10ffff) return 0x01000000 + id;
  }
  // Every named key the host reports is in the function keys' block or the one before it.
  for (std::uint64_t keysym = 0xff00; keysym <= 0xffff; ++keysym) {
    // Inverts the toolkit's own mapping by trying each keysym. The lowest match wins, and this
    // block goes before 0xfe00, so a key found in both is reported from here.
    if (logicalKeyFromKeysym(keysym) == key) return keysym;
  }
  for (std::uint64_t keysym = 0xfe00; keysym < 0xff00; ++keysym) {
    if (logicalKeyFromKeysym(keysym) == key) return keysym;
  }
  return 0;
}

// The start differs from every point in the window, so a first down or scroll there is preceded by
// a hover.
InputInjector::InputInjector(int device) : _device(device), _position{-1, -1} {}

void InputInjector::pointer(PointerData data) {
  if (data.timeStamp == Duration{0}) data.timeStamp = now();
  if (PlatformDispatcher* dispatcher = PlatformDispatcher::maybeOf(); dispatcher && dispatcher->onPointerData) {
    // An installed handler takes the event alone; the gesture binding gets it only without one,
    // and with neither it is dropped.
    dispatcher->onPointerData(data);
  } else if (GestureBinding* gestures = GestureBinding::maybeOf()) {
    gestures->handlePointerData(data);
  }
}

bool InputInjector::key(KeyEventData data) {
  if (data.timeStamp == Duration{0}) data.timeStamp = now();
  if (PlatformDispatcher* dispatcher = PlatformDispatcher::maybeOf(); dispatcher && dispatcher->onKeyData) {
    // The handler's answer is final: a false here does not pass the key on to the keyboard below.
    return dispatcher->onKeyData(data);
  }
  if (HardwareKeyboard* keyboard = HardwareKeyboard::maybeOf()) return keyboard->handleKeyData(data);
  return false;
}

void InputInjector::moveTo(Offset position) {
  _position = position;
  pointer({.change = _buttons ? PointerChange::move : PointerChange::hover,
           .kind = PointerDeviceKind::mouse,
           .device = _device,
           .x = position.dx,
           .y = position.dy,
           .buttons = _buttons});
}

void InputInjector::down(Offset position, int buttons) {
  // Runs before _buttons changes, so the pointer arrives with the buttons held so far: from an
  // idle mouse that is a hover, not a drag.
  if (position != _position) moveTo(position);
  _buttons = buttons;
  pointer({.change = PointerChange::down,
           .kind = PointerDeviceKind::mouse,
           .device = _device,
           .x = position.dx,
           .y = position.dy,
           .buttons = buttons});
}

void InputInjector::up() {
  // Cleared first, so the next moveTo is a hover. The release happens at the last position moved
  // to or pressed at.
  _buttons = 0;
  pointer({.change = PointerChange::up,
           .kind = PointerDeviceKind::mouse,
           .device = _device,
           .x = _position.dx,
           .y = _position.dy,
           .buttons = 0});
}

void InputInjector::click(Offset position, int buttons) {
  down(position, buttons);
  up();
}

void InputInjector::scroll(Offset position, Offset delta) {
  if (position != _position) moveTo(position);
  pointer({.change = PointerChange::scroll,
           .kind = PointerDeviceKind::mouse,
           .device = _device,
           .x = position.dx,
           .y = position.dy,
           .buttons = _buttons,
           .scrollDeltaX = delta.dx,
           .scrollDeltaY = delta.dy});
}

KeyEventData InputInjector::keyData(LogicalKeyboardKey key, KeyEventType type) const {
  const std::uint64_t keysym = keysymForLogicalKey(key);
  // The physical code depends on the key alone, so a press and its release match: keysym 0x61
  // gives 0x5100000061. A key without a keysym uses its id instead.
  return {.type = type,
          .logical = keysym,
          .physical = kSyntheticPhysicalPlane + (keysym ? keysym : key.keyId()),
          .modifiers = _modifiers};
}

bool InputInjector::modifier(LogicalKeyboardKey key, bool down) {
  const std::uint32_t bit = modifierBitOf(key);
  if (bit == 0) return false;
  // The mask changes before keyData copies it, so a modifier's press already carries its own bit
  // and its release no longer does.
  if (down) {
    _modifiers |= bit;
  } else {
    _modifiers &= ~bit;
  }
  return this->key(keyData(key, down ? KeyEventType::down : KeyEventType::up));
}

bool InputInjector::keyEvent(LogicalKeyboardKey key, KeyEventType type, std::string character) {
  // A repeat of a modifier stays an ordinary key event, since it leaves the mask as it is.
  if (modifierBitOf(key) != 0 && type != KeyEventType::repeat) return modifier(key, type == KeyEventType::down);
  KeyEventData data = keyData(key, type);
  if (type != KeyEventType::up) data.character = std::move(character);
  return this->key(std::move(data));
}

bool InputInjector::pressKey(LogicalKeyboardKey key, InjectedModifiers modifiers) {
  std::vector<LogicalKeyboardKey> held;
  if (modifiers.control) held.push_back(K::controlLeft);
  if (modifiers.shift) held.push_back(K::shiftLeft);
  if (modifiers.alt) held.push_back(K::altLeft);
  if (modifiers.meta) held.push_back(K::metaLeft);
  for (auto m : held) modifier(m, true);

  KeyEventData press = keyData(key, KeyEventType::down);
  // Tests the mask rather than the argument, so a control held by an earlier modifier() call also
  // suppresses the character.
  const bool commandHeld = (_modifiers & (kControlMask | kAltMask | kMetaMask)) != 0;
  if (key.isPrintable() && !commandHeld) {
    std::uint64_t cp = key.keyId();
    // Shift capitalizes ASCII letters only: 'q' (0x71) less 0x20 is 'Q' (0x51). Other keys keep
    // their own character.
    if ((_modifiers & kShiftMask) && cp >= 'a' && cp <= 'z') cp -= 'a' - 'A';
    press.character = codePointToUtf8(static_cast<char32_t>(cp));
  }
  const bool handled = this->key(press);
  this->key(keyData(key, KeyEventType::up));
  // Released in reverse order, as nested presses are.
  for (auto it = held.rbegin(); it != held.rend(); ++it) modifier(*it, false);
  return handled;
}

}  // namespace ui
