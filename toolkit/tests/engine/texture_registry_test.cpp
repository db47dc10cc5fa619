/*
 * Checks how frames are stored, replaced and announced by id, and who keeps their pixels alive.
 * Publishing swaps the frame held for an id, while announcing is a separate step that goes through
 * the event loop, so listeners hear nothing until the loop runs. Ownership is observed through
 * weak pointers and use counts. The loop is virtual, which lets each test decide exactly when
 * queued announcements are delivered.
 */
#include "toolkit/engine/texture_registry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ui {
namespace {

class TextureRegistryTest : public ::testing::Test {
protected:
  // Declared before the registry, which refers to it: the loop is built first and destroyed last.
  std::unique_ptr<EventLoop> loop = EventLoop::createVirtual();
  TextureRegistry registry{*loop};
};

TEST_F(TextureRegistryTest, IdsAreNewAndFramesReplaceEachOther) {
  const TextureId a = registry.registerTexture();
  const TextureId b = registry.registerTexture();
  EXPECT_NE(a, b);
  EXPECT_EQ(registry.frame(a), nullptr) << "no frame before the first publish";

  auto first = TextureFrame::allocate(4, 2);
  auto second = TextureFrame::allocate(4, 2);
  std::weak_ptr<const TextureFrame> firstWeak = first;
  // Moving the frame in leaves the registry with the only strong reference, without which the weak
  // pointer could not expire on replacement.
  EXPECT_TRUE(registry.publishFrame(a, std::move(first)));
  EXPECT_TRUE(registry.publishFrame(a, second));
  EXPECT_TRUE(firstWeak.expired()) << "the replaced frame is released";
  EXPECT_EQ(registry.frame(a), second);
  EXPECT_EQ(registry.frame(b), nullptr);

  registry.unregisterTexture(a);
  EXPECT_FALSE(registry.isRegistered(a));
  EXPECT_EQ(registry.frame(a), nullptr);
  EXPECT_FALSE(registry.publishFrame(a, second)) << "a forgotten id takes no frames";
  // Only the test's own pointer is left: unregistering dropped the registry's reference, and the
  // refused publish kept none.
  EXPECT_EQ(second.use_count(), 1);
}

TEST_F(TextureRegistryTest, WrappedFramesShareTheHostsPixels) {
  // Three rows of 64 bytes, of which 10 * 4 = 40 hold pixels and the other 24 are padding.
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(64 * 3, 0x7f);
  auto frame = TextureFrame::wrap(pixels->data(), 10, 3, 64, pixels);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->pixels, pixels->data()) << "no copy";
  EXPECT_EQ(frame->stride, 64);
  std::weak_ptr<std::vector<std::uint8_t>> weak = pixels;
  // From here the frame's owner reference is all that holds the buffer.
  pixels.reset();
  EXPECT_FALSE(weak.expired()) << "the frame keeps the pixels alive";
  frame.reset();
  EXPECT_TRUE(weak.expired());

  std::uint8_t byte = 0;
  // Ten pixels of 4 bytes need 40 bytes a row, so 39 is one too few. The single byte is never
  // meant to be read: wrap must refuse on the numbers alone.
  EXPECT_EQ(TextureFrame::wrap(&byte, 10, 3, 39, nullptr), nullptr) << "stride below width * 4";
  EXPECT_EQ(TextureFrame::wrap(nullptr, 10, 3, 40, nullptr), nullptr);
  EXPECT_EQ(TextureFrame::wrap(&byte, 0, 3, 40, nullptr), nullptr);
}

TEST_F(TextureRegistryTest, AnnouncementsReachListenersOnTheModuleLoop) {
  const TextureId id = registry.registerTexture();
  std::vector<TextureId> heard;
  auto subscription = registry.onFrameAvailable([&](TextureId t) { heard.push_back(t); });

  // From another thread, as an engine's worker might.
  std::thread worker([&] {
    registry.publishFrame(id, TextureFrame::allocate(2, 2));
    registry.markFrameAvailable(id);
  });
  // Joining first means the announcement has already been made when heard is checked, so an empty
  // list shows it is waiting in the loop.
  worker.join();
  EXPECT_TRUE(heard.empty()) << "announced on the loop, not on the caller's thread";
  loop->runUntilIdle();
  EXPECT_EQ(heard, std::vector<TextureId>{id});

  registry.markFrameAvailable(id);
  // Unregistered while its announcement is still queued, so being registered has to count at
  // delivery and not just when the announcement was made.
  registry.unregisterTexture(id);
  registry.markFrameAvailable(999);
  loop->runUntilIdle();
  EXPECT_EQ(heard.size(), 1u) << "nothing for ids that are gone or never were";

  const TextureId other = registry.registerTexture();
  subscription.cancel();
  registry.markFrameAvailable(other);
  loop->runUntilIdle();
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(TextureRegistryTest, AnAnnouncementAfterTheRegistryIsGoneIsDropped) {
  auto local = std::make_unique<TextureRegistry>(*loop);
  const TextureId id = local->registerTexture();
  int heard = 0;
  auto subscription = local->onFrameAvailable([&](TextureId) { ++heard; });
  local->markFrameAvailable(id);
  // The announcement is still in the loop, which outlives this registry, so the queued work must
  // not touch the registry when it runs.
  local.reset();
  loop->runUntilIdle();
  EXPECT_EQ(heard, 0);
  subscription.cancel();  // harmless after the registry
}

}  // namespace
}  // namespace ui
