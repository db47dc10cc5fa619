// The window's buttons over the module's own title band: GTK's window controls on the sides the
// desktop's decoration layout names, vertically centred in the height the module asks for, with
// an inset from the edge that grows with that height, mirrored for right-to-left layouts and
// hidden in full screen. They take the module's light or dark look, whatever GTK's theme is.
#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkOverlay GtkOverlay;

namespace gui {

// The buttons' distance from the title bar's edge: half the free height plus 4, at most 12 and
// at least 7.
double WindowButtonInset(double titlebar_height, double button_height);

class TitlebarLayout {
public:
  static constexpr double kDefaultHeight = 52;

  // Puts the window controls over `overlay`'s child.
  explicit TitlebarLayout(GtkOverlay* overlay);
  TitlebarLayout(const TitlebarLayout&) = delete;
  TitlebarLayout& operator=(const TitlebarLayout&) = delete;

  void SetHeight(double height);
  void SetRightToLeft(bool rtl);
  void SetDark(bool dark);
  void WindowDidResize() { Update(); }
  void WindowDidEnterFullScreen();
  void WindowDidExitFullScreen();

  double height() const { return _height; }
  bool right_to_left() const { return _rightToLeft; }
  bool dark() const { return _dark; }
  // The controls at the window's left and right edges (either may hold no buttons).
  GtkWidget* left_controls() const;
  GtkWidget* right_controls() const;
  int updates() const { return _updates; }

private:
  void Update();

  GtkWidget* _start = nullptr;  // the buttons the layout puts before its ':'
  GtkWidget* _end = nullptr;
  double _height = 0;
  bool _rightToLeft = false;
  bool _dark = false;
  bool _fullScreen = false;
  int _updates = 0;
};

}  // namespace gui
