// A frame the engine rendered for its window, handed to the host to show.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/rendering/layer.h"

#include "toolkit/engine/window_state.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

struct RenderedFrame {
  std::shared_ptr<cairo_surface_t> surface;  // a Cairo ARGB32 image of metrics' pixel size
  WindowMetrics metrics;                     // what it was drawn for
  std::uint64_t number = 0;                  // 1 for the engine's first frame, then counting
  // What changed since the frame before, in pixels; empty when the whole frame is new.
  std::vector<PixelRect> damage;
};

}  // namespace ui
