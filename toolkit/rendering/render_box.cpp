/*
 * Lays out boxes, answers size questions without layout, hit tests and maps points between
 * coordinate systems. A layout stores its constraints, repeats performLayout until the sizes it
 * asked of children settle, and clears the dirty mark before didLayout runs. Intrinsic sizes and
 * dry layouts go into small caches that dropCachedSizes empties when the box is marked. Painting,
 * hit testing and transforms read one shared offset in the child's BoxParentData, so
 * setupParentData must have run on a child first.
 */
#include "toolkit/rendering/render_box.h"

#include <sstream>

namespace ui {

namespace {
constexpr std::size_t kCachedSizes = 16;
}  // namespace

std::string BoxConstraints::toString() const {
  std::ostringstream s;
  s << "BoxConstraints(" << minWidth << "<=w<=" << maxWidth << ", " << minHeight << "<=h<=" << maxHeight << ")";
  return s.str();
}

void RenderBox::layout(const BoxConstraints& constraints, bool parentUsesSize) {
  // With tight constraints the size cannot change whatever happens inside.
  setRelayoutBoundary(!parentUsesSize || constraints.isTight() || !parent());
  // The boundary flag is renewed before this return, because a parent may pass the same
  // constraints with a different `parentUsesSize`.
  if (!needsLayout() && _hasConstraints && constraints == _constraints) return;
  _constraints = constraints;
  _hasConstraints = true;
  layoutUntilSettled([this] { performLayout(); });
  clearNeedsLayout();
  didLayout();
  markNeedsPaint();
}

void RenderBox::performLayoutAsRoot() {
  layoutUntilSettled([this] { performLayout(); });
  clearNeedsLayout();
  didLayout();
}

void RenderBox::performLayoutAsBoundary() {
  // A box that was never laid out has no constraints to reuse, so it stays dirty until its parent
  // calls layout.
  if (!_hasConstraints) return;
  layoutUntilSettled([this] { performLayout(); });
  clearNeedsLayout();
  didLayout();
  markNeedsPaint();
}

bool RenderBox::dropCachedSizes() {
  // True tells markNeedsLayout that the parent may rely on these answers. A baseline is not
  // cached, but asking for one counts as well.
  const bool had = !_intrinsics.empty() || !_dryLayouts.empty() || _baselineAsked;
  _intrinsics.clear();
  _dryLayouts.clear();
  _baselineAsked = false;
  return had;
}

double RenderBox::intrinsic(Intrinsic kind, double extent, double (RenderBox::*compute)(double) const) const {
  for (const auto& [k, e, value] : _intrinsics) {
    if (k == kind && e == extent) return value;
  }
  const double value = (this->*compute)(extent);
  // With 16 answers held, a 17th distinct question empties the list and becomes its only entry.
  if (_intrinsics.size() >= kCachedSizes) _intrinsics.clear();  // asked for ever new extents (an animation)
  _intrinsics.emplace_back(kind, extent, value);
  return value;
}

double RenderBox::getMinIntrinsicWidth(double height) const {
  return intrinsic(Intrinsic::minWidth, height, &RenderBox::computeMinIntrinsicWidth);
}
double RenderBox::getMaxIntrinsicWidth(double height) const {
  return intrinsic(Intrinsic::maxWidth, height, &RenderBox::computeMaxIntrinsicWidth);
}
double RenderBox::getMinIntrinsicHeight(double width) const {
  return intrinsic(Intrinsic::minHeight, width, &RenderBox::computeMinIntrinsicHeight);
}
double RenderBox::getMaxIntrinsicHeight(double width) const {
  return intrinsic(Intrinsic::maxHeight, width, &RenderBox::computeMaxIntrinsicHeight);
}

Size RenderBox::getDryLayout(const BoxConstraints& c) const {
  for (const auto& [constraints, size] : _dryLayouts) {
    if (constraints == c) return size;
  }
  const Size size = computeDryLayout(c);
  if (_dryLayouts.size() >= kCachedSizes) _dryLayouts.clear();
  _dryLayouts.emplace_back(c, size);
  return size;
}

void RenderBox::performLayout() {
  // Bypasses getDryLayout, so that the box's own layout leaves no cache entry that dropCachedSizes
  // would take for a question from the parent.
  setSize(computeDryLayout(_constraints));
  for (std::size_t i = 0; i < childCount(); ++i) boxAt(i)->layout(_constraints.loosen());
}

void RenderBox::setupParentData(RenderObject& child) {
  if (!dynamic_cast<BoxParentData*>(child.parentData())) child.setParentData(std::make_unique<BoxParentData>());
}

bool RenderBox::hitTest(HitTestResult& result, Offset position) {
  if (!_size.contains(position)) return false;
  // Children come first and add themselves before this box does, so the result runs from the
  // innermost box outwards.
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
  // A transform that cannot be inverted, such as a scale by zero, yields the origin.
  return inv ? inv->transformPoint(point) : Offset{};
}

void RenderBox::paintChildren(PaintingContext& context, Offset offset) {
  for (std::size_t i = 0; i < childCount(); ++i) context.paintChild(*boxAt(i), offset + boxData(*boxAt(i)).offset);
}

std::optional<double> RenderBox::firstChildBaseline(TextBaseline baseline) const {
  for (std::size_t i = 0; i < childCount(); ++i) {
    // A baseline of 12 in a child at dy 8 gives 20 here.
    if (auto b = boxAt(i)->getDistanceToActualBaseline(baseline)) return *b + boxData(*boxAt(i)).offset.dy;
  }
  return std::nullopt;
}

}  // namespace ui
