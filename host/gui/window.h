// The portable half of one application window: its state across module restarts and runs, its
// placement, its engine connections, its messages to and from the module, and its closing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/gui/channel.h"
#include "host/gui/geometry.h"
#include "host/gui/json.h"
#include "host/gui/pdf_connection.h"
#include "host/gui/thumb_task.h"
#include "host/gui/weak_ptr.h"

namespace gui {

class WindowManager;

class Window : public PDFConnection::Delegate, public ThumbTaskProvider {
public:
  // The platform's window; defined by the platform layer.
  static std::unique_ptr<Window> Create();

  Window();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // --- state and life (window.cpp)
  void Init(const json& state);
  std::int32_t window_index() const { return _windowIndex; }
  void set_window_index(std::int32_t index) { _windowIndex = index; }
  void set_manager(WindowManager* manager) { _manager = manager; }
  bool closed() const { return _closed; }
  bool module_started() const { return _moduleStarted; }
  // The window state: "vesk" (the module's saved state), "openURLs" (files waiting for the module).
  const json& state() const;
  json GetVeskState();
  void SetVeskState(const json& state);
  // The window as thumbnail requester, valid while the window lives.
  WeakPtr<ThumbTaskProvider> weak_handle() { return {this, _alive}; }
  WeakPtr<Window> weak_window() { return {this, _alive}; }

  // An event or later answer to the module; dropped before the module started.
  void Send(const json& message);

  std::int64_t CreateConnection(std::int32_t type, const std::string& params);
  void OnConnectionClosed(PDFConnection* connection) override;
  void OnConnectionSetCursor(PDFConnection* connection, const std::string& name) override;
  void ClearConnections();
  size_t connection_count() const { return _connections.size(); }

  void OnThumbTaskFinished(const std::string& message) override;

  // Closes the window and hands it to the manager, which destroys it. Main thread only.
  void Close(std::int64_t request_id);

  // --- events (window_events.cpp)
  // Asks the module to close the window. A module that neither answers nor shows a sign of life
  // (a message, a frame) within kCloseTimeoutMs, or that agreed but did not finish within it, has
  // the window closed by the host; one that shows a prompt is waited for.
  void ShouldClose();
  static constexpr std::int64_t kCloseTimeoutMs = 10000;
  // The module drew a frame (the platform calls this).
  void ModuleDidDraw() { _closeWatch.alive = true; }
  void CancelClosing();
  void DidResize();
  void DidEnterFullScreen();
  void DidExitFullScreen();
  void InvokeVeskAction(const std::string& intent);
  void OnValidateMenuItem(const std::string& intent, std::int64_t menu_item_id, bool enabled);
  void OpenURLs(const std::vector<std::string>& urls);
  void DraggingEntered(Point position);
  void DraggingUpdated(Point position);
  void DraggingExited();
  void PerformDragOperation(Point position, const std::vector<std::string>& urls);

  // --- requests (window_dispatch.cpp)
  // One message of the module on the window channel; `reply` gets the answer, at once or later.
  void OnMessage(const std::string& text, ReplyCallback reply);

  // --- platform operations
  virtual std::int64_t window_number() = 0;
  virtual bool visible() = 0;
  virtual void set_title(const std::string& title) = 0;
  // 0 for the frontmost window.
  virtual std::int32_t z_index() = 0;
  virtual Rect rect() = 0;
  virtual void set_rect(const Rect& rect) = 0;
  // The previous generation has no counterpart here.
  virtual json GetLegacyV3InitParams();
  virtual void OnInit() = 0;
  virtual void OnVeskInited() = 0;
  virtual void OnLoadVeskState(json& state) = 0;
  virtual void OnSaveVeskState(json& state) = 0;
  virtual void OnClosed() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Minimize() {}
  virtual bool maximized() { return false; }
  // True when the platform moves the window itself.
  virtual bool BeginNativeDrag() { return false; }
  virtual void ShowSystemMenu(bool /*at_pointer*/) {}
  virtual void CheckForUpdates() {}
  virtual void Zoom() = 0;
  virtual bool TakeSnapshot(const std::string& path, float quality) = 0;
  virtual json GetDiagnostics();
  virtual void ToggleFullScreen() = 0;
  virtual void SetTitlebarHeight(float height) = 0;
  virtual void SetTitlebarLayoutDirection(bool /*rtl*/) {}
  // Whether the module draws its window in its dark theme, for the platform's own window controls.
  virtual void SetAppearance(bool /*dark*/) {}
  virtual Size GetScreenSize() = 0;
  virtual Point ConvertPointToScreen(Point point) = 0;
  virtual void SetMenuItemEnabled(std::int64_t menu_item_id, bool enabled) = 0;
  // The module's menus of the menu bar (a list of menu descriptions, already checked to unpack).
  virtual void SetApplicationMenus(const json& /*menus*/) {}
  virtual void LookUpDictionary(const std::string& text, Point point, double font_size) = 0;
  // Delivers a text on the window channel; only called once the module has started.
  virtual void OnSend(const std::string& message) = 0;
  virtual std::unique_ptr<PDFConnection> OnCreateConnection(std::int32_t type) = 0;

private:
  using Done = std::function<void(json result)>;

  void Deliver(const std::string& text);
  void Dispatch(const json& request, const std::string& name, Done done);
  json OnWindowMessage(const json& request, const std::string& name);
  json OnSentryMessage(const json& request, const std::string& name);
  void OnPopupMenu(const json& request, Done done);
  void AnswerThumbLater(const json& request);
  json StartReply();
  void Move(const std::string& phase);
  void WatchClosing();
  void OnCloseTimeout(std::int64_t generation);

  // The close request the host waits for: which one (a new request or an answer starts anew),
  // whether the module showed a sign of life since, whether it agreed to close.
  struct CloseWatch {
    std::int64_t generation = 0;
    bool waiting = false;
    bool alive = false;
    bool agreed = false;
  };
  CloseWatch _closeWatch;

  std::int32_t _windowIndex = -1;
  std::unique_ptr<json> _state;
  bool _closed = false;
  bool _moduleStarted = false;
  WindowManager* _manager = nullptr;
  std::vector<std::unique_ptr<PDFConnection>> _connections;
  Point _moveStartMouse;
  Point _moveStartOrigin;
  bool _nativeMove = false;
  AliveToken _alive = std::make_shared<int>(0);
};

}  // namespace gui
