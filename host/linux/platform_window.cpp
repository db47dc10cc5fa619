/*
 * Connects a GTK window with its host and the module's engine. A requested frame waits for the
 * next tick of GTK's frame clock, where the engine begins it; a finished frame comes back through
 * ShowFrame, is cut into tiles and is drawn at GTK's next snapshot. Window signals go the other
 * way, as calls of the host and new metrics for the engine. The handlers get a plain pointer to
 * the window, so Dispose sets the disposed flag, clears the host and disconnects signals before it
 * destroys the GTK window.
 */
#include "host/linux/platform_window.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "host/gui/log.h"
#include "host/linux/app_delegate.h"
#include "host/linux/window_impl.h"
#include "toolkit/engine/engine.h"

// Last: X11's macros would clash with names above.
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace gui {

namespace {

// The light grey seen until the module draws (230 of 255, white level 0.9).
constexpr double kBackgroundLevel = 230.0 / 255.0;

}  // namespace

// A drawing area that shows the module's frame as tiles of textures: GTK compares a new snapshot
// with the last one and draws again only the tiles that are new.
struct FrameArea {
  // Has to be the first member: GObject treats a pointer to the instance as a pointer to its
  // parent type. The same holds for the class struct below.
  GtkDrawingArea parent;
};
struct FrameAreaClass {
  GtkDrawingAreaClass parent;
};
// The key under which the area holds a pointer to its PlatformWindow. Dispose clears it, so a
// later snapshot finds null and paints only the background.
const char* const kWindowKey = "vellora-platform-window";

// The GTK signal handlers; each does nothing once the window is disposed.
struct PlatformWindow::Callbacks {
  // Takes the place of the drawing area's own snapshot, so no draw function is involved.
  static void Snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    auto* self = static_cast<PlatformWindow*>(g_object_get_data(G_OBJECT(widget), kWindowKey));
    const bool drawn = self != nullptr && !self->_disposed && self->_frame;
    // The background only where no frame covers the area: under a frame, GTK's renderer would
    // fill every changed pixel once more before drawing the frame over it.
    if (!drawn || !self->_tiles.covers(width, height)) {
      const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
      const GdkRGBA background{float(kBackgroundLevel), float(kBackgroundLevel), float(kBackgroundLevel), 1};
      gtk_snapshot_append_color(snapshot, &background, &all);
    }
    if (!drawn) return;
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
    // The renderer is looked up at each snapshot, and a tile whose node was made for the other
    // drawing gets a new node.
    self->_tiles.snapshot(snapshot, renderer != nullptr && GSK_IS_CAIRO_RENDERER(renderer) ? TileDrawing::cairo
                                                                                          : TileDrawing::texture);
    // Records which frame was last handed to GTK; it can trail the one given to ShowFrame until
    // the next snapshot.
    self->_drawnFrame = self->_frame->number;
  }

  // Registers the widget type on the first call and returns the same type from then on, since a
  // type name can be registered only once.
  static GType FrameAreaType() {
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_DRAWING_AREA, "VelloraFrameArea", sizeof(FrameAreaClass),
        [](gpointer klass, gpointer) { GTK_WIDGET_CLASS(klass)->snapshot = &Callbacks::Snapshot; }, sizeof(FrameArea),
        nullptr, GTypeFlags(0));
    return type;
  }

  static void Resize(GtkDrawingArea*, int, int, gpointer data) {
    auto* self = static_cast<PlatformWindow*>(data);
    if (self->_disposed) return;
    // Set before restore_size, which on surfaces other than X11 ignores the surface's size until
    // the first layout.
    self->_laidOut = true;
    self->restore_size();
    // The engine learns the new size before the host and the title bar react to it.
    self->OnMetricsChanged();
    self->_host->DidResize();
    self->_titlebar->WindowDidResize();
  }

  static gboolean Tick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
    auto* self = static_cast<PlatformWindow*>(data);
    // Cleared before the engine runs: if beginFrame asks for another frame, ScheduleFrame would
    // otherwise see a pending tick and do nothing. The return value removes only this callback, so
    // a new one stays.
    self->_tick = 0;
    if (!self->_disposed && self->_host->engine() != nullptr)
      self->_host->engine()->beginFrame(ui::Duration(gdk_frame_clock_get_frame_time(clock)));
    return G_SOURCE_REMOVE;
  }

  static gboolean CloseRequest(GtkWindow*, gpointer data) {
    auto* self = static_cast<PlatformWindow*>(data);
    if (self->_disposed) return FALSE;
    // The module decides; the window closes through Dispose once it agreed.
    self->_host->ShouldClose();
    // TRUE keeps GTK from destroying the window itself.
    return TRUE;
  }

  static void Destroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<PlatformWindow*>(data);
    if (self->_disposed) return;
    Log("[window] closed by AppKit before dispose");
    self->_disposed = true;
    self->_host = nullptr;
  }

  // Serves both the full screen and the maximized notification. Each state is compared with the
  // one last seen, so the host hears of a change once, whichever signal brings it.
  static void StateChanged(GObject* window, GParamSpec*, gpointer data) {
    auto* self = static_cast<PlatformWindow*>(data);
    if (self->_disposed) return;
    const bool fullscreen = gtk_window_is_fullscreen(GTK_WINDOW(window));
    const bool maximized = gtk_window_is_maximized(GTK_WINDOW(window));
    if (fullscreen != self->_fullscreen) {
      self->_fullscreen = fullscreen;
      if (fullscreen) {
        self->_host->DidEnterFullScreen();
        self->_titlebar->WindowDidEnterFullScreen();
      } else {
        self->_host->DidExitFullScreen();
        self->_titlebar->WindowDidExitFullScreen();
      }
    }
    if (maximized != self->_maximized) {
      self->_maximized = maximized;
      self->_host->DidResize();
    }
  }

  // Needs no window pointer: the delegate is told that something changed, not which window.
  static void ActivityChanged(GObject*, GParamSpec*, gpointer) {
    if (HostAppDelegate* delegate = HostAppDelegate::Get()) delegate->OnWindowStateChanged();
  }

  static void ScaleChanged(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<PlatformWindow*>(data);
    if (!self->_disposed) self->OnMetricsChanged();
  }
};

// Builds the widgets from the inside out: the area fills the overlay, the title bar layout is
// placed on that overlay, and the box leaves room for a menu bar above both. Signals that reach
// the title bar layout can fire only after it exists, as nothing is laid out before the
// constructor ends.
PlatformWindow::PlatformWindow(WindowImpl* host, GtkApplication* app) : _host(host) {
  GUI_CHECK(host != nullptr);
  _window = gtk_application_window_new(app);
  // GTK drops its own reference when the window is destroyed; this one keeps the pointer valid
  // until the destructor.
  g_object_ref(_window);
  // The module draws its own title band; an empty title bar widget keeps GTK's frame, shadows
  // and resize edges without GTK's header bar.
  GtkWidget* no_titlebar = gtk_label_new(nullptr);
  gtk_widget_set_visible(no_titlebar, FALSE);
  gtk_window_set_titlebar(GTK_WINDOW(_window), no_titlebar);

  _overlay = gtk_overlay_new();
  _area = GTK_WIDGET(g_object_new(Callbacks::FrameAreaType(), nullptr));
  g_object_set_data(G_OBJECT(_area), kWindowKey, this);
  gtk_widget_set_hexpand(_area, TRUE);
  gtk_widget_set_vexpand(_area, TRUE);
  gtk_widget_set_focusable(_area, TRUE);
  gtk_widget_set_can_focus(_area, TRUE);
  g_signal_connect(_area, "resize", G_CALLBACK(&Callbacks::Resize), this);
  g_signal_connect(_area, "notify::scale-factor", G_CALLBACK(&Callbacks::ScaleChanged), this);
  gtk_overlay_set_child(GTK_OVERLAY(_overlay), _area);
  _titlebar = std::make_unique<TitlebarLayout>(GTK_OVERLAY(_overlay));
  _box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_vexpand(_overlay, TRUE);
  gtk_box_append(GTK_BOX(_box), _overlay);
  gtk_window_set_child(GTK_WINDOW(_window), _box);

  g_signal_connect(_window, "close-request", G_CALLBACK(&Callbacks::CloseRequest), this);
  g_signal_connect(_window, "destroy", G_CALLBACK(&Callbacks::Destroyed), this);
  g_signal_connect(_window, "notify::fullscreened", G_CALLBACK(&Callbacks::StateChanged), this);
  g_signal_connect(_window, "notify::maximized", G_CALLBACK(&Callbacks::StateChanged), this);
  g_signal_connect(_window, "notify::is-active", G_CALLBACK(&Callbacks::ActivityChanged), this);
  g_signal_connect(_window, "notify::visible", G_CALLBACK(&Callbacks::ActivityChanged), this);

  InstallInput();
  InstallDrops();
  gtk_widget_grab_focus(_area);
}

// Dispose returns early if the teardown was already done, so an explicit call before destruction
// is fine.
PlatformWindow::~PlatformWindow() {
  Dispose();
  Log("[dealloc] PlatformWindow");
  g_object_unref(_window);
}

GtkWindow* PlatformWindow::window() const { return GTK_WINDOW(_window); }

void PlatformWindow::SetMenuBar(GtkWidget* bar) {
  if (_disposed || bar == nullptr) return;
  gtk_box_prepend(GTK_BOX(_box), bar);
}

// The teardown has a flag of its own because Destroyed sets the disposed flag too. Here it runs at
// most once.
void PlatformWindow::Dispose() {
  _disposed = true;
  _host = nullptr;
  if (_tornDown) return;
  _tornDown = true;
  // A pending tick holds a plain pointer to this object, so it must not outlive it.
  if (_tick != 0) {
    gtk_widget_remove_tick_callback(_area, _tick);
    _tick = 0;
  }
  if (_im != nullptr) {
    // The input method context is detached from the widget and from this object before its
    // reference goes, in case something else still holds it.
    gtk_im_context_set_client_widget(_im, nullptr);
    g_signal_handlers_disconnect_by_data(_im, this);
    g_object_unref(_im);
    _im = nullptr;
  }
  if (_lastPress != nullptr) {
    gdk_event_unref(_lastPress);
    _lastPress = nullptr;
  }
  // Disconnected before the window is destroyed, so the destruction below doesn't call Destroyed.
  g_signal_handlers_disconnect_by_data(_window, this);
  g_signal_handlers_disconnect_by_data(_area, this);
  g_object_set_data(G_OBJECT(_area), kWindowKey, nullptr);
  gtk_window_destroy(GTK_WINDOW(_window));
  // The other windows' lifecycle may change with this one gone.
  if (HostAppDelegate* delegate = HostAppDelegate::Get()) delegate->OnWindowStateChanged();
}

// Keeps at most one tick pending: further requests before it fires join the same frame.
void PlatformWindow::ScheduleFrame() {
  if (_disposed || _tick != 0) return;
  _tick = gtk_widget_add_tick_callback(_area, &Callbacks::Tick, this, nullptr);
}

// Needs a frame that isn't null. The tiles are updated for every frame, not at drawing time: when
// two frames arrive before one snapshot, the damage of both is already in the tiles.
void PlatformWindow::ShowFrame(std::shared_ptr<const ui::RenderedFrame> frame) {
  if (_disposed) return;
  _frame = std::move(frame);
  _tiles.update(*_frame);
  gtk_widget_queue_draw(_area);
}

void PlatformWindow::SetCursor(const std::string& name) {
  if (_disposed) return;
  gtk_widget_set_cursor_from_name(_area, name.empty() ? "default" : name.c_str());
}

// Sends the area's size in logical units along with its scale factor. The host is null after
// Dispose, so callers check the disposed flag first.
void PlatformWindow::OnMetricsChanged() {
  if (_host->engine() == nullptr) return;
  _host->engine()->setMetrics({.width = static_cast<double>(gtk_widget_get_width(_area)),
                               .height = static_cast<double>(gtk_widget_get_height(_area)),
                               .devicePixelRatio = static_cast<double>(gtk_widget_get_scale_factor(_area))});
}

// Refreshes the remembered size only while the window is mapped and in its normal state. Otherwise
// the last normal size is returned, which is what a maximized window should go back to.
Size PlatformWindow::restore_size() {
  if (_disposed) return _restoreSize;
  GtkWindow* window = GTK_WINDOW(_window);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !gtk_widget_get_mapped(_window) || gtk_window_is_maximized(window) ||
      gtk_window_is_fullscreen(window)) {
    return _restoreSize;
  }
  // Measured like GTK's default size: the whole surface, the frame's resize border included. The
  // X server knows a new size before GTK has laid the window out at it.
  if (GDK_IS_X11_SURFACE(surface)) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)),
                             gdk_x11_surface_get_xid(surface), &attributes)) {
      _restoreSize = {static_cast<double>(attributes.width), static_cast<double>(attributes.height)};
    }
  } else if (_laidOut) {
    // Before the first layout the remembered size stands.
    _restoreSize = {static_cast<double>(gdk_surface_get_width(surface)),
                    static_cast<double>(gdk_surface_get_height(surface))};
  }
  return _restoreSize;
}

bool PlatformWindow::fullscreen() const { return !_disposed && gtk_window_is_fullscreen(GTK_WINDOW(_window)); }

// Hands the press that is going on to the window system as a window move. Without a press or its
// device there is nothing to move with, and the call fails with no state changed.
bool PlatformWindow::BeginMove() {
  if (_disposed || !_pressed || _press.device == nullptr) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(_window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return false;
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), _press.device, _press.button, _press.x, _press.y, _press.time);
  // The system has the pointer now; the module's gesture ends here.
  _pressed = false;
  _buttons = 0;
  // The release of the button goes to the window system, so the engine would wait for it in vain;
  // the cancel ends the gesture instead.
  if (_host->engine() != nullptr) _host->engine()->dispatchPointer({.change = ui::PointerChange::cancel});
  return true;
}

bool PlatformWindow::ShowSystemWindowMenu() {
  // Uses the held event, not the press that is going on, so the menu can still be asked for after
  // BeginMove has ended the press.
  if (_disposed || _lastPress == nullptr) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(_window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return false;
  return gdk_toplevel_show_window_menu(GDK_TOPLEVEL(surface), _lastPress);
}

std::optional<Point> PlatformWindow::PointerPosition() const {
  if (_disposed) return std::nullopt;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(_window));
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(_window));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  double x = 0, y = 0;
  // GDK reports failure when the pointer is not over this surface, which gives no position rather
  // than a false one.
  if (surface == nullptr || pointer == nullptr || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) {
    return std::nullopt;
  }
  return ContentPoint(x, y);
}

// Turns surface coordinates into the area's. The surface includes the shadow around the window, so
// that offset goes first, then the widget's place in the window: surface (120, 90) with an offset
// of (20, 20) is (100, 70) in the window, and under a menu bar 24 high it is (100, 46) in the
// area. The origin is returned if GTK can't translate.
Point PlatformWindow::ContentPoint(double surface_x, double surface_y) const {
  double offset_x = 0, offset_y = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(_window), &offset_x, &offset_y);
  double x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(_window, _area, surface_x - offset_x, surface_y - offset_y, &x, &y)) return {};
  return {x, y};
}

// Accepts dropped files as copies. The controller sits on the area, so its positions are already
// content coordinates and need no ContentPoint.
void PlatformWindow::InstallDrops() {
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  auto enter = +[](GtkDropTarget*, double x, double y, gpointer data) -> GdkDragAction {
    auto* self = static_cast<PlatformWindow*>(data);
    // No action means the drop is refused.
    if (self->_disposed) return static_cast<GdkDragAction>(0);
    self->_host->DraggingEntered({x, y});
    return GDK_ACTION_COPY;
  };
  auto motion = +[](GtkDropTarget*, double x, double y, gpointer data) -> GdkDragAction {
    auto* self = static_cast<PlatformWindow*>(data);
    if (self->_disposed) return static_cast<GdkDragAction>(0);
    self->_host->DraggingUpdated({x, y});
    return GDK_ACTION_COPY;
  };
  auto leave = +[](GtkDropTarget*, gpointer data) {
    auto* self = static_cast<PlatformWindow*>(data);
    if (!self->_disposed) self->_host->DraggingExited();
  };
  auto drop = +[](GtkDropTarget*, const GValue* value, double x, double y, gpointer data) -> gboolean {
    auto* self = static_cast<PlatformWindow*>(data);
    if (self->_disposed) return FALSE;
    std::vector<std::string> paths;
    if (G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) {
      std::vector<GFile*> files;
      // The list and its files belong to the value and are only borrowed, so they are turned into
      // paths before the handler returns.
      for (GSList* item = static_cast<GSList*>(g_value_get_boxed(value)); item != nullptr; item = item->next)
        files.push_back(G_FILE(item->data));
      paths = HostAppDelegate::PathsOf(files.data(), static_cast<int>(files.size()));
    }
    // Every file goes on; choosing among them is the module's business.
    self->_host->PerformDragOperation({x, y}, paths);
    return TRUE;
  };
  g_signal_connect(target, "enter", G_CALLBACK(enter), this);
  g_signal_connect(target, "motion", G_CALLBACK(motion), this);
  g_signal_connect(target, "leave", G_CALLBACK(leave), this);
  g_signal_connect(target, "drop", G_CALLBACK(drop), this);
  // The widget takes over the controller, so nothing here has to release it.
  gtk_widget_add_controller(_area, GTK_EVENT_CONTROLLER(target));
}

}  // namespace gui
