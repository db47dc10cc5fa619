// Points, sizes and rectangles of the host, with their JSON array forms and window placement.
#pragma once

#include "host/gui/json.h"

namespace gui {

struct Point {
  double x = 0;
  double y = 0;

  // [x, y]; any other shape gives (0, 0). A non-number element is a JSON type error.
  static Point FromJSON(const json& value);
  json ToJSON() const;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;

  // [width, height] of two numbers; anything else gives (0, 0).
  static Size FromJSON(const json& value);
  json ToJSON() const;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // [x, y, width, height] of four numbers; anything else gives the zero rectangle.
  static Rect FromJSON(const json& value);
  json ToJSON() const;

  Point origin() const { return {x, y}; }
  Size size() const { return {width, height}; }

  // Keeps the size, centers the origin in `area` (negative offsets when larger; nothing clipped).
  void CenterIn(const Rect& area);
  // Centers in `area`, then moves each axis that has room by 20 to 99 units away from `point`.
  void RandomShift(const Point& point, const Rect& area);

  bool operator==(const Rect&) const = default;
};

}  // namespace gui
