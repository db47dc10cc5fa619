// JPEG encoding for images that the compress task re-encodes (MuPDF reads JPEG but cannot write it).
#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// Encodes 8-bit gray (components 1) or RGB (components 3) samples, rows `stride` bytes apart, at
// `quality` 1..100. Throws std::runtime_error when libjpeg refuses.
std::string encodeJpeg(const unsigned char* samples, int width, int height, int components, std::ptrdiff_t stride,
                       int quality);

}  // namespace orvane
