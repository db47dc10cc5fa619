// Colour gradients, positioned by alignments relative to the rectangle they fill.
#pragma once

#include <variant>
#include <vector>

#include "toolkit/painting/alignment.h"
#include "toolkit/painting/color.h"

namespace ui {

struct LinearGradient {
  Alignment begin = Alignment::centerLeft();
  Alignment end = Alignment::centerRight();
  std::vector<Color> colors;
  std::vector<double> stops;  // empty: evenly spaced
  bool operator==(const LinearGradient&) const = default;
};

struct RadialGradient {
  Alignment center = Alignment::center();
  double radius = 0.5;  // a fraction of the shortest side of the rectangle
  std::vector<Color> colors;
  std::vector<double> stops;
  bool operator==(const RadialGradient&) const = default;
};

using Gradient = std::variant<LinearGradient, RadialGradient>;

}  // namespace ui
