// A rendered frame as the C interface hands it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane {
class FramePool;
}

struct orvane_frame_s {
  orvane_frame_s() = default;
  // Gives its pixels back to the pool it came from.
  ~orvane_frame_s();
  orvane_frame_s(const orvane_frame_s&) = delete;
  orvane_frame_s& operator=(const orvane_frame_s&) = delete;

  std::string metrics;
  std::unique_ptr<uint8_t[]> pixels;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  size_t capacity = 0;  // bytes of `pixels`, at least stride x height
  std::shared_ptr<orvane::FramePool> pool;
};

namespace orvane {

// A frame whose rows the caller fills; rows are padded to 32 bytes, the padding zeroed.
std::unique_ptr<orvane_frame_s> newFrame(int32_t width, int32_t height);

// The pixel buffers of one connection's frames: a frame the host releases gives its buffer back,
// and the next frame that fits in it takes it instead of a new one, whatever its shape: pages of
// mixed sizes shown one after another reuse the same few buffers.
class FramePool : public std::enable_shared_from_this<FramePool> {
 public:
  // Keeps up to `kept` free buffers.
  static std::shared_ptr<FramePool> create(size_t kept = 3) { return std::shared_ptr<FramePool>(new FramePool(kept)); }
  // As `newFrame`.
  std::unique_ptr<orvane_frame_s> take(int32_t width, int32_t height);
  // Any thread.
  void give(std::unique_ptr<uint8_t[]> pixels, size_t capacity);

 private:
  explicit FramePool(size_t kept) : _kept(kept) {}
  const size_t _kept;

  std::mutex _mutex;
  struct Buffer {
    size_t capacity;
    std::unique_ptr<uint8_t[]> pixels;
  };
  std::vector<Buffer> _free;  // newest last
};

}  // namespace orvane
