/*
 * Implements the drawing surface on top of a Cairo context. Shapes become a Path, which drawPath
 * appends to the context and finish fills or strokes with the paint's settings inside a save and
 * restore, so those settings do not leak into later calls. Saves and layers share one stack, whose
 * entries tell restore which kind it is closing. Shadows come from a ShadowCache, and strongly
 * reduced images are drawn from halved copies attached to the image's own surface.
 */
#include "toolkit/painting/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <variant>
#include <vector>

#include "toolkit/painting/cairo_path.h"

namespace ui {

namespace {

void setSource(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.opacity());
}

void addStops(cairo_pattern_t* p, const std::vector<Color>& colors, const std::vector<double>& stops) {
  for (std::size_t i = 0; i < colors.size(); ++i) {
    // Colours without a stop are spaced evenly by index: three colours land at 0, 0.5 and 1. A
    // single colour gets 0, which avoids dividing by zero.
    double at = i < stops.size() ? stops[i] : colors.size() == 1 ? 0 : double(i) / double(colors.size() - 1);
    Color c = colors[i];
    cairo_pattern_add_color_stop_rgba(p, at, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.opacity());
  }
}

// The caller owns the returned pattern and must destroy it.
cairo_pattern_t* makeGradient(const Gradient& g, const Rect& r) {
  if (auto* lin = std::get_if<LinearGradient>(&g)) {
    Offset a = lin->begin.withinRect(r), b = lin->end.withinRect(r);
    cairo_pattern_t* p = cairo_pattern_create_linear(a.dx, a.dy, b.dx, b.dy);
    addStops(p, lin->colors, lin->stops);
    return p;
  }
  const auto& rad = std::get<RadialGradient>(g);
  Offset c = rad.center.withinRect(r);
  // The radius is a fraction of the shorter side: 0.5 in a 200 x 100 box is 50.
  double radius = rad.radius * std::min(r.width(), r.height());
  cairo_pattern_t* p = cairo_pattern_create_radial(c.dx, c.dy, 0, c.dx, c.dy, radius);
  addStops(p, rad.colors, rad.stops);
  return p;
}

cairo_operator_t toCairo(BlendMode m) {
  switch (m) {
    case BlendMode::src: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::clear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::dstOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::srcOver: break;
  }
  return CAIRO_OPERATOR_OVER;
}

// Halved copies of an image, kept on its surface: [0] is half its size, [1] a quarter, ...
struct Prescaled {
  // Owned here, and extended in order, since each level is made from the one before.
  std::vector<cairo_surface_t*> levels;
  ~Prescaled() {
    for (cairo_surface_t* s : levels) cairo_surface_destroy(s);
  }
};
// Cairo identifies user data by the key's address; its contents do not matter.
const cairo_user_data_key_t kPrescaledKey{};

// `source` at half its size, each pixel the mean of four (premultiplied, so means stay exact).
cairo_surface_t* halve(cairo_surface_t* source) {
  // Pending drawing must reach the pixel memory before it is read directly.
  cairo_surface_flush(source);
  const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
  // Odd sizes round down: a width of 5 gives 2, and the last column is left out. A width of 1
  // stays 1, and the clamps below then read the same pixel twice.
  const int ow = std::max(1, w / 2), oh = std::max(1, h / 2);
  const cairo_format_t format = cairo_image_surface_get_format(source);
  cairo_surface_t* out = cairo_image_surface_create(format, ow, oh);
  // The failed surface is returned as it is; prescaled checks its status and destroys it.
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) return out;
  const unsigned char* in = cairo_image_surface_get_data(source);
  unsigned char* to = cairo_image_surface_get_data(out);
  const int inStride = cairo_image_surface_get_stride(source), outStride = cairo_image_surface_get_stride(out);
  for (int y = 0; y < oh; ++y) {
    const auto* r0 = reinterpret_cast<const std::uint32_t*>(in + std::size_t(std::min(2 * y, h - 1)) * inStride);
    const auto* r1 = reinterpret_cast<const std::uint32_t*>(in + std::size_t(std::min(2 * y + 1, h - 1)) * inStride);
    auto* o = reinterpret_cast<std::uint32_t*>(to + std::size_t(y) * outStride);
    for (int x = 0; x < ow; ++x) {
      const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
      const std::uint32_t a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
      // Two channels at a time, 16 bits apart: four 8-bit values add up without overflowing.
      constexpr std::uint32_t kLanes = 0x00ff00ff, kHalf = 0x00020002;
      // The largest sum is 4 x 255 = 1020, plus 2 for rounding, which fits a 16-bit lane with room
      // to spare.
      const std::uint32_t even = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes);
      const std::uint32_t odd = ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) + ((d >> 8) & kLanes);
      // Adding 2 before the shift rounds to nearest: 10, 11, 11, 11 sum to 43, and 45 / 4 gives
      // 11. The mask removes bits shifted down from the upper lane.
      o[x] = (((even + kHalf) >> 2) & kLanes) | ((((odd + kHalf) >> 2) & kLanes) << 8);
    }
  }
  cairo_surface_mark_dirty(out);
  return out;
}

// `image` halved `level` times (level >= 1), or null when it cannot be.
cairo_surface_t* prescaled(cairo_surface_t* image, int level) {
  const cairo_format_t format = cairo_image_surface_get_format(image);
  // halve reads each pixel as four 8-bit channels in a 32-bit word, so other layouts are refused.
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return nullptr;
  auto* cache = static_cast<Prescaled*>(cairo_surface_get_user_data(image, &kPrescaledKey));
  if (!cache) {
    cache = new Prescaled;
    // Ties the copies to the surface: Cairo runs the deleter when the surface goes away or the key
    // is set again, which is how the Canvas constructor discards them.
    if (cairo_surface_set_user_data(image, &kPrescaledKey, cache, [](void* p) { delete static_cast<Prescaled*>(p); }) !=
        CAIRO_STATUS_SUCCESS) {
      delete cache;
      return nullptr;
    }
  }
  // Builds just the levels still absent: asking for 3 when 1 exists adds two.
  while (int(cache->levels.size()) < level) {
    cairo_surface_t* from = cache->levels.empty() ? image : cache->levels.back();
    cairo_surface_t* next = halve(from);
    if (cairo_surface_status(next) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(next);
      // Levels finished earlier stay cached, and drawImageRect falls back to the full-size image.
      return nullptr;
    }
    cache->levels.push_back(next);
  }
  return cache->levels[level - 1];
}

}  // namespace

// Draws on the caller's context, so the transform and clip already set on it apply.
Canvas::Canvas(cairo_t* cr, ShadowCache* shadows) : _cr(cr), _shadows(shadows) {}

Canvas::Canvas(const Image& target, ShadowCache* shadows) : _shadows(shadows) {
  if (!target) throw std::invalid_argument("canvas needs a target image");
  _cr = cairo_create(target.surface());
  _ownsContext = true;
  // Drawn into: its halved copies would be stale.
  cairo_surface_set_user_data(target.surface(), &kPrescaledKey, nullptr, nullptr);
}

// Open saves are unwound first, so unfinished layers still reach the target and a borrowed context
// gets its state back balanced.
Canvas::~Canvas() {
  while (_saveCount > 0) restore();
  if (_ownsContext) cairo_destroy(_cr);
}

void Canvas::save() {
  cairo_save(_cr);
  // A negative entry marks a plain save, keeping this stack in step with Cairo's.
  _layerOpacity.push_back(-1);
  ++_saveCount;
}

// Drawing goes to a temporary group until the matching restore, so the opacity applies to the
// result as a whole and overlapping shapes inside do not show through each other.
void Canvas::saveLayer(double opacity) {
  cairo_save(_cr);
  cairo_push_group(_cr);
  // Clamping also keeps a layer's value from being mistaken for the -1 of a plain save.
  _layerOpacity.push_back(std::clamp(opacity, 0.0, 1.0));
  ++_saveCount;
}

void Canvas::restore() {
  // A surplus restore is ignored rather than passed to Cairo, where it would put the context into
  // an error state.
  if (_saveCount == 0) return;
  double opacity = _layerOpacity.back();
  _layerOpacity.pop_back();
  --_saveCount;
  if (opacity >= 0) {
    // Undone in the reverse order of saveLayer: the group is popped first, then the outer state
    // comes back, so the layer is composited under the clip that held before it.
    cairo_pattern_t* group = cairo_pop_group(_cr);
    cairo_restore(_cr);
    // This extra pair keeps the group from remaining as the context's source.
    cairo_save(_cr);
    cairo_set_source(_cr, group);
    cairo_paint_with_alpha(_cr, opacity);
    cairo_restore(_cr);
    cairo_pattern_destroy(group);
  } else {
    cairo_restore(_cr);
  }
}

void Canvas::translate(double dx, double dy) { cairo_translate(_cr, dx, dy); }
void Canvas::scale(double sx, double sy) { cairo_scale(_cr, sx, sy); }
void Canvas::rotate(double radians) { cairo_rotate(_cr, radians); }

void Canvas::transform(const Matrix4& m) {
  cairo_matrix_t cm;
  // Takes the two-dimensional part, column by column with the translation last; the depth and
  // perspective entries are dropped.
  cairo_matrix_init(&cm, m(0, 0), m(1, 0), m(0, 1), m(1, 1), m(0, 3), m(1, 3));
  cairo_transform(_cr, &cm);
}

// Measures how long a unit step along each axis becomes in pixels. Using lengths makes it
// independent of rotation: scale 2 turned by 90 degrees still gives 2.
std::pair<double, double> Canvas::deviceScale() const {
  double xx = 1, xy = 0, yx = 0, yy = 1;
  cairo_user_to_device_distance(_cr, &xx, &xy);
  cairo_user_to_device_distance(_cr, &yx, &yy);
  double dx = 1, dy = 1;  // the surface's own scale, which the transform leaves out
  // Inside a layer this asks the group's surface, which is where drawing currently goes.
  cairo_surface_get_device_scale(cairo_get_group_target(_cr), &dx, &dy);
  return {std::hypot(xx, xy) * dx * _pixelScale, std::hypot(yx, yy) * dy * _pixelScale};
}

// Holds the transform alone, without the surface's device scale that deviceScale adds.
Matrix4 Canvas::totalMatrix() const {
  cairo_matrix_t cm;
  cairo_get_matrix(_cr, &cm);
  return Matrix4::affine(cm.xx, cm.yx, cm.xy, cm.yy, cm.x0, cm.y0);
}

void Canvas::clipPath(const Path& p, ClipOp op) {
  if (op == ClipOp::difference) {
    // Clip to everything outside the path: a huge rectangle with the path cut out (the current
    // clip still bounds it; an unbounded recording surface has no clip extents to go by).
    cairo_new_path(_cr);
    Path outside = p;
    // Under the even-odd rule a point in a simple path lies inside two outlines and is cut out,
    // while a point around it lies inside one and stays.
    outside.addRect(Rect{-1e6, -1e6, 1e6, 1e6});
    appendPath(_cr, outside);
    cairo_set_fill_rule(_cr, CAIRO_FILL_RULE_EVEN_ODD);
  } else {
    appendPath(_cr, p);
    cairo_set_fill_rule(_cr, p.fillType == PathFillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  }
  cairo_clip(_cr);
  // The clip used up the path but not the fill rule, which is put back to the default for whatever
  // draws next.
  cairo_set_fill_rule(_cr, CAIRO_FILL_RULE_WINDING);
}

void Canvas::clipRect(const Rect& r, ClipOp op) {
  Path p;
  p.addRect(r);
  clipPath(p, op);
}

void Canvas::clipRRect(const RRect& r, ClipOp op) {
  Path p;
  p.addRRect(r);
  clipPath(p, op);
}

// In the coordinates of the current transform; under a rotation this is the box around the clip
// and may be larger than it.
Rect Canvas::clipBounds() const {
  double l, t, r, b;
  cairo_clip_extents(_cr, &l, &t, &r, &b);
  return {l, t, r, b};
}

// Changes the context's state without saving it, so it belongs inside a save and restore pair, as
// in finish.
void Canvas::applyPaint(const Paint& paint) {
  cairo_set_operator(_cr, toCairo(paint.blendMode));
  // A gradient replaces the paint's colour altogether and is laid out over `shaderRect`, not over
  // the shape drawn.
  if (paint.gradient) {
    cairo_pattern_t* p = makeGradient(*paint.gradient, paint.shaderRect);
    cairo_set_source(_cr, p);
    // The context holds its own reference by now, so this one can go.
    cairo_pattern_destroy(p);
  } else {
    setSource(_cr, paint.color);
  }
  cairo_set_line_width(_cr, paint.strokeWidth);
  cairo_set_line_cap(_cr, paint.strokeCap == StrokeCap::round    ? CAIRO_LINE_CAP_ROUND
                          : paint.strokeCap == StrokeCap::square ? CAIRO_LINE_CAP_SQUARE
                                                                 : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(_cr, paint.strokeJoin == StrokeJoin::round   ? CAIRO_LINE_JOIN_ROUND
                           : paint.strokeJoin == StrokeJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                   : CAIRO_LINE_JOIN_MITER);
  // An empty list passes a count of 0, which turns dashing off.
  cairo_set_dash(_cr, paint.dashes.data(), int(paint.dashes.size()), paint.dashOffset);
}

void Canvas::finish(const Paint& paint) {
  // Cairo does not keep the path in the saved state, so the one appended by drawPath is still
  // there to be used, and the stroke or fill then clears it.
  cairo_save(_cr);
  applyPaint(paint);
  if (paint.style == PaintingStyle::stroke) cairo_stroke(_cr);
  else cairo_fill(_cr);
  cairo_restore(_cr);
}

void Canvas::drawColor(Color c, BlendMode mode) {
  cairo_save(_cr);
  cairo_set_operator(_cr, toCairo(mode));
  setSource(_cr, c);
  // Covers the whole current clip, not a particular shape.
  cairo_paint(_cr);
  cairo_restore(_cr);
}

void Canvas::drawPath(const Path& p, const Paint& paint) {
  appendPath(_cr, p);
  cairo_set_fill_rule(_cr, p.fillType == PathFillType::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  finish(paint);
  // Set outside finish's save, so it has to be reset by hand.
  cairo_set_fill_rule(_cr, CAIRO_FILL_RULE_WINDING);
}

void Canvas::drawRect(const Rect& r, const Paint& paint) {
  Path p;
  p.addRect(r);
  drawPath(p, paint);
}

void Canvas::drawRRect(const RRect& r, const Paint& paint) {
  Path p;
  p.addRRect(r);
  drawPath(p, paint);
}

void Canvas::drawDRRect(const RRect& outer, const RRect& inner, const Paint& paint) {
  Path p;
  p.addRRect(outer);
  p.addRRect(inner);
  // Even-odd leaves the area inside both outlines empty, which makes a ring as long as `inner`
  // lies within `outer`.
  p.fillType = PathFillType::evenOdd;
  drawPath(p, paint);
}

void Canvas::drawOval(const Rect& r, const Paint& paint) {
  Path p;
  p.addOval(r);
  drawPath(p, paint);
}

void Canvas::drawCircle(Offset c, double radius, const Paint& paint) { drawOval(Rect::fromCircle(c, radius), paint); }

void Canvas::drawLine(Offset a, Offset b, const Paint& paint) {
  Path p;
  p.moveTo(a.dx, a.dy);
  p.lineTo(b.dx, b.dy);
  // Changed on a copy: a line encloses no area, so a fill style would draw nothing.
  Paint stroke = paint;
  stroke.style = PaintingStyle::stroke;
  drawPath(p, stroke);
}

void Canvas::drawShadow(const RRect& shape, const BoxShadow& shadow) {
  // The spread enlarges the shape before it is blurred; the offset merely moves it and so does not
  // affect the cache key.
  RRect spread = shape.inflate(shadow.spreadRadius).shift(shadow.offset);
  double sigma = shadow.blurSigma();
  // Without a shared cache this one keeps the surface alive until the end of the call, and the
  // shadow is rendered anew each time.
  ShadowCache local(1);
  ShadowCache& cache = _shadows ? *_shadows : local;
  // Masks are made at the resolution of the current transform (not of the surface's own scale:
  // the look the screens were made with).
  double sx = 1, sy = 0;
  cairo_user_to_device_distance(_cr, &sx, &sy);
  // Measured along x alone; the lower bound keeps a transform that shrinks to nearly nothing from
  // giving a zero scale.
  double scale = std::max(0.01, std::hypot(sx, sy));
  ShadowCache::Shadow drawn = cache.get(spread, sigma, scale, shadow.color);
  // `origin` is negative by the blur's padding, so the shape inside the image lands exactly on
  // `spread`.
  Offset at = spread.rect.topLeft() + drawn.origin;
  cairo_save(_cr);
  cairo_set_source_surface(_cr, drawn.surface, at.dx, at.dy);
  cairo_paint(_cr);
  cairo_restore(_cr);
}

void Canvas::drawImageRect(const Image& image, const Rect& src, const Rect& dst, FilterQuality q, double opacity) {
  if (!image || src.isEmpty() || dst.isEmpty()) return;
  cairo_surface_t* source = image.surface();
  Rect from = src;
  if (q != FilterQuality::none) {
    // Filtering a large reduction reads every source pixel for each target pixel; a halved copy
    // close to the drawn size costs a fraction and looks the same.
    const auto [sx, sy] = deviceScale();
    // The larger of the two ratios decides, so neither axis is drawn from a copy coarser than it
    // needs.
    const double drawn = std::max(dst.width() / src.width() * sx, dst.height() / src.height() * sy);
    // 1000 pixels drawn across 200 give 0.2; log2(5) is about 2.3, so level 2 with 250 pixels is
    // used, still above the drawn size. Enlargements come out at zero or below and use the
    // original.
    const int level = drawn > 0 ? std::min(int(std::floor(std::log2(1 / drawn))), 16) : 0;
    if (level >= 1) {
      if (cairo_surface_t* smaller = prescaled(source, level)) {
        // Taken from the real sizes rather than from the level, because rounding shifts them: 5
        // pixels halved to 2 is a factor of 0.4, not 0.5.
        const double fx = double(cairo_image_surface_get_width(smaller)) / image.width();
        const double fy = double(cairo_image_surface_get_height(smaller)) / image.height();
        source = smaller;
        from = Rect{src.left * fx, src.top * fy, src.right * fx, src.bottom * fy};
      }
    }
  }
  cairo_save(_cr);
  cairo_rectangle(_cr, dst.left, dst.top, dst.width(), dst.height());
  // Confines the paint below, since padding would otherwise extend the image's edges across the
  // whole clip.
  cairo_clip(_cr);
  cairo_translate(_cr, dst.left, dst.top);
  // After this, one unit is one source pixel, which is why the offset on the next line is in
  // source pixels and `from.left` lands on `dst.left`.
  cairo_scale(_cr, dst.width() / from.width(), dst.height() / from.height());
  cairo_set_source_surface(_cr, source, -from.left, -from.top);
  cairo_pattern_set_filter(cairo_get_source(_cr), q == FilterQuality::none  ? CAIRO_FILTER_NEAREST
                                                  : q == FilterQuality::high ? CAIRO_FILTER_BEST
                                                                             : CAIRO_FILTER_GOOD);
  // Repeats the edge pixels, so filtering at the border does not blend in transparency. It belongs
  // to the source pattern, so it has to follow the call that sets the source.
  cairo_pattern_set_extend(cairo_get_source(_cr), CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(_cr, opacity);
  cairo_restore(_cr);
}

void Canvas::drawImage(const Image& image, Offset topLeft, FilterQuality q, double opacity) {
  // One image pixel becomes one logical unit; a reducing transform can still lead drawImageRect to
  // a halved copy.
  Rect src = Rect::fromLTWH(0, 0, image.width(), image.height());
  drawImageRect(image, src, src.shift(topLeft), q, opacity);
}

}  // namespace ui
