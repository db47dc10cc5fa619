/*
 * Translates toolkit pointer and key events into the JSON objects the engine reads as input, and
 * maps buttons, modifiers, keys and field kinds between the two sides. The message builders keep
 * no state: each fills an "/Input" object whose inputClass is 1 for the pointer and 2 for keys and
 * characters. Pointer messages take their time from the event, the others from the caller, and it
 * goes out in seconds.
 */
#include "app/pdf/engine_input.h"

#include <chrono>
#include <cmath>
#include <map>

#include "app/base/string_ex.h"
#include "toolkit/gestures/pointer_data.h"
#include "toolkit/services/characters.h"
#include "toolkit/services/text_editing.h"

namespace vellora {

// The bound is the last enumerator, so a kind added after XFA_TEXTFIELD must move it: 15 is
// XFA_TEXTFIELD, while -1 and 16 give UNKNOWN.
ServerFormFieldType serverFormFieldTypeAt(std::int64_t index) {
  if (index < 0 || index > static_cast<std::int64_t>(ServerFormFieldType::XFA_TEXTFIELD)) {
    return ServerFormFieldType::UNKNOWN;
  }
  return static_cast<ServerFormFieldType>(index);
}

std::int64_t PDFiumKeyCodes::convert(ui::LogicalKeyboardKey key) {
  using K = ui::LogicalKeyboardKey;
  static const std::map<K, std::int64_t> codes = {
      {K::enter, 13},    {K::escape, 27},    {K::backspace, 8}, {K::tab, 9},         {K::shift, 16},
      {K::alt, 18},      {K::control, 17},   {K::meta, 91},     {K::metaLeft, 91},   {K::metaRight, 92},
      {K::arrowLeft, 37}, {K::arrowRight, 39}, {K::arrowUp, 38}, {K::arrowDown, 40}, {K::del, 46},
      {K::insert, 45},   {K::home, 36},      {K::end, 35},
  };
  // The exact entry is tried before the synonym, so that metaRight keeps its own 92.
  if (auto it = codes.find(key); it != codes.end()) return it->second;
  // Events carry the sided modifier keys; the engine knows one code per modifier (but two metas).
  if (key == K::numpadEnter) return 13;
  // Left shift, for example, has no entry of its own and gets 16 through its synonym.
  if (key.isModifier() && key != K::metaLeft && key != K::metaRight) {
    if (auto it = codes.find(key.synonym()); it != codes.end()) return it->second;
  }
  return static_cast<std::int64_t>(key.keyId());
}

int engineButton(int buttons) {
  switch (buttons) {
    case ui::kPrimaryButton: return 0;
    case ui::kSecondaryButton: return 2;
    case ui::kMiddleButton: return 1;
    default: return -1;
  }
}

// The order of the tests is the priority, and codes are not added up: control with shift gives 2,
// not 3.
int engineModifiers(bool control, bool shift, bool alt, bool meta) {
  if (control) return 2;
  if (shift) return 1;
  if (alt) return 4;
  if (meta) return 8;
  return 0;
}

// Dividing as a double keeps the fraction: 1234 gives 1.234.
double engineSeconds(std::int64_t milliseconds) { return static_cast<double>(milliseconds) / 1000.0; }

double wallClockSeconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return engineSeconds(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The buttons come from the caller and decide "button"; event.buttons shows up only in the debug
// text.
ui::Json mouseInput(const ui::PointerEvent& event, InputType type, int buttons, int clickCount) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(event.timeStamp).count();
  return ui::Json::object({
      {"_name", "/Input"},
      {"inputClass", 1},
      {"inputType", static_cast<int>(type)},
      {"timeStamp", engineSeconds(millis)},
      {"modifiers", 0},
      {"button", engineButton(buttons)},
      {"positionX", static_cast<std::int64_t>(std::trunc(event.localPosition.dx))},
      {"positionY", static_cast<std::int64_t>(std::trunc(event.localPosition.dy))},
      {"movementX", static_cast<std::int64_t>(std::trunc(event.delta.dx))},
      {"movementY", static_cast<std::int64_t>(std::trunc(event.delta.dy))},
      {"clickCount", clickCount},
      {"debug", describePointerEvent(event)},
  });
}

ui::Json keyInput(const ui::KeyEvent& event, int modifiers, double timeStamp) {
  return ui::Json::object({
      {"_name", "/Input"},
      {"inputClass", 2},
      {"inputType", static_cast<int>(event.isUp() ? InputType::keyUp : InputType::keyDown)},
      {"timeStamp", timeStamp},
      {"modifiers", modifiers},
      {"keyCode", PDFiumKeyCodes::convert(event.logicalKey)},
  });
}

ui::Json characterInput(const std::string& character, double timeStamp) {
  return ui::Json::object({
      {"_name", "/Input"},
      {"inputClass", 2},
      {"inputType", static_cast<int>(InputType::character)},
      {"timeStamp", timeStamp},
      {"modifiers", 0},
      {"keyCode", 0},
      {"character", character},
  });
}

// Boundaries are found in UTF-16 units, so a letter followed by a combining accent is two units
// but one cluster.
std::vector<std::string> graphemeClusters(const std::string& text) {
  const std::u16string units = ui::toUtf16(text);
  std::vector<std::string> clusters;
  int start = 0;
  while (start < static_cast<int>(units.size())) {
    int end = ui::nextCharacterBoundary(units, start);
    // A boundary that does not advance would loop forever, so at least one unit is taken.
    if (end <= start) end = start + 1;
    clusters.push_back(ui::toUtf8(units.substr(start, end - start)));
    start = end;
  }
  return clusters;
}

std::string describePointerEvent(const ui::PointerEvent& event) {
  return std::string("Pointer") + ui::toString(event.type) + "Event#" + std::to_string(event.pointer) + "(position: (" +
         formatDouble(event.localPosition.dx) + ", " + formatDouble(event.localPosition.dy) +
         "), buttons: " + std::to_string(event.buttons) + ")";
}

}  // namespace vellora
