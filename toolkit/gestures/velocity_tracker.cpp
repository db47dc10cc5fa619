#include "toolkit/gestures/drag_details.h"

namespace ui {

namespace {
// Only movement this recent counts; a pointer that paused before lifting has no velocity.
constexpr Duration kHorizon = std::chrono::milliseconds(100);
constexpr Duration kAssumeStopped = std::chrono::milliseconds(40);
}  // namespace

void VelocityTracker::addPosition(Duration time, Offset position) {
  _samples.push_back({time, position});
  std::erase_if(_samples, [&](const Sample& s) { return time - s.time > kHorizon; });
}

Offset VelocityTracker::velocity() const {
  if (_samples.size() < 2) return {};
  const auto& first = _samples.front();
  const auto& last = _samples.back();
  auto span = last.time - first.time;
  if (span <= Duration{0}) return {};
  // The last two samples far apart in time: the pointer rested.
  if (last.time - _samples[_samples.size() - 2].time > kAssumeStopped) return {};
  double seconds = std::chrono::duration<double>(span).count();
  return (last.position - first.position) / seconds;
}

}  // namespace ui
