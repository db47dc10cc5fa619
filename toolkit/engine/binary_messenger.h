// Named binary channels between the host and one module instance. Each side holds one end of a
// pair; bytes sent on a channel reach the handler the other side set for that name, and the reply
// comes back later. A reply that never comes (no handler, the handler dropped its reply, the other
// side is gone) arrives as nullopt. Single-threaded: use both ends on the thread of their loops.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/base/event_loop.h"
#include "toolkit/base/future.h"

namespace ui {

using Bytes = std::vector<std::uint8_t>;

Bytes toBytes(std::string_view text);
std::string toText(const Bytes& bytes);

// Answers one message, once: later calls are ignored. Copies share the answer; when the last copy
// goes without answering, the sender receives nullopt.
class BinaryReply {
public:
  struct State;
  BinaryReply() = default;
  explicit BinaryReply(std::shared_ptr<State> state) : _state(std::move(state)) {}

  void operator()(std::optional<Bytes> reply) const;
  bool replied() const;

private:
  std::shared_ptr<State> _state;
};

using BinaryMessageHandler = std::function<void(std::optional<Bytes> message, BinaryReply reply)>;
using BinaryReplyCallback = std::function<void(std::optional<Bytes> reply)>;

class BinaryMessenger {
public:
  virtual ~BinaryMessenger() = default;

  // Sends `message` on `channel`; `onReply` (may be null) runs later, as a task on this side's
  // loop, with the other side's reply.
  virtual void send(const std::string& channel, std::optional<Bytes> message, BinaryReplyCallback onReply) = 0;
  // The same, as a future completed on this side's loop.
  Future<std::optional<Bytes>> send(const std::string& channel, std::optional<Bytes> message);

  // Handles what the other side sends on `channel`, as tasks on this side's loop. A null handler
  // removes it; messages for a channel without a handler get nullopt.
  virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
  virtual bool hasMessageHandler(const std::string& channel) const = 0;
};

// Two connected ends, each running its work on its own loop (the host's, the module instance's),
// so neither side ever runs inside the other's call. Destroying the pair drops both sides'
// handlers; messages still on their way then get nullopt.
class BinaryMessengerPair {
public:
  BinaryMessengerPair(EventLoop& hostLoop, EventLoop& moduleLoop);
  ~BinaryMessengerPair();
  BinaryMessengerPair(const BinaryMessengerPair&) = delete;
  BinaryMessengerPair& operator=(const BinaryMessengerPair&) = delete;

  BinaryMessenger& host();
  BinaryMessenger& module();

  struct Core;

private:
  std::shared_ptr<Core> _core;
};

}  // namespace ui
