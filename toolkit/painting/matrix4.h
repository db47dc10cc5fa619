// A 4x4 transform (column-major, as the graphics tradition stores it). The toolkit uses its
// 2D part; the full matrix keeps perspective possible for transforms that need it.
#pragma once

#include <array>
#include <optional>

#include "toolkit/painting/geometry.h"

namespace ui {

class Matrix4 {
public:
  Matrix4() : _m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
  static Matrix4 identity() { return {}; }
  static Matrix4 translation(double x, double y);
  static Matrix4 scaling(double sx, double sy);
  static Matrix4 rotationZ(double radians);
  // The 2D affine transform x' = xx*x + xy*y + x0, y' = yx*x + yy*y + y0.
  static Matrix4 affine(double xx, double yx, double xy, double yy, double x0, double y0);

  double operator()(int row, int col) const { return _m[col * 4 + row]; }
  double& operator()(int row, int col) { return _m[col * 4 + row]; }

  Matrix4 operator*(const Matrix4& o) const;
  bool operator==(const Matrix4&) const = default;
  // this = this * o: `o` applies first, as when descending into a child.
  void multiply(const Matrix4& o) { *this = *this * o; }
  void translate(double x, double y) { multiply(translation(x, y)); }
  void scale(double sx, double sy) { multiply(scaling(sx, sy)); }

  bool isIdentity() const { return *this == Matrix4(); }
  std::optional<Matrix4> inverted() const;
  double determinant() const;

  Offset transformPoint(Offset p) const;
  Rect transformRect(const Rect& r) const;  // bounding box of the transformed corners

private:
  std::array<double, 16> _m;
};

}  // namespace ui
