/*
 * Maps points and rectangles through a 4x4 matrix or through a smaller scale-and-translate one.
 * The smaller one is fitted to a pair of rectangles and then applied to points; a rectangle goes
 * through as four corners whose extremes form the result. NaN coordinates are carried into the
 * result and not dropped by a comparison.
 */
#include "app/base/geometry.h"

#include <cmath>

#include "app/base/string_ex.h"

namespace vellora {
namespace {

// Minimum and maximum where any NaN makes the result NaN.
double nanMin(std::initializer_list<double> values) {
  double out = INFINITY;
  for (double v : values) {
    if (std::isnan(v)) return NAN;
    if (v < out) out = v;
  }
  return out;
}

double nanMax(std::initializer_list<double> values) {
  double out = -INFINITY;
  for (double v : values) {
    if (std::isnan(v)) return NAN;
    if (v > out) out = v;
  }
  return out;
}

double scaleBetween(double targetExtent, double sourceExtent) {
  // NaN fails the comparison below and would otherwise yield a scale of 1. A source extent under
  // 0.001 does give 1, which avoids dividing by almost nothing.
  if (std::isnan(sourceExtent)) return NAN;
  return std::fabs(sourceExtent) >= 0.001 ? targetExtent / sourceExtent : 1.0;
}

}  // namespace

std::string rectToString(const Rect& r) {
  return "Rect.fromLTRB(" + formatFixed(r.left, 1) + ", " + formatFixed(r.top, 1) + ", " + formatFixed(r.right, 1) +
         ", " + formatFixed(r.bottom, 1) + ")";
}

Offset Geometry::transformPoint(const Matrix4& m, Offset point) {
  // (x, y, 0, 1): the translation column applies, z contributes nothing.
  const double x = m(0, 0) * point.dx + m(0, 1) * point.dy + m(0, 3);
  // The matrix's bottom row is not read, so there is no perspective division.
  const double y = m(1, 0) * point.dx + m(1, 1) * point.dy + m(1, 3);
  return {x, y};
}

std::vector<Offset> Geometry::transformPoints(const Matrix4& matrix, const std::vector<Offset>& points) {
  std::vector<Offset> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back(transformPoint(matrix, p));
  return out;
}

void Matrix::matchRects(const Rect& target, const Rect& source) {
  a = scaleBetween(target.left - target.right, source.left - source.right);
  d = scaleBetween(target.top - target.bottom, source.top - source.bottom);
  b = c = 0;
  // Needs the scale set above. Source 20 to 120 onto target 30 to 80 gives a = 0.5 and tx = 30 -
  // 20 * 0.5 = 20, so 120 maps to 80.
  tx = target.left - source.left * a;
  ty = target.top - source.top * d;
}

// Ignores b and c, which matchRects sets to 0.
Offset Matrix::transform(Offset p) const { return {a * p.dx + tx, d * p.dy + ty}; }

Rect Matrix::transformRect(const Rect& r) const {
  const Offset p1 = transform({r.left, r.top});
  const Offset p2 = transform({r.left, r.bottom});
  const Offset p3 = transform({r.right, r.top});
  const Offset p4 = transform({r.right, r.bottom});
  // A negative scale swaps edges; taking the extremes puts left and top back below right and
  // bottom.
  return {nanMin({p1.dx, p2.dx, p3.dx, p4.dx}), nanMin({p1.dy, p2.dy, p3.dy, p4.dy}),
          nanMax({p1.dx, p2.dx, p3.dx, p4.dx}), nanMax({p1.dy, p2.dy, p3.dy, p4.dy})};
}

std::string Matrix::toString() const {
  std::string out = "[";
  for (double v : {a, b, c, d, tx, ty}) {
    if (out.size() > 1) out += ',';
    out += formatDouble(v);
  }
  return out + "]";
}

}  // namespace vellora
