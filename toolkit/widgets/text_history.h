// The undo history of one editable text: the values its text went through. Typing within a short
// time counts as one step; a paste, a cut or a deletion is always a step of its own.
#pragma once

#include <optional>
#include <vector>

#include "toolkit/base/clock.h"
#include "toolkit/services/text_editing.h"

namespace ui {

class TextHistory {
public:
  enum class Kind { typing, deletion, paste, other };

  // Typing within this time of the previous typing joins its step.
  static constexpr Duration kTypingPause = std::chrono::milliseconds(1000);

  void reset(const TextEditingValue& value);
  // The text became `value` at `now`; whatever was undone is forgotten.
  void record(const TextEditingValue& value, Kind kind, Duration now);
  // Only the selection moved: undoing comes back to it.
  void updateSelection(const TextEditingValue& value);

  const TextEditingValue& current() const { return _values[_index]; }
  bool canUndo() const { return _index > 0; }
  bool canRedo() const { return _index + 1 < _values.size(); }
  // The value to show, or nothing when there is no step to go.
  std::optional<TextEditingValue> undo();
  std::optional<TextEditingValue> redo();

  static constexpr std::size_t kMaxSteps = 100;

private:
  std::vector<TextEditingValue> _values{TextEditingValue{}};
  std::size_t _index = 0;
  Kind _lastKind = Kind::other;
  Duration _lastTime{0};
};

}  // namespace ui
