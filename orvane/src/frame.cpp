#include "frame.h"

#include <cstring>

namespace orvane {

std::unique_ptr<orvane_frame_s> newFrame(int32_t width, int32_t height) {
  auto frame = std::make_unique<orvane_frame_s>();
  frame->width = width;
  frame->height = height;
  frame->stride = (width * 4 + 31) / 32 * 32;
  frame->pixels.reset(new uint8_t[static_cast<size_t>(frame->stride) * static_cast<size_t>(height)]);
  // Rows are filled by the renderer; their padding, which the host copies too, is zeroed here.
  const size_t used = static_cast<size_t>(width) * 4;
  if (static_cast<size_t>(frame->stride) > used) {
    for (int32_t y = 0; y < height; ++y) {
      std::memset(frame->pixels.get() + static_cast<size_t>(y) * frame->stride + used, 0, frame->stride - used);
    }
  }
  return frame;
}

}  // namespace orvane
