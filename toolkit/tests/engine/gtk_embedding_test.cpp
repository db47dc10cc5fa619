// The engine embedded in a real GTK4 window on a private Xvfb: a click and typed text, sent through
// the X server, reach the module; a screenshot of the screen shows what it drew.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/base/glib_loop_driver.h"
#include "toolkit/engine/engine.h"
#include "toolkit/tests/engine/support/xvfb_server.h"

// Last: X11's macros (None, Status, True ...) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

namespace ui {
namespace {

// ---- the sample module: a button that counts clicks and a line of typed text ----

// Keeps what the input method typed.
class TypedText : public TextInputClient {
public:
  // The single copy of the edited text; a whole new value replaces it, while deltas are folded
  // into it one by one.
  TextEditingValue value;
  TextEditingValue currentTextEditingValue() const override { return value; }
  void updateEditingValue(const TextEditingValue& v) override { value = v; }
  void updateEditingValueWithDeltas(const std::vector<TextEditingDelta>& deltas) override;
  void performAction(TextInputAction) override {}
  void connectionClosed() override {}
};

// State of one running module. It is stored in the engine's instance with setData, so the
// callbacks look it up through Instance::require() instead of capturing it. The connection is
// declared after the client it was attached to, so it is destroyed first.
struct SampleView : InstanceData {
  int clicks = 0;
  std::string typed;
  TypedText client;
  std::unique_ptr<TextInputConnection> connection;
};

// Each delta applies to the result of the one before, so their order matters: an empty value takes
// "h", then "i" at offset 1, and ends as "hi". The UTF-8 copy is what the draw callback hands to
// cairo, and without the scheduled frame the new text would stay off the screen.
void TypedText::updateEditingValueWithDeltas(const std::vector<TextEditingDelta>& deltas) {
  for (const auto& d : deltas) value = d.apply(value);
  Instance::require().data<SampleView>().typed = value.textUtf8();
  PlatformDispatcher::of().scheduleFrame();
}

// Shared by the hit test and the drawing, so the two cannot drift apart. The button covers x 20 to
// 140 and y 20 to 80; the test clicks at (70, 50) and reads the background at (300, 180).
constexpr double kButtonLeft = 20, kButtonTop = 20, kButtonWidth = 120, kButtonHeight = 60;

// Left and top edges count as inside, right and bottom do not: x = 20 hits, x = 140 misses, just
// as the filled rectangle covers its pixels.
bool onButton(double x, double y) {
  return x >= kButtonLeft && x < kButtonLeft + kButtonWidth && y >= kButtonTop && y < kButtonTop + kButtonHeight;
}

// The state must be set first, because the callbacks and the text connection below all fetch it
// with data<SampleView>().
void sampleModuleEntry() {
  Instance::require().setData(std::make_unique<SampleView>());
  auto& dispatcher = PlatformDispatcher::of();
  dispatcher.onPointerData = [](const PointerData& p) {
    auto& d = PlatformDispatcher::of();
    if (p.change == PointerChange::hover || p.change == PointerChange::move) {
      d.setMouseCursor(onButton(p.x, p.y) ? "pointer" : "default");
    }
    // The buttons field is a mask, so the primary button is tested with a bitwise and. The count
    // goes up on the press, without waiting for the release.
    if (p.change == PointerChange::down && (p.buttons & kPrimaryButton) && onButton(p.x, p.y)) {
      ++Instance::require().data<SampleView>().clicks;
      d.scheduleFrame();
    }
  };
  // Draws purely from SampleView, so code that changes the view has to schedule a frame itself.
  dispatcher.onDrawFrame = [](Duration, const WindowMetrics& metrics) {
    const SampleView& view = Instance::require().data<SampleView>();
    return PlatformDispatcher::paintImage(metrics, [&](cairo_t* cr) {
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      // Blue until the first click, green after it. A green of 0.6 is 153 of 255, or 0x99, which
      // is why the test looks for 0x009900 on the screen.
      if (view.clicks > 0) {
        cairo_set_source_rgb(cr, 0, 0.6, 0);
      } else {
        cairo_set_source_rgb(cr, 0, 0, 1);
      }
      cairo_rectangle(cr, kButtonLeft, kButtonTop, kButtonWidth, kButtonHeight);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
      cairo_set_font_size(cr, 32);
      // The baseline lies at y = 140, well below the button's bottom edge at 80, so black pixels
      // counted around the text cannot come from the button.
      cairo_move_to(cr, 20, 140);
      cairo_show_text(cr, view.typed.c_str());
    });
  };
  SampleView& view = Instance::require().data<SampleView>();
  // Attaching needs a TextInput to be present, as the result of maybeOf() is used unchecked. The
  // initial state is sent so that both sides start from the same text and later deltas have a
  // common base.
  view.connection = TextInput::maybeOf()->attach(view.client, {});
  view.connection->setEditingState(view.client.value);
  view.connection->show();
}

// ---- a minimal GTK4 host: one window whose drawing area shows the engine's frames ----

class GtkTestHost : public EmbedderHost {
public:
  // Widgets, controllers and input method come first and the engine last: it is handed *this, and
  // the host methods it calls use _area and _im.
  GtkTestHost() : _driver(_loop) {
    _window = gtk_window_new();
    gtk_window_set_decorated(GTK_WINDOW(_window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(_window), 320, 200);
    _area = gtk_drawing_area_new();
    gtk_widget_set_focusable(_area, TRUE);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(_area), &GtkTestHost::draw, this, nullptr);
    g_signal_connect(_area, "resize", G_CALLBACK(&GtkTestHost::onResize), this);

    GtkGesture* click = gtk_gesture_click_new();
    // Button 0 makes the gesture answer to all mouse buttons; by default it would take only the
    // primary one. pointer() then asks which button it was.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    g_signal_connect(click, "pressed", G_CALLBACK(&GtkTestHost::onPressed), this);
    g_signal_connect(click, "released", G_CALLBACK(&GtkTestHost::onReleased), this);
    // The widget takes ownership of the controller, so nothing here releases it. The same holds
    // for the two controllers added below.
    gtk_widget_add_controller(_area, GTK_EVENT_CONTROLLER(click));

    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "motion", G_CALLBACK(&GtkTestHost::onMotion), this);
    gtk_widget_add_controller(_area, motion);

    _im = gtk_im_context_simple_new();
    gtk_im_context_set_client_widget(_im, _area);
    g_signal_connect(_im, "commit", G_CALLBACK(&GtkTestHost::onCommit), this);
    GtkEventController* keys = gtk_event_controller_key_new();
    // With the context set, key events are offered to the input method first. Text it produces
    // arrives in onCommit, and keys it leaves alone arrive in onKeyPressed. The controller holds
    // its own reference, so the destructor still has to drop the one kept in _im.
    gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(keys), _im);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(&GtkTestHost::onKeyPressed), this);
    gtk_widget_add_controller(_area, keys);

    gtk_window_set_child(GTK_WINDOW(_window), _area);
    engine = std::make_unique<Engine>(*this, EngineOptions{.name = "embedded", .entry = sampleModuleEntry});
  }

  ~GtkTestHost() override {
    engine.reset();  // before the widgets its callbacks reach
    gtk_window_destroy(GTK_WINDOW(_window));
    g_object_unref(_im);
  }

  // The module is started before the window appears, so its callbacks are on their way when the
  // first size and tick come in. The drawing area needs the keyboard focus because the key
  // controller sits on it.
  void show() {
    engine->run();
    gtk_window_present(GTK_WINDOW(_window));
    gtk_widget_grab_focus(_area);
  }

  // Valid only once the window is realized, since before that it has no surface; the test waits
  // for mapped() first.
  Window xid() const { return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(_window))); }
  bool mapped() const { return gtk_widget_get_mapped(_area); }

  // EmbedderHost
  EventLoop& hostLoop() override { return _loop; }
  // Several requests before the next tick share one callback. onTick clears the flag before it
  // begins the frame, so a request made during that frame registers a new tick instead of being
  // dropped.
  void scheduleFrame() override {
    if (_tickPending) return;
    _tickPending = true;
    gtk_widget_add_tick_callback(_area, &GtkTestHost::onTick, this, nullptr);
  }
  // The frame is kept, not drawn here: GTK calls draw later, perhaps several times for the same
  // frame, so the host shares ownership until the next frame replaces it.
  void presentFrame(std::shared_ptr<const RenderedFrame> frame) override {
    _frame = std::move(frame);
    ++framesPresented;
    gtk_widget_queue_draw(_area);
  }
  void setCursor(const std::string& name) override {
    cursors.push_back(name);
    gtk_widget_set_cursor_from_name(_area, name.c_str());
  }
  void readClipboardText(std::function<void(std::optional<std::string>)> done) override {
    // The GTK callback is a plain function pointer and cannot capture, so the continuation moves
    // to the heap and travels as user data. The callback takes it back into a unique_ptr, which
    // frees it after its single use.
    auto* pending = new std::function<void(std::optional<std::string>)>(std::move(done));
    gdk_clipboard_read_text_async(
        gtk_widget_get_clipboard(_area), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(std::optional<std::string>)>> done(
              static_cast<std::function<void(std::optional<std::string>)>*>(data));
          // Null stands for a failed read or a clipboard without text, and becomes nullopt. A
          // non-null string belongs to the caller, hence the g_free.
          char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
          (*done)(text ? std::optional<std::string>(text) : std::nullopt);
          g_free(text);
        },
        pending);
  }
  void writeClipboardText(const std::string& text) override {
    gdk_clipboard_set_text(gtk_widget_get_clipboard(_area), text.c_str());
  }
  void updateTextInput(const TextInputState& state) override {
    // This copy is also the base onCommit inserts into, so a state sent by the module overrides
    // what the host had worked out itself.
    textInput = state;
    if (state.active) {
      GdkRectangle caret{int(state.caretX), int(state.caretY), int(state.caretWidth), int(state.caretHeight)};
      gtk_im_context_set_cursor_location(_im, &caret);
      gtk_im_context_focus_in(_im);
    } else {
      gtk_im_context_focus_out(_im);
    }
  }

  std::unique_ptr<Engine> engine;
  int framesPresented = 0;
  int framesDrawn = 0;
  std::uint64_t drawnFrameNumber = 0;
  std::vector<std::string> cursors;
  std::vector<std::string> committed;
  TextInputState textInput;

private:
  static void draw(GtkDrawingArea*, cairo_t* cr, int, int, gpointer data) {
    auto* self = static_cast<GtkTestHost*>(data);
    if (!self->_frame) return;
    // The context works in logical units while the surface holds device pixels, so the scale is
    // undone: at a ratio of 2, a surface 640 pixels wide covers 320 units.
    const double ratio = self->_frame->metrics.devicePixelRatio;
    cairo_scale(cr, 1 / ratio, 1 / ratio);
    cairo_set_source_surface(cr, self->_frame->surface.get(), 0, 0);
    cairo_paint(cr);
    // Reached only when there was a frame to paint, so the test can take a count above zero as
    // proof that engine output was drawn, and the number tells which frame it was.
    ++self->framesDrawn;
    self->drawnFrameNumber = self->_frame->number;
  }
  // The area's first size comes through here too, so this is where the engine learns its initial
  // metrics.
  static void onResize(GtkDrawingArea* area, int width, int height, gpointer data) {
    auto* self = static_cast<GtkTestHost*>(data);
    self->engine->setMetrics({.width = double(width),
                              .height = double(height),
                              .devicePixelRatio = double(gtk_widget_get_scale_factor(GTK_WIDGET(area)))});
  }
  static gboolean onTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
    auto* self = static_cast<GtkTestHost*>(data);
    self->_tickPending = false;
    self->engine->beginFrame(Duration(gdk_frame_clock_get_frame_time(clock)));
    // Removing the callback makes it one-shot; another tick comes only if scheduleFrame is called
    // again.
    return G_SOURCE_REMOVE;
  }
  void pointer(PointerChange change, GtkGesture* gesture, double x, double y) {
    const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
    // GDK numbers the buttons 1 left, 2 middle, 3 right. Other buttons map to 0 and leave the mask
    // as it is. The mask changes before the dispatch, so a press already includes its own button
    // and a release no longer does: press 1, press 3, release 1 gives primary, primary with
    // secondary, secondary.
    const int mask = button == 1 ? kPrimaryButton : button == 3 ? kSecondaryButton : button == 2 ? kMiddleButton : 0;
    if (change == PointerChange::down) _buttons |= mask;
    if (change == PointerChange::up) _buttons &= ~mask;
    engine->dispatchPointer({.change = change, .x = x, .y = y, .buttons = _buttons});
  }
  static void onPressed(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
    static_cast<GtkTestHost*>(data)->pointer(PointerChange::down, GTK_GESTURE(gesture), x, y);
  }
  static void onReleased(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
    static_cast<GtkTestHost*>(data)->pointer(PointerChange::up, GTK_GESTURE(gesture), x, y);
  }
  static void onMotion(GtkEventControllerMotion*, double x, double y, gpointer data) {
    auto* self = static_cast<GtkTestHost*>(data);
    self->engine->dispatchPointer(
        {.change = self->_buttons ? PointerChange::move : PointerChange::hover, .x = x, .y = y, .buttons = self->_buttons});
  }
  static void onCommit(GtkIMContext*, const char* text, gpointer data) {
    auto* self = static_cast<GtkTestHost*>(data);
    self->committed.push_back(text);
    // The committed text goes in at the client's caret (the host's translation does this in full).
    TextInputState& state = self->textInput;
    const std::u16string before = toUtf16(state.text), inserted = toUtf16(text);
    // Offsets count UTF-16 units, hence the conversion before measuring. A negative extent means
    // no caret, and the text goes to the end. With "h" and the caret at 1, a commit of "i" inserts
    // at 1 and leaves the caret at 2.
    const int at = state.selectionExtent >= 0 ? state.selectionExtent : static_cast<int>(before.size());
    auto delta = TextEditingDelta::insertion(before, at, inserted,
                                             TextSelection::collapsed(at + static_cast<int>(inserted.size())));
    // The host's copy moves on at once, so a second commit that comes before the module answers is
    // still placed after the first.
    state.text = toUtf8(delta.apply());
    state.selectionBase = state.selectionExtent = delta.selection.baseOffset;
    self->engine->updateEditingStateWithDeltas({delta});
  }
  static gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint keycode, GdkModifierType, gpointer data) {
    // Keys the input method did not take go to the module as raw keys.
    static_cast<GtkTestHost*>(data)->engine->dispatchKey({.logical = keyval, .physical = keycode});
    // GTK goes on handling the key whatever the module made of it.
    return FALSE;
  }

  // The driver is built on the loop, so the loop must stay declared before it. The engine is
  // declared further up and would by itself be destroyed after both, another reason for the
  // explicit reset in the destructor.
  EventLoop _loop;
  GlibLoopDriver _driver;
  GtkWidget* _window = nullptr;
  GtkWidget* _area = nullptr;
  GtkIMContext* _im = nullptr;
  bool _tickPending = false;
  int _buttons = 0;
  std::shared_ptr<const RenderedFrame> _frame;
};

// Runs the GLib main loop until `done` holds or the time is up (the X server is real, so is time).
bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  // The condition is tested once before any iteration, so one that already holds returns at once,
  // and again after each iteration, even the one during which the deadline passes.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Wakes the blocking iteration now and then so the deadline is seen.
  const guint wake = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = done();
  while (!met && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    met = done();
  }
  // Removed on success and on timeout alike, or each call would leave another timer waking the
  // main loop.
  g_source_remove(wake);
  return met;
}

struct Screenshot {
  std::shared_ptr<cairo_surface_t> image;
  std::uint32_t pixel(int x, int y) const {
    // The stride is in bytes and may exceed width times 4, so the row is found before the cast to
    // 32-bit pixels. The top byte of this format is undefined and is masked away.
    const auto* row = cairo_image_surface_get_data(image.get()) + y * cairo_image_surface_get_stride(image.get());
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffffu;
  }
};

// Coordinates are those of the root window, and the area must lie within the screen or XGetImage
// fails. XGetPixel hides the image's own layout; its value is used as 0xRRGGBB, so the screen
// needs a visual with 8 bits per colour in that order.
Screenshot capture(Display* dpy, int x, int y, int width, int height) {
  XImage* shot = XGetImage(dpy, DefaultRootWindow(dpy), x, y, width, height, AllPlanes, ZPixmap);
  std::shared_ptr<cairo_surface_t> image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height),
                                         cairo_surface_destroy);
  cairo_surface_flush(image.get());
  unsigned char* data = cairo_image_surface_get_data(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  for (int row = 0; row < height; ++row) {
    auto* out = reinterpret_cast<std::uint32_t*>(data + row * stride);
    for (int col = 0; col < width; ++col) out[col] = static_cast<std::uint32_t>(XGetPixel(shot, col, row)) & 0xffffffu;
  }
  cairo_surface_mark_dirty(image.get());
  XDestroyImage(shot);
  return {image};
}

TEST(GtkEmbeddingTest, AClickAndTypedTextReachTheModuleAndTheScreenShowsIt) {
  testing::XvfbServer xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << xvfb.error();
  // GTK reads these variables while it initializes, so they must be set before gtk_init_check.
  // They pin it to the private X server and to software rendering.
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GSK_RENDERER", "cairo", 1);
  setenv("GTK_A11Y", "none", 1);
  unsetenv("WAYLAND_DISPLAY");
  ASSERT_TRUE(gtk_init_check()) << "GTK cannot open " << xvfb.display();

  // A connection of the test's own, apart from GTK's: it plays the user, and its events reach the
  // window by way of the server.
  Display* dpy = XOpenDisplay(xvfb.display().c_str());
  ASSERT_NE(dpy, nullptr);
  int eventBase, errorBase, major, minor;
  ASSERT_TRUE(XTestQueryExtension(dpy, &eventBase, &errorBase, &major, &minor));

  {
    GtkTestHost host;
    host.show();
    ASSERT_TRUE(runUntil([&] { return host.mapped() && host.framesDrawn > 0; })) << "the first frame never showed";
    // This reference lives as long as the engine's instance and shows the module's changes
    // directly, so the conditions below can simply read it again.
    const SampleView& view = host.engine->instance().data<SampleView>();
    EXPECT_TRUE(host.textInput.active) << "the module's text client reached the input method";

    // Where the window is on the screen.
    int originX = 0, originY = 0;
    Window child;
    XTranslateCoordinates(dpy, host.xid(), DefaultRootWindow(dpy), 0, 0, &originX, &originY, &child);
    // X sends keys to the window with the input focus, so it is given directly instead of counting
    // on a window manager.
    XSetInputFocus(dpy, host.xid(), RevertToParent, CurrentTime);

    // Hover, then click the button through the X server.
    XTestFakeMotionEvent(dpy, -1, originX + 70, originY + 50, CurrentTime);
    // Xlib buffers requests. Without the flush the event could sit in this connection while
    // runUntil only serves GTK's.
    XFlush(dpy);
    EXPECT_TRUE(runUntil([&] { return !host.cursors.empty() && host.cursors.back() == "pointer"; }))
        << "the module's cursor request did not reach the window";
    // Button events carry no position and act where the pointer is, which the cursor check above
    // has shown to be over the button.
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
    ASSERT_TRUE(runUntil([&] { return view.clicks == 1; })) << "the click did not reach the module";

    // Type through the X server's keyboard: the input method commits, the module appends.
    for (KeySym key : {XK_h, XK_i}) {
      // The server takes key codes, not symbols, so each letter is looked up in its current
      // keyboard map. Lower-case letters need no modifier.
      const KeyCode code = XKeysymToKeycode(dpy, key);
      XTestFakeKeyEvent(dpy, code, True, CurrentTime);
      XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    }
    XFlush(dpy);
    ASSERT_TRUE(runUntil([&] { return view.typed == "hi"; })) << "typed so far: \"" << view.typed << "\"";
    // Until the newest frame has been drawn and GTK has put it on the screen.
    ASSERT_TRUE(runUntil([&] {
      // Having drawn some frame is not enough, as it might show only "h": the drawn one must be
      // the engine's newest and no further frame may be due.
      auto last = host.engine->lastFrame();
      return last && host.drawnFrameNumber == last->number && !host.engine->dispatcher().hasScheduledFrame();
    }));
    auto inkIn = [](const Screenshot& shot) {
      int ink = 0;
      // Counts only pure black in a box 60 wide and 45 high around the text, so the grey edges of
      // smoothed letters are left out.
      for (int y = 105; y < 150; ++y) {
        for (int x = 20; x < 80; ++x) ink += shot.pixel(x, y) == 0 ? 1 : 0;
      }
      return ink;
    };
    Screenshot shot;
    // Drawing in GTK comes before the pixels reach the screen, so captures repeat until one shows
    // both button and text. The result is not checked here: on a timeout the last shot remains, is
    // saved, and fails the expectations below.
    runUntil([&] {
      XSync(dpy, False);
      shot = capture(dpy, originX, originY, 320, 200);
      return shot.pixel(70, 50) == 0x009900u && inkIn(shot) > 30;
    });
    const char* path = SCREENSHOT_PATH;
    EXPECT_EQ(cairo_surface_write_to_png(shot.image.get(), path), CAIRO_STATUS_SUCCESS) << path;
    EXPECT_EQ(shot.pixel(70, 50), 0x009900u) << "the clicked button is green on screen";
    EXPECT_EQ(shot.pixel(300, 180), 0xffffffu) << "the background is the module's white";
    EXPECT_GT(inkIn(shot), 30) << "the typed text is drawn";
  }
  // The host's scope has ended, so window and engine are gone before the connections close. The
  // server was declared first and outlives both.
  XCloseDisplay(dpy);
  gdk_display_close(gdk_display_get_default());
}

}  // namespace
}  // namespace ui
