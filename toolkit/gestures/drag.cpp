/*
 * Turns pointer movement into one drag shared by the tracked pointers, moving from ready to
 * possible to accepted. The first press records the origin, and moves add up until they pass the
 * slop and the recogniser claims its arenas. acceptGesture then reports the start, later moves go
 * straight out as updates, and the last pointer to leave produces an end or a cancel and returns
 * the state to ready.
 */
#include "toolkit/gestures/drag.h"

#include <cmath>

namespace ui {

DragGestureRecognizer::DragGestureRecognizer(Axis axis, DeviceKinds supportedDevices)
    : OneSequenceGestureRecognizer(std::move(supportedDevices)), _axis(axis) {}

bool DragGestureRecognizer::isPointerAllowed(const PointerEvent& event) const {
  if (event.buttons != kPrimaryButton) return false;
  if (!onDown && !onStart && !onUpdate && !onEnd && !onCancel) return false;
  return OneSequenceGestureRecognizer::isPointerAllowed(event);
}

Offset DragGestureRecognizer::along(Offset d) const {
  switch (_axis) {
    case Axis::horizontal: return {d.dx, 0};
    case Axis::vertical: return {0, d.dy};
    case Axis::both: break;
  }
  return d;
}

std::optional<double> DragGestureRecognizer::primary(Offset v) const {
  switch (_axis) {
    case Axis::horizontal: return v.dx;
    case Axis::vertical: return v.dy;
    case Axis::both: break;
  }
  return std::nullopt;
}

// A one-axis distance is signed, so the absolute value lets a drag to the left or upwards pass
// too.
bool DragGestureRecognizer::pastSlop(PointerDeviceKind kind) const {
  double slop = _axis == Axis::both ? computePanSlop(kind) : computeHitSlop(kind);
  return std::abs(_distanceMoved) > slop;
}

void DragGestureRecognizer::addAllowedPointer(const PointerEvent& event) {
  startTrackingPointer(event.pointer, event.transform);
  _velocity[event.pointer] = VelocityTracker();
  _velocity[event.pointer].addPosition(event.timeStamp, event.position);
  // Only the press that leaves ready sets the origin. One that joins while possible is just
  // tracked, and one that joins an accepted drag is claimed at once.
  if (_state == State::ready) {
    _state = State::possible;
    _initialGlobal = _lastGlobal = event.position;
    _initialLocal = _lastLocal = event.localPosition;
    _initialButtons = event.buttons;
    _pendingDelta = {};
    _distanceMoved = 0;
    _lastTime = event.timeStamp;
    _kind = event.kind;
    if (onDown) onDown({_initialGlobal, _initialLocal});
  } else if (_state == State::accepted) {
    resolvePointer(event.pointer, GestureDisposition::accepted);
  }
}

void DragGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (event.isMove() || event.isDown()) {
    _velocity[event.pointer].addPosition(event.timeStamp, event.position);
  }
  if (event.isMove()) {
    if (event.buttons != _initialButtons) {
      giveUpPointer(event.pointer);
      return;
    }
    _lastPointer = event.pointer;
    if (_state == State::accepted) {
      sendUpdate(along(event.delta), event.position, event.localPosition, event.timeStamp);
    } else {
      Offset moved = along(event.localDelta);
      // Kept in window units for the later update, while the slop is measured with the local
      // delta.
      _pendingDelta += along(event.delta);
      _lastGlobal = event.position;
      _lastLocal = event.localPosition;
      _lastTime = event.timeStamp;
      // One-axis moves can cancel out: +10 then -10 gives 0. A pan adds lengths, so the same moves
      // give 20.
      _distanceMoved += _axis == Axis::both ? moved.distance()
                        : _axis == Axis::horizontal ? moved.dx
                                                     : moved.dy;
      if (pastSlop(event.kind)) resolve(GestureDisposition::accepted);
    }
  }
  if (event.endsSequence()) giveUpPointer(event.pointer);
}

void DragGestureRecognizer::sendUpdate(Offset delta, Offset global, Offset local, Duration time) {
  if (onUpdate) onUpdate({delta, primary(delta), global, local, time});
}

void DragGestureRecognizer::acceptGesture(int pointer) {
  _acceptedPointers.insert(pointer);
  // Each accepted pointer is recorded, but only the first one starts the drag.
  if (_state == State::accepted) return;
  _state = State::accepted;
  Offset delta = _pendingDelta;
  _pendingDelta = {};
  Offset startGlobal = _initialGlobal;
  Offset startLocal = _initialLocal;
  Offset updateDelta = delta;
  // For a horizontal drag pressed at (100, 0) and accepted at (120, 0), start mode reports a start
  // at (120, 0) and no update. Down mode reports a start at (100, 0), then an update of (20, 0).
  if (dragStartBehavior == DragStartBehavior::start) {
    startGlobal = _lastGlobal;
    startLocal = _lastLocal;
    updateDelta = {};
  }
  if (onStart) onStart({startGlobal, startLocal, _lastTime, _kind});
  if (updateDelta != Offset{}) sendUpdate(updateDelta, _lastGlobal, _lastLocal, _lastTime);
}

void DragGestureRecognizer::giveUpPointer(int pointer) {
  stopTrackingPointer(pointer);
  // A pointer still in the accepted set has already won its arena; any other is withdrawn from it.
  if (!_acceptedPointers.erase(pointer)) resolvePointer(pointer, GestureDisposition::rejected);
}

void DragGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  if (_state == State::possible) {
    resolve(GestureDisposition::rejected);
    if (onCancel) onCancel();
  } else if (_state == State::accepted) {
    // The end velocity is that of the last pointer to leave, cut to the drag's axis, or zero if it
    // has no tracker.
    Offset v = _velocity.contains(pointer) ? along(_velocity[pointer].velocity()) : Offset{};
    if (onEnd) onEnd({v, primary(v)});
  }
  _state = State::ready;
  _velocity.clear();
  _acceptedPointers.clear();
}

}  // namespace ui
