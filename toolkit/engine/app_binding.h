// Shows a widget tree in the running instance's window: the widget binding follows the window's
// metrics, asks the engine for a frame when the tree changes, and builds, lays out and paints when
// the frame clock ticks. A frame that paints nothing new presents nothing. The window's input
// binding takes the engine's pointer and key data and sends cursor requests to the host.
#pragma once

#include <memory>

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

  // The running window's binding, made on first use (runApp and the widget tester start here).
  static AppBinding& ensureInitialized();

  WidgetsBinding& widgets() { return _widgets; }
  InputBinding& input() { return *_input; }

private:
  std::shared_ptr<cairo_surface_t> drawFrame(Duration frameTime, const WindowMetrics& metrics);

  PlatformDispatcher& _dispatcher;
  // Declared before the widgets so that it goes after them: the tree's recognisers and focus
  // nodes leave it as they go.
  std::unique_ptr<InputBinding> _input;
  WidgetsBinding _widgets;
  Subscription _metrics;
  Image _presented;  // held, so a new image can never reuse its address
  std::vector<PixelRect> _damage;  // of the image last answered
};

// Shows `root` in the running instance's window (replacing what was shown), under the window's
// media query. The binding lives until the engine ends the instance, and goes before the module's
// instance data.
AppBinding& runApp(WidgetRef root);

}  // namespace ui
