/*
 * Follows a cursor from the engine's name to what a widget shows. A name is mapped to a CSS cursor
 * name, that name to a GdkCursor, and for the diagonals a drawn 16 by 16 arrow stands behind the
 * cursor as its fallback. The last tests put a cursor on a widget and pick the widget in a window
 * that should carry it; they create widgets, so they ask for a display first.
 */
#include "host/linux/services/cursors.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

#include "host/gui/platform.h"
#include "host/linux/services/tests/support/display.h"

namespace gui {
namespace {

TEST(CursorsTest, EngineNamesMapToCursorNames) {
  // The lookup is case sensitive: "Pointer" and "Hand" are known, while "pointer" and "ibeam" fall
  // to "default" like an unknown or empty name.
  const std::pair<const char*, const char*> table[] = {
      {"Pointer", "default"},          {"Cross", "crosshair"},          {"Hand", "pointer"},
      {"Move", "grab"},                {"WestResize", "ew-resize"},     {"EastResize", "ew-resize"},
      {"NorthResize", "ns-resize"},    {"SouthResize", "ns-resize"},    {"NorthWestResize", "nwse-resize"},
      {"NorthEastResize", "nesw-resize"}, {"SouthWestResize", "nesw-resize"}, {"SouthEastResize", "nwse-resize"},
      {"IBeam", "text"},               {"pointer", "default"},          {"ibeam", "default"},
      {"", "default"},                 {"Wait", "default"}};
  for (const auto& [engine, css] : table) EXPECT_STREQ(CursorNameFor(engine), css) << engine;
}

TEST(CursorsTest, OppositeCornersShareOneCursor) {
  // EXPECT_EQ compares addresses here, so equal CSS names must give the same GdkCursor object; a
  // new object for each call would fail.
  EXPECT_EQ(CursorFor("NorthWestResize"), CursorFor("SouthEastResize"));
  EXPECT_EQ(CursorFor("NorthEastResize"), CursorFor("SouthWestResize"));
  EXPECT_NE(CursorFor("NorthWestResize"), CursorFor("NorthEastResize"));
  EXPECT_STREQ(gdk_cursor_get_name(CursorFor("Hand")), "pointer");
  EXPECT_EQ(CursorFor("nonsense"), CursorFor("Pointer"));
}

TEST(CursorsTest, DiagonalsFallBackToDrawnArrows) {
  GdkCursor* fallback = gdk_cursor_get_fallback(CursorFor("NorthEastResize"));
  ASSERT_NE(fallback, nullptr);
  // The hotspot (8, 8) is the middle of the 16 pixel arrow.
  EXPECT_EQ(gdk_cursor_get_hotspot_x(fallback), 8);
  EXPECT_EQ(gdk_cursor_get_hotspot_y(fallback), 8);
  EXPECT_NE(gdk_cursor_get_texture(fallback), nullptr);
}

// Alpha of the pixel at (x, y) counted from the bottom left.
std::vector<std::uint32_t> Pixels(GdkTexture* texture) {
  std::vector<std::uint32_t> pixels(16 * 16);
  // The stride is 16 pixels of 4 bytes, and each pixel arrives as one 32-bit word with alpha in
  // the top byte. The buffer fits a 16 by 16 texture and no larger one.
  gdk_texture_download(texture, reinterpret_cast<guchar*>(pixels.data()), 16 * 4);
  return pixels;
}
// Texture rows run from the top, so y is flipped: (3, 4) reads index (15 - 4) * 16 + 3 = 179.
std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) { return pixels[(15 - y) * 16 + x]; }

TEST(CursorsTest, DrawnArrowsHaveClearCornersAndMirrorEachOther) {
  GdkTexture* deg45 = DrawDiagonalCursorImage(false);
  GdkTexture* deg135 = DrawDiagonalCursorImage(true);
  ASSERT_EQ(gdk_texture_get_width(deg45), 16);
  const auto a = Pixels(deg45);
  const auto b = Pixels(deg135);
  EXPECT_EQ(At(a, 0, 15) >> 24, 0u);
  EXPECT_EQ(At(a, 15, 0) >> 24, 0u);
  EXPECT_EQ(At(a, 3, 4), 0xFF000000u);   // inside the black arrow near the bottom-left head
  EXPECT_EQ(At(a, 2, 2), 0xFFFFFFFFu);   // on the white border of the bottom-left head
  int opaque = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Mirroring maps the pixel covering [x, x+1) to the one covering [15-x, 16-x).
      EXPECT_EQ(At(a, x, y), At(b, 15 - x, y)) << x << "," << y;
      opaque += (At(a, x, y) >> 24) == 0xFF;
    }
  }
  // Two blank images would also mirror each other, so this makes sure something was drawn.
  EXPECT_GT(opaque, 40);
  g_object_unref(deg45);
  g_object_unref(deg135);
}

TEST(CursorsTest, ApplyingShowsTheCursorOnTheWidget) {
  REQUIRE_DISPLAY();
  // The label has no parent, so the test takes over its floating reference and drops it at the
  // end.
  GtkWidget* label = g_object_ref_sink(gtk_label_new("x"));
  ApplyCursor(label, "IBeam");
  EXPECT_STREQ(gdk_cursor_get_name(gtk_widget_get_cursor(label)), "text");
  g_object_unref(label);
}

TEST(CursorsTest, AWindowShowsTheCursorOverItsDocument) {
  REQUIRE_DISPLAY();
  GtkWidget* window = gtk_window_new();
  EXPECT_EQ(CursorTarget(GTK_WINDOW(window)), window);
  GtkWidget* overlay = gtk_overlay_new();
  GtkWidget* area = gtk_drawing_area_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), area);
  gtk_window_set_child(GTK_WINDOW(window), overlay);
  EXPECT_EQ(CursorTarget(GTK_WINDOW(window)), area);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_window_set_child(GTK_WINDOW(window), box);
  EXPECT_EQ(CursorTarget(GTK_WINDOW(window)), box);
  // The program's window: the overlay with the drawing area inside a box.
  GtkWidget* framed = gtk_overlay_new();
  GtkWidget* drawing = gtk_drawing_area_new();
  gtk_overlay_set_child(GTK_OVERLAY(framed), drawing);
  // The label comes first in the box, so taking the box's first child would give the wrong widget.
  gtk_box_append(GTK_BOX(box), gtk_label_new("menu"));
  gtk_box_append(GTK_BOX(box), framed);
  EXPECT_EQ(CursorTarget(GTK_WINDOW(window)), drawing);
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace gui
