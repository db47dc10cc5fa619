// Deletion and clipboard commands of the paragraph's render object, and what it tells
// accessibility services. Each command computes a new editing value and hands it to the owner,
// which turns the difference into a paragraph edit; the object changes no text itself.
#include <algorithm>

#include "app/base/logger.h"
#include "app/workspace/arena/para/para_render_editable.h"
#include "toolkit/services/clipboard.h"

namespace vellora {
// For deletions before the caret: `caret` has to be the length of `before`, so that it lands where
// the text was cut.
void ParaRenderEditable::applyText(const std::u16string& before, const std::u16string& after, int caret) {
  ui::TextEditingValue value{before + after, ui::TextSelection::collapsed(caret), ui::TextRange::empty()};
  setTextEditingValue(value, ParaSelectionCause::keyboard);
}

// Leaves a caret where the range began: 2..4 of "abcdef" gives "abef" with the caret at 2. The
// selection is this object's and the text the owner's, so a range that reaches past the text is
// dropped.
void ParaRenderEditable::deleteSelection(ui::TextSelection selection, ParaSelectionCause cause) {
  if (!_owner || !selection.isValid() || selection.isCollapsed()) return;
  const std::u16string& t = _owner->currentValue().text;
  const ui::TextRange range = selection.range();
  if (!range.isWithin(static_cast<int>(t.size()))) return;
  ui::TextEditingValue value{range.textBefore(t) + range.textAfter(t), ui::TextSelection::collapsed(range.start),
                             ui::TextRange::empty()};
  setTextEditingValue(value, cause);
}

// With a range selected it deletes that range itself and returns none, so the deletion commands
// all treat a selection alike. A caller that gets none must stop.
std::optional<ParaRenderEditable::CaretSides> ParaRenderEditable::caretSidesForDeletion() {
  if (!_owner || !_selection.isValid()) return std::nullopt;
  if (!_selection.isCollapsed()) {
    deleteSelection(_selection, ParaSelectionCause::keyboard);
    return std::nullopt;
  }
  const std::u16string& t = _owner->currentValue().text;
  const int s = _selection.start();
  // A caret at the very end passes and gives an empty `after`. One past the end is refused, since
  // substr throws there.
  if (s > static_cast<int>(t.size())) return std::nullopt;
  return CaretSides{t.substr(0, s), t.substr(s)};
}

void ParaRenderEditable::deleteBackward() {
  const std::optional<CaretSides> sides = caretSidesForDeletion();
  if (!sides) return;
  const auto& [before, after] = *sides;
  if (before.empty()) return;
  // Steps over a whole grapheme cluster: with "a" and an emoji of two code units before the caret,
  // the size is 3 and i is 1, so no half of a surrogate pair stays.
  const int i = previousCharacter(static_cast<int>(before.size()), before);
  applyText(before.substr(0, i), after, i);
}

void ParaRenderEditable::deleteForward() {
  const std::optional<CaretSides> sides = caretSidesForDeletion();
  if (!sides) return;
  const auto& [before, after] = *sides;
  if (after.empty()) return;
  const int cluster = nextCharacter(0, after);
  // Only text after the caret goes, so `_selection` still holds, as in the other forward
  // deletions.
  ui::TextEditingValue value{before + after.substr(cluster), _selection, ui::TextRange::empty()};
  setTextEditingValue(value, ParaSelectionCause::keyboard);
}

void ParaRenderEditable::deleteByWord() {
  const std::optional<CaretSides> sides = caretSidesForDeletion();
  if (!sides) return;
  const auto& [before, after] = *sides;
  if (before.empty()) return;
  // Blanks before the caret go first, with the word they follow.
  std::u16string trimmed = before;
  while (!trimmed.empty() && isWhitespace(trimmed.back())) trimmed.pop_back();
  // leftByWord starts from the untrimmed caret, so its answer may lie among the blanks already
  // cut. For "foo bar  " with the caret at 9, `trimmed` has 7: an answer of 4 leaves "foo ", one
  // of 8 becomes 7 and removes the blanks alone.
  const int i = std::min(leftByWord(static_cast<int>(before.size())), static_cast<int>(trimmed.size()));
  applyText(trimmed.substr(0, i), after, i);
}

void ParaRenderEditable::deleteForwardByWord() {
  const std::optional<CaretSides> sides = caretSidesForDeletion();
  if (!sides) return;
  const auto& [before, after] = *sides;
  if (after.empty()) return;
  // rightByWord answers in offsets of the whole text: caret 4 and answer 9 remove 5 code units of
  // `after`. The clamp keeps substr in range and makes an answer before the caret delete nothing.
  const int from = std::clamp(rightByWord(static_cast<int>(before.size())) - static_cast<int>(before.size()), 0,
                              static_cast<int>(after.size()));
  ui::TextEditingValue value{before + after.substr(from), _selection, ui::TextRange::empty()};
  setTextEditingValue(value, ParaSelectionCause::keyboard);
}

void ParaRenderEditable::deleteByLine() {
  const std::optional<CaretSides> sides = caretSidesForDeletion();
  if (!sides) return;
  const auto& [before, after] = *sides;
  // Right after a line break this line has nothing to remove, and the break stays, so two lines
  // are not joined.
  if (before.empty() || before.back() == u'\n') return;
  // The line is looked up through the character before the caret. At a soft wrap the caret's own
  // offset also begins the next line, whose start is the caret itself, and nothing would be
  // deleted.
  const int start = std::clamp(lineAtOffset({static_cast<int>(before.size()) - 1}).start(), 0,
                               static_cast<int>(before.size()));
  applyText(before.substr(0, start), after, start);
}

void ParaRenderEditable::deleteForwardByLine() {
  const std::optional<CaretSides> sides = caretSidesForDeletion();
  if (!sides) return;
  const auto& [before, after] = *sides;
  if (after.empty() || after.front() == u'\n') return;
  const int from = std::clamp(lineAtOffset({static_cast<int>(before.size())}).end() - static_cast<int>(before.size()),
                              0, static_cast<int>(after.size()));
  ui::TextEditingValue value{before + after.substr(from), _selection, ui::TextRange::empty()};
  setTextEditingValue(value, ParaSelectionCause::keyboard);
}

// --- Clipboard ---

std::optional<std::u16string> ParaRenderEditable::selectedText() const {
  if (!_owner || !_selection.isValid() || _selection.isCollapsed()) return std::nullopt;
  const std::u16string& t = _owner->currentValue().text;
  const ui::TextRange range = _selection.range();
  if (!range.isWithin(static_cast<int>(t.size()))) return std::nullopt;
  return range.textInside(t);
}

ui::Future<void> ParaRenderEditable::copy() {
  const std::optional<std::u16string> selected = selectedText();
  ui::Clipboard* clipboard = ui::Clipboard::maybeOf();
  if (selected && clipboard) clipboard->setText(ui::toUtf8(*selected));
  return ui::Future<void>::value();
}

ui::Future<void> ParaRenderEditable::cut() {
  const std::optional<std::u16string> selected = selectedText();
  ui::Clipboard* clipboard = ui::Clipboard::maybeOf();
  // Nothing leaves the text that the clipboard could not keep.
  if (!selected || !clipboard) return ui::Future<void>::value();
  clipboard->setText(ui::toUtf8(*selected));
  // Works on the same `_selection` with the same range check as selectedText, so what is removed
  // is what was handed to the clipboard.
  deleteSelection(_selection, ParaSelectionCause::toolbar);
  return ui::Future<void>::value();
}

namespace {

// The pasted text goes over the selection as it stands when the clipboard answers, so that keys
// typed while it was read are kept. `alive` turns false with the object.
ui::Future<void> pasteWhenRead(ParaRenderEditable* self, std::shared_ptr<bool> alive) {
  ui::Clipboard* clipboard = ui::Clipboard::maybeOf();
  if (!clipboard) co_return;
  // The object may be destroyed during this wait. The coroutine holds `alive` by value, so the
  // flag can still be read afterwards, and it has to be read before `self` is used.
  std::optional<std::string> pasted = co_await clipboard->getText();
  if (!*alive || !pasted || pasted->empty()) co_return;
  self->replaceSelectionWith(ui::toUtf16(*pasted));
}

}  // namespace

void ParaRenderEditable::replaceSelectionWith(const std::u16string& pasted) {
  if (!_owner) return;
  const ui::TextEditingValue& current = _owner->currentValue();
  const ui::TextRange range = current.selection.range();
  if (!range.isWithin(static_cast<int>(current.text.size()))) return;
  const std::u16string before = range.textBefore(current.text), after = range.textAfter(current.text);
  Logger::debug("BEFORE: " + ui::toUtf8(before));
  Logger::debug("AFTER: " + ui::toUtf8(after));
  // The caret goes behind the pasted text: 4 code units over 2..5 put it at 6.
  const int caret = range.start + static_cast<int>(pasted.size());
  setTextEditingValue({before + pasted + after, ui::TextSelection::collapsed(caret), ui::TextRange::empty()},
                      ParaSelectionCause::toolbar);
}

ui::Future<void> ParaRenderEditable::paste() {
  if (!_owner || !_owner->currentValue().selection.isValid()) return ui::Future<void>::value();
  return pasteWhenRead(this, _alive);
}

// --- Accessibility ---

ParaSemantics ParaRenderEditable::describeSemanticsConfiguration() const {
  ParaSemantics semantics;
  semantics.value = text();
  semantics.focused = _hasFocus;
  if (_hasFocus) semantics.actions.insert(ParaSemantics::Action::setSelection);
  if (!_selection.isValid()) return semantics;
  semantics.selection = _selection;
  // At the text's start both backward moves are absent. The word moves share the character test,
  // so one may be offered where no word follows; its handler then does nothing.
  if (_painter.getOffsetBefore(_selection.extentOffset)) {
    semantics.actions.insert(ParaSemantics::Action::moveCursorBackwardByWord);
    semantics.actions.insert(ParaSemantics::Action::moveCursorBackwardByCharacter);
  }
  if (_painter.getOffsetAfter(_selection.extentOffset)) {
    semantics.actions.insert(ParaSemantics::Action::moveCursorForwardByWord);
    semantics.actions.insert(ParaSemantics::Action::moveCursorForwardByCharacter);
  }
  return semantics;
}

void ParaRenderEditable::handleSetSelection(ui::TextSelection selection) {
  handleSelectionChange({selection, _selection.affinity}, ParaSelectionCause::keyboard);
}

void ParaRenderEditable::handleMoveCursorForwardByCharacter(bool extend) {
  const std::optional<int> x = _painter.getOffsetAfter(_selection.extentOffset);
  // A plain move starts from the extent even when a range is selected: base 2, extent 5 and x 6
  // give a caret at 6, or 2..6 with `extend`.
  if (x) handleSelectionChange({{extend ? _selection.baseOffset : *x, *x}, _selection.affinity}, ParaSelectionCause::keyboard);
}

void ParaRenderEditable::handleMoveCursorBackwardByCharacter(bool extend) {
  const std::optional<int> x = _painter.getOffsetBefore(_selection.extentOffset);
  if (x) handleSelectionChange({{extend ? _selection.baseOffset : *x, *x}, _selection.affinity}, ParaSelectionCause::keyboard);
}

void ParaRenderEditable::handleMoveCursorForwardByWord(bool extend) {
  const ui::TextRange here = _painter.getWordBoundary(_selection.extent());
  // The search starts behind the word that holds the extent. In "foo bar" from 1, that word ends
  // at 3, the blank 3..4 is skipped and the caret goes to 4.
  const std::optional<ui::TextRange> word = nextWord(here.end);
  if (!word) return;
  handleSelectionChange({{extend ? _selection.baseOffset : word->start, word->start}, _selection.affinity},
                        ParaSelectionCause::keyboard);
}

void ParaRenderEditable::handleMoveCursorBackwardByWord(bool extend) {
  const ui::TextRange here = _painter.getWordBoundary(_selection.extent());
  // From inside a word this goes to the start of the word before, not of its own: in "foo bar"
  // from 5 to 0. In the first word the argument is -1 and none is found.
  const std::optional<ui::TextRange> word = previousWord(here.start - 1);
  if (!word) return;
  handleSelectionChange({{extend ? _selection.baseOffset : word->start, word->start}, _selection.affinity},
                        ParaSelectionCause::keyboard);
}

bool ParaRenderEditable::onlyWhitespace(ui::TextRange range) const {
  for (int i = range.start; i < range.end; ++i) {
    const std::optional<char16_t> code = para().codeUnitAt(i);
    if (!code || !isWhitespace(*code)) return false;
  }
  return true;
}

std::optional<ui::TextRange> ParaRenderEditable::nextWord(int offset) const {
  while (true) {
    const ui::TextRange range = _painter.getWordBoundary({offset});
    // An empty range would leave `offset` where it is, and the loop would not end.
    if (!range.isValid() || range.isCollapsed()) return std::nullopt;
    if (!onlyWhitespace(range)) return range;
    offset = range.end;
  }
}

std::optional<ui::TextRange> ParaRenderEditable::previousWord(int offset) const {
  while (offset >= 0) {
    const ui::TextRange range = _painter.getWordBoundary({offset});
    if (!range.isValid() || range.isCollapsed()) return std::nullopt;
    if (!onlyWhitespace(range)) return range;
    // One before the range's start lies in the range to its left. After blanks at the text's start
    // this is -1, which ends the loop.
    offset = range.start - 1;
  }
  return std::nullopt;
}

}  // namespace vellora
