/*
 * Translates X keysyms into logical keys, trying the table of named keys first, then ranges
 * computed by offset, and last an id in kLinuxPlane, so that an unknown keysym still gives a key
 * of its own. Several keysyms may share one key, as Super and Meta both give metaLeft or
 * metaRight.
 */
#include "toolkit/services/linux_keys.h"

#include <map>

namespace ui {

namespace {

using K = LogicalKeyboardKey;

const std::map<std::uint64_t, LogicalKeyboardKey>& keysyms() {
  static const std::map<std::uint64_t, LogicalKeyboardKey> table = {
      {0xff08, K::backspace},   {0xff09, K::tab},          {0xfe20, K::tab},  // ISO_Left_Tab is Shift+Tab
      {0xff0d, K::enter},       {0xff1b, K::escape},       {0xffff, K::del},
      {0xff63, K::insert},      {0xff50, K::home},         {0xff51, K::arrowLeft},
      {0xff52, K::arrowUp},     {0xff53, K::arrowRight},   {0xff54, K::arrowDown},
      {0xff55, K::pageUp},      {0xff56, K::pageDown},     {0xff57, K::end},
      {0xff67, K::contextMenu}, {0xffe5, K::capsLock},     {0xff7f, K::numLock},
      {0xff14, K::scrollLock},
      {0xffe1, K::shiftLeft},   {0xffe2, K::shiftRight},   {0xffe3, K::controlLeft},
      {0xffe4, K::controlRight}, {0xffe7, K::metaLeft},    {0xffe8, K::metaRight},
      {0xffe9, K::altLeft},     {0xffea, K::altRight},     {0xfe03, K::altRight},  // AltGr
      {0xffeb, K::metaLeft},    {0xffec, K::metaRight},    // Super
      {0xff8d, K::numpadEnter}, {0xffaa, K::numpadMultiply}, {0xffab, K::numpadAdd},
      {0xffad, K::numpadSubtract}, {0xffae, K::numpadDecimal}, {0xffac, K::numpadDecimal},
      {0xffaf, K::numpadDivide}, {0xffbd, K::numpadEqual},
      // The keypad's navigation keys with Num Lock off.
      {0xff95, K::home},        {0xff96, K::arrowLeft},    {0xff97, K::arrowUp},
      {0xff98, K::arrowRight},  {0xff99, K::arrowDown},    {0xff9a, K::pageUp},
      {0xff9b, K::pageDown},    {0xff9c, K::end},          {0xff9e, K::insert},
      {0xff9f, K::del},
  };
  return table;
}

}  // namespace

LogicalKeyboardKey logicalKeyFromKeysym(std::uint64_t keysym) {
  auto& table = keysyms();
  if (auto it = table.find(keysym); it != table.end()) return it->second;
  // Works because f1 to f12 have consecutive ids, as numpad0 to numpad9 do for the next range:
  // 0xffc0 is f1 + 2, which is f3.
  if (keysym >= 0xffbe && keysym <= 0xffc9) return K(K::f1.keyId() + (keysym - 0xffbe));  // F1-F12
  if (keysym >= 0xffb0 && keysym <= 0xffb9) return K(K::numpad0.keyId() + (keysym - 0xffb0));
  // Latin-1 keysyms are their code points; letters count as the lower-case key.
  if (keysym >= 'A' && keysym <= 'Z') return K(keysym - 'A' + 'a');
  // Accented capitals lie 0x20 below their small letters, so 0xc9 becomes 0xe9; 0xd7 is the
  // multiplication sign, which has no case.
  if (keysym >= 0xc0 && keysym <= 0xde && keysym != 0xd7) return K(keysym + 0x20);
  // Must follow the two capital ranges, which it also covers; placed earlier it would return
  // capitals unchanged.
  if (keysym >= 0x20 && keysym <= 0xff) return K(keysym);
  // Unicode keysyms carry their code point.
  if (keysym >= 0x01000100 && keysym <= 0x0110ffff) return K(keysym - 0x01000000);
  // The offset keeps these ids out of the printable range.
  return K(K::kLinuxPlane + keysym);
}

}  // namespace ui
