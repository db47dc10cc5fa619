/*
 * Pairs two taps into one gesture by moving a tracker per pressed pointer through three stages:
 * pressed, waiting as _firstTap, and paired. A press gets a route and an arena entry; its release
 * makes it the first tap, which holds its arena and starts the timeout, or completes the pair.
 * Movement, cancellation, a lost arena or the timeout leads through reject and reset, which call
 * each other and depend on trackers being erased and _firstTap being emptied before they do so.
 */
#include "toolkit/gestures/double_tap.h"

namespace ui {

DoubleTapGestureRecognizer::DoubleTapGestureRecognizer(DeviceKinds supportedDevices)
    : GestureRecognizer(std::move(supportedDevices)) {}

DoubleTapGestureRecognizer::~DoubleTapGestureRecognizer() {
  stopTimer(_timer);
  for (auto& [pointer, tracker] : _trackers) {
    binding().pointerRouter().removeRoute(pointer, this);
    binding().gestureArena().remove(pointer, this);
  }
  if (_firstTap) {
    binding().gestureArena().remove(_firstTap->pointer, this);
    binding().gestureArena().release(_firstTap->pointer);
  }
}

// The button and callback check applies just to a first press. While a first tap waits, a press
// with other buttons must still reach addAllowedPointer, which settles that tap.
bool DoubleTapGestureRecognizer::isPointerAllowed(const PointerEvent& event) const {
  if (!_firstTap && (event.buttons != kPrimaryButton || (!onDoubleTapDown && !onDoubleTap && !onDoubleTapCancel))) {
    return false;
  }
  return GestureRecognizer::isPointerAllowed(event);
}

void DoubleTapGestureRecognizer::addAllowedPointer(const PointerEvent& event) {
  if (_firstTap) {
    bool tooFar = (event.position - _firstTap->initialPosition).distance() > kDoubleTapSlop;
    bool tooSoon = event.timeStamp - _firstTap->downTime < kDoubleTapMinTime;
    if (tooFar || tooSoon || event.buttons != _firstTap->initialButtons) {
      // No pair: the first tap is decided now (a tap recogniser reports it before this press),
      // and this press may begin a pair of its own.
      reset();
      if (isPointerAllowed(event)) trackTap(event);
      return;
    }
    if (onDoubleTapDown) onDoubleTapDown({event.position, event.localPosition, event.kind});
  }
  trackTap(event);
}

void DoubleTapGestureRecognizer::trackTap(const PointerEvent& event) {
  // The timeout limits the gap between taps, so it stops once the second press is down.
  stopTimer(_timer);
  Tracker tracker{event.pointer, binding().gestureArena().add(event.pointer, this), event.position, event.buttons,
                  event.timeStamp};
  _trackers[event.pointer] = tracker;
  binding().pointerRouter().addRoute(event.pointer, this, [this](const PointerEvent& e) { handleEvent(e); },
                                     event.transform);
}

void DoubleTapGestureRecognizer::handleEvent(const PointerEvent& event) {
  auto it = _trackers.find(event.pointer);
  if (it == _trackers.end()) return;
  // A copy, because the calls below erase the map entry.
  Tracker tracker = it->second;
  if (event.isUp()) {
    if (!_firstTap) {
      registerFirstTap(tracker);
    } else {
      registerSecondTap(tracker);
    }
  } else if (event.isMove()) {
    if ((event.position - tracker.initialPosition).distance() > kDoubleTapTouchSlop) reject(tracker);
  } else if (event.isCancel()) {
    reject(tracker);
  }
}

void DoubleTapGestureRecognizer::rejectGesture(int pointer) {
  auto it = _trackers.find(pointer);
  if (it != _trackers.end()) {
    reject(it->second);
  } else if (_firstTap && _firstTap->pointer == pointer) {
    reject(*_firstTap);
  }
}

// Takes the tracker by value since callers pass map elements that the first line erases. Losing
// the first tap resets everything; losing a second press reports a cancel, and resets once no
// press is left.
void DoubleTapGestureRecognizer::reject(Tracker tracker) {
  _trackers.erase(tracker.pointer);
  tracker.entry.resolve(GestureDisposition::rejected);
  freeze(tracker);
  if (_firstTap) {
    if (tracker.pointer == _firstTap->pointer) {
      reset();
    } else {
      checkCancel();
      if (_trackers.empty()) reset();
    }
  }
}

void DoubleTapGestureRecognizer::reset() {
  stopTimer(_timer);
  if (_firstTap) {
    if (!_trackers.empty()) checkCancel();
    Tracker first = *_firstTap;
    // Emptied before reject, which would otherwise see the first tap and call reset again. The
    // hold goes last, after this recogniser has given up its entry.
    _firstTap.reset();
    reject(first);
    binding().gestureArena().release(first.pointer);
  }
  clearTrackers();
}

void DoubleTapGestureRecognizer::registerFirstTap(Tracker tracker) {
  _timer = startTimer(kDoubleTapTimeout, [this] {
    _timer = 0;
    reset();
  });
  binding().gestureArena().hold(tracker.pointer);
  freeze(tracker);
  _trackers.erase(tracker.pointer);
  // Other pressed pointers are dropped while _firstTap is still empty, so reject neither reports a
  // cancel nor resets.
  clearTrackers();
  _firstTap = tracker;
}

void DoubleTapGestureRecognizer::registerSecondTap(Tracker tracker) {
  auto first = *_firstTap;
  first.entry.resolve(GestureDisposition::accepted);
  tracker.entry.resolve(GestureDisposition::accepted);
  freeze(tracker);
  // Erased before reset, which would otherwise report a cancel for the press that completed the
  // pair.
  _trackers.erase(tracker.pointer);
  if (onDoubleTap) onDoubleTap();
  reset();
}

void DoubleTapGestureRecognizer::clearTrackers() {
  // Iterates over a copy because reject erases from _trackers.
  auto trackers = _trackers;
  for (auto& [pointer, tracker] : trackers) reject(tracker);
}

// Ends event delivery but leaves the arena entry, so a waiting first tap can still win or lose.
void DoubleTapGestureRecognizer::freeze(const Tracker& tracker) {
  binding().pointerRouter().removeRoute(tracker.pointer, this);
}

void DoubleTapGestureRecognizer::checkCancel() {
  if (onDoubleTapCancel) onDoubleTapCancel();
}

}  // namespace ui
