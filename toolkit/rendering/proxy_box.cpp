/*
 * Boxes around a single child that hand layout, painting and hit tests through and change one step
 * of it. Each computeDryLayout mirrors its performLayout and has to be changed with it. Setters
 * return early on an equal value, then ask for layout or only for paint, depending on what the
 * value affects. Opacity and transform go further: once painted, a change turns them into repaint
 * boundaries, so that later changes only update their layer.
 */
#include "toolkit/rendering/proxy_box.h"

namespace ui {

// The child's size is constrained once more, so this box keeps to its own constraints whatever the
// child reports. Without a child it is as small as allowed.
void RenderProxyBox::performLayout() {
  if (RenderBox* c = child()) {
    c->layout(constraints());
    setSize(constraints().constrain(c->size()));
  } else {
    setSize(constraints().smallest());
  }
}

Size RenderProxyBox::computeDryLayout(const BoxConstraints& c) const {
  return child() ? c.constrain(child()->getDryLayout(c)) : c.smallest();
}

void RenderProxyBox::paint(PaintingContext& context, Offset offset) {
  if (RenderBox* c = child()) context.paintChild(*c, offset);
}

// Children are tested first, so deeper boxes come earlier in the path. A translucent box that was
// missed adds itself but still returns false, so the caller goes on as if nothing was hit.
bool RenderProxyBoxWithHitTestBehavior::hitTest(HitTestResult& result, Offset position) {
  if (!size().contains(position)) return false;
  bool hit = hitTestChildren(result, position) || hitTestSelf(position);
  if (hit || behavior() == HitTestBehavior::translucent) result.add(this);
  return hit;
}

void RenderConstrainedBox::setAdditionalConstraints(const BoxConstraints& c) {
  if (c == _additional) return;
  _additional = c;
  markNeedsLayout();
}

void RenderConstrainedBox::performLayout() {
  BoxConstraints c = _additional.enforce(constraints());
  if (RenderBox* ch = child()) {
    ch->layout(c);
    // Taken as it is, with no second constrain, so `c` must already respect the parent's
    // constraints.
    setSize(ch->size());
  } else {
    setSize(c.constrain({}));
  }
}

Size RenderConstrainedBox::computeDryLayout(const BoxConstraints& parent) const {
  BoxConstraints c = _additional.enforce(parent);
  return child() ? child()->getDryLayout(c) : c.constrain({});
}

// A tight finite width answers without asking the child. Otherwise the child's answer is clamped:
// with limits of 50 to 200, a child that wants 30 gives 50. The bounded check keeps an infinite
// tight width from being returned as an intrinsic size.
double RenderConstrainedBox::computeMinIntrinsicWidth(double h) const {
  if (_additional.hasBoundedWidth() && _additional.hasTightWidth()) return _additional.minWidth;
  return _additional.constrainWidth(RenderProxyBox::computeMinIntrinsicWidth(h));
}
double RenderConstrainedBox::computeMaxIntrinsicWidth(double h) const {
  if (_additional.hasBoundedWidth() && _additional.hasTightWidth()) return _additional.minWidth;
  return _additional.constrainWidth(RenderProxyBox::computeMaxIntrinsicWidth(h));
}
double RenderConstrainedBox::computeMinIntrinsicHeight(double w) const {
  if (_additional.hasBoundedHeight() && _additional.hasTightHeight()) return _additional.minHeight;
  return _additional.constrainHeight(RenderProxyBox::computeMinIntrinsicHeight(w));
}
double RenderConstrainedBox::computeMaxIntrinsicHeight(double w) const {
  if (_additional.hasBoundedHeight() && _additional.hasTightHeight()) return _additional.minHeight;
  return _additional.constrainHeight(RenderProxyBox::computeMaxIntrinsicHeight(w));
}

void RenderLimitedBox::setLimits(double maxWidth, double maxHeight) {
  if (maxWidth == _maxWidth && maxHeight == _maxHeight) return;
  _maxWidth = maxWidth, _maxHeight = maxHeight;
  markNeedsLayout();
}

// Replaces a maximum only on an axis where the parent sets none. The limit passes through
// constrainWidth or constrainHeight so it cannot fall below the minimum: a minimum of 120 with a
// limit of 100 gives 120.
BoxConstraints RenderLimitedBox::limit(const BoxConstraints& c) const {
  return {c.minWidth, c.hasBoundedWidth() ? c.maxWidth : c.constrainWidth(_maxWidth), c.minHeight,
          c.hasBoundedHeight() ? c.maxHeight : c.constrainHeight(_maxHeight)};
}

void RenderLimitedBox::performLayout() {
  if (RenderBox* c = child()) {
    c->layout(limit(constraints()));
    setSize(constraints().constrain(c->size()));
  } else {
    // Constraining a zero size yields the minimum on both axes.
    setSize(limit(constraints()).constrain({}));
  }
}

Size RenderLimitedBox::computeDryLayout(const BoxConstraints& c) const {
  return child() ? c.constrain(child()->getDryLayout(limit(c))) : limit(c).constrain({});
}

// A boundary only needs its layer updated. A box that is attached and already painted becomes a
// boundary on its first change, so the next ones take the cheap branch. One still waiting for
// paint stays inline and simply picks up the new value.
void RenderOpacity::setOpacity(double o) {
  if (o == _opacity) return;
  _opacity = o;
  if (isRepaintBoundary()) return markNeedsCompositedLayerUpdate();
  if (attached() && !needsPaint()) return setIsRepaintBoundary(true);
  markNeedsPaint();
}

void RenderOpacity::paint(PaintingContext& context, Offset offset) {
  if (!child()) return;
  // Calling pushOpacity here as well would fade the child twice. An immediate context has no
  // layer, so it takes the call below even for a boundary.
  if (context.recording() && isRepaintBoundary()) return RenderProxyBox::paint(context, offset);  // the layer fades
  context.pushOpacity(offset, _opacity, [this](PaintingContext& ctx, Offset o) { ctx.paintChild(*child(), o); });
}

void RenderDecoratedBox::setDecoration(BoxDecoration d) {
  if (d == _decoration) return;
  _decoration = std::move(d);
  markNeedsPaint();
}

void RenderDecoratedBox::setPosition(DecorationPosition p) {
  if (p == _position) return;
  _position = p;
  markNeedsPaint();
}

// The canvas is fetched separately before and after the child, because a child boundary ends the
// current picture and a kept reference would dangle.
void RenderDecoratedBox::paint(PaintingContext& context, Offset offset) {
  Rect r = Rect::fromOffsetSize(offset, size());
  if (_position == DecorationPosition::background) _decoration.paint(context.canvas(), r);
  RenderProxyBox::paint(context, offset);
  if (_position == DecorationPosition::foreground) _decoration.paint(context.canvas(), r);
}

// Follows the same three cases as RenderOpacity::setOpacity; a new matrix never causes layout.
void RenderTransform::setConfig(const Config& c) {
  if (c == _config) return;
  _config = c;
  if (isRepaintBoundary()) return markNeedsCompositedLayerUpdate();
  if (attached() && !needsPaint()) return setIsRepaintBoundary(true);
  markNeedsPaint();
}

// Turns the transform about a pivot, the origin plus the aligned point of the box. For a 100 by 40
// box aligned to its centre with origin (10, 0), the pivot is (60, 20). It reads size(), so the
// box must have been laid out when an alignment is set.
Matrix4 RenderTransform::effectiveTransform() const {
  Offset pivot = _config.origin;
  if (_config.alignment) pivot += _config.alignment->alongOffset({size().width, size().height});
  if (pivot == Offset{}) return _config.transform;
  return Matrix4::translation(pivot.dx, pivot.dy) * _config.transform * Matrix4::translation(-pivot.dx, -pivot.dy);
}

void RenderTransform::paint(PaintingContext& context, Offset offset) {
  if (!child()) return;
  if (context.recording() && isRepaintBoundary()) return RenderProxyBox::paint(context, offset);  // the layer turns
  context.pushTransform(offset, effectiveTransform(), [this](PaintingContext& ctx, Offset o) { ctx.paintChild(*child(), o); });
}

// Uses the same matrix as paint, so coordinates mapped through this box match what is on screen.
void RenderTransform::applyPaintTransform(const RenderObject&, Matrix4& transform) const {
  transform.multiply(effectiveTransform());
}

bool RenderTransform::hitTestChildren(HitTestResult& result, Offset position) {
  RenderBox* c = child();
  if (!c) return false;
  // With transformHitTests off the child is tested where layout put it, not where it appears.
  if (!_config.transformHitTests) return c->hitTest(result, position);
  return result.addWithPaintTransform(effectiveTransform(), position,
                                      [c](HitTestResult& r, Offset p) { return c->hitTest(r, p); });
}

void RenderOffstage::setOffstage(bool o) {
  if (o == _offstage) return;
  _offstage = o;
  // Layout rather than paint, because hiding changes the size of this box too.
  markNeedsLayout();
}

void RenderOffstage::performLayout() {
  if (!_offstage) return RenderProxyBox::performLayout();
  // The hidden child is still laid out with the full constraints, so it has a valid size, while
  // this box takes up as little room as allowed.
  if (RenderBox* c = child()) c->layout(constraints());
  setSize(constraints().smallest());
}

Size RenderOffstage::computeDryLayout(const BoxConstraints& c) const {
  return _offstage ? c.smallest() : RenderProxyBox::computeDryLayout(c);
}

bool RenderOffstage::hitTest(HitTestResult& result, Offset position) {
  // A hidden child adds nothing to the path, not even for a translucent behaviour.
  return !_offstage && RenderProxyBox::hitTest(result, position);
}

void RenderOffstage::paint(PaintingContext& context, Offset offset) {
  if (!_offstage) RenderProxyBox::paint(context, offset);
}

// The callback runs only when it was asked for or the constraints differ from the last run. It
// comes before the base layout, so whatever it changes below this box is laid out in the same
// pass.
void RenderConstraintsCallbackBox::performLayout() {
  if (_callback && (_needsCallback || _lastConstraints != constraints())) {
    // Cleared before the call, so a request raised during the callback is not lost.
    _needsCallback = false;
    _lastConstraints = constraints();
    _callback(constraints());
  }
  RenderProxyBox::performLayout();
}

}  // namespace ui
