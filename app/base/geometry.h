// The module's geometry helpers over the toolkit's values: the scale-and-translate `Matrix` and
// points through a 4x4 transform.
#pragma once

#include <string>
#include <vector>

#include "toolkit/painting/geometry.h"
#include "toolkit/painting/matrix4.h"

namespace vellora {

using Offset = ui::Offset;
using Rect = ui::Rect;
using Size = ui::Size;
using Matrix4 = ui::Matrix4;

// "Rect.fromLTRB(1.0, 2.0, 3.0, 4.0)", the text form in error messages.
std::string rectToString(const Rect& rect);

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
