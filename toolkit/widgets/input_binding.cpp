#include "toolkit/widgets/input_binding.h"

namespace ui {

InputBinding::InputBinding(WidgetsBinding& widgets) : _widgets(widgets) {
  _gestures.hitTestInView = [this](HitTestResult& result, Offset position) { result = _widgets.hitTest(position); };
  watchFrames();
}

InputBinding::~InputBinding() { *_alive = false; }

void InputBinding::watchFrames() {
  // After each frame things may have moved under a resting mouse.
  _widgets.addPostFrameCallback([this, alive = std::weak_ptr<bool>(_alive)](Duration) {
    if (!alive.lock()) return;
    _mouseTracker.updateAllDevices();
    watchFrames();
  });
}

}  // namespace ui
