#include "toolkit/rendering/paragraph.h"

#include <utility>

namespace ui {

RenderParagraph::RenderParagraph(Config config) : _config(std::move(config)), _painter(props()) {}

TextPainter::Props RenderParagraph::props() const {
  bool ellipsis = _config.overflow == TextOverflow::ellipsis;
  std::optional<int> maxLines = _config.maxLines;
  // Text that must not wrap, or is cut with an ellipsis without a limit, is one line.
  if (!_config.softWrap && !maxLines) maxLines = 1;
  return {.text = _config.text, .textAlign = _config.textAlign, .textDirection = _config.textDirection,
          .maxLines = maxLines, .ellipsis = ellipsis, .textScaleFactor = _config.textScaleFactor};
}

namespace {

// The style without what only paints: what is left decides the glyphs and their places.
TextStyle shapeOf(TextStyle s) {
  s.color.reset();
  s.decorationColor.reset();
  s.backgroundColor.reset();
  return s;
}

bool laysOutAlike(const TextSpan& a, const TextSpan& b) {
  if (a.text != b.text || a.children.size() != b.children.size() || shapeOf(a.style) != shapeOf(b.style)) return false;
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    if (!laysOutAlike(a.children[i], b.children[i])) return false;
  }
  return true;
}

}  // namespace

void RenderParagraph::setConfig(Config c) {
  if (c == _config) return;
  Config old = std::exchange(_config, std::move(c));
  _painter.setProps(props());
  const bool alike = laysOutAlike(old.text, _config.text);
  old.text = _config.text;
  // New colours only (a hover, a fade): the text keeps its lines and size, so it is laid out again
  // here at the same constraints and only this paragraph paints again; nothing above lays out.
  if (alike && old == _config && hasSize() && !needsLayout()) {
    layoutText(_painter, constraints());
    markNeedsPaint();
    return;
  }
  markNeedsLayout();
}

void RenderParagraph::layoutText(TextPainter& p, const BoxConstraints& c) const {
  bool wrap = _config.softWrap || _config.overflow == TextOverflow::ellipsis;
  p.layout(c.minWidth, wrap ? c.maxWidth : kInfinity);
}

void RenderParagraph::performLayout() {
  layoutText(_painter, constraints());
  setSize(constraints().constrain(_painter.size()));
  _clipped = _painter.didExceedMaxLines() || size().width < _painter.width() || size().height < _painter.height();
}

Size RenderParagraph::computeDryLayout(const BoxConstraints& c) const {
  TextPainter p(props());
  layoutText(p, c);
  return c.constrain(p.size());
}

double RenderParagraph::computeMinIntrinsicWidth(double) const { return _painter.minIntrinsicWidth(); }
double RenderParagraph::computeMaxIntrinsicWidth(double) const { return _painter.maxIntrinsicWidth(); }

double RenderParagraph::heightFor(double width) const {
  TextPainter p(props());
  p.layout(0, width);
  return p.height();
}

std::optional<double> RenderParagraph::computeDistanceToActualBaseline(TextBaseline b) const {
  return _painter.computeDistanceToActualBaseline(b);
}

void RenderParagraph::paint(PaintingContext& context, Offset offset) {
  if (!_clipped) return _painter.paint(context.canvas(), offset);
  context.pushClipRect(offset, paintBounds(), [this](PaintingContext& ctx, Offset o) { _painter.paint(ctx.canvas(), o); });
}

}  // namespace ui
