// The window buttons over the module's title band, in a real GTK window on a private Xvfb.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/linux/titlebar_layout.h"
#include "toolkit/tests/engine/support/xvfb_server.h"

#include <gtk/gtk.h>

namespace gui {
namespace {

// The X server and GTK's display connection are shared by the whole suite, while each test gets a
// fresh window with an overlay. When GTK cannot start, the tests are skipped rather than failed.
class TitlebarControlsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    xvfb = new ui::testing::XvfbServer();
    if (xvfb->display().empty()) return;
    // The environment has to be in place before gtk_init_check, which opens the display it names.
    setenv("DISPLAY", xvfb->display().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GTK_A11Y", "none", 1);
    gtk_ready = gtk_init_check();
  }
  static void TearDownTestSuite() {
    // Before its server goes.
    if (gtk_ready) gdk_display_close(gdk_display_get_default());
    delete xvfb;
    xvfb = nullptr;
  }
  void SetUp() override {
    if (!gtk_ready) GTEST_SKIP() << "no display for GTK";
    // Fixes the button layout so the results do not depend on the desktop's setting: close and
    // minimize at the start, maximize at the end.
    g_object_set(gtk_settings_get_default(), "gtk-decoration-layout", "close,minimize:maximize", nullptr);
    window = gtk_window_new();
    overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), gtk_drawing_area_new());
    gtk_window_set_child(GTK_WINDOW(window), overlay);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, where window is still null. Destroying the window
    // releases the overlay and its children with it.
    if (window != nullptr) gtk_window_destroy(GTK_WINDOW(window));
  }

  static inline ui::testing::XvfbServer* xvfb = nullptr;
  static inline bool gtk_ready = false;
  GtkWidget* window = nullptr;
  GtkWidget* overlay = nullptr;
};

// Runs the main loop without blocking for at most 2000 turns, so a window that never maps ends the
// wait; the caller has to check the mapping itself.
void ShowAndWait(GtkWidget* window, GtkWidget* controls) {
  gtk_window_present(GTK_WINDOW(window));
  for (int i = 0; i < 2000 && !gtk_widget_get_mapped(controls); ++i) g_main_context_iteration(nullptr, FALSE);
}

// GTK's measure includes the widget's margins, which the layout sets itself, so they are taken off
// to leave the buttons' own height.
int ButtonHeight(GtkWidget* controls) {
  int minimum = 0, natural = 0;
  gtk_widget_measure(controls, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
  return natural - gtk_widget_get_margin_top(controls) - gtk_widget_get_margin_bottom(controls);
}

TEST_F(TitlebarControlsTest, ButtonsSitOnTheDesktopsSidesCentredInTheBand) {
  TitlebarLayout layout(GTK_OVERLAY(overlay));
  GtkWidget* left = layout.left_controls();
  GtkWidget* right = layout.right_controls();
  ShowAndWait(window, left);
  ASSERT_TRUE(gtk_widget_get_mapped(left));
  ASSERT_TRUE(gtk_widget_get_visible(left)) << "close and minimize come before the layout's ':'";
  ASSERT_TRUE(gtk_widget_get_visible(right)) << "maximize comes after it";
  EXPECT_EQ(gtk_widget_get_halign(left), GTK_ALIGN_START);
  EXPECT_EQ(gtk_widget_get_halign(right), GTK_ALIGN_END);
  const int buttons = ButtonHeight(left);
  // Adding 0.5 and truncating rounds a positive value as the layout's lround does: 10.5 becomes 11
  // in both.
  const int inset = static_cast<int>(WindowButtonInset(TitlebarLayout::kDefaultHeight, buttons) + 0.5);
  EXPECT_EQ(gtk_widget_get_margin_start(left), inset);
  EXPECT_EQ(gtk_widget_get_margin_end(right), inset);
  EXPECT_EQ(gtk_widget_get_margin_top(left), static_cast<int>((TitlebarLayout::kDefaultHeight - buttons) / 2 + 0.5));

  layout.SetHeight(80);
  EXPECT_EQ(gtk_widget_get_margin_top(left), static_cast<int>((80 - buttons) / 2.0 + 0.5));
  // With buttons 34 high, (80 - 34) / 2 + 4 = 27, which is cut to 12; any button height up to 64
  // reaches that limit.
  EXPECT_EQ(gtk_widget_get_margin_start(left), 12) << "the inset stops at 12";
}

TEST_F(TitlebarControlsTest, TheSameHeightChangesNothingAndRightToLeftMirrors) {
  TitlebarLayout layout(GTK_OVERLAY(overlay));
  GtkWidget* start = layout.left_controls();
  // The constructor and the widgets' signals have already caused updates, so the count is compared
  // with this value and not with zero.
  const int updates = layout.updates();
  layout.SetHeight(TitlebarLayout::kDefaultHeight);
  layout.SetRightToLeft(false);
  EXPECT_EQ(layout.updates(), updates);

  layout.SetRightToLeft(true);
  // The widgets keep their roles and only swap sides: the start group stays aligned to the start,
  // which its right-to-left direction puts on the right.
  EXPECT_EQ(layout.right_controls(), start) << "close and minimize move to the right edge";
  EXPECT_EQ(gtk_widget_get_direction(start), GTK_TEXT_DIR_RTL);
}

TEST_F(TitlebarControlsTest, FullScreenHidesTheButtons) {
  TitlebarLayout layout(GTK_OVERLAY(overlay));
  layout.WindowDidEnterFullScreen();
  // This reads the widget's own visible flag, not whether it is mapped, so the window need not be
  // presented.
  EXPECT_FALSE(gtk_widget_get_visible(layout.left_controls()));
  EXPECT_FALSE(gtk_widget_get_visible(layout.right_controls()));
  layout.WindowDidExitFullScreen();
  EXPECT_TRUE(gtk_widget_get_visible(layout.left_controls()));
}

}  // namespace
}  // namespace gui
