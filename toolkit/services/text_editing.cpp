/*
 * Computes edited text values and the deltas between them, in UTF-16 code units. deltaBetween
 * compares two values and packs the changed middle into a delta; apply goes the other way,
 * checking the delta's offsets, rebuilding the text and then clamping the selection and composing
 * range to it. The clamping and editing methods return new values and leave the object they are
 * called on unchanged. UTF-8 is converted through ICU where text enters or leaves, so offsets are
 * measured after conversion to UTF-16.
 */
#include "toolkit/services/text_editing.h"

#include <unicode/ustring.h>

#include <algorithm>

#include "toolkit/base/errors.h"

namespace ui {

namespace {

int length(const std::u16string& text) { return static_cast<int>(text.size()); }

// An invalid selection counts as fitting, since it points at nothing. Base and extent are tested
// separately because a backward selection has its base as the larger one.
bool fitsText(TextSelection s, int len) {
  return !s.isValid() || (s.baseOffset <= len && s.extentOffset <= len);
}

}  // namespace

std::string TextRange::toString() const {
  return "TextRange(start: " + std::to_string(start) + ", end: " + std::to_string(end) + ")";
}

std::string TextSelection::toString() const {
  return "TextSelection(baseOffset: " + std::to_string(baseOffset) + ", extentOffset: " + std::to_string(extentOffset) +
         ")";
}

TextEditingValue TextEditingValue::fromUtf8(const std::string& text) {
  TextEditingValue value;
  value.text = toUtf16(text);
  value.selection = TextSelection::collapsed(length(value.text));
  return value;
}

std::string TextEditingValue::textUtf8() const { return toUtf8(text); }

TextEditingValue TextEditingValue::clamped() const {
  TextEditingValue v = *this;
  const int len = length(text);
  // Offsets past the end are pulled back one by one, keeping the direction: in a text of 5 units,
  // base 2 and extent 9 become 2 and 5. A selection with just one negative offset is normalized to
  // -1, -1.
  if (!v.selection.isValid() || !fitsText(v.selection, len)) {
    v.selection = v.selection.isValid()
                      ? TextSelection{std::min(v.selection.baseOffset, len), std::min(v.selection.extentOffset, len)}
                      : TextSelection{};
  }
  // Unlike the selection, a composing range that does not fit is dropped whole, as a shortened one
  // would mark text that is not what was being composed.
  if (!v.composing.isWithin(len)) v.composing = {};
  return v;
}

TextEditingValue TextEditingValue::replaced(TextRange range, const std::u16string& replacement) const {
  // A range that does not fit leaves the value as it is, composing range included. The check also
  // keeps the substr calls below within the text.
  if (!range.isWithin(length(text))) return *this;
  TextEditingValue v;
  v.text = range.textBefore(text) + replacement + range.textAfter(text);
  // The caret counts from the start of the range, not its old end: replacing {1, 3} of "hello"
  // with "XY" gives "hXYlo" and the caret at 3.
  v.selection = TextSelection::collapsed(range.start + length(replacement));
  return v;
}

std::string TextEditingValue::toString() const {
  return "TextEditingValue(text: \"" + toUtf8(text) + "\", selection: " + selection.toString() +
         ", composing: " + composing.toString() + ")";
}

// The factories leave the fields their kind does not use at their defaults, so that the defaulted
// == compares equal edits as equal. An insertion has its offset but no range; a deletion or
// replacement has its range and an offset of -1.
TextEditingDelta TextEditingDelta::insertion(std::u16string oldText, int offset, std::u16string text,
                                             TextSelection selection, TextRange composing) {
  return {Kind::insertion, std::move(oldText), std::move(text), offset, {}, selection, composing};
}

TextEditingDelta TextEditingDelta::deletion(std::u16string oldText, TextRange range, TextSelection selection,
                                            TextRange composing) {
  return {Kind::deletion, std::move(oldText), {}, -1, range, selection, composing};
}

TextEditingDelta TextEditingDelta::replacement(std::u16string oldText, TextRange range, std::u16string text,
                                               TextSelection selection, TextRange composing) {
  return {Kind::replacement, std::move(oldText), std::move(text), -1, range, selection, composing};
}

TextEditingDelta TextEditingDelta::nonText(std::u16string oldText, TextSelection selection, TextRange composing) {
  return {Kind::nonText, std::move(oldText), {}, -1, {}, selection, composing};
}

// Checks the edit's own position against the old text. The selection and composing range are not
// looked at here, since they refer to the text after the edit. An insertion offset equal to the
// length is valid and appends.
bool TextEditingDelta::isValid() const {
  const int len = length(oldText);
  switch (kind) {
    case Kind::nonText: return true;
    case Kind::insertion: return insertionOffset >= 0 && insertionOffset <= len;
    case Kind::deletion:
    case Kind::replacement: return range.isWithin(len);
  }
  return false;
}

std::u16string TextEditingDelta::apply() const {
  // An invalid delta changes nothing here, whereas the overload that takes a value throws. Past
  // this check, the offsets are within what substr accepts.
  if (!isValid()) return oldText;
  switch (kind) {
    case Kind::nonText: return oldText;
    case Kind::insertion: return oldText.substr(0, insertionOffset) + text + oldText.substr(insertionOffset);
    case Kind::deletion: return range.textBefore(oldText) + range.textAfter(oldText);
    case Kind::replacement: return range.textBefore(oldText) + text + range.textAfter(oldText);
  }
  return oldText;
}

TextEditingValue TextEditingDelta::apply(const TextEditingValue& value) const {
  // The old text must match exactly, not just be long enough, because the same offsets in another
  // text would edit the wrong characters.
  if (!isValid() || oldText != value.text) {
    throw FormatException("an editing delta does not fit the text it is applied to");
  }
  // The delta's selection and composing range replace those of the value, then are clamped against
  // the new text.
  TextEditingValue next{apply(), selection, composing};
  return next.clamped();
}

TextEditingDelta deltaBetween(const TextEditingValue& before, const TextEditingValue& after) {
  const std::u16string& o = before.text;
  const std::u16string& n = after.text;
  std::size_t prefix = 0;
  while (prefix < o.size() && prefix < n.size() && o[prefix] == n[prefix]) ++prefix;
  std::size_t suffix = 0;
  // The suffix may not reach into the prefix, or repeated characters would be counted twice. From
  // "aa" to "aaa" the prefix takes 2 units, nothing of the old text is left for the suffix, and
  // the result is an insertion of "a" at 2.
  while (suffix < o.size() - prefix && suffix < n.size() - prefix && o[o.size() - 1 - suffix] == n[n.size() - 1 - suffix]) {
    ++suffix;
  }
  // Never split a surrogate pair: widen to whole code points.
  auto isLow = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
  while (prefix > 0 && ((prefix < o.size() && isLow(o[prefix])) || (prefix < n.size() && isLow(n[prefix])))) --prefix;
  // The same for the suffix: it must not begin with a low surrogate whose high half lies in the
  // changed part. Two emoji that differ in just their high halves share the last unit, so the
  // suffix shrinks from 1 to 0 and the whole pair is replaced.
  while (suffix > 0 && ((o.size() - suffix > prefix && isLow(o[o.size() - suffix])) ||
                        (n.size() - suffix > prefix && isLow(n[n.size() - suffix])))) {
    --suffix;
  }
  const int start = static_cast<int>(prefix);
  const int oldEnd = static_cast<int>(o.size() - suffix);
  const int newEnd = static_cast<int>(n.size() - suffix);
  // What remains between prefix and suffix decides the kind: units on both sides make a
  // replacement, on the old side a deletion, on the new side an insertion.
  if (oldEnd > start && newEnd > start) {
    return TextEditingDelta::replacement(o, {start, oldEnd}, n.substr(prefix, newEnd - start), after.selection,
                                         after.composing);
  }
  if (oldEnd > start) return TextEditingDelta::deletion(o, {start, oldEnd}, after.selection, after.composing);
  if (newEnd > start) {
    return TextEditingDelta::insertion(o, start, n.substr(prefix, newEnd - start), after.selection, after.composing);
  }
  // Equal texts end here, even when the selection and composing range are equal too, so the result
  // is a delta in every case.
  return TextEditingDelta::nonText(o, after.selection, after.composing);
}

std::u16string toUtf16(const std::string& text) {
  if (text.empty()) return {};
  // A UTF-8 sequence never yields more UTF-16 units than it has bytes (4 bytes make 2 units), so
  // the byte count is room enough; the extra unit is for ICU's terminator.
  std::u16string out(text.size() + 1, u'\0');
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &written, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};
  // Cuts the buffer to the units written, dropping the terminator and the unused rest, which would
  // otherwise count as text.
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string toUtf8(const std::u16string& text) {
  if (text.empty()) return {};
  // One UTF-16 unit needs at most 3 bytes: a surrogate pair takes 4 bytes for its 2 units, and a
  // lone surrogate becomes U+FFFD, which takes 3. The extra byte is for the terminator.
  std::string out(text.size() * 3 + 1, '\0');
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written,
                     reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                     &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// The size of the code point picks the number of bytes; the first byte holds the top bits and each
// later one 6 more. U+20AC takes the third branch and becomes E2 82 AC.
std::string codePointToUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace ui
