/*
 * Keeps a separate state for each pressed pointer, from its arena entry to the Drag that onStart
 * returns. Movement is collected until the arena accepts the pointer, then handed to the drag as a
 * first update, and later moves go directly to it. Callbacks may change _pointers, so state is
 * copied out or looked up again around them.
 */
#include "toolkit/gestures/multidrag.h"

namespace ui {

ImmediateMultiDragGestureRecognizer::~ImmediateMultiDragGestureRecognizer() {
  for (auto& [pointer, state] : _pointers) {
    binding().pointerRouter().removeRoute(pointer, this);
    binding().gestureArena().remove(pointer, this);
  }
}

void ImmediateMultiDragGestureRecognizer::addAllowedPointer(const PointerEvent& event) {
  PointerState state;
  state.initialPosition = event.position;
  state.kind = event.kind;
  state.lastLocal = event.localPosition;
  state.velocity.addPosition(event.timeStamp, event.position);
  // Stored before the route and the arena entry exist, so that both find the state.
  _pointers[event.pointer] = state;
  binding().pointerRouter().addRoute(event.pointer, this, [this](const PointerEvent& e) { handleEvent(e); },
                                     event.transform);
  _pointers[event.pointer].entry = binding().gestureArena().add(event.pointer, this);
}

void ImmediateMultiDragGestureRecognizer::handleEvent(const PointerEvent& event) {
  auto it = _pointers.find(event.pointer);
  if (it == _pointers.end()) return;
  auto& state = it->second;
  if (event.isMove()) {
    state.velocity.addPosition(event.timeStamp, event.position);
    state.lastLocal = event.localPosition;
    if (state.drag) {
      auto drag = state.drag;
      drag->update({event.delta, std::nullopt, event.position, event.localPosition, event.timeStamp});
    } else {
      state.pendingDelta += event.delta;
      // Measures net displacement, not path length: (10, 0) followed by (-10, 0) counts as 0.
      if (!state.resolved && state.pendingDelta.distance() > computeHitSlop(event.kind)) {
        state.resolved = true;
        // Resolving can lead to acceptGesture and the removal of this state, so a copy of the
        // entry is used.
        auto entry = state.entry;
        entry.resolve(GestureDisposition::accepted);
      }
    }
  } else if (event.isUp()) {
    // The drag is taken out and the state removed first, so end runs with the pointer already gone
    // from the set.
    auto drag = std::move(state.drag);
    auto velocity = state.velocity.velocity();
    removeState(event.pointer);
    if (drag) drag->end({velocity, std::nullopt});
  } else if (event.isCancel()) {
    auto drag = std::move(state.drag);
    removeState(event.pointer);
    if (drag) drag->cancel();
  }
}

void ImmediateMultiDragGestureRecognizer::acceptGesture(int pointer) {
  auto it = _pointers.find(pointer);
  if (it == _pointers.end()) return;
  it->second.resolved = true;
  std::shared_ptr<Drag> drag = onStart ? onStart(it->second.initialPosition) : nullptr;
  it = _pointers.find(pointer);  // the callback may have changed the set
  if (it == _pointers.end()) return;
  if (!drag) {
    // The pointer was marked resolved above, so removeState drops it without rejecting the entry.
    removeState(pointer);
    return;
  }
  it->second.drag = drag;
  Offset pending = it->second.pendingDelta;
  it->second.pendingDelta = {};
  if (pending != Offset{}) {
    // Replays movement made before acceptance: a start at (100, 0) with (12, 0) pending gives an
    // update at (112, 0).
    drag->update({pending, std::nullopt, it->second.initialPosition + pending, it->second.lastLocal, Duration{0}});
  }
}

void ImmediateMultiDragGestureRecognizer::rejectGesture(int pointer) {
  if (!_pointers.contains(pointer)) return;
  auto drag = std::move(_pointers[pointer].drag);
  _pointers.erase(pointer);
  binding().pointerRouter().removeRoute(pointer, this);
  if (drag) drag->cancel();
}

void ImmediateMultiDragGestureRecognizer::removeState(int pointer) {
  auto it = _pointers.find(pointer);
  if (it == _pointers.end()) return;
  auto entry = it->second.entry;
  bool resolved = it->second.resolved;
  // Erased before the entry is rejected, so a resulting rejectGesture finds nothing and returns.
  _pointers.erase(it);
  binding().pointerRouter().removeRoute(pointer, this);
  if (!resolved) entry.resolve(GestureDisposition::rejected);
}

}  // namespace ui
