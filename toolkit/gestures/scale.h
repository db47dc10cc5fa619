// Pinch and pan with two or more touches, or a trackpad's pan-zoom: a focal point (the average of
// the pointers) and a scale (how far the pointers spread, relative to the start).
#pragma once

#include "toolkit/gestures/drag_details.h"
#include "toolkit/gestures/recognizer.h"

namespace ui {

struct ScaleStartDetails {
  Offset focalPoint;
  Offset localFocalPoint;
  int pointerCount = 0;
};
struct ScaleUpdateDetails {
  Offset focalPoint;
  Offset localFocalPoint;
  Offset focalPointDelta;
  double scale = 1;
  int pointerCount = 0;
};
struct ScaleEndDetails {
  Offset velocity;
  int pointerCount = 0;
};

class ScaleGestureRecognizer : public OneSequenceGestureRecognizer {
public:
  explicit ScaleGestureRecognizer(DeviceKinds devices = {})
      : OneSequenceGestureRecognizer(std::move(devices)) {}

  std::function<void(const ScaleStartDetails&)> onStart;
  std::function<void(const ScaleUpdateDetails&)> onUpdate;
  std::function<void(const ScaleEndDetails&)> onEnd;

  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

protected:
  void addAllowedPointer(const PointerEvent& event) override;
  void addAllowedPointerPanZoom(const PointerEvent& event) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;

private:
  enum class State { ready, possible, started };
  struct PanZoom {
    Offset origin;
    Offset pan;
    double scale = 1;
  };
  int pointerCount() const { return static_cast<int>(_positions.size() + _panZooms.size()); }
  void computeFocal();
  double span() const;
  double scale() const;
  // The set of pointers changed: measure from here on, so that the scale does not jump.
  void restart();
  void start();

  State _state = State::ready;
  std::map<int, Offset> _positions;
  std::map<int, PanZoom> _panZooms;
  std::map<int, VelocityTracker> _velocity;
  Offset _focal;
  Offset _localFocal;
  Offset _initialFocal;
  Offset _lastFocal;
  double _initialSpan = 0;
  double _scaleBase = 1;  // the scale reached before the last restart
  Matrix4 _transform;
  PointerDeviceKind _kind = PointerDeviceKind::touch;
};

}  // namespace ui
