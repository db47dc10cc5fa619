// Key input as the host hands it to the engine. HardwareKeyboard turns it into KeyEvents.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/base/clock.h"

namespace ui {

enum class KeyEventType { down, up, repeat };

// Modifier bits; sides are separate so that the toolkit can tell left from right.
enum KeyModifier : std::uint32_t {
  kShiftLeft = 1u << 0,
  kShiftRight = 1u << 1,
  kControlLeft = 1u << 2,
  kControlRight = 1u << 3,
  kAltLeft = 1u << 4,
  kAltRight = 1u << 5,
  kMetaLeft = 1u << 6,
  kMetaRight = 1u << 7,
  kCapsLock = 1u << 8,
  kNumLock = 1u << 9,
};
constexpr std::uint32_t kShiftMask = kShiftLeft | kShiftRight;
constexpr std::uint32_t kControlMask = kControlLeft | kControlRight;
constexpr std::uint32_t kAltMask = kAltLeft | kAltRight;
constexpr std::uint32_t kMetaMask = kMetaLeft | kMetaRight;

struct KeyEventData {
  KeyEventType type = KeyEventType::down;
  std::uint64_t logical = 0;   // the key as the layout gives it (an X keysym on Linux)
  std::uint64_t physical = 0;  // the key's place on the keyboard (a hardware key code)
  std::string character;       // UTF-8 text the key produces, empty for none
  std::uint32_t modifiers = 0;  // KeyModifier bits held, after this event
  Duration timeStamp{0};
};

}  // namespace ui
