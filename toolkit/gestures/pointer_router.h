// Routes each pointer's events to whoever tracks that pointer (recognisers), then to the global
// routes, which see every event of every pointer (a popup recording the taps around it).
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "toolkit/gestures/events.h"

namespace ui {

class PointerRouter {
public:
  using Route = std::function<void(const PointerEvent&)>;

  // `owner` identifies the route for removal; one route per owner and pointer.
  void addRoute(int pointer, const void* owner, Route route, Matrix4 transform = {});
  void removeRoute(int pointer, const void* owner);
  void addGlobalRoute(const void* owner, Route route, Matrix4 transform = {});
  void removeGlobalRoute(const void* owner);
  bool hasRoute(int pointer, const void* owner) const;
  bool hasGlobalRoute(const void* owner) const;

  // Pointer routes first, then global routes; a route removed by an earlier one is skipped,
  // and one added meanwhile waits for the next event.
  void route(const PointerEvent& event);

private:
  struct Entry {
    const void* owner;
    Route route;
    Matrix4 transform;
    long id;
  };
  static bool stillThere(const std::vector<Entry>& list, long id);
  std::map<int, std::vector<Entry>> _routes;
  std::vector<Entry> _global;
  long _nextId = 1;
};

}  // namespace ui
