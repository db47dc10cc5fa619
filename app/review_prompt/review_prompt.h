// Now and then, in a build with a store, asks the system to show its rating prompt: only after a
// while of use, right after something went well, never in a session that had a failure, not soon
// after feedback, and at most once per version and per 120 days.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/storage/storage.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/base/instance.h"
#include "toolkit/base/json.h"

namespace vellora {

using ReviewClock = std::chrono::system_clock;

struct ReviewPromptState {
  std::optional<ReviewClock::time_point> installedAt;
  std::int64_t sessions = 0;
  std::int64_t documentsOpened = 0;
  std::optional<std::string> lastSeenVersion;
  std::int64_t sessionsSinceUpgrade = 0;
  std::optional<ReviewClock::time_point> lastRequestedAt;
  std::optional<std::string> lastRequestedVersion;
  std::optional<ReviewClock::time_point> lastFeedbackAt;

  // Tolerant: what is not of its kind takes the default.
  static ReviewPromptState fromJson(const ui::Json& map);
  // All eight keys; null for the unset ones.
  ui::Json toJson() const;
  void beginSession(ReviewClock::time_point now, const std::string& version);
};

// ISO-8601 in local time without a zone, as stored.
std::string reviewDateText(ReviewClock::time_point when);
std::optional<ReviewClock::time_point> parseReviewDate(const ui::Json& value);

struct ReviewPromptPolicy {
  // Why not to ask now; none: ask.
  static std::optional<std::string> reject(const ReviewPromptState& state, ReviewClock::time_point now,
                                           bool failedThisSession, const std::string& version);
};

class ReviewPrompter : public ui::InstanceData {
public:
  static constexpr auto kRequestDelay = std::chrono::seconds(3);

  ~ReviewPrompter() override;

  void startSession();
  void documentOpened();
  void sessionFailed(const std::string& what);
  void taskSucceeded(const std::string& what);
  void feedbackOpened();
  void openWriteReviewPage();

  // A build without a store (not sandboxed) never asks and touches no storage; tests force it on.
  bool supported() const;
  std::optional<bool> supportedOverride;
  // The time the policy sees; the system clock when unset.
  std::function<ReviewClock::time_point()> clock;
  // Whether the selected document is being edited in place or has unsaved changes; unset: asks the
  // window's selected tab.
  std::function<bool()> busy;

  const ReviewPromptState& state() const { return _state; }
  Storage* storage() { return _storage.get(); }

private:
  ui::Future<void> load();
  bool ready() const { return supported() && _storage && _storage->isLoaded(); }
  ReviewClock::time_point now() const { return clock ? clock() : ReviewClock::now(); }
  std::string version() const;
  void save();
  void fire();
  static bool documentBusy();

  std::unique_ptr<Storage> _storage;
  ReviewPromptState _state;
  bool _failedThisSession = false;
  bool _askedThisSession = false;
  std::optional<ui::TimerId> _requestTimer;
};

ReviewPrompter& reviewPrompter();

}  // namespace vellora
