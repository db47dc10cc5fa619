// Timings and distances that tell gestures apart. Mice are precise, so their slops are small.
#pragma once

#include <chrono>

#include "toolkit/gestures/pointer_data.h"

namespace ui {

using namespace std::chrono_literals;

inline constexpr Duration kPressTimeout = 100ms;
inline constexpr Duration kDoubleTapTimeout = 300ms;
inline constexpr Duration kDoubleTapMinTime = 40ms;
inline constexpr Duration kLongPressTimeout = 500ms;
inline constexpr double kTouchSlop = 18;
inline constexpr double kDoubleTapTouchSlop = kTouchSlop;
inline constexpr double kDoubleTapSlop = 100;  // how far apart the two taps may be
inline constexpr double kPanSlop = kTouchSlop * 2;
inline constexpr double kScaleSlop = kTouchSlop;
inline constexpr double kPrecisePointerHitSlop = 1;
inline constexpr double kPrecisePointerPanSlop = kPrecisePointerHitSlop * 2;

// How far a pointer may move before a press stops being a tap.
inline double computeHitSlop(PointerDeviceKind kind) {
  return kind == PointerDeviceKind::mouse ? kPrecisePointerHitSlop : kTouchSlop;
}
// How far a pointer must move before it drags in any direction.
inline double computePanSlop(PointerDeviceKind kind) {
  return kind == PointerDeviceKind::mouse ? kPrecisePointerPanSlop : kPanSlop;
}
inline double computeScaleSlop(PointerDeviceKind kind) {
  return kind == PointerDeviceKind::mouse ? 0.001 : kScaleSlop;
}

}  // namespace ui
