// Lays children on top of each other: unpositioned ones aligned in the stack, positioned ones
// pinned to its edges or given a size.
#pragma once

#include "toolkit/painting/alignment.h"
#include "toolkit/rendering/render_box.h"

namespace ui {

enum class StackFit { loose, expand, passthrough };

// Edges a positioned child is pinned to, and its size; all unset for an unpositioned child. The
// start and end edges follow the stack's text direction; left and right win over them.
struct StackPosition {
  std::optional<double> left, top, right, bottom, width, height;
  std::optional<double> start, end;
  bool isPositioned() const { return left || top || right || bottom || width || height || start || end; }
  bool operator==(const StackPosition&) const = default;
};

class StackParentData : public BoxParentData {
public:
  StackPosition position;
  bool isPositioned() const { return position.isPositioned(); }
};

class RenderStack : public RenderBox {
public:
  struct Config {
    AlignmentGeometry alignment = Alignment::topLeft();
    TextDirection textDirection = TextDirection::ltr;
    StackFit fit = StackFit::loose;
    bool clip = true;  // cut children at the stack's edges
    bool operator==(const Config&) const = default;
  };
  RenderStack() {}
  explicit RenderStack(Config config) : _config(config) {}
  void setConfig(const Config& c);
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, Offset offset) override;

  static StackParentData& stackData(const RenderObject& child) { return static_cast<StackParentData&>(*child.parentData()); }

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override;
  double computeMinIntrinsicWidth(double h) const override;
  double computeMaxIntrinsicWidth(double h) const override;
  double computeMinIntrinsicHeight(double w) const override;
  double computeMaxIntrinsicHeight(double w) const override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) const override { return firstChildBaseline(b); }

private:
  BoxConstraints nonPositionedConstraints(const BoxConstraints& c) const;
  template <class F>
  double maxOverUnpositioned(F f) const;
  Config _config;
  bool _overflows = false;
};

}  // namespace ui
