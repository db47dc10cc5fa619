// The module's per-instance object: everything module-wide lives here, one copy per window's
// instance, reached through the running instance (no globals).
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <typeindex>

#include "toolkit/base/instance.h"

namespace ui {
class BinaryMessenger;
}

namespace vellora {

class ApplicationWindow;
class Channel;
class CrashReporter;
class HttpClient;
class MessageTrace;
class Prefs;
class ShellState;
class System;
class Telemetry;
class Tracer;
class UsageTracker;
struct UIClipboardData;
struct WindowCollaborators;

// What the platform reports about the running application.
struct PackageInfo {
  std::string appName;
  std::string version;
  std::string buildNumber;
  std::string bundleIdentifier;
};

struct AppState : ui::InstanceData {
  AppState();
  ~AppState() override;

  // Logger: the tail of recent lines, and where printed lines go (standard output when unset).
  std::deque<std::string> recentLines;
  std::function<void(std::string_view)> logOutput;

  // Network and crash reports. The reporter is the disabled one unless an endpoint is configured.
  HttpClient& http();
  CrashReporter& crashReporter();
  void setCrashReporter(std::unique_ptr<CrashReporter> reporter);

  // Temporary files: the platform's temporary directory (set by start-up or tests), the module's
  // folder in it and the unique-name counter.
  std::filesystem::path platformTemporaryDirectory;
  std::filesystem::path tempDir;
  bool globalDirectoriesEnsured = false;
  std::uint64_t uniqueNameCounter;

  // Links and the in-app clipboard.
  std::function<void(const std::string& uri)> linkOpener;
  std::shared_ptr<UIClipboardData> clipboardItem;

  // The host's channels: the engine's messenger, and the window's channel once the window opened it.
  ui::BinaryMessenger* messenger = nullptr;
  Channel* windowChannel = nullptr;

  // Module-wide objects, created on first use.
  MessageTrace& messageTrace();
  Prefs& prefs();
  System& system();
  Telemetry& telemetry();
  Tracer& tracer();
  UsageTracker& usageTracker();
  // The window, on `messenger` with the collaborators set before (start-up, tests).
  ApplicationWindow& window();
  bool hasWindow() const { return _window != nullptr; }
  // The application shell: actions, keys and the menu bar's intents.
  ShellState& shell();
  void setWindowCollaborators(WindowCollaborators collaborators);

  std::optional<PackageInfo> packageInfo;

  // Module-wide objects of the layers above the core (the processor, the font manager): one of
  // each type, made on first use.
  template <class T>
  T& extension() {
    std::unique_ptr<ui::InstanceData>& slot = _extensions[std::type_index(typeid(T))];
    if (!slot) slot = std::make_unique<T>();
    return static_cast<T&>(*slot);
  }

  // Where the module's random choices come from (the paste offset); tests seed it.
  std::mt19937 random{std::random_device{}()};

  // Documents: a view request that could not be sent is reported once per run.
  bool nonFiniteViewportLogged = false;

private:
  std::unique_ptr<HttpClient> _http;
  std::unique_ptr<CrashReporter> _crashReporter;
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
// The running instance's state, or null (code that may run outside an instance, like logging).
AppState* currentAppState();

// Routes failures of the loop's tasks and unawaited futures to the logger and crash reporter.
void installErrorHandler(ui::EventLoop& loop);

}  // namespace vellora
