// Tickers call back once per frame while active, with the time since they started; the frames come
// from a FrameScheduler (the window's binding), so tests move animations by pumping frames.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "toolkit/base/clock.h"

namespace ui {

class FrameScheduler {
public:
  using FrameCallback = std::function<void(Duration timestamp)>;
  virtual ~FrameScheduler() = default;
  // Runs `callback` at the start of the next frame; returns an id for cancelling.
  virtual int scheduleFrameCallback(FrameCallback callback) = 0;
  virtual void cancelFrameCallback(int id) = 0;
  // The running frame's timestamp while its callbacks and build run, else nullopt: a ticker started
  // then counts from this frame, not the next.
  virtual std::optional<Duration> currentFrameTimestamp() const = 0;

  // When set, every animation of this window takes no time: it jumps to its end.
  bool animationsDisabled() const { return _animationsDisabled; }
  void setAnimationsDisabled(bool disabled) { _animationsDisabled = disabled; }

private:
  bool _animationsDisabled = false;
};

class Ticker {
public:
  using TickCallback = std::function<void(Duration elapsed)>;
  Ticker(FrameScheduler& scheduler, TickCallback onTick);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  FrameScheduler& scheduler() const { return _scheduler; }
  // The first tick comes with the next frame and reports zero elapsed time.
  void start();
  void stop();
  bool isActive() const { return _active; }
  // A muted ticker keeps its time running but does not call back.
  void setMuted(bool muted);
  bool muted() const { return _muted; }

private:
  void scheduleTick();
  void tick(Duration timestamp);

  FrameScheduler& _scheduler;
  TickCallback _onTick;
  bool _active = false;
  bool _muted = false;
  std::optional<Duration> _startTime;
  int _callbackId = 0;
  // Frame callbacks already taken by a running frame hold this weakly: a ticker destroyed by an
  // earlier callback of the same frame is then skipped.
  std::shared_ptr<Ticker*> _self = std::make_shared<Ticker*>(this);
};

}  // namespace ui
