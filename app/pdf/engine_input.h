// The engine's input wire format: "/Input" messages for the pointer, keys and characters, the
// engine's key codes for the toolkit's logical keys, and the form field kinds it reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/base/json.h"
#include "toolkit/gestures/events.h"
#include "toolkit/services/key_event.h"

namespace vellora {

// Indexed by the engine's "focusedFormFieldType".
enum class ServerFormFieldType {
  UNKNOWN,
  PUSHBUTTON,
  CHECKBOX,
  RADIOBUTTON,
  COMBOBOX,
  LISTBOX,
  TEXTFIELD,
  SIGNATURE,
  XFA,
  XFA_CHECKBOX,
  XFA_COMBOBOX,
  XFA_IMAGEFIELD,
  XFA_LISTBOX,
  XFA_PUSHBUTTON,
  XFA_SIGNATURE,
  XFA_TEXTFIELD,
};
// An index outside the table is UNKNOWN.
ServerFormFieldType serverFormFieldTypeAt(std::int64_t index);

struct PDFiumKeyCodes {
  // The engine's (Windows virtual-key) code of a key; the logical key's own id for the others.
  static std::int64_t convert(ui::LogicalKeyboardKey key);
};

enum class InputType { press = 0, release = 1, move = 2, enter = 3, exit = 4, keyDown = 7, keyUp = 8, character = 9 };

// "button": 0 primary, 2 secondary, 1 middle, -1 none or any other combination.
int engineButton(int buttons);
// "modifiers" of a key: only the first held of control, shift, alt and meta counts.
int engineModifiers(bool control, bool shift, bool alt, bool meta);
// Seconds with whole milliseconds.
double engineSeconds(std::int64_t milliseconds);
// The current wall-clock time as key and character messages carry it.
double wallClockSeconds();

// `position` is the pointer in the document view's coordinates.
ui::Json mouseInput(const ui::PointerEvent& event, InputType type, int buttons, int clickCount);
ui::Json keyInput(const ui::KeyEvent& event, int modifiers, double timeStamp);
ui::Json characterInput(const std::string& character, double timeStamp);

// The text split into user-perceived characters (grapheme clusters).
std::vector<std::string> graphemeClusters(const std::string& text);

// A pointer event's text form for the engine's log.
std::string describePointerEvent(const ui::PointerEvent& event);

}  // namespace vellora
