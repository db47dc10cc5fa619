// Render boxes for raw pointer input: a listener that calls back on every event that reaches it
// (even when a recogniser below wins the gesture), and a mouse region with enter, exit, hover
// and a cursor.
#pragma once

#include <functional>

#include "toolkit/rendering/mouse_tracker.h"
#include "toolkit/rendering/proxy_box.h"

namespace ui {

struct PointerListenerCallbacks {
  using Callback = std::function<void(const PointerEvent&)>;
  Callback onPointerDown;
  Callback onPointerMove;
  Callback onPointerUp;
  Callback onPointerCancel;
  Callback onPointerHover;
  Callback onPointerSignal;  // scroll
  Callback onPointerPanZoomStart;
  Callback onPointerPanZoomUpdate;
  Callback onPointerPanZoomEnd;
};

class RenderPointerListener : public RenderProxyBoxWithHitTestBehavior {
public:
  explicit RenderPointerListener(HitTestBehavior behavior = HitTestBehavior::deferToChild)
      : RenderProxyBoxWithHitTestBehavior(behavior) {}
  PointerListenerCallbacks callbacks;
  void handleEvent(const PointerEvent& event, const HitTestEntry& entry) override;
};

class RenderMouseRegion : public RenderProxyBoxWithHitTestBehavior, public MouseTrackerAnnotation {
public:
  RenderMouseRegion() : RenderProxyBoxWithHitTestBehavior(HitTestBehavior::opaque) {}
  std::function<void(const PointerEvent&)> onEnter;
  std::function<void(const PointerEvent&)> onExit;
  std::function<void(const PointerEvent&)> onHover;
  MouseCursor mouseCursor = MouseCursor::defer();

  void handleEvent(const PointerEvent& event, const HitTestEntry& entry) override;
  void handleMouseEnter(const PointerEvent& event) override;
  void handleMouseExit(const PointerEvent& event) override;
  MouseCursor cursor() const override { return mouseCursor; }
};

}  // namespace ui
