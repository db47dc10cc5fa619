// Answers what an editable text asks of laid-out text (size, caret place and height, selection
// boxes, the position under a point, word and line ranges, neighbouring offsets) from the
// paragraph's glyph and line lists. The engine has laid the text out and paints the glyphs: this
// lays out and paints nothing. Lengths in view pixels from the block's top-left corner.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/pdf/para/para.h"
#include "toolkit/services/text_editing.h"

namespace vellora {

// A selection with the side of a line break its caret belongs to.
struct ParaSelection : ui::TextSelection {
  ui::TextAffinity affinity = ui::TextAffinity::downstream;

  static ParaSelection collapsed(int offset, ui::TextAffinity affinity = ui::TextAffinity::downstream) {
    return {{offset, offset}, affinity};
  }
  ui::TextPosition extent() const { return {extentOffset, affinity}; }
  ui::TextPosition startPosition() const { return {start(), affinity}; }
  ui::TextPosition endPosition() const { return {end(), affinity}; }
  friend bool operator==(const ParaSelection&, const ParaSelection&) = default;
};

// Whether a code unit may start or join a cluster the engine lays out as one (a surrogate, the
// zero-width joiner, a direction mark): caret lookups then widen their range.
bool needsClusterSearch(char16_t code);

class ParaTextPainter {
public:
  struct CaretMetrics {
    ui::Offset offset;  // the caret's top-left
    std::optional<double> fullHeight;
  };

  explicit ParaTextPainter(Para& para) : _para(para) {}

  Para& para() const { return _para; }
  const std::u16string& text() const { return _para.value().text; }
  // The block's rectangle at the zoom, rounded up.
  ui::Size size() const;
  double width() const { return size().width; }
  double height() const { return size().height; }
  double minIntrinsicWidth() const { return width(); }
  double preferredLineHeight() const { return _para.getPreferredLineHeight(); }
  double computeDistanceToActualBaseline(ui::TextBaseline baseline) const;
  // Bookkeeping only: the engine has laid the text out.
  void layout(double minWidth, double maxWidth);
  bool needsLayout() const { return _dirty; }
  void markNeedsLayout() { _dirty = true; }

  std::vector<ui::TextBox> getBoxesForSelection(ui::TextSelection selection) const;
  ui::TextPosition getPositionForOffset(ui::Offset point) const { return _para.getPositionForOffset(point); }
  ui::TextRange getWordBoundary(ui::TextPosition position) const { return _para.getWordBoundary(position); }
  ui::TextRange getLineBoundary(ui::TextPosition position) const { return _para.getLineBoundary(position); }
  // From the first line's top to the last line's bottom (its leading included); none without lines.
  std::optional<ui::Rect> linesExtent() const;
  std::optional<int> getOffsetAfter(int offset) const;
  std::optional<int> getOffsetBefore(int offset) const;
  // The caret's top-left beside the glyph the affinity prefers (the other side when there is
  // none), and that glyph's line height; (0, 0) and no height beside no glyph. Not cached.
  CaretMetrics caretMetrics(ui::TextPosition position) const;

private:
  // Zero-width rectangles beside the glyph after or before the offset.
  std::optional<ui::Rect> rectFromDownstream(int offset) const;
  std::optional<ui::Rect> rectFromUpstream(int offset) const;

  Para& _para;
  bool _dirty = true;
  std::optional<double> _minWidth, _maxWidth;
};

}  // namespace vellora
