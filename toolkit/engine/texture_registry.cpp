/*
 * Holds the newest frame of each texture id, so that a host can publish and a painter can read
 * without copying pixels. Frames and announcements travel apart: publishFrame swaps the held
 * pointer under _mutex, while markFrameAvailable posts a task that calls the listeners on the
 * module loop. A host therefore publishes first and announces second, or views may repaint with
 * the older frame. _listeners has no lock, so subscribing and cancelling belong on that loop.
 */
#include "toolkit/engine/texture_registry.h"

#include <cstdlib>

namespace ui {

std::shared_ptr<const TextureFrame> TextureFrame::wrap(const std::uint8_t* pixels, int width, int height, int stride,
                                                       std::shared_ptr<const void> owner, bool opaque) {
  // Each row needs four bytes per pixel: a width of 100 takes a stride of at least 400, and
  // anything beyond that is padding.
  if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return nullptr;
  auto frame = std::make_shared<TextureFrame>();
  frame->pixels = pixels;
  frame->width = width;
  frame->height = height;
  frame->stride = stride;
  frame->owner = std::move(owner);
  frame->opaque = opaque;
  return frame;
}

std::shared_ptr<TextureFrame> TextureFrame::allocate(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const int stride = width * 4;
  auto buffer = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[static_cast<std::size_t>(stride) * height]());
  auto frame = std::make_shared<TextureFrame>();
  frame->pixels = buffer.get();
  frame->width = width;
  frame->height = height;
  frame->stride = stride;
  // The frame now keeps its own buffer alive; `pixels` is just a plain pointer into it.
  frame->owner = std::move(buffer);
  return frame;
}

TextureRegistry::TextureRegistry(EventLoop& moduleLoop) : _moduleLoop(moduleLoop.token()) {}

TextureId TextureRegistry::registerTexture() {
  std::lock_guard lock(_mutex);
  const TextureId id = _nextId++;
  _frames.emplace(id, nullptr);
  return id;
}

void TextureRegistry::unregisterTexture(TextureId id) {
  std::shared_ptr<const TextureFrame> released;  // dies outside the lock: its owner may do anything
  std::lock_guard lock(_mutex);
  auto it = _frames.find(id);
  if (it == _frames.end()) return;
  released = std::move(it->second);
  _frames.erase(it);
}

bool TextureRegistry::isRegistered(TextureId id) const {
  std::lock_guard lock(_mutex);
  return _frames.count(id) != 0;
}

bool TextureRegistry::publishFrame(TextureId id, std::shared_ptr<const TextureFrame> frame) {
  std::lock_guard lock(_mutex);
  auto it = _frames.find(id);
  if (it == _frames.end()) return false;
  std::swap(it->second, frame);  // the previous frame is released below, after the lock
  return true;
}

std::shared_ptr<const TextureFrame> TextureRegistry::frame(TextureId id) const {
  std::lock_guard lock(_mutex);
  auto it = _frames.find(id);
  return it == _frames.end() ? nullptr : it->second;
}

void TextureRegistry::markFrameAvailable(TextureId id) {
  auto token = _moduleLoop.lock();
  if (!token) return;
  // The task may run after the registry is destroyed, so it checks _alive before touching `this`.
  token->loop->postFromAnyThread([this, alive = std::weak_ptr<bool>(_alive), id] {
    auto a = alive.lock();
    if (a && *a) announce(id);
  });
}

void TextureRegistry::announce(TextureId id) {
  // The id may have been unregistered after the task was posted.
  if (!isRegistered(id)) return;
  auto listeners = _listeners;  // a listener may subscribe or cancel while it runs
  for (auto& [key, fn] : listeners) {
    // Skips a listener cancelled earlier in this round; one added meanwhile is not in the copy and
    // first hears the next announcement.
    if (_listeners.count(key)) fn(id);
  }
}

Subscription TextureRegistry::onFrameAvailable(std::function<void(TextureId)> listener) {
  const auto key = _nextListener++;
  _listeners.emplace(key, std::move(listener));
  return Subscription([this, alive = std::weak_ptr<bool>(_alive), key] {
    auto a = alive.lock();
    if (a && *a) _listeners.erase(key);
  });
}

}  // namespace ui
