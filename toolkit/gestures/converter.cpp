/*
 * Turns the host's raw pointer reports into a consistent event stream, using the state kept per
 * device in _devices. One report may yield no event, one, or several, since missing steps such as
 * an `added` or a `cancel` are filled in. Each press or pan-zoom start gets its own pointer
 * number, which ties the events of one sequence together downstream.
 */
#include "toolkit/gestures/converter.h"

namespace ui {

namespace {

// Touch and styluses report no buttons; contact counts as the primary one.
int buttonsFor(const PointerData& data, bool pressed) {
  if (!pressed) return 0;
  // A pressed mouse that reports 2 keeps 2, and one that reports 0 counts as primary; other kinds
  // always have the primary button added to what they report.
  if (data.kind == PointerDeviceKind::mouse || data.kind == PointerDeviceKind::trackpad) {
    return data.buttons ? data.buttons : kPrimaryButton;
  }
  return data.buttons | kPrimaryButton;
}

}  // namespace

PointerEvent PointerEventConverter::make(PointerEventType type, const PointerData& data, DeviceState& state) const {
  PointerEvent e;
  e.type = type;
  e.timeStamp = data.timeStamp;
  e.pointer = state.pointer;
  e.device = data.device;
  e.kind = data.kind;
  e.buttons = state.buttons;
  e.down = state.down;
  e.position = {data.x, data.y};
  // Measured from the device's last stored position: from (10, 10) to (13, 14) gives (3, 4). The
  // local values start out equal to the global ones.
  e.delta = e.position - state.position;
  e.localPosition = e.position;
  e.localDelta = e.delta;
  return e;
}

std::vector<PointerEvent> PointerEventConverter::convert(const PointerData& data) {
  std::vector<PointerEvent> out;
  Offset position{data.x, data.y};
  // Must be read before the next line, where operator[] creates the entry.
  bool known = _devices.contains(data.device);
  DeviceState& state = _devices[data.device];
  if (!known) {
    // Starting from the current position makes the first delta zero instead of a jump from the
    // origin.
    state.position = position;
    state.pointer = _nextPointer++;
    if (data.change != PointerChange::add) {
      auto added = make(PointerEventType::added, data, state);
      added.synthesized = true;
      out.push_back(added);
    }
  }
  auto push = [&](PointerEventType type) {
    out.push_back(make(type, data, state));
    // Stored after make, which needs the old position for the delta.
    state.position = position;
  };

  switch (data.change) {
    case PointerChange::add:
      push(PointerEventType::added);
      break;
    case PointerChange::remove:
      // A device that vanishes while pressed first gets a cancel, so its sequence has an end.
      if (state.down) {
        state.down = false;
        push(PointerEventType::cancel);
      }
      push(PointerEventType::removed);
      // Comes last, because `state` refers into this entry.
      _devices.erase(data.device);
      break;
    case PointerChange::hover:
    case PointerChange::move:
      // The tracked contact decides between move and hover, not which of the two the host
      // reported.
      if (state.down) {
        state.buttons = buttonsFor(data, true);
        push(PointerEventType::move);
      } else {
        state.buttons = 0;
        push(PointerEventType::hover);
      }
      break;
    case PointerChange::down:
      if (state.down) break;  // a second press without a release: keep the first sequence
      // A device first seen in this report was given a fresh number above and keeps it for this
      // press.
      if (known) state.pointer = _nextPointer++;
      state.down = true;
      state.buttons = buttonsFor(data, true);
      push(PointerEventType::down);
      break;
    case PointerChange::up:
      // Without a press there is no sequence to end, so the report is dropped.
      if (!state.down) break;
      state.down = false;
      state.buttons = 0;
      push(PointerEventType::up);
      break;
    case PointerChange::cancel:
      if (!state.down) break;
      state.down = false;
      state.buttons = 0;
      push(PointerEventType::cancel);
      break;
    case PointerChange::scroll: {
      auto e = make(PointerEventType::scroll, data, state);
      e.scrollDelta = {data.scrollDeltaX, data.scrollDeltaY};
      e.scrollInNotches = data.scrollInNotches;
      out.push_back(e);
      state.position = position;
      break;
    }
    case PointerChange::panZoomStart:
      if (known) state.pointer = _nextPointer++;
      // Pan values are totals since the start, so each gesture counts from zero: updates of 5 and
      // then 8 give deltas of 5 and 3.
      state.pan = {};
      push(PointerEventType::panZoomStart);
      break;
    case PointerChange::panZoomUpdate: {
      auto e = make(PointerEventType::panZoomUpdate, data, state);
      e.pan = {data.panX, data.panY};
      e.panDelta = e.pan - state.pan;
      e.localPan = e.pan;
      e.localPanDelta = e.panDelta;
      e.scale = data.scale;
      // Movement is told by the pan alone here, and the stored position stays as it was.
      e.delta = {};
      e.localDelta = {};
      state.pan = e.pan;
      out.push_back(e);
      break;
    }
    case PointerChange::panZoomEnd:
      push(PointerEventType::panZoomEnd);
      break;
  }
  return out;
}

}  // namespace ui
