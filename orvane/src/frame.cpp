#include "frame.h"

namespace orvane {

std::unique_ptr<orvane_frame_s> newFrame(int32_t width, int32_t height) {
  auto frame = std::make_unique<orvane_frame_s>();
  frame->width = width;
  frame->height = height;
  frame->stride = (width * 4 + 31) / 32 * 32;
  // Zeroed, so that the padding of each row, which the host copies too, is never uninitialised.
  frame->pixels.reset(new uint8_t[static_cast<size_t>(frame->stride) * static_cast<size_t>(height)]());
  return frame;
}

}  // namespace orvane
