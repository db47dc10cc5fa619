/*
 * Carries a route from push to removal. Installing it creates an animation controller and two
 * overlay entries, the barrier below and the page above; didPush() plays the animation forward and
 * didPop() plays it back. The status listener ties the ends together: it makes a fully shown route
 * opaque if it is meant to be, and has the navigator finalize a popped one once its animation is
 * dismissed. ModalRoute adds the barrier and the focus handover, and the page, dialog and popup
 * routes supply only content and transition.
 */
#include "toolkit/widgets/routes.h"

#include "toolkit/base/errors.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/gesture_detector.h"

namespace ui {

namespace {

// Tells a page which route it is in.
class ModalScope final : public InheritedWidget {
public:
  // Holds a bare pointer; the page entry's builder that creates this scope also holds a shared
  // reference to the route.
  ModalScope(ModalRoute* route, WidgetRef child) : InheritedWidget(std::move(child)), route(route) {}
  ModalRoute* const route;
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const ModalScope&>(old).route != route;
  }
};

}  // namespace

TransitionRoute::~TransitionRoute() {
  if (_controller) _controller->dispose();
}

const Animation<double>& TransitionRoute::animation() const {
  if (!_controller) throw StateError("the route is not installed");
  return *_controller;
}

// The controller is made here and not in the constructor, because its vsync comes from the
// navigator's context. It must exist before the entries are built, since their builders call
// animation(), which throws without it.
std::vector<OverlayEntryRef> TransitionRoute::createOverlayEntries() {
  _controller = std::make_unique<AnimationController>(AnimationControllerProps{
      .duration = _transition.duration,
      .reverseDuration = _transition.reverseDuration,
      .vsync = vsyncOf(navigator()->context()),
  });
  _controller->addStatusListener(this, [this](AnimationStatus s) { statusChanged(s); });
  return createTransitionEntries();
}

void TransitionRoute::didPush() { (void)_controller->forward(); }

void TransitionRoute::statusChanged(AnimationStatus status) {
  // Only a route that is fully in hides the routes below it.
  if (!overlayEntries().empty()) overlayEntries().back()->setOpaque(_transition.opaque && status == AnimationStatus::completed);
  // Goes on only for a popped route whose exit has finished: a route still active stays, and one
  // without a navigator has nobody to finalize it.
  if (status != AnimationStatus::dismissed || isActive() || !navigator()) return;
  // Finish outside the controller's own notification: finalizing destroys it.
  auto self = shared_from_this();
  // `self` keeps the route alive until the microtask runs; the navigator is looked up again there
  // because the route may have lost it by then.
  EventLoop::require().scheduleMicrotask([self] {
    if (auto* n = self->navigator()) n->finalizeRoute(*self);
  });
}

bool TransitionRoute::didPop(const std::any& result) {
  completePopped(result);
  (void)_controller->reverse();
  // True only if the exit is already over, so there is nothing left to play. On false,
  // statusChanged() finalizes the route when the animation reaches 0.
  return _controller->isDismissed() && !_controller->isAnimating();
}

void TransitionRoute::dispose() {
  Route::dispose();
  // Stops the controller without destroying it: elements of the entries may still read
  // animation(), so it lives until the destructor.
  if (_controller) _controller->stop();
}

ModalRoute* ModalRoute::maybeOf(const BuildContext& context) {
  // The cast is needed because the lookup also records a dependency on the scope, which a const
  // context does not allow.
  auto* scope = const_cast<BuildContext&>(context).dependOnInheritedWidgetOfExactType<ModalScope>();
  return scope ? scope->route : nullptr;
}

ModalRoute& ModalRoute::of(const BuildContext& context) {
  ModalRoute* route = maybeOf(context);
  if (!route) throw StateError("no route above this context");
  return *route;
}

std::vector<OverlayEntryRef> ModalRoute::createTransitionEntries() {
  // The entries keep the route alive while their elements may still build; dispose() lets go.
  auto self = std::static_pointer_cast<ModalRoute>(shared_from_this());
  auto barrierEntry = OverlayEntry::create({.builder = [this, self](BuildContext&) {
    return AnimatedBuilder({.animation = const_cast<Animation<double>*>(&animation()),
                            .builder = [this](BuildContext&, const WidgetRef&) {
                              std::optional<Color> color;
                              // Starts from the same colour at alpha 0, so only the opacity
                              // changes: a barrier of 0x8A000000 is at about alpha 0x45 when the
                              // value is 0.5.
                              if (barrier.color)
                                color = lerpValue(barrier.color->withAlpha(0), *barrier.color, animation().value());
                              return ModalBarrier({.color = color,
                                                   .dismissible = barrier.dismissible,
                                                   .onDismiss = [this] { dismiss(); },
                                                   .semanticsLabel = barrier.label});
                            }});
  }});
  auto pageEntry = OverlayEntry::create(
      {.builder = [this, self](BuildContext&) {
         // The page is built once per build of the entry; the transition's ticks rebuild only
         // the transition around it.
         // In a layer of its own, so that the transition fades or moves it without repainting it.
         WidgetRef page = RepaintBoundary({.child = Builder({.builder = [this](BuildContext& c) { return buildPage(c, animation()); }})});
         // The `page` passed as .child is the one made above; it comes back to the builder as
         // `child`, the same widget on every tick.
         page = AnimatedBuilder({.animation = const_cast<Animation<double>*>(&animation()),
                                 .builder = [this](BuildContext& c, const WidgetRef& child) {
                                   return buildTransitions(c, animation(), child);
                                 },
                                 .child = page});
         ActionMap actions;
         // A route that is not dismissible registers no action for DismissIntent, so the keyboard
         // cannot close what a click cannot.
         if (barrier.dismissible) {
           actions.insert(actionFor<DismissIntent>(std::make_shared<CallbackAction<DismissIntent>>([this](const DismissIntent&) {
             dismiss();
             return std::any();
           })));
         }
         // Above the scope, so that the scope itself finds the actions when it holds the focus.
         return make<ModalScope>(
             this, Actions({.actions = std::move(actions),
                            .child = FocusScope({.node = &_focusScope, .debugLabel = "route " + settings().name, .child = page})}));
       },
       .maintainState = true});
  // Bottom to top. statusChanged() sets the opacity of the last entry, so the page has to stay
  // last.
  return {barrierEntry, pageEntry};
}

void ModalRoute::dismiss() {
  // pop() takes the navigator's top route, so without this check a late click on a covered or
  // exiting route would close another one.
  if (isCurrent()) navigator()->pop();
}

void ModalRoute::didPush() {
  TransitionRoute::didPush();
  // The focused node may be destroyed while this route is open, so its lifetime token is kept
  // along with the pointer.
  if (auto* manager = FocusManager::maybeOf(); manager && manager->primaryFocus()) {
    _previousFocus = manager->primaryFocus();
    _previousFocusAlive = _previousFocus->lifetime();
  }
  // The page's nodes join the focus tree when it is first built.
  std::weak_ptr<Route> weak = weak_from_this();
  WidgetsBinding::of(navigator()->context()).addPostFrameCallback([weak](Duration) {
    auto route = std::static_pointer_cast<ModalRoute>(weak.lock());
    // The route may be gone, popped or covered before the frame ends; in those cases the focus
    // stays where it is.
    if (route && route->isCurrent() && route->_takesFocus) route->_focusScope.requestFocus();
  });
}

bool ModalRoute::didPop(const std::any& result) {
  // An exiting route no longer takes clicks, nor the focus.
  for (auto& e : overlayEntries()) e->setIgnorePointer(true);
  // Focus that has already moved out of this route is left alone.
  if (_focusScope.hasFocus()) {
    auto alive = _previousFocusAlive.lock();
    // The token is tested first: if it has expired or reads false, _previousFocus dangles and must
    // not be touched.
    if (alive && *alive && _previousFocus->canRequestFocus()) {
      _previousFocus->requestFocus();
    } else if (navigator() && !navigator()->history().empty()) {
      // Counts on the navigator having taken this route off its history already, so that the back
      // is the route below. If that is not a ModalRoute, no focus is requested.
      if (auto* below = dynamic_cast<ModalRoute*>(navigator()->history().back().get())) below->_focusScope.requestFocus();
    }
  }
  _focusScope.setDescendantsAreFocusable(false);
  _previousFocus = nullptr;
  // Comes last, so the focus has been handed back before the base class completes the route with
  // its result.
  return TransitionRoute::didPop(result);
}

PageRoute::PageRoute(PageRouteProps p)
    : ModalRoute(std::move(p.settings), {.duration = p.transitionDuration, .opaque = p.opaque},
                 {.color = std::nullopt, .dismissible = false}),
      _builder(std::move(p.builder)),
      _fades(p.transitionDuration > Duration{0}) {}

WidgetRef PageRoute::buildPage(BuildContext& context, const Animation<double>&) { return _builder(context); }

// _fades is fixed at construction, so the tree keeps the same shape from tick to tick; with a zero
// duration the page goes without an Opacity around it.
WidgetRef PageRoute::buildTransitions(BuildContext&, const Animation<double>& animation, WidgetRef child) {
  return _fades ? Opacity({.opacity = animation.value(), .child = std::move(child)}) : child;
}

// Never opaque, so the routes below go on being built and show through the barrier.
DialogRoute::DialogRoute(DialogRouteProps p)
    : ModalRoute(std::move(p.settings), {.duration = p.transitionDuration, .opaque = false},
                 {.color = p.barrierColor, .dismissible = p.barrierDismissible, .label = std::move(p.barrierLabel)},
                 p.requestFocus),
      _builder(std::move(p.builder)) {}

WidgetRef DialogRoute::buildPage(BuildContext& context, const Animation<double>&) {
  return Center({.child = _builder(context)});
}

// The content follows the curve while the barrier's colour follows the raw value. On the way out
// the curve runs backwards, so the content lingers at first and then fades quickly.
WidgetRef DialogRoute::buildTransitions(BuildContext&, const Animation<double>& animation, WidgetRef child) {
  return Opacity({.opacity = Curves::easeOut.transform(animation.value()), .child = std::move(child)});
}

PopupRoute::PopupRoute(PopupRouteProps p)
    : ModalRoute(std::move(p.settings),
                 {.duration = p.transitionDuration, .reverseDuration = p.reverseTransitionDuration, .opaque = false},
                 {.color = std::nullopt, .dismissible = p.barrierDismissible, .label = std::move(p.barrierLabel)}),
      _builder(std::move(p.builder)), _themes(std::move(p.capturedThemes)) {}

// Empty, because buildTransitions() ignores the page and makes the content itself.
WidgetRef PopupRoute::buildPage(BuildContext&, const Animation<double>&) { return nullptr; }

// The popup lays itself out from the transition's value, so it is built on every tick; the builder
// runs inside the anchor's themes, so what it reads from its context is the anchor's look.
WidgetRef PopupRoute::buildTransitions(BuildContext&, const Animation<double>& animation, WidgetRef) {
  // The builder and `t` are copied into the closure, so it does not reach back into the route when
  // it runs.
  return _themes.wrap(Builder({.builder = [builder = _builder, t = animation.value()](BuildContext& inner) { return builder(inner, t); }}));
}

WidgetRef ModalBarrier(ModalBarrierProps p) {
  // Without a colour there is nothing to paint, but the box still has to fill the place so that
  // clicks land on it.
  WidgetRef fill = p.color ? Container({.color = *p.color}) : SizedBox({.width = kInfinity, .height = kInfinity});
  // A click with any button dismisses; one that does not still stops at the barrier.
  std::function<void(const TapUpDetails&)> dismiss;
  if (p.dismissible && p.onDismiss) dismiss = [onDismiss = p.onDismiss](const TapUpDetails&) { onDismiss(); };
  return GestureDetector({.onTapUp = dismiss,
                          .onSecondaryTapUp = dismiss,
                          .onTertiaryTapUp = dismiss,
                          .behavior = HitTestBehavior::opaque,
                          .child = fill,
                          .key = p.key});
}

Future<std::any> showDialog(const BuildContext& context, DialogRouteProps props, bool useRootNavigator) {
  // The route has to be owned by a shared_ptr, since it calls shared_from_this() when its entries
  // are created and when its exit ends.
  return Navigator::of(context, useRootNavigator).push(std::make_shared<DialogRoute>(std::move(props)));
}

}  // namespace ui
