// The title bar's free space moves the window: a press on a draggable spacer hands the window to
// the system's move, a second press within 300 ms zooms (maximises) it instead, and a secondary
// click opens the window menu. One instance serves every spacer of a title bar.
#pragma once

#include <chrono>
#include <memory>

#include "toolkit/base/clock.h"
#include "toolkit/gestures/events.h"
#include "toolkit/gestures/multidrag.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class WindowDragMixin {
public:
  static constexpr ui::Duration kDoublePressTime = std::chrono::milliseconds(300);

  WindowDragMixin();
  ~WindowDragMixin();
  WindowDragMixin(const WindowDragMixin&) = delete;
  WindowDragMixin& operator=(const WindowDragMixin&) = delete;

  // An invisible area filling its slot that watches the raw pointer.
  ui::WidgetRef draggableSpacer(ui::Key key = {});
  void handlePointerDown(const ui::PointerEvent& event);
  void handlePointerUp() { _pointerUp = true; }

private:
  std::unique_ptr<ui::ImmediateMultiDragGestureRecognizer> _dragRecognizer;
  bool _pointerUp = false;
  ui::Duration _lastDragPress;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vellora
