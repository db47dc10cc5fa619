// Widgets for raw pointer input: Listener (every event that reaches it, even when a recogniser
// below wins the gesture) and MouseRegion (enter, exit, hover and a cursor).
#pragma once

#include "toolkit/rendering/pointer_listener.h"
#include "toolkit/widgets/render_object_widget.h"

namespace ui {

struct ListenerProps {
  PointerListenerCallbacks::Callback onPointerDown;
  PointerListenerCallbacks::Callback onPointerMove;
  PointerListenerCallbacks::Callback onPointerUp;
  PointerListenerCallbacks::Callback onPointerCancel;
  PointerListenerCallbacks::Callback onPointerHover;
  PointerListenerCallbacks::Callback onPointerSignal;
  PointerListenerCallbacks::Callback onPointerPanZoomStart;
  PointerListenerCallbacks::Callback onPointerPanZoomUpdate;
  PointerListenerCallbacks::Callback onPointerPanZoomEnd;
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  WidgetRef child;
  Key key;
};

class ListenerWidget final : public RenderWidget<RenderPointerListener, ListenerProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderPointerListener& r, BuildContext& context) const override;
};
WidgetRef Listener(ListenerProps props);

struct MouseRegionProps {
  std::function<void(const PointerEvent&)> onEnter;
  std::function<void(const PointerEvent&)> onExit;
  std::function<void(const PointerEvent&)> onHover;
  MouseCursor cursor = MouseCursor::defer();
  // An opaque region hides the regions behind it from the mouse.
  bool opaque = true;
  WidgetRef child;
  Key key;
};

class MouseRegionWidget final : public RenderWidget<RenderMouseRegion, MouseRegionProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderMouseRegion& r, BuildContext& context) const override;
};
WidgetRef MouseRegion(MouseRegionProps props);

}  // namespace ui
