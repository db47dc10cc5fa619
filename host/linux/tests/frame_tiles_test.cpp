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
  cairo_surface_t* t = tiles.tile(x / 256, y / 256);
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(t) +
                                                std::size_t(y % 256) * cairo_image_surface_get_stride(t))[x % 256];
}

std::uint32_t framePixel(cairo_surface_t* s, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + std::size_t(y) * cairo_image_surface_get_stride(s))[x];
}

TEST(FrameTiles, ANewFrameReplacesOnlyTheTilesItsDamageTouches) {
  FrameTiles tiles;
  EXPECT_FALSE(tiles.covers(1, 1));  // nothing to show yet: the window shows its background
  auto surface = frameSurface();
  tiles.update({.surface = surface, .metrics = {.width = 300, .height = 150, .devicePixelRatio = 2}, .number = 1});
  ASSERT_EQ(tiles.columns(), 3);
  ASSERT_EQ(tiles.rows(), 2);
  EXPECT_EQ(tiles.lastReplaced(), 6);  // a first frame is new everywhere
  // In logical units: the window grown past the frame shows its background beside it.
  EXPECT_TRUE(tiles.covers(300, 150));
  EXPECT_FALSE(tiles.covers(301, 150));
  EXPECT_FALSE(tiles.covers(300, 151));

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
    std::vector<cairo_surface_t*> before;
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

// The nodes a snapshot of the tiles gives, in order, each with a reference of the caller's.
std::vector<GskRenderNode*> snapshotNodes(FrameTiles& tiles, TileDrawing drawing) {
  GtkSnapshot* snapshot = gtk_snapshot_new();
  tiles.snapshot(snapshot, drawing);
  GskRenderNode* root = gtk_snapshot_free_to_node(snapshot);
  std::vector<GskRenderNode*> nodes;
  if (root == nullptr) return nodes;
  if (gsk_render_node_get_node_type(root) == GSK_CONTAINER_NODE) {
    for (guint i = 0; i < gsk_container_node_get_n_children(root); ++i)
      nodes.push_back(gsk_render_node_ref(gsk_container_node_get_child(root, i)));
  } else {
    nodes.push_back(gsk_render_node_ref(root));
  }
  gsk_render_node_unref(root);
  return nodes;
}

// What a node draws at a logical point, drawn as GTK's Cairo renderer does.
std::uint32_t drawnPixel(GskRenderNode* node, int x, int y) {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(target);
  cairo_translate(cr, -x, -y);
  gsk_render_node_draw(node, cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  const std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(target));
  cairo_surface_destroy(target);
  return pixel;
}

// Under GTK's Cairo renderer the tiles are Cairo nodes painting their pixels (no texture that it
// would convert at every draw), under others textures; either way a tile keeps its node until a
// frame replaces it, so GTK's comparison of nodes draws only the replaced ones again.
TEST(FrameTiles, EachTileKeepsItsNodeForTheRendererUntilAFrameReplacesIt) {
  // GTK registers its node types when a renderer starts; this test has none.
  g_type_ensure(GSK_TYPE_CAIRO_NODE);
  for (const TileDrawing drawing : {TileDrawing::cairo, TileDrawing::texture}) {
    SCOPED_TRACE(drawing == TileDrawing::cairo ? "cairo" : "texture");
    FrameTiles tiles;
    auto surface = frameSurface();
    fill(surface.get(), {0, 0, 600, 300}, 0.5);
    tiles.update({.surface = surface, .metrics = {.width = 300, .height = 150, .devicePixelRatio = 2}, .number = 1});
    const std::vector<GskRenderNode*> first = snapshotNodes(tiles, drawing);
    ASSERT_EQ(first.size(), 6u);
    const GskRenderNodeType type = drawing == TileDrawing::cairo ? GSK_CAIRO_NODE : GSK_TEXTURE_NODE;
    for (GskRenderNode* node : first) EXPECT_EQ(gsk_render_node_get_node_type(node), type);
    // The third tile of the second row sits at (256, 128) logical units, 44 by 22 of them.
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(first[5], &bounds);
    EXPECT_FLOAT_EQ(bounds.origin.x, 256);
    EXPECT_FLOAT_EQ(bounds.origin.y, 128);
    EXPECT_FLOAT_EQ(bounds.size.width, 44);
    EXPECT_FLOAT_EQ(bounds.size.height, 22);
    if (drawing == TileDrawing::cairo) {
      EXPECT_EQ(drawnPixel(first[4], 200, 140), framePixel(surface.get(), 400, 280));
    }

    fill(surface.get(), {300, 10, 20, 20}, 1);
    tiles.update({.surface = surface, .metrics = {.width = 300, .height = 150, .devicePixelRatio = 2}, .number = 2,
                  .damage = {{300, 10, 20, 20}}});
    const std::vector<GskRenderNode*> second = snapshotNodes(tiles, drawing);
    ASSERT_EQ(second.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(second[i] == first[i], i != 1) << i;
    if (drawing == TileDrawing::cairo) {
      EXPECT_EQ(drawnPixel(second[1], 155, 10), framePixel(surface.get(), 310, 20));
    }
    for (GskRenderNode* node : first) gsk_render_node_unref(node);
    for (GskRenderNode* node : second) gsk_render_node_unref(node);
  }
}

}  // namespace
}  // namespace gui
