#include "toolkit/rendering/render_box.h"

#include <sstream>

namespace ui {

std::string BoxConstraints::toString() const {
  std::ostringstream s;
  s << "BoxConstraints(" << minWidth << "<=w<=" << maxWidth << ", " << minHeight << "<=h<=" << maxHeight << ")";
  return s.str();
}

void RenderBox::layout(const BoxConstraints& constraints) {
  if (!needsLayout() && _hasConstraints && constraints == _constraints) return;
  _constraints = constraints;
  _hasConstraints = true;
  performLayout();
  clearNeedsLayout();
  didLayout();
  markNeedsPaint();
}

void RenderBox::performLayoutAsRoot() {
  performLayout();
  clearNeedsLayout();
  didLayout();
}

void RenderBox::performLayout() {
  setSize(computeDryLayout(_constraints));
  for (std::size_t i = 0; i < childCount(); ++i) boxAt(i)->layout(_constraints.loosen());
}

void RenderBox::setupParentData(RenderObject& child) {
  if (!dynamic_cast<BoxParentData*>(child.parentData())) child.setParentData(std::make_unique<BoxParentData>());
}

bool RenderBox::hitTest(HitTestResult& result, Offset position) {
  if (!_size.contains(position)) return false;
  if (hitTestChildren(result, position) || hitTestSelf(position)) {
    result.add(this);
    return true;
  }
  return false;
}

bool RenderBox::hitTestChildren(HitTestResult& result, Offset position) {
  // Topmost (last painted) first.
  for (std::size_t i = childCount(); i-- > 0;) {
    RenderBox* c = boxAt(i);
    bool hit = result.addWithPaintOffset(boxData(*c).offset, position,
                                         [c](HitTestResult& r, Offset p) { return c->hitTest(r, p); });
    if (hit) return true;
  }
  return false;
}

void RenderBox::applyPaintTransform(const RenderObject& child, Matrix4& transform) const {
  Offset o = boxData(child).offset;
  transform.translate(o.dx, o.dy);
}

Offset RenderBox::localToGlobal(Offset point, const RenderObject* ancestor) const {
  return getTransformTo(ancestor).transformPoint(point);
}

Offset RenderBox::globalToLocal(Offset point, const RenderObject* ancestor) const {
  auto inv = getTransformTo(ancestor).inverted();
  return inv ? inv->transformPoint(point) : Offset{};
}

void RenderBox::paintChildren(PaintingContext& context, Offset offset) {
  for (std::size_t i = 0; i < childCount(); ++i) context.paintChild(*boxAt(i), offset + boxData(*boxAt(i)).offset);
}

std::optional<double> RenderBox::firstChildBaseline(TextBaseline baseline) const {
  for (std::size_t i = 0; i < childCount(); ++i) {
    if (auto b = boxAt(i)->getDistanceToActualBaseline(baseline)) return *b + boxData(*boxAt(i)).offset.dy;
  }
  return std::nullopt;
}

}  // namespace ui
