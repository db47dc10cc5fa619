/*
 * Renders blurred shadows with Cairo and keeps the finished images for reuse. On a miss,
 * ShadowCache::get fills the shape into an alpha mask, blurs it, and pours the colour through it
 * into a second surface, which is stored. The map finds entries by key while the list holds the
 * same keys in order of use, so both must change together.
 */
#include "toolkit/painting/box_shadow.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "toolkit/painting/cairo_path.h"

namespace ui {

std::vector<BoxShadow> elevationShadows(double elevation, Color color) {
  if (elevation <= 0) return {};
  // Two layers: a tight, darker one and a wide, soft one, both growing with the elevation.
  return {
      BoxShadow{color.withAlpha(0x33), {0, elevation * 0.5}, elevation * 1.5, 0},
      BoxShadow{color.withAlpha(0x1F), {0, elevation}, elevation * 3, elevation * 0.25},
  };
}

namespace {

// One pass of a box blur over one row or column of an A8 buffer.
void boxBlurLine(unsigned char* data, int count, int step, int radius, std::vector<int>& tmp) {
  // Results are collected apart from `data`, because the window still subtracts original values it
  // has passed.
  tmp.assign(count, 0);
  int window = 2 * radius + 1;
  int sum = 0;
  // Pixels beyond the ends count as 0, so the blur fades out there.
  auto at = [&](int i) { return (i < 0 || i >= count) ? 0 : int(data[i * step]); };
  for (int i = -radius; i <= radius; ++i) sum += at(i);
  for (int i = 0; i < count; ++i) {
    tmp[i] = sum / window;
    sum += at(i + radius + 1) - at(i - radius);
  }
  for (int i = 0; i < count; ++i) data[i * step] = static_cast<unsigned char>(tmp[i]);
}

// Three box blurs approximate a Gaussian of the given sigma (in pixels).
void gaussianBlur(cairo_surface_t* s, double sigma) {
  // Sigma 4 gives 3.76, rounded to 4; the minimum of 1 keeps a small sigma from doing no blur at
  // all.
  int radius = std::max(1, int(std::lround(sigma * 0.94)));  // sqrt(12*s^2/3 + 1) / 2, rounded
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  std::vector<int> tmp;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) boxBlurLine(data + y * stride, w, 1, radius, tmp);
    for (int x = 0; x < w; ++x) boxBlurLine(data + x, h, stride, radius, tmp);
  }
  cairo_surface_mark_dirty(s);
}

}  // namespace

ShadowCache::~ShadowCache() = default;

// The returned surface is borrowed: a later miss may evict it, so it has to be used before the
// next call.
ShadowCache::Shadow ShadowCache::get(const RRect& shape, double sigma, double scale, Color color) {
  // Moved to the origin, so equal boxes at different places share one entry.
  RRect local = shape.shift(-shape.rect.topLeft());
  Key key{local.rect.width(), local.rect.height(), local.tl.x, local.tl.y, local.tr.x, local.tr.y, local.br.x,
          local.br.y,         local.bl.x,          local.bl.y, sigma,      scale,      color.value};
  if (auto it = _entries.find(key); it != _entries.end()) {
    // Splicing moves the node without invalidating the iterator stored in the entry.
    _order.splice(_order.begin(), _order, it->second.lru);
    return {it->second.surface.get(), it->second.origin};
  }
  ++_misses;
  // Three sigmas of room on each side let the blur fade out. For a width of 100, sigma 4 and scale
  // 2, that is 124 units or 248 pixels.
  double pad = std::ceil(sigma * 3);
  int w = std::max(1, int(std::ceil((local.rect.width() + 2 * pad) * scale)));
  int h = std::max(1, int(std::ceil((local.rect.height() + 2 * pad) * scale)));
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(mask);
  cairo_scale(cr, scale, scale);
  Path p;
  p.addRRect(local.shift({pad, pad}));
  appendPath(cr, p);
  cairo_fill(cr);
  cairo_destroy(cr);
  // The blur counts in pixels, hence the scaled sigma.
  if (sigma > 0) gaussianBlur(mask, sigma * scale);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cr = cairo_create(s);
  cairo_set_source_rgba(cr, color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, color.opacity());
  cairo_mask_surface(cr, mask, 0, 0);
  cairo_destroy(cr);
  cairo_surface_destroy(mask);
  // Set after the mask was applied pixel for pixel; from here on the surface measures in logical
  // units.
  cairo_surface_set_device_scale(s, scale, scale);

  _order.push_front(key);
  const std::size_t bytes = std::size_t(cairo_image_surface_get_stride(s)) * std::size_t(h);
  Entry e{std::shared_ptr<cairo_surface_t>(s, &cairo_surface_destroy), {-pad, -pad}, bytes, _order.begin()};
  auto [it, _] = _entries.emplace(key, std::move(e));
  _bytes += bytes;
  // The newest stays, however large: it is about to be drawn.
  while (_entries.size() > _capacity || (_bytes > _maxBytes && _entries.size() > 1)) {
    // Victims come from the back while the new key is at the front, and the capacity is at least
    // 1, so `it` stays valid for the return.
    auto last = _entries.find(_order.back());
    _bytes -= last->second.bytes;
    _entries.erase(last);
    _order.pop_back();
  }
  return {it->second.surface.get(), it->second.origin};
}

}  // namespace ui
