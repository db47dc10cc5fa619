/*
 * Watches raw pointer-ups through a listener and keeps the time of the last unpaired one; an up
 * that follows it soon enough completes the pair and fires the callback.
 */
#include "app/controls/fast_double_tap_detector.h"

#include "toolkit/widgets/pointer_widgets.h"

namespace vellora {

namespace {

class FastDoubleTapDetectorState final : public ui::State<FastDoubleTapDetector> {
protected:
  ui::WidgetRef build(ui::BuildContext&) override {
    return ui::Listener({.onPointerUp = [this](const ui::PointerEvent& event) { _onPointerUp(event); },
                         .child = widget().props.child});
  }

private:
  void _onPointerUp(const ui::PointerEvent& event) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(event.timeStamp).count();
    // An up that comes too late becomes the first of a new pair: ups at 0, 250 and 400 ms fire
    // once, at 400.
    if (!_lastUp || now - *_lastUp >= FastDoubleTapDetector::kIntervalMicroseconds) {
      _lastUp = now;
      return;
    }
    // Cleared before the callback, so the finished pair cannot count towards another.
    _lastUp.reset();
    if (widget().props.onDoubleTap) widget().props.onDoubleTap();
  }

  std::optional<std::int64_t> _lastUp;  // microseconds
};

}  // namespace

std::unique_ptr<ui::StateBase> FastDoubleTapDetector::createState() const {
  return std::make_unique<FastDoubleTapDetectorState>();
}

}  // namespace vellora
