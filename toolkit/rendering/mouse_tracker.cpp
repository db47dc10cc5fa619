/*
 * Keeps one record per hovering device, holding its last event and the regions under it, and turns
 * changes in that list into enter and exit calls. Events arrive through the callback the
 * constructor puts on the binding, while updateAllDevices replays each stored event as a hover.
 * Both routes build a fresh region list from a hit-test path and hand it to update, which compares
 * it with the stored one, notifies the regions and then sets the cursor.
 */
#include "toolkit/rendering/mouse_tracker.h"

#include <algorithm>

namespace ui {

namespace {

bool tracked(PointerDeviceKind kind) {
  // Fingers do not hover; everything else can rest over a region.
  return kind != PointerDeviceKind::touch;
}

}  // namespace

MouseTracker::MouseTracker(GestureBinding& binding, MouseCursorManager& cursors)
    : _binding(binding), _cursors(cursors) {
  // The callback captures `this`, so the destructor has to clear it, and the binding must outlive
  // the tracker.
  _binding.onEventDispatched = [this](const PointerEvent& event, const HitTestResult* result) {
    updateWithEvent(event, result);
  };
}

MouseTracker::~MouseTracker() { _binding.onEventDispatched = nullptr; }

// Keeps the order of the path, which update relies on for its notification order and for picking
// the cursor. Each raw annotation pointer travels with the entry's weak handle and may be used
// only while that handle has not expired.
std::vector<MouseTracker::Region> MouseTracker::regionsOf(const HitTestResult& result) const {
  std::vector<Region> out;
  for (const auto& entry : result.path()) {
    if (!entry.isAlive()) continue;  // a press's path may hold boxes that went away since
    if (auto* a = dynamic_cast<MouseTrackerAnnotation*>(entry.target)) out.push_back({a, entry.alive, entry.transform});
  }
  return out;
}

void MouseTracker::updateWithEvent(const PointerEvent& event, const HitTestResult* result) {
  using T = PointerEventType;
  if (!tracked(event.kind)) return;
  if (event.type == T::scroll || event.type == T::panZoomStart || event.type == T::panZoomUpdate ||
      event.type == T::panZoomEnd) {
    return;
  }
  if (event.type == T::removed) {
    auto it = _devices.find(event.device);
    if (it == _devices.end()) return;
    // An empty list makes every live region of the device count as left. This has to run before
    // the erase, because update works on the record itself.
    update(it->second, event, {});
    _devices.erase(it);
    _cursors.removeDevice(event.device);
    return;
  }
  std::vector<Region> regions;
  // A pressed mouse keeps its path from the press; where it is now needs a hit test of its own.
  if (result && event.type != T::move) {
    regions = regionsOf(*result);
  } else {
    regions = regionsOf(_binding.hitTest(event.position));
  }
  // The first tracked event of a device creates its record here, with no regions, so everything
  // under it is entered.
  update(_devices[event.device], event, std::move(regions));
}

void MouseTracker::updateAllDevices() {
  for (auto& [id, device] : _devices) {
    // A copy, because update overwrites device.lastEvent while it still reads the event passed in.
    auto event = device.lastEvent;
    event.type = PointerEventType::hover;
    event.delta = {};
    update(device, event, regionsOf(_binding.hitTest(event.position)));
  }
}

// Exits go out in stored order, deepest first, then enters in reverse, outermost first. With old
// regions [C, A] and new ones [B, A], C gets an exit, B gets an enter and A hears nothing.
void MouseTracker::update(Device& device, const PointerEvent& event, std::vector<Region> regions) {
  std::erase_if(regions, [](const Region& r) { return r.alive.expired(); });
  auto contains = [](const std::vector<Region>& list, const Region& r) {
    return std::any_of(list.begin(), list.end(), [&](const Region& o) { return o.annotation == r.annotation; });
  };
  auto old = std::move(device.regions);
  // The new state is stored before any handler runs, so a handler that triggers another update is
  // compared with the new list.
  device.regions = regions;
  device.lastEvent = event;

  for (const auto& r : old) {
    // Checked for each region in turn, since an earlier handler may have destroyed this one.
    if (r.alive.expired() || contains(regions, r)) continue;
    auto exit = event;
    exit.type = PointerEventType::exit;
    r.annotation->handleMouseExit(exit.transformed(r.transform));
  }
  for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
    if (contains(old, *it) || it->alive.expired()) continue;
    auto enter = event;
    enter.type = PointerEventType::enter;
    it->annotation->handleMouseEnter(enter.transformed(it->transform));
  }
  if (event.type == PointerEventType::removed) return;
  MouseCursor cursor = MouseCursor::defer();
  for (const auto& r : device.regions) {
    if (r.alive.expired()) continue;
    auto c = r.annotation->cursor();
    if (!c.isDefer()) {
      cursor = c;
      break;
    }
  }
  _cursors.setCursor(event.device, cursor);
}

}  // namespace ui
