// The kinds of route: pages that fill the navigator, dialogs over a coloured barrier, and popups
// over a transparent one that closes them when clicked. Their transition is an animation from 0
// to 1 that their content may read (a popup lays itself out from it).
#pragma once

#include <optional>

#include "toolkit/animation/animation_controller.h"
#include "toolkit/widgets/focus_manager.h"
#include "toolkit/widgets/inherited_theme.h"
#include "toolkit/widgets/navigator.h"

namespace ui {

// A route with an entrance and exit transition.
class TransitionRoute : public Route {
public:
  struct Transition {
    Duration duration{0};
    std::optional<Duration> reverseDuration;
    bool opaque = true;  // once in, routes below are no longer built
  };
  TransitionRoute(RouteSettings settings, Transition transition)
      : Route(std::move(settings)), _transition(transition) {}
  ~TransitionRoute() override;
  // 0 -> 1 on push, 1 -> 0 on pop. Exists once the route is installed.
  const Animation<double>& animation() const;
  bool opaque() const { return _transition.opaque; }

protected:
  std::vector<OverlayEntryRef> createOverlayEntries() override;
  virtual std::vector<OverlayEntryRef> createTransitionEntries() = 0;
  void didPush() override;
  bool didPop(const std::any& result) override;
  void dispose() override;
  AnimationController& controller() { return *_controller; }

private:
  void statusChanged(AnimationStatus status);
  Transition _transition;
  std::unique_ptr<AnimationController> _controller;
};

struct Barrier {
  std::optional<Color> color;  // none: transparent (still catches clicks)
  bool dismissible = true;     // a click on it pops the route
  std::string label;           // what assistive text calls it
};

// A route that blocks what lies below it with a barrier and shows its page above. Its page is a
// focus scope: the focus moves into it when it is pushed, traversal stays inside it, and when it
// is popped the focus goes back to where it was before. Escape pops a dismissible one.
class ModalRoute : public TransitionRoute {
public:
  // With `takesFocus` false the route is shown without moving the focus into it.
  ModalRoute(RouteSettings settings, Transition transition, Barrier barrier, bool takesFocus = true)
      : TransitionRoute(std::move(settings), transition), barrier(std::move(barrier)), _takesFocus(takesFocus) {}
  const Barrier barrier;
  // The route of `context`'s page: null (maybeOf) or StateError (of) outside one.
  static ModalRoute* maybeOf(const BuildContext& context);
  static ModalRoute& of(const BuildContext& context);
  FocusScopeNode& focusScope() { return _focusScope; }

protected:
  virtual WidgetRef buildPage(BuildContext& context, const Animation<double>& animation) = 0;
  virtual WidgetRef buildTransitions(BuildContext& context, const Animation<double>& animation, WidgetRef child) {
    (void)context, (void)animation;
    return child;
  }
  std::vector<OverlayEntryRef> createTransitionEntries() override;
  void didPush() override;
  bool didPop(const std::any& result) override;

private:
  void dismiss();
  bool _takesFocus;
  FocusScopeNode _focusScope;
  FocusNode* _previousFocus = nullptr;  // when pushed; checked through _previousFocusAlive
  std::weak_ptr<bool> _previousFocusAlive;
};

struct PageRouteProps {
  WidgetBuilder builder;
  RouteSettings settings;
  Duration transitionDuration{0};
  bool opaque = true;
};
// Fills the navigator; with a transition duration it fades in.
class PageRoute : public ModalRoute {
public:
  explicit PageRoute(PageRouteProps p);

protected:
  WidgetRef buildPage(BuildContext& context, const Animation<double>& animation) override;
  WidgetRef buildTransitions(BuildContext& context, const Animation<double>& animation, WidgetRef child) override;

private:
  WidgetBuilder _builder;
  bool _fades;
};

struct DialogRouteProps {
  WidgetBuilder builder;
  Color barrierColor = Color(0x8A000000);
  bool barrierDismissible = true;
  std::string barrierLabel;
  Duration transitionDuration = std::chrono::milliseconds(150);
  RouteSettings settings;
  bool requestFocus = true;  // false: the focus stays where it is (a dialog that only informs)
};
// Centred content over a dimmed barrier; fades in and out.
class DialogRoute : public ModalRoute {
public:
  explicit DialogRoute(DialogRouteProps p);

protected:
  WidgetRef buildPage(BuildContext& context, const Animation<double>& animation) override;
  WidgetRef buildTransitions(BuildContext& context, const Animation<double>& animation, WidgetRef child) override;

private:
  WidgetBuilder _builder;
};

struct PopupRouteProps {
  // Gets the transition's value t (0..1) to lay the popup out with (a menu growing from its anchor).
  std::function<WidgetRef(BuildContext&, double t)> builder;
  // The themes at the anchor (InheritedTheme::capture), put around the content.
  CapturedThemes capturedThemes;
  bool barrierDismissible = true;
  std::string barrierLabel;
  Duration transitionDuration = std::chrono::milliseconds(200);
  std::optional<Duration> reverseTransitionDuration;
  RouteSettings settings;
};
// Content over a transparent barrier; a click anywhere outside the content closes it.
class PopupRoute : public ModalRoute {
public:
  explicit PopupRoute(PopupRouteProps p);

protected:
  WidgetRef buildPage(BuildContext& context, const Animation<double>& animation) override;
  WidgetRef buildTransitions(BuildContext& context, const Animation<double>& animation, WidgetRef child) override;

private:
  std::function<WidgetRef(BuildContext&, double)> _builder;
  CapturedThemes _themes;
};

struct ModalBarrierProps {
  std::optional<Color> color;
  bool dismissible = true;
  std::function<void()> onDismiss;
  std::string semanticsLabel;
  Key key;
};
// Fills its place, paints its colour and keeps pointers from what lies below.
WidgetRef ModalBarrier(ModalBarrierProps props);

// Pushes a dialog route on the nearest navigator (or the root one).
Future<std::any> showDialog(const BuildContext& context, DialogRouteProps props, bool useRootNavigator = true);

}  // namespace ui
