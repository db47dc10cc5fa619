// Turns what a platform input method reports (pre-edit text with its cursor, committed text,
// requests to delete around the caret) into editing deltas against the focused client's value,
// which the host then hands to the engine (Engine::updateEditingStateWithDeltas). Keeps its own
// copy of the value so that a burst of input-method events edits what the previous one made;
// the module's state (EmbedderHost::updateTextInput) replaces it whenever it arrives.
//
// Input-method positions count Unicode characters (code points) and byte indices; the deltas
// count UTF-16 code units.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/engine/embedder_host.h"
#include "toolkit/services/text_editing.h"

namespace gui {

class TextInputTranslator {
public:
  using Deltas = std::vector<ui::TextEditingDelta>;

  // The client's state as the module sent it.
  void setState(const ui::TextInputState& state);
  const ui::TextEditingValue& value() const { return _value; }
  bool isComposing() const { return _composing; }

  // The input method starts composing at the caret (over the selection).
  void preeditStart();
  // The pre-edit text changed; `cursor` is the caret inside it, in characters. The text replaces
  // the composing range (or the selection when nothing is composed yet) and becomes the new
  // composing range.
  Deltas preeditChanged(const std::string& preedit, int cursor);
  // The input method stops composing; what it showed stays as plain text.
  Deltas preeditEnd();
  // Text for the client: replaces the composing range or the selection; composing ends.
  Deltas commit(const std::string& text);
  // Deletes `count` characters starting `offset` characters from the caret (negative: before it).
  Deltas deleteSurrounding(int offset, int count);

  // What the input method may read around the caret: the text and the caret's and the
  // selection anchor's byte indices. Nothing for obscured (password) fields.
  struct Surrounding {
    std::string text;
    int cursorIndex = 0;
    int anchorIndex = 0;
  };
  std::optional<Surrounding> surrounding() const;

private:
  Deltas edit(ui::TextRange range, const std::u16string& text, int caret, ui::TextRange composing);
  ui::TextRange replaceRange() const;

  ui::TextEditingValue _value;
  bool _obscured = false;
  bool _composing = false;
};

}  // namespace gui
