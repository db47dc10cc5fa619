// Keeps the windows, restores them at start, runs the quit protocol with every window's module
// and remembers the windows for the next start.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/gui/json.h"

namespace gui {

class Window;

class WindowManager {
public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // The manager of the running application.
  static WindowManager& Get();

  // Restores the windows of the last session (or opens one); `pending_urls` go to the last one.
  void Start(const std::vector<std::string>& pending_urls);
  Window* CreateWindow(const json& state, bool show);
  void Each(const std::function<void(Window&)>& function);
  // The frontmost window, or null; sorts the list by z-index.
  Window* topmost();
  size_t size() const { return _windows.size(); }
  bool quitting() const { return _quitting; }

  bool ShouldTerminate();
  void ShouldCloseAllWindows();
  void NotifyAllWindowsCancelClosing();
  void WindowDidCancelClosing(Window* window);
  void WindowWillClose(Window* window);
  void WindowDidClose(Window* window);
  void WillTerminate();
  void SaveClosedStates();

private:
  std::vector<std::unique_ptr<Window>> _windows;
  bool _quitting = false;
  std::unique_ptr<json> _closedStates;
};

}  // namespace gui
