/*
 * Turns one-shot frame callbacks into a steady tick: each tick books the next frame before it
 * calls back, until stop cancels the booked one. _callbackId is 0 while nothing is booked.
 */
#include "toolkit/animation/ticker.h"

#include "toolkit/base/errors.h"

namespace ui {

Ticker::Ticker(FrameScheduler& scheduler, TickCallback onTick) : _scheduler(scheduler), _onTick(std::move(onTick)) {}

Ticker::~Ticker() { stop(); }

void Ticker::start() {
  if (_active) throw StateError("ticker already started");
  _active = true;
  _startTime = _scheduler.currentFrameTimestamp();
  scheduleTick();
}

void Ticker::stop() {
  if (!_active) return;
  _active = false;
  _startTime.reset();
  if (_callbackId) _scheduler.cancelFrameCallback(_callbackId);
  _callbackId = 0;
}

void Ticker::setMuted(bool muted) { _muted = muted; }

void Ticker::scheduleTick() {
  _callbackId = _scheduler.scheduleFrameCallback([weak = std::weak_ptr<Ticker*>(_self)](Duration timestamp) {
    if (auto self = weak.lock()) (*self)->tick(timestamp);
  });
}

void Ticker::tick(Duration timestamp) {
  _callbackId = 0;
  if (!_active) return;
  // Set here when start was called outside a frame: with frames at 100 and 116 ms the callback
  // gets 0, then 16 ms.
  if (!_startTime) _startTime = timestamp;
  // Scheduled first: the callback may stop the ticker, which cancels it again.
  scheduleTick();
  if (!_muted) _onTick(timestamp - *_startTime);
}

}  // namespace ui
