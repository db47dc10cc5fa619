#include "toolkit/rendering/layer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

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
  // Draw pass.
  Canvas* canvas = nullptr;
  Rect damageBounds;
};

namespace {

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

void addDamage(cairo_region_t* region, const std::optional<PixelRect>& r) {
  if (!r) return;
  cairo_rectangle_int_t rect{r->x, r->y, r->width, r->height};
  cairo_region_union_rectangle(region, &rect);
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
  cairo_matrix_t next;
  cairo_matrix_multiply(&next, &m, &w.matrix);
  w.matrix = next;
  if (w.drawing) {
    w.canvas->save();
    cairo_transform(w.canvas->cairo(), &m);
  }
  body();
  if (w.drawing) w.canvas->restore();
  w.matrix = saved;
}

// Runs `body` with the walk flagged as under a changed layer when `changed`.
template <typename Body>
void withChanged(LayerWalk& w, bool changed, Body&& body) {
  const bool saved = w.ancestorChanged;
  w.ancestorChanged = saved || changed;
  body();
  w.ancestorChanged = saved;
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

PictureLayer::~PictureLayer() {
  if (_raster) cairo_surface_destroy(_raster);
  cairo_surface_destroy(_recording);
}

void PictureLayer::walk(LayerWalk& w) {
  if (_bounds.isEmpty()) return;
  const Rect onFrame = transformBounds(w.matrix, _bounds).intersect(w.clip);
  if (!w.drawing) {
    const bool changed = takeChanged();
    const std::array<double, 6> m{w.matrix.xx, w.matrix.yx, w.matrix.xy, w.matrix.yy, w.matrix.x0, w.matrix.y0};
    std::optional<PixelRect> now = pixelsAround(onFrame);
    const PixelRect clip = pixelsAround(w.clip).value_or(PixelRect{});
    if (changed || w.ancestorChanged || !_lastBounds || m != _lastMatrix || clip != _lastClip || _lastFrame + 1 != w.frame) {
      addDamage(w.damage, _lastBounds);
      addDamage(w.damage, now);
    }
    _lastBounds = now;
    _lastMatrix = m;
    _lastClip = clip;
    _lastFrame = w.frame;
    w.seen->push_back(std::static_pointer_cast<PictureLayer>(shared_from_this()));
    return;
  }
  if (!onFrame.overlaps(w.damageBounds)) return;
  draw(w);
}

void PictureLayer::draw(LayerWalk& w) {
  cairo_t* cr = w.canvas->cairo();
  const cairo_matrix_t& m = w.matrix;
  const bool axisAligned = m.xy == 0 && m.yx == 0 && m.xx == m.yy && m.xx > 0;
  const double s = m.xx;
  const double rasterPixels = _bounds.width() * _bounds.height() * s * s;
  if (!axisAligned || rasterPixels > 4096.0 * 4096.0) {
    // Turned, skewed or huge: drawn from the recording through the transform.
    cairo_save(cr);
    cairo_set_source_surface(cr, _recording, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return;
  }
  const double ix = std::floor(m.x0), iy = std::floor(m.y0);
  const double fx = m.x0 - ix, fy = m.y0 - iy;
  if (!_raster || s != _rasterScale || fx != _rasterFx || fy != _rasterFy) {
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
    cairo_set_source_surface(rc, _recording, 0, 0);
    cairo_paint(rc);
    cairo_destroy(rc);
    _rasterScale = s, _rasterFx = fx, _rasterFy = fy;
    ++_rasterCount;
  }
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_scale(cr, 1 / w.dpr, 1 / w.dpr);
  cairo_set_source_surface(cr, _raster, ix + _rasterX, iy + _rasterY);
  cairo_paint(cr);
  cairo_restore(cr);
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
  markChanged();
}

void ContainerLayer::walkChildren(LayerWalk& w) {
  for (const auto& c : _children) c->walk(w);
}

void ContainerLayer::walk(LayerWalk& w) {
  withChanged(w, !w.drawing && takeChanged(), [&] { walkChildren(w); });
}

void OffsetLayer::setOffset(Offset o) { _offset = o; }

void OffsetLayer::setOpacity(double o) {
  o = std::clamp(o, 0.0, 1.0);
  if (o == _opacity) return;
  _opacity = o;
  markChanged();
}

void OffsetLayer::setTransform(std::optional<Matrix4> t) {
  if (t == _transform) return;
  _transform = std::move(t);
  markChanged();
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
      if (_opacity <= 0) {
        if (!w.drawing) walkChildren(w);  // still placed, so that their damage is known
        return;
      }
      if (!w.drawing || _opacity >= 1) return walkChildren(w);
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
  markChanged();
}

void OpacityLayer::walk(LayerWalk& w) {
  withChanged(w, !w.drawing && takeChanged(), [&] {
    if (!w.drawing) return walkChildren(w);
    if (_opacity <= 0) return;
    if (_opacity >= 1) return walkChildren(w);
    w.canvas->saveLayer(_opacity);
    walkChildren(w);
    w.canvas->restore();
  });
}

void ClipLayer::walk(LayerWalk& w) {
  const Rect savedClip = w.clip;
  if (_op == ClipOp::intersect) {
    const Rect local = std::visit(
        [](const auto& s) -> Rect {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, Rect>) return s;
          else if constexpr (std::is_same_v<T, RRect>) return s.rect;
          else return s.getBounds();
        },
        _shape);
    w.clip = w.clip.intersect(transformBounds(w.matrix, local));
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

LayerTree::~LayerTree() { cairo_region_destroy(_spareStale); }

void LayerTree::prepareTarget(int width, int height) {
  const bool sized = _frame && _frame.width() == width && _frame.height() == height;
  if (!sized) {
    _frame = Image::blank(width, height);
    _spare = {};
    cairo_region_destroy(_spareStale);
    _spareStale = cairo_region_create();
    _full = true;
    return;
  }
  if (!_frame.isShared()) return;
  // Someone still shows the last frame: draw into the other buffer, after bringing it up to date.
  if (!_spare || _spare.isShared()) {
    _spare = Image::blank(width, height);
    cairo_region_destroy(_spareStale);
    cairo_rectangle_int_t all{0, 0, width, height};
    _spareStale = cairo_region_create_rectangle(&all);
  }
  cairo_t* cr = cairo_create(_spare.surface());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, _frame.surface(), 0, 0);
  const int n = cairo_region_num_rectangles(_spareStale);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(_spareStale, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_fill(cr);
  cairo_destroy(cr);
  std::swap(_frame, _spare);
  cairo_region_destroy(_spareStale);
  _spareStale = cairo_region_create();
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
  root.walk(w);
  for (const auto& p : _pictures) {
    if (p->_lastFrame != _frameNumber) addDamage(damage, p->_lastBounds);
  }
  _pictures = std::move(seen);
  cairo_rectangle_int_t all{0, 0, width, height};
  if (_full) {
    cairo_region_destroy(damage);
    damage = cairo_region_create_rectangle(&all);
    _full = false;
  } else {
    cairo_region_intersect_rectangle(damage, &all);
  }

  std::vector<PixelRect> out;
  const int n = cairo_region_num_rectangles(damage);
  if (n > 0) {
    cairo_surface_t* surface = _frame.surface();
    cairo_surface_set_device_scale(surface, dpr, dpr);
    cairo_t* cr = cairo_create(surface);
    cairo_identity_matrix(cr);
    cairo_scale(cr, 1 / dpr, 1 / dpr);
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(damage, i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
      out.push_back({r.x, r.y, r.width, r.height});
    }
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, background.red() / 255.0, background.green() / 255.0, background.blue() / 255.0,
                          background.alpha() / 255.0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_identity_matrix(cr);
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(damage, &extents);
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
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_region_union(_spareStale, damage);
  }
  cairo_region_destroy(damage);
  return out;
}

}  // namespace ui
