// Plane geometry in logical units: points, sizes, rectangles and rounded rectangles.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

// Small value types that layout and painting arithmetic can pass by copy; operations return new
// values, and Offset's += is the exception that updates in place. Rect stores edges, not a size,
// so its width and height are derived and may be negative after a deflate or an intersect without
// overlap, which isEmpty detects. RRect adds corner radii that are kept as given, even when too
// large for the rectangle. Its contains works on the result of scaledRadii, while shift and
// inflate work on the raw radii.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Offset {
  double dx = 0, dy = 0;

  static constexpr Offset zero() { return {}; }
  double distance() const { return std::hypot(dx, dy); }
  constexpr Offset operator+(Offset o) const { return {dx + o.dx, dy + o.dy}; }
  constexpr Offset operator-(Offset o) const { return {dx - o.dx, dy - o.dy}; }
  constexpr Offset operator-() const { return {-dx, -dy}; }
  constexpr Offset operator*(double f) const { return {dx * f, dy * f}; }
  constexpr Offset operator/(double f) const { return {dx / f, dy / f}; }
  Offset& operator+=(Offset o) { return *this = *this + o; }
  constexpr bool operator==(const Offset&) const = default;
};

struct Size {
  double width = 0, height = 0;

  static constexpr Size zero() { return {}; }
  static constexpr Size square(double d) { return {d, d}; }
  static constexpr Size infinite() { return {kInfinity, kInfinity}; }
  bool isEmpty() const { return width <= 0 || height <= 0; }
  bool isFinite() const { return std::isfinite(width) && std::isfinite(height); }
  double shortestSide() const { return std::min(width, height); }
  double longestSide() const { return std::max(width, height); }
  // Half-open like Rect::contains: 0 is inside, the full width or height is not.
  constexpr bool contains(Offset p) const { return p.dx >= 0 && p.dx < width && p.dy >= 0 && p.dy < height; }
  constexpr Offset center(Offset origin = {}) const { return {origin.dx + width / 2, origin.dy + height / 2}; }
  constexpr Size operator*(double f) const { return {width * f, height * f}; }
  // The difference of two sizes is an Offset, the free space on each axis: 10 by 10 less 8 by 4
  // leaves (2, 6). It is negative where the other size is larger.
  constexpr Offset operator-(Size o) const { return {width - o.width, height - o.height}; }
  constexpr bool operator==(const Size&) const = default;
};

struct Rect {
  double left = 0, top = 0, right = 0, bottom = 0;

  static constexpr Rect fromLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
  static constexpr Rect fromLTWH(double l, double t, double w, double h) { return {l, t, l + w, t + h}; }
  static constexpr Rect fromOffsetSize(Offset o, Size s) { return fromLTWH(o.dx, o.dy, s.width, s.height); }
  static constexpr Rect fromCenter(Offset c, double w, double h) { return fromLTWH(c.dx - w / 2, c.dy - h / 2, w, h); }
  static constexpr Rect fromCircle(Offset c, double r) { return {c.dx - r, c.dy - r, c.dx + r, c.dy + r}; }
  // Sorts the coordinates, so the two points may be any pair of opposite corners in either order.
  static Rect fromPoints(Offset a, Offset b) {
    return {std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::max(a.dx, b.dx), std::max(a.dy, b.dy)};
  }

  constexpr double width() const { return right - left; }
  constexpr double height() const { return bottom - top; }
  constexpr Size size() const { return {width(), height()}; }
  constexpr Offset topLeft() const { return {left, top}; }
  constexpr Offset topRight() const { return {right, top}; }
  constexpr Offset bottomLeft() const { return {left, bottom}; }
  constexpr Offset bottomRight() const { return {right, bottom}; }
  constexpr Offset center() const { return {(left + right) / 2, (top + bottom) / 2}; }
  // Written as a negated test so that a NaN edge counts as empty: comparisons with NaN are false.
  // Inverted rectangles are empty too.
  bool isEmpty() const { return !(right > left && bottom > top); }
  // The left and top edges belong to the rectangle, the right and bottom do not, so a point on the
  // edge shared by two adjoining rectangles falls in just one of them.
  constexpr bool contains(Offset p) const { return p.dx >= left && p.dx < right && p.dy >= top && p.dy < bottom; }
  constexpr Rect shift(Offset o) const { return {left + o.dx, top + o.dy, right + o.dx, bottom + o.dy}; }
  constexpr Rect inflate(double d) const { return {left - d, top - d, right + d, bottom + d}; }
  constexpr Rect deflate(double d) const { return inflate(-d); }
  // Without overlap the result is inverted rather than zero: 0..4 with 6..10 gives left 6, right
  // 4. Check isEmpty before using its width or height.
  Rect intersect(const Rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
  // An empty rectangle is not skipped: including a default Rect stretches the result to the
  // origin.
  Rect expandToInclude(const Rect& o) const {
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
  // Strict comparisons, so rectangles that merely touch along an edge do not overlap.
  bool overlaps(const Rect& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  constexpr bool operator==(const Rect&) const = default;
};

// An elliptical corner radius.
struct Radius {
  double x = 0, y = 0;

  static constexpr Radius circular(double r) { return {r, r}; }
  static constexpr Radius elliptical(double x, double y) { return {x, y}; }
  static constexpr Radius zero() { return {}; }
  // A radius missing on either axis means a square corner, since an ellipse needs both; this also
  // keeps contains from dividing by zero.
  constexpr bool isZero() const { return x <= 0 || y <= 0; }
  constexpr bool operator==(const Radius&) const = default;
};

// A rectangle with its own radius at each corner.
struct RRect {
  Rect rect;
  Radius tl, tr, br, bl;

  static constexpr RRect fromRectAndRadius(Rect r, Radius radius) { return {r, radius, radius, radius, radius}; }
  static constexpr RRect fromRectAndCorners(Rect r, Radius topLeft = {}, Radius topRight = {},
                                            Radius bottomRight = {}, Radius bottomLeft = {}) {
    return {r, topLeft, topRight, bottomRight, bottomLeft};
  }
  bool isRect() const { return tl.isZero() && tr.isZero() && br.isZero() && bl.isZero(); }
  RRect shift(Offset o) const { return {rect.shift(o), tl, tr, br, bl}; }
  RRect inflate(double d) const {
    // Radii change by the same distance as the edges and stop at 0. A square corner inflated by 4
    // therefore becomes a rounded one of radius 4.
    auto grow = [d](Radius r) { return Radius{std::max(0.0, r.x + d), std::max(0.0, r.y + d)}; };
    return {rect.inflate(d), grow(tl), grow(tr), grow(br), grow(bl)};
  }
  RRect deflate(double d) const { return inflate(-d); }
  // Radii shrunk in proportion where neighbouring corners would overlap, as CSS does.
  RRect scaledRadii() const;
  bool contains(Offset p) const;
  constexpr bool operator==(const RRect&) const = default;
};

// One factor is used for the four corners, the smallest that any side asks for, which keeps their
// proportions. With width 100 and top radii 80 and 40, the sum 120 gives 100 / 120, so they become
// about 66.7 and 33.3.
inline RRect RRect::scaledRadii() const {
  double w = rect.width(), h = rect.height();
  double scale = 1;
  auto limit = [&](double sum, double side) {
    // The test for a positive sum avoids dividing by zero when the side has no length and the
    // corners no radius.
    if (sum > side && sum > 0) scale = std::min(scale, side / sum);
  };
  limit(tl.x + tr.x, w);
  limit(bl.x + br.x, w);
  limit(tl.y + bl.y, h);
  limit(tr.y + br.y, h);
  auto s = [scale](Radius r) { return r.isZero() ? Radius{} : Radius{r.x * scale, r.y * scale}; };
  return {rect, s(tl), s(tr), s(br), s(bl)};
}

inline bool RRect::contains(Offset p) const {
  if (!rect.contains(p)) return false;
  RRect r = scaledRadii();
  auto outside = [&](Radius rad, double cx, double cy) {
    if (rad.isZero()) return false;
    double nx = (p.dx - cx) / rad.x, ny = (p.dy - cy) / rad.y;
    return nx * nx + ny * ny > 1;
  };
  const Rect& b = rect;
  if (p.dx < b.left + r.tl.x && p.dy < b.top + r.tl.y) return !outside(r.tl, b.left + r.tl.x, b.top + r.tl.y);
  if (p.dx > b.right - r.tr.x && p.dy < b.top + r.tr.y) return !outside(r.tr, b.right - r.tr.x, b.top + r.tr.y);
  if (p.dx > b.right - r.br.x && p.dy > b.bottom - r.br.y)
    return !outside(r.br, b.right - r.br.x, b.bottom - r.br.y);
  if (p.dx < b.left + r.bl.x && p.dy > b.bottom - r.bl.y) return !outside(r.bl, b.left + r.bl.x, b.bottom - r.bl.y);
  return true;
}

}  // namespace ui
