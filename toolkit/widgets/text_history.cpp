/*
 * Keeps the text's past values in one list with _index at the current one, so undo and redo only
 * move the index, while record() cuts off what lies after it and then adds a value or overwrites
 * the current one.
 */
#include "toolkit/widgets/text_history.h"

namespace ui {

void TextHistory::reset(const TextEditingValue& value) {
  _values = {value};
  _index = 0;
  _lastKind = Kind::other;
}

void TextHistory::record(const TextEditingValue& value, Kind kind, Duration now) {
  _values.resize(_index + 1);
  // The pause runs from the latest typing, not from the start of the step, so steady typing stays
  // one step however long it lasts. Requiring _index > 0 keeps the oldest value from being
  // overwritten, so there is something to undo to.
  const bool joins = kind == Kind::typing && _lastKind == Kind::typing && _index > 0 && now - _lastTime < kTypingPause;
  if (joins) {
    _values[_index] = value;
  } else {
    _values.push_back(value);
    ++_index;
    // With 100 values and _index 99, a push makes 101 and 100; dropping the oldest brings back 100
    // and 99, still on the new value.
    if (_values.size() > kMaxSteps) {
      _values.erase(_values.begin());
      --_index;
    }
  }
  _lastKind = kind;
  _lastTime = now;
}

void TextHistory::updateSelection(const TextEditingValue& value) {
  if (_values[_index].text == value.text) _values[_index].selection = value.selection;
  _lastKind = Kind::other;  // typing after moving the caret is a new step
}

std::optional<TextEditingValue> TextHistory::undo() {
  if (!canUndo()) return std::nullopt;
  // Typing right after an undo must open a new step, or it would overwrite the value just
  // restored.
  _lastKind = Kind::other;
  return _values[--_index];
}

std::optional<TextEditingValue> TextHistory::redo() {
  if (!canRedo()) return std::nullopt;
  _lastKind = Kind::other;
  return _values[++_index];
}

}  // namespace ui
