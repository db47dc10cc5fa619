#include "toolkit/rendering/layer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolkit/rendering/layer_link.h"

namespace ui {

// One pass over the layers. The damage pass places every picture on the frame and collects what
// changed; the draw pass redraws the frame inside the damage.
struct LayerWalk {
  bool drawing = false;
  double dpr = 1;
  std::uint64_t frame = 0;
  cairo_matrix_t matrix;  // layer units -> frame pixels
  Rect clip;              // frame pixels; a bounding box of the clips so far
  bool ancestorChanged = false;
  // Damage pass.
  cairo_region_t* damage = nullptr;
  std::vector<std::shared_ptr<PictureLayer>>* seen = nullptr;
  std::uint64_t chain = 0;   // what the layers above do to what is below them (clips, fades)
  // Under a clip (other than a scrolling clip's own): a move relative to it changes what shows, so
  // the moves below it are part of the chain.
  bool clipped = false;
  // Every clip so far is an axis-aligned rectangle: `clip` is then exactly what may be drawn.
  bool exactClip = true;
  // The highest place at the last composite of the pictures walked so far that were shown then: a
  // picture placed below it now changed places with one drawn before it.
  std::optional<std::size_t> latestOrder;
  bool translucent = false;  // a fade above
  bool scrolling = false;    // inside a scrolling clip
  bool busy = false;         // inside a container repainted often
  ScrollShift* scroll = nullptr;               // the scrolling clip being walked
  std::unique_ptr<ScrollShift>* shift = nullptr;  // the frame's shift, once one was found
  // Draw pass.
  Canvas* canvas = nullptr;
  Rect damageBounds;
};

// A scrolling clip whose content all moved by the same whole pixels: those pixels are shifted in the
// frame, and only what the shift cannot give is drawn.
struct ScrollShift {
  // A picture inside the clip, as the damage pass saw it.
  struct Entry {
    std::optional<PixelRect> last, now;
    bool differs = false;     // changed, moved or new
    bool translated = false;  // unchanged and only moved, by (dx, dy)
    double dx = 0, dy = 0;
    std::optional<PixelRect> opaque;  // what it covered opaquely at the last composite
  };
  std::vector<Entry> entries;
  std::size_t firstPicture = 0, endPicture = 0;  // its pictures among this composite's
  std::size_t lastFirstPicture = 0;              // its first picture at the last composite
  // Once chosen.
  int dx = 0, dy = 0;
  PixelRect moved;                              // the pixels shifted (their new place)
  cairo_region_t* copied = nullptr;             // where the shifted pixels are right
  cairo_region_t* stale = nullptr;              // inside `copied`, what must be drawn all the same
  cairo_region_t* around = nullptr;             // the clip's pixels, all that the scroll touches

  ScrollShift() = default;
  ScrollShift(const ScrollShift&) = delete;
  ScrollShift& operator=(const ScrollShift&) = delete;
  ~ScrollShift() {
    for (cairo_region_t* r : {copied, stale, around})
      if (r) cairo_region_destroy(r);
  }
};

namespace {

// Whether every pixel of an ARGB32 surface is opaque.
bool isOpaque(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + std::size_t(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t p;
      std::memcpy(&p, row + std::size_t(x) * 4, 4);
      if ((p >> 24) != 0xff) return false;
    }
  }
  return true;
}

Rect transformBounds(const cairo_matrix_t& m, const Rect& r) {
  double xs[4] = {r.left, r.right, r.left, r.right}, ys[4] = {r.top, r.top, r.bottom, r.bottom};
  Rect out{kInfinity, kInfinity, -kInfinity, -kInfinity};
  for (int i = 0; i < 4; ++i) {
    double x = xs[i], y = ys[i];
    cairo_matrix_transform_point(&m, &x, &y);
    out = {std::min(out.left, x), std::min(out.top, y), std::max(out.right, x), std::max(out.bottom, y)};
  }
  return out;
}

// Whole pixels around `r` (one more on each side for antialiasing), or none when empty.
std::optional<PixelRect> pixelsAround(const Rect& r) {
  if (r.isEmpty()) return std::nullopt;
  const int l = int(std::floor(r.left)) - 1, t = int(std::floor(r.top)) - 1;
  const int ri = int(std::ceil(r.right)) + 1, b = int(std::ceil(r.bottom)) + 1;
  return PixelRect{l, t, ri - l, b - t};
}

void addDamage(cairo_region_t* region, const std::optional<PixelRect>& r, int dx = 0, int dy = 0) {
  if (!r) return;
  cairo_rectangle_int_t rect{r->x + dx, r->y + dy, r->width, r->height};
  cairo_region_union_rectangle(region, &rect);
}

// The whole pixels inside `r`.
std::optional<PixelRect> pixelsInside(const Rect& r) {
  const int l = int(std::ceil(r.left)), t = int(std::ceil(r.top));
  const int ri = int(std::floor(r.right)), b = int(std::floor(r.bottom));
  if (ri <= l || b <= t) return std::nullopt;
  return PixelRect{l, t, ri - l, b - t};
}

std::optional<PixelRect> intersect(const PixelRect& a, const PixelRect& b) {
  const int l = std::max(a.x, b.x), t = std::max(a.y, b.y);
  const int r = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
  if (r <= l || bottom <= t) return std::nullopt;
  return PixelRect{l, t, r - l, bottom - t};
}

std::uint64_t mix(std::uint64_t h, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return h ^ (bits + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

std::uint64_t mixMatrix(std::uint64_t h, const cairo_matrix_t& m) {
  for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}) h = mix(h, v);
  return h;
}

// Moves the pixels of `to` - (dx, dy) to `to`, rows in an order that reads each before it is written.
void shiftPixels(cairo_surface_t* surface, const PixelRect& to, int dx, int dy) {
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const std::size_t bytes = std::size_t(to.width) * 4;
  auto row = [&](int y) {
    std::memmove(data + std::size_t(y) * stride + std::size_t(to.x) * 4,
                 data + std::size_t(y - dy) * stride + std::size_t(to.x - dx) * 4, bytes);
  };
  if (dy > 0) {
    for (int y = to.y + to.height - 1; y >= to.y; --y) row(y);
  } else {
    for (int y = to.y; y < to.y + to.height; ++y) row(y);
  }
  cairo_surface_mark_dirty(surface);
}

cairo_matrix_t toCairo(const Matrix4& m) {
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m(0, 0), m(1, 0), m(0, 1), m(1, 1), m(0, 3), m(1, 3));
  return cm;
}

// Runs `body` with the walk's matrix (and the canvas's) moved by `m`, restoring both afterwards.
template <typename Body>
void withTransform(LayerWalk& w, const cairo_matrix_t& m, Body&& body) {
  const cairo_matrix_t saved = w.matrix;
  const std::uint64_t savedChain = w.chain;
  cairo_matrix_t next;
  cairo_matrix_multiply(&next, &m, &w.matrix);
  w.matrix = next;
  if (w.drawing) {
    w.canvas->save();
    cairo_transform(w.canvas->cairo(), &m);
  } else if (w.clipped) {
    w.chain = mixMatrix(w.chain, m);
  }
  body();
  if (w.drawing) w.canvas->restore();
  w.matrix = saved;
  w.chain = savedChain;
}

// Runs `body` with the walk flagged as under a changed layer when `changed`.
template <typename Body>
void withChanged(LayerWalk& w, bool changed, Body&& body) {
  const bool saved = w.ancestorChanged;
  w.ancestorChanged = saved || changed;
  body();
  w.ancestorChanged = saved;
}

// Runs `body` in the damage pass under a fade of `opacity`, which the layers below depend on.
template <typename Body>
void withFade(LayerWalk& w, double opacity, Body&& body) {
  if (w.drawing || opacity >= 1) return body();
  const std::uint64_t chain = w.chain;
  const bool translucent = w.translucent;
  w.chain = mix(mix(chain, -1), opacity);
  w.translucent = true;
  body();
  w.chain = chain;
  w.translucent = translucent;
}

}  // namespace

Layer::~Layer() = default;

// --- pictures ---

PictureLayer::PictureLayer(cairo_surface_t* recording, double devicePixelRatio)
    : _recording(cairo_surface_reference(recording)), _dpr(devicePixelRatio) {
  double x, y, w, h;
  cairo_recording_surface_ink_extents(_recording, &x, &y, &w, &h);
  if (w > 0 && h > 0) {
    _bounds = Rect::fromLTWH(x, y, w, h);
  } else if (w < 0 || h < 0) {
    // Drew without bounds (a paint with no clip): kept, drawn from the recording wherever it shows.
    _bounds = Rect{-1e6, -1e6, 1e6, 1e6};
  }
}

PictureLayer::PictureLayer(std::function<void(Canvas&)> paint, const Rect& bounds, double devicePixelRatio, bool opaque)
    : _paint(std::move(paint)), _dpr(devicePixelRatio), _bounds(bounds), _opaque(opaque) {}

PictureLayer::~PictureLayer() {
  if (_raster) cairo_surface_destroy(_raster);
  if (_recording) cairo_surface_destroy(_recording);
}

void PictureLayer::replay(cairo_t* cr, Canvas* canvas) const {
  if (!_paint) {
    cairo_set_source_surface(cr, _recording, 0, 0);
    cairo_paint(cr);
    return;
  }
  cairo_save(cr);
  if (canvas) {
    _paint(*canvas);
  } else {
    Canvas own(cr);
    _paint(own);
  }
  cairo_restore(cr);
}

void PictureLayer::walk(LayerWalk& w) {
  if (_bounds.isEmpty()) return;
  const Rect onFrame = transformBounds(w.matrix, _bounds).intersect(w.clip);
  if (!w.drawing) {
    const bool changed = takeChanged();
    const std::array<double, 6> m{w.matrix.xx, w.matrix.yx, w.matrix.xy, w.matrix.yy, w.matrix.x0, w.matrix.y0};
    std::optional<PixelRect> now = pixelsAround(onFrame);
    const PixelRect clip = pixelsAround(w.clip).value_or(PixelRect{});
    const bool shown = _lastBounds && _lastFrame + 1 == w.frame;
    const bool reordered = shown && w.latestOrder && _lastOrder < *w.latestOrder;
    if (shown) w.latestOrder = std::max(w.latestOrder.value_or(0), _lastOrder);
    // A container repainted around it leaves it as it was unless its place, its clip, the effects
    // above it or its order among the pictures changed.
    const bool same = !changed && !w.ancestorChanged && shown && clip == _lastClip && w.chain == _lastChain && !reordered;
    const bool differs = !same || m != _lastMatrix;
    if (w.scroll) {
      ScrollShift::Entry e{.last = shown ? _lastBounds : std::nullopt, .now = now, .differs = differs};
      if (same && differs && m[0] == _lastMatrix[0] && m[1] == _lastMatrix[1] && m[2] == _lastMatrix[2] &&
          m[3] == _lastMatrix[3]) {
        e.translated = true;
        e.dx = m[4] - _lastMatrix[4];
        e.dy = m[5] - _lastMatrix[5];
        e.opaque = lastOpaquePixels();
      }
      w.scroll->entries.push_back(e);
    } else if (differs) {
      addDamage(w.damage, _lastBounds);
      addDamage(w.damage, now);
    }
    _previousBounds = shown ? _lastBounds : std::nullopt;
    _previousOrder = _lastOrder;
    _lastBounds = now;
    _lastMatrix = m;
    _lastClip = clip;
    _lastChain = w.chain;
    _lastExactClip = w.clip;
    _lastFrame = w.frame;
    _lastOrder = w.seen->size();
    _scrolls = w.scrolling;
    _busy = w.busy;
    _cover = coverOn(w, onFrame);
    w.seen->push_back(std::static_pointer_cast<PictureLayer>(shared_from_this()));
    return;
  }
  if (!onFrame.overlaps(w.damageBounds)) return;
  if (_partFrame == w.frame) {
    if (_part.empty()) return;
    cairo_t* cr = w.canvas->cairo();
    cairo_save(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    cairo_scale(cr, 1 / w.dpr, 1 / w.dpr);
    for (const PixelRect& r : _part) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
    draw(w);
    cairo_restore(cr);
  } else {
    draw(w);
  }
  _drawn = true;
  ++_drawCount;
}

std::optional<PixelRect> PictureLayer::coverOn(const LayerWalk& w, const Rect& onFrame) const {
  const cairo_matrix_t& m = w.matrix;
  // Under a fade or a clip that is not a plain rectangle, its pixels are not all it shows.
  if (w.translucent || !w.exactClip || m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return std::nullopt;
  if (_opaque) return pixelsInside(onFrame);
  // Else only a raster known opaque that draw() will paint as it is.
  const double s = m.xx;
  if (!_raster || !_rasterOpaque || m.yy != s || s != _rasterScale || _bounds.width() * _bounds.height() * s * s > 4096.0 * 4096.0)
    return std::nullopt;
  const double ix = std::floor(m.x0), iy = std::floor(m.y0);
  if (m.x0 - ix != _rasterFx || m.y0 - iy != _rasterFy) return std::nullopt;
  const std::optional<PixelRect> clip = pixelsInside(w.clip);
  if (!clip) return std::nullopt;
  return intersect(PixelRect{int(ix) + _rasterX, int(iy) + _rasterY, cairo_image_surface_get_width(_raster),
                             cairo_image_surface_get_height(_raster)},
                   *clip);
}

void PictureLayer::drawRecording(LayerWalk& w) const {
  cairo_t* cr = w.canvas->cairo();
  cairo_save(cr);
  // Clipped to its whole pixels: Cairo draws a recording through a temporary image as large as
  // what the paint may cover.
  if (const std::optional<PixelRect> pixels = pixelsAround(transformBounds(w.matrix, _bounds))) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    cairo_scale(cr, 1 / w.dpr, 1 / w.dpr);
    cairo_rectangle(cr, pixels->x, pixels->y, pixels->width, pixels->height);
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
  }
  // Drawn straight into the frame, an image costs one copy; replayed from a recording it would
  // cost a snapshot and a temporary image besides.
  replay(cr, w.canvas);
  cairo_restore(cr);
}

bool PictureLayer::wantsRaster(double pixels, double rasterPixels) {
  // Painted opaque from an image, it costs one copy either way, and a shift needs no raster to know
  // what it covered (see lastOpaquePixels).
  if (_paint && _opaque) return false;
  // Inside a scrolling clip, the next shift copies only what a raster shows opaque; a picture
  // about to be repainted anyway gains nothing from one.
  if (_scrolls && !_busy) return true;
  // Its first draw: straight into the frame (a new full-window raster costs several repaints of
  // it in fresh memory alone). Later, once it is drawn again over a quarter of its area, or once
  // small redraws add up to all of it, a raster is cheaper.
  if (!_drawn) return false;
  _replayed += pixels;
  return pixels * 4 >= rasterPixels || _replayed >= rasterPixels;
}

void PictureLayer::draw(LayerWalk& w) {
  cairo_t* cr = w.canvas->cairo();
  const cairo_matrix_t& m = w.matrix;
  const bool axisAligned = m.xy == 0 && m.yx == 0 && m.xx == m.yy && m.xx > 0;
  const double s = m.xx;
  const double rasterPixels = _bounds.width() * _bounds.height() * s * s;
  // Turned, skewed or huge: drawn from the recording through the transform.
  if (!axisAligned || rasterPixels > 4096.0 * 4096.0) return drawRecording(w);
  const double ix = std::floor(m.x0), iy = std::floor(m.y0);
  const double fx = m.x0 - ix, fy = m.y0 - iy;
  if (!_raster || s != _rasterScale || fx != _rasterFx || fy != _rasterFy) {
    const Rect drawn = transformBounds(m, _bounds).intersect(w.clip).intersect(w.damageBounds);
    if (!wantsRaster(drawn.isEmpty() ? 0 : drawn.width() * drawn.height(), rasterPixels)) return drawRecording(w);
    _replayed = 0;
    // A raster on the frame's own pixel grid, so drawing it is a copy and equals drawing the recording.
    if (_raster) cairo_surface_destroy(_raster);
    _rasterX = int(std::floor(_bounds.left * s + fx));
    _rasterY = int(std::floor(_bounds.top * s + fy));
    const int width = std::max(1, int(std::ceil(_bounds.right * s + fx)) - _rasterX);
    const int height = std::max(1, int(std::ceil(_bounds.bottom * s + fy)) - _rasterY);
    _raster = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* rc = cairo_create(_raster);
    cairo_translate(rc, fx - _rasterX, fy - _rasterY);
    cairo_scale(rc, s, s);
    replay(rc, nullptr);
    cairo_destroy(rc);
    _rasterScale = s, _rasterFx = fx, _rasterFy = fy;
    ++_rasterCount;
    _rasterOpaque = isOpaque(_raster);
  }
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_scale(cr, 1 / w.dpr, 1 / w.dpr);
  cairo_set_source_surface(cr, _raster, ix + _rasterX, iy + _rasterY);
  cairo_paint(cr);
  cairo_restore(cr);
}

std::optional<PixelRect> PictureLayer::lastOpaquePixels() const {
  // Not yet placed anew: what it covered at the last composite.
  if (_paint && _opaque) return _lastBounds ? _cover : std::nullopt;
  if (!_raster || !_rasterOpaque || !_lastBounds) return std::nullopt;
  const auto& m = _lastMatrix;
  if (m[1] != 0 || m[2] != 0 || m[0] != m[3] || m[0] != _rasterScale) return std::nullopt;
  const double ix = std::floor(m[4]), iy = std::floor(m[5]);
  if (m[4] - ix != _rasterFx || m[5] - iy != _rasterFy) return std::nullopt;
  const std::optional<PixelRect> clip = pixelsInside(_lastExactClip);
  if (!clip) return std::nullopt;
  return intersect(PixelRect{int(ix) + _rasterX, int(iy) + _rasterY, cairo_image_surface_get_width(_raster),
                             cairo_image_surface_get_height(_raster)},
                   *clip);
}

// --- containers ---

ContainerLayer::~ContainerLayer() {
  for (auto& c : _children) c->_parent = nullptr;
}

void ContainerLayer::append(std::shared_ptr<Layer> child) {
  if (!child) return;
  child->_parent = this;
  _children.push_back(std::move(child));
}

void ContainerLayer::removeAllChildren() {
  for (auto& c : _children) c->_parent = nullptr;
  _children.clear();
  _refilled = true;
}

// A container filled again twice in a row, each time within this many composites of the last, is
// repainted often.
constexpr std::uint64_t kBusyFrames = 10;

void ContainerLayer::walkChildren(LayerWalk& w) {
  const bool saved = w.busy;
  if (!w.drawing) {
    if (!_walked) {
      // Made in its parent's paint, it is as busy as the parent; a boundary's starts afresh.
      _busy = !_ownsHistory && w.busy;
    } else if (_refilled) {
      _refillRun = _lastRefill != 0 && w.frame - _lastRefill <= kBusyFrames ? _refillRun + 1 : 0;
      _busy = _refillRun >= 2;
    } else {
      _busy = false;  // as it was: its pictures are not new
    }
    if (_refilled) _lastRefill = w.frame;
    _refilled = false;
    _walked = true;
    w.busy = _busy;
  }
  for (const auto& c : _children) c->walk(w);
  w.busy = saved;
}

void ContainerLayer::walk(LayerWalk& w) {
  withChanged(w, !w.drawing && takeChanged(), [&] { walkChildren(w); });
}

void OffsetLayer::setOffset(Offset o) { _offset = o; }

void OffsetLayer::setOpacity(double o) {
  o = std::clamp(o, 0.0, 1.0);
  if (o == _opacity) return;
  _opacity = o;
}

void OffsetLayer::setTransform(std::optional<Matrix4> t) {
  if (t == _transform) return;
  _transform = std::move(t);
}

void OffsetLayer::walk(LayerWalk& w) {
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, _offset.dx, _offset.dy);
  if (_transform) {
    const cairo_matrix_t t = toCairo(*_transform);
    cairo_matrix_t both;
    cairo_matrix_multiply(&both, &t, &m);
    m = both;
  }
  withChanged(w, !w.drawing && takeChanged(), [&] {
    withTransform(w, m, [&] {
      if (!w.drawing) return withFade(w, _opacity, [&] { walkChildren(w); });  // faded out: still placed
      if (_opacity <= 0) return;
      if (_opacity >= 1) return walkChildren(w);
      w.canvas->saveLayer(_opacity);
      walkChildren(w);
      w.canvas->restore();
    });
  });
}

void OpacityLayer::setOpacity(double o) {
  o = std::clamp(o, 0.0, 1.0);
  if (o == _opacity) return;
  _opacity = o;
}

void OpacityLayer::walk(LayerWalk& w) {
  withChanged(w, !w.drawing && takeChanged(), [&] {
    if (!w.drawing) return withFade(w, _opacity, [&] { walkChildren(w); });
    if (_opacity <= 0) return;
    if (_opacity >= 1) return walkChildren(w);
    w.canvas->saveLayer(_opacity);
    walkChildren(w);
    w.canvas->restore();
  });
}

std::shared_ptr<ClipLayer> ClipLayer::scrolling(const Rect& clip) {
  auto layer = std::make_shared<ClipLayer>(clip, ClipOp::intersect);
  layer->_scrolls = true;
  return layer;
}

void ClipLayer::setRect(const Rect& clip) { _shape = clip; }

std::uint64_t ClipLayer::nextSerial() {
  static std::uint64_t serial = 0;
  return ++serial;
}

namespace {

Rect shapeBounds(const ClipLayer::Shape& shape) {
  return std::visit(
      [](const auto& s) -> Rect {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Rect>) return s;
        else if constexpr (std::is_same_v<T, RRect>) return s.rect;
        else return s.getBounds();
      },
      shape);
}

}  // namespace

void ClipLayer::mixInto(LayerWalk& w) const {
  // Its place only relative to what it clips (the moves below it): whatever moves the clip and its
  // content together moves their pixels together.
  std::uint64_t h = mix(w.chain, _op == ClipOp::intersect ? 1 : 2);
  for (double v : {w.matrix.xx, w.matrix.yx, w.matrix.xy, w.matrix.yy}) h = mix(h, v);
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Rect>) {
          for (double v : {s.left, s.top, s.right, s.bottom}) h = mix(h, v);
        } else if constexpr (std::is_same_v<T, RRect>) {
          for (double v : {s.rect.left, s.rect.top, s.rect.right, s.rect.bottom, s.tl.x, s.tl.y, s.tr.x, s.tr.y, s.br.x,
                           s.br.y, s.bl.x, s.bl.y}) {
            h = mix(h, v);
          }
        } else {
          h = mix(h, double(_serial));
        }
      },
      _shape);
  w.chain = h;
}

void ClipLayer::walk(LayerWalk& w) {
  if (_scrolls && !w.scrolling) {
    w.scrolling = true;
    walk(w);
    w.scrolling = false;
    return;
  }
  if (_scrolls && !w.drawing && !w.scroll) {
    const bool savedExact = w.exactClip;
    if (w.matrix.xy != 0 || w.matrix.yx != 0) w.exactClip = false;
    walkScrolling(w);
    w.exactClip = savedExact;
    return;
  }
  const Rect savedClip = w.clip;
  const std::uint64_t savedChain = w.chain;
  if (_op == ClipOp::intersect) w.clip = w.clip.intersect(transformBounds(w.matrix, shapeBounds(_shape)));
  const bool savedClipped = w.clipped;
  const bool savedExact = w.exactClip;
  if (!w.drawing) {
    mixInto(w);
    w.clipped = true;
    const cairo_matrix_t& m = w.matrix;
    if (_op != ClipOp::intersect || !std::holds_alternative<Rect>(_shape) || m.xy != 0 || m.yx != 0) w.exactClip = false;
  }
  withChanged(w, !w.drawing && takeChanged(), [&] {
    if (!w.drawing) return walkChildren(w);
    if (w.clip.isEmpty() || !w.clip.overlaps(w.damageBounds)) return;
    w.canvas->save();
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, Rect>) w.canvas->clipRect(s, _op);
          else if constexpr (std::is_same_v<T, RRect>) w.canvas->clipRRect(s, _op);
          else w.canvas->clipPath(s, _op);
        },
        _shape);
    walkChildren(w);
    w.canvas->restore();
  });
  w.clip = savedClip;
  w.chain = savedChain;
  w.clipped = savedClipped;
  w.exactClip = savedExact;
}

void ClipLayer::walkScrolling(LayerWalk& w) {
  const Rect savedClip = w.clip;
  const std::uint64_t savedChain = w.chain;
  const bool savedClipped = w.clipped;
  w.clip = w.clip.intersect(transformBounds(w.matrix, shapeBounds(_shape)));
  mixInto(w);
  // Placed as at the last composite (same effects above, same transform and clip): what is inside
  // looks the same unless it changed itself, whatever was repainted around it. Its content moves
  // by design: a shift or the damage of what moved accounts for that, not the chain.
  const std::uint64_t key = mixMatrix(w.chain, w.matrix);
  w.chain = key;
  w.clipped = false;
  const bool placed = key == _lastKey && _lastFrame + 1 == w.frame;
  takeChanged();  // a new paint of the same clip; its shape is in the key
  const std::size_t lastFirst = _lastFirstPicture;
  _lastKey = key;
  _lastFrame = w.frame;
  _lastFirstPicture = w.seen->size();
  const cairo_matrix_t& m = w.matrix;
  const bool shiftable = placed && !w.translucent && !*w.shift && m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
  if (!placed || !shiftable) {
    const bool saved = w.ancestorChanged;
    w.ancestorChanged = !placed;
    walkChildren(w);
    w.ancestorChanged = saved;
    w.clip = savedClip;
    w.chain = savedChain;
    w.clipped = savedClipped;
    return;
  }

  auto shift = std::make_unique<ScrollShift>();
  shift->firstPicture = w.seen->size();
  shift->lastFirstPicture = lastFirst;
  const bool savedChanged = w.ancestorChanged;
  w.ancestorChanged = false;
  w.scroll = shift.get();
  walkChildren(w);
  w.scroll = nullptr;
  w.ancestorChanged = savedChanged;
  shift->endPicture = w.seen->size();

  // One whole-pixel move shared by everything that moved.
  std::optional<std::pair<double, double>> delta;
  bool uniform = true;
  for (const auto& e : shift->entries) {
    if (!e.translated) continue;
    if (!delta) delta = {e.dx, e.dy};
    else if (*delta != std::pair{e.dx, e.dy}) uniform = false;
  }
  const std::optional<PixelRect> inside = pixelsInside(w.clip);
  const bool whole = delta && uniform && inside && delta->first == std::round(delta->first) &&
                     delta->second == std::round(delta->second) && std::abs(delta->first) < inside->width &&
                     std::abs(delta->second) < inside->height;
  if (!whole) {
    for (const auto& e : shift->entries) {
      if (!e.differs) continue;
      addDamage(w.damage, e.last);
      addDamage(w.damage, e.now);
    }
  } else {
    const int dx = int(delta->first), dy = int(delta->second);
    shift->dx = dx, shift->dy = dy;
    shift->moved = *intersect(*inside, PixelRect{inside->x + dx, inside->y + dy, inside->width, inside->height});
    cairo_region_t* opaque = cairo_region_create();
    shift->stale = cairo_region_create();
    for (const auto& e : shift->entries) {
      if (e.translated && e.dx == delta->first && e.dy == delta->second) {
        addDamage(opaque, e.opaque, dx, dy);
        continue;
      }
      if (e.differs) {
        addDamage(w.damage, e.last);
        addDamage(w.damage, e.now);
      }
      addDamage(shift->stale, e.now);
      addDamage(shift->stale, e.last, dx, dy);
    }
    const cairo_rectangle_int_t moved{shift->moved.x, shift->moved.y, shift->moved.width, shift->moved.height};
    cairo_region_intersect_rectangle(opaque, &moved);
    shift->copied = opaque;
    shift->around = cairo_region_create();
    addDamage(shift->around, pixelsAround(w.clip));
    *w.shift = std::move(shift);
  }
  w.clip = savedClip;
  w.chain = savedChain;
  w.clipped = savedClipped;
}

void TransformLayer::walk(LayerWalk& w) {
  withChanged(w, !w.drawing && takeChanged(), [&] { withTransform(w, toCairo(_transform), [&] { walkChildren(w); }); });
}

void LeaderLayer::walk(LayerWalk& w) {
  if (!w.drawing && _link) {
    const cairo_matrix_t& m = w.matrix;
    const double d = w.dpr;
    _link->publish(_leader, Matrix4::affine(m.xx / d, m.yx / d, m.xy / d, m.yy / d, m.x0 / d, m.y0 / d), _size);
  }
  ContainerLayer::walk(w);
}

void FollowerLayer::walk(LayerWalk& w) {
  const LayerLink* link = _config.link.get();
  const bool linked = link && link->hasLeader();
  cairo_matrix_t m;
  if (!linked) {
    if (!w.drawing) _lastTransform.reset();
    if (!_config.showWhenUnlinked) return;
    cairo_matrix_init_translate(&m, _config.origin.dx, _config.origin.dy);
    withChanged(w, !w.drawing && takeChanged(), [&] { withTransform(w, m, [&] { walkChildren(w); }); });
    return;
  }
  if (!w.drawing) {
    const cairo_matrix_t& c = w.matrix;
    const double d = w.dpr;
    const Matrix4 here = Matrix4::affine(c.xx / d, c.yx / d, c.xy / d, c.yy / d, c.x0 / d, c.y0 / d) *
                         Matrix4::translation(_config.origin.dx, _config.origin.dy);
    const std::optional<Matrix4> windowToHere = here.inverted();
    if (!windowToHere) {
      _lastTransform.reset();
    } else {
      const Offset anchor = _config.anchor ? _config.anchor(link->leaderSize()) : Offset{};
      _lastTransform = *windowToHere * link->leaderTransform() * Matrix4::translation(anchor.dx, anchor.dy);
    }
  }
  if (!_lastTransform) return;
  const cairo_matrix_t follow = toCairo(Matrix4::translation(_config.origin.dx, _config.origin.dy) * *_lastTransform);
  withChanged(w, !w.drawing && takeChanged(), [&] { withTransform(w, follow, [&] { walkChildren(w); }); });
}

// --- the tree ---

LayerTree::LayerTree() : _spareStale(cairo_region_create()) {}

LayerTree::~LayerTree() {
  cairo_region_destroy(_spareStale);
  if (_behind) cairo_region_destroy(_behind);
}

void LayerTree::prepareTarget(int width, int height) {
  catchUp(nullptr);  // after a composite that did not finish
  const bool sized = _frame && _frame.width() == width && _frame.height() == height;
  if (!sized) {
    _frame = Image::adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    _clear = true;
    _spare = {};
    cairo_region_destroy(_spareStale);
    _spareStale = cairo_region_create();
    _full = true;
    return;
  }
  if (!_frame.isShared()) return;
  // Someone still shows the last frame: draw into the other buffer, brought up to date once this
  // composite knows what it draws anew (see catchUp).
  if (!_spare || _spare.isShared()) {
    _spare = Image::blank(width, height);
    cairo_region_destroy(_spareStale);
    cairo_rectangle_int_t all{0, 0, width, height};
    _spareStale = cairo_region_create_rectangle(&all);
  }
  std::swap(_frame, _spare);
  _behind = std::exchange(_spareStale, cairo_region_create());
}

void LayerTree::catchUp(const cairo_region_t* redrawn) {
  if (!_behind) return;
  // What is drawn anew needs no copy.
  if (redrawn) cairo_region_subtract(_behind, redrawn);
  if (!cairo_region_is_empty(_behind)) {
    // Pixel for pixel, whatever scale the surfaces were last drawn at.
    cairo_surface_set_device_scale(_frame.surface(), 1, 1);
    cairo_surface_set_device_scale(_spare.surface(), 1, 1);
    cairo_t* cr = cairo_create(_frame.surface());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, _spare.surface(), 0, 0);
    const int n = cairo_region_num_rectangles(_behind);
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(_behind, i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_fill(cr);
    cairo_destroy(cr);
  }
  cairo_region_destroy(_behind);
  _behind = nullptr;
}

std::vector<PixelRect> LayerTree::composite(ContainerLayer& root, int width, int height, double dpr, Color background) {
  width = std::max(1, width), height = std::max(1, height);
  prepareTarget(width, height);
  if (dpr != _dpr || background != _background) _full = true;
  _dpr = dpr;
  _background = background;
  ++_frameNumber;

  LayerWalk w;
  w.dpr = dpr;
  w.frame = _frameNumber;
  cairo_matrix_init_scale(&w.matrix, dpr, dpr);
  w.clip = Rect::fromLTWH(0, 0, width, height);
  cairo_region_t* damage = cairo_region_create();
  w.damage = damage;
  std::vector<std::shared_ptr<PictureLayer>> seen;
  w.seen = &seen;
  std::unique_ptr<ScrollShift> shift;
  w.shift = &shift;
  root.walk(w);
  for (const auto& p : _pictures) {
    if (p->_lastFrame == _frameNumber) continue;
    addDamage(damage, p->_lastBounds);  // went away
    if (shift && p->_lastOrder >= shift->lastFirstPicture) addDamage(shift->stale, p->_lastBounds, shift->dx, shift->dy);
  }
  if (shift) {
    // What lay above the scrolled pixels, then or now, is not where the shift put it.
    for (std::size_t i = 0; i < seen.size(); ++i) {
      const PictureLayer& p = *seen[i];
      if (i >= shift->firstPicture && i < shift->endPicture) continue;
      if (p._previousBounds && p._previousOrder >= shift->lastFirstPicture) {
        addDamage(shift->stale, p._previousBounds, shift->dx, shift->dy);
      }
      if (i >= shift->endPicture) addDamage(shift->stale, p._lastBounds);
    }
  }
  _pictures = std::move(seen);
  cairo_rectangle_int_t all{0, 0, width, height};
  // `damage`: what the host must show again; `redraw`: what is drawn (the damage less what shifted).
  cairo_region_t* redraw = nullptr;
  if (_full) {
    cairo_region_destroy(damage);
    damage = cairo_region_create_rectangle(&all);
    redraw = cairo_region_copy(damage);
    shift.reset();
    _full = false;
  } else if (shift) {
    redraw = damage;
    cairo_region_subtract(redraw, shift->copied);
    cairo_region_subtract(shift->around, shift->copied);
    cairo_region_union(redraw, shift->around);
    cairo_region_intersect(shift->stale, shift->copied);
    cairo_region_union(redraw, shift->stale);
    cairo_region_intersect_rectangle(redraw, &all);
    damage = cairo_region_copy(redraw);
    const cairo_rectangle_int_t moved{shift->moved.x, shift->moved.y, shift->moved.width, shift->moved.height};
    cairo_region_union_rectangle(damage, &moved);
  } else {
    cairo_region_intersect_rectangle(damage, &all);
    redraw = cairo_region_copy(damage);
  }

  // What pictures drawn later cover with opaque pixels is not drawn under them, nor the background.
  cairo_region_t* uncovered = nullptr;  // where the background shows, when not all of `redraw`
  {
    cairo_region_t* above = cairo_region_create();
    for (std::size_t i = _pictures.size(); i-- > 0;) {
      PictureLayer& p = *_pictures[i];
      if (p._lastBounds && !cairo_region_is_empty(above)) {
        const cairo_rectangle_int_t b{p._lastBounds->x, p._lastBounds->y, p._lastBounds->width, p._lastBounds->height};
        if (cairo_region_contains_rectangle(above, &b) != CAIRO_REGION_OVERLAP_OUT) {
          cairo_region_t* part = cairo_region_create_rectangle(&b);
          cairo_region_intersect(part, redraw);
          if (!cairo_region_is_empty(part)) {
            cairo_region_subtract(part, above);
            p._partFrame = _frameNumber;
            p._part.clear();
            for (int k = 0, n = cairo_region_num_rectangles(part); k < n; ++k) {
              cairo_rectangle_int_t r;
              cairo_region_get_rectangle(part, k, &r);
              p._part.push_back({r.x, r.y, r.width, r.height});
            }
          }
          cairo_region_destroy(part);
        }
      }
      if (p._cover) addDamage(above, p._cover);
    }
    if (!cairo_region_is_empty(above)) {
      uncovered = cairo_region_copy(redraw);
      cairo_region_subtract(uncovered, above);
    }
    cairo_region_destroy(above);
  }

  // A shift reads the pixels it moves from this buffer: they must all be current first.
  catchUp(shift ? nullptr : redraw);
  if (shift) shiftPixels(_frame.surface(), shift->moved, shift->dx, shift->dy);
  std::vector<PixelRect> out;
  for (int i = 0, n = cairo_region_num_rectangles(damage); i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(damage, i, &r);
    out.push_back({r.x, r.y, r.width, r.height});
  }
  _redrawn.clear();
  const int n = cairo_region_num_rectangles(redraw);
  if (n > 0) {
    cairo_surface_t* surface = _frame.surface();
    cairo_surface_set_device_scale(surface, dpr, dpr);
    cairo_t* cr = cairo_create(surface);
    cairo_identity_matrix(cr);
    cairo_scale(cr, 1 / dpr, 1 / dpr);
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(redraw, i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
      _redrawn.push_back({r.x, r.y, r.width, r.height});
    }
    cairo_clip(cr);
    auto paintBackground = [&](cairo_operator_t op) {
      if (uncovered && cairo_region_is_empty(uncovered)) return;
      cairo_save(cr);
      cairo_set_operator(cr, op);
      cairo_set_source_rgba(cr, background.red() / 255.0, background.green() / 255.0, background.blue() / 255.0,
                            background.alpha() / 255.0);
      if (uncovered) {
        cairo_identity_matrix(cr);
        cairo_scale(cr, 1 / dpr, 1 / dpr);
        for (int i = 0, n = cairo_region_num_rectangles(uncovered); i < n; ++i) {
          cairo_rectangle_int_t r;
          cairo_region_get_rectangle(uncovered, i, &r);
          cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_fill(cr);
      } else {
        cairo_paint(cr);
      }
      cairo_restore(cr);
    };
    // A new frame gets its background last, underneath: every layer is composited over what lies
    // below, so the order does not show, and the first picture is then drawn into clear pixels,
    // which Cairo does straight from the recording without a temporary image.
    if (!_clear) paintBackground(CAIRO_OPERATOR_SOURCE);
    cairo_identity_matrix(cr);
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(redraw, &extents);
    {
      Canvas canvas(cr);
      LayerWalk d;
      d.drawing = true;
      d.dpr = dpr;
      d.frame = _frameNumber;
      cairo_matrix_init_scale(&d.matrix, dpr, dpr);
      d.clip = Rect::fromLTWH(0, 0, width, height);
      d.canvas = &canvas;
      d.damageBounds = Rect::fromLTWH(extents.x, extents.y, extents.width, extents.height);
      root.walk(d);
    }
    if (_clear) paintBackground(CAIRO_OPERATOR_DEST_OVER);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  _clear = false;
  cairo_surface_set_device_scale(_frame.surface(), dpr, dpr);  // as drawn, whether drawn this time or not
  cairo_region_union(_spareStale, damage);
  if (uncovered) cairo_region_destroy(uncovered);
  cairo_region_destroy(redraw);
  cairo_region_destroy(damage);
  return out;
}

}  // namespace ui
