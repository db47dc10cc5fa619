/*
 * Captured exceptions and messages become events that carry a copy of the reporter's scope and
 * recent breadcrumbs, and the hook may change or drop an event before the virtual deliver step
 * takes it. Both capture calls return a finished future at once when the reporter is disabled, so
 * no event is built and the hook is not run. The HTTP subclass turns the event into JSON, adds its
 * attachments as base64 and posts it. The factory at the end picks between that subclass and the
 * disabled one.
 */
#include "app/base/crash_reporter.h"

#include <glib.h>

#include <fstream>
#include <iterator>

#include "app/base/http_client.h"

#ifndef VELLORA_CRASH_REPORT_URL
#define VELLORA_CRASH_REPORT_URL ""
#endif

namespace vellora {
namespace {

// GLib returns a newly allocated, zero-terminated string, so it is copied into a std::string and
// then released with g_free.
std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

// A file that cannot be opened gives an empty string, not an error, so its attachment still
// travels with its name and empty data.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

ui::Json CrashEvent::toJson() const {
  ui::Json event = ui::Json::object();
  // A level set on the scope wins over the event's own: a message built as "info" whose configure
  // callback sets "warning" goes out as "warning".
  event.set("level", scope.level.empty() ? level : scope.level);
  event.set("platform", "native");
  if (!exceptionType.empty()) {
    event.set("exception", ui::Json::object({{"type", exceptionType}, {"value", message}, {"stacktrace", stackTrace}}));
  } else {
    event.set("message", message);
    if (!stackTrace.empty()) event.set("stacktrace", stackTrace);
  }
  ui::Json tags = ui::Json::object();
  for (const auto& [k, v] : scope.tags) tags.set(k, v);
  event.set("tags", std::move(tags));
  ui::Json contexts = ui::Json::object();
  for (const auto& [k, v] : scope.contexts) contexts.set(k, v);
  event.set("contexts", std::move(contexts));
  ui::Json crumbs = ui::Json::array();
  for (const auto& b : breadcrumbs) {
    crumbs.push_back(ui::Json::object({{"type", b.type}, {"category", b.category}, {"message", b.message},
                                       {"level", b.level}, {"data", b.data}}));
  }
  event.set("breadcrumbs", std::move(crumbs));
  return event;
}

void CrashReporter::addBreadcrumb(Breadcrumb crumb) {
  // The oldest entries go first once the limit is passed; a limit of 0 leaves the list empty after
  // each call.
  _breadcrumbs.push_back(std::move(crumb));
  while (_breadcrumbs.size() > maxBreadcrumbs) _breadcrumbs.pop_front();
}

CrashEvent CrashReporter::makeEvent(std::string level) const {
  CrashEvent event;
  event.level = std::move(level);
  event.scope = _scope;
  event.breadcrumbs.assign(_breadcrumbs.begin(), _breadcrumbs.end());
  return event;
}

ui::Future<void> CrashReporter::captureException(std::string type, std::string message, const StackTrace& stack) {
  if (!isEnabled()) return ui::Future<void>::value();
  CrashEvent event = makeEvent("error");
  event.exceptionType = std::move(type);
  event.message = std::move(message);
  event.stackTrace = stack.toString();
  return send(std::move(event));
}

ui::Future<void> CrashReporter::captureMessage(std::string message, std::function<void(CrashScope&)> configure) {
  if (!isEnabled()) return ui::Future<void>::value();
  CrashEvent event = makeEvent("info");
  event.message = std::move(message);
  if (configure) configure(event.scope);
  return send(std::move(event));
}

ui::Future<void> CrashReporter::send(CrashEvent event) {
  // Without a hook the event leaves at once, as it always did.
  if (!beforeSend) return deliver(std::move(event));
  return sendThroughHook(std::move(event));
}

ui::Future<void> CrashReporter::sendThroughHook(CrashEvent event) {
  // The hint is shared with the hook, so attachments the hook adds before its future completes are
  // seen here afterwards.
  auto hint = std::make_shared<CrashHint>();
  std::optional<CrashEvent> kept = co_await beforeSend(std::move(event), hint);
  if (!kept) co_return;
  // Moved in only after the hook has answered, so they follow the attachments already in the scope
  // the hook returned.
  for (Attachment& a : hint->attachments) kept->scope.addAttachment(std::move(a));
  co_await deliver(std::move(*kept));
}

HttpCrashReporter::HttpCrashReporter(std::string endpoint, HttpClient& http)
    : _endpoint(std::move(endpoint)), _http(http) {}

ui::Future<void> HttpCrashReporter::deliver(CrashEvent event) {
  // toJson leaves attachments out; they are added to the body below, where files are read.
  ui::Json body = event.toJson();
  ui::Json attachments = ui::Json::array();
  for (const auto& a : event.scope.attachments) {
    // A path takes precedence over bytes, and its file is read now, not when the attachment was
    // added.
    const std::string bytes = a.path.empty() ? a.bytes : readFile(a.path);
    attachments.push_back(ui::Json::object(
        {{"filename", a.filename}, {"contentType", a.contentType}, {"data", base64(bytes)}}));
  }
  body.set("attachments", std::move(attachments));
  HttpRequest request{.url = _endpoint, .body = body.dump(), .headers = {"Content-Type: application/json"}};
  ui::Completer<void> done;
  // The outcome is not the caller's concern: a report that cannot be sent is simply lost.
  auto response = _http.send(std::move(request));
  response.whenComplete([done] { done.complete(); });
  return done.future();
}

std::string configuredCrashReportEndpoint() { return VELLORA_CRASH_REPORT_URL; }

std::unique_ptr<CrashReporter> makeCrashReporter(const std::string& endpoint, HttpClient& http) {
  if (endpoint.empty()) return std::make_unique<DisabledCrashReporter>();
  return std::make_unique<HttpCrashReporter>(endpoint, http);
}

}  // namespace vellora
