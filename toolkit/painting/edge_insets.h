// Insets on the four sides of a box (padding, margins); directional insets name the start and
// end sides, which swap in right-to-left text.
#pragma once

#include "toolkit/painting/geometry.h"
#include "toolkit/painting/text_direction.h"

namespace ui {

// Turns per-side distances into smaller or larger boxes. EdgeInsets holds physical sides and does
// the arithmetic; the directional and mixed kinds must first go through resolve with a text
// direction to become one. Values are stored as given, with no check for negative sides.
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
  // Does not clamp: a rectangle from 0 to 10 with 6 on both sides gets left 6 and right 4, which
  // Rect::isEmpty reports as empty. deflateSize stops at 0 instead.
  constexpr Rect deflateRect(const Rect& r) const { return {r.left + left, r.top + top, r.right - right, r.bottom - bottom}; }
  constexpr Rect inflateRect(const Rect& r) const { return {r.left - left, r.top - top, r.right + right, r.bottom + bottom}; }
  Size deflateSize(Size s) const { return {std::max(0.0, s.width - horizontal()), std::max(0.0, s.height - vertical())}; }
  constexpr EdgeInsets operator+(const EdgeInsets& o) const {
    return {left + o.left, top + o.top, right + o.right, bottom + o.bottom};
  }
  constexpr bool operator==(const EdgeInsets&) const = default;
};

struct EdgeInsetsDirectional {
  double start = 0, top = 0, end = 0, bottom = 0;

  static constexpr EdgeInsetsDirectional fromSTEB(double s, double t, double e, double b) { return {s, t, e, b}; }

  constexpr EdgeInsets resolve(TextDirection direction) const {
    return direction == TextDirection::rtl ? EdgeInsets{end, top, start, bottom} : EdgeInsets{start, top, end, bottom};
  }
  constexpr bool operator==(const EdgeInsetsDirectional&) const = default;
};

// Either kind of insets, for settings that take both; resolved against the text direction.
struct EdgeInsetsGeometry {
  // Physical and directional sides are kept apart until resolve, since the direction is not known
  // when the value is built.
  double left = 0, top = 0, right = 0, bottom = 0, start = 0, end = 0;

  constexpr EdgeInsetsGeometry() = default;
  constexpr EdgeInsetsGeometry(EdgeInsets e) : left(e.left), top(e.top), right(e.right), bottom(e.bottom) {}
  constexpr EdgeInsetsGeometry(EdgeInsetsDirectional e) : top(e.top), bottom(e.bottom), start(e.start), end(e.end) {}

  constexpr EdgeInsets resolve(TextDirection direction) const {
    const bool rtl = direction == TextDirection::rtl;
    // Adds the directional part to the physical one: left 2 with start 8 gives left 10 in
    // left-to-right text, but left 2 and right 8 in right-to-left.
    return {left + (rtl ? end : start), top, right + (rtl ? start : end), bottom};
  }
  // Compares the unresolved fields, so left 8 and start 8 differ even where they resolve alike.
  constexpr bool operator==(const EdgeInsetsGeometry&) const = default;
};

}  // namespace ui
