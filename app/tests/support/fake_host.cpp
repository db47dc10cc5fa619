/*
 * Plays the host's end of the message channels: it records each JSON request, chooses a reply by
 * the request's name and can send events the other way. A served channel leads to handle, which
 * looks at silent and held names first, then at registered handlers, then at built-in answers. One
 * constructor makes its own virtual loop and messenger pair, the other borrows an existing end and
 * loop; both install the same small config store.
 */
#include "app/tests/support/fake_host.h"

namespace vellora::testing {

FakeHost::FakeHost(ui::EventLoop& moduleLoop)
    : _ownLoop(ui::EventLoop::createVirtual()),
      _loop(_ownLoop.get()),
      _pair(std::make_unique<ui::BinaryMessengerPair>(*_loop, moduleLoop)),
      _host(&_pair->host()) {
  install();
}

FakeHost::FakeHost(ui::BinaryMessenger& hostEnd, ui::EventLoop& hostLoop) : _loop(&hostLoop), _host(&hostEnd) {
  install();
}

void FakeHost::install() {
  serve("//window");
  on("/Config.Load", [this](const ui::Json& request) {
    const std::string name = request["name"].stringOr("");
    auto it = config.find(name);
    // An unknown name gets an empty map, not an error.
    return ui::Json::object({{"values", it == config.end() ? ui::Json::object() : it->second}});
  });
  on("/Config.Update", [this](const ui::Json& request) {
    // The lookup creates a missing entry, which then becomes an empty object. With a key, null
    // erases it and anything else sets it; without one, the whole dictionary is replaced.
    ui::Json& dict = config[request["name"].stringOr("")];
    if (!dict.isObject()) dict = ui::Json::object();
    if (request.contains("key")) {
      const std::string key = request["key"].stringOr("");
      if (request["value"].isNull()) {
        dict.erase(key);
      } else {
        dict.set(key, request["value"]);
      }
    } else {
      dict = request["values"];
    }
    return ui::Json::object();
  });
}

FakeHost::~FakeHost() {
  // An engine's end outlives this host: later messages must not reach it.
  if (!_pair)
    for (const auto& channel : _served) _host->setMessageHandler(channel, nullptr);
}

void FakeHost::serve(const std::string& channel) {
  _served.push_back(channel);
  _host->setMessageHandler(channel, [this, channel](std::optional<ui::Bytes> bytes, ui::BinaryReply reply) {
    handle(channel, std::move(bytes), std::move(reply));
  });
}

void FakeHost::handle(const std::string& channel, std::optional<ui::Bytes> bytes, ui::BinaryReply reply) {
  // An empty message is answered in kind and is not recorded.
  if (!bytes) {
    reply(std::nullopt);
    return;
  }
  const ui::Json request = ui::Json::parse(ui::toText(*bytes));
  received.push_back(request);
  const std::string name = request["_name"].stringOr("");
  if (_silent.count(name)) return;  // the reply object goes unanswered: the module gets nullopt
  if (_held.count(name)) {
    // The reply is kept alive here because dropping it would answer nullopt at once. The request
    // itself is already in received.
    _pending.push_back(std::move(reply));
    return;
  }
  ui::Json answer = ui::Json::object();
  if (auto it = _handlers.find(name); it != _handlers.end()) {
    answer = it->second(request);
  } else if (name == "/Close") {
    if (answerClose) {
      const ui::Json id = request["_id"];
      // Posted, not sent directly, so that the plain reply to /Close goes out before the RE:/Close
      // event, which names the request's _id in _to.
      _loop->post([this, channel, id] { sendEvent(ui::Json::object({{"_name", "RE:/Close"}, {"_to", id}}), channel); });
    }
  } else if (!name.starts_with("/Window") && !name.starts_with("/Sentry")) {
    answer = ui::Json::object({{"_error", "unhandled"}});
  }
  reply(ui::toBytes(answer.dump()));
}

void FakeHost::sendEvent(ui::Json message, const std::string& channel) {
  sendBytes(ui::toBytes(message.dump()), channel);
}

void FakeHost::sendBytes(std::vector<std::uint8_t> bytes, const std::string& channel) {
  // Tests usually run in the module's scope, so the host's loop is made current for the send.
  ui::EventLoop::Scope scope(*_loop);
  _host->send(channel, std::move(bytes), [this](std::optional<ui::Bytes> reply) {
    // A missing reply is recorded as JSON null, so it still takes its place in the list.
    replies.push_back(reply ? ui::Json::parse(ui::toText(*reply)) : ui::Json());
  });
}

std::vector<ui::Json> FakeHost::requestsNamed(const std::string& name) const {
  std::vector<ui::Json> out;
  for (const auto& r : received) {
    if (r["_name"] == ui::Json(name)) out.push_back(r);
  }
  return out;
}

}  // namespace vellora::testing
