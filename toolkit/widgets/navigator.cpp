/*
 * Keeps a history of routes and mirrors it into an overlay. A route enters through install, which
 * ties it to the navigator and places its overlay entries, then it joins _history and gets
 * didPush. A popped route is disposed at once, or waits in _exiting until it calls finalizeRoute
 * when it still has an exit transition. Observers are told last, when the history already shows
 * the change. Named routes are looked up in the widget's current props.
 */
#include "toolkit/widgets/navigator.h"

#include <algorithm>

#include "toolkit/base/errors.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/routes.h"

namespace ui {

namespace {

// The navigator's routes by name as its widget gives them now, for the pages made from them.
class RoutesNow final : public InheritedWidget {
public:
  RoutesNow(std::map<std::string, WidgetBuilder> routes, WidgetRef child)
      : InheritedWidget(std::move(child)), routes(std::move(routes)) {}
  const std::map<std::string, WidgetBuilder> routes;
  // Builders cannot be compared: a navigator built again (given a new widget) builds its pages again.
  bool updateShouldNotify(const InheritedWidget&) const override { return true; }
};

}  // namespace

bool Route::isCurrent() const { return _navigator && !_navigator->history().empty() && _navigator->history().back().get() == this; }

// A route in its exit transition still has a navigator but has left the history, so the pointer
// alone does not answer this.
bool Route::isActive() const {
  if (!_navigator) return false;
  const auto& h = _navigator->history();
  return std::any_of(h.begin(), h.end(), [this](const RouteRef& r) { return r.get() == this; });
}

bool Route::didPop(const std::any& result) {
  completePopped(result);
  return true;
}

void Route::completePopped(const std::any& result) {
  if (!_popCompleter.isCompleted()) _popCompleter.complete(result);
}

void Route::dispose() {
  for (auto& e : _overlayEntries) e->remove();
  _overlayEntries.clear();
}

std::unique_ptr<StateBase> Navigator::createState() const { return std::make_unique<NavigatorState>(); }

NavigatorState* Navigator::maybeOf(const BuildContext& context, bool rootNavigator) {
  return findAncestorStateOf<NavigatorState>(context, rootNavigator);
}

NavigatorState& Navigator::of(const BuildContext& context, bool rootNavigator) {
  if (auto* s = maybeOf(context, rootNavigator)) return *s;
  throw StateError("no navigator above this context");
}

Future<std::any> Navigator::push(const BuildContext& context, RouteRef route) {
  return of(context).push(std::move(route));
}

Future<std::any> Navigator::pushNamed(const BuildContext& context, const std::string& name, std::any arguments) {
  return of(context).pushNamed(name, std::move(arguments));
}

bool Navigator::pop(const BuildContext& context, std::any result) { return of(context).pop(std::move(result)); }

bool Navigator::canPop(const BuildContext& context) {
  auto* n = maybeOf(context);
  return n && n->canPop();
}

// Tries onGenerateRoute, then the routes map, then onUnknownRoute, and throws StateError if none
// yields a route. A null from either callback falls through to the next step.
RouteRef NavigatorState::routeNamed(const RouteSettings& settings) const {
  const auto& p = widget().props;
  if (p.onGenerateRoute)
    if (auto r = p.onGenerateRoute(settings)) return r;
  if (auto it = p.routes.find(settings.name); it != p.routes.end()) {
    // The page is built from the navigator's routes of the moment: a navigator given new routes
    // shows their pages, not those of the routes it was first given.
    return std::make_shared<PageRoute>(PageRouteProps{.builder = [name = settings.name, first = it->second](BuildContext& c) {
                                                        // Looking the map up through the page's own context
                                                        // makes the page depend on RoutesNow, so it builds
                                                        // again when the navigator does.
                                                        const auto* now = c.dependOnInheritedWidgetOfExactType<RoutesNow>();
                                                        if (!now) return first(c);
                                                        const auto found = now->routes.find(name);
                                                        // A name dropped from the new map keeps its first
                                                        // builder, so a page already open can still build.
                                                        return found != now->routes.end() ? found->second(c) : first(c);
                                                      },
                                                      .settings = settings});
  }
  if (p.onUnknownRoute)
    if (auto r = p.onUnknownRoute(settings)) return r;
  throw StateError("no route named \"" + settings.name + "\"");
}

void NavigatorState::initState() {
  RouteRef first = routeNamed({.name = widget().props.initialRoute});
  _history.push_back(first);
  // No overlay exists yet, so this only creates the route's entries; build hands them to the
  // Overlay.
  install(*first, nullptr);
  first->didPush();
  notify([&](NavigatorObserver& o) { o.didPush(*first, nullptr); });
}

void NavigatorState::dispose() {
  // Moving the history out first leaves it empty while the routes are disposed, so isActive and
  // isCurrent give false in their dispose.
  auto all = std::move(_history);
  all.insert(all.end(), _exiting.begin(), _exiting.end());
  _exiting.clear();
  for (auto& r : all) {
    r->dispose();
    r->_navigator = nullptr;
  }
}

WidgetRef NavigatorState::build(BuildContext&) {
  // Only the first build uses these; later routes are inserted into the live overlay.
  std::vector<OverlayEntryRef> entries;
  for (auto& r : _history)
    for (auto& e : r->_overlayEntries)
      if (!e->mounted()) entries.push_back(e);
  return make<RoutesNow>(widget().props.routes,
                         make<Overlay>(OverlayProps{.initialEntries = std::move(entries), .key = _overlayKey}));
}

const OverlayEntry* NavigatorState::lastEntry() const {
  for (auto it = _history.rbegin(); it != _history.rend(); ++it)
    if (!(*it)->_overlayEntries.empty()) return (*it)->_overlayEntries.back().get();
  return nullptr;
}

void NavigatorState::install(Route& route, const OverlayEntry* above) {
  if (route._navigator) throw StateError("route is already in a navigator");
  // Set before createOverlayEntries, so an implementation can call navigator() there.
  route._navigator = this;
  route._overlayEntries = route.createOverlayEntries();
  OverlayState* o = overlay();
  if (!o) return;  // before the first build, which takes them
  // insertAll throws if the reference entry is not in its list, so an entry that is in no overlay
  // or in another one falls back to the top.
  if (above && above->overlay() == o) {
    o->insertAll(route._overlayEntries, nullptr, above);
  } else {
    o->insertAll(route._overlayEntries);
  }
}

Future<std::any> NavigatorState::push(RouteRef route) {
  if (!route) throw std::invalid_argument("null route");
  RouteRef previous = _history.empty() ? nullptr : _history.back();
  // Above the top route but under entries others put in the overlay (tooltips stay on top).
  install(*route, lastEntry());
  _history.push_back(route);
  route->didPush();
  notify([&](NavigatorObserver& o) { o.didPush(*route, previous.get()); });
  return route->popped();
}

Future<std::any> NavigatorState::pushNamed(const std::string& name, std::any arguments) {
  return push(routeNamed({.name = name, .arguments = std::move(arguments)}));
}

Future<std::any> NavigatorState::pushReplacement(RouteRef route, std::any result) {
  if (_history.empty()) return push(std::move(route));
  // Holds the old route alive after its slot in the history is overwritten, until the observers
  // have seen it.
  RouteRef old = _history.back();
  install(*route, lastEntry());
  _history.back() = route;
  route->didPush();
  old->completePopped(result);
  old->dispose();
  old->_navigator = nullptr;
  notify([&](NavigatorObserver& o) { o.didReplace(route.get(), old.get()); });
  return route->popped();
}

void NavigatorState::replace(Route& oldRoute, RouteRef newRoute) {
  auto it = std::find_if(_history.begin(), _history.end(), [&](const RouteRef& r) { return r.get() == &oldRoute; });
  if (it == _history.end()) throw StateError("the route to replace is not in this navigator");
  RouteRef old = *it;
  // The old route's last entry marks the spot, so it must stay in the overlay until install is
  // done. With entries [a, b, c] and b's route replaced by one with n, the list goes to [a, b, n,
  // c] and then [a, n, c]. If the old route has no entries, the new ones go on top.
  const OverlayEntry* anchor = old->_overlayEntries.empty() ? nullptr : old->_overlayEntries.back().get();
  install(*newRoute, anchor);
  *it = newRoute;
  old->completePopped({});
  old->dispose();
  old->_navigator = nullptr;
  notify([&](NavigatorObserver& o) { o.didReplace(newRoute.get(), old.get()); });
}

bool NavigatorState::pop(std::any result) {
  if (!canPop()) return false;
  RouteRef route = _history.back();
  // The route leaves the history before didPop, so isActive is already false there.
  _history.pop_back();
  // True means there is no exit transition and the entries go at once. Otherwise the route keeps
  // its entries and its navigator pointer, which it needs to call finalizeRoute.
  if (route->didPop(result)) {
    route->dispose();
    route->_navigator = nullptr;
  } else {
    _exiting.push_back(route);
  }
  notify([&](NavigatorObserver& o) { o.didPop(*route, _history.back().get()); });
  return true;
}

// The predicate sees the top route before each pop, so a top route that already satisfies it
// stays.
void NavigatorState::popUntil(const std::function<bool(const Route&)>& predicate) {
  while (canPop() && !predicate(*_history.back())) pop();
}

// Works on a route at any depth and can take the last one, which leaves the history empty and
// gives observers a null previous route. A route that is not in the history is ignored.
void NavigatorState::removeRoute(Route& route) {
  auto it = std::find_if(_history.begin(), _history.end(), [&](const RouteRef& r) { return r.get() == &route; });
  if (it == _history.end()) return;
  RouteRef removed = *it;
  _history.erase(it);
  removed->completePopped({});
  removed->dispose();
  removed->_navigator = nullptr;
  Route* below = _history.empty() ? nullptr : _history.back().get();
  notify([&](NavigatorObserver& o) { o.didRemove(*removed, below); });
}

// Does nothing for a route that is not in _exiting, so a repeated call is harmless. The route's
// entries stay in the overlay until this runs.
void NavigatorState::finalizeRoute(Route& route) {
  auto it = std::find_if(_exiting.begin(), _exiting.end(), [&](const RouteRef& r) { return r.get() == &route; });
  if (it == _exiting.end()) return;
  RouteRef done = *it;
  _exiting.erase(it);
  done->dispose();
  done->_navigator = nullptr;
}

}  // namespace ui
