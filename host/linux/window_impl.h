// The GTK window of the host core: owns the window's toolkit engine (which runs one instance of
// the module), the platform window that shows its frames, and the window channel "//window".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/gui/window.h"
#include "host/linux/services/native_window.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/base/glib_loop_driver.h"
#include "toolkit/engine/embedder_host.h"
#include "toolkit/engine/window_state.h"

typedef struct _GtkWindow GtkWindow;

namespace ui {
class Engine;
}

namespace gui {

class PlatformWindow;
class WindowMenus;
struct Menu;

class WindowImpl : public Window, public NativeWindow, public ui::EmbedderHost {
public:
  WindowImpl();
  ~WindowImpl() override;

  // The window's engine and platform window; null before OnInit and after OnClosed.
  ui::Engine* engine() { return _engine.get(); }
  PlatformWindow* platform_window() { return _platformWindow.get(); }
  GtkWindow* gtk_window() override;
  // Whether the window is the one that has the keyboard.
  bool active();

  void SetLifecycleState(ui::AppLifecycleState state);
  // The window's menus: their items are reported to the module before they are shown or used,
  // and the module's answers arrive through SetMenuItemEnabled. Null after OnClosed.
  // The menus as the module last described them (built now if that is still waiting).
  WindowMenus* menus() {
    BuildPendingMenus();
    return _menus.get();
  }

  // --- gui::Window
  std::int64_t window_number() override;
  bool visible() override;
  void set_title(const std::string& title) override;
  std::int32_t z_index() override;
  Rect rect() override;
  void set_rect(const Rect& rect) override;
  void OnInit() override;
  void OnVeskInited() override;
  void OnLoadVeskState(json& state) override;
  void OnSaveVeskState(json& state) override;
  void OnClosed() override;
  void Show() override;
  void Hide() override;
  bool maximized() override;
  bool BeginNativeDrag() override;
  void Zoom() override;
  bool TakeSnapshot(const std::string& path, float quality) override;
  json GetDiagnostics() override;
  void ToggleFullScreen() override;
  void SetTitlebarHeight(float height) override;
  void SetTitlebarLayoutDirection(bool rtl) override;
  void SetAppearance(bool dark) override;
  void ShowSystemMenu(bool at_pointer) override;
  Size GetScreenSize() override;
  Point ConvertPointToScreen(Point point) override;
  void SetMenuItemEnabled(std::int64_t menu_item_id, bool enabled) override;
  void SetApplicationMenus(const json& menus) override;
  void LookUpDictionary(const std::string& text, Point point, double font_size) override;
  void OnSend(const std::string& message) override;
  std::unique_ptr<PDFConnection> OnCreateConnection(std::int32_t type) override;
  std::unique_ptr<ThumbTask> CreateThumbTask(const std::string& url, const std::string& password) override;

  // --- ui::EmbedderHost
  ui::EventLoop& hostLoop() override { return _loop; }
  void scheduleFrame() override;
  void presentFrame(std::shared_ptr<const ui::RenderedFrame> frame) override;
  void setCursor(const std::string& name) override;
  void readClipboardText(std::function<void(std::optional<std::string>)> done) override;
  void clipboardHasText(std::function<void(bool)> done) override;
  void writeClipboardText(const std::string& text) override;
  void updateTextInput(const ui::TextInputState& state) override;

  // A key press the module did not use: it may be a menu item's shortcut.
  void OnKeyUnused(unsigned keyval, unsigned state);
  // The menus' own commands ("host:quit", "host:new-window", "host:minimize", "host:zoom",
  // "host:full-screen", "host:close").
  void RunHostCommand(const std::string& command);

  // The module library each window's engine loads: $VELLORA_MODULE, else the build's.
  static std::string ModulePath();

private:
  void SendSystemState();
  void BuildPendingMenus();

  ui::EventLoop _loop;
  ui::GlibLoopDriver _driver{_loop};
  std::unique_ptr<ui::Engine> _engine;
  std::unique_ptr<PlatformWindow> _platformWindow;
  Point _origin;  // where the core placed the window; GTK cannot place windows
  std::unique_ptr<WindowMenus> _menus;
  // The module's menus wait for an idle moment: building GTK's menu bar takes some 25 ms, which
  // at start would come before the document's first frame.
  std::vector<std::unique_ptr<Menu>> _pendingMenus;
  std::size_t _pendingMenuCount = 0;
  unsigned _menusSource = 0;
};

}  // namespace gui
