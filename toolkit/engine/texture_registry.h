// External textures of one engine: the host registers an id, publishes the newest frame for it and
// announces it; the module's texture views paint the newest frame and repaint when announced.
// Frames are shared, not copied: the host wraps its pixels and keeps them alive through `owner`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "toolkit/base/event_loop.h"
#include "toolkit/base/subscription.h"

namespace ui {

using TextureId = std::int64_t;

struct TextureFrame {
  const std::uint8_t* pixels = nullptr;  // BGRA, premultiplied alpha, rows `stride` bytes apart
  int width = 0;
  int height = 0;
  int stride = 0;
  std::shared_ptr<const void> owner;  // keeps `pixels` alive as long as the frame is used
  bool opaque = false;                // every pixel's alpha is full: what lies under it never shows

  // A frame over pixels someone else owns; null when the geometry does not fit in the buffer.
  static std::shared_ptr<const TextureFrame> wrap(const std::uint8_t* pixels, int width, int height, int stride,
                                                  std::shared_ptr<const void> owner, bool opaque = false);
  // A frame with its own zeroed pixels (tests, and hosts that must copy).
  static std::shared_ptr<TextureFrame> allocate(int width, int height);
  std::uint8_t* mutablePixels() const { return const_cast<std::uint8_t*>(pixels); }
};

class TextureRegistry {
public:
  // Announcements run as tasks on `moduleLoop`.
  explicit TextureRegistry(EventLoop& moduleLoop);
  ~TextureRegistry() { *_alive = false; }
  TextureRegistry(const TextureRegistry&) = delete;
  TextureRegistry& operator=(const TextureRegistry&) = delete;

  // A new id, unique within this registry (1, 2, ...).
  TextureId registerTexture();
  // Forgets the id and releases its frame; later calls for it do nothing.
  void unregisterTexture(TextureId id);
  bool isRegistered(TextureId id) const;

  // Holds `frame` as the newest of `id`, releasing the previous one. False for an unknown id.
  // Thread-safe, like `frame` and `markFrameAvailable`.
  bool publishFrame(TextureId id, std::shared_ptr<const TextureFrame> frame);
  // Tells the module that `id` has something new to show (the held frame may be the same).
  void markFrameAvailable(TextureId id);
  std::shared_ptr<const TextureFrame> frame(TextureId id) const;

  // Module side: `listener` hears every announcement of a registered id, on the module loop.
  Subscription onFrameAvailable(std::function<void(TextureId)> listener);

private:
  void announce(TextureId id);

  mutable std::mutex _mutex;
  std::map<TextureId, std::shared_ptr<const TextureFrame>> _frames;  // guarded by _mutex
  TextureId _nextId = 1;                                               // guarded by _mutex
  std::weak_ptr<LoopToken> _moduleLoop;
  std::map<std::uint64_t, std::function<void(TextureId)>> _listeners;
  std::uint64_t _nextListener = 1;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace ui
