// The pixel size of an image read from its header only, without decoding it: PNG, JPEG, GIF, BMP,
// TIFF and JPEG 2000 (a JP2 file or a bare codestream). Nothing for other formats, truncated
// headers or nonsense sizes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace ui {

struct ImageSize {
  int width = 0;
  int height = 0;
  std::string_view format;  // "png", "jpeg", "gif", "bmp", "tiff", "jp2"
  bool operator==(const ImageSize&) const = default;
};

std::optional<ImageSize> readImageSize(std::span<const std::uint8_t> bytes);
// The size from the file's first bytes; nothing as well for a file that cannot be read.
std::optional<ImageSize> readImageFileSize(const std::filesystem::path& path);

}  // namespace ui
