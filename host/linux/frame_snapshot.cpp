/*
 * Encodes a cairo image surface as JPEG in memory and then writes it to a path. Returns false for
 * a null, non-image or empty surface and for a failed conversion, encoding or write; encoding and
 * write errors are also logged.
 */
#include "host/linux/frame_snapshot.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>

#include "host/gui/log.h"

namespace gui {

bool WriteFrameAsJPEG(cairo_surface_t* surface, const std::string& path, float quality) {
  if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  if (width <= 0 || height <= 0) return false;
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, width, height);
  if (pixbuf == nullptr) return false;
  // The encoder takes its quality as text from 0 to 100: 0.85 gives "85", and 1.2 is clamped from
  // 120 to "100".
  const int percent = std::clamp(static_cast<int>(std::lround(quality * 100)), 0, 100);
  const std::string quality_text = std::to_string(percent);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool encoded = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality",
                                                 quality_text.c_str(), nullptr);
  g_object_unref(pixbuf);
  bool written = false;
  if (encoded) {
    // g_file_set_contents writes a temporary file and renames it over the target.
    written = g_file_set_contents(path.c_str(), buffer, static_cast<gssize>(size), &error);
  }
  if (error != nullptr) {
    Log(std::string("[WindowImpl] snapshot failed: ") + error->message);
    g_error_free(error);
  }
  // Still null when encoding failed, which g_free accepts.
  g_free(buffer);
  return written;
}

}  // namespace gui
