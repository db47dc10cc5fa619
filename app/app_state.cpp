#include "app/app_state.h"

#include <glib.h>

#include <random>

#include "app/actions/shell_state.h"
#include "app/base/crash_reporter.h"
#include "app/base/http_client.h"
#include "app/base/logger.h"
#include "app/base/ui_clipboard.h"
#include "app/base/url_util.h"
#include "app/message/message_trace.h"
#include "app/prefs/prefs.h"
#include "app/system/system.h"
#include "app/trace/telemetry.h"
#include "app/trace/tracer.h"
#include "app/trace/usage_tracker.h"
#include "app/window/application_window.h"
#include "toolkit/base/errors.h"

namespace vellora {
namespace {

// Instances in other windows and processes share the temporary folder; a random start keeps
// their names apart (the folder is still checked for every name).
std::uint64_t randomCounterStart() {
  std::random_device device;
  std::uniform_int_distribution<std::uint64_t> dist(1'000'000'000'000ULL, 8'999'999'999'999ULL);
  return dist(device);
}

}  // namespace

AppState::AppState() : uniqueNameCounter(randomCounterStart()), linkOpener(openWithDefaultApplication) {}

AppState::~AppState() = default;

HttpClient& AppState::http() {
  if (!_http) _http = std::make_unique<HttpClient>();
  return *_http;
}

CrashReporter& AppState::crashReporter() {
  if (!_crashReporter) _crashReporter = makeCrashReporter(configuredCrashReportEndpoint(), http());
  return *_crashReporter;
}

void AppState::setCrashReporter(std::unique_ptr<CrashReporter> reporter) { _crashReporter = std::move(reporter); }

MessageTrace& AppState::messageTrace() {
  if (!_messageTrace) _messageTrace = std::make_unique<MessageTrace>();
  return *_messageTrace;
}

Prefs& AppState::prefs() {
  if (!_prefs) _prefs = std::make_unique<Prefs>();
  return *_prefs;
}

System& AppState::system() {
  if (!_system) _system = std::make_unique<System>();
  return *_system;
}

Telemetry& AppState::telemetry() {
  if (!_telemetry) _telemetry = std::make_unique<Telemetry>();
  return *_telemetry;
}

Tracer& AppState::tracer() {
  if (!_tracer) _tracer = std::make_unique<Tracer>();
  return *_tracer;
}

UsageTracker& AppState::usageTracker() {
  if (!_usageTracker) _usageTracker = std::make_unique<UsageTracker>();
  return *_usageTracker;
}

void AppState::setWindowCollaborators(WindowCollaborators collaborators) {
  _windowCollaborators = std::make_unique<WindowCollaborators>(std::move(collaborators));
}

ShellState& AppState::shell() {
  if (!_shell) _shell = std::make_unique<ShellState>();
  return *_shell;
}

ApplicationWindow& AppState::window() {
  if (!_window) {
    if (!messenger) throw ui::StateError("the window needs the engine's messenger");
    _window = std::make_unique<ApplicationWindow>(
        *messenger, _windowCollaborators ? *_windowCollaborators : WindowCollaborators{});
  }
  return *_window;
}

AppState& appState() { return ui::Instance::require().data<AppState>(); }

AppState* currentAppState() {
  ui::Instance* instance = ui::Instance::current();
  return instance ? dynamic_cast<AppState*>(instance->rawData()) : nullptr;
}

void installErrorHandler(ui::EventLoop& loop) {
  loop.setErrorHandler([](std::exception_ptr error) { Logger::captureException(error, StackTrace::current()); });
}

}  // namespace vellora
