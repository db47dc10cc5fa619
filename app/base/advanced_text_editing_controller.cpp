/*
 * Joins two sources of change, the text and the box's layout values, into the single onChanged
 * callback. The controller listens to itself and to additionalValue, and the two handlers filter
 * out what should not be reported. Undo and redo are passed on to whatever history is attached.
 */
#include "app/base/advanced_text_editing_controller.h"

#include <cstdio>
#include <sstream>

namespace vellora {

namespace {

const char* alignName(ui::TextAlign align) {
  switch (align) {
    case ui::TextAlign::left: return "TextAlign.left";
    case ui::TextAlign::right: return "TextAlign.right";
    case ui::TextAlign::center: return "TextAlign.center";
    case ui::TextAlign::justify: return "TextAlign.justify";
    case ui::TextAlign::start: return "TextAlign.start";
    case ui::TextAlign::end: return "TextAlign.end";
  }
  return "TextAlign.start";
}

}  // namespace

// Takes `changes` by value so the font family can be moved out of it. Fields left unset keep their
// value: {.fontSize = 14} changes the size alone.
AdditionalTextEditingValue AdditionalTextEditingValue::copyWith(Changes changes) const {
  AdditionalTextEditingValue v = *this;
  if (changes.rect) v.rect = *changes.rect;
  if (changes.align) v.align = *changes.align;
  if (changes.fontFamily) v.fontFamily = std::move(*changes.fontFamily);
  if (changes.fontSize) v.fontSize = *changes.fontSize;
  if (changes.color) v.color = *changes.color;
  return v;
}

std::string AdditionalTextEditingValue::toString() const {
  std::ostringstream out;
  char color[16];
  // Eight digits padded with zeros, plus the terminator, take 9 of the 16 bytes: 0xff0000 prints
  // as 00ff0000.
  std::snprintf(color, sizeof color, "%08x", static_cast<unsigned>(this->color.value));
  out << "Rect.fromLTRB(" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "), "
      << alignName(align) << ", " << fontFamily << ", " << fontSize << ", Color(0x" << color << ")";
  return out.str();
}

AdvancedTextEditingController::AdvancedTextEditingController(AdditionalTextEditingValue value,
                                                             std::function<void()> onChanged, const std::string& text)
    : ui::TextEditingController(text), additionalValue(std::move(value)), onChanged(std::move(onChanged)) {
  // Both listeners are registered under `this`, the key by which the destructor removes them.
  addListener(this, [this] { _onValueChanged(); });
  additionalValue.addListener(this, [this] { _onAdditionalValueChanged(); });
}

AdvancedTextEditingController::~AdvancedTextEditingController() {
  removeListener(this);
  additionalValue.removeListener(this);
}

// Debug level: every key stroke passes here, and the log's tail goes into feedback reports.
void AdvancedTextEditingController::_onValueChanged() {
  logDebug("_onValueChanged");
  // Once a text has been noted, notifications that leave it equal, such as a moved selection, stop
  // here. The new text is stored before the callback runs, so a notification raised from within it
  // with the same text is not reported again.
  if (_lastText == value().text) return;
  _lastText = value().text;
  if (onChanged) onChanged();
}

void AdvancedTextEditingController::_onAdditionalValueChanged() {
  logDebug(std::string("_onAdditionalValueChanged() _isUpdatingLayoutHeight: ") +
           (_isUpdatingLayoutHeight ? "true" : "false"));
  if (!_isUpdatingLayoutHeight && onChanged) onChanged();
}

void AdvancedTextEditingController::setLayoutHeight(double height) {
  const ui::Rect r = rect();
  // The flag has to be up while setRect notifies, as _onAdditionalValueChanged reads it to stay
  // silent. With top 10 and height 30 the bottom becomes 40.
  _isUpdatingLayoutHeight = true;
  try {
    setRect(ui::Rect::fromLTRB(r.left, r.top, r.right, r.top + height));
  } catch (...) {
    // Lowered on failure too; left up, it would silence every later layout change.
    _isUpdatingLayoutHeight = false;
    throw;
  }
  _isUpdatingLayoutHeight = false;
}

void AdvancedTextEditingController::undo() {
  if (_history) _history->_undo();
}

void AdvancedTextEditingController::redo() {
  if (_history) _history->_redo();
}

}  // namespace vellora
