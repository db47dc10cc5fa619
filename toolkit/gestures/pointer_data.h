// Pointer input as the host hands it to the engine: raw data in window coordinates (logical
// units). The converter turns it into PointerEvents.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "toolkit/base/clock.h"

namespace ui {

enum class PointerChange { cancel, add, remove, hover, down, move, up, scroll, panZoomStart, panZoomUpdate, panZoomEnd };
enum class PointerDeviceKind { mouse, touch, stylus, invertedStylus, trackpad, unknown };

// Which device kinds something follows; empty follows all.
struct DeviceKinds {
  std::uint32_t mask = 0;
  DeviceKinds() = default;
  DeviceKinds(std::initializer_list<PointerDeviceKind> kinds) {
    for (auto k : kinds) mask |= 1u << static_cast<int>(k);
  }
  bool allows(PointerDeviceKind kind) const { return mask == 0 || (mask & (1u << static_cast<int>(kind))); }
};

// Pressed buttons, as a bit mask.
constexpr int kPrimaryButton = 1 << 0;
constexpr int kSecondaryButton = 1 << 1;
constexpr int kMiddleButton = 1 << 2;
constexpr int kTertiaryButton = kMiddleButton;

struct PointerData {
  PointerChange change = PointerChange::hover;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  int device = 0;  // the physical device
  Duration timeStamp{0};
  double x = 0;  // window position
  double y = 0;
  int buttons = 0;
  double scrollDeltaX = 0;  // scroll: how far to scroll, in logical units
  double scrollDeltaY = 0;
  // scroll: the deltas count a wheel's notches, each a step that the scrolled view sizes.
  bool scrollInNotches = false;
  double panX = 0;  // pan-zoom update: the pan since the start, and the scale
  double panY = 0;
  double scale = 1;
};

}  // namespace ui
