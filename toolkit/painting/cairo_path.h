// Internal to painting: replays a Path onto a Cairo context (included only by .cpp files).
#pragma once

#include <cairo.h>

#include "toolkit/painting/paint.h"

namespace ui {

void appendPath(cairo_t* cr, const Path& path);

}  // namespace ui
