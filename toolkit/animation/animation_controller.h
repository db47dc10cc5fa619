// Drives a double between two bounds over time, one frame at a time: forward, reverse, to a
// target, or repeating. Each run returns a future that completes when the run reaches its end; a
// run that is stopped or replaced by another never completes its future.
#pragma once

#include <memory>
#include <optional>

#include "toolkit/animation/animation.h"
#include "toolkit/animation/ticker.h"
#include "toolkit/base/future.h"

namespace ui {

struct AnimationControllerProps {
  std::optional<Duration> duration;
  std::optional<Duration> reverseDuration;  // the duration when unset
  std::optional<double> value;              // lowerBound when unset
  double lowerBound = 0;
  double upperBound = 1;
  FrameScheduler* vsync = nullptr;          // needed before the first run
};

struct RepeatOptions {
  std::optional<double> min, max;  // the bounds when unset
  bool reverse = false;            // back and forth instead of restarting at min
  std::optional<Duration> period;  // the duration when unset
};

class AnimationController final : public Animation<double> {
public:
  explicit AnimationController(AnimationControllerProps props = {});
  ~AnimationController() override;

  std::optional<Duration> duration;
  std::optional<Duration> reverseDuration;
  const double lowerBound, upperBound;

  double value() const override { return _value; }
  AnimationStatus status() const override { return _status; }
  // Stops any run, clamps to the bounds and notifies.
  void setValue(double value);
  bool isAnimating() const { return _ticker && _ticker->isActive(); }

  Future<void> forward(std::optional<double> from = std::nullopt);
  Future<void> reverse(std::optional<double> from = std::nullopt);
  Future<void> animateTo(double target, std::optional<Duration> duration = std::nullopt, Curve curve = Curves::linear);
  Future<void> animateBack(double target, std::optional<Duration> duration = std::nullopt,
                           Curve curve = Curves::linear);
  // Runs until stopped; its future completes only when animations are disabled.
  Future<void> repeat(RepeatOptions options = {});
  void stop();
  // Stops and goes back to lowerBound.
  void reset() { setValue(lowerBound); }
  // Stops for good; any further run throws StateError.
  void dispose();
  bool disposed() const { return _disposed; }

  void addListener(const void* key, VoidCallback listener) override { _listeners.addListener(key, std::move(listener)); }
  void removeListener(const void* key) override { _listeners.removeListener(key); }
  void addStatusListener(const void* key, StatusListener listener) override;
  void removeStatusListener(const void* key) override { _statusListeners.removeListener(key); }

private:
  enum class Direction { forward, reverse };
  struct Run {
    double from = 0, to = 0;
    Duration length{0};
    Curve curve;
    bool repeating = false, bounce = false;
    double phase = 0;  // where in its first period a repetition starts
  };
  Future<void> animateInternal(double target, std::optional<Duration> duration, Curve curve, Direction direction);
  Future<void> start(Run run);
  void tick(Duration elapsed);
  void finish();
  void internalSetValue(double value);
  void checkStatus();
  FrameScheduler& scheduler();
  bool zeroTime() const;

  FrameScheduler* _vsync;
  std::unique_ptr<Ticker> _ticker;
  double _value;
  AnimationStatus _status = AnimationStatus::dismissed;
  AnimationStatus _lastReportedStatus = AnimationStatus::dismissed;
  Direction _direction = Direction::forward;
  Run _run;
  std::optional<Completer<void>> _completer;
  ChangeNotifier _listeners;
  ChangeNotifier _statusListeners;
  bool _disposed = false;
};

}  // namespace ui
