/*
 * Applies input-method events to a local UTF-16 copy of the client's text and returns the changes
 * as deltas. preeditChanged and commit pick the range to replace and go through edit, while
 * deleteSurrounding and preeditEnd build their delta themselves. Each path that yields a delta
 * also updates `_value`, so the next event's offsets are computed against the text as already
 * edited, until setState overwrites it.
 */
#include "host/gui/text_input_translator.h"

#include <algorithm>

namespace gui {

namespace {

using ui::TextEditingDelta;
using ui::TextRange;
using ui::TextSelection;

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Moves `at` by `characters` code points (negative: backwards), stopping at the text's ends.
int moveByCharacters(const std::u16string& text, int at, int characters) {
  const int len = static_cast<int>(text.size());
  // A surrogate pair is one character of two units: in "a", U+1F600, "b", two characters from 0
  // lead to 3. An unpaired surrogate counts as one character, and the bounds checks keep the
  // neighbour lookup inside the text.
  for (; characters > 0 && at < len; --characters) at += (isHigh(text[at]) && at + 1 < len && isLow(text[at + 1])) ? 2 : 1;
  for (; characters < 0 && at > 0; ++characters) at -= (isLow(text[at - 1]) && at >= 2 && isHigh(text[at - 2])) ? 2 : 1;
  return at;
}

// Encodes the text before `offset` and counts its bytes: for "é", offset 1 gives 2.
int byteIndex(const std::u16string& text, int offset) {
  return static_cast<int>(ui::toUtf8(text.substr(0, static_cast<std::size_t>(offset))).size());
}

}  // namespace

void TextInputTranslator::setState(const ui::TextInputState& state) {
  ui::TextEditingValue value{ui::toUtf16(state.text),
                             {state.selectionBase, state.selectionExtent},
                             {state.composingBase, state.composingExtent}};
  // Clamped before storing, because the other methods use these offsets as indices into the text.
  _value = value.clamped();
  _obscured = state.obscured;
  if (!state.active) _composing = false;
}

void TextInputTranslator::preeditStart() { _composing = true; }

// The composing range wins so that each new pre-edit text replaces the last one instead of piling
// up; with no valid selection either, text goes to the end.
TextRange TextInputTranslator::replaceRange() const {
  const int len = static_cast<int>(_value.text.size());
  if (_value.composing.isWithin(len)) return _value.composing;
  if (_value.selection.isValid()) return _value.selection.range();
  return TextRange::collapsed(len);
}

TextInputTranslator::Deltas TextInputTranslator::preeditChanged(const std::string& preedit, int cursor) {
  _composing = true;
  const std::u16string text = ui::toUtf16(preedit);
  const TextRange range = replaceRange();
  // With the caret at 2 and nothing composing, a pre-edit of U+1F600 and "x" with cursor 1 gives
  // caret 4 and composing range 2 to 5. A negative cursor counts as 0, and one past the end stops
  // at the end.
  const int caret = range.start + moveByCharacters(text, 0, std::max(cursor, 0));
  const TextRange composing = text.empty() ? TextRange{} : TextRange{range.start, range.start + static_cast<int>(text.size())};
  return edit(range, text, caret, composing);
}

TextInputTranslator::Deltas TextInputTranslator::preeditEnd() {
  _composing = false;
  if (!_value.composing.isValid()) return {};
  const ui::TextEditingValue before = _value;
  _value.composing = {};
  return {TextEditingDelta::nonText(before.text, _value.selection)};
}

TextInputTranslator::Deltas TextInputTranslator::commit(const std::string& committed) {
  const std::u16string text = ui::toUtf16(committed);
  const TextRange range = replaceRange();
  // An empty commit over a non-empty composing range becomes a deletion, which removes the
  // pre-edit text.
  Deltas deltas = edit(range, text, range.start + static_cast<int>(text.size()), {});
  _composing = false;
  return deltas;
}

TextInputTranslator::Deltas TextInputTranslator::deleteSurrounding(int offset, int count) {
  const std::u16string& text = _value.text;
  const int caret = _value.selection.isValid() ? _value.selection.extentOffset : static_cast<int>(text.size());
  const int start = moveByCharacters(text, caret, offset);
  const int end = moveByCharacters(text, start, std::max(count, 0));
  if (end <= start) return {};
  const int removed = end - start;
  // Maps an old offset to the text after the deletion: with 2 to 4 removed, 5 becomes 3, 3 becomes
  // 2 and 1 stays.
  auto shift = [&](int at) { return at >= end ? at - removed : at > start ? start : at; };
  TextRange composing = _value.composing;
  if (composing.isValid()) {
    // A composing range entirely outside the deleted part is shifted; one that overlaps it is
    // dropped, as part of its text is gone.
    composing = (composing.end <= start || composing.start >= end) ? TextRange{shift(composing.start), shift(composing.end)}
                                                                   : TextRange{};
  }
  const TextSelection selection = _value.selection.isValid()
                                      ? TextSelection{shift(_value.selection.baseOffset), shift(_value.selection.extentOffset)}
                                      : TextSelection::collapsed(start);
  auto delta = TextEditingDelta::deletion(text, {start, end}, selection, composing);
  _value = delta.apply(_value);
  return {delta};
}

TextInputTranslator::Deltas TextInputTranslator::edit(TextRange range, const std::u16string& text, int caret,
                                                      TextRange composing) {
  const std::u16string& old = _value.text;
  const TextSelection selection = TextSelection::collapsed(caret);
  TextEditingDelta delta;
  if (range.isCollapsed() && text.empty()) {
    // Neither text, selection nor composing range would change, so the client is told nothing.
    if (selection == _value.selection && composing == _value.composing) return {};
    delta = TextEditingDelta::nonText(old, selection, composing);
  } else if (range.isCollapsed()) {
    delta = TextEditingDelta::insertion(old, range.start, text, selection, composing);
  } else if (text.empty()) {
    delta = TextEditingDelta::deletion(old, range, selection, composing);
  } else {
    delta = TextEditingDelta::replacement(old, range, text, selection, composing);
  }
  _value = delta.apply(_value);
  return {delta};
}

std::optional<TextInputTranslator::Surrounding> TextInputTranslator::surrounding() const {
  if (_obscured) return std::nullopt;
  const int len = static_cast<int>(_value.text.size());
  const TextSelection s = _value.selection.isValid() ? _value.selection : TextSelection::collapsed(len);
  return Surrounding{_value.textUtf8(), byteIndex(_value.text, s.extentOffset), byteIndex(_value.text, s.baseOffset)};
}

}  // namespace gui
