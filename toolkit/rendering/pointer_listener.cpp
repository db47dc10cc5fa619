/*
 * Passes pointer events on to whichever callbacks are set. The listener picks one by event type,
 * while the mouse region gets hovers by normal dispatch and its enters and exits from the
 * MouseTracker.
 */
#include "toolkit/rendering/pointer_listener.h"

namespace ui {

void RenderPointerListener::handleEvent(const PointerEvent& event, const HitTestEntry&) {
  // Stays null for event types that have no callback, such as enter and exit.
  const PointerListenerCallbacks::Callback* cb = nullptr;
  switch (event.type) {
    case PointerEventType::down: cb = &callbacks.onPointerDown; break;
    case PointerEventType::move: cb = &callbacks.onPointerMove; break;
    case PointerEventType::up: cb = &callbacks.onPointerUp; break;
    case PointerEventType::cancel: cb = &callbacks.onPointerCancel; break;
    case PointerEventType::hover: cb = &callbacks.onPointerHover; break;
    case PointerEventType::scroll: cb = &callbacks.onPointerSignal; break;
    case PointerEventType::panZoomStart: cb = &callbacks.onPointerPanZoomStart; break;
    case PointerEventType::panZoomUpdate: cb = &callbacks.onPointerPanZoomUpdate; break;
    case PointerEventType::panZoomEnd: cb = &callbacks.onPointerPanZoomEnd; break;
    default: break;
  }
  // Two checks: the type may have no slot, and the slot may hold an empty function, which would
  // throw if called.
  if (cb && *cb) (*cb)(event);
}

void RenderMouseRegion::handleEvent(const PointerEvent& event, const HitTestEntry&) {
  // Enter and exit are not handled here, so a region is not told twice.
  if (event.isHover() && onHover) onHover(event);
}

void RenderMouseRegion::handleMouseEnter(const PointerEvent& event) {
  if (onEnter) onEnter(event);
}

void RenderMouseRegion::handleMouseExit(const PointerEvent& event) {
  if (onExit) onExit(event);
}

}  // namespace ui
