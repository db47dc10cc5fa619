/*
 * Tracks for each gesture kind whether a beginning was seen, to tell which events belong to no
 * known gesture, and builds the event that reports a pinch step.
 */
#include "host/linux/gesture_filter.h"

#include <nlohmann/json.hpp>

namespace gui {

bool GestureFilter::IsOrphaned(GestureKind kind, GesturePhase phase) {
  bool& started = _started[static_cast<std::size_t>(kind)];
  switch (phase) {
    case GesturePhase::mayBegin:
    case GesturePhase::began:
      started = true;
      return false;
    // Dropped even within a gesture that has begun; the flag stays as it was.
    case GesturePhase::stationary:
      return true;
    case GesturePhase::changed:
      return !started;
    case GesturePhase::ended: {
      const bool orphaned = !started;
      started = false;
      return orphaned;
    }
    // A cancel passes even without a beginning, and later changes are dropped until the next one.
    case GesturePhase::cancelled:
      started = false;
      return false;
    case GesturePhase::none:
      return false;
  }
  return false;
}

const char* PinchPhaseName(GesturePhase phase) {
  switch (phase) {
    case GesturePhase::began: return "began";
    case GesturePhase::stationary: return "stationary";
    case GesturePhase::changed: return "changed";
    case GesturePhase::ended: return "ended";
    case GesturePhase::cancelled: return "cancelled";
    default: return "none";
  }
}

// The ratio is relative to the previous step: a magnification of 0.25 gives 1.25, and 0 gives 1.
json PinchEvent(double magnification, Point location, GesturePhase phase) {
  return {{"_name", "/Pinch"},
          {"platform", "linux"},
          {"ratio", magnification + 1.0},
          {"centerGlobalX", location.x},
          {"centerGlobalY", location.y},
          {"phase", PinchPhaseName(phase)}};
}

}  // namespace gui
