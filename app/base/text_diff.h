// Turns an old and a new editing value into one editing delta (insertion, deletion, replacement
// or selection only), so the text-block editor can forward every change to the engine as an edit.
// Positions count UTF-16 code units.
#pragma once

#include <optional>
#include <string>

namespace vellora {

struct TextRange {
  int start = -1;
  int end = -1;
  bool isValid() const { return start >= 0 && end >= 0; }
  std::string toString() const;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct TextSelection {
  int baseOffset = -1;
  int extentOffset = -1;
  int start() const { return baseOffset < extentOffset ? baseOffset : extentOffset; }
  static TextSelection collapsed(int offset) { return {offset, offset}; }
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

struct TextEditingValue {
  std::u16string text;
  TextSelection selection;
  TextRange composing;
};

enum class TextEditingDeltaSource { ime, action };

struct TextEditingDelta {
  enum class Kind { nonText, insertion, deletion, replacement };
  Kind kind = Kind::nonText;
  std::u16string oldText;
  std::u16string text;  // inserted or replacement text
  int insertionOffset = -1;
  TextRange range;  // deleted or replaced range
  TextSelection selection;
  TextRange composing;

  // The text after the delta is applied to `oldText`.
  std::u16string apply() const;
};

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
