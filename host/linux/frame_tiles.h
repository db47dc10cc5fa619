// The module's frames as GTK textures in tiles: a new frame replaces only the tiles its damage
// touches, so GTK's renderer, which compares textures by identity, draws again only those.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/engine/rendered_frame.h"

typedef struct _GdkTexture GdkTexture;
typedef struct _GdkSnapshot GdkSnapshot;  // GTK's GtkSnapshot

namespace gui {

class FrameTiles {
public:
  explicit FrameTiles(int tileSize = 256) : _tileSize(tileSize) {}
  ~FrameTiles() { clear(); }
  FrameTiles(const FrameTiles&) = delete;
  FrameTiles& operator=(const FrameTiles&) = delete;

  // Takes the frame's pixels: all of them for a new size or a frame without damage, else only the
  // tiles the damage touches.
  void update(const ui::RenderedFrame& frame);
  // Appends the tiles, each at its place in logical units (pixels over the frame's ratio).
  void snapshot(GdkSnapshot* snapshot) const;

  int columns() const { return _columns; }
  int rows() const { return _rows; }
  GdkTexture* tile(int column, int row) const { return _tiles[std::size_t(row) * _columns + column]; }
  // How many tiles the last update replaced.
  int lastReplaced() const { return _lastReplaced; }

private:
  void clear();
  void replace(const ui::RenderedFrame& frame, int column, int row);
  int _tileSize;
  int _width = 0, _height = 0, _columns = 0, _rows = 0;
  double _ratio = 1;
  std::vector<GdkTexture*> _tiles;
  int _lastReplaced = 0;
};

}  // namespace gui
