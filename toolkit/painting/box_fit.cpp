/*
 * Works out which part of a picture is shown and how large, then paints it. applyBoxFit deals in
 * sizes alone; paintImage converts pixels to logical units for it, converts the answer back, and
 * lets the alignment place both rectangles.
 */
#include "toolkit/painting/box_fit.h"

#include <algorithm>

namespace ui {

FittedSizes applyBoxFit(BoxFit fit, Size input, Size output) {
  // Guards the divisions below; paintImage sees the empty sizes and draws nothing.
  if (input.isEmpty() || output.isEmpty()) return {};
  const double inputAspect = input.width / input.height;
  const double outputAspect = output.width / output.height;
  Size source = input, destination = output;
  switch (fit) {
    case BoxFit::fill:
      break;
    case BoxFit::contain:
    case BoxFit::scaleDown:
      // A 200 x 100 picture in a 100 x 100 box has aspect 2 against 1, so it is drawn at 100 x 50.
      destination = outputAspect > inputAspect ? Size{input.width * output.height / input.height, output.height}
                                               : Size{output.width, input.height * output.width / input.width};
      // Both sides share one factor, so comparing widths is enough to detect enlargement.
      if (fit == BoxFit::scaleDown && destination.width > input.width) destination = input;
      break;
    case BoxFit::cover:
      // The same picture now gives up width instead: a 100 x 100 part of it fills the box.
      source = outputAspect > inputAspect ? Size{input.width, input.width * output.height / output.width}
                                          : Size{input.height * output.width / output.height, input.height};
      break;
    case BoxFit::fitWidth:
      // In a box wider in proportion than the picture this equals cover, otherwise contain;
      // fitHeight is the reverse.
      if (outputAspect > inputAspect) {
        source = {input.width, input.width * output.height / output.width};
      } else {
        destination = {output.width, input.height * output.width / input.width};
      }
      break;
    case BoxFit::fitHeight:
      if (outputAspect > inputAspect) {
        destination = {input.width * output.height / input.height, output.height};
      } else {
        source = {input.height * output.width / output.height, input.height};
      }
      break;
    case BoxFit::none:
      source = {std::min(input.width, output.width), std::min(input.height, output.height)};
      destination = source;
      break;
  }
  return {source, destination};
}

void paintImage(Canvas& canvas, const Rect& rect, const Image& image, BoxFit fit, Alignment alignment, double scale,
                double opacity, FilterQuality quality) {
  if (!image || rect.isEmpty() || scale <= 0) return;
  const Size pixels{double(image.width()), double(image.height())};
  const FittedSizes fitted = applyBoxFit(fit, {pixels.width / scale, pixels.height / scale}, rect.size());
  if (fitted.source.isEmpty() || fitted.destination.isEmpty()) return;
  // Back to pixels: at scale 2, a source of 100 x 50 units is 200 x 100 pixels.
  const Size sourcePixels{fitted.source.width * scale, fitted.source.height * scale};
  const Rect destination = alignment.inscribe(fitted.destination, rect);
  // The same alignment picks the part that is kept, so a top-aligned cover loses its bottom.
  const Rect source = alignment.inscribe(sourcePixels, Rect::fromOffsetSize({}, pixels));
  canvas.save();
  canvas.clipRect(rect);
  canvas.drawImageRect(image, source, destination, quality, opacity);
  canvas.restore();
}

}  // namespace ui
