// A decoded raster image (premultiplied ARGB in a Cairo image surface), shared cheaply.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "toolkit/painting/color.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Image {
public:
  Image() = default;
  // Takes one reference on `surface` (an image surface).
  static Image adopt(cairo_surface_t* surface);
  static Image blank(int width, int height, Color fill = Colors::transparent);
  // Null image when the file or bytes are not a readable PNG.
  static Image fromPngFile(const std::filesystem::path& path);
  static Image fromPngBytes(std::span<const std::uint8_t> bytes);

  explicit operator bool() const { return static_cast<bool>(_surface); }
  int width() const;
  int height() const;
  cairo_surface_t* surface() const { return _surface.get(); }
  // Whether anyone else holds this image's surface (a copy of the image or a Cairo reference).
  bool isShared() const;
  // The unpremultiplied colour of one pixel (transparent when outside).
  Color pixel(int x, int y) const;
  // Throws std::runtime_error when the file cannot be written.
  void writePng(const std::filesystem::path& path) const;

private:
  std::shared_ptr<cairo_surface_t> _surface;
};

}  // namespace ui
