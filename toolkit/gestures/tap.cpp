/*
 * Reports a tap once two things have happened in either order: the pointer has lifted and its
 * arena has been won. _down and _up hold the press in progress, and whichever of
 * handlePrimaryPointer and acceptGesture comes second sends the up through checkUp. The down may
 * go out earlier, at the deadline, and _sentTapDown makes sure it is sent once and that a later
 * loss is followed by a cancel. A lifted tap whose arena is undecided moves to _held when a new
 * press begins.
 */
#include "toolkit/gestures/tap.h"

namespace ui {

TapGestureRecognizer::TapGestureRecognizer(DeviceKinds supportedDevices)
    : PrimaryPointerGestureRecognizer({.deadline = kPressTimeout, .supportedDevices = std::move(supportedDevices)}) {}

// The mask must equal a single button: primary and secondary together make 3 and are refused. A
// button without callbacks is refused as well, so the recogniser does not enter an arena it has no
// use for.
bool TapGestureRecognizer::isPointerAllowed(const PointerEvent& event) const {
  switch (event.buttons) {
    case kPrimaryButton:
      if (!onTapDown && !onTapUp && !onTap && !onTapCancel) return false;
      break;
    case kSecondaryButton:
      if (!onSecondaryTapDown && !onSecondaryTapUp && !onSecondaryTap && !onSecondaryTapCancel) return false;
      break;
    case kTertiaryButton:
      if (!onTertiaryTapDown && !onTertiaryTapUp && !onTertiaryTapCancel) return false;
      break;
    default:
      return false;
  }
  return PrimaryPointerGestureRecognizer::isPointerAllowed(event);
}

void TapGestureRecognizer::addAllowedPointer(const PointerEvent& event) {
  if (state() == GestureRecognizerState::ready) {
    // Both set while the state is ready means that the last press lifted without a verdict. It is
    // stored under its pointer so that the new press can use _down and _up.
    if (_down && _up) {
      _held[_down->pointer] = {*_down, *_up, _sentTapDown};
      reset();
    }
    _down = event;
  }
  // Empty when the current press was already lost but its pointer is still down; a further pointer
  // is then not tracked.
  if (_down) {
    // The slop is measured with the pointer's own precision.
    setPreAcceptSlopTolerance(computeHitSlop(event.kind));
    setPostAcceptSlopTolerance(computeHitSlop(event.kind));
    PrimaryPointerGestureRecognizer::addAllowedPointer(event);
  }
}

void TapGestureRecognizer::handlePrimaryPointer(const PointerEvent& event) {
  if (event.isUp()) {
    _up = event;
    checkUp();
  } else if (event.isCancel()) {
    resolve(GestureDisposition::rejected);
    // Read after resolve, which may itself have sent the cancel and cleared the flag through
    // reset, so that the cancel is not sent twice.
    if (_sentTapDown) checkCancel();
    reset();
  } else if (event.isMove() && _down && event.buttons != _down->buttons) {
    resolve(GestureDisposition::rejected);
    stopTrackingPointer(*primaryPointer());
  }
}

void TapGestureRecognizer::resolve(GestureDisposition disposition) {
  // Giving up after a win, for instance by moving past the slop: the cancel is sent here, and
  // reset empties _down so that a rejectGesture that follows has nothing left to cancel.
  if (_wonArena && disposition == GestureDisposition::rejected) {
    checkCancel();
    reset();
  }
  if (_held.empty()) {
    PrimaryPointerGestureRecognizer::resolve(disposition);
    return;
  }
  // Only the press under way: a held tap keeps its place in its own arena.
  for (int pointer : std::set<int>(trackedPointers())) resolvePointer(pointer, disposition);
}

void TapGestureRecognizer::acceptGesture(int pointer) {
  PrimaryPointerGestureRecognizer::acceptGesture(pointer);
  if (auto it = _held.find(pointer); it != _held.end()) {
    HeldTap held = it->second;
    _held.erase(it);
    // The press may have been stored before its deadline, so the missing down is sent first to
    // keep the pair complete.
    if (!held.sentTapDown) sendDown(held.down);
    sendUp(held.down, held.up);
    return;
  }
  if (pointer == primaryPointer()) {
    // The down goes out before checkUp can send the up. If the pointer has not lifted yet, checkUp
    // does nothing and the up event completes the tap later.
    checkDown();
    _wonArena = true;
    checkUp();
  }
}

void TapGestureRecognizer::rejectGesture(int pointer) {
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  if (auto it = _held.find(pointer); it != _held.end()) {
    HeldTap held = it->second;
    _held.erase(it);
    if (held.sentTapDown) sendCancel(held.down);
    return;
  }
  if (pointer == primaryPointer()) {
    if (_sentTapDown) checkCancel();
    reset();
  }
}

void TapGestureRecognizer::checkDown() {
  if (_sentTapDown || !_down) return;
  _sentTapDown = true;
  sendDown(*_down);
}

void TapGestureRecognizer::checkUp() {
  if (!_wonArena || !_up || !_down) return;
  auto down = *_down;
  auto up = *_up;
  // Reset comes before the callbacks, so they find the recogniser free of this tap; the copies
  // above are needed because it clears both events.
  reset();
  sendUp(down, up);
}

void TapGestureRecognizer::checkCancel() {
  if (_down) sendCancel(*_down);
}

void TapGestureRecognizer::sendDown(const PointerEvent& down) {
  TapDownDetails details{down.position, down.localPosition, down.kind};
  switch (down.buttons) {
    case kPrimaryButton:
      if (onTapDown) onTapDown(details);
      break;
    case kSecondaryButton:
      if (onSecondaryTapDown) onSecondaryTapDown(details);
      break;
    case kTertiaryButton:
      if (onTertiaryTapDown) onTertiaryTapDown(details);
      break;
  }
}

void TapGestureRecognizer::sendUp(const PointerEvent& down, const PointerEvent& up) {
  TapUpDetails details{up.position, up.localPosition, up.kind};
  // The button is taken from the press, so the up goes to the same set of callbacks as its down.
  switch (down.buttons) {
    case kPrimaryButton:
      if (onTapUp) onTapUp(details);
      if (onTap) onTap();
      break;
    case kSecondaryButton:
      if (onSecondaryTapUp) onSecondaryTapUp(details);
      if (onSecondaryTap) onSecondaryTap();
      break;
    case kTertiaryButton:
      if (onTertiaryTapUp) onTertiaryTapUp(details);
      break;
  }
}

void TapGestureRecognizer::sendCancel(const PointerEvent& down) {
  switch (down.buttons) {
    case kPrimaryButton:
      if (onTapCancel) onTapCancel();
      break;
    case kSecondaryButton:
      if (onSecondaryTapCancel) onSecondaryTapCancel();
      break;
    case kTertiaryButton:
      if (onTertiaryTapCancel) onTertiaryTapCancel();
      break;
  }
}

void TapGestureRecognizer::reset() {
  _sentTapDown = false;
  _wonArena = false;
  _up.reset();
  _down.reset();
}

void TransparentTapGestureRecognizer::rejectGesture(int pointer) {
  // Ready means the pointer has already lifted. If _down and _up still hold its tap, acceptGesture
  // reports it as though the arena had been won; during a press the loss is handled as usual.
  if (state() == GestureRecognizerState::ready) {
    acceptGesture(pointer);
  } else {
    TapGestureRecognizer::rejectGesture(pointer);
  }
}

}  // namespace ui
