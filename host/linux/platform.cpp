// The process-level platform functions of the core: the main queue, quitting, alerts and the
// pointer's place on the screen.
#include "host/gui/platform.h"

#include <gtk/gtk.h>

#include <memory>

#include "host/gui/application.h"
#include "host/gui/log.h"
#include "host/linux/app_delegate.h"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace gui {

// Queues the callable on the main loop and returns at once, even when called on the main thread.
// The heap copy belongs to the source, whose destroy function deletes it after the single run, or
// without a run if the source is removed first.
void RunOnMainThreadAsync(std::function<void()> callable, std::int64_t delay_ms) {
  auto* owned = new std::function<void()>(std::move(callable));
  auto run = [](gpointer data) -> gboolean {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
  };
  auto destroy = [](gpointer data) { delete static_cast<std::function<void()>*>(data); };
  // g_source_attach is thread-safe; the default context is the main loop's.
  GSource* source = delay_ms > 0 ? g_timeout_source_new(static_cast<guint>(delay_ms)) : g_idle_source_new();
  // Idle sources start at a lower priority, where redraws and input could hold the call back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run, owned, destroy);
  g_source_attach(source, g_main_context_default());
  // The context keeps its own reference once the source is attached.
  g_source_unref(source);
}

void Terminate() {
  if (HostAppDelegate* delegate = HostAppDelegate::Get()) delegate->RequestTermination();
}

// Shows the message without waiting for an answer; the dialog destroys itself on any response. The
// text goes through "%s", so percent signs in it stay literal.
void Alert(const std::string& text) {
  Log("[alert] " + text);
  HostAppDelegate* delegate = HostAppDelegate::Get();
  GtkWindow* parent = delegate != nullptr ? gtk_application_get_active_window(delegate->gtk_app()) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_OK, "%s", text.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_window_destroy), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

Point GetMouseLocation() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return {};
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  ::Window root = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(xdisplay, DefaultRootWindow(xdisplay), &root, &child, &root_x, &root_y, &x, &y, &mask)) return {};
  const int screen_height = DisplayHeight(xdisplay, DefaultScreen(xdisplay));
  // X counts from the top, the result from the bottom: with a screen 1080 high, a pointer at y 100
  // gives 980.
  return {static_cast<double>(root_x), static_cast<double>(screen_height - root_y)};
}

}  // namespace gui
