// Boxes sized from their child: one as wide as its child wants to be (rounded up to a step, as
// menus are to multiples of 8), and one that turns its child by quarter turns, swapping width and
// height for odd turns.
#pragma once

#include <optional>

#include "toolkit/rendering/proxy_box.h"

namespace ui {

class RenderIntrinsicWidth : public RenderProxyBox {
public:
  struct Config {
    std::optional<double> stepWidth;   // the width is a multiple of it
    std::optional<double> stepHeight;  // likewise for the height, which otherwise is the child's own
    bool operator==(const Config&) const = default;
  };
  RenderIntrinsicWidth() = default;
  void setConfig(const Config& c);

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override;
  double computeMinIntrinsicWidth(double h) const override { return computeMaxIntrinsicWidth(h); }
  double computeMaxIntrinsicWidth(double h) const override;
  double computeMinIntrinsicHeight(double w) const override;
  double computeMaxIntrinsicHeight(double w) const override;

private:
  BoxConstraints childConstraints(const BoxConstraints& c) const;
  Config _config;
};

class RenderRotatedBox : public RenderProxyBox {
public:
  RenderRotatedBox() = default;
  int quarterTurns() const { return _quarterTurns; }
  void setQuarterTurns(int turns);
  void paint(PaintingContext& context, Offset offset) override;
  void applyPaintTransform(const RenderObject& child, Matrix4& transform) const override;

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override;
  bool hitTestChildren(HitTestResult& result, Offset position) override;
  double computeMinIntrinsicWidth(double h) const override;
  double computeMaxIntrinsicWidth(double h) const override;
  double computeMinIntrinsicHeight(double w) const override;
  double computeMaxIntrinsicHeight(double w) const override;

private:
  bool swaps() const { return _quarterTurns % 2 != 0; }
  Matrix4 transform() const;
  int _quarterTurns = 0;  // 0..3 after normalising
};

}  // namespace ui
