// The module's per-instance object: everything module-wide lives here, one copy per window's
// instance, reached through the running instance (no globals). The rooms below the shell reach it
// as their context (app/base/app_context.h); it owns the module-wide objects in the order they go.
#pragma once

#include <map>
#include <memory>
#include <typeindex>

#include "app/base/app_context.h"

namespace vellora {

struct WindowCollaborators;

struct AppState : AppContext {
  AppState();
  ~AppState() override;

  MessageTrace& messageTrace() override;
  Prefs& prefs() override;
  System& system() override;
  Telemetry& telemetry() override;
  Tracer& tracer() override;
  UsageTracker& usageTracker() override;
  // The window, on `messenger` with the collaborators set before (start-up, tests).
  ApplicationWindow& window() override;
  bool hasWindow() const override { return _window != nullptr; }
  ShellState& shell() override;
  const ui::LogicalKeySet* applicationShortcut(std::type_index intentType) override;
  void setWindowCollaborators(WindowCollaborators collaborators);

protected:
  std::unique_ptr<ui::InstanceData>& extensionSlot(std::type_index type) override { return _extensions[type]; }

private:
  std::unique_ptr<MessageTrace> _messageTrace;
  std::unique_ptr<Prefs> _prefs;
  std::unique_ptr<System> _system;
  std::unique_ptr<Telemetry> _telemetry;
  std::unique_ptr<Tracer> _tracer;
  std::unique_ptr<UsageTracker> _usageTracker;
  std::unique_ptr<WindowCollaborators> _windowCollaborators;
  std::unique_ptr<ShellState> _shell;
  std::map<std::type_index, std::unique_ptr<ui::InstanceData>> _extensions;  // after the window goes
  std::unique_ptr<ApplicationWindow> _window;  // last, so it goes first
};

// The running instance's state; throws when none runs or it carries no AppState.
AppState& appState();
// The running instance's state, or null.
AppState* currentAppState();

// Routes failures of the loop's tasks and unawaited futures to the logger and crash reporter.
void installErrorHandler(ui::EventLoop& loop);

}  // namespace vellora
