/*
 * Turns page sizes in points into page rects in document units, filling rows from the top down
 * under one common width.
 */
#include "layout.h"

#include <algorithm>

namespace orvane {

namespace {

// A page of 612 by 792 points gives 816 by 1056 units of paper, so 826 by 1066 with its shadow.
std::pair<double, double> outerSize(const std::pair<double, double>& points) {
  return {points.first * kUnitsPerPoint + kShadowLeft + kShadowRight,
          points.second * kUnitsPerPoint + kShadowTop + kShadowBottom};
}

}  // namespace

Rect paperOf(const Rect& r) {
  return {r.x0 + kShadowLeft, r.y0 + kShadowTop, r.x1 - kShadowRight, r.y1 - kShadowBottom};
}

PageLayout layOutPages(const std::vector<std::pair<double, double>>& pointSizes, bool twoUp) {
  PageLayout layout;
  layout.pages.resize(pointSizes.size());
  const size_t perRow = twoUp ? 2 : 1;
  double widest = 0;
  for (const auto& size : pointSizes) widest = std::max(widest, outerSize(size).first);
  // In two-up view the spine sits in the middle, so both columns are as wide as the widest page.
  layout.width = twoUp ? 2 * widest + kPageGap : widest;
  const double centre = layout.width / 2;
  double top = kPageGap;
  for (size_t row = 0; row * perRow < pointSizes.size(); ++row) {
    double rowHeight = 0;
    // The page count caps the row, so an odd last page in two-up stands alone on the left.
    for (size_t i = row * perRow; i < std::min(pointSizes.size(), (row + 1) * perRow); ++i) {
      auto [w, h] = outerSize(pointSizes[i]);
      double x = 0;
      if (!twoUp) x = (layout.width - w) / 2;
      else if (i % 2 == 0) x = centre - kPageGap / 2 - w;
      else x = centre + kPageGap / 2;
      layout.pages[i] = {x, top, x + w, top + h};
      rowHeight = std::max(rowHeight, h);
    }
    top += rowHeight + kPageGap;
  }
  // With pages, top already holds the gap below the last row; without any, that lone first gap
  // must not count.
  layout.height = pointSizes.empty() ? 0 : top;
  return layout;
}

}  // namespace orvane
