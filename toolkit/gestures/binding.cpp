/*
 * Carries each pointer event from the host's data to its receivers. A down or pan-zoom start fixes
 * the hit-test path in _hitTests, later events of that pointer reuse it, and the end event removes
 * it. dispatchEvent then serves the observer, the targets on the path and the router, in that
 * order, before it touches the arena or the signal resolver. That order lets recognisers join
 * during the down and scroll handlers register before either is settled.
 */
#include "toolkit/gestures/binding.h"

namespace ui {

void PointerSignalResolver::registerHandler(const PointerEvent& event,
                                            std::function<void(const PointerEvent&)> handler) {
  // The first registration stands until resolve clears it.
  if (_handler) return;
  _handler = std::move(handler);
  _event = event;
}

void PointerSignalResolver::resolve(const PointerEvent&) {
  // Emptied before the call, so the handler may register again for a later signal. It receives the
  // event stored at registration, not the argument of resolve.
  auto handler = std::move(_handler);
  _handler = nullptr;
  if (handler) handler(_event);
}

GestureBinding::GestureBinding(Instance* instance) : _attachment(this, instance) {}

GestureBinding::~GestureBinding() = default;

GestureBinding* GestureBinding::maybeOf() { return findInRunningInstance<GestureBinding>(); }

GestureBinding& GestureBinding::of() { return requireInRunningInstance<GestureBinding>("gesture binding"); }

void GestureBinding::handlePointerData(const PointerData& data) {
  for (const auto& event : _converter.convert(data)) handlePointerEvent(event);
}

HitTestResult GestureBinding::hitTest(Offset position) {
  HitTestResult result;
  if (hitTestInView) hitTestInView(result, position);
  return result;
}

void GestureBinding::handlePointerEvent(const PointerEvent& event) {
  using T = PointerEventType;
  switch (event.type) {
    case T::down:
    case T::panZoomStart: {
      auto result = hitTest(event.position);
      _hitTests[event.pointer] = result;
      dispatchEvent(event, &result);
      break;
    }
    case T::hover:
    // These belong to no sequence, so the target is looked up each time and not kept.
    case T::scroll: {
      auto result = hitTest(event.position);
      dispatchEvent(event, &result);
      break;
    }
    case T::up:
    case T::cancel:
    case T::panZoomEnd: {
      auto it = _hitTests.find(event.pointer);
      if (it == _hitTests.end()) {
        // No start was seen for this pointer, so no target is called, but the observer and the
        // router still get the event.
        dispatchEvent(event, nullptr);
        break;
      }
      auto result = std::move(it->second);
      // Erased before dispatch, so a handler that starts a new sequence under this pointer does
      // not lose its entry.
      _hitTests.erase(it);
      dispatchEvent(event, &result);
      break;
    }
    case T::move:
    case T::panZoomUpdate: {
      auto it = _hitTests.find(event.pointer);
      if (it == _hitTests.end()) {
        dispatchEvent(event, nullptr);
        break;
      }
      // The path is that of the start: a drag that leaves its first target still reports to it.
      auto result = it->second;  // a copy: a handler may start a new sequence meanwhile
      dispatchEvent(event, &result);
      break;
    }
    default:
      dispatchEvent(event, nullptr);
  }
}

void GestureBinding::dispatchEvent(const PointerEvent& event, const HitTestResult* result) {
  if (onEventDispatched) onEventDispatched(event, result);
  if (result) {
    for (const auto& entry : result->path()) {
      if (!entry.isAlive()) continue;  // its render object went away during the sequence
      // Each target gets the event through its own entry's transform.
      entry.target->handleEvent(event.transformed(entry.transform), entry);
    }
  }
  _router.route(event);
  using T = PointerEventType;
  if (event.type == T::down || event.type == T::panZoomStart) {
    // Closing any earlier would shut out members that join from a target or a route during this
    // down.
    _arena.close(event.pointer);
  } else if (event.type == T::up || event.type == T::panZoomEnd) {
    _arena.sweep(event.pointer);
  } else if (event.type == T::scroll || event.type == T::panZoomUpdate) {
    _signals.resolve(event);
  }
}

}  // namespace ui
