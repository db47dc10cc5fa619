// Insets on the four sides of a box (padding, margins).
#pragma once

#include "toolkit/painting/geometry.h"

namespace ui {

struct EdgeInsets {
  double left = 0, top = 0, right = 0, bottom = 0;

  static constexpr EdgeInsets all(double v) { return {v, v, v, v}; }
  static constexpr EdgeInsets symmetric(double horizontal = 0, double vertical = 0) {
    return {horizontal, vertical, horizontal, vertical};
  }
  static constexpr EdgeInsets fromLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
  static constexpr EdgeInsets zero() { return {}; }

  constexpr double horizontal() const { return left + right; }
  constexpr double vertical() const { return top + bottom; }
  constexpr Offset topLeft() const { return {left, top}; }
  constexpr Rect deflateRect(const Rect& r) const { return {r.left + left, r.top + top, r.right - right, r.bottom - bottom}; }
  constexpr Rect inflateRect(const Rect& r) const { return {r.left - left, r.top - top, r.right + right, r.bottom + bottom}; }
  Size deflateSize(Size s) const { return {std::max(0.0, s.width - horizontal()), std::max(0.0, s.height - vertical())}; }
  constexpr EdgeInsets operator+(const EdgeInsets& o) const {
    return {left + o.left, top + o.top, right + o.right, bottom + o.bottom};
  }
  constexpr bool operator==(const EdgeInsets&) const = default;
};

}  // namespace ui
