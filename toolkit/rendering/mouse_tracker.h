// Which mouse regions each mouse is over: after every mouse event (and after frames, when things
// moved under a resting mouse) it hit tests, tells regions the mouse entered or left, and asks
// for the cursor of the deepest region that names one.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "toolkit/gestures/binding.h"
#include "toolkit/services/mouse_cursor.h"

namespace ui {

// A region the mouse tracker looks for on hit-test paths.
class MouseTrackerAnnotation {
public:
  virtual ~MouseTrackerAnnotation() = default;
  // `event` is in the region's coordinates.
  virtual void handleMouseEnter(const PointerEvent& event) { (void)event; }
  virtual void handleMouseExit(const PointerEvent& event) { (void)event; }
  virtual MouseCursor cursor() const { return MouseCursor::defer(); }
};

class MouseTracker {
public:
  // Hooks itself into `binding`'s dispatch, and hit tests through it.
  MouseTracker(GestureBinding& binding, MouseCursorManager& cursors);
  ~MouseTracker();
  MouseTracker(const MouseTracker&) = delete;
  MouseTracker& operator=(const MouseTracker&) = delete;

  void updateWithEvent(const PointerEvent& event, const HitTestResult* result);
  // Checks every mouse again where it rests (after layout changed what lies under it).
  void updateAllDevices();
  bool mouseIsConnected() const { return !_devices.empty(); }
  MouseCursorManager& cursorManager() { return _cursors; }

private:
  struct Region {
    MouseTrackerAnnotation* annotation;
    std::weak_ptr<const void> alive;
    Matrix4 transform;
  };
  struct Device {
    PointerEvent lastEvent;
    std::vector<Region> regions;  // deepest first
  };
  std::vector<Region> regionsOf(const HitTestResult& result) const;
  void update(Device& device, const PointerEvent& event, std::vector<Region> regions);

  GestureBinding& _binding;
  MouseCursorManager& _cursors;
  std::map<int, Device> _devices;
};

}  // namespace ui
