// Drags of several pointers at once, each with its own Drag. The immediate kind claims a pointer
// as soon as it moves past the hit slop, and wins at pointer-down when no other recogniser wants
// the pointer: a divider or an item starts to follow the pointer without a slop.
#pragma once

#include <memory>

#include "toolkit/gestures/drag_details.h"
#include "toolkit/gestures/recognizer.h"

namespace ui {

// One pointer's drag, as the start callback hands it out.
class Drag {
public:
  virtual ~Drag() = default;
  virtual void update(const DragUpdateDetails& details) { (void)details; }
  virtual void end(const DragEndDetails& details) { (void)details; }
  virtual void cancel() {}
};

class ImmediateMultiDragGestureRecognizer : public GestureRecognizer {
public:
  explicit ImmediateMultiDragGestureRecognizer(DeviceKinds devices = {})
      : GestureRecognizer(std::move(devices)) {}
  ~ImmediateMultiDragGestureRecognizer() override;

  // Given the pointer's window position at the start; returns the drag to feed, or null to let
  // the pointer go.
  std::function<std::shared_ptr<Drag>(Offset globalPosition)> onStart;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;
  int activePointerCount() const { return static_cast<int>(_pointers.size()); }

protected:
  void addAllowedPointer(const PointerEvent& event) override;

private:
  struct PointerState {
    Offset initialPosition;
    Offset pendingDelta;
    bool resolved = false;
    GestureArenaEntry entry;
    std::shared_ptr<Drag> drag;
    VelocityTracker velocity;
    PointerDeviceKind kind;
    Offset lastLocal;
  };
  void handleEvent(const PointerEvent& event);
  void removeState(int pointer);

  std::map<int, PointerState> _pointers;
};

}  // namespace ui
