// A primary press held still for the long-press time; afterwards the pointer may move freely.
#pragma once

#include "toolkit/gestures/recognizer.h"
#include "toolkit/gestures/tap.h"

namespace ui {

// Carries the position of the original press, not where the pointer is when the deadline passes.
struct LongPressStartDetails {
  Offset globalPosition;
  Offset localPosition;
};
struct LongPressMoveUpdateDetails {
  Offset globalPosition;
  Offset localPosition;
  // Window-coordinate distance from the press: pressed at (10, 10) and now at (14, 13) gives (4,
  // 3).
  Offset offsetFromOrigin;
};
struct LongPressEndDetails {
  Offset globalPosition;
  Offset localPosition;
};

class LongPressGestureRecognizer : public PrimaryPointerGestureRecognizer {
public:
  explicit LongPressGestureRecognizer(Duration duration = kLongPressTimeout,
                                      DeviceKinds supportedDevices = {});

  // Called at the press itself, before it is known whether it will last.
  std::function<void(const TapDownDetails&)> onLongPressDown;
  std::function<void()> onLongPressCancel;
  std::function<void()> onLongPress;
  // Called at the deadline, just before onLongPress.
  std::function<void(const LongPressStartDetails&)> onLongPressStart;
  std::function<void(const LongPressMoveUpdateDetails&)> onLongPressMoveUpdate;
  std::function<void()> onLongPressUp;
  // Called on release of an accepted press, just before onLongPressUp.
  std::function<void(const LongPressEndDetails&)> onLongPressEnd;

  bool isPointerAllowed(const PointerEvent& event) const override;
  void acceptGesture(int pointer) override { (void)pointer; }  // wins only by its deadline
  void rejectGesture(int pointer) override;

protected:
  void addAllowedPointer(const PointerEvent& event) override;
  void handlePrimaryPointer(const PointerEvent& event) override;
  void didExceedDeadline() override;
  void didStopTrackingLastPointer(int pointer) override;

private:
  // True from the deadline until the press ends; it decides whether a release means an end or a
  // rejection.
  bool _accepted = false;
  PointerEvent _down;
};

}  // namespace ui
