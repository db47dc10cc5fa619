// Foreground time of the window, counted in stretches between lifecycle changes and sent through
// telemetry: every 5 minutes once a minute has gathered, and whatever is left when the window goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/base/logger.h"
#include "app/trace/telemetry.h"
#include "toolkit/base/clock.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/base/subscription.h"
#include "toolkit/engine/window_state.h"

namespace vellora {

class UsageTracker : public Logging {
public:
  static constexpr std::chrono::seconds kFlushPeriod{300};
  static constexpr std::int64_t kMinFlushSeconds = 60;
  // Shorter stretches are noise, longer ones a clock that jumped or a machine left alone.
  static constexpr std::int64_t kMinStretchSeconds = 5;
  static constexpr std::int64_t kMaxStretchSeconds = 86400;

  using Sender = std::function<void(TelemetryEvent event, std::optional<std::string> value)>;

  // `send` defaults to the instance's telemetry.
  explicit UsageTracker(Sender send = {});
  ~UsageTracker() override;

  // From the root view's set-up to its tear-down.
  void start();
  void stop();
  bool started() const { return _started; }

  void didChangeAppLifecycleState(ui::AppLifecycleState state);

  std::int64_t accumulatedSeconds() const { return _accumulatedSeconds; }

private:
  void flush(bool force = false);
  void accumulate();
  ui::Duration now() const;

  Sender _send;
  std::optional<ui::Duration> _segmentStart;
  std::int64_t _accumulatedSeconds = 0;
  ui::EventLoop* _loop = nullptr;
  std::optional<ui::TimerId> _timer;
  ui::Subscription _lifecycle;
  bool _started = false;
};

// The running instance's usage tracker, created on first use.
UsageTracker& usageTracker();

}  // namespace vellora
