// A point in a box given as fractions: (-1, -1) is the top left corner, (0, 0) the centre. A
// directional alignment counts from the start edge, which is the right one in right-to-left text.
#pragma once

#include "toolkit/painting/geometry.h"
#include "toolkit/painting/text_direction.h"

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

// -1 is the start edge, 1 the end edge.
struct AlignmentDirectional {
  double start = 0, y = 0;

  static constexpr AlignmentDirectional topStart() { return {-1, -1}; }
  static constexpr AlignmentDirectional topEnd() { return {1, -1}; }
  static constexpr AlignmentDirectional centerStart() { return {-1, 0}; }
  static constexpr AlignmentDirectional centerEnd() { return {1, 0}; }
  static constexpr AlignmentDirectional bottomStart() { return {-1, 1}; }
  static constexpr AlignmentDirectional bottomEnd() { return {1, 1}; }

  constexpr Alignment resolve(TextDirection direction) const {
    return {direction == TextDirection::rtl ? -start : start, y};
  }
  constexpr bool operator==(const AlignmentDirectional&) const = default;
};

// Either kind of alignment, for settings that take both; resolved against the text direction.
struct AlignmentGeometry {
  double x = 0, start = 0, y = 0;

  constexpr AlignmentGeometry() = default;
  constexpr AlignmentGeometry(Alignment a) : x(a.x), y(a.y) {}
  constexpr AlignmentGeometry(AlignmentDirectional a) : start(a.start), y(a.y) {}

  constexpr Alignment resolve(TextDirection direction) const {
    return {x + (direction == TextDirection::rtl ? -start : start), y};
  }
  constexpr bool operator==(const AlignmentGeometry&) const = default;
};

}  // namespace ui
