// The outline of a straight line annotation: a trunk of the line's width with open arrow heads of
// two bars each at either end, as one closed polygon, and the hit test that goes with it. Page
// coordinates; geometry only.
#pragma once

#include <optional>
#include <vector>

#include "app/base/geometry.h"

namespace vellora {

class LinePath {
public:
  static constexpr double kBranchAngleDegrees = 60;
  // A branch is this many widths long.
  static constexpr double kBranchLengthFactor = 4;
  // A press this far beside the trunk still hits the line.
  static constexpr double kHitSlop = 8;

  struct Options {
    bool startArrow = false;
    bool endArrow = false;
  };

  // Note the order: the end point first.
  LinePath(Offset end, Offset start, double width);
  LinePath(Offset end, Offset start, double width, Options options);

  // The outline polygon in drawing order: 4 points, 9 with one arrow, 14 with two.
  const std::vector<Offset>& points() const { return _points; }
  const Rect& enclosedRect() const { return _enclosedRect; }
  double angle() const { return _angle; }
  bool contains(Offset point) const;

private:
  Offset unrotate(Offset p) const;
  Offset rotate(Offset p) const;

  double _angle = 0;
  Rect _rotatedTrunkRect;
  std::vector<Offset> _points;
  Rect _enclosedRect;
  std::optional<Rect> _startArrowRect;
  std::optional<Rect> _endArrowRect;
};

}  // namespace vellora
