/*
 * Adds up foreground stretches and reports them in whole seconds through a replaceable sender.
 * start opens a stretch and a repeating timer, lifecycle changes close or reopen stretches, and
 * stop sends the remainder. _segmentStart is set only while a stretch is running.
 */
#include "app/trace/usage_tracker.h"

#include "app/base/app_context.h"
#include "toolkit/engine/platform_dispatcher.h"

namespace vellora {

UsageTracker& usageTracker() { return appContext().usageTracker(); }

UsageTracker::UsageTracker(Sender send) : _send(std::move(send)) {
  if (!_send) {
    _send = [](TelemetryEvent event, std::optional<std::string> value) {
      telemetry().send(event, std::nullopt, std::move(value));
    };
  }
}

UsageTracker::~UsageTracker() {
  // The timer's callback holds this, so it must not outlive the tracker.
  if (_timer && _loop) _loop->cancelTimer(*_timer);
}

ui::Duration UsageTracker::now() const { return _loop ? _loop->now() : ui::EventLoop::require().now(); }

void UsageTracker::start() {
  if (_started) return;
  _started = true;
  _loop = &ui::EventLoop::require();
  if (ui::PlatformDispatcher* dispatcher = ui::PlatformDispatcher::maybeOf()) {
    auto& lifecycle = dispatcher->lifecycleState();
    _lifecycle = lifecycle.listen([this, &lifecycle] {
      if (lifecycle.value()) didChangeAppLifecycleState(*lifecycle.value());
    });
  }
  _segmentStart = now();
  _send(TelemetryEvent::appLaunched, std::nullopt);
  _timer = _loop->addTimer(kFlushPeriod, [this] { flush(); }, kFlushPeriod);
}

void UsageTracker::stop() {
  if (!_started) return;
  _started = false;
  if (_timer) _loop->cancelTimer(*_timer);
  _timer.reset();
  _lifecycle.cancel();
  // Closes the stretch first, so the forced flush does not open a new one.
  accumulate();
  flush(true);
}

void UsageTracker::didChangeAppLifecycleState(ui::AppLifecycleState state) {
  if (state == ui::AppLifecycleState::resumed) {
    // A repeated resume must not restart a running stretch, which would lose its time.
    if (!_segmentStart) _segmentStart = now();
    return;
  }
  accumulate();
  flush(state == ui::AppLifecycleState::detached);
}

void UsageTracker::flush(bool force) {
  if (_segmentStart) {
    accumulate();
    // Reopens the stretch so counting continues. A total of 40 seconds is kept for a later flush
    // unless forced.
    _segmentStart = now();
  }
  if (_accumulatedSeconds <= 0) return;
  if (!force && _accumulatedSeconds < kMinFlushSeconds) return;
  const std::int64_t seconds = _accumulatedSeconds;
  _accumulatedSeconds = 0;
  _send(TelemetryEvent::usageTime, std::to_string(seconds));
}

void UsageTracker::accumulate() {
  if (!_segmentStart) return;
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now() - *_segmentStart).count();
  _segmentStart.reset();
  // A stretch of 4 seconds or of a full day is dropped entirely, not clamped.
  if (seconds >= kMinStretchSeconds && seconds < kMaxStretchSeconds) _accumulatedSeconds += seconds;
}

}  // namespace vellora
