/*
 * Carries byte messages between two loops as posted tasks, so a send returns before the other
 * side's handler runs. The task finds the receiving end through the shared core and takes the
 * reply object along; answering it, or losing its last copy, posts the result to the sender's
 * loop. Tasks hold the loops and the core weakly, so a message in flight keeps neither alive.
 */
#include "toolkit/engine/binary_messenger.h"

#include <map>

namespace ui {

namespace {

// Work for a loop that may be gone by now: dropped (and destroyed here) when it is.
void postTo(const std::weak_ptr<LoopToken>& token, Task task) {
  if (auto t = token.lock()) t->loop->post(std::move(task));
}

}  // namespace

Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string toText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Shared by the copies of one reply. Its destructor turns silence into nullopt; copying is barred
// because two states would each deliver an answer.
struct BinaryReply::State {
  explicit State(std::function<void(std::optional<Bytes>)> deliver) : deliver(std::move(deliver)) {}
  ~State() {
    if (!done && deliver) deliver(std::nullopt);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  std::function<void(std::optional<Bytes>)> deliver;
  bool done = false;
};

void BinaryReply::operator()(std::optional<Bytes> reply) const {
  if (!_state || _state->done) return;
  // Set before delivering, so a second call made from within deliver is ignored too.
  _state->done = true;
  if (_state->deliver) _state->deliver(std::move(reply));
}

bool BinaryReply::replied() const { return _state && _state->done; }

Future<std::optional<Bytes>> BinaryMessenger::send(const std::string& channel, std::optional<Bytes> message) {
  Completer<std::optional<Bytes>> done;
  send(channel, std::move(message), [done](std::optional<Bytes> reply) { done.complete(std::move(reply)); });
  return done.future();
}

namespace {

class End final : public BinaryMessenger {
public:
  End(std::weak_ptr<BinaryMessengerPair::Core> core, EventLoop& loop, bool isHost)
      : _core(std::move(core)), _loop(loop.token()), _isHost(isHost) {}

  // A raw pointer is enough because one core owns both ends.
  void connect(End* peer) { _peer = peer; }

  void send(const std::string& channel, std::optional<Bytes> message, BinaryReplyCallback onReply) override {
    // This may run inside the other side's handler or in State's destructor, so onReply is posted
    // to the sender's loop instead of being called here.
    auto deliver = [loop = _loop, onReply = std::move(onReply)](std::optional<Bytes> reply) {
      if (!onReply) return;
      postTo(loop, [onReply, reply = std::move(reply)]() mutable { onReply(std::move(reply)); });
    };
    BinaryReply reply(std::make_shared<BinaryReply::State>(std::move(deliver)));
    // The reply travels inside the task: if the task is dropped, the sender hears nullopt.
    postTo(_peer->_loop, [core = _core, peerIsHost = _peer->_isHost, channel, message = std::move(message),
                          reply = std::move(reply)]() mutable {
      // Held for the call: a handler may destroy the pair it was called from.
      auto alive = core.lock();
      // With the pair gone, the reply is destroyed along with the task, which sends nullopt back.
      if (!alive) return;
      endOf(*alive, peerIsHost).dispatch(channel, std::move(message), std::move(reply));
    });
  }

  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    if (handler) {
      _handlers[channel] = std::move(handler);
    } else {
      _handlers.erase(channel);
    }
  }

  bool hasMessageHandler(const std::string& channel) const override { return _handlers.count(channel) != 0; }

private:
  static End& endOf(BinaryMessengerPair::Core& core, bool host);

  void dispatch(const std::string& channel, std::optional<Bytes> message, BinaryReply reply) {
    auto it = _handlers.find(channel);
    if (it == _handlers.end()) return;  // the reply goes unanswered: nullopt
    // A copy: the handler may replace or remove itself.
    BinaryMessageHandler handler = it->second;
    handler(std::move(message), std::move(reply));
  }

  // Weak because the core owns the ends: a shared pointer here would form a cycle that keeps both
  // alive.
  std::weak_ptr<BinaryMessengerPair::Core> _core;
  std::weak_ptr<LoopToken> _loop;
  bool _isHost;
  End* _peer = nullptr;
  std::map<std::string, BinaryMessageHandler> _handlers;
};

}  // namespace

struct BinaryMessengerPair::Core {
  std::unique_ptr<End> host;
  std::unique_ptr<End> module;
};

namespace {
End& End::endOf(BinaryMessengerPair::Core& core, bool host) {
  return host ? *core.host : *core.module;
}
}  // namespace

BinaryMessengerPair::BinaryMessengerPair(EventLoop& hostLoop, EventLoop& moduleLoop)
    : _core(std::make_shared<Core>()) {
  // Each end takes a weak pointer to the core, so the core is made first and filled in afterwards.
  _core->host = std::make_unique<End>(_core, hostLoop, true);
  _core->module = std::make_unique<End>(_core, moduleLoop, false);
  _core->host->connect(_core->module.get());
  _core->module->connect(_core->host.get());
}

// If a handler is running at this moment, its task holds the core, and the ends last until it
// returns.
BinaryMessengerPair::~BinaryMessengerPair() = default;

BinaryMessenger& BinaryMessengerPair::host() { return *_core->host; }
BinaryMessenger& BinaryMessengerPair::module() { return *_core->module; }

}  // namespace ui
