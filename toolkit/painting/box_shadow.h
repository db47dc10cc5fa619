// Drop shadows: blurred masks of a box's shape, kept in a cache because the same card shadow is
// drawn every frame.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "toolkit/painting/color.h"
#include "toolkit/painting/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

struct BoxShadow {
  Color color = Color(0x40000000);
  Offset offset;
  double blurRadius = 0;
  double spreadRadius = 0;

  // The Gaussian sigma that a blur radius stands for.
  double blurSigma() const { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }
  bool operator==(const BoxShadow&) const = default;
};

// Shadows that make a surface look raised by `elevation` logical units (0 gives none).
std::vector<BoxShadow> elevationShadows(double elevation, Color color = Colors::black);

// Blurred alpha masks keyed by shape, blur and device scale; least recently used ones go first.
class ShadowCache {
public:
  explicit ShadowCache(std::size_t capacity = 64) : _capacity(capacity ? capacity : 1) {}
  ~ShadowCache();
  ShadowCache(const ShadowCache&) = delete;
  ShadowCache& operator=(const ShadowCache&) = delete;

  struct Mask {
    cairo_surface_t* surface;  // A8, device scale set; owned by the cache
    Offset origin;             // where its top left goes, relative to the shape's top left
  };
  // The mask of `shape` (positioned at its own origin) blurred by `sigma` at `scale` pixels per unit.
  Mask get(const RRect& shape, double sigma, double scale);
  std::size_t size() const { return _entries.size(); }
  std::size_t misses() const { return _misses; }

private:
  using Key = std::tuple<double, double, double, double, double, double, double, double, double, double, double>;
  struct Entry {
    std::shared_ptr<cairo_surface_t> surface;
    Offset origin;
    std::list<Key>::iterator lru;
  };
  std::size_t _capacity;
  std::map<Key, Entry> _entries;
  std::list<Key> _order;
  std::size_t _misses = 0;
};

}  // namespace ui
