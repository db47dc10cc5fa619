// Strokes a dashed outline of a rectangle, rounded rectangle, circle or oval, such as the dashed
// frame around a selected element.
#pragma once

#include <vector>

#include "toolkit/rendering/clip.h"

namespace vellora {

enum class BorderType { Circle, RRect, Rect, Oval };

class DashPainter final : public ui::CustomPainter {
public:
  struct Props {
    double strokeWidth = 2;
    std::vector<double> dashPattern = {3, 1};  // drawn, skipped, drawn, ...
    ui::Color color = ui::Colors::black;
    BorderType borderType = BorderType::Rect;
    ui::Radius radius;
    ui::StrokeCap strokeCap = ui::StrokeCap::butt;
  };
  explicit DashPainter(Props props) : props(std::move(props)) {}
  const Props props;

  // The undashed outline of `type` within `size`.
  static ui::Path outline(BorderType type, ui::Radius radius, ui::Size size);

  void paint(ui::Canvas& canvas, ui::Size size) override;
  bool shouldRepaint(const ui::CustomPainter& old) const override;
};

}  // namespace vellora
