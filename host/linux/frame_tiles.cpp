/*
 * Keeps a copy of the rendered frame cut into square tiles and turns each tile into a GTK render
 * node. An update marks the tiles the damage touches and gives each of them a fresh image without
 * a node; a snapshot then builds the missing nodes and appends them all. Tiles lie row by row in
 * one vector, so a tile's index is row times columns plus column. The size and ratio kept by the
 * last update also place the nodes, so an update has to come before a snapshot for anything to
 * appear.
 */
#include "host/linux/frame_tiles.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace gui {

// Drops the tile's own references and leaves it empty, so releasing it again does nothing. GTK may
// still hold the node, which then keeps the pixels alive by itself.
void FrameTiles::release(Tile& tile) {
  // The node first: a node nobody else holds takes no copy of the pixels it painted.
  if (tile.node) gsk_render_node_unref(tile.node);
  if (tile.pixels) cairo_surface_destroy(tile.pixels);
  tile = {};
}

void FrameTiles::clear() {
  for (Tile& t : _tiles) release(t);
  _tiles.clear();
  _columns = _rows = 0;
}

// Copies one tile's rectangle out of the frame into a new image. Tiles at the right and bottom
// edges are cut to the frame: at 600 pixels wide with tiles of 256, column 2 starts at 512 and is
// 88 wide.
void FrameTiles::replace(const ui::RenderedFrame& frame, int column, int row) {
  cairo_surface_t* surface = frame.surface.get();
  const int x = column * _tileSize, y = row * _tileSize;
  const int w = std::min(_tileSize, _width - x), h = std::min(_tileSize, _height - y);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Memory Cairo would zero first, though every byte is written at once.
  const int toStride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  auto* to = static_cast<unsigned char*>(std::malloc(std::size_t(toStride) * h));
  if (to == nullptr) throw std::bad_alloc();
  cairo_surface_t* pixels = cairo_image_surface_create_for_data(to, CAIRO_FORMAT_ARGB32, w, h, toStride);
  static cairo_user_data_key_t ownedPixels;
  // The buffer is freed with the last reference to the surface, which may be one held by a
  // texture. Cairo tells user data apart by the key's address, hence the static key.
  cairo_surface_set_user_data(pixels, &ownedPixels, to, &std::free);
  for (int r = 0; r < h; ++r) {
    // Row by row, since the tile's stride differs from the frame's; a pixel takes 4 bytes.
    std::memcpy(to + std::size_t(r) * toStride, data + std::size_t(y + r) * stride + std::size_t(x) * 4, std::size_t(w) * 4);
  }
  cairo_surface_mark_dirty(pixels);
  Tile& slot = _tiles[std::size_t(row) * _columns + column];
  // The old image is let go, never overwritten: a node GTK still holds goes on reading it. The
  // slot's empty node makes nodeOf build a new one.
  release(slot);
  slot.pixels = pixels;
  ++_lastReplaced;
}

void FrameTiles::update(const ui::RenderedFrame& frame) {
  cairo_surface_t* surface = frame.surface.get();
  // Cairo must finish pending drawing before the bytes are read directly.
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const double ratio = frame.metrics.devicePixelRatio > 0 ? frame.metrics.devicePixelRatio : 1;
  _lastReplaced = 0;
  // The nodes have their places in logical units: another ratio moves them all.
  const bool resized = width != _width || height != _height || ratio != _ratio;
  const bool whole = resized || frame.damage.empty();
  _ratio = ratio;
  if (resized) {
    clear();
    _width = width, _height = height;
    // Rounded up, so a partial tile counts: 600 pixels give (600 + 255) / 256 = 3 columns.
    _columns = (width + _tileSize - 1) / _tileSize;
    _rows = (height + _tileSize - 1) / _tileSize;
    _tiles.assign(std::size_t(_columns) * _rows, Tile{});
  }
  // Tiles are marked first and copied afterwards, so overlapping damage rectangles copy a tile
  // once.
  std::vector<bool> touched(_tiles.size(), whole);
  for (const ui::PixelRect& r : frame.damage) {
    const int left = std::max(0, r.x), top = std::max(0, r.y);
    const int right = std::min(width, r.x + r.width), bottom = std::min(height, r.y + r.height);
    if (right <= left || bottom <= top) continue;
    // The last pixel inside is bottom - 1: damage ending at 256 stays in row 0 and doesn't touch
    // row 1.
    for (int row = top / _tileSize; row <= (bottom - 1) / _tileSize; ++row) {
      for (int column = left / _tileSize; column <= (right - 1) / _tileSize; ++column) {
        touched[std::size_t(row) * _columns + column] = true;
      }
    }
  }
  for (int row = 0; row < _rows; ++row) {
    for (int column = 0; column < _columns; ++column) {
      if (touched[std::size_t(row) * _columns + column]) replace(frame, column, row);
    }
  }
}

// Returns the tile's node, building it when there is none or when it was made for the other
// drawing. The tile keeps the reference; callers only borrow it.
GskRenderNode* FrameTiles::nodeOf(Tile& tile, int column, int row, TileDrawing drawing) {
  if (tile.node && tile.drawing == drawing) return tile.node;
  if (tile.node) gsk_render_node_unref(tile.node);
  const int w = cairo_image_surface_get_width(tile.pixels), h = cairo_image_surface_get_height(tile.pixels);
  const graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(float(column * _tileSize / _ratio), float(row * _tileSize / _ratio), float(w / _ratio), float(h / _ratio));
  if (drawing == TileDrawing::cairo) {
    tile.node = gsk_cairo_node_new(&bounds);
    cairo_t* cr = gsk_cairo_node_get_draw_context(tile.node);
    // The context draws in the snapshot's logical units, so the image is moved to the tile's place
    // and shrunk by the ratio: at ratio 2, a 256-pixel tile covers 128 units.
    cairo_translate(cr, bounds.origin.x, bounds.origin.y);
    cairo_scale(cr, 1 / _ratio, 1 / _ratio);
    cairo_set_source_surface(cr, tile.pixels, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  } else {
    // The texture reads the tile's own pixels, which live as long as it does.
    GBytes* bytes = g_bytes_new_with_free_func(cairo_image_surface_get_data(tile.pixels),
                                               std::size_t(cairo_image_surface_get_stride(tile.pixels)) * h,
                                               reinterpret_cast<GDestroyNotify>(&cairo_surface_destroy),
                                               cairo_surface_reference(tile.pixels));
    // Cairo's ARGB32 is premultiplied BGRA in memory on this little-endian machine.
    GdkTexture* texture = gdk_memory_texture_new(w, h, GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, bytes,
                                                 std::size_t(cairo_image_surface_get_stride(tile.pixels)));
    // The texture holds the bytes and the node holds the texture, so the local references can go.
    g_bytes_unref(bytes);
    tile.node = gsk_texture_node_new(texture, &bounds);
    g_object_unref(texture);
  }
  tile.drawing = drawing;
  return tile.node;
}

void FrameTiles::snapshot(GdkSnapshot* snapshot, TileDrawing drawing) {
  for (int row = 0; row < _rows; ++row) {
    for (int column = 0; column < _columns; ++column) {
      Tile& tile = _tiles[std::size_t(row) * _columns + column];
      if (tile.pixels) gtk_snapshot_append_node(snapshot, nodeOf(tile, column, row, drawing));
    }
  }
}

}  // namespace gui
