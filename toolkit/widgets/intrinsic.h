// Widgets sized from their child: a stepped intrinsic width (menus are multiples of 8 wide) and a
// quarter-turn box that swaps width and height.
#pragma once

#include <optional>

#include "toolkit/rendering/intrinsic_boxes.h"
#include "toolkit/widgets/render_object_widget.h"

namespace ui {

// As wide as its child wants to be, rounded up to a multiple of `stepWidth`.
struct IntrinsicWidthProps {
  std::optional<double> stepWidth, stepHeight;
  WidgetRef child;
  Key key;
};
class IntrinsicWidthWidget final : public RenderWidget<RenderIntrinsicWidth, IntrinsicWidthProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderIntrinsicWidth& r, BuildContext&) const override {
    r.setConfig({.stepWidth = props.stepWidth, .stepHeight = props.stepHeight});
  }
};
WidgetRef IntrinsicWidth(IntrinsicWidthProps props);

// Its child turned clockwise by quarter turns; odd turns swap width and height.
struct RotatedBoxProps {
  int quarterTurns = 0;
  WidgetRef child;
  Key key;
};
class RotatedBoxWidget final : public RenderWidget<RenderRotatedBox, RotatedBoxProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderRotatedBox& r, BuildContext&) const override { r.setQuarterTurns(props.quarterTurns); }
};
WidgetRef RotatedBox(RotatedBoxProps props);

}  // namespace ui
