// One window's pointer input: converts the host's data into events, hit tests where a sequence
// starts, dispatches every event along its hit-test path and then through the pointer router, and
// runs the gesture arena. Found through the running instance (GestureBinding::of()).
#pragma once

#include <functional>
#include <map>

#include "toolkit/base/instance_attachment.h"
#include "toolkit/gestures/arena.h"
#include "toolkit/gestures/converter.h"
#include "toolkit/gestures/hit_test.h"
#include "toolkit/gestures/pointer_router.h"

namespace ui {

// Of the handlers that want a scroll signal (a wheel's scroll, a touchpad's pan-zoom update), the
// first to register (the deepest) gets it.
class PointerSignalResolver {
public:
  void registerHandler(const PointerEvent& event, std::function<void(const PointerEvent&)> handler);
  void resolve(const PointerEvent& event);

private:
  std::function<void(const PointerEvent&)> _handler;
  PointerEvent _event;
};

class GestureBinding {
public:
  // Attaches itself to `instance` (the running one when null, if any) until destroyed.
  explicit GestureBinding(Instance* instance = nullptr);
  ~GestureBinding();
  GestureBinding(const GestureBinding&) = delete;
  GestureBinding& operator=(const GestureBinding&) = delete;

  // The binding of the running instance; null (maybeOf) or StateError (of) when there is none.
  static GestureBinding* maybeOf();
  static GestureBinding& of();

  PointerRouter& pointerRouter() { return _router; }
  GestureArenaManager& gestureArena() { return _arena; }
  PointerSignalResolver& pointerSignalResolver() { return _signals; }

  // Fills a hit test at a window position (the render view's); without one nothing is hit.
  std::function<void(HitTestResult&, Offset)> hitTestInView;
  // Sees every dispatched event with its hit test, or null when none was made (mouse tracking).
  std::function<void(const PointerEvent&, const HitTestResult*)> onEventDispatched;

  void handlePointerData(const PointerData& data);
  // Also the way back in for recorded events, which are dispatched as if new.
  void handlePointerEvent(const PointerEvent& event);
  // Hit tests at a window position (empty without hitTestInView).
  HitTestResult hitTest(Offset position);

private:
  void dispatchEvent(const PointerEvent& event, const HitTestResult* result);

  PointerEventConverter _converter;
  PointerRouter _router;
  GestureArenaManager _arena;
  PointerSignalResolver _signals;
  std::map<int, HitTestResult> _hitTests;  // per pointer, from down (or pan-zoom start) to its end
  InstanceAttachment<GestureBinding> _attachment;  // last: attached once whole, detached first
};

}  // namespace ui
