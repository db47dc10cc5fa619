/*
 * Computes a line's outline by turning it flat, laying out trunk and heads along the x axis, and
 * turning the corners back to page coordinates. The constructor does all of this once; afterwards
 * the object only answers queries. The trunk and arrow rectangles stay in the flat frame, so
 * contains turns the tested point into that frame, while the polygon and its enclosing rectangle
 * are in page coordinates.
 */
#include "app/pdf/annotation/line_path.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vellora {
namespace {

Offset rotated(Offset p, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {p.dx * c - p.dy * s, p.dx * s + p.dy * c};
}

Rect boundsOf(const std::vector<Offset>& points) {
  if (points.empty()) return {};
  Rect r = Rect::fromLTRB(points[0].dx, points[0].dy, points[0].dx, points[0].dy);
  for (const Offset& p : points) {
    r.left = std::min(r.left, p.dx);
    r.top = std::min(r.top, p.dy);
    r.right = std::max(r.right, p.dx);
    r.bottom = std::max(r.bottom, p.dy);
  }
  return r;
}

// One arrow head with its tip at the origin and the trunk running toward +x: where the upper bar's
// inner edge meets the trunk, its two outer corners, the tip, then the lower bar back to the trunk.
std::array<Offset, 7> arrowTemplate(double w) {
  // For a width of 2 the branch is 8 long and the corners come out near q1 (7.93, 2.27), q2 (6.93,
  // 4) and q0 (5.73, 1). The lower bar mirrors them in the x axis.
  const double a = -LinePath::kBranchAngleDegrees * std::numbers::pi / 180;
  const double length = LinePath::kBranchLengthFactor * w;
  const Offset q1 = rotated({w, length}, a);
  const Offset q2 = rotated({0, length}, a);
  // Slides q1 back along the bar's inner edge until it reaches half the width, the height of the
  // trunk's edge.
  const Offset q0{q1.dx - (q1.dy - w / 2) * std::tan(-a), w / 2};
  const Offset q3{0, 0};
  return {q0, q1, q2, q3, Offset{q2.dx, -q2.dy}, Offset{q1.dx, -q1.dy}, Offset{q0.dx, -q0.dy}};
}

}  // namespace

LinePath::LinePath(Offset end, Offset start, double width) : LinePath(end, start, width, Options{}) {}

LinePath::LinePath(Offset end, Offset start, double width, Options options)
    : _angle(std::atan2(end.dy - start.dy, end.dx - start.dx)) {
  const Offset s = unrotate(start), e = unrotate(end);
  const double y0 = s.dy;
  // In the flat frame the end lies to the right of the start, so left and right are in order
  // whichever way the line points.
  _rotatedTrunkRect = Rect::fromLTRB(s.dx, y0 - width / 2, e.dx, y0 + width / 2);
  const Rect& t = _rotatedTrunkRect;
  const std::array<Offset, 7> arrow = (options.startArrow || options.endArrow) ? arrowTemplate(width) : std::array<Offset, 7>{};

  if (options.startArrow) {
    std::vector<Offset> frame;
    for (const Offset& q : arrow) frame.push_back(q + Offset{t.left, y0});
    // Index 3 is the tip. It takes the given point itself, so rounding from turning there and back
    // cannot shift it.
    for (std::size_t i = 0; i < frame.size(); ++i) _points.push_back(i == 3 ? start : rotate(frame[i]));
    _startArrowRect = boundsOf(frame);
  } else {
    // The start part goes from the trunk's bottom edge to its top edge and the end part goes back
    // from top to bottom. Both must keep this order, with or without a head, or the polygon
    // crosses itself.
    _points.push_back(rotate(t.bottomLeft()));
    _points.push_back(rotate(t.topLeft()));
  }
  if (options.endArrow) {
    std::vector<Offset> frame;
    // The head turned half round, starting at the trunk's top edge.
    for (const Offset& q : arrow) frame.push_back(Offset{t.right - q.dx, y0 - q.dy});
    for (std::size_t i = 0; i < frame.size(); ++i) _points.push_back(i == 3 ? end : rotate(frame[i]));
    _endArrowRect = boundsOf(frame);
  } else {
    _points.push_back(rotate(t.topRight()));
    _points.push_back(rotate(t.bottomRight()));
  }
  _enclosedRect = boundsOf(_points);
}

Offset LinePath::unrotate(Offset p) const { return rotated(p, -_angle); }
Offset LinePath::rotate(Offset p) const { return rotated(p, _angle); }

bool LinePath::contains(Offset point) const {
  const Offset q = unrotate(point);
  const Rect& t = _rotatedTrunkRect;
  // The slop widens the trunk sideways but not past its ends: a line of width 2 is hit up to 9
  // from its centre line. The heads are tested by their boxes, so the gap between two bars counts
  // as a hit.
  if (Rect::fromLTRB(t.left, t.top - kHitSlop, t.right, t.bottom + kHitSlop).contains(q)) return true;
  if (_startArrowRect && _startArrowRect->contains(q)) return true;
  return _endArrowRect && _endArrowRect->contains(q);
}

}  // namespace vellora
