#include <gtest/gtest.h>

#include <cairo.h>
#include <gtk/gtk.h>

#include <vector>

#include "host/linux/frame_tiles.h"

namespace gui {
namespace {

// A 600 x 300 pixel frame (3 x 2 tiles of 256) filled with one colour.
std::shared_ptr<cairo_surface_t> frameSurface(int width = 600, int height = 300) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return {s, &cairo_surface_destroy};
}

void fill(cairo_surface_t* s, const ui::PixelRect& r, double red) {
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, red, 0, 0);
  cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
}

// The pixel at (x, y) of the frame as the tiles hold it.
std::uint32_t tilePixel(const FrameTiles& tiles, int x, int y) {
  GdkTexture* t = tiles.tile(x / 256, y / 256);
  std::vector<std::uint32_t> pixels(std::size_t(gdk_texture_get_width(t)) * gdk_texture_get_height(t));
  gdk_texture_download(t, reinterpret_cast<guchar*>(pixels.data()), std::size_t(gdk_texture_get_width(t)) * 4);
  return pixels[std::size_t(y % 256) * gdk_texture_get_width(t) + x % 256];
}

std::uint32_t framePixel(cairo_surface_t* s, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + std::size_t(y) * cairo_image_surface_get_stride(s))[x];
}

TEST(FrameTiles, ANewFrameReplacesOnlyTheTilesItsDamageTouches) {
  FrameTiles tiles;
  auto surface = frameSurface();
  tiles.update({.surface = surface, .metrics = {.width = 300, .height = 150, .devicePixelRatio = 2}, .number = 1});
  ASSERT_EQ(tiles.columns(), 3);
  ASSERT_EQ(tiles.rows(), 2);
  EXPECT_EQ(tiles.lastReplaced(), 6);  // a first frame is new everywhere

  struct Case {
    const char* what;
    std::vector<ui::PixelRect> damage;
    std::vector<std::pair<int, int>> replaced;  // column, row
  };
  const std::vector<Case> cases = {
      {"inside one tile", {{300, 10, 20, 20}}, {{1, 0}}},
      {"across a corner of four", {{250, 250, 20, 20}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {"two apart, one at the ragged edge", {{5, 5, 2, 2}, {590, 290, 10, 10}}, {{0, 0}, {2, 1}}},
      {"partly outside the frame", {{590, -20, 40, 30}}, {{2, 0}}},
  };
  double red = 0.2;
  std::uint64_t number = 1;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::vector<GdkTexture*> before;
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 3; ++column) before.push_back(tiles.tile(column, row));
    for (const ui::PixelRect& r : test.damage) fill(surface.get(), r, red);
    tiles.update({.surface = surface, .metrics = {.width = 300, .height = 150, .devicePixelRatio = 2}, .number = ++number,
                  .damage = test.damage});
    EXPECT_EQ(tiles.lastReplaced(), int(test.replaced.size()));
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 3; ++column) {
        const bool replaced = std::find(test.replaced.begin(), test.replaced.end(), std::pair{column, row}) != test.replaced.end();
        EXPECT_EQ(tiles.tile(column, row) != before[std::size_t(row) * 3 + column], replaced) << column << ", " << row;
      }
    }
    for (const ui::PixelRect& r : test.damage) {
      const int x = std::max(0, r.x), y = std::max(0, r.y);
      EXPECT_EQ(tilePixel(tiles, x, y), framePixel(surface.get(), x, y));
    }
    red += 0.2;
  }

  // Another size is new everywhere.
  tiles.update({.surface = frameSurface(300, 300), .metrics = {.width = 150, .height = 150, .devicePixelRatio = 2},
                .number = ++number, .damage = {{0, 0, 10, 10}}});
  EXPECT_EQ(tiles.columns(), 2);
  EXPECT_EQ(tiles.lastReplaced(), 4);
}

}  // namespace
}  // namespace gui
