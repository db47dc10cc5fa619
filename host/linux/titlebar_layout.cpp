#include "host/linux/titlebar_layout.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

// GTK's theme styles the buttons for its own light or dark variant, which follows the desktop, not
// the module. These rules, above the theme, give them the look of the variant the module draws.
constexpr const char* kAppearanceCss = R"css(
windowcontrols.vellora-light button { color: #2e3436; }
windowcontrols.vellora-light button:hover { background-color: alpha(black, 0.1); }
windowcontrols.vellora-light button:active { background-color: alpha(black, 0.2); }
windowcontrols.vellora-light button:backdrop { color: #929595; }
windowcontrols.vellora-dark button { color: #eeeeec; }
windowcontrols.vellora-dark button:hover { background-color: alpha(white, 0.1); }
windowcontrols.vellora-dark button:active { background-color: alpha(white, 0.2); }
windowcontrols.vellora-dark button:backdrop { color: #919190; }
)css";

void InstallAppearanceStyle(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (display == nullptr || g_object_get_data(G_OBJECT(display), "vellora-window-controls-css") != nullptr) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kAppearanceCss, -1);
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The display keeps it as long as it lives.
  g_object_set_data_full(G_OBJECT(display), "vellora-window-controls-css", provider, g_object_unref);
}

}  // namespace

double WindowButtonInset(double titlebar_height, double button_height) {
  const double inset = std::min((titlebar_height - button_height) * 0.5 + 4, 12.0);
  return std::max(inset, 7.0);
}

TitlebarLayout::TitlebarLayout(GtkOverlay* overlay) {
  _start = gtk_window_controls_new(GTK_PACK_START);
  _end = gtk_window_controls_new(GTK_PACK_END);
  for (GtkWidget* controls : {_start, _end}) {
    gtk_widget_set_valign(controls, GTK_ALIGN_START);
    gtk_widget_add_css_class(controls, "vellora-light");
    gtk_overlay_add_overlay(overlay, controls);
    // The buttons are known, and measured in their final style, only once they are in a shown
    // window; the desktop may change its layout while the program runs.
    g_signal_connect_swapped(controls, "notify::empty", G_CALLBACK(+[](TitlebarLayout* self) { self->Update(); }),
                             this);
    g_signal_connect_swapped(controls, "map", G_CALLBACK(+[](TitlebarLayout* self) { self->Update(); }), this);
    // An inactive window's buttons may be styled to another size.
    g_signal_connect_swapped(controls, "state-flags-changed",
                             G_CALLBACK(+[](TitlebarLayout* self, GtkStateFlags) { self->Update(); }), this);
  }
  InstallAppearanceStyle(_start);
  SetHeight(kDefaultHeight);
}

GtkWidget* TitlebarLayout::left_controls() const { return _rightToLeft ? _end : _start; }
GtkWidget* TitlebarLayout::right_controls() const { return _rightToLeft ? _start : _end; }

void TitlebarLayout::SetHeight(double height) {
  if (height == _height) return;
  _height = height;
  Update();
}

void TitlebarLayout::SetRightToLeft(bool rtl) {
  if (rtl == _rightToLeft) return;
  _rightToLeft = rtl;
  Update();
}

void TitlebarLayout::SetDark(bool dark) {
  if (dark == _dark) return;
  _dark = dark;
  for (GtkWidget* controls : {_start, _end}) {
    gtk_widget_remove_css_class(controls, dark ? "vellora-light" : "vellora-dark");
    gtk_widget_add_css_class(controls, dark ? "vellora-dark" : "vellora-light");
  }
}

void TitlebarLayout::WindowDidEnterFullScreen() {
  _fullScreen = true;
  Update();
}

void TitlebarLayout::WindowDidExitFullScreen() {
  _fullScreen = false;
  Update();
}

void TitlebarLayout::Update() {
  ++_updates;
  for (GtkWidget* controls : {_start, _end}) {
    const bool shown = !_fullScreen && !gtk_window_controls_get_empty(GTK_WINDOW_CONTROLS(controls));
    gtk_widget_set_visible(controls, shown);
    gtk_widget_set_direction(controls, _rightToLeft ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
    if (!shown) continue;
    int minimum = 0, natural = 0;
    gtk_widget_measure(controls, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
    // The measure includes the margins set last time.
    natural -= gtk_widget_get_margin_top(controls) + gtk_widget_get_margin_bottom(controls);
    const double inset = WindowButtonInset(_height, natural);
    // Start and end follow the direction, so a right-to-left layout mirrors the sides.
    const bool leading = controls == _start;
    gtk_widget_set_halign(controls, leading ? GTK_ALIGN_START : GTK_ALIGN_END);
    gtk_widget_set_margin_start(controls, leading ? static_cast<int>(std::lround(inset)) : 0);
    gtk_widget_set_margin_end(controls, leading ? 0 : static_cast<int>(std::lround(inset)));
    gtk_widget_set_margin_top(controls, std::max(0, static_cast<int>(std::lround((_height - natural) * 0.5))));
  }
}

}  // namespace gui
