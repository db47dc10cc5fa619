// Diagnostic recorder of the module's message traffic: when the preference `recordMessages` is on
// at start, each channel's messages are written once a second to "<log name>.log" in the folder
// "messages" of the platform's temporary directory. Off, the hand-over calls do nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/base/logger.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/base/subscription.h"

namespace vellora {

class MessageTrace : public Logging {
public:
  enum class EntryType { received, request, response };
  struct Entry {
    EntryType type;
    std::string text;
  };

  MessageTrace() = default;
  MessageTrace(const MessageTrace&) = delete;
  MessageTrace& operator=(const MessageTrace&) = delete;
  // The flush timer outlives nothing: an instance may go while the loop runs on.
  ~MessageTrace();

  // Checks once, at the first notification of the window after the preferences are set up,
  // whether to record in this instance.
  void attach(ui::Listenable& window);
  void checkOnce();
  // The preference `recordMessages`; null until the preferences are set up. The module's state
  // answers it from the preferences, which stand above the channels.
  std::function<std::optional<bool>()> recordMessages;

  bool enabled() const { return _enabled; }
  const std::filesystem::path& folder() const { return _folder; }

  void onSend(const std::string& channel, const std::string& text);
  void onSendResponded(const std::string& channel, const std::string& text);
  void onRecv(const std::string& channel, const std::string& text);

  void flush();

  // A log name as a plain file name in the recorder's folder: no separators, no "..".
  static std::string fileNameFor(const std::string& logName);

private:
  void start();

  std::filesystem::path _folder;
  std::map<std::string, std::vector<Entry>> _pending;
  std::set<std::string> _written;
  bool _enabled = false;
  bool _checked = false;
  ui::EventLoop* _loop = nullptr;
  ui::TimerId _flushTimer = 0;
  ui::Subscription _windowSubscription;
};

// The running instance's recorder (created on first use), or null outside an instance.
MessageTrace* currentMessageTrace();

}  // namespace vellora
