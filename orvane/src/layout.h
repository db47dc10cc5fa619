// Where each page sits in the document view: 4/3 units per PDF point at zoom 1, a shadow margin
// around the paper, pages centred in one column, or in rows of two with the even page on the left.
#pragma once

#include <vector>

namespace orvane {

inline constexpr double kUnitsPerPoint = 4.0 / 3.0;
// The page rect is the paper grown by its shadow.
inline constexpr double kShadowLeft = 5, kShadowTop = 3, kShadowRight = 5, kShadowBottom = 7;
// Space between rows and around the whole column.
inline constexpr double kPageGap = 8;

struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  bool intersects(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

struct PageLayout {
  double width = 0, height = 0;
  std::vector<Rect> pages;  // rects with their shadow, document units
};

// `pointSizes` are the pages' widths and heights in PDF points, as displayed (rotation applied).
PageLayout layOutPages(const std::vector<std::pair<double, double>>& pointSizes, bool twoUp);

// The paper of a page rect.
Rect paperOf(const Rect& pageRect);

}  // namespace orvane
