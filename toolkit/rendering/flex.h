// Lays children out in a row or a column: fixed children first, then the flexible ones share
// the space left, in proportion to their flex factors.
#pragma once

#include <functional>

#include "toolkit/rendering/render_box.h"

namespace ui {

enum class Axis { horizontal, vertical };
// A size's length along an axis and across it, and an offset from those two.
inline double mainExtentOf(Size s, Axis a) { return a == Axis::vertical ? s.height : s.width; }
inline double crossExtentOf(Size s, Axis a) { return a == Axis::vertical ? s.width : s.height; }
inline Offset offsetAlong(Axis a, double main, double cross) {
  return a == Axis::vertical ? Offset{cross, main} : Offset{main, cross};
}
enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class CrossAxisAlignment { start, end, center, stretch, baseline };
enum class MainAxisSize { min, max };
enum class FlexFit { tight, loose };
enum class VerticalDirection { down, up };

class FlexParentData : public BoxParentData {
public:
  int flex = 0;  // 0: not flexible
  FlexFit fit = FlexFit::tight;
};

class RenderFlex : public RenderBox {
public:
  struct Config {
    Axis direction = Axis::horizontal;
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    TextDirection textDirection = TextDirection::ltr;  // a horizontal flex runs from the end in rtl
    VerticalDirection verticalDirection = VerticalDirection::down;
    TextBaseline textBaseline = TextBaseline::alphabetic;
    double spacing = 0;  // between neighbouring children
    bool operator==(const Config&) const = default;
  };
  RenderFlex() {}
  explicit RenderFlex(Config config) : _config(config) {}
  const Config& config() const { return _config; }
  void setConfig(const Config& c);
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, Offset offset) override;
  // How far children overflowed the main axis at the last layout (0 when they fit).
  double overflow() const { return _overflow; }

  static FlexParentData& flexData(const RenderObject& child) { return static_cast<FlexParentData&>(*child.parentData()); }

protected:
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) const override;
  double computeMinIntrinsicWidth(double h) const override;
  double computeMaxIntrinsicWidth(double h) const override;
  double computeMinIntrinsicHeight(double w) const override;
  double computeMaxIntrinsicHeight(double w) const override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) const override;

private:
  using LayoutChild = std::function<Size(RenderBox&, const BoxConstraints&)>;
  struct Sizes {
    Size size;
    std::vector<Size> childSizes;
    double allocated;
  };
  Sizes computeSizes(const BoxConstraints& c, const LayoutChild& layoutChild) const;
  double intrinsic(bool mainAxisQuery, bool max, double extent) const;

  Config _config;
  double _overflow = 0;
};

}  // namespace ui
