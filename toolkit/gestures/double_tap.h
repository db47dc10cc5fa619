// Two primary taps close together in time and place. The first tap's arena is held open so that
// a single-tap recogniser learns only after the timeout whether it won.
#pragma once

#include "toolkit/gestures/recognizer.h"
#include "toolkit/gestures/tap.h"

namespace ui {

class DoubleTapGestureRecognizer : public GestureRecognizer {
public:
  explicit DoubleTapGestureRecognizer(DeviceKinds supportedDevices = {});
  ~DoubleTapGestureRecognizer() override;

  std::function<void(const TapDownDetails&)> onDoubleTapDown;  // the second press
  std::function<void()> onDoubleTap;
  std::function<void()> onDoubleTapCancel;

  bool isPointerAllowed(const PointerEvent& event) const override;
  void acceptGesture(int pointer) override { (void)pointer; }
  void rejectGesture(int pointer) override;

protected:
  void addAllowedPointer(const PointerEvent& event) override;

private:
  struct Tracker {
    int pointer;
    GestureArenaEntry entry;
    Offset initialPosition;
    int initialButtons;
    Duration downTime;
  };
  void trackTap(const PointerEvent& event);
  void handleEvent(const PointerEvent& event);
  void reject(Tracker tracker);
  void reset();
  void registerFirstTap(Tracker tracker);
  void registerSecondTap(Tracker tracker);
  void clearTrackers();
  void freeze(const Tracker& tracker);
  void checkCancel();

  std::map<int, Tracker> _trackers;
  std::optional<Tracker> _firstTap;
  TimerId _timer = 0;
};

}  // namespace ui
