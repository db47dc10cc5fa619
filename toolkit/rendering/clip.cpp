/*
 * Paints and hit-tests a box through a rounded clip, or with custom painters behind and in front
 * of its child. A new configuration is compared with the stored one to decide whether paint or
 * layout is requested. The same clip shape serves painting and hit testing, so a point that is cut
 * away does not reach the child.
 */
#include "toolkit/rendering/clip.h"

#include <typeinfo>

namespace ui {

void RenderClipRRect::setConfig(const Config& c) {
  if (c == _config) return;
  _config = c;
  markNeedsPaint();
}

void RenderClipRRect::paint(PaintingContext& context, Offset offset) {
  if (!child()) return;
  context.pushClipRRect(offset, clip(), [this](PaintingContext& ctx, Offset o) { ctx.paintChild(*child(), o); },
                        _config.inverted ? ClipOp::difference : ClipOp::intersect);
}

bool RenderClipRRect::hitTestChildren(HitTestResult& result, Offset position) {
  // A hit must be inside a normal clip but outside an inverted one: inside an inverted clip this
  // compares true with true and rejects the point.
  if (clip().contains(position) == _config.inverted) return false;
  return RenderProxyBox::hitTestChildren(result, position);
}

void RenderCustomPaint::setConfig(Config c) {
  auto changed = [](const std::shared_ptr<CustomPainter>& a, const std::shared_ptr<CustomPainter>& b) {
    if (a == b) return false;
    // The types are compared before shouldRepaint(), which expects a painter of its own type.
    // Adding or removing a painter counts as a change too.
    if (!a || !b || typeid(*a) != typeid(*b)) return true;
    return a->shouldRepaint(*b);
  };
  bool repaint = changed(c.painter, _config.painter) || changed(c.foregroundPainter, _config.foregroundPainter);
  bool relayout = c.preferredSize != _config.preferredSize;
  _config = std::move(c);
  listenToPainters();
  if (relayout) markNeedsLayout();
  else if (repaint) markNeedsPaint();
}

void RenderCustomPaint::listenToPainters() {
  auto follow = [this](const std::shared_ptr<CustomPainter>& p) {
    return p && p->repaint() ? p->repaint()->listen([this] { markNeedsPaint(); }) : Subscription();
  };
  _repaint = follow(_config.painter);
  _foregroundRepaint = follow(_config.foregroundPainter);
  // A painter that follows an animation repaints often: only its own layer then.
  setIsRepaintBoundary(_repaint.active() || _foregroundRepaint.active());
}

Size RenderCustomPaint::computeDryLayout(const BoxConstraints& c) const {
  return child() ? RenderProxyBox::computeDryLayout(c) : c.constrain(_config.preferredSize);
}

void RenderCustomPaint::performLayout() {
  if (child()) RenderProxyBox::performLayout();
  else setSize(constraints().constrain(_config.preferredSize));
}

void RenderCustomPaint::paint(PaintingContext& context, Offset offset) {
  auto run = [&](const std::shared_ptr<CustomPainter>& p) {
    if (!p) return;
    Canvas& canvas = context.canvas();
    canvas.save();
    // Painters draw from (0, 0) at the box's corner; restore() undoes the shift before the child
    // paints.
    canvas.translate(offset.dx, offset.dy);
    p->paint(canvas, size());
    canvas.restore();
  };
  run(_config.painter);
  RenderProxyBox::paint(context, offset);
  run(_config.foregroundPainter);
}

bool RenderCustomPaint::hitTestSelf(Offset position) {
  return _config.painter && _config.painter->hitTest(position).value_or(true);
}

bool RenderCustomPaint::hitTestChildren(HitTestResult& result, Offset position) {
  // No answer counts as a miss here, unlike in hitTestSelf(), so the child stays reachable beneath
  // a foreground painter unless that painter claims the point.
  if (_config.foregroundPainter && _config.foregroundPainter->hitTest(position).value_or(false)) return true;
  return RenderProxyBox::hitTestChildren(result, position);
}

}  // namespace ui
