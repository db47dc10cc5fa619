/*
 * Works out carets and extents by asking the paragraph for the boxes of a text range and turning
 * them into rectangles. caretMetrics picks a side by affinity, and the two rectFrom functions
 * search that side, widening the range where one code unit may have no box of its own. Line
 * positions are shifted to the block's top and scaled by the zoom here, while boxes are used as
 * the paragraph returns them.
 */
#include "app/workspace/arena/para/para_text_painter.h"

#include <algorithm>
#include <cmath>

namespace vellora {
namespace {

constexpr char16_t kZeroWidthJoiner = 0x200D;

// Matches both halves of a pair, 0xD800 to 0xDFFF: 0xDE00 masked with 0xF800 gives 0xD800.
bool isUtf16Surrogate(char16_t code) { return (code & 0xF800) == 0xD800; }
bool isDirectionMark(char16_t code) { return code == 0x200E || code == 0x200F; }

}  // namespace

bool needsClusterSearch(char16_t code) {
  return isUtf16Surrogate(code) || code == kZeroWidthJoiner || isDirectionMark(code);
}

ui::Size ParaTextPainter::size() const {
  const Rect block = _para.blockRect();
  const double zoom = _para.getZoom();
  return {std::ceil(block.width() * zoom), std::ceil(block.height() * zoom)};
}

double ParaTextPainter::computeDistanceToActualBaseline(ui::TextBaseline baseline) const {
  return baseline == ui::TextBaseline::ideographic ? _para.ideographicBaseline() : _para.alphabeticBaseline();
}

void ParaTextPainter::layout(double minWidth, double maxWidth) {
  if (!_dirty && _minWidth == minWidth && _maxWidth == maxWidth) return;
  _dirty = false;
  _minWidth = minWidth;
  _maxWidth = maxWidth;
}

std::vector<ui::TextBox> ParaTextPainter::getBoxesForSelection(ui::TextSelection selection) const {
  return _para.getBoxesForRange(selection.start(), selection.end());
}

std::optional<Rect> ParaTextPainter::linesExtent() const {
  const std::vector<ParaLineMetrics>& lines = _para.backend().lines();
  if (lines.empty()) return std::nullopt;
  const Rect block = _para.blockRect();
  const double zoom = _para.getZoom();
  return Rect{0, (lines.front().rect.top - block.top) * zoom, size().width,
              (lines.back().rectIncludingLeading.bottom - block.top) * zoom};
}

// Steps over a surrogate pair as one, so the offset must lie at a pair's edge and not between its
// halves. Longer joined clusters are not skipped whole.
std::optional<int> ParaTextPainter::getOffsetAfter(int offset) const {
  const std::optional<char16_t> code = _para.codeUnitAt(offset);
  if (!code) return std::nullopt;
  return isUtf16Surrogate(*code) ? offset + 2 : offset + 1;
}

std::optional<int> ParaTextPainter::getOffsetBefore(int offset) const {
  if (offset <= 0) return std::nullopt;
  const std::optional<char16_t> code = _para.codeUnitAt(offset - 1);
  if (!code) return std::nullopt;
  return isUtf16Surrogate(*code) ? offset - 2 : offset - 1;
}

std::optional<Rect> ParaTextPainter::rectFromDownstream(int offset) const {
  const int o = _para.getBackendSafeTextOffset(offset);
  const int n = static_cast<int>(text().size());
  const std::optional<char16_t> c = _para.codeUnitAt(std::min(o, n - 1));
  if (!c) return std::nullopt;
  const bool search = needsClusterSearch(*c);
  const double maxX = size().width;
  // A cluster the engine lays out as one glyph run has boxes only for the whole of it: widen the
  // range until they come.
  for (int length = search ? 2 : 1;; length *= 2) {
    // The length doubles until a box comes or the bound below ends the search: with 5 code units
    // and offset 2 the tries are 2, 4 and 8, since 2 + 8 reaches 10. An ordinary code unit gets
    // one try.
    const std::vector<ui::TextBox> boxes = _para.getBoxesForRange(o, o + length);
    if (!boxes.empty()) {
      const ui::TextBox& box = boxes.back();
      const double x = std::min(box.left, maxX);
      return Rect{x, box.top, x, box.bottom};
    }
    if (!search || o + length >= 2 * n) return std::nullopt;
  }
}

std::optional<Rect> ParaTextPainter::rectFromUpstream(int offset) const {
  const int o = _para.getBackendSafeTextOffset(offset);
  const int n = static_cast<int>(text().size());
  const std::optional<char16_t> p = _para.codeUnitAt(std::max(o - 1, 0));
  if (!p) return std::nullopt;
  // The joiner is looked for at the offset itself, because a caret just before a joiner stands
  // inside a cluster.
  const bool search = isUtf16Surrogate(*p) || isDirectionMark(*p) || _para.codeUnitAt(o) == kZeroWidthJoiner;
  for (int length = search ? 2 : 1;; length *= 2) {
    const std::vector<ui::TextBox> boxes = _para.getBoxesForRange(std::max(o - length, 0), o);
    if (!boxes.empty()) {
      // For a line break whose box runs from 10 to 30, the caret runs from 30 to 50, borrowing the
      // height of the line just ended.
      const ui::TextBox& box = boxes.front();
      // After a line break the caret starts the next line, at the block's left edge.
      if (*p == u'\n') return Rect{0, box.bottom, 0, box.bottom + (box.bottom - box.top)};
      return Rect{box.right, box.top, box.right, box.bottom};
    }
    if (!search || o - length < -n) return std::nullopt;
  }
}

ParaTextPainter::CaretMetrics ParaTextPainter::caretMetrics(ui::TextPosition position) const {
  std::optional<Rect> rect;
  // The second lookup serves an offset with no glyph on the preferred side, such as a downstream
  // caret after the last character.
  if (position.affinity == ui::TextAffinity::downstream) {
    rect = rectFromDownstream(position.offset);
    if (!rect) rect = rectFromUpstream(position.offset);
  } else {
    rect = rectFromUpstream(position.offset);
    if (!rect) rect = rectFromDownstream(position.offset);
  }
  if (!rect) return {};
  return {rect->topLeft(), rect->height()};
}

}  // namespace vellora
