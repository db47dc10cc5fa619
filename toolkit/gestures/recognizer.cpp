/*
 * Connects recognisers to the event loop, the pointer router and the gesture arena. An allowed
 * pointer gets a route and an arena entry together, but the two end separately: tracking stops
 * when the pointer lifts, while the arena entry stays until it is resolved. The primary-pointer
 * recogniser adds a state on top, going from ready to possible on the first press, to defunct when
 * that press is lost, and back to ready once no pointer is tracked.
 */
#include "toolkit/gestures/recognizer.h"

namespace ui {

GestureRecognizer::GestureRecognizer(DeviceKinds supportedDevices)
    : _binding(&GestureBinding::of()), _loop(&EventLoop::require()), _supportedDevices(std::move(supportedDevices)) {}

GestureRecognizer::~GestureRecognizer() {
  *_alive = false;
  for (auto id : _timers) _loop->cancelTimer(id);
}

void GestureRecognizer::addPointer(const PointerEvent& event) {
  _pointerKinds[event.pointer] = event.kind;
  if (isPointerAllowed(event)) {
    addAllowedPointer(event);
  } else {
    handleNonAllowedPointer(event);
  }
}

void GestureRecognizer::addPointerPanZoom(const PointerEvent& event) {
  _pointerKinds[event.pointer] = event.kind;
  if (_supportedDevices.allows(event.kind)) addAllowedPointerPanZoom(event);
}

bool GestureRecognizer::isPointerAllowed(const PointerEvent& event) const {
  return _supportedDevices.allows(event.kind);
}

PointerDeviceKind GestureRecognizer::kindForPointer(int pointer) const {
  auto it = _pointerKinds.find(pointer);
  return it == _pointerKinds.end() ? PointerDeviceKind::unknown : it->second;
}

TimerId GestureRecognizer::startTimer(Duration delay, std::function<void()> fn) {
  // The id is known only after addTimer returns, so the callback reads it through this shared
  // holder to take itself off _timers.
  auto holder = std::make_shared<TimerId>(0);
  TimerId id = _loop->addTimer(delay, [this, fn = std::move(fn), holder, alive = std::weak_ptr<bool>(_alive)] {
    // The callback holds only a weak reference, so once the recogniser is destroyed it returns
    // here before touching any member.
    if (!alive.lock()) return;
    _timers.erase(*holder);
    fn();
  });
  *holder = id;
  _timers.insert(id);
  return id;
}

// Zeroes the caller's id, so stopping the same timer twice does nothing the second time.
void GestureRecognizer::stopTimer(TimerId& id) {
  if (!id) return;
  _loop->cancelTimer(id);
  _timers.erase(id);
  id = 0;
}

OneSequenceGestureRecognizer::~OneSequenceGestureRecognizer() {
  for (int pointer : _tracked) binding().pointerRouter().removeRoute(pointer, this);
  for (auto& [pointer, entry] : _entries) binding().gestureArena().remove(pointer, this);
}

void OneSequenceGestureRecognizer::resolve(GestureDisposition disposition) {
  // Moved out first, so that a nested resolve finds no entries and cannot change the map this loop
  // walks.
  auto entries = std::move(_entries);
  _entries.clear();
  for (auto& [pointer, entry] : entries) entry.resolve(disposition);
}

void OneSequenceGestureRecognizer::resolvePointer(int pointer, GestureDisposition disposition) {
  auto it = _entries.find(pointer);
  if (it == _entries.end()) return;
  auto entry = it->second;
  _entries.erase(it);
  entry.resolve(disposition);
}

void OneSequenceGestureRecognizer::startTrackingPointer(int pointer, const Matrix4& transform) {
  binding().pointerRouter().addRoute(pointer, this, [this](const PointerEvent& e) { handleEvent(e); }, transform);
  _tracked.insert(pointer);
  _entries[pointer] = binding().gestureArena().add(pointer, this);
}

// Leaves the arena entry in place: a recogniser can still win or lose a pointer that has already
// lifted. The hook runs only when the set becomes empty, and a pointer that is not tracked is
// ignored.
void OneSequenceGestureRecognizer::stopTrackingPointer(int pointer) {
  if (!_tracked.contains(pointer)) return;
  binding().pointerRouter().removeRoute(pointer, this);
  _tracked.erase(pointer);
  if (_tracked.empty()) didStopTrackingLastPointer(pointer);
}

void OneSequenceGestureRecognizer::stopTrackingIfPointerNoLongerDown(const PointerEvent& event) {
  if (event.endsSequence()) stopTrackingPointer(event.pointer);
}

// The base is initialised before _config, so the device kinds are read before config is moved
// from.
PrimaryPointerGestureRecognizer::PrimaryPointerGestureRecognizer(Config config)
    : OneSequenceGestureRecognizer(config.supportedDevices), _config(std::move(config)) {}

PrimaryPointerGestureRecognizer::~PrimaryPointerGestureRecognizer() { stopTimer(_timer); }

void PrimaryPointerGestureRecognizer::addAllowedPointer(const PointerEvent& event) {
  startTrackingPointer(event.pointer, event.transform);
  // Later pointers are tracked too, but only the one that finds the state ready becomes primary
  // and starts the deadline.
  if (_state != GestureRecognizerState::ready) return;
  _state = GestureRecognizerState::possible;
  _primaryPointer = event.pointer;
  _initialGlobal = event.position;
  _initialLocal = event.localPosition;
  if (_config.deadline) {
    _timer = startTimer(*_config.deadline, [this] {
      // The timer has fired, so its id is dropped before the subclass acts.
      _timer = 0;
      didExceedDeadline();
    });
  }
}

void PrimaryPointerGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (_state == GestureRecognizerState::possible && event.pointer == _primaryPointer) {
    // Straight distance from the press, not the length of the path. Which tolerance applies
    // depends on whether the arena has been won, and an empty one sets no limit. With a tolerance
    // of 10, a move ending 10 away is still handled, while one at 10.5 rejects the gesture.
    double moved = (event.position - _initialGlobal).distance();
    bool prePast = !_gestureAccepted && _config.preAcceptSlopTolerance && moved > *_config.preAcceptSlopTolerance;
    bool postPast = _gestureAccepted && _config.postAcceptSlopTolerance && moved > *_config.postAcceptSlopTolerance;
    if (event.isMove() && (prePast || postPast)) {
      resolve(GestureDisposition::rejected);
      stopTrackingPointer(*_primaryPointer);
    } else {
      handlePrimaryPointer(event);
    }
  }
  // Comes last, because stopping the last pointer sets the state back to ready, and the final
  // event would then not reach handlePrimaryPointer.
  stopTrackingIfPointerNoLongerDown(event);
}

void PrimaryPointerGestureRecognizer::acceptGesture(int pointer) {
  if (pointer == _primaryPointer) {
    stopTimer(_timer);
    _gestureAccepted = true;
  }
}

void PrimaryPointerGestureRecognizer::rejectGesture(int pointer) {
  if (pointer == _primaryPointer && _state == GestureRecognizerState::possible) {
    stopTimer(_timer);
    _state = GestureRecognizerState::defunct;
  }
}

// _primaryPointer keeps its value, so a subclass can still match an arena verdict that arrives
// after the pointer lifted.
void PrimaryPointerGestureRecognizer::didStopTrackingLastPointer(int) {
  stopTimer(_timer);
  _state = GestureRecognizerState::ready;
  _gestureAccepted = false;
}

}  // namespace ui
