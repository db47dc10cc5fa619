// Plain geometry values of the module's messages and helpers: a point, a rectangle by its four
// sides, the scale-and-translate `Matrix` and a 4x4 transform.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vellora {

struct Offset {
  double dx = 0;
  double dy = 0;
  friend bool operator==(const Offset&, const Offset&) = default;
};

struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  static Rect fromLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
  static Rect fromLTWH(double l, double t, double w, double h) { return {l, t, l + w, t + h}; }
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  std::string toString() const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Column-major 4x4 transform, as the vector library of the toolkit keeps it.
using Matrix4 = std::array<double, 16>;
Matrix4 identityMatrix4();

namespace Geometry {
Offset transformPoint(const Matrix4& matrix, Offset point);
std::vector<Offset> transformPoints(const Matrix4& matrix, const std::vector<Offset>& points);
}  // namespace Geometry

// A 2D affine transform; the module only scales and translates with it.
class Matrix {
public:
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  // Makes this matrix map `source` onto `target`.
  void matchRects(const Rect& target, const Rect& source);
  Offset transform(Offset point) const;
  // The smallest rectangle holding the four transformed corners.
  Rect transformRect(const Rect& rect) const;
  std::string toString() const;
};

}  // namespace vellora
