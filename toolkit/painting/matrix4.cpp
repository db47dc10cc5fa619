/*
 * Builds, composes and inverts 4x4 transforms and applies them to points and rectangles. The
 * factories start from the identity that the default constructor sets and overwrite cells through
 * (row, col) access, so the storage order never matters here. Points are column vectors with z
 * taken as 0, so in a product the right-hand matrix acts first.
 */
#include "toolkit/painting/matrix4.h"

#include <cmath>

namespace ui {

Matrix4 Matrix4::translation(double x, double y) {
  Matrix4 m;
  m(0, 3) = x;
  m(1, 3) = y;
  return m;
}

Matrix4 Matrix4::scaling(double sx, double sy) {
  Matrix4 m;
  m(0, 0) = sx;
  m(1, 1) = sy;
  return m;
}

Matrix4 Matrix4::rotationZ(double radians) {
  double c = std::cos(radians), s = std::sin(radians);
  // A quarter turn takes (1, 0) to (0, 1), up to rounding.
  return affine(c, s, -s, c, 0, 0);
}

Matrix4 Matrix4::affine(double xx, double yx, double xy, double yy, double x0, double y0) {
  Matrix4 m;
  m(0, 0) = xx;
  m(1, 0) = yx;
  m(0, 1) = xy;
  m(1, 1) = yy;
  m(0, 3) = x0;
  m(1, 3) = y0;
  return m;
}

Matrix4 Matrix4::operator*(const Matrix4& o) const {
  Matrix4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += (*this)(i, k) * o(k, j);
      r(i, j) = sum;
    }
  }
  return r;
}

double Matrix4::determinant() const {
  // Laplace expansion along the first row over 3x3 minors; small and exact enough here.
  auto minor3 = [this](int skipCol) {
    int cols[3], n = 0;
    for (int c = 0; c < 4; ++c)
      if (c != skipCol) cols[n++] = c;
    const Matrix4& m = *this;
    return m(1, cols[0]) * (m(2, cols[1]) * m(3, cols[2]) - m(2, cols[2]) * m(3, cols[1])) -
           m(1, cols[1]) * (m(2, cols[0]) * m(3, cols[2]) - m(2, cols[2]) * m(3, cols[0])) +
           m(1, cols[2]) * (m(2, cols[0]) * m(3, cols[1]) - m(2, cols[1]) * m(3, cols[0]));
  };
  double det = 0;
  // Cofactor signs alternate along the row: +, -, +, -.
  for (int c = 0; c < 4; ++c) det += ((c % 2) ? -1 : 1) * (*this)(0, c) * minor3(c);
  return det;
}

std::optional<Matrix4> Matrix4::inverted() const {
  // Gauss-Jordan elimination with partial pivoting.
  Matrix4 a = *this, inv;
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::abs(a(r, col)) > std::abs(a(pivot, col))) pivot = r;
    // Even the largest candidate is practically zero, so the matrix counts as singular. The limit
    // is absolute: scaling(1e-13, 1) has no inverse here either.
    if (std::abs(a(pivot, col)) < 1e-12) return std::nullopt;
    if (pivot != col) {
      for (int c = 0; c < 4; ++c) {
        std::swap(a(pivot, c), a(col, c));
        std::swap(inv(pivot, c), inv(col, c));
      }
    }
    double d = a(col, col);
    for (int c = 0; c < 4; ++c) {
      a(col, c) /= d;
      inv(col, c) /= d;
    }
    // Clearing the column above and below the pivot turns `a` into the identity; `inv` took the
    // same row steps and so ends as the inverse.
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      double f = a(r, col);
      if (f == 0) continue;
      for (int c = 0; c < 4; ++c) {
        a(r, c) -= f * a(col, c);
        inv(r, c) -= f * inv(col, c);
      }
    }
  }
  return inv;
}

Offset Matrix4::transformPoint(Offset p) const {
  const Matrix4& m = *this;
  double x = m(0, 0) * p.dx + m(0, 1) * p.dy + m(0, 3);
  double y = m(1, 0) * p.dx + m(1, 1) * p.dy + m(1, 3);
  double w = m(3, 0) * p.dx + m(3, 1) * p.dy + m(3, 3);
  // Affine matrices give w = 1 and skip the perspective divide; w = 0 has no finite image, so the
  // undivided point is returned.
  if (w != 1 && w != 0) return {x / w, y / w};
  return {x, y};
}

Rect Matrix4::transformRect(const Rect& r) const {
  // After a rotation or skew any corner may be the extreme one, so all four count.
  Offset a = transformPoint(r.topLeft()), b = transformPoint(r.topRight());
  Offset c = transformPoint(r.bottomLeft()), d = transformPoint(r.bottomRight());
  return Rect::fromPoints(a, b).expandToInclude(Rect::fromPoints(c, d));
}

}  // namespace ui
