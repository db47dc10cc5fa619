// What drag callbacks are told: where a drag went down, started, moved and how fast it ended.
#pragma once

#include <optional>
#include <vector>

#include "toolkit/gestures/events.h"

namespace ui {

struct DragDownDetails {
  Offset globalPosition;
  Offset localPosition;
};

struct DragStartDetails {
  Offset globalPosition;
  Offset localPosition;
  Duration sourceTimeStamp{0};
  PointerDeviceKind kind = PointerDeviceKind::unknown;
};

struct DragUpdateDetails {
  Offset delta;
  std::optional<double> primaryDelta;  // along the axis of a one-axis drag
  Offset globalPosition;
  Offset localPosition;
  Duration sourceTimeStamp{0};
};

struct DragEndDetails {
  Offset velocity;  // logical units per second
  std::optional<double> primaryVelocity;
};

// Estimates a pointer's velocity from its recent positions.
class VelocityTracker {
public:
  void addPosition(Duration time, Offset position);
  Offset velocity() const;

private:
  struct Sample {
    Duration time;
    Offset position;
  };
  std::vector<Sample> _samples;
};

}  // namespace ui
