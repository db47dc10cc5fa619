#include "frame.h"

#include <cstring>

namespace {

// The host holds a frame or two and the engine draws the next: a few buffers cover that.
constexpr size_t kPooledBuffers = 3;

int32_t strideOf(int32_t width) { return (width * 4 + 31) / 32 * 32; }

size_t bytesOf(int32_t width, int32_t height) { return static_cast<size_t>(strideOf(width)) * static_cast<size_t>(height); }

}  // namespace

orvane_frame_s::~orvane_frame_s() {
  if (pool && pixels) pool->give(std::move(pixels), stride, height);
}

namespace orvane {

std::unique_ptr<orvane_frame_s> newFrame(int32_t width, int32_t height) {
  auto frame = std::make_unique<orvane_frame_s>();
  frame->width = width;
  frame->height = height;
  frame->stride = strideOf(width);
  frame->pixels.reset(new uint8_t[bytesOf(width, height)]);
  // Rows are filled by the renderer; their padding, which the host copies too, is zeroed here.
  const size_t used = static_cast<size_t>(width) * 4;
  if (static_cast<size_t>(frame->stride) > used) {
    for (int32_t y = 0; y < height; ++y) {
      std::memset(frame->pixels.get() + static_cast<size_t>(y) * frame->stride + used, 0, frame->stride - used);
    }
  }
  return frame;
}

std::unique_ptr<orvane_frame_s> FramePool::take(int32_t width, int32_t height) {
  const int32_t stride = strideOf(width);
  std::unique_ptr<uint8_t[]> reused;
  {
    std::lock_guard lock(_mutex);
    for (auto it = _free.rbegin(); it != _free.rend(); ++it) {
      // The same rows, so the padding lies where it was zeroed.
      if (it->stride == stride && it->height == height) {
        reused = std::move(it->pixels);
        _free.erase(std::next(it).base());
        break;
      }
    }
  }
  std::unique_ptr<orvane_frame_s> frame;
  if (reused) {
    frame = std::make_unique<orvane_frame_s>();
    frame->width = width;
    frame->height = height;
    frame->stride = stride;
    frame->pixels = std::move(reused);
  } else {
    frame = newFrame(width, height);
  }
  frame->pool = shared_from_this();
  return frame;
}

void FramePool::give(std::unique_ptr<uint8_t[]> pixels, int32_t stride, int32_t height) {
  std::lock_guard lock(_mutex);
  _free.push_back({stride, height, std::move(pixels)});
  if (_free.size() > kPooledBuffers) _free.erase(_free.begin());
}

}  // namespace orvane
