/*
 * Keeps the set of held keys of a window and passes key events on to handlers. Host data enters at
 * handleKeyData, which corrects the event type against _pressed, records the key, lets
 * syncModifiers align modifiers and locks with the host's bits, and then dispatches. Because the
 * state changes first, a handler that asks about held keys sees them as they are after the event.
 * Events given to handleKeyEvent skip the correction and the sync.
 */
#include "toolkit/services/hardware_keyboard.h"

#include <algorithm>

#include "toolkit/base/instance.h"
#include "toolkit/services/linux_keys.h"

namespace ui {

namespace {

using K = LogicalKeyboardKey;

struct ModifierBit {
  std::uint32_t bit;
  LogicalKeyboardKey key;
};
// syncModifiers adds an entry's index to kSyntheticPhysical, so each side has its own fixed
// made-up physical key; controlRight at index 3 gets 0x7f000003.
const ModifierBit kModifierBits[] = {
    {kShiftLeft, K::shiftLeft}, {kShiftRight, K::shiftRight}, {kControlLeft, K::controlLeft},
    {kControlRight, K::controlRight}, {kAltLeft, K::altLeft}, {kAltRight, K::altRight},
    {kMetaLeft, K::metaLeft}, {kMetaRight, K::metaRight},
};
// Physical keys for modifiers the host reports held without a key event of ours.
constexpr std::uint64_t kSyntheticPhysical = 0x7f000000;

}  // namespace

std::uint32_t modifierBitOf(LogicalKeyboardKey key) {
  for (const auto& [bit, modifier] : kModifierBits) {
    if (modifier == key) return bit;
  }
  return 0;
}

HardwareKeyboard::HardwareKeyboard(Instance* instance) : _attachment(this, instance) {}

HardwareKeyboard::~HardwareKeyboard() = default;

HardwareKeyboard* HardwareKeyboard::maybeOf() { return findInRunningInstance<HardwareKeyboard>(); }

HardwareKeyboard& HardwareKeyboard::of() { return requireInRunningInstance<HardwareKeyboard>("hardware keyboard"); }

std::set<LogicalKeyboardKey> HardwareKeyboard::logicalKeysPressed() const {
  std::set<LogicalKeyboardKey> out;
  for (auto& [physical, logical] : _pressed) out.insert(logical);
  return out;
}

// A held shiftLeft answers for both shiftLeft and shift; asking for one side is not satisfied by
// the other.
bool HardwareKeyboard::isLogicalKeyPressed(LogicalKeyboardKey key) const {
  return std::any_of(_pressed.begin(), _pressed.end(), [&](const auto& p) {
    return p.second == key || p.second.synonym() == key;
  });
}

bool HardwareKeyboard::isShiftPressed() const { return isLogicalKeyPressed(K::shift); }
bool HardwareKeyboard::isControlPressed() const { return isLogicalKeyPressed(K::control); }
bool HardwareKeyboard::isAltPressed() const { return isLogicalKeyPressed(K::alt); }
bool HardwareKeyboard::isMetaPressed() const { return isLogicalKeyPressed(K::meta); }

// Adding again for the same owner replaces its handler and moves it to the end of the order.
void HardwareKeyboard::addHandler(const void* owner, Handler handler) {
  removeHandler(owner);
  _handlers.emplace_back(owner, std::move(handler));
}

void HardwareKeyboard::removeHandler(const void* owner) {
  std::erase_if(_handlers, [&](const auto& h) { return h.first == owner; });
}

// Handlers get no up events for these keys, and the locks stay as they were.
void HardwareKeyboard::clearState() { _pressed.clear(); }

void HardwareKeyboard::syncModifiers(std::uint32_t modifiers, PhysicalKeyboardKey except) {
  for (std::size_t i = 0; i < std::size(kModifierBits); ++i) {
    const auto bit = kModifierBits[i].bit;
    const auto key = kModifierBits[i].key;
    bool held = modifiers & bit;
    bool pressed = std::any_of(_pressed.begin(), _pressed.end(), [&](const auto& p) { return p.second == key; });
    if (held && !pressed) {
      _pressed[PhysicalKeyboardKey(kSyntheticPhysical + i)] = key;
    } else if (!held && pressed) {
      // The key of the current event stays even if the host's bits do not show it as held.
      std::erase_if(_pressed, [&](const auto& p) { return p.second == key && p.first != except; });
    }
  }
  _locks.clear();
  if (modifiers & kCapsLock) _locks.insert(KeyboardLockMode::capsLock);
  if (modifiers & kNumLock) _locks.insert(KeyboardLockMode::numLock);
}

bool HardwareKeyboard::handleKeyData(const KeyEventData& data) {
  KeyEvent event;
  event.type = data.type;
  event.physicalKey = PhysicalKeyboardKey(data.physical);
  event.logicalKey = logicalKeyFromKeysym(data.logical);
  event.timeStamp = data.timeStamp;
  bool pressed = _pressed.contains(event.physicalKey);
  // The host may lose a release (focus moved away mid-press): keep the state consistent.
  if (event.type == KeyEventType::down && pressed) event.type = KeyEventType::repeat;
  if (event.type == KeyEventType::repeat && !pressed) event.type = KeyEventType::down;
  if (event.type != KeyEventType::up && !data.character.empty()) event.character = data.character;

  if (event.type == KeyEventType::up) {
    if (!pressed) {
      // A release with no recorded press only refreshes modifiers and locks; handlers do not see
      // it.
      syncModifiers(data.modifiers, {});
      return false;
    }
    // A key pressed as 1 (0x31) may be released as keysym 0x21 if Shift went down meanwhile; using
    // the recorded 0x31 gives handlers a matching pair.
    event.logicalKey = _pressed[event.physicalKey];  // released as the key it was pressed as
    _pressed.erase(event.physicalKey);
  } else {
    _pressed[event.physicalKey] = event.logicalKey;
  }
  syncModifiers(data.modifiers, event.physicalKey);
  return dispatch(event);
}

bool HardwareKeyboard::handleKeyEvent(const KeyEvent& event) {
  if (event.isUp()) {
    _pressed.erase(event.physicalKey);
  } else {
    _pressed[event.physicalKey] = event.logicalKey;
  }
  return dispatch(event);
}

bool HardwareKeyboard::dispatch(const KeyEvent& event) {
  // Iterating over a copy lets a handler call addHandler or removeHandler without invalidating the
  // loop.
  auto handlers = _handlers;
  bool handled = false;
  for (auto& [owner, handler] : handlers) {
    if (handler(event)) {
      handled = true;
      break;
    }
  }
  return handled;
}

}  // namespace ui
