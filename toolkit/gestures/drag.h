// Drags along both axes (pan) or one (horizontal, vertical). A press becomes a drag once it has
// moved past the slop for its device; until then other recognisers (taps) may still win.
#pragma once

#include "toolkit/gestures/drag_details.h"
#include "toolkit/gestures/recognizer.h"

namespace ui {

enum class DragStartBehavior {
  down,   // the drag starts where the pointer went down; the slop arrives as the first update
  start,  // the drag starts where the slop was passed
};

class DragGestureRecognizer : public OneSequenceGestureRecognizer {
public:
  enum class Axis { both, horizontal, vertical };
  explicit DragGestureRecognizer(Axis axis, DeviceKinds supportedDevices = {});

  DragStartBehavior dragStartBehavior = DragStartBehavior::start;
  std::function<void(const DragDownDetails&)> onDown;
  std::function<void(const DragStartDetails&)> onStart;
  std::function<void(const DragUpdateDetails&)> onUpdate;
  std::function<void(const DragEndDetails&)> onEnd;
  std::function<void()> onCancel;

  bool isPointerAllowed(const PointerEvent& event) const override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override { giveUpPointer(pointer); }

protected:
  void addAllowedPointer(const PointerEvent& event) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;

private:
  enum class State { ready, possible, accepted };
  Offset along(Offset delta) const;
  std::optional<double> primary(Offset v) const;
  bool pastSlop(PointerDeviceKind kind) const;
  void giveUpPointer(int pointer);
  void sendUpdate(Offset delta, Offset global, Offset local, Duration time);

  Axis _axis;
  State _state = State::ready;
  Offset _initialGlobal;
  Offset _initialLocal;
  int _initialButtons = 0;
  Offset _pendingDelta;
  double _distanceMoved = 0;
  Offset _lastGlobal;
  Offset _lastLocal;
  Duration _lastTime{0};
  PointerDeviceKind _kind = PointerDeviceKind::unknown;
  std::set<int> _acceptedPointers;
  std::map<int, VelocityTracker> _velocity;
  std::optional<int> _lastPointer;
};

class PanGestureRecognizer : public DragGestureRecognizer {
public:
  explicit PanGestureRecognizer(DeviceKinds devices = {})
      : DragGestureRecognizer(Axis::both, std::move(devices)) {}
};
class HorizontalDragGestureRecognizer : public DragGestureRecognizer {
public:
  explicit HorizontalDragGestureRecognizer(DeviceKinds devices = {})
      : DragGestureRecognizer(Axis::horizontal, std::move(devices)) {}
};
class VerticalDragGestureRecognizer : public DragGestureRecognizer {
public:
  explicit VerticalDragGestureRecognizer(DeviceKinds devices = {})
      : DragGestureRecognizer(Axis::vertical, std::move(devices)) {}
};

}  // namespace ui
