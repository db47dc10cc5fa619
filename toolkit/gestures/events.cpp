/*
 * Re-expresses pointer events in a target's coordinates and names the event types.
 */
#include "toolkit/gestures/events.h"

namespace ui {

// Transforms both end points and subtracts, so a translation cancels out: under a shift of (-100,
// 0), a delta of (10, 0) ending at (110, 0) gives (10, 0) - (0, 0).
Offset transformDeltaViaPositions(const Matrix4& transform, Offset delta, Offset position) {
  return transform.transformPoint(position) - transform.transformPoint(position - delta);
}

PointerEvent PointerEvent::transformed(const Matrix4& t) const {
  PointerEvent e = *this;
  e.transform = t;
  e.localPosition = t.transformPoint(position);
  e.localDelta = transformDeltaViaPositions(t, delta, position);
  // A pan starts at position and ends at position + pan, so the end point is passed here, as the
  // helper expects.
  e.localPan = transformDeltaViaPositions(t, pan, position + pan);
  e.localPanDelta = transformDeltaViaPositions(t, panDelta, position + pan);
  return e;
}

const char* toString(PointerEventType type) {
  switch (type) {
    case PointerEventType::added: return "added";
    case PointerEventType::removed: return "removed";
    case PointerEventType::hover: return "hover";
    case PointerEventType::enter: return "enter";
    case PointerEventType::exit: return "exit";
    case PointerEventType::down: return "down";
    case PointerEventType::move: return "move";
    case PointerEventType::up: return "up";
    case PointerEventType::cancel: return "cancel";
    case PointerEventType::scroll: return "scroll";
    case PointerEventType::panZoomStart: return "panZoomStart";
    case PointerEventType::panZoomUpdate: return "panZoomUpdate";
    case PointerEventType::panZoomEnd: return "panZoomEnd";
  }
  return "?";
}

}  // namespace ui
