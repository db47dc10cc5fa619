// The crash-report client: breadcrumbs, a scope (tags, named contexts, attachments) and captured
// exceptions and messages. Delivery is left to a subclass; without a configured endpoint the
// module uses the disabled reporter and nothing leaves the machine.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/stack_trace.h"
#include "toolkit/base/future.h"
#include "toolkit/base/json.h"

namespace vellora {

class HttpClient;

struct Breadcrumb {
  std::string type = "default";
  std::string category;
  std::string message;
  std::string level = "info";
  ui::Json data;
  std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
};

struct Attachment {
  std::string filename;
  std::string contentType;
  std::string bytes;                // the content, or empty when `path` is given
  std::filesystem::path path;       // read when the event is delivered
};

struct CrashScope {
  std::map<std::string, std::string> tags;
  std::map<std::string, ui::Json> contexts;
  std::vector<Attachment> attachments;
  std::string level;  // empty: the event's own level

  void setTag(const std::string& key, const std::string& value) { tags[key] = value; }
  void setContext(const std::string& name, ui::Json value) { contexts[name] = std::move(value); }
  void addAttachment(Attachment a) { attachments.push_back(std::move(a)); }
  void clearAttachments() { attachments.clear(); }
};

// What leaves the module for one report.
struct CrashEvent {
  std::string level;  // "error" for exceptions, "info" for messages unless the scope says otherwise
  std::string exceptionType;
  std::string message;
  std::string stackTrace;
  CrashScope scope;  // the current scope merged with the per-event one
  std::vector<Breadcrumb> breadcrumbs;

  ui::Json toJson() const;
};

// What a before-send hook adds to one event.
struct CrashHint {
  std::vector<Attachment> attachments;
};

class CrashReporter {
public:
  static constexpr std::size_t kMaxBreadcrumbs = 100;

  // Runs on every event before delivery: the event (perhaps changed), or none to drop it.
  // Attachments put into the hint travel with the event.
  using BeforeSend =
      std::function<ui::Future<std::optional<CrashEvent>>(CrashEvent event, std::shared_ptr<CrashHint> hint)>;

  virtual ~CrashReporter() = default;

  // Options of the client.
  BeforeSend beforeSend;
  std::vector<std::string> integrations;  // names of the installed integrations
  std::size_t maxBreadcrumbs = kMaxBreadcrumbs;

  virtual bool isEnabled() const = 0;

  // The scope every later event carries.
  CrashScope& scope() { return _scope; }
  void addBreadcrumb(Breadcrumb crumb);
  const std::deque<Breadcrumb>& breadcrumbs() const { return _breadcrumbs; }

  ui::Future<void> captureException(std::string type, std::string message, const StackTrace& stack);
  // `configure` adjusts a copy of the scope for this event only.
  ui::Future<void> captureMessage(std::string message, std::function<void(CrashScope&)> configure = {});

protected:
  virtual ui::Future<void> deliver(CrashEvent event) = 0;

private:
  CrashEvent makeEvent(std::string level) const;
  ui::Future<void> send(CrashEvent event);
  ui::Future<void> sendThroughHook(CrashEvent event);

  CrashScope _scope;
  std::deque<Breadcrumb> _breadcrumbs;
};

// Used when no endpoint is configured: keeps breadcrumbs and scope, delivers nothing.
class DisabledCrashReporter final : public CrashReporter {
public:
  bool isEnabled() const override { return false; }

protected:
  ui::Future<void> deliver(CrashEvent) override { return ui::Future<void>::value(); }
};

// Posts each event as JSON to the configured endpoint, on the HTTP worker.
class HttpCrashReporter final : public CrashReporter {
public:
  HttpCrashReporter(std::string endpoint, HttpClient& http);
  bool isEnabled() const override { return true; }

protected:
  ui::Future<void> deliver(CrashEvent event) override;

private:
  std::string _endpoint;
  HttpClient& _http;
};

// The endpoint of the build (empty by default).
std::string configuredCrashReportEndpoint();

// The HTTP reporter for an endpoint, or the disabled one when it is empty.
std::unique_ptr<CrashReporter> makeCrashReporter(const std::string& endpoint, HttpClient& http);

}  // namespace vellora
