#include "host/linux/app_delegate.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "host/gui/application.h"
#include "host/gui/log.h"
#include "host/gui/window.h"
#include "host/gui/window_manager.h"
#include "host/linux/crash_report.h"
#include "host/linux/services/reports.h"
#include "host/linux/view_probe.h"
#include "host/linux/window_impl.h"

namespace gui {

namespace {

HostAppDelegate* g_delegate = nullptr;

}  // namespace

HostAppDelegate::HostAppDelegate() {
  GUI_CHECK(g_delegate == nullptr);
  g_delegate = this;
}

HostAppDelegate::~HostAppDelegate() {
  for (const unsigned source : _signalSources) g_source_remove(source);
  if (_lifecycleSource != 0) g_source_remove(_lifecycleSource);
  _viewProbe.reset();
  _core.reset();
  if (_app != nullptr) g_object_unref(_app);
  g_delegate = nullptr;
}

HostAppDelegate* HostAppDelegate::Get() { return g_delegate; }

int HostAppDelegate::Run(int argc, char** argv) {
  _app = gtk_application_new(VELLORA_APP_ID, G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(_app, "startup", G_CALLBACK(&HostAppDelegate::OnStartup), this);
  g_signal_connect(_app, "activate", G_CALLBACK(&HostAppDelegate::OnActivate), this);
  g_signal_connect(_app, "open", G_CALLBACK(&HostAppDelegate::OnOpen), this);
  g_signal_connect(_app, "shutdown", G_CALLBACK(&HostAppDelegate::OnShutdown), this);
  return g_application_run(G_APPLICATION(_app), argc, argv);
}

// Runs only in the primary instance.
void HostAppDelegate::OnStartup(GtkApplication* app, void* data) {
  auto* self = static_cast<HostAppDelegate*>(data);
  // The windows come and go under the core's quit protocol; GTK must not end the program when
  // the last one closes before the engine has shut down.
  g_application_hold(G_APPLICATION(app));
  self->_holding = true;
  self->_core = std::make_unique<Application>();
  self->_viewProbe = ViewProbe::FromEnvironment();
  for (const int signal_number : {SIGINT, SIGTERM}) {
    self->_signalSources.push_back(g_unix_signal_add(
        signal_number,
        [](gpointer delegate) -> gboolean {
          static_cast<HostAppDelegate*>(delegate)->RequestTermination();
          return G_SOURCE_CONTINUE;
        },
        self));
  }
}

void HostAppDelegate::OnActivate(GtkApplication* /*app*/, void* data) {
  auto* self = static_cast<HostAppDelegate*>(data);
  if (!self->_launched) {
    self->Launch();
    return;
  }
  // Started again without files: bring the front window forward.
  if (Window* front = WindowManager::Get().topmost()) front->Show();
}

void HostAppDelegate::OnOpen(GtkApplication* /*app*/, GFile** files, int count, const char* /*hint*/, void* data) {
  auto* self = static_cast<HostAppDelegate*>(data);
  const std::vector<std::string> paths = PathsOf(files, count);
  if (!paths.empty()) OpenURLs(paths);
  if (!self->_launched) self->Launch();
}

void HostAppDelegate::OnShutdown(GtkApplication* /*app*/, void* data) {
  auto* self = static_cast<HostAppDelegate*>(data);
  // Windows still open when the loop ends (a quit the core did not run) go without their module.
  self->_viewProbe.reset();
  self->_core.reset();
}

std::vector<std::string> HostAppDelegate::PathsOf(GFile** files, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    char* path = g_file_get_path(files[i]);
    if (path != nullptr && path[0] != '\0') {
      paths.emplace_back(path);
    } else {
      char* uri = g_file_get_uri(files[i]);
      Log(std::string("[app] not a local file, ignored: ") + (uri ? uri : "?"));
      g_free(uri);
    }
    g_free(path);
  }
  return paths;
}

void HostAppDelegate::Launch() {
  _launched = true;
  Log("[app] launching, settings in " + Application::Get().config().file().string());
  // The document of the previous run goes with this run's fatal reports.
  SetCrashDocument(GetLastPDFDocumentURL());
  // No updater and no review prompt on this platform.
  StartApplication();
}

void HostAppDelegate::RequestTermination() {
  Log("------------------- applicationShouldTerminate: -------------------");
  AddCrashBreadcrumb("[NSApplicationDelegate applicationShouldTerminate:]");
  if (_core == nullptr || !_launched || CanTerminateApplicationNow()) {
    if (_holding) {
      _holding = false;
      g_application_release(G_APPLICATION(_app));
    }
    g_application_quit(G_APPLICATION(_app));
  }
}

void HostAppDelegate::OnWindowStateChanged() {
  if (_core == nullptr) return;
  bool active = false;
  bool visible = false;
  WindowManager::Get().Each([&](Window& window) {
    auto& impl = static_cast<WindowImpl&>(window);
    active = active || impl.active();
    visible = visible || impl.visible();
  });
  _active = active;
  _visible = visible;
  if (_lifecycleSource != 0) return;
  // After the current event, like the platform's notifications.
  _lifecycleSource = g_idle_add(
      [](gpointer delegate) -> gboolean {
        static_cast<HostAppDelegate*>(delegate)->CorrectLifecycle();
        return G_SOURCE_REMOVE;
      },
      this);
}

void HostAppDelegate::CorrectLifecycle() {
  _lifecycleSource = 0;
  if (!_visible || _core == nullptr) return;
  const ui::AppLifecycleState state = _active ? ui::AppLifecycleState::resumed : ui::AppLifecycleState::inactive;
  WindowManager::Get().Each([state](Window& window) { static_cast<WindowImpl&>(window).SetLifecycleState(state); });
}

}  // namespace gui
