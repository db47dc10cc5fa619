/*
 * Lays out one editable paragraph of styled glyphs into lines and keeps its undo history. Each
 * glyph carries one UTF-16 unit, so ICU's text boundaries can index the glyphs directly. While
 * _flowing is false the lines taken from the page stand; a change of text, alignment or width sets
 * it, and flow() then breaks the lines anew. Changes end in layOut(), which rebuilds the lines,
 * the frame's bottom and the word boundaries. edit() and endResize() record before and after
 * states, which undo() and redo() put back.
 */
#include "paragraph.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace orvane {

namespace {

// Far more than anyone undoes; the oldest steps go first.
constexpr size_t kMaxSteps = 20000;

using BreakIterator = std::unique_ptr<UBreakIterator, decltype(&ubrk_close)>;

// ICU reads the text in place, so the string has to outlive the iterator. The result is null when
// ICU reports a failure, and callers test for that.
BreakIterator breakIterator(UBreakIteratorType type, const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(type, "", text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) it = nullptr;
  return BreakIterator(it, &ubrk_close);
}

// Spaces and breaks at the end of a line hang past its width.
bool hangs(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
bool lowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The bottom is left out because layOut() derives it from the line heights: text growing by a line
// is not a move of the frame.
bool sameFrame(const ParaBox& a, const ParaBox& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right;
}

}  // namespace

Paragraph::Paragraph(StyleMetricsSource& metrics, std::vector<ParaGlyph> glyphs, std::vector<ParaLine> lines,
                     ParaBox rect, int beginningStyle, double lineGap)
    : _metrics(metrics),
      _glyphs(std::move(glyphs)),
      _rect(rect),
      _beginningStyle(beginningStyle),
      _lineGap(lineGap > 0 ? lineGap : 1.2),
      _pageLines(std::move(lines)) {
  // The layout comes first because the snapshot must hold the lines and bottom edge it sets;
  // original() compares against them.
  layOut();
  markWritten();
}

Paragraph::Paragraph(StyleMetricsSource& metrics, std::vector<ParaGlyph> glyphs, ParaBox rect, int beginningStyle,
                     std::string alignment)
    : _metrics(metrics),
      _glyphs(std::move(glyphs)),
      _rect(rect),
      _alignment(std::move(alignment)),
      _beginningStyle(beginningStyle),
      _flowing(true) {
  layOut();
}

std::u16string Paragraph::text() const {
  std::u16string text;
  text.reserve(_glyphs.size());
  for (const ParaGlyph& g : _glyphs) text.push_back(g.code);
  return text;
}

// False for as long as markWritten() has not run, as after the constructor that takes no page
// lines.
bool Paragraph::original() const {
  return _written && _rect == _written->rect && _lines == _written->lines && _glyphs == _written->glyphs;
}

void Paragraph::markWritten() { _written = Written{_glyphs, _lines, _rect}; }

double Paragraph::baselineOf(size_t line) const {
  double y = 0;
  for (size_t i = 0; i < line && i < _lines.size(); ++i) y += _lines[i].height + _lines[i].leading;
  return line < _lines.size() ? y + _lines[line].ascent : y;
}

// Copies only the glyphs from start up to end but all the paragraph-wide settings, so an empty
// range still records alignment, style and frame.
Paragraph::State Paragraph::capture(int start, int end) const {
  State state;
  state.glyphs.assign(_glyphs.begin() + start, _glyphs.begin() + end);
  state.alignment = _alignment;
  state.beginningStyle = _beginningStyle;
  state.rect = _rect;
  state.flowing = _flowing;
  return state;
}

// Leaves the state's frame unapplied; undo() and redo() place it beforehand, so that this layout
// already uses the right width.
void Paragraph::restore(int start, int replaced, const State& state) {
  _glyphs.erase(_glyphs.begin() + start, _glyphs.begin() + start + replaced);
  _glyphs.insert(_glyphs.begin() + start, state.glyphs.begin(), state.glyphs.end());
  _alignment = state.alignment;
  _beginningStyle = state.beginningStyle;
  _flowing = state.flowing;
  layOut();
}

void Paragraph::record(Step step) {
  // Drops undone steps, which no longer follow from the current text. With five steps and two
  // undone, the new one becomes the fourth.
  _history.resize(_done);
  _history.push_back(std::move(step));
  if (_history.size() > kMaxSteps) _history.erase(_history.begin());
  _done = _history.size();
}

void Paragraph::edit(int start, int end, std::vector<ParaGlyph> inserted, std::optional<std::string> alignment,
                     std::optional<int> beginningStyle) {
  Step step;
  step.start = start;
  // Taken before the glyphs are erased, since undo() needs the replaced ones back.
  step.before = capture(start, end);
  const bool textChanged = end > start || !inserted.empty();
  const int count = static_cast<int>(inserted.size());
  _glyphs.erase(_glyphs.begin() + start, _glyphs.begin() + end);
  _glyphs.insert(_glyphs.begin() + start, std::make_move_iterator(inserted.begin()),
                 std::make_move_iterator(inserted.end()));
  if (alignment) _alignment = *alignment;
  if (beginningStyle) _beginningStyle = *beginningStyle;
  // The page's own breaks hold only for the page's own text and alignment.
  if (textChanged || alignment) _flowing = true;
  layOut();
  step.after = capture(start, start + count);
  record(std::move(step));
}

void Paragraph::emptyStep() {
  Step step;
  // Both states are equal and hold no glyphs, so undoing or redoing this step uses up one place in
  // the history and leaves the text alone.
  step.before = capture(0, 0);
  step.after = step.before;
  record(std::move(step));
}

void Paragraph::setRect(const ParaBox& rect) {
  // A pure move keeps the page's line breaks; only a new width calls for breaking the lines again.
  if (std::abs(rect.width() - _rect.width()) > 1e-6) _flowing = true;
  placeFrame(rect);
  layOut();
}

// setRect() records nothing itself, so any number of calls between this and endResize() become a
// single step.
void Paragraph::startResize() {
  _resize = Step{};
  _resize->before = capture(0, 0);
}

bool Paragraph::endResize() {
  if (!_resize) return false;
  Step step = std::move(*_resize);
  _resize.reset();
  step.after = capture(0, 0);
  // A resize that ends where it began is not recorded, which also keeps the steps waiting for
  // redo.
  if (step.before.rect == step.after.rect && step.before.flowing == step.after.flowing) return false;
  record(std::move(step));
  return true;
}

std::optional<ParaSelection> Paragraph::undo() {
  if (_done == 0) return std::nullopt;
  const Step& step = _history[--_done];
  // The step's own move goes back; a move made outside any step stays.
  if (!sameFrame(step.before.rect, step.after.rect)) placeFrame(step.before.rect);
  // If the step put 3 glyphs in place of 2 at index 5, this removes the 3, reinserts the 2, and
  // the returned selection covers 5 to 7.
  restore(step.start, static_cast<int>(step.after.glyphs.size()), step.before);
  return ParaSelection{step.start, step.start + static_cast<int>(step.before.glyphs.size())};
}

std::optional<ParaSelection> Paragraph::redo() {
  if (_done >= _history.size()) return std::nullopt;
  const Step& step = _history[_done++];
  if (!sameFrame(step.before.rect, step.after.rect)) placeFrame(step.after.rect);
  restore(step.start, static_cast<int>(step.before.glyphs.size()), step.after);
  const int caret = step.start + static_cast<int>(step.after.glyphs.size());
  return ParaSelection{caret, caret};
}

// The right edge is clamped so the width is never negative; the bottom is left for layOut() to
// set.
void Paragraph::placeFrame(const ParaBox& rect) {
  _rect.left = rect.left;
  _rect.top = rect.top;
  _rect.right = std::max(rect.right, rect.left);
}

void Paragraph::layOut() {
  if (_flowing) {
    flow();
  } else {
    // Copied from the untouched page lines each time, so undoing back to an unflowed state brings
    // the page's own breaks back.
    _lines = _pageLines;
    double height = 0;
    for (const ParaLine& line : _lines) height += line.height + line.leading;
    _rect.bottom = _rect.top + height;
  }
  wordBreaks();
}

void Paragraph::flow() {
  const int n = static_cast<int>(_glyphs.size());
  const double width = std::max(0.0, _rect.width());
  const std::u16string text = this->text();

  // One slot more than there are glyphs, because boundaries run from 0 to n inclusive. If no
  // iterator opens, all stay false and lines end only at hard breaks or at the glyph that no
  // longer fits.
  std::vector<bool> breakable(static_cast<size_t>(n) + 1, false);
  if (n > 0) {
    if (BreakIterator it = breakIterator(UBRK_LINE, text)) {
      for (int32_t b = ubrk_first(it.get()); b != UBRK_DONE; b = ubrk_next(it.get())) {
        if (b >= 0 && b <= n) breakable[static_cast<size_t>(b)] = true;
      }
    }
  }

  std::unordered_map<int, StyleMetrics> known;
  auto metricsOf = [&](int style) -> const StyleMetrics& {
    auto it = known.find(style);
    if (it == known.end()) it = known.emplace(style, _metrics.metrics(style)).first;
    return it->second;
  };

  _lines.clear();
  auto addLine = [&](int start, int end, bool hard) {
    ParaLine line;
    line.start = start;
    line.end = end;
    line.hardBreak = hard;
    double w = 0, visible = 0;
    StyleMetrics tallest;
    auto take = [&](int style) {
      const StyleMetrics& m = metricsOf(style);
      tallest.ascent = std::max(tallest.ascent, m.ascent);
      tallest.descent = std::max(tallest.descent, m.descent);
      tallest.size = std::max(tallest.size, m.size);
    };
    for (int i = start; i < end; ++i) {
      w += _glyphs[i].advance;
      if (!hangs(_glyphs[i].code)) visible = w;
      take(_glyphs[i].style);
    }
    // An empty line has no glyphs to measure, so it takes its height from the style just before
    // it, or from the beginning style at the very start.
    if (start == end) take(start > 0 ? _glyphs[start - 1].style : _beginningStyle);
    line.width = visible;
    line.ascent = tallest.ascent;
    line.descent = tallest.descent;
    line.height = tallest.ascent + tallest.descent;
    // With a gap of 1.2, size 10 and height 10, the leading is 2; a line already taller than the
    // gap asks for gets none.
    line.leading = std::max(0.0, _lineGap * tallest.size - line.height);
    // Uses the visible width, so trailing spaces do not shift the alignment: width 100 with 60
    // visible gives a left of 20 centred or 40 on the right.
    const double room = std::max(0.0, width - visible);
    line.left = _alignment == "center" ? room / 2 : _alignment == "right" ? room : 0;
    _lines.push_back(line);
  };

  int pos = 0;
  bool endsHard = false;
  while (pos < n) {
    double w = 0;
    int lastBreak = -1, end = -1;
    bool hard = false;
    for (int i = pos; i < n; ++i) {
      const char16_t c = _glyphs[i].code;
      if (c == u'\n' || c == u'\r') {
        end = i + 1;
        // A CR LF pair is one break; ending after the CR alone would produce an extra empty line.
        if (c == u'\r' && i + 1 < n && _glyphs[i + 1].code == u'\n') end = i + 2;
        hard = true;
        break;
      }
      w += _glyphs[i].advance;
      // Hanging characters add to w but never force a break themselves. With advances of 10 and
      // width 30, "ab cd" overflows at c and breaks after the space, at 3. Requiring i > pos gives
      // each line at least one glyph, so the outer loop always advances.
      if (!hangs(c) && w > width + 1e-6 && i > pos) {
        end = lastBreak > pos ? lastBreak : i;
        // A word wider than the block is cut, but never inside a surrogate pair.
        if (end == i && lowSurrogate(c) && end - 1 > pos) --end;
        break;
      }
      if (breakable[static_cast<size_t>(i) + 1]) lastBreak = i + 1;
    }
    // Neither a hard break nor an overflow was met, so the rest of the text is the last line.
    if (end < 0) end = n;
    addLine(pos, end, hard);
    pos = end;
    endsHard = hard;
  }
  // An empty block, or one ending in a line break, still has a line for the caret.
  if (n == 0 || endsHard) addLine(n, n, false);

  double height = 0;
  for (const ParaLine& line : _lines) height += line.height + line.leading;
  _rect.bottom = _rect.top + height;
}

void Paragraph::wordBreaks() {
  _wordBoundaries.clear();
  const std::u16string text = this->text();
  if (text.empty()) {
    _wordBoundaries.push_back(0);
    return;
  }
  BreakIterator it = breakIterator(UBRK_WORD, text);
  if (!it) {
    // Without an iterator the whole text counts as one word, so the list still starts at 0 and
    // ends at the text's length.
    _wordBoundaries = {0, static_cast<int>(text.size())};
    return;
  }
  // Boundaries are in ascending order and spaces have their own: "ab cd" gives 0, 2, 3, 5.
  for (int32_t b = ubrk_first(it.get()); b != UBRK_DONE; b = ubrk_next(it.get())) _wordBoundaries.push_back(b);
}

}  // namespace orvane
