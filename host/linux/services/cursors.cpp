/*
 * Turns the PDF engine's cursor names into GDK cursors and sets them on widgets. A name is first
 * mapped to a CSS name, which is also the key of a cache of cursors. For the two diagonal resize
 * shapes a small double arrow is drawn with cairo as a fallback in case the theme lacks them.
 * CursorTarget finds the widget on which a window's cursor has to be set to be visible.
 */
#include "host/linux/services/cursors.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <map>
#include <vector>
#include <utility>

#include "host/gui/log.h"

namespace gui {
namespace {

struct Entry {
  const char* engine;
  const char* css;
};

// Opposite directions share a CSS name, so "WestResize" and "EastResize" end up as the same cursor
// object.
constexpr Entry kCursors[] = {
    {"Pointer", "default"},         {"Cross", "crosshair"},          {"Hand", "pointer"},
    {"Move", "grab"},               {"WestResize", "ew-resize"},     {"EastResize", "ew-resize"},
    {"NorthResize", "ns-resize"},   {"SouthResize", "ns-resize"},    {"NorthWestResize", "nwse-resize"},
    {"NorthEastResize", "nesw-resize"}, {"SouthWestResize", "nesw-resize"}, {"SouthEastResize", "nwse-resize"},
    {"IBeam", "text"},
};

// The outline and the inner arrow, with the origin at the bottom left.
constexpr std::pair<double, double> kOutline[] = {
    {2, 2},  {8, 2},   {8, 4},  {7, 5},   {8, 6},  {13, 1}, {15, 3}, {10, 8}, {11, 9}, {12, 8}, {14, 8},
    {14, 14}, {8, 14}, {8, 12}, {9, 11}, {8, 10}, {3, 15}, {1, 13}, {6, 8},  {5, 7},  {4, 8},  {2, 8}};
constexpr std::pair<double, double> kInner[] = {
    {3, 3},  {7, 3},      {5.5, 4.5}, {8, 7},  {13, 2}, {14, 3},      {9, 8},  {11.5, 10.5}, {13, 9},
    {13, 13}, {9, 13},    {10.5, 11.5}, {8, 9}, {3, 14}, {2, 13},     {7, 8},  {4.5, 5.5},   {3, 7}};

// The points count upwards from the bottom left, while cairo's y axis points down, so y is
// flipped: (2, 2) is drawn at (2, 14). Mirroring also flips x, giving (14, 14), so one point table
// serves both diagonals.
template <size_t N>
void FillPolygon(cairo_t* cr, const std::pair<double, double> (&points)[N], bool mirrored, double grey) {
  for (size_t i = 0; i < N; ++i) {
    const double x = mirrored ? 16 - points[i].first : points[i].first;
    const double y = 16 - points[i].second;
    if (i == 0) {
      cairo_move_to(cr, x, y);
    } else {
      cairo_line_to(cr, x, y);
    }
  }
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, grey, grey, grey, 1);
  cairo_fill(cr);
}

// The cursor keeps its own reference to the image. The caller owns the returned cursor.
GdkCursor* Drawn(bool deg135) {
  GdkTexture* image = DrawDiagonalCursorImage(deg135);
  GdkCursor* cursor = gdk_cursor_new_from_texture(image, 8, 8, nullptr);
  g_object_unref(image);
  return cursor;
}

}  // namespace

GdkTexture* DrawDiagonalCursorImage(bool deg135) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
  cairo_t* cr = cairo_create(surface);
  // Without smoothing, each pixel is plain black, plain white or fully transparent.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // The white outline comes first and the smaller black arrow on top, which leaves a white rim
  // that shows on dark pages.
  FillPolygon(cr, kOutline, deg135, 1);
  FillPolygon(cr, kInner, deg135, 0);
  cairo_destroy(cr);
  // Cairo may hold back drawing; the flush makes sure the pixels are in memory before they are
  // read directly.
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Copies the pixels, so the surface can be destroyed while the texture lives on. Rows are
  // counted by the stride, which cairo chooses.
  GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), static_cast<gsize>(stride) * 16);
  GdkTexture* texture = gdk_memory_texture_new(16, 16, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride));
  g_bytes_unref(bytes);
  cairo_surface_destroy(surface);
  return texture;
}

GtkWidget* CursorTarget(GtkWindow* window) {
  GtkWidget* content = gtk_window_get_child(window);
  // The document is drawn under the window's overlaid controls, which may sit in a box; the
  // drawing area's own cursor would hide one set on anything around it.
  std::vector<GtkWidget*> candidates{content};
  if (content != nullptr && GTK_IS_BOX(content)) {
    for (GtkWidget* child = gtk_widget_get_first_child(content); child != nullptr; child = gtk_widget_get_next_sibling(child))
      candidates.push_back(child);
  }
  // The content itself is tried first, then the children of a box in order; the first overlay with
  // a child wins. Without one the content is used, and for an empty window the window itself.
  for (GtkWidget* candidate : candidates) {
    if (candidate != nullptr && GTK_IS_OVERLAY(candidate) && gtk_overlay_get_child(GTK_OVERLAY(candidate)) != nullptr)
      return gtk_overlay_get_child(GTK_OVERLAY(candidate));
  }
  return content != nullptr ? content : GTK_WIDGET(window);
}

const char* CursorNameFor(const std::string& engine_name) {
  for (const Entry& entry : kCursors) {
    if (engine_name == entry.engine) return entry.css;
  }
  return "default";
}

GdkCursor* CursorFor(const std::string& engine_name) {
  // The map owns the cursors and never releases them, so callers get borrowed pointers and must
  // not unref them.
  static auto* cursors = new std::map<std::string, GdkCursor*>();
  const std::string css = CursorNameFor(engine_name);
  auto it = cursors->find(css);
  if (it != cursors->end()) return it->second;
  GdkCursor* fallback = nullptr;
  if (css == "nwse-resize") fallback = Drawn(true);
  if (css == "nesw-resize") fallback = Drawn(false);
  GdkCursor* cursor = gdk_cursor_new_from_name(css.c_str(), fallback);
  // The new cursor holds its fallback itself, so the local reference can go.
  if (fallback != nullptr) g_object_unref(fallback);
  cursors->emplace(css, cursor);
  return cursor;
}

void ApplyCursor(GtkWidget* widget, const std::string& engine_name) {
  if (widget != nullptr) gtk_widget_set_cursor(widget, CursorFor(engine_name));
}

}  // namespace gui
