// Encoding images to PNG (Cairo's writer) and JPEG (libjpeg), in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/painting/image.h"

namespace ui {

// Empty for a null image.
std::vector<std::uint8_t> encodePng(const Image& image);
// Baseline JPEG of the image over white (JPEG has no transparency); `quality` from 1 to 100.
// Empty for a null image.
std::vector<std::uint8_t> encodeJpeg(const Image& image, int quality = 90);

}  // namespace ui
