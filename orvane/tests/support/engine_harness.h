// Drives the engine's C interface as the host does: a main context of the test's own, client
// blocks that record every callback, and bounded waits that iterate the context.
#pragma once

#include "orvane.h"
#include "pdf_factory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing {

// Frame units per PDF point, and a US Letter page's width and height in a frame with its shadow margins.
inline constexpr double kUnits = 4.0 / 3;
inline constexpr double kLetterWidth = 612 * kUnits + 10, kLetterHeight = 792 * kUnits + 10;

using Json = nlohmann::ordered_json;

struct FrameDeleter {
  void operator()(orvane_frame_t* frame) const { OrvaneFrame_Destroy(frame); }
};
using FramePtr = std::unique_ptr<orvane_frame_t, FrameDeleter>;

// The BGRA bytes of one pixel, as 0xAARRGGBB.
uint32_t pixelAt(const orvane_frame_t* frame, int x, int y);

class Client;

// Starts the engine on a fresh main context for each test and shuts it down afterwards.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Iterates the context until `done` holds; false after `seconds` without it.
  bool pumpUntil(const std::function<bool()>& done, double seconds = 30);
  // As `pumpUntil`, looking at `done` every few milliseconds also when nothing comes to the context.
  bool pollUntil(const std::function<bool()>& done, double seconds = 30);
  std::unique_ptr<Client> connect(int type, const Json& params);
  // Connection parameters of a document on a file, light appearance.
  static Json documentParams(const std::string& path, const std::string& password = "");

  GMainContext* _context = nullptr;
  // The host never frees a block: the engine may call it until shutdown.
  std::vector<std::unique_ptr<ClientBlock>> _blocks;
};

// A test with one document open, made from `pages` in a folder of its own.
class OpenDocumentTest : public EngineTest {
 protected:
  void openDocument(const std::vector<PageSpec>& pages);
  void TearDown() override;

  TempDir _dir;
  std::unique_ptr<Client> _client;
};

class Client {
 public:
  using Pump = std::function<bool(const std::function<bool()>&, double)>;
  Client(ClientBlock* block, Pump pump);
  ~Client();

  bool open(int type, const Json& params);
  orvane_connection_t handle() const { return _handle; }

  // Sends a message with the next request id; returns that id.
  int64_t send(Json message);
  void sendRaw(const std::string& bytes);
  // Waits for the reply to `id`.
  Json replyTo(int64_t id);
  Json request(Json message) { return replyTo(send(std::move(message))); }
  // Waits for the next event named `name` after the ones already taken.
  Json event(const std::string& name);
  // Whether an event named `name` arrived (without waiting).
  bool hasEvent(const std::string& name) const;
  // Waits for a frame newer than the last one taken.
  FramePtr frame();
  // Waits for the first frame that `shows` holds for, passing over the ones before it: frames
  // begun for an earlier view may still come first when the machine is busy.
  FramePtr frameWhere(const std::function<bool(const orvane_frame_t*)>& shows);
  // A frame begun after everything sent so far was handled, drawn afresh ("/Paint.Invalidate"):
  // a frame begun before the latest change may still be on its way however long one waits.
  FramePtr currentFrame();
  // "/Close", then will-close, ORVANE_CloseConnection and did-close, as the host does.
  void closeLikeHost();

  const std::vector<Json>& messages() const { return _messages; }
  const std::vector<std::string>& cursors() const { return _cursors; }
  int willCloseCount() const { return _willClose; }
  int didCloseCount() const { return _didClose; }
  size_t framesReceived() const { return _framesReceived; }
  bool hasNewFrame() const { return _framesReceived > _framesTaken; }
  // Whether any callback came on another thread than the one that made the client.
  bool calledOffThread() const { return _offThread; }


 private:
  static void onMessage(void* user, const uint8_t* data, size_t length);
  static void onFrame(void* user, orvane_frame_t* frame);
  static void onCursor(void* user, const char* name);
  static void onWillClose(void* user);
  static void onDidClose(void* user);
  static Client* clientOf(void* user);

  Pump _pump;
  ClientBlock* _block;
  orvane_connection_t _handle = nullptr;
  int64_t _nextId = 1;
  std::vector<Json> _messages;
  std::vector<bool> _taken;
  FramePtr _latestFrame;
  size_t _framesReceived = 0;
  size_t _framesTaken = 0;
  std::vector<std::string> _cursors;
  int _willClose = 0;
  int _didClose = 0;
  std::thread::id _thread = std::this_thread::get_id();
  bool _offThread = false;
};

}  // namespace orvane::testing
