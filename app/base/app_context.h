// The module's per-instance object as the rooms below the shell see it: the state they keep per
// instance, and the module-wide objects of the rooms above base, which the module's state
// (app/app_state.h) makes on first use. One per window's instance, reached through the running
// instance (no globals).
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <typeindex>

#include "toolkit/base/instance.h"

namespace ui {
class BinaryMessenger;
class LogicalKeySet;
}  // namespace ui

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

// What the platform reports about the running application.
struct PackageInfo {
  std::string appName;
  std::string version;
  std::string buildNumber;
  std::string bundleIdentifier;
};

struct AppContext : ui::InstanceData {
  AppContext();
  ~AppContext() override;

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
  virtual MessageTrace& messageTrace() = 0;
  virtual Prefs& prefs() = 0;
  virtual System& system() = 0;
  virtual Telemetry& telemetry() = 0;
  virtual Tracer& tracer() = 0;
  virtual UsageTracker& usageTracker() = 0;
  virtual ApplicationWindow& window() = 0;
  virtual bool hasWindow() const = 0;
  // The application shell: actions, keys and the menu bar's intents.
  virtual ShellState& shell() = 0;
  // The key set bound to an intent class in the shell's key table, or null (what menus show).
  virtual const ui::LogicalKeySet* applicationShortcut(std::type_index intentType) = 0;

  std::optional<PackageInfo> packageInfo;

  // Module-wide objects of the layers above the core (the processor, the font manager): one of
  // each type, made on first use.
  template <class T>
  T& extension() {
    std::unique_ptr<ui::InstanceData>& slot = extensionSlot(std::type_index(typeid(T)));
    if (!slot) slot = std::make_unique<T>();
    return static_cast<T&>(*slot);
  }

  // Where the module's random choices come from (the paste offset); tests seed it.
  std::mt19937 random{std::random_device{}()};

  // Documents: a view request that could not be sent is reported once per run.
  bool nonFiniteViewportLogged = false;

protected:
  virtual std::unique_ptr<ui::InstanceData>& extensionSlot(std::type_index type) = 0;

private:
  std::unique_ptr<HttpClient> _http;
  std::unique_ptr<CrashReporter> _crashReporter;
};

// The running instance's context; throws when none runs or it carries none.
AppContext& appContext();
// The running instance's context, or null (code that may run outside an instance, like logging).
AppContext* currentAppContext();

}  // namespace vellora
