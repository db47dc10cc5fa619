// What an editable text holds (its text, selection and composing range) and the edits between two
// such values. Every position counts UTF-16 code units, as the text is kept.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolkit/base/json.h"

namespace ui {

// A range [start, end) of UTF-16 code units; -1, -1 is no range.
struct TextRange {
  int start = -1;
  int end = -1;

  static TextRange empty() { return {}; }
  static TextRange collapsed(int offset) { return {offset, offset}; }
  bool isValid() const { return start >= 0 && end >= 0; }
  bool isCollapsed() const { return start == end; }
  bool isNormalized() const { return start <= end; }
  // Whether the range lies inside a text of `length` units, start before end.
  bool isWithin(int length) const { return isValid() && start <= end && end <= length; }

  std::u16string textBefore(const std::u16string& text) const { return text.substr(0, start); }
  std::u16string textInside(const std::u16string& text) const { return text.substr(start, end - start); }
  std::u16string textAfter(const std::u16string& text) const { return text.substr(end); }

  std::string toString() const;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A selection: the base stays where it began, the extent moves (where the caret is). Collapsed,
// it is the caret.
struct TextSelection {
  int baseOffset = -1;
  int extentOffset = -1;

  static TextSelection collapsed(int offset) { return {offset, offset}; }
  bool isValid() const { return baseOffset >= 0 && extentOffset >= 0; }
  bool isCollapsed() const { return baseOffset == extentOffset; }
  int start() const { return baseOffset < extentOffset ? baseOffset : extentOffset; }
  int end() const { return baseOffset < extentOffset ? extentOffset : baseOffset; }
  TextRange range() const { return {start(), end()}; }
  TextSelection extendTo(int offset) const { return {baseOffset, offset}; }

  std::string toString() const;
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

struct TextEditingValue {
  std::u16string text;
  TextSelection selection;
  TextRange composing;

  // `text` (UTF-8) with the caret at its end.
  static TextEditingValue fromUtf8(const std::string& text);
  std::string textUtf8() const;

  // Selection and composing range brought inside the text (out of range becomes none).
  TextEditingValue clamped() const;
  // Replaces `range` with `replacement` and places the caret after it; the composing range ends.
  TextEditingValue replaced(TextRange range, const std::u16string& replacement) const;

  std::string toString() const;
  friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

// One edit of an editing value: text inserted at an offset, a range deleted or replaced, or only
// the selection or composing range changed (nonText). Carries the selection and composing range
// after the edit.
struct TextEditingDelta {
  enum class Kind { nonText, insertion, deletion, replacement };
  Kind kind = Kind::nonText;
  std::u16string oldText;
  std::u16string text;  // inserted or replacement text
  int insertionOffset = -1;
  TextRange range;  // deleted or replaced range
  TextSelection selection;
  TextRange composing;

  static TextEditingDelta insertion(std::u16string oldText, int offset, std::u16string text, TextSelection selection,
                                    TextRange composing = {});
  static TextEditingDelta deletion(std::u16string oldText, TextRange range, TextSelection selection,
                                   TextRange composing = {});
  static TextEditingDelta replacement(std::u16string oldText, TextRange range, std::u16string text,
                                      TextSelection selection, TextRange composing = {});
  static TextEditingDelta nonText(std::u16string oldText, TextSelection selection, TextRange composing = {});

  // Whether the delta's offsets fit its old text.
  bool isValid() const;
  // The text after the delta is applied to `oldText`.
  std::u16string apply() const;
  // `value` after the delta. Throws FormatException when the delta does not fit the value's text.
  TextEditingValue apply(const TextEditingValue& value) const;

  friend bool operator==(const TextEditingDelta&, const TextEditingDelta&) = default;
};

// The smallest delta that turns `before` into `after` (common start and end kept).
TextEditingDelta deltaBetween(const TextEditingValue& before, const TextEditingValue& after);

// Conversions between UTF-8 and UTF-16; malformed input becomes U+FFFD.
std::u16string toUtf16(const std::string& text);
std::string toUtf8(const std::u16string& text);
// One code point in UTF-8.
std::string codePointToUtf8(char32_t codePoint);

}  // namespace ui
