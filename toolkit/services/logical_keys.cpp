/*
 * Gives keys their display labels and relates left and right modifiers to their side-less key.
 * keyLabel tries the name table first and then falls back on ranges of the id, so a key without a
 * name still gets some text. isModifier builds on synonym, so the sided pairs are listed in one
 * place.
 */
#include "toolkit/services/logical_keys.h"

#include <map>

#include "toolkit/services/text_editing.h"

namespace ui {

namespace {

using K = LogicalKeyboardKey;

// Space is listed although it is printable, since its own character would make a blank label.
const std::map<std::uint64_t, const char*>& names() {
  static const std::map<std::uint64_t, const char*> table = {
      {K::space.keyId(), "Space"},         {K::backspace.keyId(), "Backspace"},
      {K::tab.keyId(), "Tab"},             {K::enter.keyId(), "Enter"},
      {K::escape.keyId(), "Escape"},       {K::del.keyId(), "Delete"},
      {K::insert.keyId(), "Insert"},       {K::capsLock.keyId(), "Caps Lock"},
      {K::numLock.keyId(), "Num Lock"},    {K::scrollLock.keyId(), "Scroll Lock"},
      {K::arrowDown.keyId(), "Arrow Down"}, {K::arrowLeft.keyId(), "Arrow Left"},
      {K::arrowRight.keyId(), "Arrow Right"}, {K::arrowUp.keyId(), "Arrow Up"},
      {K::end.keyId(), "End"},             {K::home.keyId(), "Home"},
      {K::pageDown.keyId(), "Page Down"},  {K::pageUp.keyId(), "Page Up"},
      {K::contextMenu.keyId(), "Context Menu"},
      {K::f1.keyId(), "F1"},   {K::f2.keyId(), "F2"},   {K::f3.keyId(), "F3"},   {K::f4.keyId(), "F4"},
      {K::f5.keyId(), "F5"},   {K::f6.keyId(), "F6"},   {K::f7.keyId(), "F7"},   {K::f8.keyId(), "F8"},
      {K::f9.keyId(), "F9"},   {K::f10.keyId(), "F10"}, {K::f11.keyId(), "F11"}, {K::f12.keyId(), "F12"},
      {K::numpadEnter.keyId(), "Numpad Enter"}, {K::numpadMultiply.keyId(), "Numpad Multiply"},
      {K::numpadAdd.keyId(), "Numpad Add"},     {K::numpadSubtract.keyId(), "Numpad Subtract"},
      {K::numpadDecimal.keyId(), "Numpad Decimal"}, {K::numpadDivide.keyId(), "Numpad Divide"},
      {K::numpadEqual.keyId(), "Numpad Equal"},
      {K::controlLeft.keyId(), "Control Left"}, {K::controlRight.keyId(), "Control Right"},
      {K::shiftLeft.keyId(), "Shift Left"},     {K::shiftRight.keyId(), "Shift Right"},
      {K::altLeft.keyId(), "Alt Left"},         {K::altRight.keyId(), "Alt Right"},
      {K::metaLeft.keyId(), "Meta Left"},       {K::metaRight.keyId(), "Meta Right"},
      {K::control.keyId(), "Control"}, {K::shift.keyId(), "Shift"}, {K::alt.keyId(), "Alt"},
      {K::meta.keyId(), "Meta"},
  };
  return table;
}

}  // namespace

std::string LogicalKeyboardKey::keyLabel() const {
  auto& table = names();
  if (auto it = table.find(_keyId); it != table.end()) return it->second;
  // The id of a letter key is its lower-case code, so 0x61 gives "A"; letters outside a to z keep
  // the case of their id.
  if (_keyId >= 'a' && _keyId <= 'z') return std::string(1, static_cast<char>(_keyId - 'a' + 'A'));
  if (isPrintable()) return codePointToUtf8(static_cast<char32_t>(_keyId));
  // The named numpad keys were found in the table, which leaves the digits: 0x200000237 -
  // 0x200000230 gives "Numpad 7".
  if (_keyId >= (numpad0.keyId()) && _keyId <= numpad9.keyId()) {
    return "Numpad " + std::to_string(_keyId - numpad0.keyId());
  }
  // Reached, for instance, by X keysyms with no key of ours: 0xfe50 has the id 0x1100000000 +
  // 0xfe50 and reads "Key 73014509136".
  return "Key " + std::to_string(_keyId);
}

LogicalKeyboardKey LogicalKeyboardKey::synonym() const {
  if (*this == shiftLeft || *this == shiftRight) return shift;
  if (*this == controlLeft || *this == controlRight) return control;
  if (*this == altLeft || *this == altRight) return alt;
  if (*this == metaLeft || *this == metaRight) return meta;
  return *this;
}

bool LogicalKeyboardKey::isModifier() const {
  // A sided key differs from its synonym; the side-less four are their own synonym and need the
  // explicit tests. Lock keys do not count.
  return synonym() != *this || *this == shift || *this == control || *this == alt || *this == meta;
}

}  // namespace ui
