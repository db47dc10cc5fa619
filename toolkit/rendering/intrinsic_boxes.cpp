/*
 * Lays out a single child either at its preferred width, optionally rounded up to steps, or turned
 * by quarter turns. The first box settles the child's constraints by asking its intrinsic sizes,
 * then takes the child's size as its own. The second swaps the axes for odd turns in layout and
 * intrinsic queries alike, and uses one matrix for painting, hit testing and coordinate
 * conversion. With no child, both take the smallest size allowed.
 */
#include "toolkit/rendering/intrinsic_boxes.h"

#include <cmath>
#include <numbers>

#include "toolkit/rendering/painting_context.h"

namespace ui {
namespace {

// Rounds up, so content never loses room: 100 with a step of 56 gives 112. A missing or
// non-positive step, or an infinite value, leaves the value as it is.
double toStep(double value, const std::optional<double>& step) {
  if (!step || *step <= 0 || !std::isfinite(value)) return value;
  return std::ceil(value / *step) * *step;
}

BoxConstraints flipped(const BoxConstraints& c) { return {c.minHeight, c.maxHeight, c.minWidth, c.maxWidth}; }

}  // namespace

void RenderIntrinsicWidth::setConfig(const Config& c) {
  if (c == _config) return;
  _config = c;
  markNeedsLayout();
}

// Callers must check that there is a child, since it is used here without a test.
BoxConstraints RenderIntrinsicWidth::childConstraints(const BoxConstraints& c) const {
  const RenderBox* box = child();
  BoxConstraints out = c;
  // A width already fixed by the parent is kept. Limits apply after rounding, so they can break
  // the multiple: 130 rounds to 168 with a step of 56, but a maximum of 150 gives 150.
  if (!c.hasTightWidth()) out = out.tighten(c.constrainWidth(toStep(box->getMaxIntrinsicWidth(c.maxHeight), _config.stepWidth)));
  if (_config.stepHeight) {
    // Runs after the width is settled because the height is asked for at that width.
    out = out.tighten({}, out.constrainHeight(toStep(box->getMaxIntrinsicHeight(out.maxWidth), _config.stepHeight)));
  }
  return out;
}

void RenderIntrinsicWidth::performLayout() {
  RenderBox* c = child();
  if (!c) return setSize(constraints().smallest());
  c->layout(childConstraints(constraints()));
  setSize(c->size());
}

Size RenderIntrinsicWidth::computeDryLayout(const BoxConstraints& c) const {
  return child() ? child()->getDryLayout(childConstraints(c)) : c.smallest();
}

double RenderIntrinsicWidth::computeMaxIntrinsicWidth(double h) const {
  return child() ? toStep(child()->getMaxIntrinsicWidth(h), _config.stepWidth) : 0;
}

double RenderIntrinsicWidth::computeMinIntrinsicHeight(double w) const {
  if (!child()) return 0;
  // An unbounded width is replaced by the width this box would choose, so that the height matches
  // it.
  if (!std::isfinite(w)) w = computeMaxIntrinsicWidth(kInfinity);
  return toStep(child()->getMinIntrinsicHeight(w), _config.stepHeight);
}

double RenderIntrinsicWidth::computeMaxIntrinsicHeight(double w) const {
  if (!child()) return 0;
  if (!std::isfinite(w)) w = computeMaxIntrinsicWidth(kInfinity);
  return toStep(child()->getMaxIntrinsicHeight(w), _config.stepHeight);
}

void RenderRotatedBox::setQuarterTurns(int turns) {
  // The remainder of a negative number is negative in C++, hence the added 4: -1 becomes 3, and 5
  // becomes 1.
  const int normal = ((turns % 4) + 4) % 4;
  if (normal == _quarterTurns) return;
  _quarterTurns = normal;
  markNeedsLayout();
}

void RenderRotatedBox::performLayout() {
  RenderBox* c = child();
  if (!c) return setSize(constraints().smallest());
  // For odd turns the child's width runs along this box's height, so the limits are swapped going
  // in and the size coming out: a child of 100 by 40 makes a box of 40 by 100.
  c->layout(swaps() ? flipped(constraints()) : constraints());
  setSize(swaps() ? Size{c->size().height, c->size().width} : c->size());
}

Size RenderRotatedBox::computeDryLayout(const BoxConstraints& c) const {
  if (!child()) return c.smallest();
  const Size s = child()->getDryLayout(swaps() ? flipped(c) : c);
  return swaps() ? Size{s.height, s.width} : s;
}

Matrix4 RenderRotatedBox::transform() const {
  // Turn about the box's centre, the child's centre landing on it.
  const Size childSize = child() ? child()->size() : Size{};
  // Points pass through these steps from last to first. For a 100 by 40 child turned once, its top
  // left corner goes to (-50, -20), turns to (20, -50), and lands at (40, 0), the box's top right.
  Matrix4 m = Matrix4::translation(size().width / 2, size().height / 2);
  m.multiply(Matrix4::rotationZ(_quarterTurns * std::numbers::pi / 2));
  m.multiply(Matrix4::translation(-childSize.width / 2, -childSize.height / 2));
  return m;
}

void RenderRotatedBox::paint(PaintingContext& context, Offset offset) {
  if (!child()) return;
  context.pushTransform(offset, transform(), [this](PaintingContext& ctx, Offset o) { ctx.paintChild(*child(), o); });
}

void RenderRotatedBox::applyPaintTransform(const RenderObject&, Matrix4& m) const { m.multiply(transform()); }

bool RenderRotatedBox::hitTestChildren(HitTestResult& result, Offset position) {
  RenderBox* c = child();
  if (!c) return false;
  // Uses the same matrix as paint, so a hit is tested where the child is drawn.
  return result.addWithPaintTransform(transform(), position, [c](HitTestResult& r, Offset p) { return c->hitTest(r, p); });
}

double RenderRotatedBox::computeMinIntrinsicWidth(double h) const {
  if (!child()) return 0;
  // After an odd turn this box's height is the child's width, so h is passed on as the width at
  // which the child's height is asked. The other three queries swap in the same way.
  return swaps() ? child()->getMinIntrinsicHeight(h) : child()->getMinIntrinsicWidth(h);
}
double RenderRotatedBox::computeMaxIntrinsicWidth(double h) const {
  if (!child()) return 0;
  return swaps() ? child()->getMaxIntrinsicHeight(h) : child()->getMaxIntrinsicWidth(h);
}
double RenderRotatedBox::computeMinIntrinsicHeight(double w) const {
  if (!child()) return 0;
  return swaps() ? child()->getMinIntrinsicWidth(w) : child()->getMinIntrinsicHeight(w);
}
double RenderRotatedBox::computeMaxIntrinsicHeight(double w) const {
  if (!child()) return 0;
  return swaps() ? child()->getMaxIntrinsicWidth(w) : child()->getMaxIntrinsicHeight(w);
}

}  // namespace ui
