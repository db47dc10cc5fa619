#include "frame.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

int32_t strideOf(int32_t width) { return (width * 4 + 31) / 32 * 32; }

size_t bytesOf(int32_t width, int32_t height) { return static_cast<size_t>(strideOf(width)) * static_cast<size_t>(height); }

// Pages of a frame's worth of fresh memory, touched one by one as drawing first reaches them, each
// cost a fault of their own, which is a good part of a first frame's time: they are made at once.
// Memory the heap had already is left as it is; a kernel without the request leaves all of it.
constexpr size_t kPopulatedFrom = size_t{1} << 20;

uintptr_t pageSize() {
  static const auto size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// The whole pages inside bytes..bytes+length.
void populate(uint8_t* bytes, size_t length) {
  const uintptr_t page = pageSize();
  const uintptr_t start = (reinterpret_cast<uintptr_t>(bytes) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + length) / page * page;
#ifdef MADV_POPULATE_WRITE
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}

// Rows are filled by the renderer; their padding, which the host copies too, is zeroed here.
void zeroPadding(orvane_frame_s& frame, int32_t y0, int32_t y1) {
  const size_t used = static_cast<size_t>(frame.width) * 4;
  if (static_cast<size_t>(frame.stride) <= used) return;
  for (int32_t y = y0; y < y1; ++y) {
    std::memset(frame.pixels.get() + static_cast<size_t>(y) * frame.stride + used, 0, frame.stride - used);
  }
}

// Rows per band of a frame prepared in parallel: a few hundred kilobytes.
int32_t bandRows(const orvane_frame_s& frame) {
  const auto stride = static_cast<size_t>(std::max(frame.stride, 1));
  return std::max<int32_t>(1, static_cast<int32_t>((size_t{256} << 10) / stride));
}

}  // namespace

orvane_frame_s::~orvane_frame_s() {
  if (pool && pixels) pool->give(std::move(pixels), capacity);
}

namespace orvane {

std::unique_ptr<orvane_frame_s> newFrame(int32_t width, int32_t height, bool prepare) {
  auto frame = std::make_unique<orvane_frame_s>();
  frame->width = width;
  frame->height = height;
  frame->stride = strideOf(width);
  frame->capacity = bytesOf(width, height);
  frame->pixels.reset(new uint8_t[frame->capacity]);
  if (prepare) prepareRows(*frame, 0, height);
  return frame;
}

void prepareRows(orvane_frame_s& frame, int32_t y0, int32_t y1) {
  uint8_t* first = frame.pixels.get() + static_cast<size_t>(y0) * frame.stride;
  const size_t length = static_cast<size_t>(y1 - y0) * frame.stride;
  if (frame.capacity >= kPopulatedFrom) {
    populate(first, length);
    // Made by the kernel, a page may still cost a fault at the first write from here, and on a
    // virtual machine that fault may cost as much as making it did.
    const uintptr_t page = pageSize();
    for (uintptr_t at = (reinterpret_cast<uintptr_t>(first) + page - 1) / page * page;
         at < reinterpret_cast<uintptr_t>(first) + length; at += page) {
      *reinterpret_cast<volatile uint8_t*>(at) = 0;
    }
  }
  zeroPadding(frame, y0, y1);
}

FramePreparation::FramePreparation(orvane_frame_s& frame)
    : _frame(frame), _rows(bandRows(frame)), _bands((frame.height + _rows - 1) / _rows) {}

void FramePreparation::work() {
  for (int band = _next++; band < _bands; band = _next++) {
    const int32_t y0 = band * _rows;
    prepareRows(_frame, y0, std::min(_frame.height, y0 + _rows));
    if (++_done == _bands) {
      std::lock_guard lock(_mutex);
      _ended.notify_all();
    }
  }
}

void FramePreparation::wait() {
  work();
  std::unique_lock lock(_mutex);
  _ended.wait(lock, [&] { return _done.load() == _bands; });
}

std::unique_ptr<orvane_frame_s> FramePool::take(int32_t width, int32_t height, bool* fresh) {
  const int32_t stride = strideOf(width);
  const size_t bytes = bytesOf(width, height);
  Buffer reused{0, nullptr};
  {
    std::lock_guard lock(_mutex);
    // The smallest that fits; one far larger than the frame is left for a frame of its size.
    auto best = _free.end();
    for (auto it = _free.begin(); it != _free.end(); ++it) {
      if (it->capacity >= bytes && it->capacity / 2 <= bytes && (best == _free.end() || it->capacity < best->capacity)) {
        best = it;
      }
    }
    if (best != _free.end()) {
      reused = std::move(*best);
      _free.erase(best);
    }
  }
  std::unique_ptr<orvane_frame_s> frame;
  const bool made = !reused.pixels;
  if (!made) {
    frame = std::make_unique<orvane_frame_s>();
    frame->width = width;
    frame->height = height;
    frame->stride = stride;
    frame->capacity = reused.capacity;
    frame->pixels = std::move(reused.pixels);
    // A frame of another width may have drawn where this one's padding lies.
    zeroPadding(*frame, 0, height);
  } else {
    frame = newFrame(width, height, fresh == nullptr);
  }
  if (fresh != nullptr) *fresh = made;
  frame->pool = shared_from_this();
  return frame;
}

void FramePool::give(std::unique_ptr<uint8_t[]> pixels, size_t capacity) {
  std::lock_guard lock(_mutex);
  _free.push_back({capacity, std::move(pixels)});
  if (_free.size() > _kept) _free.erase(_free.begin());
}

}  // namespace orvane
