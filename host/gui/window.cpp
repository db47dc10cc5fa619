/*
 * Implements initial state and placement, ownership of connections, messages to the module and
 * closing. Init runs the state and init hooks before it chooses a rectangle. Send serializes
 * events and passes them to Deliver, where ready-made text enters directly; OnSend is reached only
 * once the module has started. Close works in a fixed order and ends with the manager destroying
 * the object.
 */
#include "host/gui/window.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "host/gui/config.h"
#include "host/gui/diagnostics.h"
#include "host/gui/facts.h"
#include "host/gui/keys.h"
#include "host/gui/log.h"
#include "host/gui/platform.h"
#include "host/gui/window_manager.h"

namespace gui {

namespace {

constexpr Rect kFallbackRect{200, 100, 1000, 800};

// The 80 % limit is applied last and beats the 800 x 600 minimum, so a 900 x 700 area gives 720 x
// 560, which Init then replaces with kFallbackRect.
Size ClampSize(Size size, const Rect& area) {
  return {std::min(area.width * 0.8, std::max(800.0, size.width)),
          std::min(area.height * 0.8, std::max(600.0, size.height))};
}

}  // namespace

Window::Window() : _state(std::make_unique<json>(json::object())) {}

Window::~Window() {
  // Dropped first so that weak pointers to this window already read null while the connections are
  // being destroyed.
  _alive.reset();
  ClearConnections();
}

const json& Window::state() const { return *_state; }

void Window::Init(const json& state) {
  *_state = state.is_object() ? state : json::object();
  if (!_state->contains(keys::VESK)) (*_state)[keys::VESK] = json::object();
  OnLoadVeskState((*_state)[keys::VESK]);
  OnInit();

  const Size screen = GetScreenSize();
  const Rect area{0, 0, screen.width, screen.height};
  Rect rect{0, 0, 1000, 800};
  if (_state->contains(keys::RECT)) {
    rect = Rect::FromJSON((*_state)[keys::RECT]);
  } else {
    if (ContainsConfig("windowDefaultSize")) {
      const Size stored = Size::FromJSON(LoadConfig("windowDefaultSize"));
      if (stored.width > 0 && stored.height > 0) {
        rect.width = stored.width;
        rect.height = stored.height;
      }
    }
    // With fewer than two windows in the manager, or none on top, the window is centred instead of
    // shifted.
    Window* front = _manager != nullptr && _manager->size() >= 2 ? _manager->topmost() : nullptr;
    if (front != nullptr) {
      // The shift uses the size from before the clamp.
      rect.RandomShift(front->rect().origin(), area);
      const Size clamped = ClampSize(rect.size(), area);
      rect.width = clamped.width;
      rect.height = clamped.height;
    } else {
      const Size clamped = ClampSize(rect.size(), area);
      rect.width = clamped.width;
      rect.height = clamped.height;
      rect.CenterIn(area);
    }
  }
  if (rect.width < 800 || rect.height < 600) rect = kFallbackRect;
  set_rect(rect);
}

json Window::GetVeskState() { return (*_state)[keys::VESK]; }

void Window::SetVeskState(const json& state) {
  // Anything but an object is ignored and the earlier state stays.
  if (!state.is_object()) return;
  json copy = state;
  OnSaveVeskState(copy);
  (*_state)[keys::VESK] = std::move(copy);
}

void Window::Send(const json& message) {
  std::string text;
  try {
    text = DumpJSONStrict(message);
  } catch (const json::exception& e) {
    Log(std::string("[window] event not sent, it holds text that is not UTF-8: ") + e.what());
    return;
  }
  Deliver(text);
}

void Window::Deliver(const std::string& text) {
  if (_moduleStarted) OnSend(text);
}

std::int64_t Window::CreateConnection(std::int32_t type, const std::string& params) {
  _connections.push_back(OnCreateConnection(type));
  PDFConnection* connection = _connections.back().get();
  connection->Init(type, this, params);
  // Read after Init: a TextureConnection's id is 0 until its OnInit registers the texture.
  return connection->id();
}

void Window::OnConnectionClosed(PDFConnection* connection) {
  const auto it = std::find_if(_connections.begin(), _connections.end(),
                               [connection](const auto& owned) { return owned.get() == connection; });
  // Erasing destroys the connection, so the caller's pointer dangles on return. An unknown pointer
  // changes nothing.
  if (it != _connections.end()) _connections.erase(it);
}

void Window::OnConnectionSetCursor(PDFConnection* /*connection*/, const std::string& name) {
  if (!_closed) SetCursor(*this, name);
}

// Pops one at a time from the back, so the newest connection is destroyed first.
void Window::ClearConnections() {
  while (!_connections.empty()) _connections.pop_back();
}

void Window::OnThumbTaskFinished(const std::string& message) {
  GUI_CHECK(IsMainThread());
  Deliver(message);
}

void Window::Close(std::int64_t request_id) {
  GUI_CHECK(IsMainThread());
  if (_closed) return;
  // Must precede the answer: whoever receives "RE:/Close" can count on the connections being gone.
  ClearConnections();
  Send({{"_name", "RE:/Close"}, {"_to", request_id}});
  // From here on a repeated Close returns early and cursor changes are ignored.
  _closed = true;
  WindowManager* manager = _manager;
  if (manager != nullptr) manager->WindowWillClose(this);
  OnClosed();
  // The manager destroys this window.
  if (manager != nullptr) manager->WindowDidClose(this);
}

json Window::GetLegacyV3InitParams() { return json::object(); }

json Window::GetDiagnostics() { return GetSystemDiagnostics(); }

}  // namespace gui
