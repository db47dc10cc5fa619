// Pointer selection and caret movement of the paragraph's render object: positions under the
// pointer become selections, and the keyboard's moves step by cluster, word, line, text edge and
// visual line. New selections go to the owner, which applies them and pushes them back.
#include <algorithm>

#include "app/workspace/arena/para/para_render_editable.h"
#include "toolkit/services/characters.h"

namespace vellora {

using ui::TextAffinity;

// --- Cluster, word and line steps ---

bool ParaRenderEditable::isWhitespace(char16_t c) {
  // All the bounds are inclusive and the largest value is 12288, below the surrogate range, so
  // testing one UTF-16 unit is enough and half of a surrogate pair never counts as whitespace.
  return (c >= 9 && c <= 13) || (c >= 28 && c <= 32) || c == 160 || c == 5760 || (c >= 8192 && c <= 8202) ||
         c == 8239 || c == 8287 || c == 12288;
}

// Steps back by whole clusters so that the result never splits one. An index of 0 or less, such as
// the -1 of an invalid selection, gives 0, and one beyond the text is pulled back to its end
// first.
int ParaRenderEditable::previousCharacter(int index, const std::u16string& text, bool includeWhitespace) {
  if (index <= 0) return 0;
  const int n = static_cast<int>(text.size());
  index = std::min(index, n);
  // The start of the cluster that holds the code unit before `index`.
  int start = ui::previousCharacterBoundary(text, index);
  // Without whitespace, the walk goes on to the start of the nearest visible cluster. In "ab  cd"
  // from index 4 it passes 3 and 2 and returns 1, the start of "b" and not its end.
  if (includeWhitespace) return start;
  while (start > 0 && isWhitespace(text[start])) start = ui::previousCharacterBoundary(text, start);
  // The loop ends on a visible cluster or at 0, so a text that has nothing but whitespace before
  // the index gives 0.
  return isWhitespace(text[start]) ? 0 : start;
}

// Mirror of previousCharacter. When whitespace is skipped the result is the start of the next
// visible cluster: "ab  cd" from index 1 gives 4. Whitespace that runs to the end of the text
// gives the text's length.
int ParaRenderEditable::nextCharacter(int index, const std::u16string& text, bool includeWhitespace) {
  const int n = static_cast<int>(text.size());
  if (index >= n) return n;
  // The end of the cluster that holds the code unit at `index`.
  int end = ui::nextCharacterBoundary(text, std::max(index, 0));
  if (!includeWhitespace) {
    while (end < n && isWhitespace(text[end])) end = ui::nextCharacterBoundary(text, end);
  }
  return end;
}

const std::u16string& ParaRenderEditable::text() const { return _painter.text(); }

// Looks up the word around the character before the offset. Asking at the offset itself would
// return the same place when the caret already stands at a word's start, and repeated moves would
// stick there. In "hello world", offset 8 looks up 7 and gives 6.
int ParaRenderEditable::leftByWord(int offset) const {
  if (offset <= 0) return offset;
  if (offset == 1) return 0;
  return _painter.getWordBoundary({previousCharacter(offset, text())}).start;
}

// The word lookup takes the offset as it is, because the end of the word lies ahead of it: offset
// 2 in "hello world" gives 5. From the last code unit the answer is the text's end without a
// lookup.
int ParaRenderEditable::rightByWord(int offset) const {
  const int n = length();
  if (offset == n || offset == n - 1) return n;
  return _painter.getWordBoundary({offset}).end;
}

ui::TextSelection ParaRenderEditable::lineAtOffset(ui::TextPosition position) const {
  const ui::TextRange line = _painter.getLineBoundary(position);
  if (position.offset >= line.end) return ui::TextSelection::collapsed(position.offset);
  return {line.start, line.end};
}

// Moves the caret's own offset by dy and asks which text position lies there, so the horizontal
// place is kept. An unchanged offset in the result tells the callers that no other line was
// reached.
ui::TextPosition ParaRenderEditable::textPositionVertical(int offset, double dy) {
  const ui::Offset probe = _painter.caretMetrics({offset, TextAffinity::downstream}).offset + ui::Offset{0, dy};
  // Above the first line or below the last there is no line: the caret stays (the paragraph
  // would answer the text's start or end, and the remembered column would be lost).
  const std::optional<ui::Rect> lines = _painter.linesExtent();
  if (!lines || probe.dy < lines->top || probe.dy > lines->bottom) return {offset, TextAffinity::downstream};
  return _painter.getPositionForOffset(probe);
}

// The probe is measured from the caret's offset, with its sign pointing up. With a line height of
// 20 and a caret at y = 40, the first probe is at 30, the middle of the line above, and the second
// at 24.
ui::TextPosition ParaRenderEditable::textPositionAbove(int offset) {
  const double line = preferredLineHeight();
  ui::TextPosition position = textPositionVertical(offset, -0.5 * line);
  // A tall caret line over a short one: the first probe may land on the caret's own line.
  if (position.offset == offset) position = textPositionVertical(offset, -0.8 * line);
  return position;
}

// Here the probe must first cross the caret's own line, hence 1.5 and not 0.5. With a line height
// of 20 and a caret at y = 40, it is at 70 and the retry at 76.
ui::TextPosition ParaRenderEditable::textPositionBelow(int offset) {
  const double line = preferredLineHeight();
  ui::TextPosition position = textPositionVertical(offset, 1.5 * line);
  if (position.offset == offset) position = textPositionVertical(offset, 1.8 * line);
  return position;
}

// --- Delivery ---

void ParaRenderEditable::handleSelectionChange(const ParaSelection& next, ParaSelectionCause cause) {
  // A caret at 0 in a paragraph without focus is reported even if the selection already equals it.
  // Otherwise a click into an empty paragraph would look like no change and the owner would not
  // hear of it.
  const bool focusingEmpty = next.baseOffset == 0 && next.extentOffset == 0 && !_hasFocus;
  // Keyboard commands always tell the owner, even when nothing changes.
  if (next == _selection && cause != ParaSelectionCause::keyboard && !focusingEmpty) return;
  // _selection is not assigned here. Code that runs after this call must not assume that the new
  // selection is already in place.
  if (_onSelectionChanged) _onSelectionChanged(next, *this, cause);
}

// Without an owner the value is dropped silently.
void ParaRenderEditable::setTextEditingValue(const ui::TextEditingValue& value, ParaSelectionCause cause) {
  if (_owner) _owner->userUpdateTextEditingValue(value, cause);
}

// Common exit of the keyboard moves below, apart from selectAll. It puts the selection into the
// owner's current value, so the owner's latest text is kept and not replaced by the text laid out
// here.
void ParaRenderEditable::setSelectionFromKeyboard(ParaSelection next) {
  if (!_owner) return;
  ui::TextEditingValue value = _owner->currentValue();
  // The text may have changed since the selection was read.
  if (next.start() >= 0 && next.end() >= 0) {
    // Both ends are clamped to the owner's text: 6..9 over a text that has shrunk to 4 units
    // becomes a caret at 4. A selection with a negative end skips this and stays invalid.
    const int n = static_cast<int>(value.text.size());
    next.baseOffset = std::min(next.baseOffset, n);
    next.extentOffset = std::min(next.extentOffset, n);
  }
  value.selection = next;
  setTextEditingValue(value, ParaSelectionCause::keyboard);
}

// --- Pointer ---

ui::Offset ParaRenderEditable::toLocal(ui::Offset global) const { return attached() ? globalToLocal(global) : global; }

// The painter answers from its layout, so the layout has to be brought up to date before the point
// is looked up.
ui::TextPosition ParaRenderEditable::getPositionForPoint(ui::Offset globalPoint) {
  layoutTextWithConstraints();
  return _painter.getPositionForOffset(toLocal(globalPoint));
}

// Works from the position remembered at the last press and does nothing without one.
void ParaRenderEditable::selectPosition() {
  if (!_lastTapDownPosition) return;
  ui::Offset from = *_lastTapDownPosition;
  std::optional<ui::Offset> to;
  const std::set<ui::LogicalKeyboardKey> keys = _keysPressed ? _keysPressed() : std::set<ui::LogicalKeyboardKey>{};
  // Shift must be the single key held. With a second key down, or without a known caret rectangle,
  // the click just places the caret. The size test comes first because begin() of an empty set
  // must not be dereferenced.
  const bool onlyShift = keys.size() == 1 && keys.begin()->synonym() == ui::LogicalKeyboardKey::shift;
  // Shift-click extends from the caret to the click.
  if (onlyShift && _lastCaretRect) {
    // The caret's centre is used so that the point falls inside the caret's line and not on the
    // border between two lines. It is made global because selectPositionAt converts both points
    // back to local.
    from = attached() ? localToGlobal(_lastCaretRect->center()) : _lastCaretRect->center();
    to = *_lastTapDownPosition;
  }
  selectPositionAt(from, to, ParaSelectionCause::tap);
}

void ParaRenderEditable::selectPositionAt(ui::Offset from, std::optional<ui::Offset> to, ParaSelectionCause cause) {
  layoutTextWithConstraints();
  const ui::TextPosition p = _painter.getPositionForOffset(toLocal(from));
  ParaSelection next = ParaSelection::collapsed(p.offset, p.affinity);
  if (to) {
    const ui::TextPosition q = _painter.getPositionForOffset(toLocal(*to));
    // The two points are put in text order, so the result always runs forward: from 9 to 4 gives
    // base 4 and extent 9. The affinity remains that of the first point.
    next.baseOffset = std::min(p.offset, q.offset);
    next.extentOffset = std::max(p.offset, q.offset);
  }
  handleSelectionChange(next, cause);
}

void ParaRenderEditable::selectWord(ParaSelectionCause cause) {
  if (_lastTapDownPosition) selectWordsInRange(*_lastTapDownPosition, std::nullopt, cause);
}

// Does no layout of its own, so the caller has to lay out first, as selectWordsInRange does.
ParaSelection ParaRenderEditable::selectWordAtOffset(ui::TextPosition position) const {
  const ui::TextRange word = _painter.getWordBoundary(position);
  // Past the last word: the caret, not a word.
  if (position.offset >= word.end) return ParaSelection::collapsed(position.offset, position.affinity);
  return {{word.start, word.end}, TextAffinity::downstream};
}

void ParaRenderEditable::selectWordsInRange(ui::Offset from, std::optional<ui::Offset> to, ParaSelectionCause cause) {
  layoutTextWithConstraints();
  const ParaSelection first = selectWordAtOffset(_painter.getPositionForOffset(toLocal(from)));
  // With one point the same word supplies both ends. With two, the base comes from the first word
  // and the extent from the last: points inside words 0..5 and 6..11 select 0..11.
  const ParaSelection last = to ? selectWordAtOffset(_painter.getPositionForOffset(toLocal(*to))) : first;
  handleSelectionChange({{first.baseOffset, last.extentOffset}, first.affinity}, cause);
}

void ParaRenderEditable::selectWordEdge() {
  if (!_lastTapDownPosition) return;
  layoutTextWithConstraints();
  const ui::TextPosition p = _painter.getPositionForOffset(toLocal(*_lastTapDownPosition));
  const ui::TextRange word = _painter.getWordBoundary(p);
  // Up to one unit into the word the caret goes to its start, further in to its end. For a word
  // 4..9, a click at 5 gives 4 and a click at 6 gives 9. Upstream affinity ties the end caret to
  // the word before it if the line wraps there.
  const ParaSelection next = p.offset - word.start > 1 ? ParaSelection::collapsed(word.end, TextAffinity::upstream)
                                                       : ParaSelection::collapsed(word.start);
  handleSelectionChange(next, ParaSelectionCause::tap);
}

// --- Keyboard: characters ---

void ParaRenderEditable::moveSelectionLeft() {
  const int e = _selection.extentOffset;
  if (_selection.isCollapsed() && e <= 0) return;
  // A range collapses onto its left end without a further step, so 3..7 becomes a caret at 3. A
  // caret moves back by one cluster.
  const int x = _selection.isCollapsed() ? previousCharacter(e, text()) : _selection.start();
  const ParaSelection next = ParaSelection::collapsed(x, _selection.affinity);
  if (next == _selection) return;
  // The column remembered for vertical moves shifts by the distance that the extent travelled.
  _cursorResetLocation -= e - x;
  setSelectionFromKeyboard(next);
}

void ParaRenderEditable::moveSelectionRight() {
  const int e = _selection.extentOffset;
  if (_selection.isCollapsed() && e >= length()) return;
  // A range collapses onto its right end, so 3..7 becomes a caret at 7. A caret moves on by one
  // cluster.
  const int x = _selection.isCollapsed() ? nextCharacter(e, text()) : _selection.end();
  const ParaSelection next = ParaSelection::collapsed(std::max(_selection.baseOffset, x), _selection.affinity);
  if (next == _selection) return;
  setSelectionFromKeyboard(next);
}

// The base stays where it is, so the extent may pass it and leave a reversed selection: a caret at
// 5 becomes base 5, extent 4.
void ParaRenderEditable::extendSelectionLeft() {
  const int e = _selection.extentOffset;
  if (e <= 0) return;
  ParaSelection next = _selection;
  next.extentOffset = previousCharacter(e, text());
  if (next == _selection) return;
  _cursorResetLocation -= e - next.extentOffset;
  setSelectionFromKeyboard(next);
}

void ParaRenderEditable::extendSelectionRight() {
  const int e = _selection.extentOffset;
  if (e >= length()) return;
  ParaSelection next = _selection;
  next.extentOffset = nextCharacter(e, text());
  if (next == _selection) return;
  // The shift is counted in code units, so a cluster made of two units moves the remembered place
  // by 2.
  _cursorResetLocation += next.extentOffset - e;
  setSelectionFromKeyboard(next);
}

// --- Keyboard: words ---

void ParaRenderEditable::moveSelectionLeftByWord() {
  if (_selection.isCollapsed() && _selection.extentOffset < 1) return;
  // The step starts from the extent, also for a range, unlike the character moves, which collapse
  // onto an edge.
  const ParaSelection next = ParaSelection::collapsed(leftByWord(_selection.extentOffset), _selection.affinity);
  if (next != _selection) setSelectionFromKeyboard(next);
}

void ParaRenderEditable::moveSelectionRightByWord() {
  if (_selection.isCollapsed() && _selection.extentOffset == length()) return;
  const ParaSelection next = ParaSelection::collapsed(rightByWord(_selection.extentOffset), _selection.affinity);
  if (next != _selection) setSelectionFromKeyboard(next);
}

void ParaRenderEditable::extendSelectionLeftByWord() {
  if (_selection.isCollapsed() && _selection.extentOffset < 1) return;
  ParaSelection next = _selection;
  next.extentOffset = leftByWord(_selection.extentOffset);
  if (next != _selection) setSelectionFromKeyboard(next);
}

void ParaRenderEditable::extendSelectionRightByWord() {
  if (_selection.isCollapsed() && _selection.extentOffset == length()) return;
  ParaSelection next = _selection;
  next.extentOffset = rightByWord(_selection.extentOffset);
  if (next != _selection) setSelectionFromKeyboard(next);
}

// --- Keyboard: lines and edges ---

std::optional<int> ParaRenderEditable::lineEdgeFromExtent(bool forward) const {
  const int e = _selection.extentOffset;
  if (forward) {
    // At the end of a line lineAtOffset answers a caret, whose extent equals e, and the move stops
    // there.
    if (lineAtOffset({e}).extentOffset == e) return std::nullopt;
    return lineAtOffset({nextCharacter(e, text(), false)}).extentOffset;
  }
  const int p = previousCharacter(e, text());
  // Right after a hard break the caret already starts its line.
  if (p == lineAtOffset({p}).extentOffset) return std::nullopt;
  return lineAtOffset({previousCharacter(e, text(), false)}).baseOffset;
}

void ParaRenderEditable::moveSelectionLeftByLine() {
  if (const std::optional<int> edge = lineEdgeFromExtent(false))
    setSelectionFromKeyboard(ParaSelection::collapsed(*edge, _selection.affinity));
}

void ParaRenderEditable::moveSelectionRightByLine() {
  if (const std::optional<int> edge = lineEdgeFromExtent(true))
    setSelectionFromKeyboard(ParaSelection::collapsed(*edge, _selection.affinity));
}

void ParaRenderEditable::extendSelectionToLineEdge(bool forward) {
  const std::optional<int> edge = lineEdgeFromExtent(forward);
  // An edge equal to the current extent is dropped too, so the owner gets no unchanged value from
  // here.
  if (!edge || *edge == _selection.extentOffset) return;
  ParaSelection next = _selection;
  next.extentOffset = *edge;
  setSelectionFromKeyboard(next);
}

void ParaRenderEditable::extendSelectionToTextEdge(bool forward) {
  const int edge = forward ? length() : 0;
  // An invalid selection has no base to extend from and is left alone.
  if (_selection.extentOffset == edge || !_selection.isValid()) return;
  ParaSelection next = _selection;
  next.extentOffset = edge;
  setSelectionFromKeyboard(next);
}

void ParaRenderEditable::expandSelectionLeftByLine() {
  const ui::TextSelection line = lineAtOffset({previousCharacter(_selection.start(), text(), false)});
  ParaSelection next = _selection;
  // The left end moves, whichever field holds it: base 13, extent 16 becomes 11, 16, while base
  // 16, extent 13 becomes 16, 11. A caret keeps its base and moves the extent.
  if (_selection.baseOffset < _selection.extentOffset) {
    next.baseOffset = line.baseOffset;
  } else {
    next.extentOffset = line.baseOffset;
  }
  setSelectionFromKeyboard(next);
}

void ParaRenderEditable::expandSelectionRightByLine() {
  const ui::TextSelection line = lineAtOffset({nextCharacter(_selection.end(), text(), false)});
  ParaSelection next = _selection;
  if (_selection.extentOffset < _selection.baseOffset) {
    next.baseOffset = line.extentOffset;
  } else {
    next.extentOffset = line.extentOffset;
  }
  setSelectionFromKeyboard(next);
}

void ParaRenderEditable::moveSelectionToStart() {
  if (_selection.isCollapsed() && _selection.extentOffset == 0) return;
  setSelectionFromKeyboard(ParaSelection::collapsed(0, _selection.affinity));
}

void ParaRenderEditable::moveSelectionToEnd() {
  if (_selection.isCollapsed() && _selection.extentOffset == length()) return;
  setSelectionFromKeyboard(ParaSelection::collapsed(length(), _selection.affinity));
}

void ParaRenderEditable::expandSelectionToStart() {
  if (_selection.extentOffset == 0) return;
  // The far end becomes the base, so nothing already selected is lost: 3..7 becomes base 7, extent
  // 0. The max turns the -1 of an invalid selection into 0.
  setSelectionFromKeyboard({{std::max(0, _selection.end()), 0}, _selection.affinity});
}

void ParaRenderEditable::expandSelectionToEnd() {
  if (_selection.extentOffset == length()) return;
  // The near end becomes the base: 3..7 in a text of 20 units becomes base 3, extent 20.
  setSelectionFromKeyboard({{std::max(0, _selection.start()), length()}, _selection.affinity});
}

// --- Keyboard: vertical ---

void ParaRenderEditable::moveSelectionUp() {
  const int e = _selection.extentOffset;
  if (_selection.isCollapsed() && e <= 0) return;
  const ui::TextPosition above = textPositionAbove(e);
  // No line above: the caret goes to the start of the text, and a pending return of
  // extendVertically is forgotten.
  if (above.offset == e) {
    _wasSelectingVertically = false;
    setSelectionFromKeyboard(ParaSelection::collapsed(0, _selection.affinity));
    return;
  }
  _cursorResetLocation = above.offset;
  setSelectionFromKeyboard(ParaSelection::collapsed(above.offset, _selection.affinity));
}

void ParaRenderEditable::moveSelectionDown() {
  const int e = _selection.extentOffset;
  if (_selection.isCollapsed() && e >= length()) return;
  const ui::TextPosition below = textPositionBelow(e);
  // No line below: the caret goes to the end of the text, and here too the pending return is
  // dropped.
  if (below.offset == e) {
    _wasSelectingVertically = false;
    setSelectionFromKeyboard(ParaSelection::collapsed(length(), _selection.affinity));
    return;
  }
  _cursorResetLocation = below.offset;
  setSelectionFromKeyboard(ParaSelection::collapsed(below.offset, below.affinity));
}

void ParaRenderEditable::extendVertically(bool down) {
  const int e = _selection.extentOffset;
  const int edge = down ? length() : 0;
  if (_selection.isCollapsed() && (down ? e >= edge : e <= 0)) return;
  const ui::TextPosition probe = down ? textPositionBelow(e) : textPositionAbove(e);
  ParaSelection next = _selection;
  if (probe.offset == e) {
    // Past the first or last line: to the text's edge, remembering where the extent was so the
    // opposite move comes back there (a caret placed by a click has no remembered place yet).
    if (!_wasSelectingVertically) _cursorResetLocation = e;
    next.extentOffset = edge;
    _wasSelectingVertically = true;
  } else if (_wasSelectingVertically) {
    next.extentOffset = _cursorResetLocation;
    _wasSelectingVertically = false;
  } else {
    next.extentOffset = probe.offset;
    _cursorResetLocation = probe.offset;
  }
  setSelectionFromKeyboard(next);
}

void ParaRenderEditable::extendSelectionUp() { extendVertically(false); }

void ParaRenderEditable::extendSelectionDown() { extendVertically(true); }

void ParaRenderEditable::selectAll() {
  // The length comes from the owner's value where there is one, since its text may be newer than
  // the painter's. The keyboard cause makes handleSelectionChange report even when everything is
  // selected already.
  const int n = _owner ? static_cast<int>(_owner->currentValue().text.size()) : length();
  handleSelectionChange({{0, n}, _selection.affinity}, ParaSelectionCause::keyboard);
}

}  // namespace vellora
