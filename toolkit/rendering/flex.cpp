/*
 * Computes the size and child positions of a row or column. One shared pass measures the children
 * twice over: fixed ones first, then flexible ones from the main-axis space that is left. Real
 * layout and dry layout differ only in the callback they hand to that pass, so both follow the
 * same rules. Layout then keeps any overflow for painting, which clips only when there is some,
 * and turns the leftover space into offsets. Intrinsic queries do their own sums and place
 * nothing.
 */
#include "toolkit/rendering/flex.h"

#include <cmath>

namespace ui {

namespace {
bool horizontal(const RenderFlex::Config& c) { return c.direction == Axis::horizontal; }
double mainOf(const RenderFlex::Config& c, Size s) { return horizontal(c) ? s.width : s.height; }
double crossOf(const RenderFlex::Config& c, Size s) { return horizontal(c) ? s.height : s.width; }
Size sizeOf(const RenderFlex::Config& c, double main, double cross) {
  return horizontal(c) ? Size{main, cross} : Size{cross, main};
}
}  // namespace

void RenderFlex::setConfig(const Config& c) {
  if (c == _config) return;
  _config = c;
  markNeedsLayout();
}

void RenderFlex::setupParentData(RenderObject& child) {
  // Parent data of the right type is kept, so flex and fit already set on the child survive.
  // Anything else is replaced, because flexData casts without checking.
  if (!dynamic_cast<FlexParentData*>(child.parentData())) child.setParentData(std::make_unique<FlexParentData>());
}

// Shared by layout and dry layout: `layoutChild` either lays a child out or asks its dry size.
RenderFlex::Sizes RenderFlex::computeSizes(const BoxConstraints& c, const LayoutChild& layoutChild) const {
  const Config& cfg = _config;
  double maxMain = horizontal(cfg) ? c.maxWidth : c.maxHeight;
  double maxCross = horizontal(cfg) ? c.maxHeight : c.maxWidth;
  bool canFlex = std::isfinite(maxMain);
  bool stretch = cfg.crossAxisAlignment == CrossAxisAlignment::stretch;
  // Builds child constraints from main-axis limits. The cross axis is loose up to the maximum,
  // unless stretch applies and that maximum is finite: forcing a child to an infinite extent would
  // be meaningless.
  auto crossConstraints = [&](double minMain, double maxMainChild) {
    double minCross = stretch && std::isfinite(maxCross) ? maxCross : 0;
    return horizontal(cfg) ? BoxConstraints{minMain, maxMainChild, minCross, maxCross}
                           : BoxConstraints{minCross, maxCross, minMain, maxMainChild};
  };

  // The child sizes are allocated in full up front because flexible children are skipped in the
  // first pass and filled in by index in the second.
  Sizes out{{}, std::vector<Size>(childCount()), 0};
  int totalFlex = 0;
  // Gaps count as used space before any child is measured, so flexible children share only what
  // remains after them.
  double allocated = cfg.spacing * (childCount() > 1 ? double(childCount() - 1) : 0.0), crossSize = 0;
  for (std::size_t i = 0; i < childCount(); ++i) {
    RenderBox& child = *boxAt(i);
    int flex = flexData(child).flex;
    // With an unbounded main axis there is no remainder to divide, so flexible children are
    // measured here like fixed ones and totalFlex stays 0.
    if (flex > 0 && canFlex) {
      totalFlex += flex;
      continue;
    }
    Size s = layoutChild(child, crossConstraints(0, kInfinity));
    out.childSizes[i] = s;
    allocated += mainOf(cfg, s);
    crossSize = std::max(crossSize, crossOf(cfg, s));
  }
  if (totalFlex > 0) {
    // Example: 310 available, two gaps of 10 and a fixed child of 80 leave 210. Flex factors 1 and
    // 2 make 70 per unit, so the children get 70 and 140. If fixed children already use
    // everything, the flexible ones get 0 rather than a negative extent.
    double free = std::max(0.0, maxMain - allocated);
    double perFlex = free / totalFlex;
    for (std::size_t i = 0; i < childCount(); ++i) {
      RenderBox& child = *boxAt(i);
      const FlexParentData& pd = flexData(child);
      if (pd.flex <= 0) continue;
      double extent = perFlex * pd.flex;
      // A tight child must fill its share. A loose one may be smaller, and what it leaves goes to
      // the main-axis alignment, not to the other flexible children.
      Size s = layoutChild(child, crossConstraints(pd.fit == FlexFit::tight ? extent : 0, extent));
      out.childSizes[i] = s;
      allocated += mainOf(cfg, s);
      crossSize = std::max(crossSize, crossOf(cfg, s));
    }
  }
  if (cfg.crossAxisAlignment == CrossAxisAlignment::baseline && horizontal(cfg)) {
    // Cross size must hold the children aligned on their baselines (only known after layout).
    double above = 0, below = 0;
    for (std::size_t i = 0; i < childCount(); ++i) {
      // A child that has no size yet cannot report a baseline, so its whole height counts as lying
      // above it.
      double b = boxAt(i)->hasSize() ? boxAt(i)->getDistanceToBaseline(cfg.textBaseline) : out.childSizes[i].height;
      above = std::max(above, b);
      below = std::max(below, out.childSizes[i].height - b);
    }
    crossSize = std::max(crossSize, above + below);
  }
  // Filling the main axis needs a finite maximum; without one the box shrinks to its children and
  // gaps.
  double mainSize = cfg.mainAxisSize == MainAxisSize::max && canFlex ? maxMain : allocated;
  if (stretch) crossSize = std::max(crossSize, std::isfinite(maxCross) ? maxCross : crossSize);
  // The constraints have the last word, so the box can end up shorter than the allocated length.
  // That difference is what performLayout sees as overflow.
  out.size = c.constrain(sizeOf(cfg, mainSize, crossSize));
  out.allocated = allocated;
  return out;
}

void RenderFlex::performLayout() {
  Sizes s = computeSizes(constraints(), [](RenderBox& child, const BoxConstraints& c) {
    child.layout(c);
    return child.size();
  });
  setSize(s.size);
  const Config& cfg = _config;
  double mainSize = mainOf(cfg, size()), crossSize = crossOf(cfg, size());
  double free = mainSize - s.allocated;
  // Overflow is taken before the free space is clamped to 0. After the clamp, children that do not
  // fit are placed as if there were no space to distribute.
  _overflow = std::max(0.0, -free);
  free = std::max(0.0, free);
  std::size_t n = childCount();
  double leading = 0, between = cfg.spacing;
  // With 60 free and three children, spaceBetween adds 30 to each gap; spaceAround adds 20 and
  // leads with 10; spaceEvenly adds 15 and leads with 15. The extra always comes on top of the
  // configured spacing.
  switch (cfg.mainAxisAlignment) {
    case MainAxisAlignment::start: break;
    case MainAxisAlignment::end: leading = free; break;
    case MainAxisAlignment::center: leading = free / 2; break;
    case MainAxisAlignment::spaceBetween: between += n > 1 ? free / double(n - 1) : 0; break;
    case MainAxisAlignment::spaceAround:
      between += n ? free / double(n) : 0;
      leading = n ? free / double(n) / 2 : 0;
      break;
    case MainAxisAlignment::spaceEvenly:
      between += free / double(n + 1);
      leading = free / double(n + 1);
      break;
  }
  // Children flow against the reading direction in rtl rows and upwards when asked.
  bool flip = horizontal(cfg) ? cfg.textDirection == TextDirection::rtl : cfg.verticalDirection == VerticalDirection::up;
  // The cross axis starts at the right in an rtl column, at the bottom in an upward row.
  bool crossFlip = horizontal(cfg) ? cfg.verticalDirection == VerticalDirection::up : cfg.textDirection == TextDirection::rtl;
  double maxBaseline = 0;
  if (cfg.crossAxisAlignment == CrossAxisAlignment::baseline && horizontal(cfg))
    for (std::size_t i = 0; i < n; ++i) maxBaseline = std::max(maxBaseline, boxAt(i)->getDistanceToBaseline(cfg.textBaseline));

  double pos = leading;
  for (std::size_t i = 0; i < n; ++i) {
    RenderBox& child = *boxAt(i);
    double childMain = mainOf(cfg, child.size()), childCross = crossOf(cfg, child.size());
    double cross = 0;
    switch (cfg.crossAxisAlignment) {
      case CrossAxisAlignment::stretch: cross = 0; break;
      case CrossAxisAlignment::start: cross = crossFlip ? crossSize - childCross : 0; break;
      case CrossAxisAlignment::end: cross = crossFlip ? 0 : crossSize - childCross; break;
      case CrossAxisAlignment::center: cross = (crossSize - childCross) / 2; break;
      case CrossAxisAlignment::baseline:
        cross = horizontal(cfg) ? maxBaseline - child.getDistanceToBaseline(cfg.textBaseline) : 0;
        break;
    }
    // The running position is measured from the starting edge, so a flipped flex mirrors it: in a
    // width of 100, a first child 30 wide at position 0 lands at 70. Start and end alignment swap
    // sides along with it.
    double main = flip ? mainSize - pos - childMain : pos;
    boxData(child).offset = horizontal(cfg) ? Offset{main, cross} : Offset{cross, main};
    pos += childMain + between;
  }
}

Size RenderFlex::computeDryLayout(const BoxConstraints& c) const {
  return computeSizes(c, [](RenderBox& child, const BoxConstraints& cc) { return child.getDryLayout(cc); }).size;
}

void RenderFlex::paint(PaintingContext& context, Offset offset) {
  if (_overflow <= 0) return paintChildren(context, offset);
  // Overflowing children are cut at the edge rather than painting over neighbours.
  context.pushClipRect(offset, paintBounds(), [this](PaintingContext& ctx, Offset o) { paintChildren(ctx, o); });
}

double RenderFlex::intrinsic(bool mainAxisQuery, bool max, double extent) const {
  const Config& cfg = _config;
  auto childMain = [&](RenderBox& c, double cross) {
    if (horizontal(cfg)) return max ? c.getMaxIntrinsicWidth(cross) : c.getMinIntrinsicWidth(cross);
    return max ? c.getMaxIntrinsicHeight(cross) : c.getMinIntrinsicHeight(cross);
  };
  auto childCross = [&](RenderBox& c, double main) {
    if (horizontal(cfg)) return max ? c.getMaxIntrinsicHeight(main) : c.getMinIntrinsicHeight(main);
    return max ? c.getMaxIntrinsicWidth(main) : c.getMinIntrinsicWidth(main);
  };
  double spacing = cfg.spacing * (childCount() > 1 ? double(childCount() - 1) : 0.0);
  if (mainAxisQuery) {
    // Flexible children need as much per flex unit as the greediest of them.
    double fixed = spacing, perFlex = 0;
    int totalFlex = 0;
    for (std::size_t i = 0; i < childCount(); ++i) {
      RenderBox& c = *boxAt(i);
      int flex = flexData(c).flex;
      double m = childMain(c, extent);
      if (flex > 0) {
        totalFlex += flex;
        // Example: children wanting 50 at flex 1 and 120 at flex 2 need 50 and 60 per unit. The
        // larger wins, so together they ask for 3 × 60 = 180, enough for both at their
        // proportions.
        perFlex = std::max(perFlex, m / flex);
      } else {
        fixed += m;
      }
    }
    return fixed + perFlex * totalFlex;
  }
  double result = 0;
  for (std::size_t i = 0; i < childCount(); ++i) result = std::max(result, childCross(*boxAt(i), kInfinity));
  return result;
}

double RenderFlex::computeMinIntrinsicWidth(double h) const { return intrinsic(horizontal(_config), false, h); }
double RenderFlex::computeMaxIntrinsicWidth(double h) const { return intrinsic(horizontal(_config), true, h); }
double RenderFlex::computeMinIntrinsicHeight(double w) const { return intrinsic(!horizontal(_config), false, w); }
double RenderFlex::computeMaxIntrinsicHeight(double w) const { return intrinsic(!horizontal(_config), true, w); }

std::optional<double> RenderFlex::computeDistanceToActualBaseline(TextBaseline b) const {
  if (horizontal(_config)) {
    std::optional<double> best;
    for (std::size_t i = 0; i < childCount(); ++i) {
      if (auto cb = boxAt(i)->getDistanceToActualBaseline(b)) {
        // Baselines are moved into this box's coordinates by the child's offset, so the offsets
        // must have been set by layout. The topmost one wins, and children without a baseline are
        // passed over.
        double v = *cb + boxData(*boxAt(i)).offset.dy;
        best = best ? std::min(*best, v) : v;
      }
    }
    return best;
  }
  return firstChildBaseline(b);
}

}  // namespace ui
