// A point in a box given as fractions: (-1, -1) is the top left corner, (0, 0) the centre.
#pragma once

#include "toolkit/painting/geometry.h"

namespace ui {

struct Alignment {
  double x = 0, y = 0;

  static constexpr Alignment topLeft() { return {-1, -1}; }
  static constexpr Alignment topCenter() { return {0, -1}; }
  static constexpr Alignment topRight() { return {1, -1}; }
  static constexpr Alignment centerLeft() { return {-1, 0}; }
  static constexpr Alignment center() { return {0, 0}; }
  static constexpr Alignment centerRight() { return {1, 0}; }
  static constexpr Alignment bottomLeft() { return {-1, 1}; }
  static constexpr Alignment bottomCenter() { return {0, 1}; }
  static constexpr Alignment bottomRight() { return {1, 1}; }

  // Where a child of `child` size goes inside a box of `parent` size (the difference as an offset).
  constexpr Offset alongOffset(Offset freeSpace) const {
    return {freeSpace.dx / 2 + x * freeSpace.dx / 2, freeSpace.dy / 2 + y * freeSpace.dy / 2};
  }
  constexpr Offset withinRect(const Rect& r) const {
    return {r.left + (x + 1) / 2 * r.width(), r.top + (y + 1) / 2 * r.height()};
  }
  constexpr Rect inscribe(Size child, const Rect& r) const {
    Offset o = alongOffset({r.width() - child.width, r.height() - child.height});
    return Rect::fromLTWH(r.left + o.dx, r.top + o.dy, child.width, child.height);
  }
  constexpr bool operator==(const Alignment&) const = default;
};

}  // namespace ui
