// The pixel size of an image read from its header only, without decoding it: PNG, JPEG, GIF, BMP
// and TIFF. Nothing for other formats, truncated headers or nonsense sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ui {

struct ImageSize {
  int width = 0;
  int height = 0;
  std::string_view format;  // "png", "jpeg", "gif", "bmp", "tiff"
  bool operator==(const ImageSize&) const = default;
};

std::optional<ImageSize> readImageSize(std::span<const std::uint8_t> bytes);

}  // namespace ui
