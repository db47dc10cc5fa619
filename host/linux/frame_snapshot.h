// Window snapshots from the module's own rendered frame.
#pragma once

#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace gui {

// Writes the image as a JPEG file (quality 0 to 1) through a temporary file; false when nothing
// was written.
bool WriteFrameAsJPEG(cairo_surface_t* surface, const std::string& path, float quality);

}  // namespace gui
