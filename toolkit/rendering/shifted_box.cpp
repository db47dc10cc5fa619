/*
 * Lays out one child, stores its offset in the child's parent data and sizes the box around it or
 * from its constraints. Painting and hit testing can then work from that stored offset. The dry
 * layout methods repeat the size arithmetic of performLayout without placing the child, so the two
 * have to change together. Setters mark the box for layout only when the new value can make a
 * difference.
 */
#include "toolkit/rendering/shifted_box.h"

#include <cmath>
#include <typeinfo>

namespace ui {

void RenderShiftedBox::paint(PaintingContext& context, Offset offset) { paintChildren(context, offset); }

void RenderPadding::setPadding(const EdgeInsets& p) {
  if (p == _padding) return;
  _padding = p;
  markNeedsLayout();
}

void RenderPadding::performLayout() {
  BoxConstraints inner = constraints().deflate(_padding);
  if (RenderBox* c = child()) {
    c->layout(inner);
    boxData(*c).offset = _padding.topLeft();
    // Constrained again because the padding alone can exceed the limits: 10 on each side under a
    // maximum width of 15 gives 15, not 20.
    setSize(constraints().constrain({c->size().width + _padding.horizontal(), c->size().height + _padding.vertical()}));
  } else {
    setSize(constraints().constrain({_padding.horizontal(), _padding.vertical()}));
  }
}

Size RenderPadding::computeDryLayout(const BoxConstraints& c) const {
  Size inner = child() ? child()->getDryLayout(c.deflate(_padding)) : Size{};
  return c.constrain({inner.width + _padding.horizontal(), inner.height + _padding.vertical()});
}

double RenderPadding::computeMinIntrinsicWidth(double h) const {
  // The child is asked about the height left inside the padding, never below 0. With h = 50 and 20
  // of vertical padding it is asked at 30, and the horizontal padding is added to its answer.
  return _padding.horizontal() + (child() ? child()->getMinIntrinsicWidth(std::max(0.0, h - _padding.vertical())) : 0);
}
double RenderPadding::computeMaxIntrinsicWidth(double h) const {
  return _padding.horizontal() + (child() ? child()->getMaxIntrinsicWidth(std::max(0.0, h - _padding.vertical())) : 0);
}
double RenderPadding::computeMinIntrinsicHeight(double w) const {
  return _padding.vertical() + (child() ? child()->getMinIntrinsicHeight(std::max(0.0, w - _padding.horizontal())) : 0);
}
double RenderPadding::computeMaxIntrinsicHeight(double w) const {
  return _padding.vertical() + (child() ? child()->getMaxIntrinsicHeight(std::max(0.0, w - _padding.horizontal())) : 0);
}

void RenderPositionedBox::setConfig(const Config& c) {
  if (c == _config) return;
  _config = c;
  markNeedsLayout();
}

// Infinity stands for "as large as allowed", since constrain cuts it to the maximum. With a width
// factor of 2, a child 40 wide asks for 80, still held within the constraints.
Size RenderPositionedBox::sizeFor(const BoxConstraints& c, std::optional<Size> childSize) const {
  // Without a factor a box fills a bounded axis and shrinks around the child on an unbounded one.
  bool shrinkW = _config.widthFactor || !c.hasBoundedWidth();
  bool shrinkH = _config.heightFactor || !c.hasBoundedHeight();
  Size child = childSize.value_or(Size{});
  // With no child, a shrinking axis asks for 0 and so ends at the minimum.
  if (!childSize) return c.constrain({shrinkW ? 0 : kInfinity, shrinkH ? 0 : kInfinity});
  return c.constrain({shrinkW ? child.width * _config.widthFactor.value_or(1) : kInfinity,
                      shrinkH ? child.height * _config.heightFactor.value_or(1) : kInfinity});
}

void RenderPositionedBox::performLayout() {
  RenderBox* c = child();
  if (!c) return setSize(sizeFor(constraints(), std::nullopt));
  // Loosened so that the child may be smaller than the box, which leaves room to align it. In a
  // box forced to 200 wide, a centred child of 50 has 150 to spare and sits at 75.
  c->layout(constraints().loosen());
  setSize(sizeFor(constraints(), c->size()));
  boxData(*c).offset = _config.alignment.alongOffset(size() - c->size());
}

Size RenderPositionedBox::computeDryLayout(const BoxConstraints& c) const {
  if (!child()) return sizeFor(c, std::nullopt);
  return sizeFor(c, child()->getDryLayout(c.loosen()));
}

double RenderPositionedBox::computeMinIntrinsicWidth(double h) const {
  // Scales by the same factor as sizeFor, with 1 when none is set.
  return child() ? child()->getMinIntrinsicWidth(h) * _config.widthFactor.value_or(1) : 0;
}
double RenderPositionedBox::computeMaxIntrinsicWidth(double h) const {
  return child() ? child()->getMaxIntrinsicWidth(h) * _config.widthFactor.value_or(1) : 0;
}
double RenderPositionedBox::computeMinIntrinsicHeight(double w) const {
  return child() ? child()->getMinIntrinsicHeight(w) * _config.heightFactor.value_or(1) : 0;
}
double RenderPositionedBox::computeMaxIntrinsicHeight(double w) const {
  return child() ? child()->getMaxIntrinsicHeight(w) * _config.heightFactor.value_or(1) : 0;
}

void RenderCustomSingleChildLayoutBox::setDelegate(std::shared_ptr<const SingleChildLayoutDelegate> d) {
  if (d == _delegate) return;
  // Worked out before the move below, while both delegates are at hand. The type check comes first
  // because shouldRelayout expects an old delegate of its own type. The new delegate is stored
  // even when no layout follows.
  bool relayout = !d || !_delegate || typeid(*d) != typeid(*_delegate) || d->shouldRelayout(*_delegate);
  _delegate = std::move(d);
  if (relayout) markNeedsLayout();
}

void RenderCustomSingleChildLayoutBox::performLayout() {
  // The size depends on the constraints alone and is settled before the child is laid out, so the
  // child cannot influence it. That is why the dry layout needs no child either.
  setSize(constraints().constrain(_delegate->getSize(constraints())));
  if (RenderBox* c = child()) {
    c->layout(_delegate->getConstraintsForChild(constraints()));
    boxData(*c).offset = _delegate->getPositionForChild(size(), c->size());
  }
}

}  // namespace ui
