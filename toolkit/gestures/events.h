// Pointer events as the toolkit delivers them: one value type whose `type` says what happened.
// Positions are in window coordinates; `localPosition` and `localDelta` are in the coordinates of
// the target an event was transformed for.
#pragma once

#include "toolkit/gestures/pointer_data.h"
#include "toolkit/painting/matrix4.h"

namespace ui {

enum class PointerEventType {
  added,
  removed,
  hover,  // moved with no button pressed
  enter,  // came into a region (mouse tracking)
  exit,   // left a region (mouse tracking)
  down,
  move,  // moved with a button pressed
  up,
  cancel,
  scroll,  // a wheel or touchpad scroll signal
  panZoomStart,
  panZoomUpdate,
  panZoomEnd,
};

struct PointerEvent {
  PointerEventType type = PointerEventType::hover;
  Duration timeStamp{0};  // microseconds
  int pointer = 0;        // one press-to-release sequence (or one pan-zoom)
  int device = 0;         // the physical device
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  int buttons = 0;
  Offset position;  // window coordinates
  Offset delta;     // since the previous event of this device
  Offset localPosition;
  Offset localDelta;
  Offset scrollDelta;  // scroll
  bool scrollInNotches = false;  // scroll: the delta counts a wheel's notches, not logical units
  Offset pan;          // pan-zoom: since the start, window coordinates
  Offset panDelta;     // pan-zoom: since the previous update
  Offset localPan;
  Offset localPanDelta;
  double scale = 1;  // pan-zoom: relative to the start
  bool down = false;  // a button is pressed
  bool synthesized = false;
  Matrix4 transform;  // window -> local, as last applied

  // The same event seen from a target: `transform` maps window to its coordinates.
  PointerEvent transformed(const Matrix4& transform) const;

  bool isDown() const { return type == PointerEventType::down; }
  bool isMove() const { return type == PointerEventType::move; }
  bool isUp() const { return type == PointerEventType::up; }
  bool isCancel() const { return type == PointerEventType::cancel; }
  bool isHover() const { return type == PointerEventType::hover; }
  bool isSignal() const { return type == PointerEventType::scroll; }
  // Ends the sequence of its pointer (up, cancel, pan-zoom end).
  bool endsSequence() const {
    return type == PointerEventType::up || type == PointerEventType::cancel || type == PointerEventType::panZoomEnd;
  }
};

// Moves `delta` (window coordinates, ending at `position`) through `transform`.
Offset transformDeltaViaPositions(const Matrix4& transform, Offset delta, Offset position);

const char* toString(PointerEventType type);

}  // namespace ui
