// Taps with the primary, secondary or middle button: down (after a short delay, or at once when
// the recogniser wins), then up or cancel. A press that moves past the slop is not a tap.
#pragma once

#include "toolkit/gestures/recognizer.h"

namespace ui {

struct TapDownDetails {
  Offset globalPosition;
  Offset localPosition;
  PointerDeviceKind kind = PointerDeviceKind::unknown;
};

struct TapUpDetails {
  Offset globalPosition;
  Offset localPosition;
  PointerDeviceKind kind = PointerDeviceKind::unknown;
};

class TapGestureRecognizer : public PrimaryPointerGestureRecognizer {
public:
  explicit TapGestureRecognizer(DeviceKinds supportedDevices = {});

  std::function<void(const TapDownDetails&)> onTapDown;
  std::function<void(const TapUpDetails&)> onTapUp;
  std::function<void()> onTap;
  std::function<void()> onTapCancel;
  std::function<void(const TapDownDetails&)> onSecondaryTapDown;
  std::function<void(const TapUpDetails&)> onSecondaryTapUp;
  std::function<void()> onSecondaryTap;
  std::function<void()> onSecondaryTapCancel;
  std::function<void(const TapDownDetails&)> onTertiaryTapDown;
  std::function<void(const TapUpDetails&)> onTertiaryTapUp;
  std::function<void()> onTertiaryTapCancel;

  bool isPointerAllowed(const PointerEvent& event) const override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

protected:
  void addAllowedPointer(const PointerEvent& event) override;
  void handlePrimaryPointer(const PointerEvent& event) override;
  void didExceedDeadline() override { checkDown(); }
  void resolve(GestureDisposition disposition) override;

private:
  // A finished tap whose arena is still held (a double-tap recogniser waits for a second one)
  // when a new press starts here; it is reported or dropped when its own arena decides.
  struct HeldTap {
    PointerEvent down;
    PointerEvent up;
    bool sentTapDown = false;
  };

  void checkDown();
  void checkUp();
  void checkCancel();
  void reset();
  void sendDown(const PointerEvent& down);
  void sendUp(const PointerEvent& down, const PointerEvent& up);
  void sendCancel(const PointerEvent& down);

  std::map<int, HeldTap> _held;
  bool _sentTapDown = false;
  bool _wonArena = false;
  std::optional<PointerEvent> _down;
  std::optional<PointerEvent> _up;
};

// A tap recogniser that does not lose a tap to the arena: when another recogniser wins a pointer
// this one has stopped tracking (it is ready again, the press is over), it takes the tap as well.
// For handles and overlays that sit above other handlers and must not take their taps away.
class TransparentTapGestureRecognizer : public TapGestureRecognizer {
public:
  using TapGestureRecognizer::TapGestureRecognizer;
  void rejectGesture(int pointer) override;
};

}  // namespace ui
