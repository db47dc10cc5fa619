/*
 * Ties together the parts of one window: the engine that runs the module, the GTK window that
 * shows its frames and the menus whose choices go to the host or the module. OnInit builds them in
 * that order, connects the message channel, passes on the system settings and only then runs the
 * engine; OnClosed takes them down again. The engine calls back into this object for frames, the
 * cursor, the clipboard and text input. Since the parts go away before the object does, methods
 * check for them first, and without them mostly do nothing or return an empty value.
 */
#include "host/linux/window_impl.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/gui/log.h"
#include "host/gui/pdf_thumb_task.h"
#include "host/gui/platform.h"
#include "host/gui/texture_connection.h"
#include "host/gui/window_manager.h"
#include "host/linux/app_delegate.h"
#include "host/linux/crash_report.h"
#include "host/linux/frame_snapshot.h"
#include "host/linux/platform_window.h"
#include "host/linux/services/clipboard.h"
#include "host/linux/services/menus.h"
#include "toolkit/engine/engine.h"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace gui {

namespace {

// One channel for both directions: OnInit handles what the module sends on it, and OnSend writes
// to it.
constexpr const char* kWindowChannel = "//window";
constexpr int kMinimumWidth = 800;
constexpr int kMinimumHeight = 600;

// The monitor a mapped window is on, else the first of the display's list, else null. The result
// is borrowed, so callers must not release it.
GdkMonitor* MonitorOf(GtkWindow* window) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  if (window != nullptr) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window))) {
      if (GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface)) return monitor;
    }
  }
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return nullptr;
  auto* first = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
  g_object_unref(first);  // the list keeps it
  return first;
}

// Where the window is on the screen, when the display can say (X11).
bool ScreenOrigin(GtkWindow* window, Point& origin) {
  // When this returns false, `origin` is left as it was. rect() counts on that to keep its
  // remembered position.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface) || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
  Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  ::Window child = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(xdisplay, gdk_x11_surface_get_xid(surface), DefaultRootWindow(xdisplay), 0, 0, &x, &y, &child);
  origin = {static_cast<double>(x), static_cast<double>(y)};
  return true;
}

}  // namespace

std::unique_ptr<Window> Window::Create() { return std::make_unique<WindowImpl>(); }

WindowImpl::WindowImpl() = default;

WindowImpl::~WindowImpl() {
  AddBreadcrumb("WindowImpl destroyed!");
  // Connections go before the engine whose registry and channels they use.
  ClearConnections();
  // The engine holds a reference to this object as its host, so it goes while the window and menus
  // its calls may reach still exist.
  _engine.reset();
  // The idle callback carries a bare `this`; left in the main loop, it would run on a destroyed
  // object.
  if (_menusSource != 0) g_source_remove(_menusSource);
  _menus.reset();
  _platformWindow.reset();
}

// The environment variable wins and its path is returned without a look at the disk. Next comes
// the module installed at a fixed place relative to the program, if it is a regular file there,
// and last the path set at build time.
std::string WindowImpl::ModulePath() {
  const char* path = std::getenv("VELLORA_MODULE");
  if (path != nullptr && path[0] != '\0') return path;
  std::error_code error;
  // The link gives the program's own path, so the lookup does not depend on the working directory
  // or on how the program was started.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path installed = (program.parent_path() / VELLORA_INSTALLED_MODULE).lexically_normal();
    if (std::filesystem::is_regular_file(installed, error)) return installed.string();
  }
  return VELLORA_MODULE_PATH;
}

// Null before OnInit has made the window and again once it is disposed. Ask anew for each use and
// do not keep the pointer, since the window can close in between.
GtkWindow* WindowImpl::gtk_window() {
  return _platformWindow && !_platformWindow->disposed() ? _platformWindow->window() : nullptr;
}

bool WindowImpl::active() {
  GtkWindow* window = gtk_window();
  return window != nullptr && gtk_window_is_active(window);
}

// Runs once for a window and needs the application delegate to exist. The order matters: the menus
// attach to the GTK window, and the handler and settings must be in place before the module runs.
void WindowImpl::OnInit() {
  Log("[WindowImpl] init, window " + std::to_string(window_index()));
  HostAppDelegate* delegate = HostAppDelegate::Get();
  GUI_CHECK(delegate != nullptr);
  // The engine gets this object as its host while there is no platform window yet, which is one
  // reason the host methods below test _platformWindow.
  _engine = std::make_unique<ui::Engine>(
      *this, ui::EngineOptions{.name = "window " + std::to_string(window_index()), .modulePath = ModulePath()});
  _platformWindow = std::make_unique<PlatformWindow>(this, delegate->gtk_app());
  gtk_widget_set_size_request(_platformWindow->content(), kMinimumWidth, kMinimumHeight);
  // The menus' keys are not the application's accelerators: the module sees every key first and
  // hands back the ones it does not use (OnKeyUnused).
  _menus = std::make_unique<WindowMenus>(
      nullptr, WindowMenus::Delegate{.invoke =
                                         [this](const std::string& intent) {
                                           // Host commands are carried out here; every other
                                           // intent goes on to the module.
                                           if (IsHostCommand(intent)) RunHostCommand(intent);
                                           else InvokeVeskAction(intent);
                                         },
                                     .validate = [this](const std::string& intent, std::int64_t id, bool enabled) {
                                       OnValidateMenuItem(intent, id, enabled);
                                     }});
  // No module menus are known yet, so the bar starts with the host's own. SetApplicationMenus
  // replaces it later.
  _menus->Build(CreateApplicationMenus(MainMenuResource(), {}));
  _menus->AttachTo(GTK_WIDGET(_platformWindow->window()));
  _platformWindow->SetMenuBar(_menus->CreateMenuBar());

  // The handler holds only a weak pointer, so a message that arrives after the window has gone
  // finds null and is answered with nothing, not left waiting.
  WeakPtr<Window> self = weak_window();
  _engine->messenger().setMessageHandler(kWindowChannel, [self](std::optional<ui::Bytes> message, ui::BinaryReply reply) {
    Window* window = self.get();
    if (window == nullptr || !message) {
      reply(std::nullopt);
      return;
    }
    // The inner function has its own copy of `reply`, so OnMessage may answer after this handler
    // has returned.
    window->OnMessage(ui::toText(*message), [reply](std::string answer) { reply(ui::toBytes(answer)); });
  });
  // Sent before the run, so the module has its brightness and languages from the start.
  SendSystemState();
  try {
    _engine->run();
  } catch (const ui::EngineError& e) {
    // The window stays, empty; closing it needs no module.
    Log(std::string("[WindowImpl] the module did not start: ") + e.what());
  }
}

void WindowImpl::SendSystemState() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  char* theme = nullptr;
  // `theme` comes back as a copy, freed below; g_free accepts null, so missing settings need no
  // case of their own.
  if (settings != nullptr) g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  const bool dark = prefer_dark || (theme != nullptr && g_str_has_suffix(theme, "-dark"));
  g_free(theme);
  _engine->setSystemSettings({.platformBrightness = dark ? ui::Brightness::dark : ui::Brightness::light});
  std::vector<ui::Locale> locales;
  // GLib lists the languages with the preferred one first, and in variants: de_DE.UTF-8 is
  // followed by de_DE and de. Names that do not parse are skipped, and those that parse alike are
  // kept once, at their first place, so the order of preference stays.
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    if (auto locale = ui::Locale::parse(*name)) {
      if (std::find(locales.begin(), locales.end(), *locale) == locales.end()) locales.push_back(*locale);
    }
  }
  _engine->setLocales(locales);
}

void WindowImpl::OnVeskInited() { Log("[WindowImpl] module started in window " + std::to_string(window_index())); }

void WindowImpl::OnLoadVeskState(json& /*state*/) {}

void WindowImpl::OnSaveVeskState(json& /*state*/) {}

// The handler is removed while the engine still exists, and the menus go before the window they
// are attached to. Every member is left null, zero or empty, so the destructor can go through the
// same steps again without harm.
void WindowImpl::OnClosed() {
  if (_engine) _engine->messenger().setMessageHandler(kWindowChannel, nullptr);
  _engine.reset();
  Log("\x1b[37;41m[PlatformWindow] disposed\x1b[0m");
  if (_menusSource != 0) g_source_remove(_menusSource);
  _menusSource = 0;
  _pendingMenus.clear();
  _menus.reset();
  if (_platformWindow) _platformWindow->Dispose();
  _platformWindow.reset();
}

void WindowImpl::Show() {
  GtkWindow* window = gtk_window();
  if (window == nullptr) return;
  const Rect frame = rect();
  Log("[WindowImpl] show " + DumpJSON(frame.ToJSON()));
  gtk_window_present(window);
}

void WindowImpl::Hide() {
  GtkWindow* window = gtk_window();
  if (window == nullptr) return;
  // The size to keep is read while the window is still on the screen.
  _platformWindow->restore_size();
  gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
}

// Both calls only ask the window manager. The state changes when it responds, so maximized() can
// still give the old value right after this; ToggleFullScreen works the same way.
void WindowImpl::Zoom() {
  GtkWindow* window = gtk_window();
  if (window == nullptr) return;
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

void WindowImpl::ToggleFullScreen() {
  GtkWindow* window = gtk_window();
  if (window == nullptr) return;
  if (gtk_window_is_fullscreen(window)) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

bool WindowImpl::maximized() {
  GtkWindow* window = gtk_window();
  return window != nullptr && gtk_window_is_maximized(window);
}

bool WindowImpl::BeginNativeDrag() { return _platformWindow && _platformWindow->BeginMove(); }

// 0 means there is no window; GTK also gives 0 for one not yet added to the application.
std::int64_t WindowImpl::window_number() {
  GtkWindow* window = gtk_window();
  return window != nullptr ? gtk_application_window_get_id(GTK_APPLICATION_WINDOW(window)) : 0;
}

bool WindowImpl::visible() {
  GtkWindow* window = gtk_window();
  return window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window));
}

void WindowImpl::set_title(const std::string& title) {
  if (GtkWindow* window = gtk_window()) gtk_window_set_title(window, title.c_str());
}

// 0 is the window focused last, and higher numbers lie further back: the third in the list gets 2.
// A window that is not in the list gets the list's length, behind all the others, while a missing
// window gives 0.
std::int32_t WindowImpl::z_index() {
  GtkWindow* window = gtk_window();
  HostAppDelegate* delegate = HostAppDelegate::Get();
  if (window == nullptr || delegate == nullptr) return 0;
  // GTK keeps the application's windows most recently focused first.
  std::int32_t index = 0;
  for (GList* item = gtk_application_get_windows(delegate->gtk_app()); item != nullptr; item = item->next, ++index) {
    if (item->data == window) return index;
  }
  return index;
}

// Combines two sources: the size is the one to restore, not the current one of a maximized window,
// while the position is where the window is now.
Rect WindowImpl::rect() {
  GtkWindow* window = gtk_window();
  if (window == nullptr) return {};
  // The size to come back to: the last one outside maximized and full screen, else the one asked for.
  Size size = _platformWindow->restore_size();
  if (size.width <= 0 || size.height <= 0) {
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    size = {static_cast<double>(width), static_cast<double>(height)};
  }
  // Starts from the position last given to set_rect; ScreenOrigin overwrites it only when the
  // display can tell the real one.
  Point origin = _origin;
  ScreenOrigin(window, origin);
  return {origin.x, origin.y, size.width, size.height};
}

// GTK 4 has no call to place a window, so the position is only remembered for rect(). The size is
// rounded to whole units, 800.5 becoming 801, and given as the default size.
void WindowImpl::set_rect(const Rect& rect) {
  GtkWindow* window = gtk_window();
  if (window == nullptr) return;
  _origin = rect.origin();
  gtk_window_set_default_size(window, static_cast<int>(std::lround(rect.width)),
                              static_cast<int>(std::lround(rect.height)));
}

// The monitor's whole area, with no panels or docks taken off. It is empty when there is no
// monitor.
Size WindowImpl::GetScreenSize() {
  GdkMonitor* monitor = MonitorOf(gtk_window());
  if (monitor == nullptr) return {};
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  return {static_cast<double>(area.width), static_cast<double>(area.height)};
}

// `point` is measured from the window's top left corner. On a screen 1080 high, with the window at
// y 100, a point at y 30 lies 130 below the top, so the result is 1080 - 130 = 950.
Point WindowImpl::ConvertPointToScreen(Point point) {
  if (gtk_window() == nullptr) return {};
  const Rect frame = rect();
  const Size screen = GetScreenSize();
  // The core's screen points grow upwards.
  return {frame.x + point.x, screen.height - (frame.y + point.y)};
}

// Saves the last frame the module drew, not the screen, so GTK's own widgets are not in it and a
// hidden window can be saved too. False before the first frame or when writing fails. The shared
// pointer keeps the frame alive meanwhile, even if a newer one replaces it.
bool WindowImpl::TakeSnapshot(const std::string& path, float quality) {
  if (_engine == nullptr) return false;
  const std::shared_ptr<const ui::RenderedFrame> frame = _engine->lastFrame();
  return frame && WriteFrameAsJPEG(frame->surface.get(), path, quality);
}

void WindowImpl::SetTitlebarHeight(float height) {
  if (_platformWindow) _platformWindow->SetTitlebarHeight(height);
}

void WindowImpl::SetTitlebarLayoutDirection(bool rtl) {
  if (_platformWindow) _platformWindow->SetTitlebarRightToLeft(rtl);
}

void WindowImpl::SetAppearance(bool dark) {
  if (_platformWindow) _platformWindow->titlebar().SetDark(dark);
}

void WindowImpl::ShowSystemMenu(bool at_pointer) {
  if (!_platformWindow || _platformWindow->disposed()) return;
  // The window manager's menu is tried only for a request at the pointer; any other goes straight
  // to the host's own menu.
  if (at_pointer && _platformWindow->ShowSystemWindowMenu()) {
    Log("[window] the window manager's window menu");
    return;
  }
  // Without a window manager that offers one, the host's own, with what the window buttons do.
  Log("[window] the host's window menu");
  // Just below the title band, near the left edge. Used when the menu was not asked for at the
  // pointer, or when the pointer's position is not known.
  const Point fallback{8, _platformWindow->titlebar().height()};
  const Point at = at_pointer ? _platformWindow->PointerPosition().value_or(fallback) : fallback;
  // The menu can still be open when the window goes, so its callback must not hold a bare `this`.
  WeakPtr<Window> self = weak_window();
  PopupMenuSession::Show(_platformWindow->content(), *WindowMenu(maximized()), at, [self](const std::string& intent) {
    if (Window* window = self.get(); window != nullptr && !intent.empty()) static_cast<WindowImpl*>(window)->RunHostCommand(intent);
  });
}

void WindowImpl::SetMenuItemEnabled(std::int64_t menu_item_id, bool enabled) {
  if (_menus) _menus->SetItemEnabled(menu_item_id, enabled);
}

// Unpacking happens at once, so unusable menus are caught here, but the menu bar is built later.
// Each call before that replaces the pending menus, so several in a row cost one rebuild with the
// latest.
void WindowImpl::SetApplicationMenus(const json& menus) {
  if (!_menus) return;
  try {
    std::vector<std::unique_ptr<Menu>> descriptions = UnpackMenus(menus);
    // Counted now because the next line moves the descriptions away; the count is kept for the log
    // line in BuildPendingMenus.
    _pendingMenuCount = descriptions.size();
    _pendingMenus = CreateApplicationMenus(MainMenuResource(), std::move(descriptions));
  } catch (const json::exception& e) {
    // Menus that cannot be unpacked leave the current bar, and any menus already pending, as they
    // were.
    Log(std::string("[menu] the module's menus are not usable: ") + e.what());
    RecordCaughtException(std::current_exception());
    return;
  }
  // A build is already scheduled and will pick up the menus just stored, so there is never more
  // than one idle source.
  if (_menusSource != 0) return;
  // Below drawing and the engine's messages: at start the document's first frame goes first.
  _menusSource = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer self) -> gboolean {
        // Cleared before the call, since BuildPendingMenus removes any source still recorded. This
        // one is already running and is ended by the return value below.
        static_cast<WindowImpl*>(self)->_menusSource = 0;
        static_cast<WindowImpl*>(self)->BuildPendingMenus();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// Called by the idle source, or earlier by OnKeyUnused, in which case the scheduled run is no
// longer needed and is cancelled here.
void WindowImpl::BuildPendingMenus() {
  if (_menusSource != 0) {
    g_source_remove(_menusSource);
    _menusSource = 0;
  }
  if (_pendingMenus.empty() || !_menus) return;
  // The exchange empties the pending list, so a further call returns early and does not rebuild
  // the bar.
  _menus->Build(std::exchange(_pendingMenus, {}));
  Log("[menu] menu bar with " + std::to_string(_pendingMenuCount) + " menus of the module");
}

// The module passes back a key it did not use. Pending menus are built first, or a shortcut from
// menus just sent would be missed or matched against the old ones.
void WindowImpl::OnKeyUnused(unsigned keyval, unsigned state) {
  BuildPendingMenus();
  if (_menus) _menus->ActivateShortcut(keyval, state);
}

// Quitting and opening a window work without a GTK window; the other commands then do nothing. An
// unknown command is only logged.
void WindowImpl::RunHostCommand(const std::string& command) {
  Log("[menu] " + command);
  GtkWindow* window = gtk_window();
  if (command == "host:quit") {
    Terminate();
  } else if (command == "host:new-window") {
    WindowManager::Get().CreateWindow(json::object(), true);
  } else if (command == "host:minimize") {
    if (window != nullptr) gtk_window_minimize(window);
  } else if (command == "host:zoom") {
    Zoom();
  } else if (command == "host:full-screen") {
    ToggleFullScreen();
  } else if (command == "host:close") {
    // Through the close request, which asks the module.
    if (window != nullptr) gtk_window_close(window);
  }
}

void WindowImpl::LookUpDictionary(const std::string& text, Point /*point*/, double /*font_size*/) {
  Log("[WindowImpl] no dictionary panel on this platform; not looked up: " + text);
}

// Messages sent after the window has closed are dropped without an error.
void WindowImpl::OnSend(const std::string& message) {
  if (_engine) _engine->messenger().send(kWindowChannel, ui::toBytes(message), nullptr);
}

// The connection works through this engine's texture registry and messenger, so it must not be
// used once the engine has gone.
std::unique_ptr<PDFConnection> WindowImpl::OnCreateConnection(std::int32_t /*type*/) {
  if (_engine == nullptr) Fatal("a connection needs the window's engine");
  return std::make_unique<TextureConnection>(_engine->textureRegistry(), _engine->messenger());
}

std::unique_ptr<ThumbTask> WindowImpl::CreateThumbTask(const std::string& url, const std::string& password) {
  return CreatePDFThumbTask(url, password);
}

void WindowImpl::SetLifecycleState(ui::AppLifecycleState state) {
  if (_engine) _engine->setLifecycleState(state);
}

// A drawing round starts here: the engine asks for a frame, the platform window schedules it, and
// the finished one comes back through presentFrame.
void WindowImpl::scheduleFrame() {
  if (_platformWindow) _platformWindow->ScheduleFrame();
}

void WindowImpl::presentFrame(std::shared_ptr<const ui::RenderedFrame> frame) {
  // Reported even when there is no platform window left to show the frame.
  ModuleDidDraw();
  if (_platformWindow) _platformWindow->ShowFrame(std::move(frame));
}

void WindowImpl::setCursor(const std::string& name) {
  if (_platformWindow) _platformWindow->SetCursor(name);
}

// `done` is still called when there is no window, with no text, so the module's request does not
// stay open.
void WindowImpl::readClipboardText(std::function<void(std::optional<std::string>)> done) {
  GtkWindow* window = gtk_window();
  if (window == nullptr) {
    done(std::nullopt);
    return;
  }
  ReadClipboardText(gtk_widget_get_clipboard(GTK_WIDGET(window)), std::move(done));
}

// Unlike reading the text, this is answered before it returns; without a window the answer is
// false.
void WindowImpl::clipboardHasText(std::function<void(bool)> done) {
  GtkWindow* window = gtk_window();
  done(window != nullptr && ClipboardHasText(gtk_widget_get_clipboard(GTK_WIDGET(window))));
}

// The clipboard is reached through the window's display, so without a window the text is dropped.
void WindowImpl::writeClipboardText(const std::string& text) {
  if (GtkWindow* window = gtk_window()) WriteClipboardText(gtk_widget_get_clipboard(GTK_WIDGET(window)), text);
}

void WindowImpl::updateTextInput(const ui::TextInputState& state) {
  if (_platformWindow) _platformWindow->UpdateTextInput(state);
}

}  // namespace gui
