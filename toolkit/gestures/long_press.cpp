/*
 * Recognises a press that outlasts the deadline set in the constructor; the base class runs the
 * timer and the pre-accept slop. Until didExceedDeadline sets _accepted, a release or cancel
 * rejects the gesture. After that, moves are reported relative to the stored press, and the
 * release gives the end callbacks.
 */
#include "toolkit/gestures/long_press.h"

namespace ui {

LongPressGestureRecognizer::LongPressGestureRecognizer(Duration duration,
                                                       DeviceKinds supportedDevices)
    : PrimaryPointerGestureRecognizer({.deadline = duration,
                                       .postAcceptSlopTolerance = std::nullopt,
                                       .supportedDevices = std::move(supportedDevices)}) {}

bool LongPressGestureRecognizer::isPointerAllowed(const PointerEvent& event) const {
  if (event.buttons != kPrimaryButton) return false;
  if (!onLongPressDown && !onLongPressCancel && !onLongPress && !onLongPressStart && !onLongPressMoveUpdate &&
      !onLongPressUp && !onLongPressEnd) {
    return false;
  }
  return PrimaryPointerGestureRecognizer::isPointerAllowed(event);
}

void LongPressGestureRecognizer::addAllowedPointer(const PointerEvent& event) {
  // Read before the base call, which may change the state; later presses must not replace _down.
  bool first = state() == GestureRecognizerState::ready;
  setPreAcceptSlopTolerance(computeHitSlop(event.kind));
  PrimaryPointerGestureRecognizer::addAllowedPointer(event);
  if (first) {
    _down = event;
    if (onLongPressDown) onLongPressDown({event.position, event.localPosition, event.kind});
  }
}

void LongPressGestureRecognizer::didExceedDeadline() {
  resolve(GestureDisposition::accepted);
  _accepted = true;
  // Called on the base class directly because this class's own acceptGesture does nothing.
  PrimaryPointerGestureRecognizer::acceptGesture(*primaryPointer());
  if (onLongPressStart) onLongPressStart({_down.position, _down.localPosition});
  if (onLongPress) onLongPress();
}

void LongPressGestureRecognizer::handlePrimaryPointer(const PointerEvent& event) {
  if (event.isUp()) {
    if (_accepted) {
      if (onLongPressEnd) onLongPressEnd({event.position, event.localPosition});
      if (onLongPressUp) onLongPressUp();
    } else {
      resolve(GestureDisposition::rejected);  // rejectGesture reports the cancel
    }
    _accepted = false;
  } else if (event.isCancel()) {
    resolve(GestureDisposition::rejected);
    _accepted = false;
  } else if (event.isMove() && _accepted && onLongPressMoveUpdate) {
    onLongPressMoveUpdate({event.position, event.localPosition, event.position - _down.position});
  }
}

void LongPressGestureRecognizer::rejectGesture(int pointer) {
  // Evaluated before the base handles the rejection and changes the state. A cancel is reported
  // just for the primary pointer, and not once the long press has been accepted.
  bool wasPossible = state() == GestureRecognizerState::possible && pointer == primaryPointer() && !_accepted;
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  if (wasPossible && onLongPressCancel) onLongPressCancel();
}

void LongPressGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  _accepted = false;
  PrimaryPointerGestureRecognizer::didStopTrackingLastPointer(pointer);
}

}  // namespace ui
