// Engine connections against the real engine stand-in: creation, relaying both ways, frames in the
// texture registry with their metrics forwarded, and the close sequence.
#include <glib.h>
#include <gtest/gtest.h>
#include <orvane.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/gui/tests/support/fake_platform.h"
#include "orvane/src/frame.h"  // frames as the engine makes them, to hand one over directly
#include "host/gui/tests/support/host_test.h"
#include "host/gui/tests/support/test_pdf.h"
#include "host/gui/texture_connection.h"
#include "toolkit/engine/binary_messenger.h"
#include "toolkit/engine/texture_registry.h"

namespace gui::testing {
namespace {

// Set by the shutdown callback, which is a lambda without captures and so needs a flag outside the
// fixture. The fixture's destructor resets it before each shutdown.
bool engine_down = false;

// Returning G_SOURCE_CONTINUE keeps the timer alive; a source removed after its first tick could
// leave PumpUntil blocked in the main context.
gboolean KeepTicking(gpointer /*data*/) { return G_SOURCE_CONTINUE; }

// The pixel near the top left corner, outside the pages, as 0xAARRGGBB.
std::uint32_t Background(const ui::TextureFrame& frame) {
  // Row 2, column 2, at 4 bytes a pixel. Rows are stepped by stride, which may be larger than the
  // width times 4.
  const std::uint8_t* p = frame.pixels + 2 * frame.stride + 2 * 4;
  // The bytes lie in memory as blue, green, red, alpha: e0 e0 e0 ff gives 0xffe0e0e0. Widening
  // before the shift keeps an alpha of 255 from overflowing a signed int.
  return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// Owns its connections the way a window does.
struct Owner : PDFConnection::Delegate {
  std::vector<std::unique_ptr<PDFConnection>> connections;
  int closed = 0;
  std::vector<std::pair<PDFConnection*, std::string>> cursors;
  void OnConnectionClosed(PDFConnection* connection) override {
    ++closed;
    // Destroys the connection from inside its own callback, so neither the caller nor a test may
    // use it afterwards. Tests that need its id later copy it first.
    std::erase_if(connections, [connection](const auto& owned) { return owned.get() == connection; });
  }
  void OnConnectionSetCursor(PDFConnection* connection, const std::string& name) override {
    cursors.emplace_back(connection, name);
  }
};

// Gives each test its own engine run, messenger pair and texture registry. Engine callbacks arrive
// on a private main context, and the queues move only when PumpUntil or RunQueues drives them,
// which lets a test decide what has happened so far.
class ConnectionTest : public ::testing::Test {
protected:
  ConnectionTest() {
    ORVANE_StartOnContext("", nullptr, nullptr, context);
    ORVANE_SetTesting(1);
    WriteTestPDF(dir.path() / "doc.pdf", {{200, 100, 0}, {200, 100, 0}});
  }
  ~ConnectionTest() override {
    // Connections go first, while the engine still runs. Shutdown reports through the context, so
    // that has to be pumped until the flag is set, then emptied without blocking, and only then
    // released.
    owner.connections.clear();
    engine_down = false;
    ORVANE_Shutdown([] { engine_down = true; });
    EXPECT_TRUE(PumpUntil([] { return engine_down; }));
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_unref(context);
  }

  // Runs the engine's callbacks, the main queue and both ends of the channels until `done`.
  template <typename Done>
  bool PumpUntil(Done done) {
    // Returns false after 20 seconds, so a message that never comes fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The iteration below blocks until some source is ready. This timer wakes it about every 5 ms,
    // because work on the other three queues would not wake the context.
    GSource* tick = g_timeout_source_new(5);
    g_source_set_callback(tick, KeepTicking, nullptr, nullptr);
    g_source_attach(tick, context);
    bool reached = false;
    while (!(reached = done()) && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(context, TRUE);
      platform.RunMainQueue();
      host_loop->runUntilIdle();
      module_loop->runUntilIdle();
    }
    // Destroying detaches the timer from the context; the unref drops the reference held since its
    // creation.
    g_source_destroy(tick);
    g_source_unref(tick);
    return reached;
  }

  // What is due now on the main queue and both ends of the channels.
  void RunQueues() {
    // Work in one queue can put work in another: a main-queue task may send to the module, whose
    // reply then needs the host loop in the next round. The engine's context is not run here, so
    // no new engine callbacks come in.
    for (int round = 0; round < 3; ++round) {
      platform.RunMainQueue();
      host_loop->runUntilIdle();
      module_loop->runUntilIdle();
    }
  }

  // Creates a connection, hands it to the owner and listens on its channel as the module would.
  // The reference stays good when the vector grows, since the objects sit behind pointers, but not
  // once the owner drops the connection.
  PDFConnection& Connect(std::int32_t type, const json& params) {
    owner.connections.push_back(std::make_unique<TextureConnection>(textures, messengers.host()));
    PDFConnection& connection = *owner.connections.back();
    connection.Init(type, &owner, params.dump());
    // The name needs the id, so an id of 5 gives "//conn#5". A second Connect overwrites it, and
    // Send then talks to the newer connection.
    channel = "//conn#" + std::to_string(connection.id());
    messengers.module().setMessageHandler(channel, [this](std::optional<ui::Bytes> message, ui::BinaryReply reply) {
      received.push_back(json::parse(ui::toText(message.value_or(ui::Bytes{}))));
      reply(std::nullopt);
    });
    return connection;
  }

  // The background colour is the one the frame test expects back from Background, written as
  // alpha, red, green, blue.
  json DocumentParams() const {
    return {{"isDark", false}, {"backgroundColor", "ffe0e0e0"}, {"pageBorderColor", "ffbdbdbd"},
            {"grayScaleShift", "14"}, {"url", (dir.path() / "doc.pdf").string()}, {"password", ""}};
  }

  // Sends like the module; the returned slot receives the channel's immediate reply.
  std::shared_ptr<std::optional<ui::Bytes>> Send(const json& message) {
    // Shared with the callback, so a late reply still has somewhere to write. The slot stays unset
    // until a reply arrives.
    auto reply = std::make_shared<std::optional<ui::Bytes>>();
    // A null reply is stored as "?", which keeps it apart from the empty reply the tests expect.
    messengers.module().send(channel, ui::toBytes(message.dump()),
                             [reply](std::optional<ui::Bytes> bytes) { *reply = bytes.value_or(ui::Bytes{'?'}); });
    return reply;
  }

  // Finds the first message of that name. The pointer goes into `received`, so it is good only
  // until another message is added or the list is cleared.
  const json* Find(const std::string& name) const {
    for (const json& message : received)
      if (message.value("_name", "") == name) return &message;
    return nullptr;
  }

  TempDir dir;
  FakePlatform platform;
  GMainContext* context = g_main_context_new();
  // The loops are declared before the messengers and textures that refer to them, and the owner
  // after those, so that destruction in reverse order never leaves a user with a dead loop.
  std::unique_ptr<ui::EventLoop> host_loop = ui::EventLoop::createVirtual();
  std::unique_ptr<ui::EventLoop> module_loop = ui::EventLoop::createVirtual();
  ui::BinaryMessengerPair messengers{*host_loop, *module_loop};
  ui::TextureRegistry textures{*module_loop};
  Owner owner;
  std::string channel;
  std::vector<json> received;
};

TEST_F(ConnectionTest, RelaysBothWaysAndAnswersEveryModuleMessageAtOnceWithNothing) {
  PDFConnection& connection = Connect(0, DocumentParams());
  EXPECT_TRUE(connection.has_engine_connection());
  EXPECT_TRUE(textures.isRegistered(connection.id()));
  EXPECT_TRUE(messengers.host().hasMessageHandler(channel));
  ASSERT_TRUE(PumpUntil([&] { return Find("/DidFinishLoading") != nullptr; }));
  EXPECT_EQ((*Find("/DidFinishLoading"))["_success"], true);

  auto reply = Send({{"_name", "/No.Such.Request"}, {"_id", 41}});
  ASSERT_TRUE(PumpUntil([&] { return Find("RE:/No.Such.Request") != nullptr; }));
  // Two answers are expected: the channel's own reply, at once and empty, and the engine's answer
  // as a separate "RE:" message whose "_to" repeats the request's "_id".
  ASSERT_TRUE(reply->has_value());
  EXPECT_TRUE((*reply)->empty());
  const json& answer = *Find("RE:/No.Such.Request");
  EXPECT_EQ(answer["_to"], 41);
  EXPECT_EQ(answer["_success"], false);
}

TEST_F(ConnectionTest, FramesReachTheTextureRegistryAndTheirMetricsTheModule) {
  PDFConnection& connection = Connect(0, DocumentParams());
  std::vector<ui::TextureId> announced;
  auto listening = textures.onFrameAvailable([&](ui::TextureId id) { announced.push_back(id); });
  ASSERT_TRUE(PumpUntil([&] { return Find("/DidFinishLoading") != nullptr; }));
  // Loading the document alone produces no frame; the first one follows the view change below.
  EXPECT_EQ(textures.frame(connection.id()), nullptr);

  Send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1}, {"pixelRatio", 1}, {"width", 320},
        {"height", 240}, {"x", 0}, {"y", 0}});
  ASSERT_TRUE(PumpUntil([&] { return Find("/Frame") != nullptr; }));
  auto frame = textures.frame(connection.id());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->height, 240);
  // 1280 bytes is the least a row of 320 pixels needs; padding is allowed.
  EXPECT_GE(frame->stride, 320 * 4);
  EXPECT_EQ(std::count(announced.begin(), announced.end(), connection.id()), 1);
  EXPECT_EQ((*Find("/Frame"))["zoom"], 1);
  EXPECT_EQ(Background(*frame), 0xffe0e0e0u);

  // A second view replaces the frame; the toolkit's copy of the first stays readable meanwhile.
  received.clear();
  Send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1}, {"pixelRatio", 1}, {"width", 160},
        {"height", 120}, {"x", 0}, {"y", 0}});
  ASSERT_TRUE(PumpUntil([&] { return Find("/Frame") != nullptr; }));
  // `frame` still holds the first frame, whose pixels must stay readable after the registry moved
  // on to the second.
  EXPECT_EQ(Background(*frame), 0xffe0e0e0u);
  EXPECT_EQ(textures.frame(connection.id())->width, 160);
  EXPECT_EQ(std::count(announced.begin(), announced.end(), connection.id()), 2);
}

// A frame without metrics has nothing to show: it is destroyed at once (the sanitizer sees a leak
// otherwise), the module hears nothing, and the frame already held is only announced again.
TEST_F(ConnectionTest, AFrameWithEmptyMetricsIsReleasedAndTheHeldOneAnnouncedAgain) {
  PDFConnection& connection = Connect(0, DocumentParams());
  std::vector<ui::TextureId> announced;
  auto listening = textures.onFrameAvailable([&](ui::TextureId id) { announced.push_back(id); });
  ASSERT_TRUE(PumpUntil([&] { return Find("/DidFinishLoading") != nullptr; }));

  // release() passes ownership to OnFrame, so the test must not free the frame itself.
  connection.OnFrame(orvane::newFrame(8, 8).release());
  // There is no event to wait for when nothing should happen, so the queues are run a fixed number
  // of times instead of until a condition holds.
  RunQueues();
  EXPECT_EQ(textures.frame(connection.id()), nullptr);
  EXPECT_TRUE(announced.empty());

  Send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1}, {"pixelRatio", 1}, {"width", 64},
        {"height", 48}, {"x", 0}, {"y", 0}});
  ASSERT_TRUE(PumpUntil([&] { return Find("/Frame") != nullptr; }));
  const auto held = textures.frame(connection.id());
  ASSERT_NE(held, nullptr);
  const auto frames = std::count_if(received.begin(), received.end(),
                                    [](const json& m) { return m.value("_name", "") == "/Frame"; });
  const auto announcements = announced.size();

  connection.OnFrame(orvane::newFrame(16, 16).release());
  RunQueues();
  EXPECT_EQ(announced.size(), announcements + 1);
  // Still the 64 pixels of the held frame, not the 16 of the one just handed over.
  EXPECT_EQ(textures.frame(connection.id())->width, 64);
  EXPECT_EQ(std::count_if(received.begin(), received.end(),
                          [](const json& m) { return m.value("_name", "") == "/Frame"; }),
            frames);
}

TEST_F(ConnectionTest, TheModulesCloseEndsInDidCloseAndTheOwnerLetsGo) {
  PDFConnection& connection = Connect(1, json::object());
  // Copied because the connection is destroyed while the close is pumped below.
  const ui::TextureId id = connection.id();
  Send({{"_name", "/Close"}, {"_id", 2}});
  ASSERT_TRUE(PumpUntil([&] { return owner.closed == 1; }));
  EXPECT_TRUE(owner.connections.empty());
  EXPECT_NE(Find("RE:/Close"), nullptr);
  EXPECT_FALSE(textures.isRegistered(id));
  EXPECT_FALSE(messengers.host().hasMessageHandler(channel));
}

TEST_F(ConnectionTest, AfterWillCloseTheEngineHearsNothingMoreButEachMessageIsAnswered) {
  PDFConnection& connection = Connect(1, json::object());
  connection.OnWillClose();
  // The second call is deliberate: closing twice must still tell the owner only once.
  connection.OnWillClose();
  EXPECT_TRUE(connection.closing());
  auto late = Send({{"_name", "/After.Close"}, {"_id", 3}});
  // Only the channel loops run here, not the engine's context, so the reply must come without the
  // engine's help.
  host_loop->runUntilIdle();
  module_loop->runUntilIdle();
  ASSERT_TRUE(late->has_value());
  EXPECT_TRUE((*late)->empty());
  ASSERT_TRUE(PumpUntil([&] { return owner.closed > 0; }));
  EXPECT_EQ(owner.closed, 1);
  EXPECT_EQ(Find("RE:/After.Close"), nullptr);
}

TEST_F(ConnectionTest, AnAbandonedConnectionLetsGoAndIgnoresTheEngineAfterwards) {
  PDFConnection& connection = Connect(0, DocumentParams());
  const ui::TextureId id = connection.id();
  // Destroys the connection without closing it first. The channel is checked before the next
  // Connect changes `channel`.
  owner.connections.clear();
  EXPECT_FALSE(textures.isRegistered(id));
  EXPECT_FALSE(messengers.host().hasMessageHandler(channel));
  // The engine's last callbacks for it arrive and change nothing; another connection still works.
  PDFConnection& next = Connect(1, json::object());
  Send({{"_name", "/Fence"}, {"_id", 1}});
  ASSERT_TRUE(PumpUntil([&] { return Find("RE:/Fence") != nullptr; }));
  // Dropping a connection is not reported as a close.
  EXPECT_EQ(owner.closed, 0);
  EXPECT_NE(next.id(), id);
}

TEST_F(ConnectionTest, WithoutAnEngineConnectionMessagesAreDroppedButAnswered) {
  PDFConnection& connection = Connect(7, json::object());
  // The engine gives no connection for this type, yet the texture and the channel are set up as
  // usual, so the module still gets its replies.
  EXPECT_FALSE(connection.has_engine_connection());
  EXPECT_TRUE(textures.isRegistered(connection.id()));
  auto reply = Send({{"_name", "/Anything"}, {"_id", 1}});
  ASSERT_TRUE(PumpUntil([&] { return reply->has_value(); }));
  EXPECT_TRUE((*reply)->empty());
  EXPECT_TRUE(received.empty());
}

TEST_F(ConnectionTest, EngineCursorChangesGoToTheConnectionsOwner) {
  PDFConnection& connection = Connect(1, json::object());
  connection.OnSetCursor("pointer");
  // A null name has to reach the owner as an empty string, since a std::string cannot be built
  // from a null pointer.
  connection.OnSetCursor(nullptr);
  using Cursor = std::pair<PDFConnection*, std::string>;
  EXPECT_EQ(owner.cursors, (std::vector<Cursor>{{&connection, "pointer"}, {&connection, ""}}));
}

}  // namespace
}  // namespace gui::testing
