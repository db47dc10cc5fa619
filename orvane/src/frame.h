// A rendered frame as the C interface hands it out.
#pragma once

#include <atomic>
#include <condition_variable>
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

// A frame whose rows the caller fills; rows are padded to 32 bytes, the padding zeroed. Unless
// `prepare`, rows are left for `prepareRows`, before anything else writes to them.
std::unique_ptr<orvane_frame_s> newFrame(int32_t width, int32_t height, bool prepare = true);

// Makes the memory of rows y0 to y1 of a fresh frame, and zeroes their padding.
void prepareRows(orvane_frame_s& frame, int32_t y0, int32_t y1);

// A fresh frame's rows, prepared in bands by every thread that works on it: its memory costs a
// fault every 4 KB, which on a virtual machine is much of a first frame's time, while the frame
// workers are idle as its display lists are made.
class FramePreparation {
 public:
  explicit FramePreparation(orvane_frame_s& frame);
  // Any thread: prepares bands until none is left.
  void work();
  // Works, then waits for the bands other threads took.
  void wait();

 private:
  orvane_frame_s& _frame;
  const int32_t _rows;
  const int _bands;
  std::atomic<int> _next{0};
  std::atomic<int> _done{0};
  std::mutex _mutex;
  std::condition_variable _ended;
};

// The pixel buffers of one connection's frames: a frame the host releases gives its buffer back,
// and the next frame that fits in it takes it instead of a new one, whatever its shape: pages of
// mixed sizes shown one after another reuse the same few buffers.
class FramePool : public std::enable_shared_from_this<FramePool> {
 public:
  // Keeps up to `kept` free buffers.
  static std::shared_ptr<FramePool> create(size_t kept = 3) { return std::shared_ptr<FramePool>(new FramePool(kept)); }
  // As `newFrame`; given `fresh`, a frame made for it is left for `prepareRows` and `fresh` says so.
  std::unique_ptr<orvane_frame_s> take(int32_t width, int32_t height, bool* fresh = nullptr);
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
