// The one-way events a window sends its module.
#include <nlohmann/json.hpp>

#include "host/gui/keys.h"
#include "host/gui/log.h"
#include "host/gui/platform.h"
#include "host/gui/window.h"

namespace gui {

namespace {

// The double braces make an object with one key; single braces would give the list ["_name",
// name].
json Event(const char* name) { return {{"_name", name}}; }

json Action(const char* intent) { return {{"_name", "/InvokeAction"}, {"intent", intent}}; }

// Paths that are not UTF-8 cannot cross the window channel: refused with a message.
json PathList(const std::vector<std::string>& paths) {
  // Starts as a list, so that with no usable path the result is [] and not null.
  json list = json::array();
  for (const std::string& path : paths) {
    if (IsValidUTF8(path)) {
      list.push_back(path);
    } else {
      Log("[window] refusing a file whose name is not valid UTF-8: " + DumpJSON(json(path)));
    }
  }
  return list;
}

}  // namespace

// Asks the module and starts the watch that closes the window if no answer comes. Calling it again
// asks again and restarts the wait.
void Window::ShouldClose() {
  if (!_moduleStarted) {
    // No module will answer: close at once, after the caller's loop over the windows.
    WeakPtr<Window> self = weak_window();
    RunOnMainThreadAsync(
        [self] {
          if (Window* window = self.get()) window->Close(0);
        },
        0);
    return;
  }
  Send(Event("/Window.OnShouldClose"));
  // Clears `alive` and `agreed`, so signs from before this request do not count, and makes the
  // timer of an earlier request stale.
  _closeWatch = {.generation = _closeWatch.generation + 1, .waiting = true};
  WatchClosing();
}

// Remembers the generation as it is now, so _closeWatch must be updated before this call. The
// timer cannot be cancelled; it finds out for itself when it fires whether it still matters.
void Window::WatchClosing() {
  WeakPtr<Window> self = weak_window();
  const std::int64_t generation = _closeWatch.generation;
  RunOnMainThreadAsync(
      [self, generation] {
        if (Window* window = self.get()) window->OnCloseTimeout(generation);
      },
      kCloseTimeoutMs);
}

void Window::OnCloseTimeout(std::int64_t generation) {
  // A timer is out of date when the close was cancelled or a newer wait replaced its own.
  if (_closed || !_closeWatch.waiting || generation != _closeWatch.generation) return;
  const std::string seconds = std::to_string(kCloseTimeoutMs / 1000);
  // Tested before `alive`: a module that agreed is closed even if it still draws or sends
  // messages.
  if (_closeWatch.agreed) {
    Log("[window] window " + std::to_string(_windowIndex) + ": the module agreed to close but did not finish within " +
        seconds + " s; closing it");
  } else if (!_closeWatch.alive) {
    Log("[window] window " + std::to_string(_windowIndex) + ": the module did not answer the close request within " +
        seconds + " s; closing it");
  } else {
    // It is alive and may be asking the user about unsaved changes: closing now could lose them.
    _closeWatch.waiting = false;
    return;
  }
  _closeWatch.waiting = false;
  // Must stay last, as Close hands the window over to be destroyed. The 0 stands in for a request
  // id, since no module request led here.
  Close(0);
}

void Window::CancelClosing() {
  // A module that already agreed goes on closing whatever it is told now.
  if (!_closeWatch.agreed) _closeWatch.waiting = false;
  Send(Event("/Window.OnCancelClosing"));
}

void Window::DidResize() { Send({{"_name", "/Window.OnResized"}, {"maximized", maximized()}}); }

void Window::DidEnterFullScreen() { Send(Event("/Window.OnEnterFullScreen")); }

void Window::DidExitFullScreen() { Send(Event("/Window.OnExitFullScreen")); }

void Window::InvokeVeskAction(const std::string& intent) {
  Send({{"_name", "/InvokeAction"}, {"intent", intent}});
}

void Window::OnValidateMenuItem(const std::string& intent, std::int64_t menu_item_id, bool enabled) {
  Send({{"_name", "/Menu.OnValidateItem"}, {"intent", intent}, {"menuItemId", menu_item_id}, {"enabled", enabled}});
}

// Before the module starts, files are collected in the window state, where StartReply picks them
// up; afterwards they go out as an event. If no path is usable, nothing is sent.
void Window::OpenURLs(const std::vector<std::string>& urls) {
  json list = PathList(urls);
  if (list.empty()) return;
  if (!_moduleStarted) {
    json& waiting = (*_state)[keys::OPEN_URLS];
    // Indexing creates a null entry the first time, which becomes a list here. Later calls append,
    // so "a" and then "b" wait as ["a", "b"].
    if (!waiting.is_array()) waiting = json::array();
    waiting.insert(waiting.end(), list.begin(), list.end());
    return;
  }
  json event = Action("DocumentOpenIntent");
  event["urls"] = std::move(list);
  Send(event);
}

void Window::DraggingEntered(Point position) {
  json event = Action("DraggingEnteredIntent");
  event["position"] = position.ToJSON();
  Send(event);
}

void Window::DraggingUpdated(Point position) {
  json event = Action("DraggingUpdatedIntent");
  event["position"] = position.ToJSON();
  Send(event);
}

void Window::DraggingExited() { Send(Action("DraggingExitedIntent")); }

void Window::PerformDragOperation(Point position, const std::vector<std::string>& urls) {
  json event = Action("PerformDragOperationIntent");
  event["position"] = position.ToJSON();
  // The drop is sent even when this list comes out empty. Before the module has started, Send
  // drops the event; unlike in OpenURLs, the files are not kept.
  event["urls"] = PathList(urls);
  Send(event);
}

}  // namespace gui
