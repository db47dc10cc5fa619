// Gesture events whose gesture was never seen to begin are dropped, and a pinch becomes the
// module's "/Pinch" event.
#pragma once

#include <array>

#include "host/gui/geometry.h"
#include "host/gui/json.h"

namespace gui {

enum class GestureKind { scroll, magnify, rotate };
enum class GesturePhase { none, mayBegin, began, stationary, changed, ended, cancelled };

class GestureFilter {
public:
  // True when the event is to be dropped; updates what was seen to begin.
  bool IsOrphaned(GestureKind kind, GesturePhase phase);

private:
  std::array<bool, 3> _started{};
};

// "began", "changed", ... as the module's "/Pinch" names them; "none" for the rest.
const char* PinchPhaseName(GesturePhase phase);

// The "/Pinch" event of one step of a pinch: `magnification` is the change since the last step
// (0 for none), `location` the pointer in the content, top-left origin.
json PinchEvent(double magnification, Point location, GesturePhase phase);

}  // namespace gui
