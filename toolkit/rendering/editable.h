// A box that shows editable text: the selection behind it, the composing range underlined, the
// caret, obscured text as bullets, and one line scrolled sideways (or several lines scrolled up)
// so that the caret stays in view. Positions count UTF-16 code units.
#pragma once

#include <optional>
#include <string>

#include "toolkit/painting/text_painter.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/services/text_editing.h"

namespace ui {

struct EditableConfig {
  TextEditingValue value;
  TextStyle style;  // over the default style
  TextAlign textAlign = TextAlign::start;
  TextDirection textDirection = TextDirection::ltr;
  // 1: one line that scrolls sideways; more: wraps, as high as that many lines; none: grows.
  std::optional<int> maxLines = 1;
  int minLines = 1;
  bool obscureText = false;
  char16_t obscuringCharacter = u'\u2022';
  bool showCursor = false;    // the caret, now (the blink is the widget's)
  bool showSelection = true;  // painted only when it is not collapsed
  Color cursorColor = Color(0xFF1A73E8);
  Color selectionColor = Color(0x661A73E8);
  double cursorWidth = 2;
  double textScaleFactor = 1;
  bool operator==(const EditableConfig&) const = default;
};

class RenderEditable : public RenderBox {
public:
  explicit RenderEditable(EditableConfig config = {});
  const EditableConfig& config() const { return _config; }
  void setConfig(EditableConfig config);

  // The text position under `local` (this box's coordinates).
  TextPosition getPositionForPoint(Offset local) const;
  // The caret before `offset`, in this box's coordinates.
  Rect getLocalRectForCaret(int offset) const;
  // Boxes covering [start, end), in this box's coordinates.
  std::vector<Rect> getBoxesForRange(int start, int end) const;
  // The position on the line above or below the caret at `offset`, keeping its x; nothing on the
  // first (last) line.
  std::optional<int> positionOnAdjacentLine(int offset, bool below) const;
  // The visual line around `offset` as [start, end).
  std::pair<int, int> lineAt(int offset) const;
  double preferredLineHeight() const;
  // How far the text is scrolled inside the box.
  Offset scrollOffset() const { return _scroll; }

  void paint(PaintingContext& context, Offset offset) override;

protected:
  // The caret lies in a layer of its own, so that a blink only shows or hides that layer.
  bool alwaysNeedsCompositing() const override { return true; }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override;
  double computeMinIntrinsicWidth(double) const override;
  double computeMaxIntrinsicWidth(double) const override;
  double computeMinIntrinsicHeight(double w) const override { return heightFor(w); }
  double computeMaxIntrinsicHeight(double w) const override { return heightFor(w); }
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) const override;
  bool hitTestSelf(Offset) override { return true; }

private:
  TextPainter::Props props() const;
  TextStyle effectiveStyle() const;
  double heightFor(double width) const;
  Size sizeFor(const BoxConstraints& c, TextPainter& p) const;
  void layoutText(TextPainter& p, double maxWidth) const;
  void keepCaretVisible();
  Offset textOffset() const { return Offset{_alignShift - _scroll.dx, -_scroll.dy}; }
  // Where a single line shorter than the box goes: the free width times this.
  double alignFactor() const;

  EditableConfig _config;
  TextPainter _painter;
  Offset _scroll;
  double _alignShift = 0;  // a short single line moved to its alignment (the text lays out unbounded)
  std::shared_ptr<OpacityLayer> _caretLayer;
};

}  // namespace ui
