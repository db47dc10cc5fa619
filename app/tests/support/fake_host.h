// The host's side of the window channel for tests: answers requests like the real host (settings
// dictionaries, "/Close" with its later "RE:/Close"), records what the module sent, and sends
// events and delayed answers. Runs on a loop of its own, as the real host does.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/base/event_loop.h"
#include "toolkit/base/json.h"
#include "toolkit/engine/binary_messenger.h"

namespace vellora::testing {

class FakeHost {
public:
  using Handler = std::function<ui::Json(const ui::Json& request)>;

  explicit FakeHost(ui::EventLoop& moduleLoop);
  // The host of an engine: serves the engine's host end, on the embedder's loop.
  FakeHost(ui::BinaryMessenger& hostEnd, ui::EventLoop& hostLoop);
  ~FakeHost();

  ui::BinaryMessenger& moduleMessenger() { return _pair->module(); }
  // The host's end, for fakes that serve channels of their own (engine connections).
  ui::BinaryMessenger& hostMessenger() { return *_host; }
  ui::EventLoop& loop() { return *_loop; }

  // Replaces the answer for one request name; the handler's result is the immediate reply.
  void on(const std::string& name, Handler handler) { _handlers[name] = std::move(handler); }
  // Answers nothing at all for this name (the module sees no reply).
  void ignore(const std::string& name) { _silent[name] = true; }
  // Keeps the reply for this name pending (a modal panel that stays open).
  void hold(const std::string& name) { _held[name] = true; }

  // Sends a message of the host on a channel (an event, or a delayed "RE:" answer).
  void sendEvent(ui::Json message, const std::string& channel = "//window");
  // Sends raw bytes on a channel.
  void sendBytes(std::vector<std::uint8_t> bytes, const std::string& channel = "//window");
  // Serves another channel (an engine connection) with the same handlers.
  void serve(const std::string& channel);

  // Requests the module sent, in order (all channels), and the replies the module gave to events.
  std::vector<ui::Json> received;
  std::vector<ui::Json> replies;
  std::vector<ui::Json> requestsNamed(const std::string& name) const;

  // The host's settings store ("/Config.Load", "/Config.Update").
  std::map<std::string, ui::Json> config;
  // Whether "/Close" answers with "RE:/Close" (on by default).
  bool answerClose = true;

private:
  void handle(const std::string& channel, std::optional<ui::Bytes> bytes, ui::BinaryReply reply);

  void install();

  std::unique_ptr<ui::EventLoop> _ownLoop;
  ui::EventLoop* _loop;
  std::unique_ptr<ui::BinaryMessengerPair> _pair;  // none when serving an engine's end
  ui::BinaryMessenger* _host;
  std::vector<std::string> _served;
  std::map<std::string, Handler> _handlers;
  std::map<std::string, bool> _silent;
  std::map<std::string, bool> _held;
  std::vector<ui::BinaryReply> _pending;
};

}  // namespace vellora::testing
