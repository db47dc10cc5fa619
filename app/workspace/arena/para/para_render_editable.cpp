/*
 * Keeps the paragraph's layout, the box's size and the painted caret and selection in step with
 * what the owner configures. Setters that change the picture compare first, then ask for a repaint
 * or a new layout. Layout runs the painter for the constraints less the caret's margin and sizes
 * the box. The painter's layout is shared and remembered by width, so paint and the geometry
 * queries first lay it out for the current constraints. Painting updates the visibility of the
 * selection's ends, draws the selection or the caret, reports a caret that moved and places the
 * handle layers last.
 */
#include "app/workspace/arena/para/para_render_editable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "toolkit/services/hardware_keyboard.h"

namespace vellora {

ParaRenderEditable::ParaRenderEditable(Para& para, ParaRenderEditableConfig config)
    : _painter(para),
      _selection(config.selection),
      _cursorColor(config.cursorColor),
      _selectionColor(config.selectionColor),
      _cursorRadius(config.cursorRadius),
      _cursorOffset(config.cursorOffset),
      _devicePixelRatio(config.devicePixelRatio),
      _startHandleLayerLink(std::move(config.startHandleLayerLink)),
      _endHandleLayerLink(std::move(config.endHandleLayerLink)),
      _owner(config.owner),
      _onSelectionChanged(std::move(config.onSelectionChanged)),
      _onCaretChanged(std::move(config.onCaretChanged)) {
  setHasFocus(config.hasFocus);
  // Goes through the setter so that the listener is attached too.
  setShowCursor(std::move(config.showCursor));
  // Every change of the paragraph (text, glyphs, alignment, selection) is a new layout.
  para.addListener(this, [this] { markNeedsLayout(); });
  // The keyboard is looked up at each call, and with none present no keys count as held.
  _keysPressed = [] {
    ui::HardwareKeyboard* keyboard = ui::HardwareKeyboard::maybeOf();
    return keyboard ? keyboard->logicalKeysPressed() : std::set<ui::LogicalKeyboardKey>{};
  };
}

ParaRenderEditable::~ParaRenderEditable() {
  *_alive = false;
  // The listeners and links are registered under `this`, and the paragraph, the notifier and the
  // links can outlive the object.
  para().removeListener(this);
  if (_showCursor) _showCursor->removeListener(this);
  if (_startHandleLayerLink) _startHandleLayerLink->withdraw(this);
  if (_endHandleLayerLink) _endHandleLayerLink->withdraw(this);
}

// --- Configuration ---

void ParaRenderEditable::setSelection(const ParaSelection& selection) {
  if (_selection == selection) return;
  _selection = selection;
  // The cached boxes belong to the old selection, and paintSelection would draw them again.
  _selectionBoxes.reset();
  markNeedsPaint();
}

void ParaRenderEditable::setCursorColor(ui::Color color) {
  if (_cursorColor == color) return;
  _cursorColor = color;
  markNeedsPaint();
}

void ParaRenderEditable::setShowCursor(std::shared_ptr<ui::ValueNotifier<bool>> showCursor) {
  if (_showCursor == showCursor) return;
  if (_showCursor) _showCursor->removeListener(this);
  _showCursor = std::move(showCursor);
  if (_showCursor) _showCursor->addListener(this, [this] { markNeedsPaint(); });
  markNeedsPaint();
}

// Asks for no repaint, since nothing painted here depends on focus.
void ParaRenderEditable::setHasFocus(bool focus) { _hasFocus = focus; }

void ParaRenderEditable::setSelectionColor(ui::Color color) {
  if (_selectionColor == color) return;
  _selectionColor = color;
  markNeedsPaint();
}

void ParaRenderEditable::setCursorWidth(double) {
  if (_cursorWidth == kCursorWidth) return;
  _cursorWidth = kCursorWidth;
  markNeedsLayout();
}

void ParaRenderEditable::setCursorRadius(std::optional<double> radius) {
  if (_cursorRadius == radius) return;
  _cursorRadius = radius;
  markNeedsPaint();
}

void ParaRenderEditable::setCursorOffset(std::optional<ui::Offset> offset) {
  if (_cursorOffset == offset) return;
  _cursorOffset = offset;
  markNeedsLayout();
}

void ParaRenderEditable::setDevicePixelRatio(double ratio) {
  if (_devicePixelRatio == ratio) return;
  _devicePixelRatio = ratio;
  markNeedsTextLayout();
}

void ParaRenderEditable::setStartHandleLayerLink(std::shared_ptr<ui::LayerLink> link) {
  if (_startHandleLayerLink == link) return;
  if (_startHandleLayerLink) _startHandleLayerLink->withdraw(this);
  _startHandleLayerLink = std::move(link);
  // alwaysNeedsCompositing depends on whether a link is set, so its answer may change here.
  markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

void ParaRenderEditable::setEndHandleLayerLink(std::shared_ptr<ui::LayerLink> link) {
  if (_endHandleLayerLink == link) return;
  if (_endHandleLayerLink) _endHandleLayerLink->withdraw(this);
  _endHandleLayerLink = std::move(link);
  markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

// --- Layout ---

void ParaRenderEditable::markNeedsTextLayout() {
  // With the old widths kept, layoutText would return early for the same constraints and the
  // painter would not run.
  _textLayoutMinWidth.reset();
  _textLayoutMaxWidth.reset();
  _painter.markNeedsLayout();
  markNeedsLayout();
}

void ParaRenderEditable::layoutText(double minWidth, double maxWidth) const {
  // Unset widths and NaN match nothing, so both lay out again.
  if (_textLayoutMinWidth == minWidth && _textLayoutMaxWidth == maxWidth) return;
  // A NaN width stays NaN (std::max would turn it into 0).
  const double available = std::isnan(maxWidth) ? maxWidth : std::max(0.0, maxWidth - caretMargin());
  // The margin is 3, so a maximum of 200 leaves 197, and a minimum of 200 is lowered to 197 as
  // well, so that it does not exceed the maximum.
  _painter.layout(std::min(minWidth, available), available);
  _textLayoutMinWidth = minWidth;
  _textLayoutMaxWidth = maxWidth;
}

void ParaRenderEditable::layoutTextWithConstraints() const {
  layoutText(constraints().minWidth, constraints().maxWidth);
}

ui::Rect ParaRenderEditable::caretPrototype() const {
  return ui::Rect::fromLTWH(0, 0, _cursorWidth, preferredLineHeight() + 2);
}

void ParaRenderEditable::performLayout() {
  layoutTextWithConstraints();
  _caretPrototype = caretPrototype();
  _selectionBoxes.reset();
  const ui::Size painter = _painter.size();
  // The margin taken off in layoutText is added back: text 120 wide asks for 123, which leaves
  // room for a caret at a line's end.
  setSize({constraints().constrainWidth(painter.width + caretMargin()), constraints().constrainHeight(painter.height)});
}

double ParaRenderEditable::computeMinIntrinsicWidth(double) const {
  // This leaves the shared painter laid out without a width limit. Where the constraints differ
  // from that, the next layoutTextWithConstraints lays it out again.
  layoutText(0, std::numeric_limits<double>::infinity());
  return _painter.minIntrinsicWidth();
}

double ParaRenderEditable::computeMaxIntrinsicWidth(double) const {
  layoutText(0, std::numeric_limits<double>::infinity());
  return _painter.width() + _cursorWidth;
}

std::optional<double> ParaRenderEditable::computeDistanceToActualBaseline(ui::TextBaseline baseline) const {
  layoutTextWithConstraints();
  return _painter.computeDistanceToActualBaseline(baseline);
}

// --- Geometry ---

ui::Offset ParaRenderEditable::pixelPerfectShift(const ui::Rect& rect) const {
  const ui::Offset global = attached() ? localToGlobal(rect.topLeft()) : rect.topLeft();
  const double m = 1 / _devicePixelRatio;
  // One device pixel is m wide: at ratio 2 it is 0.5, and 10.3 gets a shift of 0.2 to reach 10.5.
  // A ratio of 0 makes m infinite and gives no shift.
  auto shift = [m](double v) { return std::isfinite(v) && std::isfinite(m) ? std::round(v / m) * m - v : 0.0; };
  return {shift(global.dx), shift(global.dy)};
}

std::vector<ParaSelectionPoint> ParaRenderEditable::getEndpointsForSelection(ui::TextSelection selection,
                                                                             ui::TextAffinity affinity) {
  layoutTextWithConstraints();
  std::vector<ui::TextBox> boxes;
  if (!selection.isCollapsed()) boxes = _painter.getBoxesForSelection(selection);
  // A range without boxes is treated like a caret at its extent. The result thus has one or two
  // points and is never empty, which paintHandleLayers needs for front().
  if (boxes.empty()) {
    const ui::Offset caret = _painter.caretMetrics({selection.extentOffset, affinity}).offset;
    return {{caret + ui::Offset{0, preferredLineHeight()}, std::nullopt}};
  }
  return {{{boxes.front().left, boxes.front().bottom}, boxes.front().direction},
          {{boxes.back().right, boxes.back().bottom}, boxes.back().direction}};
}

ui::Rect ParaRenderEditable::getLocalRectForCaret(ui::TextPosition position) {
  layoutTextWithConstraints();
  const ui::Offset caret = _painter.caretMetrics(position).offset;
  ui::Rect rect = ui::Rect::fromLTWH(caret.dx, caret.dy, _cursorWidth, preferredLineHeight());
  if (_cursorOffset) rect = rect.shift(*_cursorOffset);
  return rect.shift(pixelPerfectShift(rect));
}

std::optional<ui::Rect> ParaRenderEditable::getRectForComposingRange(ui::TextRange range) {
  if (!range.isValid() || range.isCollapsed()) return std::nullopt;
  layoutTextWithConstraints();
  const std::vector<ui::TextBox> boxes = _painter.getBoxesForSelection({range.start, range.end});
  if (boxes.empty()) return std::nullopt;
  ui::Rect out = boxes.front().toRect();
  // A range over several lines gives one rectangle around all its boxes.
  for (const ui::TextBox& box : boxes) out = out.expandToInclude(box.toRect());
  return out;
}

// --- Paint ---

void ParaRenderEditable::paint(ui::PaintingContext& context, ui::Offset offset) {
  layoutTextWithConstraints();
  _painted.clear();
  paintContents(context.canvas(), offset);
  paintHandleLayers(context, offset, getEndpointsForSelection(_selection, _selection.affinity));
}

void ParaRenderEditable::paintContents(ui::Canvas& canvas, ui::Offset offset) {
  const bool showSelection = !_selection.isCollapsed();
  const bool showCaret = _selection.isCollapsed() && _showCursor && _showCursor->value();
  // Runs even when neither is painted, because the selection's ends have a place in the box while
  // the caret is hidden too.
  updateSelectionExtentsVisibility();
  if (showSelection) paintSelection(canvas, offset);
  if (showCaret) paintCaret(canvas, offset, _selection.extent());
}

void ParaRenderEditable::paintSelection(ui::Canvas& canvas, ui::Offset offset) {
  // Computed once and kept until the selection or the layout changes.
  if (!_selectionBoxes) _selectionBoxes = _painter.getBoxesForSelection(_selection);
  const ui::Paint paint{.color = _selectionColor};
  for (const ui::TextBox& box : *_selectionBoxes) {
    const ui::Rect rect = box.toRect().shift(offset);
    canvas.drawRect(rect, paint);
    _painted.push_back({ParaPaintedShape::Kind::selection, rect, _selectionColor, std::nullopt});
  }
}

void ParaRenderEditable::paintCaret(ui::Canvas& canvas, ui::Offset offset, ui::TextPosition position) {
  const ParaTextPainter::CaretMetrics metrics = _painter.caretMetrics(position);
  // The order matters: cursor offset, then height, then the snap, which comes last because a
  // fractional offset added later would undo it. At 40 with a full height of 18 the caret spans 38
  // to 56 before the snap.
  ui::Rect rect = _caretPrototype.shift(metrics.offset);
  if (_cursorOffset) rect = rect.shift(*_cursorOffset);
  // Beside a glyph the caret is as tall as the glyph's line and starts 2 above it.
  if (metrics.fullHeight) rect = ui::Rect::fromLTWH(rect.left, rect.top - 2, rect.width(), *metrics.fullHeight);
  // Snapped where the box lies on the window.
  rect = rect.shift(pixelPerfectShift(rect));
  const ui::Rect painted = rect.shift(offset);
  const ui::Paint paint{.color = _cursorColor};
  if (_cursorRadius) {
    canvas.drawRRect(ui::RRect::fromRectAndRadius(painted, ui::Radius::circular(*_cursorRadius)), paint);
  } else {
    canvas.drawRect(painted, paint);
  }
  _painted.push_back({ParaPaintedShape::Kind::caret, painted, _cursorColor, _cursorRadius});
  // The owner hears of it in the box's coordinates.
  if (rect != _lastCaretRect) {
    // Stored before the call, so a callback that reads lastCaretRect sees the new rectangle.
    _lastCaretRect = rect;
    if (_onCaretChanged) _onCaretChanged(rect);
  }
}

void ParaRenderEditable::updateSelectionExtentsVisibility() {
  // In the box's own coordinates: where the box is painted does not move the caret inside it.
  const ui::Rect visible = ui::Rect::fromLTWH(0, 0, size().width, size().height).inflate(0.5);
  auto inside = [&](int position) {
    const ui::Offset caret = _painter.caretMetrics({position, _selection.affinity}).offset;
    // The box's right and bottom edges count as inside.
    return caret.dx >= visible.left && caret.dx <= visible.right && caret.dy >= visible.top && caret.dy <= visible.bottom;
  };
  _selectionStartVisible.setValue(inside(_selection.start()));
  _selectionEndVisible.setValue(inside(_selection.end()));
}

double ParaRenderEditable::clampInto(double value, double limit) {
  // std::clamp needs a lower bound that is not above the upper one, so a negative limit becomes 0
  // first.
  if (!std::isfinite(limit) || !(limit > 0)) limit = 0;
  if (!std::isfinite(value)) return 0;
  return std::clamp(value, 0.0, limit);
}

void ParaRenderEditable::paintHandleLayers(ui::PaintingContext& context, ui::Offset offset,
                                           const std::vector<ParaSelectionPoint>& points) {
  auto lead = [&](const std::shared_ptr<ui::LayerLink>& link, ui::Offset point) {
    if (!link) return;
    // A selection end beyond the box keeps its handle at the nearest edge: in a box 40 high, a
    // point at 43 is anchored at 40.
    const ui::Offset anchor{clampInto(point.dx, size().width), clampInto(point.dy, size().height)};
    ui::pushLeaderLayer(context, *link, this, offset + anchor, nullptr);
  };
  lead(_startHandleLayerLink, points.front().point);
  // A caret gives one point, so only the start link gets a layer.
  if (points.size() > 1) lead(_endHandleLayerLink, points[1].point);
}

}  // namespace vellora
