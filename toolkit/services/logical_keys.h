// Keys as the keyboard layout means them. A printable key is its lower-case character; the others
// have ids of their own. Modifiers come in left and right keys, each with a side-less synonym.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace ui {

class LogicalKeyboardKey {
public:
  constexpr LogicalKeyboardKey() = default;
  constexpr explicit LogicalKeyboardKey(std::uint64_t keyId) : _keyId(keyId) {}
  constexpr std::uint64_t keyId() const { return _keyId; }
  constexpr auto operator<=>(const LogicalKeyboardKey&) const = default;

  // The text of a printable key ("A" for keyA), or its name ("Escape", "Shift Left").
  std::string keyLabel() const;
  bool isPrintable() const { return _keyId < kUnprintablePlane; }
  // The side-less key a left or right modifier stands for (shiftLeft -> shift); itself otherwise.
  LogicalKeyboardKey synonym() const;
  bool isModifier() const;

  // Id ranges: printable keys are their Unicode code point, the others sit above.
  static constexpr std::uint64_t kUnprintablePlane = 0x100000000ull;
  static constexpr std::uint64_t kNumpadPlane = 0x200000000ull;
  static constexpr std::uint64_t kModifierPlane = 0x300000000ull;
  static constexpr std::uint64_t kLinuxPlane = 0x1100000000ull;  // X keysyms with no key of ours

  static const LogicalKeyboardKey space, comma, minus, period, slash, semicolon, equal, quote, backquote,
      bracketLeft, bracketRight, backslash, add;
  static const LogicalKeyboardKey keyA, keyB, keyC, keyD, keyE, keyF, keyG, keyH, keyI, keyJ, keyK, keyL, keyM,
      keyN, keyO, keyP, keyQ, keyR, keyS, keyT, keyU, keyV, keyW, keyX, keyY, keyZ;
  static const LogicalKeyboardKey digit0, digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9;
  static const LogicalKeyboardKey backspace, tab, enter, escape, del, insert, arrowDown, arrowLeft, arrowRight,
      arrowUp, end, home, pageDown, pageUp, contextMenu, capsLock, numLock, scrollLock;
  static const LogicalKeyboardKey f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12;
  static const LogicalKeyboardKey numpadEnter, numpadMultiply, numpadAdd, numpadSubtract, numpadDecimal,
      numpadDivide, numpadEqual, numpad0, numpad1, numpad2, numpad3, numpad4, numpad5, numpad6, numpad7, numpad8,
      numpad9;
  static const LogicalKeyboardKey shiftLeft, shiftRight, controlLeft, controlRight, altLeft, altRight, metaLeft,
      metaRight;
  static const LogicalKeyboardKey shift, control, alt, meta;  // either side

private:
  std::uint64_t _keyId = 0;
};

// Where a key sits on the keyboard, whatever the layout; on Linux its hardware key code.
class PhysicalKeyboardKey {
public:
  constexpr PhysicalKeyboardKey() = default;
  constexpr explicit PhysicalKeyboardKey(std::uint64_t code) : _code(code) {}
  constexpr std::uint64_t code() const { return _code; }
  constexpr auto operator<=>(const PhysicalKeyboardKey&) const = default;

private:
  std::uint64_t _code = 0;
};

#define UI_KEY(name, id) inline constexpr LogicalKeyboardKey LogicalKeyboardKey::name{id};
UI_KEY(space, 0x20)
UI_KEY(quote, 0x27)
UI_KEY(add, 0x2b)
UI_KEY(comma, 0x2c)
UI_KEY(minus, 0x2d)
UI_KEY(period, 0x2e)
UI_KEY(slash, 0x2f)
UI_KEY(semicolon, 0x3b)
UI_KEY(equal, 0x3d)
UI_KEY(bracketLeft, 0x5b)
UI_KEY(backslash, 0x5c)
UI_KEY(bracketRight, 0x5d)
UI_KEY(backquote, 0x60)
UI_KEY(digit0, '0') UI_KEY(digit1, '1') UI_KEY(digit2, '2') UI_KEY(digit3, '3') UI_KEY(digit4, '4')
UI_KEY(digit5, '5') UI_KEY(digit6, '6') UI_KEY(digit7, '7') UI_KEY(digit8, '8') UI_KEY(digit9, '9')
UI_KEY(keyA, 'a') UI_KEY(keyB, 'b') UI_KEY(keyC, 'c') UI_KEY(keyD, 'd') UI_KEY(keyE, 'e') UI_KEY(keyF, 'f')
UI_KEY(keyG, 'g') UI_KEY(keyH, 'h') UI_KEY(keyI, 'i') UI_KEY(keyJ, 'j') UI_KEY(keyK, 'k') UI_KEY(keyL, 'l')
UI_KEY(keyM, 'm') UI_KEY(keyN, 'n') UI_KEY(keyO, 'o') UI_KEY(keyP, 'p') UI_KEY(keyQ, 'q') UI_KEY(keyR, 'r')
UI_KEY(keyS, 's') UI_KEY(keyT, 't') UI_KEY(keyU, 'u') UI_KEY(keyV, 'v') UI_KEY(keyW, 'w') UI_KEY(keyX, 'x')
UI_KEY(keyY, 'y') UI_KEY(keyZ, 'z')
UI_KEY(backspace, 0x100000008)
UI_KEY(tab, 0x100000009)
UI_KEY(enter, 0x10000000d)
UI_KEY(escape, 0x10000001b)
UI_KEY(del, 0x10000007f)
UI_KEY(capsLock, 0x100000104)
UI_KEY(numLock, 0x10000010a)
UI_KEY(scrollLock, 0x10000010c)
UI_KEY(arrowDown, 0x100000301)
UI_KEY(arrowLeft, 0x100000302)
UI_KEY(arrowRight, 0x100000303)
UI_KEY(arrowUp, 0x100000304)
UI_KEY(end, 0x100000305)
UI_KEY(home, 0x100000306)
UI_KEY(pageDown, 0x100000307)
UI_KEY(pageUp, 0x100000308)
UI_KEY(insert, 0x100000407)
UI_KEY(contextMenu, 0x100000505)
UI_KEY(f1, 0x100000801) UI_KEY(f2, 0x100000802) UI_KEY(f3, 0x100000803) UI_KEY(f4, 0x100000804)
UI_KEY(f5, 0x100000805) UI_KEY(f6, 0x100000806) UI_KEY(f7, 0x100000807) UI_KEY(f8, 0x100000808)
UI_KEY(f9, 0x100000809) UI_KEY(f10, 0x10000080a) UI_KEY(f11, 0x10000080b) UI_KEY(f12, 0x10000080c)
UI_KEY(numpadEnter, 0x20000020d)
UI_KEY(numpadMultiply, 0x20000022a)
UI_KEY(numpadAdd, 0x20000022b)
UI_KEY(numpadSubtract, 0x20000022d)
UI_KEY(numpadDecimal, 0x20000022e)
UI_KEY(numpadDivide, 0x20000022f)
UI_KEY(numpad0, 0x200000230) UI_KEY(numpad1, 0x200000231) UI_KEY(numpad2, 0x200000232)
UI_KEY(numpad3, 0x200000233) UI_KEY(numpad4, 0x200000234) UI_KEY(numpad5, 0x200000235)
UI_KEY(numpad6, 0x200000236) UI_KEY(numpad7, 0x200000237) UI_KEY(numpad8, 0x200000238)
UI_KEY(numpad9, 0x200000239)
UI_KEY(numpadEqual, 0x20000023d)
UI_KEY(controlLeft, 0x300000100)
UI_KEY(controlRight, 0x300000101)
UI_KEY(shiftLeft, 0x300000102)
UI_KEY(shiftRight, 0x300000103)
UI_KEY(altLeft, 0x300000104)
UI_KEY(altRight, 0x300000105)
UI_KEY(metaLeft, 0x300000106)
UI_KEY(metaRight, 0x300000107)
UI_KEY(control, 0x3000001f0)
UI_KEY(shift, 0x3000001f2)
UI_KEY(alt, 0x3000001f4)
UI_KEY(meta, 0x3000001f6)
#undef UI_KEY

}  // namespace ui
