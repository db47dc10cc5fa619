// Page pictures as the image export writes them: the engine's 8-bit pixels, turned by quarter
// turns, and encoded as JPEG (libjpeg) or PNG (libpng). Pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vellora {

struct RasterImage {
  int width = 0, height = 0;
  int channels = 3;                  // 3: RGB, 4: RGBA
  std::vector<std::uint8_t> pixels;  // rows packed, top to bottom
};

// The pixels of a binary 8-bit PPM file (P6), as the engine writes a page for re-encoding: no
// compression to undo. Throws std::runtime_error for any other or a truncated file.
RasterImage readPpm(const std::filesystem::path& path);
// Turned clockwise by `degrees` taken to the nearest quarter turn.
RasterImage rotateClockwise(const RasterImage& image, int degrees);
// Throw std::runtime_error when the library refuses. Transparency in a JPEG is laid on white.
std::vector<std::uint8_t> encodeJpeg(const RasterImage& image, int quality);
std::vector<std::uint8_t> encodePng(const RasterImage& image);

}  // namespace vellora
