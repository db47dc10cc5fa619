/*
 * Strokes one of four outlines, sized to the painted area, with the dash pattern handed to the
 * canvas through the paint. An empty pattern is let through, while an unusable one draws nothing.
 * The properties are constant, so a change means a new painter, which is compared with the old one
 * field by field.
 */
#include "app/base/dash_painter.h"

#include <algorithm>
#include <numeric>

namespace vellora {

ui::Path DashPainter::outline(BorderType type, ui::Radius radius, ui::Size size) {
  const ui::Rect box = ui::Rect::fromLTWH(0, 0, size.width, size.height);
  ui::Path path;
  switch (type) {
    case BorderType::Rect: path.addRect(box); break;
    case BorderType::RRect: path.addRRect(ui::RRect::fromRectAndRadius(box, radius)); break;
    case BorderType::Oval: path.addOval(box); break;
    case BorderType::Circle: {
      // The largest centred square holds the circle: a size of 100 by 60 gives s = 60, left = 20,
      // top = 0 and a corner radius of 30.
      const double s = std::min(size.width, size.height);
      const ui::Rect square = ui::Rect::fromLTWH((size.width - s) / 2, (size.height - s) / 2, s, s);
      path.addRRect(ui::RRect::fromRectAndRadius(square, ui::Radius::circular(s / 2)));
      break;
    }
  }
  return path;
}

void DashPainter::paint(ui::Canvas& canvas, ui::Size size) {
  const auto& pattern = props.dashPattern;
  // A pattern with a negative length or nothing to walk along would never advance.
  const bool valid = std::none_of(pattern.begin(), pattern.end(), [](double d) { return !(d >= 0); }) &&
                     std::accumulate(pattern.begin(), pattern.end(), 0.0) > 0;
  // The empty pattern needs its own test because its sum of 0 makes it count as not valid. A NaN
  // length is refused too, since it fails d >= 0.
  if (!pattern.empty() && !valid) return;
  canvas.drawPath(outline(props.borderType, props.radius, size),
                  ui::Paint{.color = props.color,
                            .style = ui::PaintingStyle::stroke,
                            .strokeWidth = props.strokeWidth,
                            .strokeCap = props.strokeCap,
                            .dashes = pattern});
}

bool DashPainter::shouldRepaint(const ui::CustomPainter& old) const {
  // The cast is unchecked, so the old painter must be a DashPainter as well.
  const auto& o = static_cast<const DashPainter&>(old).props;
  return o.strokeWidth != props.strokeWidth || o.dashPattern != props.dashPattern || o.color != props.color ||
         o.borderType != props.borderType || o.radius != props.radius || o.strokeCap != props.strokeCap;
}

}  // namespace vellora
