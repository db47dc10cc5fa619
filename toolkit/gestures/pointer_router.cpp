/*
 * Delivers each pointer event first to the entries registered for its pointer, then to the global
 * ones, handing each entry the event mapped through its own transform. Adding replaces the owner's
 * earlier entry, so an owner holds at most one per pointer and one global. Routes may change the
 * lists while an event is being delivered, which is why delivery walks copies.
 */
#include "toolkit/gestures/pointer_router.h"

#include <algorithm>

namespace ui {

void PointerRouter::addRoute(int pointer, const void* owner, Route route, Matrix4 transform) {
  removeRoute(pointer, owner);
  _routes[pointer].push_back({owner, std::move(route), transform, _nextId++});
}

void PointerRouter::removeRoute(int pointer, const void* owner) {
  auto it = _routes.find(pointer);
  if (it == _routes.end()) return;
  std::erase_if(it->second, [&](const Entry& e) { return e.owner == owner; });
  if (it->second.empty()) _routes.erase(it);
}

void PointerRouter::addGlobalRoute(const void* owner, Route route, Matrix4 transform) {
  removeGlobalRoute(owner);
  _global.push_back({owner, std::move(route), transform, _nextId++});
}

void PointerRouter::removeGlobalRoute(const void* owner) {
  std::erase_if(_global, [&](const Entry& e) { return e.owner == owner; });
}

bool PointerRouter::hasRoute(int pointer, const void* owner) const {
  auto it = _routes.find(pointer);
  return it != _routes.end() &&
         std::any_of(it->second.begin(), it->second.end(), [&](const Entry& e) { return e.owner == owner; });
}

bool PointerRouter::hasGlobalRoute(const void* owner) const {
  return std::any_of(_global.begin(), _global.end(), [&](const Entry& e) { return e.owner == owner; });
}

bool PointerRouter::stillThere(const std::vector<Entry>& list, long id) {
  // Ids are compared, not owners: if an earlier route re-adds an owner whose entry was 3 as entry
  // 7, 3 is gone and 7 is not in the copy, so that owner waits for the next event.
  return std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.id == id; });
}

void PointerRouter::route(const PointerEvent& event) {
  if (auto it = _routes.find(event.pointer); it != _routes.end()) {
    auto copy = it->second;
    for (auto& entry : copy) {
      // Looked up afresh for each entry, because removing a pointer's last entry erases its whole
      // list.
      auto now = _routes.find(event.pointer);
      if (now == _routes.end() || !stillThere(now->second, entry.id)) continue;
      entry.route(event.transformed(entry.transform));
    }
  }
  auto copy = _global;
  for (auto& entry : copy) {
    if (!stillThere(_global, entry.id)) continue;
    entry.route(event.transformed(entry.transform));
  }
}

}  // namespace ui
