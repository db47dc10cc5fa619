// A rendered frame as the C interface hands it out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct orvane_frame_s {
  std::string metrics;
  std::unique_ptr<uint8_t[]> pixels;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

namespace orvane {

// A frame whose rows the caller fills; rows are padded to 32 bytes, the padding zeroed.
std::unique_ptr<orvane_frame_s> newFrame(int32_t width, int32_t height);

}  // namespace orvane
