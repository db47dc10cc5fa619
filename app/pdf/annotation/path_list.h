// Strokes normalised to the origin of a rectangle, with that rectangle's size: how ink is committed
// and how saved signatures keep their strokes (as texts "x,y").
#pragma once

#include <string>
#include <vector>

#include "app/base/geometry.h"
#include "toolkit/base/json.h"

namespace vellora {

using Stroke = std::vector<Offset>;

class PathList {
public:
  PathList() = default;
  PathList(std::vector<Stroke> strokes, Size size) : strokes(std::move(strokes)), size(size) {}

  // Every point taken relative to `rect`'s top-left corner; the rect defaults to the strokes' own
  // bounding box.
  static PathList fromRawPointsList(const std::vector<Stroke>& strokes);
  static PathList fromRawPointsList(const std::vector<Stroke>& strokes, const Rect& rect);
  // The saved text form: unreadable points are skipped and strokes left empty dropped.
  static PathList unpack(const ui::Json& list);
  ui::Json pack() const;

  // The points stretched from `size` onto `rect`, each axis on its own, as "InkList" holds them;
  // an axis without extent is not scaled and is centred in the rect.
  ui::Json buildInkList(const Rect& rect) const;

  // The smallest rectangle holding every point; the zero rectangle without points.
  static Rect calculateBoundingBox(const std::vector<Stroke>& strokes);
  std::string toString() const;

  std::vector<Stroke> strokes;
  Size size;
};

}  // namespace vellora
