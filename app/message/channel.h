// A named binary channel to the host wrapped as a message channel: numbered requests with the
// host's immediate reply (`send`), requests answered later by an "RE:" message (`post`), events
// for listeners, and an orderly close.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/logger.h"
#include "app/message/native_message.h"
#include "toolkit/base/future.h"
#include "toolkit/base/stream.h"
#include "toolkit/engine/binary_messenger.h"

namespace vellora {

// What `post` needs of a document element kind: its routing key and handler.
struct ElementTypeRoute {
  std::string key;
  std::string handler;
};

struct PostOptions {
  std::optional<std::string> handler;
  std::optional<ElementTypeRoute> type;
  bool reportFailure = true;
};

class Channel : public Logging {
public:
  using Listener = std::function<void(const NativeMessage&)>;
  static constexpr std::int64_t kMaxRequestNumber = 0x7FFFFFFF;
  static constexpr const char* kCloseMessageName = "/Close";

  Channel(std::string logName, std::string channelName, ui::BinaryMessenger& messenger);
  ~Channel() override;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Sends now; the host's immediate reply, or the empty message when none came or the channel is
  // closed. Throws (before sending) when the map has no text "_name" or cannot be encoded.
  ui::Future<NativeMessage> send(ui::Json map, bool mute = false);
  // Sends a request and waits for its "RE:" answer; the empty message when the channel closes first.
  ui::Future<NativeMessage> post(ui::Json map, PostOptions options = {});

  void addListener(const void* key, Listener listener);
  void removeListener(const void* key);

  ui::Future<void> close();
  bool isClosed() const { return _closed; }

  // When "/DidChangeView" was last sent on this channel (the loop's clock), if ever.
  std::optional<ui::Duration> getSendTime() const;

  const std::string& logName() const { return _logName; }
  const std::string& channelName() const { return _channelName; }
  std::string logTag() const { return "[" + _logName + "]"; }

  // Tests: where the request numbers stand.
  void setNextRequestNumberForTesting(std::int64_t next) { _nextRequestNumber = next; }

protected:
  // Engine channels show "/DidChangeView" in colour in their log lines.
  virtual bool highlightsViewChanges() const { return true; }

private:
  std::int64_t nextRequestNumber();
  void onMessage(std::optional<ui::Bytes> bytes, ui::BinaryReply reply);
  NativeMessage drop(const ui::Json& map);
  ui::Future<NativeMessage> startPost(ui::Json map, PostOptions options);
  static ui::Future<NativeMessage> awaitAnswer(ui::Future<NativeMessage> answer, bool reportFailure,
                                               std::shared_ptr<ui::Subscription> subscription);

  std::string _logName;
  std::string _channelName;
  ui::BinaryMessenger& _messenger;
  std::vector<std::pair<const void*, std::shared_ptr<Listener>>> _listeners;
  std::map<std::string, ui::Duration> _sendTimes;
  std::unique_ptr<ui::Stream<NativeMessage>> _replies;
  std::int64_t _nextRequestNumber = 1;
  bool _closed = false;
  bool _handlerInstalled = false;
  std::shared_ptr<bool> _alive;
};

// The window's channel "//window"; the window object owns the only one.
class WindowChannel : public Channel {
public:
  explicit WindowChannel(ui::BinaryMessenger& messenger) : Channel("window", "//window", messenger) {}

protected:
  bool highlightsViewChanges() const override { return false; }
};

// The answer of a `post`, or the empty message when none came within `timeout` (or it failed).
ui::Future<NativeMessage> answerWithin(ui::Future<NativeMessage> answer, ui::Duration timeout);

}  // namespace vellora
