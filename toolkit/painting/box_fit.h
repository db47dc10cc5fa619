// How a picture of one size is fitted into a box of another.
#pragma once

#include "toolkit/painting/alignment.h"
#include "toolkit/painting/canvas.h"

namespace ui {

enum class BoxFit {
  fill,       // stretched to the box, proportions lost
  contain,    // as large as possible while wholly inside
  cover,      // as small as possible while covering the box, cut at the edges
  fitWidth,   // the full width, cut or with room above and below
  fitHeight,  // the full height, cut or with room at the sides
  none,       // at its own size, cut at the box
  scaleDown,  // like contain, but never larger than its own size
};

struct FittedSizes {
  Size source;       // the part of the picture shown (in the picture's units)
  Size destination;  // where it is drawn, inside the box
};

FittedSizes applyBoxFit(BoxFit fit, Size input, Size output);

// Paints `image` into `rect`: `scale` image pixels make one logical unit; the part shown and its
// place follow `fit` and `alignment`; nothing is drawn outside `rect`.
void paintImage(Canvas& canvas, const Rect& rect, const Image& image, BoxFit fit, Alignment alignment = Alignment::center(),
                double scale = 1, double opacity = 1, FilterQuality quality = FilterQuality::low);

}  // namespace ui
