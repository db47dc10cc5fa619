/*
 * Builds the dimming and the corner marks as one stack the size of the outer rectangle. The crop
 * rectangle is first moved into the stack's own coordinates. That one moved rectangle then places
 * both the hole in the dimmed layer and the canvas of the marks, so the two stay aligned. The
 * marks are painted in coordinates local to the crop rectangle.
 */
#include "app/controls/crop_box.h"

#include "app/base/simple_canvas.h"
#include "toolkit/widgets/basic.h"

namespace vellora {

namespace {

// Two strokes along the edges at each corner, pointing into the rectangle; nothing is clamped, so
// a narrow rectangle shows overlapping marks.
void paintCropCorners(ui::Canvas& canvas, ui::Size size) {
  // The strokes are centred on the edges, so half of their width of 4 falls outside the rectangle.
  // The square cap adds 2 past each end, which fills the outer corner where two strokes meet.
  const ui::Paint paint{.color = CropBox::kMarkColor,
                        .style = ui::PaintingStyle::stroke,
                        .strokeWidth = CropBox::kMarkWidth,
                        .strokeCap = ui::StrokeCap::square};
  const double w = size.width, h = size.height, l = CropBox::kMarkLength;
  canvas.drawLine({0, 0}, {l, 0}, paint);
  canvas.drawLine({0, 0}, {0, l}, paint);
  canvas.drawLine({w, 0}, {w - l, 0}, paint);
  canvas.drawLine({w, 0}, {w, l}, paint);
  canvas.drawLine({0, h}, {l, h}, paint);
  canvas.drawLine({0, h}, {0, h - l}, paint);
  canvas.drawLine({w, h}, {w - l, h}, paint);
  canvas.drawLine({w, h}, {w, h - l}, paint);
}

}  // namespace

ui::WidgetRef CropBox::build(ui::BuildContext&) const {
  // With outer.left 100 and crop.left 130 the hole starts at 30.
  const ui::Rect crop = props.crop.shift({-props.outer.left, -props.outer.top});
  return ui::SizedBox(
      {.width = props.outer.width(),
       .height = props.outer.height(),
       .child = ui::Stack({.children = {ui::PositionedFill(ui::ClipRect({.clipRect = crop, .inverted = true, .child = ui::Container({.color = kDimColor})})),
                                        ui::Positioned({.left = crop.left,
                                                        .top = crop.top,
                                                        .width = crop.width(),
                                                        .height = crop.height(),
                                                        .child = SimpleCanvas({.width = crop.width(),
                                                                               .height = crop.height(),
                                                                               .paint = paintCropCorners})})}})});
}

}  // namespace vellora
