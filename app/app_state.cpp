/*
 * Owns the module-wide objects of one instance and makes each when it is first asked for, so
 * start-up order follows use. The window is the exception in needing preparation: the messenger,
 * and any collaborators, must be set before window() is first called. The free functions find the
 * running instance's state.
 */
#include "app/app_state.h"

#include "app/actions/application_shortcuts.h"
#include "app/actions/intent_dispatch.h"
#include "app/actions/shell_state.h"
#include "app/base/logger.h"
#include "app/message/message_trace.h"
#include "app/prefs/prefs.h"
#include "app/system/system.h"
#include "app/trace/telemetry.h"
#include "app/trace/tracer.h"
#include "app/trace/usage_tracker.h"
#include "app/window/application_window.h"
#include "toolkit/base/errors.h"

namespace vellora {

AppState::AppState() = default;

// Defined here, where the classes the header only declares are complete, as their unique_ptr
// members require.
AppState::~AppState() = default;

MessageTrace& AppState::messageTrace() {
  if (!_messageTrace) {
    _messageTrace = std::make_unique<MessageTrace>();
    // Asks the preferences at each call rather than once, so a changed setting takes effect. No
    // value means they are not initialized yet, which differs from a plain false.
    _messageTrace->recordMessages = [this]() -> std::optional<bool> {
      Prefs& preferences = prefs();
      if (!preferences.initialized()) return std::nullopt;
      return preferences.recordMessages();
    };
  }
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
  // Read only while the window is being made; a set that arrives later does not change an existing
  // window.
  _windowCollaborators = std::make_unique<WindowCollaborators>(std::move(collaborators));
}

ShellState& AppState::shell() {
  if (!_shell) _shell = std::make_unique<ShellState>();
  return *_shell;
}

ApplicationWindow& AppState::window() {
  if (!_window) {
    // Checked before anything is stored, so after this throw a later call can still make the
    // window once the messenger is set.
    if (!messenger) throw ui::StateError("the window needs the engine's messenger");
    WindowCollaborators collaborators = _windowCollaborators ? *_windowCollaborators : WindowCollaborators{};
    // Works on a copy and fills in the real dispatcher only where none was given, so a test can
    // put its own in place.
    if (!collaborators.dispatchIntent) collaborators.dispatchIntent = vellora::dispatchIntent;
    _window = std::make_unique<ApplicationWindow>(*messenger, std::move(collaborators));
  }
  return *_window;
}

const ui::LogicalKeySet* AppState::applicationShortcut(std::type_index intentType) {
  return getApplicationShortcut(intentType);
}

AppState& appState() { return ui::Instance::require().data<AppState>(); }

AppState* currentAppState() {
  ui::Instance* instance = ui::Instance::current();
  // Gives null both when no instance runs and when its data is of another type.
  return instance ? dynamic_cast<AppState*>(instance->rawData()) : nullptr;
}

void installErrorHandler(ui::EventLoop& loop) {
  loop.setErrorHandler([](std::exception_ptr error) { Logger::captureException(error, StackTrace::current()); });
}

}  // namespace vellora
