/*
 * Runs the engine on a private GLib main context and turns its callbacks into things a test can
 * wait for. The client's callbacks just store messages, frames and counts; they are expected on
 * the test's own thread, while pumpUntil iterates the context. Waiting methods such as replyTo and
 * frame pump until what they look for has been stored. Setting up, connecting, closing the client
 * and shutting down must come in that order, because closing still needs callbacks from a running
 * engine.
 */
#include "engine_harness.h"

#include <chrono>

#include <glib.h>

namespace orvane::testing {

namespace {
// The shutdown callback carries no user pointer, so its flag lives here; TearDown clears it first,
// or a later test would see the previous shutdown.
bool shutdownDone = false;
void onShutdown() { shutdownDone = true; }
}  // namespace

// The user pointer is the block, not the client, since blocks outlive clients: after ~Client the
// connection is null and late callbacks are ignored. A call on a foreign thread is noted, not
// failed.
Client* Client::clientOf(void* user) {
  auto* client = static_cast<Client*>(static_cast<ClientBlock*>(user)->connection);
  if (client != nullptr && std::this_thread::get_id() != client->_thread) client->_offThread = true;
  return client;
}

// Bytes 10 20 30 ff in memory give 0xff302010. The stride finds the row, as rows may be padded; x
// and y must lie inside the frame.
uint32_t pixelAt(const orvane_frame_t* frame, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(OrvaneFrame_GetBuffer(frame)) +
                    static_cast<size_t>(y) * OrvaneFrame_GetStride(frame);
  const uint8_t* p = row + static_cast<size_t>(x) * 4;
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

void EngineTest::SetUp() {
  _context = g_main_context_new();
  ORVANE_SetTesting(1);
  ORVANE_StartOnContext("", nullptr, nullptr, _context);
}

void EngineTest::TearDown() {
  shutdownDone = false;
  ORVANE_Shutdown(onShutdown);
  EXPECT_TRUE(pumpUntil([] { return shutdownDone; })) << "the engine did not shut down";
  // Dispatches what is still queued, without blocking, before the context is given up.
  while (g_main_context_iteration(_context, FALSE)) {
  }
  g_main_context_unref(_context);
}

// The timeout source wakes the blocking iteration when nothing else does. The condition is checked
// before the first iteration and after each one, so one met just as time runs out still counts.
bool EngineTest::pumpUntil(const std::function<bool()>& done, double seconds) {
  bool expired = false;
  GSource* timeout = g_timeout_source_new(static_cast<guint>(seconds * 1000));
  g_source_set_callback(
      timeout, [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired, nullptr);
  g_source_attach(timeout, _context);
  bool finished = done();
  while (!finished && !expired) {
    g_main_context_iteration(_context, TRUE);
    finished = done();
  }
  // The source holds a pointer to the local flag, so it must be gone before returning.
  g_source_destroy(timeout);
  g_source_unref(timeout);
  return finished;
}

// Waits in slices of 10 ms, which lets it notice conditions that change without waking the
// context.
bool EngineTest::pollUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!pumpUntil(done, 0.01)) {
    if (std::chrono::steady_clock::now() > end) return false;
  }
  return true;
}

// The fixture keeps the block, and the pump captures the fixture, so a client must not outlive its
// test.
std::unique_ptr<Client> EngineTest::connect(int type, const Json& params) {
  _blocks.push_back(std::make_unique<ClientBlock>());
  auto client = std::make_unique<Client>(_blocks.back().get(), [this](const std::function<bool()>& done, double s) {
    return pumpUntil(done, s);
  });
  EXPECT_TRUE(client->open(type, params));
  return client;
}

Json EngineTest::documentParams(const std::string& path, const std::string& password) {
  return {{"isDark", false},
          {"backgroundColor", "ffe0e0e0"},
          {"pageBorderColor", "ffbdbdbd"},
          {"grayScaleShift", "14"},
          {"url", path},
          {"password", password}};
}

void OpenDocumentTest::openDocument(const std::vector<PageSpec>& pages) {
  const std::string path = _dir.path("doc.pdf");
  writePdf(path, pages);
  _client = connect(0, documentParams(path));
  EXPECT_EQ(_client->event("/DidFinishLoading")["_success"], true);
}

void OpenDocumentTest::TearDown() {
  if (_client) _client->closeLikeHost();
  _client.reset();
  EngineTest::TearDown();
}

Client::Client(ClientBlock* block, Pump pump) : _pump(std::move(pump)), _block(block) {
  _block->user = _block;
  _block->message = onMessage;
  _block->frame = onFrame;
  _block->set_cursor = onCursor;
  _block->will_close = onWillClose;
  _block->did_close = onDidClose;
  _block->connection = this;
}

Client::~Client() { _block->connection = nullptr; }

bool Client::open(int type, const Json& params) {
  _handle = ORVANE_CreateConnection(type, params.dump().c_str(), _block);
  return _handle != nullptr;
}

int64_t Client::send(Json message) {
  const int64_t id = _nextId++;
  message["_id"] = id;
  sendRaw(message.dump());
  return id;
}

void Client::sendRaw(const std::string& bytes) { ORVANE_Send(_handle, bytes.data(), bytes.size()); }

// Searches from the oldest message, so replies may be taken in another order than they came. Ids
// start at 1, so the default of -1 matches none. After 30 seconds the test fails and a null Json
// is returned.
Json Client::replyTo(int64_t id) {
  Json found;
  auto match = [&] {
    for (size_t i = 0; i < _messages.size(); ++i) {
      const Json& m = _messages[i];
      if (!_taken[i] && m.value("_to", int64_t{-1}) == id && m.value("_name", std::string()).rfind("RE:", 0) == 0) {
        _taken[i] = true;
        found = m;
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(_pump(match, 30)) << "no reply to request " << id;
  return found;
}

Json Client::event(const std::string& name) {
  Json found;
  auto match = [&] {
    for (size_t i = 0; i < _messages.size(); ++i) {
      if (!_taken[i] && _messages[i].value("_name", std::string()) == name) {
        _taken[i] = true;
        found = _messages[i];
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(_pump(match, 30)) << "no event " << name;
  return found;
}

bool Client::hasEvent(const std::string& name) const {
  for (const Json& m : _messages) {
    if (m.value("_name", std::string()) == name) return true;
  }
  return false;
}

// Only the newest frame is kept: if three came since the last call, the third is returned and the
// next call waits for a fourth.
FramePtr Client::frame() {
  EXPECT_TRUE(_pump([&] { return _framesReceived > _framesTaken; }, 30)) << "no frame";
  _framesTaken = _framesReceived;
  return std::move(_latestFrame);
}

FramePtr Client::frameWhere(const std::function<bool(const orvane_frame_t*)>& shows) {
  FramePtr frame;
  const bool found = _pump(
      [&] {
        if (_framesReceived == _framesTaken) return false;
        _framesTaken = _framesReceived;
        frame = std::move(_latestFrame);
        return shows(frame.get());
      },
      30);
  EXPECT_TRUE(found) << "no frame shows what was awaited";
  // Here the pointer may still hold the last frame that was turned down, which must not pass for a
  // match.
  if (!found) frame.reset();
  return frame;
}

FramePtr Client::currentFrame() {
  // Once everything sent is handled, a frame still being drawn was begun before: overtaken, it is
  // either queued already, ahead of the next reply, or never comes.
  request({{"_name", "/Selection.IsEmpty"}});
  send({{"_name", "/Paint.Invalidate"}});
  request({{"_name", "/Selection.IsEmpty"}});
  _framesTaken = _framesReceived;
  _latestFrame.reset();
  // The fresh frame may have come before the reply too: one more, begun after it.
  send({{"_name", "/Paint.Invalidate"}});
  return frame();
}

void Client::closeLikeHost() {
  send({{"_name", "/Close"}});
  EXPECT_TRUE(_pump([&] { return _willClose > 0; }, 30)) << "no will-close";
  ORVANE_CloseConnection(_handle);
  EXPECT_TRUE(_pump([&] { return _didClose > 0; }, 30)) << "no did-close";
}

void Client::onMessage(void* user, const uint8_t* data, size_t length) {
  Client* client = clientOf(user);
  if (client == nullptr) return;
  client->_messages.push_back(Json::parse(data, data + length));
  // Both lists grow together, as one index serves for both.
  client->_taken.push_back(false);
}

void Client::onFrame(void* user, orvane_frame_t* frame) {
  Client* client = clientOf(user);
  if (client == nullptr) return;
  // Takes ownership of the frame and destroys an older one nobody fetched; the count still
  // includes it.
  client->_latestFrame.reset(frame);
  ++client->_framesReceived;
}

void Client::onCursor(void* user, const char* name) {
  if (Client* client = clientOf(user)) client->_cursors.push_back(name);
}

void Client::onWillClose(void* user) {
  if (Client* client = clientOf(user)) ++client->_willClose;
}

void Client::onDidClose(void* user) {
  if (Client* client = clientOf(user)) ++client->_didClose;
}

}  // namespace orvane::testing
