// What a decorated box draws behind (or in front of) its child: fill, gradient, border, corner
// radii and shadows.
#pragma once

#include <optional>
#include <vector>

#include "toolkit/painting/border_radius.h"
#include "toolkit/painting/box_shadow.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/edge_insets.h"
#include "toolkit/painting/gradient.h"

namespace ui {

struct BorderSide {
  Color color = Colors::black;
  double width = 1;
  bool operator==(const BorderSide&) const = default;
};

// A border drawn inside the box's edge; all sides alike when rounded.
struct Border {
  std::optional<BorderSide> top, right, bottom, left;

  static Border all(Color color = Colors::black, double width = 1) {
    BorderSide s{color, width};
    return {s, s, s, s};
  }
  EdgeInsets dimensions() const {
    auto w = [](const std::optional<BorderSide>& s) { return s ? s->width : 0.0; };
    return {w(left), w(top), w(right), w(bottom)};
  }
  bool isUniform() const { return top == right && right == bottom && bottom == left; }
  bool operator==(const Border&) const = default;
};

enum class BoxShape { rectangle, circle };

struct BoxDecoration {
  std::optional<Color> color;
  std::optional<Gradient> gradient;
  std::optional<Border> border;
  std::optional<BorderRadius> borderRadius;
  std::vector<BoxShadow> boxShadow;
  BoxShape shape = BoxShape::rectangle;

  // The outline the decoration fills for a box at `rect`.
  Path outerPath(const Rect& rect) const;
  bool hitTest(Size size, Offset position) const;
  void paint(Canvas& canvas, const Rect& rect) const;
  bool operator==(const BoxDecoration&) const = default;
};

}  // namespace ui
