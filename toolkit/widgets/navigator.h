// A stack of routes shown in an overlay: a root navigator per window and nested ones. Pushing a
// route returns a future of the value it is popped with; routes may be made by name.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/base/future.h"
#include "toolkit/widgets/overlay.h"

namespace ui {

class NavigatorState;

struct RouteSettings {
  std::string name;
  std::any arguments;
};

class Route : public std::enable_shared_from_this<Route> {
public:
  explicit Route(RouteSettings settings = {}) : _settings(std::move(settings)) {}
  virtual ~Route() = default;
  Route(const Route&) = delete;
  Route& operator=(const Route&) = delete;

  const RouteSettings& settings() const { return _settings; }
  NavigatorState* navigator() const { return _navigator; }
  // Completes with the value the route is popped with (empty when popped without one).
  Future<std::any> popped() const { return _popCompleter.future(); }
  // The top route of its navigator.
  bool isCurrent() const;
  // In its navigator's history (not popped or removed).
  bool isActive() const;
  const std::vector<OverlayEntryRef>& overlayEntries() const { return _overlayEntries; }

protected:
  friend class NavigatorState;
  virtual std::vector<OverlayEntryRef> createOverlayEntries() = 0;
  // Shown after push; starts an entrance transition if there is one.
  virtual void didPush() {}
  // Popped: completes popped(). Returns true when the route is done at once; otherwise it calls
  // navigator()->finalizeRoute(*this) when its exit transition ends.
  virtual bool didPop(const std::any& result);
  // Gone: its entries leave the overlay.
  virtual void dispose();
  void completePopped(const std::any& result);

private:
  RouteSettings _settings;
  NavigatorState* _navigator = nullptr;
  std::vector<OverlayEntryRef> _overlayEntries;
  Completer<std::any> _popCompleter;
};
using RouteRef = std::shared_ptr<Route>;

// Told about every change of a navigator's history.
class NavigatorObserver {
public:
  virtual ~NavigatorObserver() = default;
  virtual void didPush(Route& route, Route* previousRoute) { (void)route, (void)previousRoute; }
  virtual void didPop(Route& route, Route* previousRoute) { (void)route, (void)previousRoute; }
  virtual void didReplace(Route* newRoute, Route* oldRoute) { (void)newRoute, (void)oldRoute; }
  virtual void didRemove(Route& route, Route* previousRoute) { (void)route, (void)previousRoute; }
};

using WidgetBuilder = std::function<WidgetRef(BuildContext&)>;

struct NavigatorProps {
  std::string initialRoute = "/";
  std::map<std::string, WidgetBuilder> routes;                        // page routes by name
  std::function<RouteRef(const RouteSettings&)> onGenerateRoute;      // first; null falls through
  std::function<RouteRef(const RouteSettings&)> onUnknownRoute;       // last
  std::vector<NavigatorObserver*> observers;                          // must outlive the navigator
  Key key;
};

class Navigator final : public StatefulWidget {
public:
  explicit Navigator(NavigatorProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const NavigatorProps props;
  std::unique_ptr<StateBase> createState() const override;

  // The nearest navigator above `context`, or with `rootNavigator` the window's outermost.
  static NavigatorState* maybeOf(const BuildContext& context, bool rootNavigator = false);
  static NavigatorState& of(const BuildContext& context, bool rootNavigator = false);
  static Future<std::any> push(const BuildContext& context, RouteRef route);
  static Future<std::any> pushNamed(const BuildContext& context, const std::string& name, std::any arguments = {});
  static bool pop(const BuildContext& context, std::any result = {});
  static bool canPop(const BuildContext& context);
};

class NavigatorState final : public State<Navigator> {
public:
  Future<std::any> push(RouteRef route);
  Future<std::any> pushNamed(const std::string& name, std::any arguments = {});
  // Pushes `route` and removes the current one, which completes with `result`.
  Future<std::any> pushReplacement(RouteRef route, std::any result = {});
  // Puts `newRoute` in `oldRoute`'s place without transitions.
  void replace(Route& oldRoute, RouteRef newRoute);
  // Pops the top route with `result`. The last route stays: returns false then.
  bool pop(std::any result = {});
  bool canPop() const { return _history.size() > 1; }
  // Pops until `predicate` holds for the top route (or one route is left).
  void popUntil(const std::function<bool(const Route&)>& predicate);
  // Takes a route out of the history without a transition or result.
  void removeRoute(Route& route);
  // A route's exit transition has ended.
  void finalizeRoute(Route& route);

  const std::vector<RouteRef>& history() const { return _history; }
  OverlayState* overlay() const { return _overlayKey.currentState<OverlayState>(); }
  RouteRef routeNamed(const RouteSettings& settings) const;

protected:
  void initState() override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

private:
  void install(Route& route, const OverlayEntry* above);
  const OverlayEntry* lastEntry() const;
  template <class F>
  void notify(F f) {
    for (auto* o : widget().props.observers) f(*o);
  }

  std::vector<RouteRef> _history;
  std::vector<RouteRef> _exiting;  // popped, still running their exit transition
  GlobalKey _overlayKey;
};

}  // namespace ui
