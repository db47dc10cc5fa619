// Render objects in two-dimensional boxes: layout with box constraints, sizes, intrinsic sizes,
// dry layout, baselines, hit testing and transforms to the window.
#pragma once

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "toolkit/painting/text_painter.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/render_object.h"

namespace ui {

// Where a child box sits inside its parent.
class BoxParentData : public ParentData {
public:
  Offset offset;
};

// How a box that can be hit itself behaves relative to its children.
enum class HitTestBehavior {
  deferToChild,  // hit only where a child is hit
  opaque,        // hit everywhere inside; hides what lies behind it
  translucent,   // hit everywhere inside, and what lies behind it is tested too
};

class RenderBox : public RenderObject {
public:
  bool hasSize() const { return _hasSize; }
  Size size() const { return _size; }
  const BoxConstraints& constraints() const { return _constraints; }

  // Lays this box out within `constraints`; skipped when clean and the constraints are unchanged.
  // A parent that places the box without reading its size passes `parentUsesSize` false: the box
  // then lays itself out again alone when it changes.
  void layout(const BoxConstraints& constraints, bool parentUsesSize = true);

  // Intrinsic sizes and dry layouts are kept until markNeedsLayout.
  double getMinIntrinsicWidth(double height) const;
  double getMaxIntrinsicWidth(double height) const;
  double getMinIntrinsicHeight(double width) const;
  double getMaxIntrinsicHeight(double width) const;
  // The size layout would give, without laying out.
  Size getDryLayout(const BoxConstraints& c) const;
  // Distance from the top to the baseline, if this box has one (after layout).
  std::optional<double> getDistanceToActualBaseline(TextBaseline baseline) const {
    _baselineAsked = true;
    return computeDistanceToActualBaseline(baseline);
  }
  double getDistanceToBaseline(TextBaseline baseline) const {
    return getDistanceToActualBaseline(baseline).value_or(_size.height);
  }

  // Adds this box and the boxes below `position` (local coordinates) to `result`.
  virtual bool hitTest(HitTestResult& result, Offset position);

  Offset localToGlobal(Offset point, const RenderObject* ancestor = nullptr) const;
  Offset globalToLocal(Offset point, const RenderObject* ancestor = nullptr) const;
  Rect paintBounds() const { return Rect::fromOffsetSize({}, _size); }

  void applyPaintTransform(const RenderObject& child, Matrix4& transform) const override;

  // Typed views on the children.
  RenderBox* child() const { return childCount() ? boxAt(0) : nullptr; }
  RenderBox* boxAt(std::size_t i) const { return static_cast<RenderBox*>(children()[i]); }
  static BoxParentData& boxData(const RenderObject& child) { return static_cast<BoxParentData&>(*child.parentData()); }
  void setupParentData(RenderObject& child) override;

protected:
  // Default: the dry layout size, children laid out with loose constraints at the origin.
  virtual void performLayout();
  virtual Size computeDryLayout(const BoxConstraints& c) const { return c.smallest(); }
  virtual double computeMinIntrinsicWidth(double) const { return 0; }
  virtual double computeMaxIntrinsicWidth(double) const { return 0; }
  virtual double computeMinIntrinsicHeight(double) const { return 0; }
  virtual double computeMaxIntrinsicHeight(double) const { return 0; }
  virtual std::optional<double> computeDistanceToActualBaseline(TextBaseline) const { return std::nullopt; }
  virtual bool hitTestSelf(Offset) { return false; }
  virtual bool hitTestChildren(HitTestResult& result, Offset position);
  // Runs after every layout of this box.
  virtual void didLayout() {}

  void setSize(Size s) { _size = s, _hasSize = true; }
  // Paints every child at its parent-data offset.
  void paintChildren(PaintingContext& context, Offset offset);
  // The baseline of the first child that has one, shifted by its offset.
  std::optional<double> firstChildBaseline(TextBaseline baseline) const;

  void performLayoutAsRoot() override;
  void performLayoutAsBoundary() override;
  bool dropCachedSizes() override;

private:
  enum class Intrinsic { minWidth, maxWidth, minHeight, maxHeight };
  double intrinsic(Intrinsic kind, double extent, double (RenderBox::*compute)(double) const) const;
  mutable std::vector<std::tuple<Intrinsic, double, double>> _intrinsics;
  mutable std::vector<std::pair<BoxConstraints, Size>> _dryLayouts;
  mutable bool _baselineAsked = false;
  Size _size;
  bool _hasSize = false;
  BoxConstraints _constraints;
  bool _hasConstraints = false;
};

}  // namespace ui
