// The process-level spine of the host: the settings store, the window manager and the start and
// shutdown of the engine, the thumbnail worker and the windows. One lives at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/gui/config.h"
#include "host/gui/window_manager.h"

namespace gui {

class Application {
public:
  explicit Application(const std::filesystem::path& config_directory = ConfigStore::DefaultDirectory());
  // Destroys any windows still held.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The running application; aborts when there is none.
  static Application& Get();

  ConfigStore& config() { return _config; }
  WindowManager& windows() { return _windows; }

  bool started() const { return _started; }
  bool terminating() const { return _terminating; }
  bool engine_shutdown_finished() const { return _engineShutdownFinished; }

private:
  friend void StartApplication();
  friend void OpenURLs(const std::vector<std::string>& urls);
  friend bool CanTerminateApplicationNow();
  friend void TerminateApplication();
  friend void OnShutdownCompleted();

  ConfigStore _config;
  WindowManager _windows;
  bool _started = false;
  bool _terminating = false;
  bool _engineShutdownFinished = false;
  std::vector<std::string> _pendingURLs;
};

void StartApplication();
// Files to open: held until the start, then given to the frontmost window.
void OpenURLs(const std::vector<std::string>& urls);
// The answer to the system's request to terminate.
bool CanTerminateApplicationNow();
void TerminateApplication();
void OnShutdownCompleted();

}  // namespace gui
