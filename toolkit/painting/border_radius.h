// Corner radii of a box, one per corner.
#pragma once

#include "toolkit/painting/geometry.h"

namespace ui {

// The corners run clockwise from the top left, and the positional initialisers below depend on
// that order.
struct BorderRadius {
  Radius topLeft, topRight, bottomRight, bottomLeft;

  static constexpr BorderRadius all(Radius r) { return {r, r, r, r}; }
  static constexpr BorderRadius circular(double r) { return all(Radius::circular(r)); }
  static constexpr BorderRadius only(Radius topLeft = {}, Radius topRight = {}, Radius bottomRight = {},
                                     Radius bottomLeft = {}) {
    return {topLeft, topRight, bottomRight, bottomLeft};
  }
  static constexpr BorderRadius vertical(Radius top = {}, Radius bottom = {}) { return {top, top, bottom, bottom}; }
  // The left radius fills the first and last slots, because top left and bottom left are the two
  // ends of the clockwise order.
  static constexpr BorderRadius horizontal(Radius left = {}, Radius right = {}) { return {left, right, right, left}; }
  static constexpr BorderRadius zero() { return {}; }

  bool isZero() const { return toRRect({}).isRect(); }
  // The radii are handed on as they are; none is reduced here to suit a small `r`.
  constexpr RRect toRRect(const Rect& r) const { return {r, topLeft, topRight, bottomRight, bottomLeft}; }
  constexpr bool operator==(const BorderRadius&) const = default;
};

}  // namespace ui
