// Shows a widget tree in the running instance's window and hands it the window's input: the widget
// binding follows the window's metrics, asks the engine for a frame when the tree changes, and
// builds, lays out and paints when the frame clock ticks. A frame that paints nothing new presents nothing.
#pragma once

#include "toolkit/engine/platform_dispatcher.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/input_binding.h"

namespace ui {

class AppBinding {
public:
  explicit AppBinding(PlatformDispatcher& dispatcher);
  ~AppBinding();
  AppBinding(const AppBinding&) = delete;
  AppBinding& operator=(const AppBinding&) = delete;

  WidgetsBinding& widgets() { return _widgets; }
  InputBinding& input() { return _input; }

private:
  std::shared_ptr<cairo_surface_t> drawFrame(Duration frameTime, const WindowMetrics& metrics);

  PlatformDispatcher& _dispatcher;
  WidgetsBinding _widgets;
  InputBinding _input{_widgets};
  Subscription _metrics;
  Image _presented;  // held, so a new image can never reuse its address
};

// Shows `root` in the running instance's window (replacing what was shown). The binding lives until
// the engine ends the instance, and goes before the module's instance data.
AppBinding& runApp(WidgetRef root);

}  // namespace ui
