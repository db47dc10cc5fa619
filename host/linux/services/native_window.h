// The GTK side of a host window, for the services that need a parent window or a place on screen.
// The platform's window class derives from both gui::Window and gui::NativeWindow.
#pragma once

typedef struct _GtkWindow GtkWindow;

namespace gui {

class Window;

class NativeWindow {
public:
  virtual ~NativeWindow() = default;
  // Null before the window is made and after it is gone.
  virtual GtkWindow* gtk_window() = 0;
};

// The GTK window of `window`; null when it is not a NativeWindow or has no GTK window.
GtkWindow* GtkWindowOf(Window& window);

}  // namespace gui
