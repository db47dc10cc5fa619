// The program's application: one GtkApplication per user session (files given to a second start
// go to the running one), the start of the host core, quitting, and the lifecycle state the
// windows' engines hear.
#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GFile GFile;

namespace gui {

class Application;
class ViewProbe;

class HostAppDelegate {
public:
  HostAppDelegate();
  ~HostAppDelegate();
  HostAppDelegate(const HostAppDelegate&) = delete;
  HostAppDelegate& operator=(const HostAppDelegate&) = delete;

  // The running delegate, or null.
  static HostAppDelegate* Get();

  // Runs the application's main loop; the process's exit status.
  int Run(int argc, char** argv);

  GtkApplication* gtk_app() const { return _app; }

  // The system or the module asks to quit: the core decides whether it may happen now.
  void RequestTermination();

  // A window became active or inactive, shown or hidden.
  void OnWindowStateChanged();

  // Paths of "file:" locations; other locations are logged and left out.
  static std::vector<std::string> PathsOf(GFile** files, int count);

private:
  static void OnStartup(GtkApplication* app, void* self);
  static void OnActivate(GtkApplication* app, void* self);
  static void OnOpen(GtkApplication* app, GFile** files, int count, const char* hint, void* self);
  static void OnShutdown(GtkApplication* app, void* self);

  void Launch();
  void CorrectLifecycle();

  GtkApplication* _app = nullptr;
  std::unique_ptr<Application> _core;
  std::unique_ptr<ViewProbe> _viewProbe;  // tests only: $VELLORA_VIEW_PROBE
  bool _launched = false;
  bool _holding = false;
  bool _active = false;
  bool _visible = false;
  unsigned _lifecycleSource = 0;
  std::vector<unsigned> _signalSources;
};

}  // namespace gui
