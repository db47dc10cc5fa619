// Page pictures as the image export writes them: unpremultiplied 8-bit pixels taken from a decoded
// image, turned by quarter turns, and encoded as JPEG (libjpeg) or PNG (libpng). Pure functions,
// safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/painting/image.h"

namespace vellora {

struct RasterImage {
  int width = 0, height = 0;
  int channels = 3;                  // 3: RGB, 4: RGBA
  std::vector<std::uint8_t> pixels;  // rows packed, top to bottom
};

// RGB for an opaque image, RGBA when it has transparency; empty for a null image.
RasterImage rasterOf(const ui::Image& image);
// Turned clockwise by `degrees` taken to the nearest quarter turn.
RasterImage rotateClockwise(const RasterImage& image, int degrees);
// Throw std::runtime_error when the library refuses. Transparency in a JPEG is laid on white.
std::vector<std::uint8_t> encodeJpeg(const RasterImage& image, int quality);
std::vector<std::uint8_t> encodePng(const RasterImage& image);

}  // namespace vellora
