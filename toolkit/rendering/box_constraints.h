// The sizes a parent allows a box to take: a range for the width and one for the height.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "toolkit/painting/edge_insets.h"
#include "toolkit/painting/geometry.h"

namespace ui {

// Holds a minimum and a maximum for width and for height, and derives new ranges from them.
// Factories build a range from a size or from optional dimensions, queries compare the bounds, and
// the deriving methods return a changed copy and leave the original as it was. Sizes are fitted
// with std::clamp, which needs the minimum to be no greater than the maximum, so whoever fills in
// the fields must keep that order.
struct BoxConstraints {
  double minWidth = 0, maxWidth = kInfinity, minHeight = 0, maxHeight = kInfinity;

  static constexpr BoxConstraints tight(Size s) { return {s.width, s.width, s.height, s.height}; }
  static constexpr BoxConstraints tightFor(std::optional<double> width = {}, std::optional<double> height = {}) {
    return {width.value_or(0), width.value_or(kInfinity), height.value_or(0), height.value_or(kInfinity)};
  }
  static constexpr BoxConstraints loose(Size s) { return {0, s.width, 0, s.height}; }
  // A dimension left out gets an infinite minimum as well as maximum. enforce() turns that into
  // the largest size another range allows: infinity clamped to 0..300 becomes a tight 300.
  static constexpr BoxConstraints expand(std::optional<double> width = {}, std::optional<double> height = {}) {
    return {width.value_or(kInfinity), width.value_or(kInfinity), height.value_or(kInfinity), height.value_or(kInfinity)};
  }

  bool isTight() const { return minWidth >= maxWidth && minHeight >= maxHeight; }
  bool hasBoundedWidth() const { return maxWidth < kInfinity; }
  bool hasBoundedHeight() const { return maxHeight < kInfinity; }
  bool hasTightWidth() const { return minWidth >= maxWidth; }
  bool hasTightHeight() const { return minHeight >= maxHeight; }
  Size biggest() const { return {constrainWidth(), constrainHeight()}; }
  Size smallest() const { return {minWidth, minHeight}; }

  // With no argument this clamps infinity and so yields maxWidth, which biggest() relies on; the
  // result stays infinite when the width is unbounded.
  double constrainWidth(double w = kInfinity) const { return std::clamp(w, minWidth, maxWidth); }
  double constrainHeight(double h = kInfinity) const { return std::clamp(h, minHeight, maxHeight); }
  Size constrain(Size s) const { return {constrainWidth(s.width), constrainHeight(s.height)}; }
  bool isSatisfiedBy(Size s) const {
    return s.width >= minWidth && s.width <= maxWidth && s.height >= minHeight && s.height <= maxHeight;
  }

  BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  BoxConstraints deflate(const EdgeInsets& e) const {
    double h = e.horizontal(), v = e.vertical();
    // The minimum stops at zero and is then the floor for the maximum, so the range cannot invert:
    // 100..120 less 20 gives 80..100, less 150 gives 0..0.
    double minW = std::max(0.0, minWidth - h), minH = std::max(0.0, minHeight - v);
    return {minW, std::max(minW, maxWidth - h), minH, std::max(minH, maxHeight - v)};
  }
  // These constraints kept within `other`'s ranges.
  BoxConstraints enforce(const BoxConstraints& o) const {
    return {std::clamp(minWidth, o.minWidth, o.maxWidth), std::clamp(maxWidth, o.minWidth, o.maxWidth),
            std::clamp(minHeight, o.minHeight, o.maxHeight), std::clamp(maxHeight, o.minHeight, o.maxHeight)};
  }
  BoxConstraints tighten(std::optional<double> width = {}, std::optional<double> height = {}) const {
    BoxConstraints c = *this;
    // A width outside the range moves to the nearest end before it becomes both bounds: 150 in
    // 0..100 gives a tight 100.
    if (width) c.minWidth = c.maxWidth = std::clamp(*width, minWidth, maxWidth);
    if (height) c.minHeight = c.maxHeight = std::clamp(*height, minHeight, maxHeight);
    return c;
  }
  BoxConstraints widthConstraints() const { return {minWidth, maxWidth, 0, kInfinity}; }
  BoxConstraints heightConstraints() const { return {0, kInfinity, minHeight, maxHeight}; }
  std::string toString() const;
  constexpr bool operator==(const BoxConstraints&) const = default;
};

}  // namespace ui
