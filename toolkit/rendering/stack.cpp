/*
 * Lays out children in two passes: unpositioned ones first, to find the stack's size, then
 * positioned ones against that size. The second pass also gives every child its offset and records
 * whether one reaches past the edges, which paint uses to decide on clipping. Dry layout and the
 * intrinsic sizes look only at unpositioned children.
 */
#include "toolkit/rendering/stack.h"

namespace ui {

void RenderStack::setConfig(const Config& c) {
  if (c == _config) return;
  _config = c;
  markNeedsLayout();
}

void RenderStack::setupParentData(RenderObject& child) {
  // stackData casts without a check, so each child needs this type. Data that already has it is
  // kept, along with its position.
  if (!dynamic_cast<StackParentData*>(child.parentData())) child.setParentData(std::make_unique<StackParentData>());
}

BoxConstraints RenderStack::nonPositionedConstraints(const BoxConstraints& c) const {
  switch (_config.fit) {
    case StackFit::loose: return c.loosen();
    case StackFit::expand: return BoxConstraints::tight(c.biggest());
    case StackFit::passthrough: break;
  }
  return c;
}

Size RenderStack::computeDryLayout(const BoxConstraints& c) const {
  // As big as the biggest unpositioned child; as big as allowed when every child is positioned.
  bool any = false;
  // Starting from the minimum means small children never pull the size below it. This is the same
  // rule as the first pass of performLayout and must stay in step with it.
  double w = c.minWidth, h = c.minHeight;
  for (std::size_t i = 0; i < childCount(); ++i) {
    if (stackData(*boxAt(i)).isPositioned()) continue;
    any = true;
    Size s = boxAt(i)->getDryLayout(nonPositionedConstraints(c));
    w = std::max(w, s.width);
    h = std::max(h, s.height);
  }
  return any ? c.constrain({w, h}) : c.biggest();
}

void RenderStack::performLayout() {
  bool any = false;
  double w = constraints().minWidth, h = constraints().minHeight;
  for (std::size_t i = 0; i < childCount(); ++i) {
    RenderBox& child = *boxAt(i);
    if (stackData(child).isPositioned()) continue;
    any = true;
    child.layout(nonPositionedConstraints(constraints()));
    w = std::max(w, child.size().width);
    h = std::max(h, child.size().height);
  }
  // Has to be set before the second pass, which measures edges and alignment from size(). A stack
  // with no children at all also takes the biggest size.
  setSize(any ? constraints().constrain({w, h}) : constraints().biggest());

  // Reset on each layout, so an overflow from an earlier one does not keep the clip on.
  _overflows = false;
  const Alignment alignment = _config.alignment.resolve(_config.textDirection);
  const bool rtl = _config.textDirection == TextDirection::rtl;
  for (std::size_t i = 0; i < childCount(); ++i) {
    RenderBox& child = *boxAt(i);
    StackParentData& data = stackData(child);
    if (!data.position.isPositioned()) {
      data.offset = alignment.alongOffset(size() - child.size());
    } else {
      // Works on a copy, so the stored position keeps its start and end for a later change of
      // direction. In right-to-left text a start of 10 becomes a right of 10, unless right is
      // already set.
      StackPosition pd = data.position;
      if (!pd.left) pd.left = rtl ? pd.end : pd.start;
      if (!pd.right) pd.right = rtl ? pd.start : pd.end;
      // Both edges fix the extent; otherwise an explicit size does; otherwise the child's own.
      BoxConstraints c;
      // In a stack 200 wide, left 20 and right 30 force a width of 150, and any explicit width is
      // ignored. Edges that cross give 0 rather than a negative width.
      if (pd.left && pd.right) c = c.tighten(std::max(0.0, size().width - *pd.right - *pd.left));
      else if (pd.width) c = c.tighten(*pd.width);
      if (pd.top && pd.bottom) c = c.tighten({}, std::max(0.0, size().height - *pd.bottom - *pd.top));
      else if (pd.height) c = c.tighten({}, *pd.height);
      child.layout(c);
      Offset aligned = alignment.alongOffset(size() - child.size());
      // Left wins over right, and with neither the stack's alignment decides. With only right 30
      // set, a child 50 wide in a stack of 200 sits at 120.
      double x = pd.left ? *pd.left : pd.right ? size().width - *pd.right - child.size().width : aligned.dx;
      double y = pd.top ? *pd.top : pd.bottom ? size().height - *pd.bottom - child.size().height : aligned.dy;
      data.offset = {x, y};
    }
    Rect r = Rect::fromOffsetSize(data.offset, child.size());
    // The comparisons are strict, so a child that exactly touches an edge does not overflow.
    if (r.left < 0 || r.top < 0 || r.right > size().width || r.bottom > size().height) _overflows = true;
  }
}

void RenderStack::paint(PaintingContext& context, Offset offset) {
  // The clip is pushed only when a child really sticks out; otherwise the children are painted
  // directly.
  if (_config.clip && _overflows) {
    context.pushClipRect(offset, paintBounds(), [this](PaintingContext& ctx, Offset o) { paintChildren(ctx, o); });
  } else {
    paintChildren(context, offset);
  }
}

template <class F>
double RenderStack::maxOverUnpositioned(F f) const {
  // Starting at 0 makes a stack with only positioned children, or none, report 0.
  double r = 0;
  for (std::size_t i = 0; i < childCount(); ++i)
    if (!stackData(*boxAt(i)).isPositioned()) r = std::max(r, f(*boxAt(i)));
  return r;
}

double RenderStack::computeMinIntrinsicWidth(double h) const {
  return maxOverUnpositioned([h](RenderBox& c) { return c.getMinIntrinsicWidth(h); });
}
double RenderStack::computeMaxIntrinsicWidth(double h) const {
  return maxOverUnpositioned([h](RenderBox& c) { return c.getMaxIntrinsicWidth(h); });
}
double RenderStack::computeMinIntrinsicHeight(double w) const {
  return maxOverUnpositioned([w](RenderBox& c) { return c.getMinIntrinsicHeight(w); });
}
double RenderStack::computeMaxIntrinsicHeight(double w) const {
  return maxOverUnpositioned([w](RenderBox& c) { return c.getMaxIntrinsicHeight(w); });
}

}  // namespace ui
