// The module's frames for GTK in tiles: a new frame replaces only the tiles its damage touches, so
// GTK's renderer, which compares its nodes by identity, draws again only those. Each tile is drawn
// the way the window's renderer takes it as is: GTK's Cairo renderer would convert a memory
// texture pixel by pixel at every draw, so there a tile is a Cairo node painting our own image;
// GPU renderers upload a texture once and keep it.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/engine/rendered_frame.h"

typedef struct _GdkSnapshot GdkSnapshot;  // GTK's GtkSnapshot
typedef struct _GskRenderNode GskRenderNode;
typedef struct _cairo_surface cairo_surface_t;

namespace gui {

enum class TileDrawing { texture, cairo };

class FrameTiles {
public:
  explicit FrameTiles(int tileSize = 256) : _tileSize(tileSize) {}
  ~FrameTiles() { clear(); }
  FrameTiles(const FrameTiles&) = delete;
  FrameTiles& operator=(const FrameTiles&) = delete;

  // Takes the frame's pixels: all of them for a new size or a frame without damage, else only the
  // tiles the damage touches.
  void update(const ui::RenderedFrame& frame);
  // Appends the tiles, each at its place in logical units (pixels over the frame's ratio), as
  // `drawing` has them drawn; a tile keeps its node until it is replaced.
  void snapshot(GdkSnapshot* snapshot, TileDrawing drawing);

  // Whether the tiles cover an area of `width` x `height` logical units from the origin.
  bool covers(int width, int height) const {
    return !_tiles.empty() && _width / _ratio >= width && _height / _ratio >= height;
  }
  int columns() const { return _columns; }
  int rows() const { return _rows; }
  // The tile's pixels: Cairo's premultiplied ARGB32, as the frame's.
  cairo_surface_t* tile(int column, int row) const { return _tiles[std::size_t(row) * _columns + column].pixels; }
  // How many tiles the last update replaced.
  int lastReplaced() const { return _lastReplaced; }

private:
  struct Tile {
    cairo_surface_t* pixels = nullptr;
    GskRenderNode* node = nullptr;  // made at the first snapshot, for its drawing
    TileDrawing drawing = TileDrawing::texture;
  };
  static void release(Tile& tile);
  void clear();
  void replace(const ui::RenderedFrame& frame, int column, int row);
  GskRenderNode* nodeOf(Tile& tile, int column, int row, TileDrawing drawing);
  int _tileSize;
  int _width = 0, _height = 0, _columns = 0, _rows = 0;
  double _ratio = 1;
  std::vector<Tile> _tiles;
  int _lastReplaced = 0;
};

}  // namespace gui
