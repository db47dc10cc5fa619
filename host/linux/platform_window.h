// The GTK window of one host window: a GtkApplicationWindow without a title bar of its own, the
// module's frames drawn in a drawing area that fills it, the window buttons over the module's
// title band, and the window's events (close, resize, full screen, file drops, pinch, pointer,
// scroll, keys, input method) turned into calls of its host.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/gui/geometry.h"
#include "host/gui/text_input_translator.h"
#include "host/linux/gesture_filter.h"
#include "host/linux/titlebar_layout.h"
#include "toolkit/engine/embedder_host.h"
#include "host/linux/frame_tiles.h"
#include "toolkit/engine/rendered_frame.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkIMContext GtkIMContext;
typedef struct _GtkEventController GtkEventController;
typedef struct _GdkDevice GdkDevice;
typedef struct _GdkEvent GdkEvent;

namespace gui {

class WindowImpl;

class PlatformWindow {
public:
  PlatformWindow(WindowImpl* host, GtkApplication* app);
  ~PlatformWindow();
  PlatformWindow(const PlatformWindow&) = delete;
  PlatformWindow& operator=(const PlatformWindow&) = delete;

  // Ends forwarding for good and destroys the GTK window; later calls do nothing.
  void Dispose();
  bool disposed() const { return _disposed; }

  GtkWindow* window() const;
  GtkWidget* content() const { return _area; }
  TitlebarLayout& titlebar() { return *_titlebar; }
  // Shows `bar` above the content.
  void SetMenuBar(GtkWidget* bar);

  void SetTitlebarHeight(double height) { _titlebar->SetHeight(height); }
  void SetTitlebarRightToLeft(bool rtl) { _titlebar->SetRightToLeft(rtl); }

  void ScheduleFrame();
  void ShowFrame(std::shared_ptr<const ui::RenderedFrame> frame);
  const std::shared_ptr<const ui::RenderedFrame>& shown_frame() const { return _frame; }
  std::uint64_t drawn_frame() const { return _drawnFrame; }
  void SetCursor(const std::string& name);
  void UpdateTextInput(const ui::TextInputState& state);

  // Starts the system's window move with the press that is going on; false without one.
  bool BeginMove();
  // Asks the window manager for its window menu at the last press; false when it has none (no
  // window manager, or one that does not offer it) or there was no press.
  bool ShowSystemWindowMenu();
  // Where the pointer is, in content coordinates; none when it is not over the window.
  std::optional<Point> PointerPosition() const;
  bool fullscreen() const;
  // The window's size when last seen neither maximized nor full screen; zero before it was shown.
  Size restore_size();

private:
  struct Callbacks;
  friend struct Callbacks;

  void InstallInput();
  void InstallDrops();
  void OnMetricsChanged();
  bool OnPointerEvent(GdkEvent* event);
  bool OnKey(unsigned keyval, unsigned keycode, unsigned state, bool down);
  void SendEdits(const TextInputTranslator::Deltas& deltas);
  void OnPinch(GdkEvent* event, Point location);
  Point ContentPoint(double surface_x, double surface_y) const;

  WindowImpl* _host;
  bool _disposed = false;
  bool _tornDown = false;
  GtkWidget* _window = nullptr;  // held
  GtkWidget* _box = nullptr;  // the menu bar over the overlay
  GtkWidget* _overlay = nullptr;
  GtkWidget* _area = nullptr;
  GtkIMContext* _im = nullptr;  // held
  std::unique_ptr<TitlebarLayout> _titlebar;
  GestureFilter _gestures;
  TextInputTranslator _translator;
  std::shared_ptr<const ui::RenderedFrame> _frame;
  FrameTiles _tiles;  // the frame as GTK shows it
  std::uint64_t _drawnFrame = 0;
  unsigned _tick = 0;
  int _buttons = 0;
  // Where the pointer was last seen over the content (surface coordinates): GTK gives X11's wheel
  // clicks no position of their own.
  double _pointerX = 0, _pointerY = 0;
  double _pinchScale = 1;
  // The press that is going on, for a window move the module asks for.
  struct Press {
    GdkDevice* device = nullptr;
    int button = 0;
    double x = 0, y = 0;  // surface coordinates
    std::uint32_t time = 0;
  } _press;
  bool _pressed = false;
  GdkEvent* _lastPress = nullptr;  // held, for the window manager's window menu
  bool _fullscreen = false;
  GtkEventController* _keys = nullptr;
  std::uint32_t _modifiers = 0;
  std::vector<unsigned> _keysDown;
  bool _maximized = false;
  Size _restoreSize;
  bool _laidOut = false;
};

}  // namespace gui
