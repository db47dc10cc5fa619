/*
 * Turns touches and trackpad pan-zooms into one focal point and one scale, and reports them as
 * start, update and end. Each event first updates the stored pointers and the focal point; then,
 * while the gesture is only possible, the movement is compared with the slops, and once it has
 * started an update is sent. Passing a slop only claims the arenas: onStart waits for
 * acceptGesture. When the last pointer is gone, all of the sequence's measurements are cleared.
 */
#include "toolkit/gestures/scale.h"

#include <cmath>

namespace ui {

void ScaleGestureRecognizer::addAllowedPointer(const PointerEvent& event) {
  startTrackingPointer(event.pointer, event.transform);
  _positions[event.pointer] = event.position;
  _velocity[event.pointer].addPosition(event.timeStamp, event.position);
  _transform = event.transform;
  _kind = event.kind;
  if (_state == State::ready) _state = State::possible;
  restart();
}

void ScaleGestureRecognizer::addAllowedPointerPanZoom(const PointerEvent& event) {
  startTrackingPointer(event.pointer, event.transform);
  _panZooms[event.pointer] = {event.position, {}, 1};
  _transform = event.transform;
  _kind = event.kind;
  if (_state == State::ready) _state = State::possible;
  restart();
}

// A pan-zoom counts as one pointer placed at its origin plus its pan. The local focal point uses
// the transform of the pointer added last.
void ScaleGestureRecognizer::computeFocal() {
  Offset sum;
  for (auto& [p, pos] : _positions) sum += pos;
  for (auto& [p, pz] : _panZooms) sum += pz.origin + pz.pan;
  int n = pointerCount();
  _focal = n ? sum / n : Offset{};
  _localFocal = _transform.transformPoint(_focal);
}

// Mean distance of the touches from _focal, so computeFocal must have run since they last moved.
// Touches at x = 0 and 10 have their focal point at 5 and a span of 5; spread to -5 and 15 the
// span is 10, which doubles the scale.
double ScaleGestureRecognizer::span() const {
  if (_positions.size() < 2) return 0;
  double total = 0;
  for (auto& [p, pos] : _positions) total += (pos - _focal).distance();
  return total / _positions.size();
}

double ScaleGestureRecognizer::scale() const {
  double s = _scaleBase;
  if (_initialSpan > 0) s *= span() / _initialSpan;
  for (auto& [p, pz] : _panZooms) s *= pz.scale;
  return s;
}

void ScaleGestureRecognizer::restart() {
  computeFocal();
  if (_state == State::started) {
    // Keep the scale reached so far; later movement multiplies onto it.
    double reached = _scaleBase;
    if (_initialSpan > 0) reached *= span() / _initialSpan;
    _scaleBase = reached;
  }
  _initialSpan = span();
  // The focal point jumps when a pointer joins or leaves; taking the new one as reference keeps
  // that jump out of the slop test and the next delta.
  _initialFocal = _lastFocal = _focal;
}

void ScaleGestureRecognizer::start() {
  _state = State::started;
  // Movement spent on passing the slop is not reported: if the focal point is at 20 on acceptance
  // and then moves to 23, the first delta is 3.
  _lastFocal = _focal;
  if (onStart) onStart({_focal, _localFocal, pointerCount()});
}

void ScaleGestureRecognizer::handleEvent(const PointerEvent& event) {
  bool changedSet = false;
  switch (event.type) {
    case PointerEventType::move:
      _positions[event.pointer] = event.position;
      _velocity[event.pointer].addPosition(event.timeStamp, event.position);
      break;
    case PointerEventType::panZoomUpdate:
      if (_panZooms.contains(event.pointer)) {
        _panZooms[event.pointer].pan = event.pan;
        _panZooms[event.pointer].scale = event.scale;
      }
      break;
    case PointerEventType::up:
    case PointerEventType::cancel:
      changedSet = _positions.erase(event.pointer) > 0;
      break;
    case PointerEventType::panZoomEnd:
      if (auto it = _panZooms.find(event.pointer); it != _panZooms.end()) {
        // scale() multiplies only the pan-zooms still present, so one that ends leaves its factor
        // in the base: 1 becomes 1.5 after a pan-zoom of 1.5.
        _scaleBase *= it->second.scale;
        _panZooms.erase(it);
        changedSet = true;
      }
      break;
    default:
      break;
  }
  if (changedSet) {
    restart();
  } else {
    computeFocal();
  }
  if (_state == State::possible) {
    double spanDelta = std::abs(span() - _initialSpan);
    double focalDelta = (_focal - _initialFocal).distance();
    // Any one test is enough, so a single touch can win by moving the focal point. For the scale,
    // 1.06 passes and 1.03 does not.
    if (spanDelta > computeScaleSlop(_kind) || focalDelta > computePanSlop(_kind) ||
        std::abs(scale() - 1) > 0.05) {
      resolve(GestureDisposition::accepted);
    }
  } else if (_state == State::started && !changedSet && pointerCount() > 0) {
    Offset delta = _focal - _lastFocal;
    _lastFocal = _focal;
    if (onUpdate) onUpdate({_focal, _localFocal, delta, scale(), pointerCount()});
  }
  stopTrackingIfPointerNoLongerDown(event);
}

void ScaleGestureRecognizer::acceptGesture(int) {
  // Each pointer has its own arena, so this may run several times; only the first win sends
  // onStart.
  if (_state == State::possible) start();
}

void ScaleGestureRecognizer::rejectGesture(int pointer) {
  _positions.erase(pointer);
  _panZooms.erase(pointer);
  stopTrackingPointer(pointer);
}

void ScaleGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  // Still undecided, so the remaining arenas are given up.
  if (_state == State::possible) {
    resolve(GestureDisposition::rejected);
  } else if (_state == State::started) {
    // Lifting removes a touch's position but not its tracker, so the velocity is still available
    // here. Pan-zooms feed no tracker and end with zero.
    Offset v = _velocity.contains(pointer) ? _velocity[pointer].velocity() : Offset{};
    if (onEnd) onEnd({v, 0});
  }
  _state = State::ready;
  _positions.clear();
  _panZooms.clear();
  _velocity.clear();
  _scaleBase = 1;
  _initialSpan = 0;
}

}  // namespace ui
