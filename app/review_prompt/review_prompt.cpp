/*
 * Keeps usage counts in the "reviewPrompt" storage and decides when to have the window request a
 * review. startSession loads the stored state; until that is done, opened documents, feedback and
 * successes are ignored. A success is put to the policy and, if nothing speaks against asking,
 * starts a short timer, whose callback checks the window and the document again before the
 * request. The failed and asked flags live in memory only, while the rest of the state is saved
 * after each change.
 */
#include "app/review_prompt/review_prompt.h"

#include <cmath>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "app/base/app_context.h"
#include "app/base/logger.h"
#include "app/system/system.h"
#include "app/window/application_window.h"
#include "app/workspace/workspace.h"

namespace vellora {
namespace {

// The keys that load copies into the state; they must match those in fromJson and toJson. A key
// left out here would read as unset at every start, and the save that follows would overwrite its
// stored value.
constexpr const char* kKeys[] = {"installedAt",          "sessions",        "documentsOpened",      "lastSeenVersion",
                                 "sessionsSinceUpgrade", "lastRequestedAt", "lastRequestedVersion", "lastFeedbackAt"};

// Negative, non-finite and non-numeric values count as 0, and fractions are cut off: 4.9 gives 4.
std::int64_t counter(const ui::Json& value) {
  if (!value.isNumber()) return 0;
  const double number = value.doubleOr(0);
  return std::isfinite(number) && number >= 0 ? static_cast<std::int64_t>(number) : 0;
}

std::optional<std::string> versionText(const ui::Json& value) {
  if (!value.isString() || value.asString().empty()) return std::nullopt;
  return value.asString();
}

// An unset date becomes null, which makes Storage::set remove the key.
ui::Json dateJson(const std::optional<ReviewClock::time_point>& when) {
  return when ? ui::Json(reviewDateText(*when)) : ui::Json();
}

ui::Json textJson(const std::optional<std::string>& text) { return text ? ui::Json(*text) : ui::Json(); }

// Whole days, cut off twice: 47 hours 50 minutes is 47 hours, then 1 day. When the clock has been
// set back the result can be negative, which the policy treats as too recent.
std::int64_t daysSince(ReviewClock::time_point then, ReviewClock::time_point now) {
  return std::chrono::duration_cast<std::chrono::hours>(now - then).count() / 24;
}

}  // namespace

std::string reviewDateText(ReviewClock::time_point when) {
  const std::time_t seconds = ReviewClock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The text takes 19 characters plus the terminator for a four-digit year.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Reading stops after the seconds, so trailing text such as a fraction or a zone is ignored, and
// the time is taken as local.
std::optional<ReviewClock::time_point> parseReviewDate(const ui::Json& value) {
  if (!value.isString()) return std::nullopt;
  std::tm local{};
  std::istringstream in(value.asString());
  in >> std::get_time(&local, "%Y-%m-%dT%H:%M:%S");
  if (in.fail()) return std::nullopt;
  // Lets mktime work out whether daylight saving time applies; a 0 would claim standard time and
  // could shift a summer time by an hour.
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == -1) return std::nullopt;
  return ReviewClock::from_time_t(seconds);
}

ReviewPromptState ReviewPromptState::fromJson(const ui::Json& map) {
  ReviewPromptState state;
  state.installedAt = parseReviewDate(map["installedAt"]);
  state.sessions = counter(map["sessions"]);
  state.documentsOpened = counter(map["documentsOpened"]);
  state.lastSeenVersion = versionText(map["lastSeenVersion"]);
  state.sessionsSinceUpgrade = counter(map["sessionsSinceUpgrade"]);
  state.lastRequestedAt = parseReviewDate(map["lastRequestedAt"]);
  state.lastRequestedVersion = versionText(map["lastRequestedVersion"]);
  state.lastFeedbackAt = parseReviewDate(map["lastFeedbackAt"]);
  return state;
}

ui::Json ReviewPromptState::toJson() const {
  return ui::Json::object({{"installedAt", dateJson(installedAt)},
                           {"sessions", sessions},
                           {"documentsOpened", documentsOpened},
                           {"lastSeenVersion", textJson(lastSeenVersion)},
                           {"sessionsSinceUpgrade", sessionsSinceUpgrade},
                           {"lastRequestedAt", dateJson(lastRequestedAt)},
                           {"lastRequestedVersion", textJson(lastRequestedVersion)},
                           {"lastFeedbackAt", dateJson(lastFeedbackAt)}});
}

void ReviewPromptState::beginSession(ReviewClock::time_point now, const std::string& version) {
  if (!installedAt) installedAt = now;
  ++sessions;
  // An unset version never equals a text, so a first session takes the other branch and starts the
  // count at 1.
  if (lastSeenVersion == version) {
    ++sessionsSinceUpgrade;
  } else {
    lastSeenVersion = version;
    sessionsSinceUpgrade = 1;
  }
}

// The first rule that fails gives the reason, so the order decides what the log says, and later
// rules can rely on earlier ones.
std::optional<std::string> ReviewPromptPolicy::reject(const ReviewPromptState& state, ReviewClock::time_point now,
                                                      bool failedThisSession, const std::string& version) {
  if (!state.installedAt) return "no install date";
  // Six days and 23 hours still count as 6 and are refused; 168 full hours pass.
  if (const auto days = daysSince(*state.installedAt, now); days < 7) return "installed " + std::to_string(days) + " days ago";
  if (state.sessions < 5) return "only " + std::to_string(state.sessions) + " sessions";
  if (state.documentsOpened < 10) return "only " + std::to_string(state.documentsOpened) + " documents opened";
  // The session that brings a new version counts as 1, so asking becomes possible in the third
  // session on it.
  if (state.sessionsSinceUpgrade < 3) {
    return "just upgraded (" + std::to_string(state.sessionsSinceUpgrade) + " sessions on " + version + ")";
  }
  if (failedThisSession) return "this session had a failure";
  if (state.lastFeedbackAt) {
    if (const auto days = daysSince(*state.lastFeedbackAt, now); days < 30) {
      return "sent feedback " + std::to_string(days) + " days ago";
    }
  }
  // Tested before the date, so the same version stays refused even when the stored date is missing
  // or unreadable.
  if (state.lastRequestedVersion == version) return "already asked on " + version;
  if (!state.lastRequestedAt) return std::nullopt;
  const auto days = daysSince(*state.lastRequestedAt, now);
  // Only a different version gets this far: after 119 days it is refused, after 120 it may ask.
  if (days >= 120) return std::nullopt;
  return "asked " + std::to_string(days) + " days ago";
}

ReviewPrompter::~ReviewPrompter() {
  // The timer's callback holds this object, so a pending one must not outlive it. Without a
  // current event loop there is nothing to cancel it on.
  if (_requestTimer && ui::EventLoop::current() != nullptr) ui::EventLoop::current()->cancelTimer(*_requestTimer);
}

bool ReviewPrompter::supported() const {
  if (supportedOverride) return *supportedOverride;
  return !system().isNonSandboxed();
}

std::string ReviewPrompter::version() const { return system().appVersion(); }

void ReviewPrompter::startSession() {
  if (!supported()) return;
  ui::unawaited(load());
}

ui::Future<void> ReviewPrompter::load() {
  if (!_storage) _storage = std::make_unique<Storage>("reviewPrompt");
  // False means the storage was loaded before, so a call after the load has finished does not
  // count the session again.
  if (!co_await _storage->ensureLoaded()) co_return;
  ui::Json present = ui::Json::object();
  for (const char* key : kKeys) {
    // Testing for the key first avoids the debug line that Storage writes for each missing one.
    if (_storage->contains(key)) present.set(key, (*_storage)[key]);
  }
  _state = ReviewPromptState::fromJson(present);
  const std::string current = version();
  // Runs on the freshly read state, before ready() callers add to it, and is saved at once so that
  // the session counts even if nothing else happens.
  _state.beginSession(now(), current);
  save();
  Logger::debug("[review] session " + std::to_string(_state.sessions) + ", " + std::to_string(_state.documentsOpened) +
                " docs, " + std::to_string(_state.sessionsSinceUpgrade) + " sessions on " + current);
}

void ReviewPrompter::save() {
  if (!_storage || !_storage->isLoaded()) return;
  const ui::Json values = _state.toJson();
  // Storage::set skips equal values, so only the fields that changed are sent to the host.
  for (const auto& [key, value] : values.asObject()) _storage->set(key, value);
}

void ReviewPrompter::documentOpened() {
  if (!ready()) return;
  ++_state.documentsOpened;
  save();
}

// Needs no loaded storage, so a failure during start-up also blocks asking for this session. Only
// the first failure is logged.
void ReviewPrompter::sessionFailed(const std::string& what) {
  if (_failedThisSession) return;
  _failedThisSession = true;
  Logger::debug("[review] not asking this session: " + what + " failed");
}

void ReviewPrompter::feedbackOpened() {
  if (!ready()) return;
  _state.lastFeedbackAt = now();
  save();
}

void ReviewPrompter::taskSucceeded(const std::string& what) {
  // While a timer is pending further successes are ignored, so the delay runs from the first one
  // and is not extended.
  if (!ready() || _askedThisSession || _requestTimer) return;
  if (const auto reason = ReviewPromptPolicy::reject(_state, now(), _failedThisSession, version())) {
    Logger::debug("[review] " + what + " succeeded, not asking: " + *reason);
    return;
  }
  _requestTimer = ui::EventLoop::require().addTimer(kRequestDelay, [this] { fire(); });
}

void ReviewPrompter::fire() {
  // Cleared first, so that after giving up below, for instance on a busy document, a later success
  // can start a new timer.
  _requestTimer.reset();
  if (!ready() || _askedThisSession) return;
  AppContext& app = appContext();
  // The window may have gone or begun closing during the delay; documentBusy also relies on a
  // window being there.
  if (!app.hasWindow() || app.window().isClosingOrLater()) return;
  if (busy ? busy() : documentBusy()) {
    Logger::debug("[review] busy, not asking");
    return;
  }
  // Recorded before the request, which returns nothing used here: asking counts as done whether or
  // not a prompt appears.
  _askedThisSession = true;
  _state.lastRequestedAt = now();
  _state.lastRequestedVersion = version();
  save();
  Logger::debug("[review] requesting review");
  app.window().requestReview();
}

void ReviewPrompter::openWriteReviewPage() {
  // No store carries this build, so there is no page to open.
  Logger::warn("[review] no App Store id for " + system().productIdentifier());
}

// A window whose workspace is of another kind, or absent, counts as not busy.
bool ReviewPrompter::documentBusy() {
  auto* workspace = dynamic_cast<Workspace*>(appContext().window().workspace());
  return workspace != nullptr && (workspace->editor().editingElement().value() || workspace->documentDirty());
}

ReviewPrompter& reviewPrompter() { return appContext().extension<ReviewPrompter>(); }

}  // namespace vellora
