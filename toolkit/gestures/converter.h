// Turns the host's raw pointer data into pointer events: gives each press its own pointer id,
// tracks each device's position for deltas, and adds the events the host left out (a device seen
// for the first time is added first; a move without a press is a hover).
#pragma once

#include <map>
#include <vector>

#include "toolkit/gestures/events.h"

namespace ui {

class PointerEventConverter {
public:
  std::vector<PointerEvent> convert(const PointerData& data);

private:
  struct DeviceState {
    int pointer = 0;
    bool down = false;
    Offset position;
    int buttons = 0;
    Offset pan;
  };
  PointerEvent make(PointerEventType type, const PointerData& data, DeviceState& state) const;
  std::map<int, DeviceState> _devices;
  int _nextPointer = 1;
};

}  // namespace ui
