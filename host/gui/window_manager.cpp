/*
 * Owns the windows from their restoring at start to the closing of the last one, and drives
 * quitting. A quit asks every window to close and ends when the last is gone; one window that
 * cancels calls it off for all. WindowWillClose must come before WindowDidClose: the first records
 * rect and state while the window exists, the second destroys it. The records gather in
 * _closedStates, as one list during a quit, and are otherwise saved after each closing for the
 * next Start.
 */
#include "host/gui/window_manager.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "host/gui/application.h"
#include "host/gui/config.h"
#include "host/gui/keys.h"
#include "host/gui/log.h"
#include "host/gui/window.h"

namespace gui {

WindowManager::WindowManager() : _closedStates(std::make_unique<json>()) {}

// Defined here because destroying the owned windows needs the full Window type, which the header
// only declares.
WindowManager::~WindowManager() = default;

WindowManager& WindowManager::Get() { return Application::Get().windows(); }

void WindowManager::Start(const std::vector<std::string>& pending_urls) {
  json entries = json::array();
  const json prefs = LoadConfig("prefs");
  // Only a boolean false turns restoring off; missing or malformed preferences restore.
  const bool restore = !prefs.is_object() || !prefs.contains("startupWithLastWindows") ||
                       !prefs["startupWithLastWindows"].is_boolean() || prefs["startupWithLastWindows"].get<bool>();
  if (restore) entries = LoadConfig("lastWindows");
  // Falls back to one empty entry, so at least one window opens. The last entry must be an object
  // because the pending files are stored in it.
  if (!entries.is_array() || entries.empty() || !entries.back().is_object()) entries = json::array({json::object()});
  if (!pending_urls.empty()) entries.back()[keys::OPEN_URLS] = pending_urls;
  for (const json& entry : entries) CreateWindow(entry, true);
  GUI_CHECK(!_windows.empty());
}

Window* WindowManager::CreateWindow(const json& state, bool show) {
  _windows.push_back(Window::Create());
  Window* window = _windows.back().get();
  window->set_window_index(static_cast<std::int32_t>(_windows.size() - 1));
  window->set_manager(this);
  window->Init(state);
  if (show) window->Show();
  return window;
}

// Walks a copy of the pointers, so `function` may add or reorder windows. It must not destroy one
// that is still to be visited, which is why ShouldClose posts its Close.
void WindowManager::Each(const std::function<void(Window&)>& function) {
  std::vector<Window*> windows;
  for (const auto& window : _windows) windows.push_back(window.get());
  for (Window* window : windows) function(*window);
}

Window* WindowManager::topmost() {
  if (_windows.empty()) return nullptr;
  // Reorders the owning list itself; window pointers and indexes stay as they were.
  std::stable_sort(_windows.begin(), _windows.end(),
                   [](const auto& a, const auto& b) { return a->z_index() < b->z_index(); });
  return _windows.front().get();
}

bool WindowManager::ShouldTerminate() {
  if (_windows.empty()) {
    SaveClosedStates();
    return true;
  }
  // A repeated quit request while one is running does not ask the windows again.
  if (!_quitting) {
    _quitting = true;
    GUI_CHECK(_closedStates->empty());
    ShouldCloseAllWindows();
  }
  return false;
}

void WindowManager::ShouldCloseAllWindows() {
  Each([](Window& window) { window.ShouldClose(); });
}

void WindowManager::NotifyAllWindowsCancelClosing() {
  Each([](Window& window) { window.CancelClosing(); });
}

void WindowManager::WindowDidCancelClosing(Window* /*window*/) {
  if (!_quitting) return;
  // Cleared before the windows are told, so a further cancel returns at the check above.
  _quitting = false;
  *_closedStates = nullptr;
  NotifyAllWindowsCancelClosing();
}

void WindowManager::WindowWillClose(Window* window) {
  const Rect rect = window->rect();
  UpdateConfig("windowDefaultSize", rect.size().ToJSON());
  _closedStates->push_back({{keys::RECT, rect.ToJSON()}, {keys::VESK, window->GetVeskState()}});
}

void WindowManager::WindowDidClose(Window* window) {
  const auto it = std::find_if(_windows.begin(), _windows.end(),
                               [window](const auto& owned) { return owned.get() == window; });
  if (it == _windows.end()) return;
  // Destroys the window; `window` dangles from here on.
  _windows.erase(it);
  if (_windows.empty()) {
    WillTerminate();
  } else if (!_quitting) {
    SaveClosedStates();
  }
}

void WindowManager::WillTerminate() {
  GUI_CHECK(_windows.empty());
  SaveClosedStates();
  TerminateApplication();
}

void WindowManager::SaveClosedStates() {
  // With nothing recorded, the stored list stays untouched.
  if (_closedStates->is_array() && !_closedStates->empty()) UpdateConfig("lastWindows", *_closedStates);
  *_closedStates = nullptr;
}

}  // namespace gui
