/*
 * Sends JSON maps to the host as bytes and sorts what arrives from it. `send` yields the immediate
 * reply to one message, while `post` numbers its request, listens on `_replies` and then goes
 * through `send`; `onMessage` later feeds "RE:" messages into `_replies`, where the waiting post
 * picks out its own. Other messages go to the listeners. A channel may be destroyed while a
 * coroutine waits or a listener runs, so code that continues afterwards works on local copies or
 * checks a shared copy of `_alive` before touching members.
 */
#include "app/message/channel.h"

#include <utility>

#include "app/message/message_trace.h"

namespace vellora {
namespace {

constexpr std::size_t kMaxLoggedText = 1024;

// Counts bytes: a text of 1500 keeps its first 1024 and ends in " ... ( more 476 bytes )".
std::string cutForLog(const std::string& text) {
  if (text.size() <= kMaxLoggedText) return text;
  return text.substr(0, kMaxLoggedText) + " ... ( more " + std::to_string(text.size() - kMaxLoggedText) + " bytes )";
}

// Only an explicit false is a failure. A missing or non-boolean "_success" is not, and unlike
// `NativeMessage::success` this does not throw over the wrong type.
bool isFailedAnswer(const NativeMessage& message) {
  const ui::Json& success = message["_success"];
  return success.isBool() && !success.asBool();
}

}  // namespace

Channel::Channel(std::string logName, std::string channelName, ui::BinaryMessenger& messenger)
    : _logName(std::move(logName)),
      _channelName(std::move(channelName)),
      _messenger(messenger),
      _replies(std::make_unique<ui::Stream<NativeMessage>>()),
      _alive(std::make_shared<bool>(true)) {
  _messenger.setMessageHandler(_channelName, [this](std::optional<ui::Bytes> bytes, ui::BinaryReply reply) {
    onMessage(std::move(bytes), std::move(reply));
  });
  _handlerInstalled = true;
}

Channel::~Channel() {
  *_alive = false;
  // The handler holds `this`, so it must be off before the object goes. After `close` it is off
  // already, and clearing again could remove a handler set since under the same name.
  if (_handlerInstalled) _messenger.setMessageHandler(_channelName, nullptr);
}

// Numbers run from 1 to 0x7FFFFFFE; once the counter stands at 0x7FFFFFFF, 1 is handed out
// instead. They stay positive because a negative "_to" selects requests by name.
std::int64_t Channel::nextRequestNumber() {
  const std::int64_t number = _nextRequestNumber >= kMaxRequestNumber ? 1 : _nextRequestNumber;
  _nextRequestNumber = number + 1;
  return number;
}

NativeMessage Channel::drop(const ui::Json& map) {
  Logger::warn("Channel[" + logTag() + "] is closed! DROP: " + NativeMessage(map).toString());
  return NativeMessage::empty();
}

ui::Future<NativeMessage> Channel::send(ui::Json map, bool mute) {
  const std::string name = std::as_const(map)["_name"].asString();
  // `close` sets `_closed` before it posts its own message, so that one name has to pass.
  if (_closed && name != kCloseMessageName) co_return drop(map);
  _sendTimes[name] = ui::EventLoop::require().now();
  // A post has already set its number and its listener waits for exactly that one, so it is kept.
  if (std::as_const(map)["_id"].isNull()) map.set("_id", nextRequestNumber());
  const std::string text = JSONObject::encode(map);
  const bool logging = !mute && Logger::isEnabled(LogLevel::debug);
  MessageTrace* trace = currentMessageTrace();
  // Masking copies the whole map, so it is done only when the log or the recorder will use the
  // text. `mute` silences the log, not the recorder.
  const std::string masked = logging || (trace && trace->enabled()) ? maskedText(map) : std::string();
  if (trace) trace->onSend(_logName, masked);
  // Everything this coroutine needs after the wait, since the channel may be gone by then.
  const std::string logName = _logName;
  const std::string tag = logTag();
  const std::string shownName =
      highlightsViewChanges() && name == "/DidChangeView" ? Logger::color(name, ANSIColor::green) : name;
  std::optional<ui::Bytes> replyBytes = co_await _messenger.send(_channelName, ui::toBytes(text));
  // Engine connections answer every message at once with empty data: no answer, not bad JSON.
  if (!replyBytes || replyBytes->empty()) {
    if (logging) Logger::debug(tag + "[-->][" + shownName + "] " + masked + " <-- null", "Channel");
    co_return NativeMessage::empty();
  }
  NativeMessage reply = NativeMessageCodec::decodeMessage(replyBytes);
  // Looked up again, since the recorder seen before the wait may be gone by now.
  MessageTrace* traceAfter = currentMessageTrace();
  const bool tracing = traceAfter && traceAfter->enabled();
  if (logging || tracing) {
    const std::string replyText = maskedText(reply.map());
    if (logging) Logger::debug(tag + "[-->][" + shownName + "] " + masked + " <-- " + replyText, "Channel");
    if (tracing) traceAfter->onSendResponded(logName, replyText);
  }
  co_return reply;
}

ui::Future<NativeMessage> Channel::post(ui::Json map, PostOptions options) {
  try {
    return startPost(std::move(map), std::move(options));
  } catch (...) {
    return ui::Future<NativeMessage>::error(std::current_exception());
  }
}

ui::Future<NativeMessage> Channel::startPost(ui::Json map, PostOptions options) {
  const std::string name = std::as_const(map)["_name"].asString();
  if (_closed && name != kCloseMessageName) return ui::Future<NativeMessage>::value(drop(map));
  // `type` wins: when both options are given, `handler` is ignored.
  if (options.type) {
    map.set("_activeType", options.type->key);
    map.set("_handler", options.type->handler);
  } else if (options.handler) {
    map.set("_handler", *options.handler);
  }
  const std::int64_t id = nextRequestNumber();
  map.set("_id", id);
  // Listen before sending, so no answer can slip past.
  ui::Completer<NativeMessage> answer;
  const std::string answerName = "RE:" + name;
  auto subscription = std::make_shared<ui::Subscription>(_replies->listen(
      [answer, id, answerName](const NativeMessage& message) {
        if (answer.isCompleted()) return;
        // A missing or non-integer "_to" answers nobody.
        const ui::Json& to = message["_to"];
        if (!to.isInt()) return;
        const std::int64_t target = to.asInt();
        // For request 7 named "/Close", "_to" 7 matches under any "RE:" name, while "_to" -1
        // matches only "RE:/Close" and then answers every waiting post of that name. "_to" 0
        // matches nobody, as numbers start at 1.
        if (target == id || (target < 0 && message["_name"] == ui::Json(answerName))) answer.complete(message);
      },
      [answer] {
        if (!answer.isCompleted()) answer.complete(NativeMessage::empty());
      }));
  ui::Future<NativeMessage> sending = send(std::move(map));
  // `get` rethrows here, and `post` turns that into a failed future. The immediate reply itself is
  // not used.
  if (sending.hasError()) sending.get();  // nothing went out: the caller gets the error
  ui::unawaited(sending);
  // The coroutine owns the subscription, which keeps the listener in place until the answer is in.
  // `awaitAnswer` is static, so it needs no living channel.
  return awaitAnswer(answer.future(), options.reportFailure, std::move(subscription));
}

ui::Future<NativeMessage> Channel::awaitAnswer(ui::Future<NativeMessage> answer, bool reportFailure,
                                               std::shared_ptr<ui::Subscription> subscription) {
  NativeMessage message = co_await answer;
  subscription.reset();
  // A refusal is the engine's ordinary answer, not a crash: it is logged, and the caller decides.
  if (reportFailure && isFailedAnswer(message)) Logger::error("********* FAILED *********\n" + message.toString());
  co_return message;
}

// The answer and the timer race to complete `first`; the loser finds it completed and does
// nothing. The callback is registered on the answer's own state, so it holds that state weakly to
// avoid a cycle. A timeout ends only this wait and does not withdraw the request.
ui::Future<NativeMessage> answerWithin(ui::Future<NativeMessage> answer, ui::Duration timeout) {
  ui::Completer<NativeMessage> first;
  answer.whenComplete([first, weak = std::weak_ptr(answer.state())] {
    auto state = weak.lock();
    if (!state || first.isCompleted()) return;
    first.complete(state->failed() ? NativeMessage::empty() : ui::Future<NativeMessage>(state).get());
  });
  const ui::TimerId timer = ui::EventLoop::require().addTimer(timeout, [first] {
    if (!first.isCompleted()) first.complete(NativeMessage::empty());
  });
  NativeMessage message = co_await first.future();
  ui::EventLoop::require().cancelTimer(timer);
  co_return message;
}

void Channel::addListener(const void* key, Listener listener) {
  _listeners.emplace_back(key, std::make_shared<Listener>(std::move(listener)));
}

// Removes the earliest entry for the key only; a key added twice needs two removals. A listener
// removed during a round still runs in it, since the round holds its own shared pointers.
void Channel::removeListener(const void* key) {
  for (auto it = _listeners.begin(); it != _listeners.end(); ++it) {
    if (it->first == key) {
      _listeners.erase(it);
      return;
    }
  }
}

ui::Future<void> Channel::close() {
  // The order matters: new sends are refused first, but the handler stays installed until the
  // answer to the close message has come in through it. Closing `_replies` last gives posts still
  // waiting the empty message.
  _closed = true;
  logDebug(logTag() + " sent " + kCloseMessageName + " ...");
  auto alive = _alive;
  ui::Json request = ui::Json::object({{"_name", kCloseMessageName}});
  co_await post(std::move(request));
  if (!*alive) co_return;
  _messenger.setMessageHandler(_channelName, nullptr);
  _handlerInstalled = false;
  _replies->close();
}

std::optional<ui::Duration> Channel::getSendTime() const {
  auto it = _sendTimes.find("/DidChangeView");
  if (it == _sendTimes.end()) return std::nullopt;
  return it->second;
}

void Channel::onMessage(std::optional<ui::Bytes> bytes, ui::BinaryReply reply) {
  if (!bytes) {
    reply(NativeMessageCodec::encodeMessage(NativeMessage::empty()));
    return;
  }
  std::optional<NativeMessage> decoded = NativeMessageCodec::tryDecodeMessage(*bytes);
  if (!decoded) {
    // Reported by the codec; the peer learns that nothing was done.
    reply(NativeMessageCodec::encodeMessage(
        NativeMessage(ui::Json::object({{"_success", false}, {"error", "the message cannot be read"}}))));
    return;
  }
  NativeMessage& message = *decoded;
  MessageTrace* trace = currentMessageTrace();
  const bool logging = Logger::isEnabled(LogLevel::debug);
  if (logging || (trace && trace->enabled())) {
    const std::string text = maskedText(message.map());
    if (trace) trace->onRecv(_logName, text);
    if (logging) {
      const std::string name = message["_name"].stringOr("");
      const char* arrow = name.starts_with("RE:") ? "[REPLY][" : "[<--][";
      logDebug(logTag() + arrow + name + "] " + cutForLog(text));
    }
  }
  const ui::Json& name = message["_name"];
  if (name.isString() && name.asString().starts_with("RE:")) {
    _replies->add(message);
  } else {
    // A round runs over the listeners present when the message arrived.
    auto round = _listeners;
    auto alive = _alive;
    for (auto& [key, listener] : round) {
      try {
        (*listener)(message);
      } catch (const std::exception& e) {
        Logger::captureException(e, StackTrace::current());
      }
      // A listener may have destroyed the channel. The remaining listeners are then skipped, and
      // the reply below uses only locals.
      if (!*alive) break;
    }
  }
  reply(NativeMessageCodec::encodeMessage(message));
}

}  // namespace vellora
