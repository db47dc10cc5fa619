/*
 * Copies the props of the two pointer widgets onto their render objects whenever configure runs.
 */
#include "toolkit/widgets/pointer_widgets.h"

namespace ui {

void ListenerWidget::configure(RenderPointerListener& r, BuildContext&) const {
  // Filled by position, so this order must follow the one PointerListenerCallbacks declares; the
  // callbacks share a type, and a swap would still compile.
  r.callbacks = {props.onPointerDown,         props.onPointerMove,          props.onPointerUp,
                 props.onPointerCancel,       props.onPointerHover,         props.onPointerSignal,
                 props.onPointerPanZoomStart, props.onPointerPanZoomUpdate, props.onPointerPanZoomEnd};
  r.setBehavior(props.behavior);
}
WidgetRef Listener(ListenerProps props) { return make<ListenerWidget>(std::move(props)); }

void MouseRegionWidget::configure(RenderMouseRegion& r, BuildContext&) const {
  r.onEnter = props.onEnter;
  r.onExit = props.onExit;
  r.onHover = props.onHover;
  r.setBehavior(props.opaque ? HitTestBehavior::opaque : HitTestBehavior::translucent);
  r.mouseCursor = props.cursor;
}
WidgetRef MouseRegion(MouseRegionProps props) { return make<MouseRegionWidget>(std::move(props)); }

}  // namespace ui
