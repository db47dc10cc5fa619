/*
 * Collects channel messages in memory and writes them to one log file per channel. Nothing is
 * recorded until `checkOnce`, driven by window notifications, gets a definite yes and calls
 * `start`, which sets `_enabled` and a repeating timer. From then on the hand-over methods append
 * to `_pending`, and each `flush` writes and empties it.
 */
#include "app/message/message_trace.h"

#include <fstream>

#include "app/base/app_context.h"
#include "app/base/temp_path.h"

namespace vellora {
namespace {

constexpr auto kFlushPeriod = std::chrono::seconds(1);

}  // namespace

MessageTrace* currentMessageTrace() {
  AppContext* state = currentAppContext();
  return state ? &state->messageTrace() : nullptr;
}

MessageTrace::~MessageTrace() {
  // The timer's callback holds `this`. `_loop` is set only in `start`, so null means there is no
  // timer to cancel.
  if (_loop != nullptr) _loop->cancelTimer(_flushTimer);
}

void MessageTrace::attach(ui::Listenable& window) {
  _windowSubscription = window.listen([this] { checkOnce(); });
}

void MessageTrace::checkOnce() {
  if (_checked || !recordMessages) return;
  const std::optional<bool> record = recordMessages();
  // No value means the preferences are not ready: the subscription stays and the next notification
  // asks again. The first real answer is final, so at most one timer is started.
  if (!record) return;
  _checked = true;
  _windowSubscription.cancel();
  if (*record) start();
}

void MessageTrace::start() {
  _folder = platformTemporaryDirectory() / "messages";
  std::error_code ec;
  // The error code keeps a failure from throwing; recording is switched on either way.
  std::filesystem::create_directories(_folder, ec);
  _enabled = true;
  _loop = &ui::EventLoop::require();
  _flushTimer = _loop->addTimer(kFlushPeriod, [this] { flush(); }, kFlushPeriod);
  logDebug("Create flush timer");
}

void MessageTrace::onSend(const std::string& channel, const std::string& text) {
  if (!_enabled) return;
  _pending[channel].push_back({EntryType::request, text + "\n" + StackTrace::current(1).toShortString()});
}

void MessageTrace::onSendResponded(const std::string& channel, const std::string& text) {
  if (!_enabled) return;
  _pending[channel].push_back({EntryType::response, text});
}

void MessageTrace::onRecv(const std::string& channel, const std::string& text) {
  if (!_enabled) return;
  _pending[channel].push_back({EntryType::received, text});
}

// Works byte by byte: "a/b" gives "a_b.log", an empty name "_.log". The underscore goes in front
// of a leading dot, so ".x" gives "_.x.log".
std::string MessageTrace::fileNameFor(const std::string& logName) {
  std::string name;
  for (char c : logName) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    name += plain ? c : '_';
  }
  // No hidden files and no "..": a leading dot becomes an underscore.
  if (name.empty() || name[0] == '.') name.insert(name.begin(), '_');
  return name + ".log";
}

void MessageTrace::flush() {
  for (const auto& [channel, entries] : _pending) {
    if (entries.empty()) continue;
    std::string text;
    for (const auto& entry : entries) {
      switch (entry.type) {
        case EntryType::received: text += "[RECV]\t" + entry.text + "\n"; break;
        case EntryType::request: text += "[SEND]\t" + entry.text + "\n"; break;
        case EntryType::response: text += "[SEND/RESP] " + entry.text + "\n"; break;
      }
    }
    const std::filesystem::path path = _folder / fileNameFor(channel);
    // The first write for a channel in this instance replaces an older file; later ones append.
    const bool first = _written.insert(channel).second;
    // A failed write does not stop recording.
    std::ofstream out(path, first ? std::ios::binary | std::ios::trunc : std::ios::binary | std::ios::app);
    out << text;
    out.flush();
    logDebug("FLUSH: " + path.string());
  }
  // Emptied even when a write failed, so entries do not pile up in memory.
  _pending.clear();
}

}  // namespace vellora
