#include "app/top_band/window_drag.h"

#include "app/window/application_window.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace vellora {
namespace {

// Forwards the drag's phases while the press that started it is still held.
class WindowMove final : public ui::Drag {
public:
  explicit WindowMove(std::function<bool()> pressed) : _pressed(std::move(pressed)) {
    if (_pressed()) win().moveWindow(MoveWindowPhase::start);
  }
  void update(const ui::DragUpdateDetails&) override {
    if (_pressed()) win().moveWindow(MoveWindowPhase::update);
  }
  void end(const ui::DragEndDetails&) override { finish(); }
  // The host took the pointer for the system's move (or the press was lost): the move ends too.
  void cancel() override { finish(); }

private:
  void finish() {
    if (_pressed()) win().moveWindow(MoveWindowPhase::end);
  }
  std::function<bool()> _pressed;
};

}  // namespace

WindowDragMixin::WindowDragMixin()
    : _dragRecognizer(std::make_unique<ui::ImmediateMultiDragGestureRecognizer>()),
      _lastDragPress(ui::EventLoop::require().now()) {
  _dragRecognizer->onStart = [this, alive = std::weak_ptr(_alive)](ui::Offset) -> std::shared_ptr<ui::Drag> {
    return std::make_shared<WindowMove>([this, alive] { return !alive.expired() && !_pointerUp; });
  };
}

WindowDragMixin::~WindowDragMixin() { *_alive = false; }

void WindowDragMixin::handlePointerDown(const ui::PointerEvent& event) {
  _pointerUp = false;
  const bool mouse = event.kind == ui::PointerDeviceKind::mouse;
  if (!mouse || event.buttons == ui::kPrimaryButton) {
    const ui::Duration now = ui::EventLoop::require().now();
    if (now - _lastDragPress >= kDoublePressTime) {
      _lastDragPress = now;
      _dragRecognizer->addPointer(event);
    } else {
      // The second press of a double click zooms; it does not start a new interval.
      win().zoomWindow();
    }
  } else if (event.buttons == ui::kSecondaryButton) {
    win().showSystemMenu(true);
  }
}

ui::WidgetRef WindowDragMixin::draggableSpacer(ui::Key key) {
  return ui::Listener({.onPointerDown = [this](const ui::PointerEvent& event) { handlePointerDown(event); },
                       .onPointerUp = [this](const ui::PointerEvent&) { handlePointerUp(); },
                       .behavior = ui::HitTestBehavior::opaque,
                       .child = ui::SizedBox({.width = ui::kInfinity, .height = ui::kInfinity}),
                       .key = std::move(key)});
}

}  // namespace vellora
