/*
 * Turns events, pages and navigator changes into lower-cased paths and records them as breadcrumbs
 * of the crash reporter. Events fired before start wait in _pendingEvents; the current route, or
 * else the page name, prefixes relative names. The first-open check marks a new user, and the
 * close sequence uses that mark: onShouldCloseWindow may take a snapshot, onCancelCloseWindow
 * drops it and onWillCloseWindow sends it with the activity report. The TRACE_ functions and the
 * hooks set by connectTracer are the ways in for other code.
 */
#include "app/trace/tracer.h"

#include <glib.h>

#include "app/base/app_context.h"
#include "app/base/crash_reporter.h"
#include "app/base/json_ex.h"
#include "app/message/channel.h"
#include "app/window/application_window.h"
#include "app/window/window_collaborators.h"
#include "toolkit/base/event_loop.h"

namespace vellora {
namespace {

constexpr char kFirstOpenKey[] = "appOpenedFirstTime";
constexpr char kPercentHex[] = "0123456789ABCDEF";

// Reads zero when no event loop is current, so a Tracer can be constructed without one.
ui::Duration clockNow() {
  ui::EventLoop* loop = ui::EventLoop::current();
  return loop ? loop->now() : ui::Duration{};
}

std::string lowerCase(const std::string& text) {
  // Lower-cases full UTF-8, not just ASCII. The result is a new GLib allocation that must be
  // freed.
  gchar* lower = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string out(lower);
  g_free(lower);
  return out;
}

// A URI query component: unreserved characters stay, a blank is "+", the rest is percent-encoded.
std::string encodeQueryComponent(const std::string& text) {
  std::string out;
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 0x7F. Encoding goes byte by
  // byte, so a UTF-8 "é" becomes "%C3%A9".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kPercentHex[c >> 4];
      out += kPercentHex[c & 0x0F];
    }
  }
  return out;
}

// Strings are encoded as they are, other values as their JSON text: n = 3 and q = "a b" give "n=3"
// and "q=a+b", joined by "&". A null value leaves the bare key without "=".
std::string query(const ui::Json& params) {
  std::string out;
  for (const auto& [key, value] : params.asObject()) {
    if (!out.empty()) out += '&';
    out += encodeQueryComponent(key);
    if (value.isNull()) continue;  // a missing value stays missing
    out += '=';
    out += encodeQueryComponent(value.isString() ? value.asString() : value.dump());
  }
  return out;
}

// Null outside a module instance, which lets the TRACE_ functions do nothing there.
Tracer* currentTracer() {
  AppContext* state = currentAppContext();
  return state ? &state->tracer() : nullptr;
}

}  // namespace

Tracer& tracer() { return appContext().tracer(); }

// The date goes into the first-open record; the clock reading is the base that usageDuration
// subtracts.
Tracer::Tracer() : _openedAt(DateTime::now()), _openedAtClock(clockNow()) {}

Tracer::~Tracer() = default;

bool Tracer::reporterEnabled() const {
  AppContext* state = currentAppContext();
  return state && state->crashReporter().isEnabled();
}

void Tracer::start() {
  if (_started) return;
  _started = true;
  ui::unawaited(checkFirstOpenTimeRecord());
  fireEvent("session_start");
  // _started is already true here, so the replayed events become breadcrumbs instead of being
  // queued again.
  std::vector<std::string> pending = std::move(_pendingEvents);
  _pendingEvents.clear();
  for (const auto& event : pending) fireEvent(event);
}

// With the route "/viewer", "Btn_Save" becomes "/viewer/btn_save", while a name with a leading
// slash gets no prefix. The page name stands in while no route is set.
std::string Tracer::normalizePath(const std::string& name, const ui::Json& params) const {
  std::string path = name;
  if (!path.starts_with('/')) {
    path = (_routeName ? *_routeName : _pageName) + "/" + path;
    // Collapses the first double slash, which appears when the prefix ends in a slash or is a
    // route whose own name began with one.
    if (const auto at = path.find("//"); at != std::string::npos) path.replace(at, 2, "/");
  }
  path = lowerCase(path);
  // Joined after the lower-casing above, so this call leaves the case of the values alone.
  if (params.isObject()) path += "?" + query(params);
  return path;
}

void Tracer::fireEvent(const std::string& name, const ui::Json& params) {
  if (!reporterEnabled()) return;
  const std::string path = normalizePath(name, params);
  // Tested on the finished path, so "dragging" in the route, page or query also drops the event.
  if (path.find("dragging") != std::string::npos) return;
  if (_started) {
    addBreadcrumb(path);
  } else {
    // The finished path is queued, which keeps the route or page of the moment it was fired. If it
    // starts with a slash, the replay adds no second prefix.
    _pendingEvents.push_back(path);
  }
}

void Tracer::addBreadcrumb(const std::string& message) {
  if (!reporterEnabled()) return;
  appContext().crashReporter().addBreadcrumb(Breadcrumb{.message = message});
}

// The reporter receives the whole set under one name on each change. Without an app context the
// value is still kept for customContexts.
void Tracer::setContexts(const std::string& name, ui::Json value) {
  _contexts.set(name, std::move(value));
  if (AppContext* state = currentAppContext()) state->crashReporter().scope().setContext("_Custom", _contexts);
}

void Tracer::addSuccessfulFile(const std::string& path) {
  _successfulFiles.push_back(path);
  setContexts("Successful Files", textList(_successfulFiles));
}

void Tracer::addFailedFile(const std::string& path) {
  _failedFiles.push_back(path);
  setContexts("Failed Files", textList(_failedFiles));
}

void Tracer::setLastPDFDocumentURL(const std::string& path) {
  if (path == _lastPDFDocumentURL) return;
  // Stored before the reporter check, so lastPDFDocumentURL is right even with reporting disabled.
  _lastPDFDocumentURL = path;
  if (!reporterEnabled()) return;
  Channel* channel = appContext().windowChannel;
  if (!channel) return;
  ui::unawaited(channel->send(ui::Json::object({{"_name", "/Sentry.SetLastPDFDocumentURL"}, {"url", path}})));
}

// The root route is ignored and leaves the previous name in place. Null means a pop: it fires the
// old route's path plus "/pop" and clears the name, so relative events fall back to the page name
// until the next push or replace.
void Tracer::setRouteName(ui::Route* route) {
  if (route && route->settings().name == "/") {
    logDebug("Ignore root route: /");
    return;
  }
  if (!route) {
    // A pop with no route current still leaves its mark.
    fireEvent(_routeName.value_or("") + "/pop");
    _routeName.reset();
    return;
  }
  const std::string& name = route->settings().name;
  _routeName = "/" + (name.empty() ? std::string("untitled_route") : name);
  fireEvent(*_routeName);
}

void Tracer::didPush(ui::Route& route, ui::Route* /*previousRoute*/) { setRouteName(&route); }

void Tracer::didReplace(ui::Route* newRoute, ui::Route* /*oldRoute*/) { setRouteName(newRoute); }

void Tracer::didPop(ui::Route& /*route*/, ui::Route* /*previousRoute*/) { setRouteName(nullptr); }

ui::Future<void> Tracer::checkFirstOpenTimeRecord() {
  if (_traces.isLoaded()) co_return;
  try {
    co_await _traces.ensureLoaded();
    // An existing record means an earlier run, so _isNewUser stays false. It can turn true only
    // after the storage has loaded, possibly later than start returns.
    if (_traces.contains(kFirstOpenKey)) co_return;
    _traces.set(kFirstOpenKey, _openedAt.toStandardString());
    fireEvent("/account/open_first_time");
    _isNewUser = true;
  } catch (const std::exception& e) {
    Logger::captureException(e, StackTrace::current());
  }
}

ui::Duration Tracer::usageDuration() const { return clockNow() - _openedAtClock; }

bool Tracer::isDisappointedNewUser() const {
  // Strictly less: at exactly 300 seconds the user no longer counts as disappointed.
  return _isNewUser && usageDuration() < kDisappointedBefore;
}

ui::Future<void> Tracer::onShouldCloseWindow() {
  TRACE_CRUMB();
  if (!isDisappointedNewUser()) co_return;
  std::optional<std::string> snapshot;
  try {
    snapshot = co_await win().takeSnapshot();
  } catch (const std::exception& e) {
    // A failed snapshot is only logged; closing goes on without a picture.
    logWarn(std::string("no snapshot of the window: ") + e.what());
  }
  _closeSnapshot = std::move(snapshot);
}

ui::Future<void> Tracer::onCancelCloseWindow() {
  _closeSnapshot.reset();
  co_return;
}

ui::Future<void> Tracer::onWillCloseWindow() {
  if (!_isNewUser) co_return;
  logDebug("====================> report user activity....");
  const ui::Duration duration = usageDuration();
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(duration).count();
  addBreadcrumb("duration: " + std::to_string(minutes) + " minutes");
  std::optional<std::string> snapshot = std::move(_closeSnapshot);
  // A moved-from optional still holds a value, so without the reset hasCloseSnapshot would stay
  // true.
  _closeSnapshot.reset();
  co_await reportUserActivity("new", shortDurationBand(duration), std::move(snapshot));
}

// For kind "new" and band "10m" on 7 March the message reads "[New] 10m 3-7". The callback
// captures copies, so it does not depend on this coroutine's locals.
ui::Future<void> Tracer::reportUserActivity(std::string kind, std::string band,
                                            std::optional<std::string> screenshot) {
  const std::string lower = lowerCase(kind);
  std::string title = lower;
  if (!title.empty()) title[0] = static_cast<char>(g_ascii_toupper(title[0]));
  const DateTime today = DateTime::now();
  std::string message = "[" + title + "] " + band + " " + std::to_string(today.month) + "-" + std::to_string(today.day);
  // Built outside the co_await: temporaries with destructors inside one trip up the compiler.
  std::function<void(CrashScope&)> configure = [lower, screenshot](CrashScope& scope) {
    scope.setTag("tag", lower);
    if (screenshot) {
      scope.addAttachment(Attachment{.filename = "screenshot.jpg", .contentType = "image/jpeg", .bytes = *screenshot});
    }
  };
  ui::Future<void> sent = appContext().crashReporter().captureMessage(std::move(message), std::move(configure));
  co_await sent;
}

// Upper bounds are inclusive: 300 seconds give "5m", 301 give "10m" and 3601 give "1h+".
std::string Tracer::shortDurationBand(ui::Duration duration) {
  using std::chrono::seconds;
  if (duration <= seconds(300)) return "5m";
  if (duration <= seconds(600)) return "10m";
  if (duration <= seconds(1800)) return "30m";
  if (duration <= seconds(3600)) return "60m";
  return "1h+";
}

void TRACE_EVENT(const std::string& name) {
  if (Tracer* t = currentTracer()) t->fireEvent(name);
}

void TRACE_PAGE(const std::string& name, const ui::Json& params) {
  if (Tracer* t = currentTracer()) {
    // Set before firing, so that a relative name is already resolved against the new page when no
    // route is set.
    t->setPageName(name);
    t->fireEvent(name, params);
  }
}

void TRACE_BUTTON(const std::string& label) { TRACE_EVENT("btn_" + label); }

void TRACE_CRUMB() {
  // Goes straight to addBreadcrumb, so the text is neither normalized nor queued before start.
  if (Tracer* t = currentTracer()) t->addBreadcrumb("onShouldCloseWindow");
}

std::string getCountBand(std::int64_t n) {
  // The bands must descend because the first match wins: 1234 gives "1000+", 57 gives "50+" and 9
  // stays "9".
  for (std::int64_t band : {1000, 500, 400, 300, 200, 100, 50, 40, 30, 20, 10}) {
    if (n >= band) return std::to_string(band) + "+";
  }
  return std::to_string(n);
}

void connectTracer(WindowCollaborators& collaborators) {
  // Each hook looks the tracer up when called, not when connected. The should-close and will-close
  // hooks return their futures so the caller can wait for them.
  collaborators.tracerStart = [] { tracer().start(); };
  collaborators.tracerOnShouldCloseWindow = [] { return tracer().onShouldCloseWindow(); };
  collaborators.tracerOnCancelCloseWindow = [] { ui::unawaited(tracer().onCancelCloseWindow()); };
  collaborators.tracerOnWillCloseWindow = [] { return tracer().onWillCloseWindow(); };
  collaborators.traceEvent = [](const std::string& name) { TRACE_EVENT(name); };
}

}  // namespace vellora
