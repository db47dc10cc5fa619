/*
 * Converts points, sizes and rectangles to and from JSON arrays and places a rectangle inside an
 * area. RandomShift centers first, then redraws each axis that has room through ShiftAxis, which
 * takes its random numbers from Rand.
 */
#include "host/gui/geometry.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "host/gui/facts.h"

namespace gui {

namespace {

bool IsNumberArray(const json& value, size_t count) {
  if (!value.is_array() || value.size() != count) return false;
  for (const auto& element : value) {
    if (!element.is_number()) return false;
  }
  return true;
}

// One axis of RandomShift: up to 11 draws; the last one stays even when it failed.
double ShiftAxis(double reference, double length, double areaStart, double areaLength) {
  double position = reference;
  for (int attempt = 1; attempt <= 11; ++attempt) {
    const double distance = Rand(100);
    const double coin = Rand(100);
    // With reference 100, length 400 and an area from 0 to 1000, distance 30 and coin 70 give 70,
    // which is accepted: 70 > 0 and 470 < 1000.
    position = coin < 50 ? reference + distance : reference - distance;
    // Touching an edge counts as a failure, and so does a move shorter than 20.
    const bool failed = position <= areaStart || position + length >= areaStart + areaLength ||
                        std::fabs(position - reference) < 20;
    if (!failed) break;
  }
  return position;
}

}  // namespace

Point Point::FromJSON(const json& value) {
  if (!value.is_array() || value.size() != 2) return {};
  return {value[0].get<double>(), value[1].get<double>()};
}

json Point::ToJSON() const { return json::array({x, y}); }

Size Size::FromJSON(const json& value) {
  if (!IsNumberArray(value, 2)) return {};
  return {value[0].get<double>(), value[1].get<double>()};
}

json Size::ToJSON() const { return json::array({width, height}); }

Rect Rect::FromJSON(const json& value) {
  if (!IsNumberArray(value, 4)) return {};
  return {value[0].get<double>(), value[1].get<double>(), value[2].get<double>(), value[3].get<double>()};
}

json Rect::ToJSON() const { return json::array({x, y, width, height}); }

// Width 800 in an area at 100 of width 1000 gives x = 200; width 1200 gives x = 0.
void Rect::CenterIn(const Rect& area) {
  x = area.x + (area.width - width) * 0.5;
  y = area.y + (area.height - height) * 0.5;
}

void Rect::RandomShift(const Point& point, const Rect& area) {
  // An axis without room keeps this centered position.
  CenterIn(area);
  if (area.width > width) x = ShiftAxis(point.x, width, area.x, area.width);
  if (area.height > height) y = ShiftAxis(point.y, height, area.y, area.height);
}

}  // namespace gui
