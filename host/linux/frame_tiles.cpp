#include "host/linux/frame_tiles.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>

namespace gui {

void FrameTiles::clear() {
  for (GdkTexture* t : _tiles)
    if (t) g_object_unref(t);
  _tiles.clear();
  _columns = _rows = 0;
}

void FrameTiles::replace(const ui::RenderedFrame& frame, int column, int row) {
  cairo_surface_t* surface = frame.surface.get();
  const int x = column * _tileSize, y = row * _tileSize;
  const int w = std::min(_tileSize, _width - x), h = std::min(_tileSize, _height - y);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  auto* pixels = static_cast<unsigned char*>(g_malloc(std::size_t(w) * h * 4));
  for (int r = 0; r < h; ++r) {
    std::memcpy(pixels + std::size_t(r) * w * 4, data + std::size_t(y + r) * stride + std::size_t(x) * 4, std::size_t(w) * 4);
  }
  GBytes* bytes = g_bytes_new_take(pixels, std::size_t(w) * h * 4);
  // Cairo's ARGB32 is premultiplied BGRA in memory on this little-endian machine.
  GdkTexture* texture = gdk_memory_texture_new(w, h, GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, bytes, std::size_t(w) * 4);
  g_bytes_unref(bytes);
  GdkTexture*& slot = _tiles[std::size_t(row) * _columns + column];
  if (slot) g_object_unref(slot);
  slot = texture;
  ++_lastReplaced;
}

void FrameTiles::update(const ui::RenderedFrame& frame) {
  cairo_surface_t* surface = frame.surface.get();
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  _ratio = frame.metrics.devicePixelRatio > 0 ? frame.metrics.devicePixelRatio : 1;
  _lastReplaced = 0;
  const bool whole = width != _width || height != _height || frame.damage.empty();
  if (width != _width || height != _height) {
    clear();
    _width = width, _height = height;
    _columns = (width + _tileSize - 1) / _tileSize;
    _rows = (height + _tileSize - 1) / _tileSize;
    _tiles.assign(std::size_t(_columns) * _rows, nullptr);
  }
  std::vector<bool> touched(_tiles.size(), whole);
  for (const ui::PixelRect& r : frame.damage) {
    const int left = std::max(0, r.x), top = std::max(0, r.y);
    const int right = std::min(width, r.x + r.width), bottom = std::min(height, r.y + r.height);
    if (right <= left || bottom <= top) continue;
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

void FrameTiles::snapshot(GdkSnapshot* snapshot) const {
  for (int row = 0; row < _rows; ++row) {
    for (int column = 0; column < _columns; ++column) {
      GdkTexture* texture = tile(column, row);
      if (!texture) continue;
      const int x = column * _tileSize, y = row * _tileSize;
      const graphene_rect_t bounds = GRAPHENE_RECT_INIT(float(x / _ratio), float(y / _ratio),
                                                        float(gdk_texture_get_width(texture) / _ratio),
                                                        float(gdk_texture_get_height(texture) / _ratio));
      gtk_snapshot_append_texture(snapshot, texture, &bounds);
    }
  }
}

}  // namespace gui
