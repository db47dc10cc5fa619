/*
 * Paints a box's decoration from back to front: shadows, colour, gradient, then border. One helper
 * derives the outline, and painting, hit testing and outerPath share it, so the area that reacts
 * matches the area that is filled.
 */
#include "toolkit/painting/box_decoration.h"

namespace ui {

namespace {
RRect outerRRect(const BoxDecoration& d, const Rect& rect) {
  if (d.shape == BoxShape::circle) {
    // A 100 x 60 box gives a centred circle of radius 30; `borderRadius` is ignored for circles.
    double r = std::min(rect.width(), rect.height()) / 2;
    return RRect::fromRectAndRadius(Rect::fromCircle(rect.center(), r), Radius::circular(r));
  }
  return d.borderRadius ? d.borderRadius->toRRect(rect) : RRect{rect};
}
}  // namespace

Path BoxDecoration::outerPath(const Rect& rect) const {
  Path p;
  p.addRRect(outerRRect(*this, rect));
  return p;
}

bool BoxDecoration::hitTest(Size size, Offset position) const {
  // The box is placed at the origin, so `position` counts from its top left corner.
  return outerRRect(*this, Rect::fromOffsetSize({}, size)).contains(position);
}

void BoxDecoration::paint(Canvas& canvas, const Rect& rect) const {
  RRect shape = outerRRect(*this, rect);
  for (const auto& s : boxShadow) canvas.drawShadow(shape, s);
  if (color) canvas.drawRRect(shape, Paint{.color = *color});
  if (gradient) canvas.drawRRect(shape, Paint{.gradient = gradient, .shaderRect = rect});
  if (!border) return;
  const Border& b = *border;
  // A border with no sides at all is uniform too; testing `top` keeps it from being dereferenced,
  // and the strips below then draw nothing.
  if (b.isUniform() && b.top) {
    // A uniform border is the ring between the outline and the outline inset by its width.
    double w = b.top->width;
    if (w > 0) canvas.drawDRRect(shape, shape.deflate(w), Paint{.color = b.top->color});
    return;
  }
  // Sides of different widths or colours: each side a trapezoid-free strip (square corners).
  EdgeInsets d = b.dimensions();
  auto strip = [&](const std::optional<BorderSide>& side, Rect r) {
    if (side && side->width > 0) canvas.drawRect(r, Paint{.color = side->color});
  };
  // Top and bottom take the full width with the corners; left and right fit between them, so
  // translucent sides do not overlap there.
  strip(b.top, Rect{rect.left, rect.top, rect.right, rect.top + d.top});
  strip(b.bottom, Rect{rect.left, rect.bottom - d.bottom, rect.right, rect.bottom});
  strip(b.left, Rect{rect.left, rect.top + d.top, rect.left + d.left, rect.bottom - d.bottom});
  strip(b.right, Rect{rect.right - d.right, rect.top + d.top, rect.right, rect.bottom - d.bottom});
}

}  // namespace ui
