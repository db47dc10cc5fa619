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

// Blurred shadows keyed by shape, blur, device scale and colour; least recently used ones go first,
// also once they hold more than `maxBytes` of pixels. A shadow is kept in its colour rather than
// as an alpha mask: drawn at a fraction of a pixel, a coloured image is filtered on a fast path,
// a mask under a solid colour on a general one several times slower (a grid of cards scrolled
// to half pixels paid that on every new row).
class ShadowCache {
public:
  static constexpr std::size_t kMaxBytes = 32u << 20;
  explicit ShadowCache(std::size_t capacity = 64, std::size_t maxBytes = kMaxBytes)
      : _capacity(capacity ? capacity : 1), _maxBytes(maxBytes) {}
  ~ShadowCache();
  ShadowCache(const ShadowCache&) = delete;
  ShadowCache& operator=(const ShadowCache&) = delete;

  struct Shadow {
    cairo_surface_t* surface;  // ARGB32 (premultiplied), device scale set; owned by the cache
    Offset origin;             // where its top left goes, relative to the shape's top left
  };
  // `shape` (positioned at its own origin) blurred by `sigma` at `scale` pixels per unit, in `color`.
  Shadow get(const RRect& shape, double sigma, double scale, Color color);
  std::size_t size() const { return _entries.size(); }
  std::size_t misses() const { return _misses; }
  std::size_t bytes() const { return _bytes; }

private:
  using Key = std::tuple<double, double, double, double, double, double, double, double, double, double, double,
                         double, std::uint32_t>;
  struct Entry {
    std::shared_ptr<cairo_surface_t> surface;
    Offset origin;
    std::size_t bytes;
    std::list<Key>::iterator lru;
  };
  std::size_t _capacity, _maxBytes;
  std::map<Key, Entry> _entries;
  std::list<Key> _order;
  std::size_t _misses = 0;
  std::size_t _bytes = 0;
};

}  // namespace ui
