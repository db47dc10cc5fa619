// Decoding PNG (Cairo's reader) and JPEG (libjpeg) into images. Bad, truncated or oversized input
// gives a null image, never a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "toolkit/painting/image.h"

namespace ui {

enum class ImageFormat { unknown, png, jpeg };

// The format the bytes start like.
ImageFormat sniffImageFormat(std::span<const std::uint8_t> bytes);
Image decodeImage(std::span<const std::uint8_t> bytes);
Image decodeImageFile(const std::filesystem::path& path);

// Images larger than this many pixels are refused (a quarter gigabyte decoded).
constexpr std::uint64_t kMaxDecodedPixels = 64ull << 20;

}  // namespace ui
