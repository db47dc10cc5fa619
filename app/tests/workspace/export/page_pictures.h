// Pictures of pages as the scripted engine draws them for the image export: red on the left half,
// blue on the right, so that a turn shows where the page's left went.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/workspace/export/image_encoding.h"
#include "toolkit/base/json.h"

namespace vellora::testing {

inline RasterImage halves(int width, int height) {
  RasterImage image{.width = width, .height = height, .channels = 3, .pixels = {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool left = x < width / 2;
      image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(left ? 255 : 0), 0,
                                               static_cast<std::uint8_t>(left ? 0 : 255)});
    }
  }
  return image;
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ppmOf(const RasterImage& image, std::string_view header) {
  std::string bytes(header);
  bytes.append(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
  return bytes;
}

// Answers a "/Thumb.Load" request: the page's picture of the asked size at its output, as a PNG or
// the bare PPM pixels asked for.
inline void drawPage(const ui::Json& request) {
  const int width = static_cast<int>(request["width"].asInt()), height = static_cast<int>(request["height"].asInt());
  const RasterImage image = halves(width, height);
  if (request["format"].isString() && request["format"].asString() == "ppm") {
    writeFile(request["output"].asString(),
              ppmOf(image, "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n"));
  } else {
    const std::vector<std::uint8_t> png = encodePng(image);
    writeFile(request["output"].asString(), std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  }
}

}  // namespace vellora::testing
