/*
 * Shows an editable text value: it sizes the box, scrolls to keep the caret in view and paints
 * selection, text and caret. setConfig() picks the smallest update that will do: the caret layer's
 * opacity, a repaint, or new painter props and a layout. performLayout() lays out the shared
 * _painter, and the caret, selection and line queries read that result, so they need a layout
 * first. Offsets are UTF-16 units of the value's text, and props() builds spans that keep the
 * painter's offsets in step with them.
 */
#include "toolkit/rendering/editable.h"

#include <algorithm>
#include <cmath>

#include "toolkit/rendering/painting_context.h"

namespace ui {

RenderEditable::RenderEditable(EditableConfig config) : _config(std::move(config)), _painter(props()) {}

void RenderEditable::setConfig(EditableConfig config) {
  if (config == _config) return;
  // The composing range counts as layout because props() splits the text into spans around it, and
  // the cursor width because layoutText() takes it off the wrapping width.
  const bool layoutChanged = config.value.text != _config.value.text || config.value.composing != _config.value.composing ||
                             config.style != _config.style || config.textAlign != _config.textAlign ||
                             config.textDirection != _config.textDirection ||
                             config.maxLines != _config.maxLines || config.minLines != _config.minLines ||
                             config.obscureText != _config.obscureText ||
                             config.obscuringCharacter != _config.obscuringCharacter ||
                             config.cursorWidth != _config.cursorWidth || config.textScaleFactor != _config.textScaleFactor;
  const bool caretMoved = config.value.selection != _config.value.selection;
  // Copying the old configuration with the new showCursor and comparing it whole shows whether the
  // blink is the sole difference, without listing the other fields.
  EditableConfig blinked = _config;
  blinked.showCursor = config.showCursor;
  const bool onlyBlinked = blinked == config;
  _config = std::move(config);
  // The shortcut needs a caret layer from an earlier recorded paint. With a paint already pending
  // it is skipped, and the change takes the ordinary repaint path below.
  if (onlyBlinked && _caretLayer && !needsPaint()) {
    _caretLayer->setOpacity(_config.showCursor ? 1 : 0);
    if (owner()) owner()->markNeedsComposite();
    return;
  }
  if (layoutChanged) {
    _painter.setProps(props());
    markNeedsLayout();
  } else {
    // Scrolling reads the box's size, so before the first layout it is left to performLayout().
    if (caretMoved && hasSize()) keepCaretVisible();
    markNeedsPaint();
  }
}

TextStyle RenderEditable::effectiveStyle() const { return defaultTextStyle().merge(_config.style); }

TextPainter::Props RenderEditable::props() const {
  const TextStyle style = effectiveStyle();
  const TextEditingValue& v = _config.value;
  TextSpan span{.style = style};
  if (_config.obscureText) {
    // One character per UTF-16 unit, not per visible character, keeps caret offsets equal to those
    // in the real text; a surrogate pair therefore shows as two.
    span.text = toUtf8(std::u16string(v.text.size(), _config.obscuringCharacter));
  } else if (v.composing.isWithin(static_cast<int>(v.text.size())) && !v.composing.isCollapsed()) {
    TextStyle underlined;
    underlined.decoration = TextDecoration::underline;
    // The three pieces join up to the unchanged text, so offsets still match: "abcd" composing
    // 1..3 becomes "a", underlined "bc" and "d".
    span.children = {TextSpan{.text = toUtf8(v.composing.textBefore(v.text))},
                     TextSpan{.text = toUtf8(v.composing.textInside(v.text)), .style = underlined},
                     TextSpan{.text = toUtf8(v.composing.textAfter(v.text))}};
  } else {
    span.text = toUtf8(v.text);
  }
  return {.text = std::move(span), .textAlign = _config.textAlign, .textDirection = _config.textDirection,
          .textScaleFactor = _config.textScaleFactor};
}

double RenderEditable::preferredLineHeight() const {
  TextPainter p({.text = TextSpan{.text = " ", .style = effectiveStyle()}, .textScaleFactor = _config.textScaleFactor});
  p.layout();
  return p.height();
}

void RenderEditable::layoutText(TextPainter& p, double maxWidth) const {
  const bool wraps = _config.maxLines != 1 && std::isfinite(maxWidth);
  // The caret's width is held back so that it still fits after a full line: 200 wide with a caret
  // of 2 wraps at 198. A single line is never wrapped; it scrolls sideways instead.
  p.layout(0, wraps ? std::max(0.0, maxWidth - _config.cursorWidth) : kInfinity);
}

Size RenderEditable::sizeFor(const BoxConstraints& c, TextPainter& p) const {
  layoutText(p, c.maxWidth);
  const double line = preferredLineHeight();
  const double width = std::isfinite(c.maxWidth) ? c.maxWidth : p.width() + _config.cursorWidth;
  double height = std::max(p.height(), line * std::max(_config.minLines, 1));
  // Applied after the minimum, so maxLines wins if the two conflict. With lines of 20, minLines 2
  // and maxLines 4, one line of text gives 40 and six lines give 80.
  if (_config.maxLines) height = std::min(height, line * *_config.maxLines);
  return c.constrain({width, height});
}

void RenderEditable::performLayout() {
  setSize(sizeFor(constraints(), _painter));
  // Valid only after sizeFor() has laid out _painter. A single line is laid out without a width
  // limit, so it is aligned here: box 200, text 120 and caret 2 leave 78, and centring shifts by
  // 39. Text that overflows gets no shift.
  const double free = size().width - _painter.width() - _config.cursorWidth;
  _alignShift = _config.maxLines == 1 && free > 0 ? free * alignFactor() : 0;
  keepCaretVisible();
}

double RenderEditable::alignFactor() const {
  const bool rtl = _config.textDirection == TextDirection::rtl;
  switch (_config.textAlign) {
    case TextAlign::left: return 0;
    case TextAlign::right: return 1;
    case TextAlign::center: return 0.5;
    case TextAlign::end: return rtl ? 0 : 1;
    case TextAlign::start:
    case TextAlign::justify: return rtl ? 1 : 0;
  }
  return 0;
}

Size RenderEditable::computeDryLayout(const BoxConstraints& c) const {
  // A temporary painter leaves the layout held in _painter, which painting and caret queries use,
  // untouched by a trial measurement.
  TextPainter p(props());
  return sizeFor(c, p);
}

double RenderEditable::computeMinIntrinsicWidth(double) const { return _painter.minIntrinsicWidth() + _config.cursorWidth; }
double RenderEditable::computeMaxIntrinsicWidth(double) const { return _painter.maxIntrinsicWidth() + _config.cursorWidth; }

double RenderEditable::heightFor(double width) const {
  TextPainter p(props());
  return sizeFor(BoxConstraints::tightFor(width), p).height;
}

std::optional<double> RenderEditable::computeDistanceToActualBaseline(TextBaseline b) const {
  return _painter.computeDistanceToActualBaseline(b) - _scroll.dy;
}

void RenderEditable::keepCaretVisible() {
  const TextSelection s = _config.value.selection;
  const Size content = _painter.size();
  const Size box = size();
  if (s.isValid()) {
    const Rect caret = getLocalRectForCaret(s.extentOffset).shift(_scroll);  // in the text's coordinates
    if (_config.maxLines == 1) {
      // Scrolls by the least that shows the caret: in a box 100 wide, a caret ending at 130 gives
      // a scroll of 30. The left edge is checked last, so it wins if both cannot fit.
      if (caret.right > _scroll.dx + box.width) _scroll.dx = caret.right - box.width;
      if (caret.left < _scroll.dx) _scroll.dx = caret.left;
    } else {
      if (caret.bottom > _scroll.dy + box.height) _scroll.dy = caret.bottom - box.height;
      if (caret.top < _scroll.dy) _scroll.dy = caret.top;
    }
  }
  // Never scrolled past the text's end.
  _scroll.dx = std::clamp(_scroll.dx, 0.0, std::max(0.0, content.width + _config.cursorWidth - box.width));
  _scroll.dy = std::clamp(_scroll.dy, 0.0, std::max(0.0, content.height - box.height));
}

TextPosition RenderEditable::getPositionForPoint(Offset local) const {
  return _painter.getPositionForOffset(local - textOffset());
}

Rect RenderEditable::getLocalRectForCaret(int offset) const {
  // Clamped because the offset may lie outside the text, such as -1 for no selection.
  const int at = std::clamp(offset, 0, static_cast<int>(_config.value.text.size()));
  const Offset top = _painter.getOffsetForCaret({at}) + textOffset();
  double height = _painter.getFullHeightForCaret({at});
  if (height <= 0) height = preferredLineHeight();
  // On whole units, so that the caret is sharp.
  return Rect::fromLTWH(std::round(top.dx), top.dy, _config.cursorWidth, height);
}

std::vector<Rect> RenderEditable::getBoxesForRange(int start, int end) const {
  std::vector<Rect> out;
  for (const TextBox& b : _painter.getBoxesForSelection(start, end)) out.push_back(b.toRect().shift(textOffset()));
  return out;
}

std::optional<int> RenderEditable::positionOnAdjacentLine(int offset, bool below) const {
  const Rect caret = getLocalRectForCaret(offset).shift(_scroll);
  // Aims half a caret height into the neighbouring line: for a caret from 20 to 40, y is 50 below
  // or 10 above. A y outside the text means there is no such line.
  const double y = below ? caret.bottom + caret.height() / 2 : caret.top - caret.height() / 2;
  if (y < 0 || y > _painter.height()) return std::nullopt;
  return _painter.getPositionForOffset({caret.left, y}).offset;
}

std::pair<int, int> RenderEditable::lineAt(int offset) const {
  for (const LineMetrics& line : _painter.computeLineMetrics()) {
    // Both ends count, so an offset that ends one line and starts the next belongs to the earlier
    // one.
    if (offset >= line.startIndex && offset <= line.endIndex) return {line.startIndex, line.endIndex};
  }
  return {0, static_cast<int>(_config.value.text.size())};
}

void RenderEditable::paint(PaintingContext& context, Offset offset) {
  context.pushClipRect(offset, paintBounds(), [this](PaintingContext& ctx, Offset o) {
    Canvas& canvas = ctx.canvas();
    const TextSelection s = _config.value.selection;
    if (_config.showSelection && s.isValid() && !s.isCollapsed()) {
      // Drawn before the text so that the glyphs stay on top of the highlight.
      for (const Rect& r : getBoxesForRange(s.start(), s.end())) canvas.drawRect(r.shift(o), Paint{.color = _config.selectionColor});
    }
    _painter.paint(canvas, o + textOffset());
    if (!s.isValid() || !s.isCollapsed()) return;
    const Rect caret = getLocalRectForCaret(s.extentOffset).shift(o);
    if (!ctx.recording()) {
      if (_config.showCursor) canvas.drawRect(caret, Paint{.color = _config.cursorColor});
      return;
    }
    // Drawn hidden too, so that the blink only changes the layer's opacity.
    if (!_caretLayer) _caretLayer = std::make_shared<OpacityLayer>(1);
    _caretLayer->setOpacity(_config.showCursor ? 1 : 0);
    ctx.pushLayer(_caretLayer, [this, caret](PaintingContext& c, Offset) {
      c.canvas().drawRect(caret, Paint{.color = _config.cursorColor});
    }, o);
  });
}

}  // namespace ui
