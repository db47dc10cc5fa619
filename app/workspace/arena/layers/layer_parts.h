// Parts shared by the document view's layers: a child laid at a rectangle of the view, and dashed
// outlines that the pointer passes through.
#pragma once

#include <optional>
#include <vector>

#include "app/base/geometry.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"

namespace vellora {

// Fixes both position and size, so the child must fill exactly this rectangle. The result belongs
// directly in a Stack; children that come and go between builds need a key to keep their state.
inline ui::WidgetRef placed(const Rect& rect, ui::WidgetRef child, ui::Key key = {}) {
  return ui::Positioned({.left = rect.left,
                         .top = rect.top,
                         .width = rect.width(),
                         .height = rect.height(),
                         .child = std::move(child),
                         .key = std::move(key)});
}

// Holds its own copy of the boxes, in view coordinates. New positions mean a new painter, which is
// compared with the old one.
class DashedOutlines final : public ui::CustomPainter {
public:
  DashedOutlines(std::vector<Rect> boxes, ui::Color color) : _boxes(std::move(boxes)), _color(color) {}
  void paint(ui::Canvas& canvas, ui::Size) override {
    for (const Rect& box : _boxes)
      canvas.drawRect(box, ui::Paint{.color = _color,
                                     .style = ui::PaintingStyle::stroke,
                                     .strokeWidth = 1,
                                     .strokeCap = ui::StrokeCap::butt,
                                     .strokeJoin = ui::StrokeJoin::miter,
                                     .dashes = {4, 4}});
  }
  bool shouldRepaint(const ui::CustomPainter& old) const override {
    // The cast relies on the toolkit comparing painters of the same class.
    const auto& o = static_cast<const DashedOutlines&>(old);
    return o._boxes != _boxes || !(o._color == _color);
  }
  // False at any point lets a press through, even one on a dash.
  std::optional<bool> hitTest(Offset) const override { return false; }

private:
  std::vector<Rect> _boxes;
  ui::Color _color;
};

}  // namespace vellora
