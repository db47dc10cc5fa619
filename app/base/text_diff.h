// Turns an old and a new editing value into one editing delta (insertion, deletion, replacement
// or selection only), so the text-block editor can forward every change to the engine as an edit.
// Positions count UTF-16 code units.
#pragma once

#include <optional>
#include <string>

#include "toolkit/services/text_editing.h"

namespace vellora {

using ui::TextEditingDelta;
using ui::TextEditingValue;
using ui::TextRange;
using ui::TextSelection;

enum class TextEditingDeltaSource { ime, action };

struct TextDiffResult {
  std::optional<int> deleteStart;
  std::optional<int> deleteLength;
  std::optional<int> insertStart;
  std::optional<int> insertLength;
  std::string toString() const;
};

TextDiffResult diffText(const std::u16string& oldText, int oldCaret, const std::u16string& newText, int newCaret);
TextEditingDelta computeTextEditingDelta(const TextEditingValue& oldValue, const TextEditingValue& newValue);
std::string toStringVerbose(const TextEditingDelta& delta);

}  // namespace vellora
