/*
 * Moves a value between two bounds as a ticker reports elapsed time. The calls that animate work
 * out a direction and a length, stop what was running and hand a run to start(); tick() then turns
 * elapsed time into a value until finish() ends the run, while a repeating run goes on until
 * stopped. Value listeners are told first, then status listeners, and those only when the status
 * differs from the last one reported. Stopping drops the completer without completing it, so only
 * a run that reaches its end completes its future.
 */
#include "toolkit/animation/animation_controller.h"

#include <algorithm>
#include <cmath>

#include "toolkit/base/errors.h"

namespace ui {

AnimationController::AnimationController(AnimationControllerProps p)
    : duration(p.duration), reverseDuration(p.reverseDuration), lowerBound(p.lowerBound), upperBound(p.upperBound),
      _vsync(p.vsync), _value(p.lowerBound) {
  if (!(upperBound >= lowerBound)) throw std::invalid_argument("animation bounds are reversed");
  internalSetValue(p.value.value_or(lowerBound));
  // Counts the initial status as already reported, so listeners hear only of later changes.
  _lastReportedStatus = _status;
}

AnimationController::~AnimationController() {
  _completer.reset();
  _ticker.reset();
}

void AnimationController::internalSetValue(double value) {
  _value = std::clamp(value, lowerBound, upperBound);
  // The lower bound is tested first, so equal bounds give dismissed. Between the bounds the status
  // follows the last direction even when nothing runs: 0.3 of 0 to 1 after forward() reads as
  // forward.
  if (_value == lowerBound) {
    _status = AnimationStatus::dismissed;
  } else if (_value == upperBound) {
    _status = AnimationStatus::completed;
  } else {
    _status = _direction == Direction::forward ? AnimationStatus::forward : AnimationStatus::reverse;
  }
}

void AnimationController::setValue(double value) {
  stop();
  internalSetValue(value);
  _listeners.notifyListeners();
  checkStatus();
}

void AnimationController::addStatusListener(const void* key, StatusListener listener) {
  // The wrapper reads the status when it is called, so if one listener changes it, those called
  // afterwards get the new one.
  _statusListeners.addListener(key, [this, listener = std::move(listener)] { listener(_status); });
}

FrameScheduler& AnimationController::scheduler() {
  if (_disposed) throw StateError("animation controller used after dispose");
  if (!_vsync) throw StateError("an animation controller needs a vsync to run");
  return *_vsync;
}

bool AnimationController::zeroTime() const { return _vsync && _vsync->animationsDisabled(); }

Future<void> AnimationController::forward(std::optional<double> from) {
  // Set before setValue(), which derives the status from it: forward(0.3) after a reverse run
  // would otherwise report reverse first.
  _direction = Direction::forward;
  if (from) setValue(*from);
  return animateInternal(upperBound, std::nullopt, Curves::linear, Direction::forward);
}

Future<void> AnimationController::reverse(std::optional<double> from) {
  _direction = Direction::reverse;
  if (from) setValue(*from);
  return animateInternal(lowerBound, std::nullopt, Curves::linear, Direction::reverse);
}

Future<void> AnimationController::animateTo(double target, std::optional<Duration> d, Curve curve) {
  // The direction is forward even for a target below the value: going from 0.8 to 0.2 still ends
  // as completed.
  return animateInternal(target, d, std::move(curve), Direction::forward);
}

Future<void> AnimationController::animateBack(double target, std::optional<Duration> d, Curve curve) {
  return animateInternal(target, d, std::move(curve), Direction::reverse);
}

Future<void> AnimationController::animateInternal(double target, std::optional<Duration> d, Curve curve,
                                                  Direction direction) {
  scheduler();
  _direction = direction;
  Duration length{0};
  if (!zeroTime()) {
    if (d) {
      length = *d;
    } else {
      auto full = direction == Direction::reverse && reverseDuration ? reverseDuration : duration;
      if (!full) throw StateError("an animation controller needs a duration to run");
      double range = upperBound - lowerBound;
      double remaining = range > 0 ? std::abs(target - _value) / range : 1.0;
      // The full duration is scaled by the distance left, to keep the speed: with 300 for the
      // range 0 to 1, going forward from 0.75 takes 75. A length passed by the caller is used as
      // it is.
      length = Duration(std::llround(double(full->count()) * remaining));
    }
  }
  stop();
  if (length <= Duration{0}) {
    double clamped = std::clamp(target, lowerBound, upperBound);
    if (clamped != _value) {
      _value = clamped;
      _listeners.notifyListeners();
    }
    // The status comes from the direction, not the value, so a jump forward to 0.5 also counts as
    // completed.
    _status = direction == Direction::forward ? AnimationStatus::completed : AnimationStatus::dismissed;
    checkStatus();
    return Future<void>::value();
  }
  return start({.from = _value, .to = std::clamp(target, lowerBound, upperBound), .length = length, .curve = curve});
}

Future<void> AnimationController::repeat(RepeatOptions options) {
  scheduler();
  double min = options.min.value_or(lowerBound), max = options.max.value_or(upperBound);
  if (!(max >= min)) throw std::invalid_argument("repeat range is reversed");
  auto period = options.period ? options.period : duration;
  if (!period && !zeroTime()) throw StateError("an animation controller needs a period to repeat");
  _direction = Direction::forward;
  // The order matters: the period may be absent when animations are disabled, and is then not
  // dereferenced.
  if (zeroTime() || *period <= Duration{0}) {
    stop();
    internalSetValue(max);
    _listeners.notifyListeners();
    checkStatus();
    return Future<void>::value();
  }
  // Starts the cycle where the value stands, so 0.25 of 0 to 1 goes on from there instead of
  // jumping to the minimum. An empty range would divide by zero.
  double phase = max > min ? (std::clamp(_value, min, max) - min) / (max - min) : 0;
  stop();
  return start({.from = min, .to = max, .length = *period, .repeating = true, .bounce = options.reverse, .phase = phase});
}

Future<void> AnimationController::start(Run run) {
  _run = std::move(run);
  if (!_ticker) _ticker = std::make_unique<Ticker>(scheduler(), [this](Duration elapsed) { tick(elapsed); });
  _completer.emplace();
  // Taken before checkStatus(), because a status listener may call stop(), which resets the
  // completer.
  Future<void> future = _completer->future();
  _ticker->start();
  _status = _direction == Direction::forward ? AnimationStatus::forward : AnimationStatus::reverse;
  checkStatus();
  return future;
}

void AnimationController::tick(Duration elapsed) {
  double t = double(elapsed.count()) / double(_run.length.count());
  if (_run.repeating) {
    t += _run.phase;
    double cycle = std::floor(t), frac = t - cycle;
    // Odd cycles run backwards when bouncing. With phase 0.25, length 200 and elapsed 300, t is
    // 1.75: cycle 1, fraction 0.75, so a range of 0 to 1 gives 0.25, or 0.75 without the bounce.
    bool backwards = _run.bounce && std::fmod(cycle, 2.0) == 1.0;
    _value = backwards ? _run.to - (_run.to - _run.from) * frac : _run.from + (_run.to - _run.from) * frac;
    auto want = backwards ? Direction::reverse : Direction::forward;
    if (want != _direction) {
      _direction = want;
      _status = want == Direction::forward ? AnimationStatus::forward : AnimationStatus::reverse;
    }
    _listeners.notifyListeners();
    checkStatus();
    return;
  }
  if (t >= 1) {
    finish();
    return;
  }
  _value = _run.from + (_run.to - _run.from) * _run.curve.transform(t);
  _listeners.notifyListeners();
}

void AnimationController::finish() {
  _value = _run.to;
  _status = _direction == Direction::forward ? AnimationStatus::completed : AnimationStatus::dismissed;
  _ticker->stop();
  // Moved out before listeners run, since one may start a new run with its own completer; this way
  // the finished run's future completes and the new one is left alone.
  auto completer = std::move(_completer);
  _completer.reset();
  _listeners.notifyListeners();
  checkStatus();
  if (completer) completer->complete();
}

// Leaves value and status as they are and tells nobody, so a run halted at 0.4 still reads as
// forward or reverse.
void AnimationController::stop() {
  if (_ticker) _ticker->stop();
  _completer.reset();
}

void AnimationController::dispose() {
  if (_disposed) return;
  stop();
  _ticker.reset();
  _disposed = true;
  _listeners.dispose();
  _statusListeners.dispose();
}

void AnimationController::checkStatus() {
  if (_status == _lastReportedStatus) return;
  // Stored before notifying, so a listener that causes another check does not get the same status
  // reported again.
  _lastReportedStatus = _status;
  _statusListeners.notifyListeners();
}

}  // namespace ui
