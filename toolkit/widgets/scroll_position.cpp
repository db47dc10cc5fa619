/*
 * Moves a scroll offset and tells others when a scroll starts, moves and ends. Jumps, animation
 * ticks and setPixels all go through moveTo, which opens an activity of its own when none is open,
 * so that a lone jump is heard as a whole scroll. Layout is the exception: applyDimensions sets
 * the range and corrects the offset silently. The controller keeps plain pointers, so a position
 * has to be detached before it is destroyed.
 */
#include "toolkit/widgets/scroll_position.h"

#include <algorithm>

#include "toolkit/base/errors.h"

namespace ui {

ScrollPosition::~ScrollPosition() {
  if (_animation) _animation->dispose();
}

void ScrollPosition::beginActivity() { ++_activities; }

void ScrollPosition::endActivity() {
  // The zero test comes before the decrement, so a surplus call leaves the count at 0. An activity
  // in which nothing moved ends without a word.
  if (_activities == 0 || --_activities > 0 || !_started) return;
  _started = false;
  if (onScrollEnd) onScrollEnd();
}

void ScrollPosition::moveTo(double pixels) {
  if (pixels == _pixels) return;
  const bool own = _activities == 0;
  if (own) beginActivity();
  if (!_started) {
    _started = true;
    if (onScrollStart) onScrollStart();
  }
  double delta = pixels - _pixels;
  _pixels = pixels;
  notifyListeners();
  if (onScrolled) onScrolled(delta);
  if (own) endActivity();
}

void ScrollPosition::endAnimation() {
  if (!_animating) return;
  _animating = false;
  endActivity();
}

void ScrollPosition::setPixels(double pixels) { moveTo(pixels); }

void ScrollPosition::jumpTo(double pixels) {
  if (_animation) _animation->stop();
  // Closes the animation's activity before the move, so that the jump does not count as part of
  // it.
  endAnimation();
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  moveTo(std::clamp(pixels, _min, std::max(_min, _max)));
}

double ScrollPosition::pointerScroll(double delta) {
  double before = _pixels;
  jumpTo(_pixels + delta);
  // The distance covered, not the one asked for: at 90 of 100, a delta of 30 returns 10.
  return _pixels - before;
}

Future<void> ScrollPosition::animateTo(double pixels, Duration duration, Curve curve) {
  double target = std::clamp(pixels, _min, std::max(_min, _max));
  if (!_vsync || duration <= Duration{0} || target == _pixels || _vsync->animationsDisabled()) {
    jumpTo(target);
    return Future<void>::value();
  }
  if (!_animation) {
    _animation = std::make_unique<AnimationController>(AnimationControllerProps{.vsync = _vsync});
    _animation->addStatusListener(this, [this](AnimationStatus status) {
      if (status == AnimationStatus::completed) endAnimation();
    });
  }
  // The old tick listener goes before the value is reset, so the reset cannot move the offset back
  // to that animation's start.
  _animation->removeListener(this);
  endAnimation();
  _animation->setValue(0);
  double from = _pixels;
  _animation->addListener(this, [this, from, target, curve] {
    // The end is the target itself, not a sum that rounding may leave beside it.
    const double t = _animation->value();
    moveTo(t >= 1 ? target : from + (target - from) * curve.transform(t));
  });
  beginActivity();
  _animating = true;
  _animationTarget = target;
  return _animation->animateTo(1, duration);
}

Future<void> ScrollPosition::animateBy(double delta, Duration duration, Curve curve) {
  // At 40 on the way to 100, a delta of 50 aims at 150, not 90; animateTo then clamps it.
  return animateTo((_animating ? _animationTarget : _pixels) + delta, duration, std::move(curve));
}

void ScrollPosition::applyDimensions(double viewport, double minExtent, double maxExtent) {
  bool changed = !_hasDimensions || viewport != _viewport || minExtent != _min || maxExtent != _max;
  _viewport = viewport, _min = minExtent, _max = maxExtent;
  _hasDimensions = true;
  double clamped = std::clamp(_pixels, _min, std::max(_min, _max));
  if (clamped != _pixels) _pixels = clamped;  // corrected during layout; painted in this frame
  if (changed && onDimensionsChanged) onDimensionsChanged();
}

ScrollController::~ScrollController() = default;

ScrollPosition& ScrollController::position() const {
  if (_positions.size() != 1) throw StateError("scroll controller has " + std::to_string(_positions.size()) + " positions");
  return *_positions.front();
}

void ScrollController::jumpTo(double pixels) {
  for (auto* p : _positions) p->jumpTo(pixels);
}

Future<void> ScrollController::animateTo(double pixels, Duration duration, Curve curve) {
  return position().animateTo(pixels, duration, std::move(curve));
}

void ScrollController::attach(ScrollPosition& position) {
  _positions.push_back(&position);
  position.addListener(this, [this] { notifyListeners(); });
}

void ScrollController::detach(ScrollPosition& position) {
  position.removeListener(this);
  _positions.erase(std::remove(_positions.begin(), _positions.end(), &position), _positions.end());
}

PageStorageBucket* PageStorage::maybeOf(BuildContext& context) {
  auto* w = context.getInheritedWidgetOfExactType<PageStorage>();
  return w ? w->bucket : nullptr;
}

}  // namespace ui
