/*
 * Puts a scroll offset on screen and turns pointer input into changes of it. The view functions
 * each build a Scrollable, whose state owns the position and whose viewport builder runs during
 * layout, giving either one clipped child or a lazy list. Input passes through the physics and the
 * pointer signal resolver before it reaches the position. A move then marks the viewport for
 * layout and sends notifications up the tree, and the scroll bar draws its thumb from the last
 * metrics they carried.
 */
#include "toolkit/widgets/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "toolkit/base/errors.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/render_view.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace ui {

void RenderScrollViewport::setConfig(const Config& config) {
  if (config == _config) return;
  _config = config;
  markNeedsLayout();
}

void RenderScrollViewport::setPosition(ScrollPosition* position) {
  if (position == _position) return;
  _position = position;
  // Any move asks for a new layout, because performLayout is where the offset is applied to the
  // child.
  _subscription = position ? position->listen([this] { markNeedsLayout(); }) : Subscription();
  markNeedsLayout();
}

// Lays the child out without a limit along the axis, takes the full length on offer for itself,
// and gives the position the resulting range. The offset is read only after applyDimensions, which
// may have pulled it back into a range that shrank.
void RenderScrollViewport::performLayout() {
  const Axis axis = _config.axis;
  const BoxConstraints& c = constraints();
  Size biggest = c.biggest();
  // A viewport of endless length would have no edge to scroll against and no finite range to
  // report.
  if (!std::isfinite(mainExtentOf(biggest, axis))) throw StateError("a scroll view needs a bounded length along its axis");
  double cross = crossExtentOf(biggest, axis);
  double content = 0;
  if (RenderBox* child = this->child()) {
    BoxConstraints inner = axis == Axis::vertical ? BoxConstraints(c.minWidth, c.maxWidth, 0, kInfinity)
                                                  : BoxConstraints(0, kInfinity, c.minHeight, c.maxHeight);
    child->layout(inner);
    content = mainExtentOf(child->size(), axis);
    // With no bound across the axis, the viewport is as wide (or high) as its child.
    if (!std::isfinite(cross)) cross = crossExtentOf(child->size(), axis);
  }
  double main = mainExtentOf(biggest, axis);
  Size size = c.constrain(axis == Axis::vertical ? Size{cross, main} : Size{main, cross});
  setSize(size);
  double viewport = mainExtentOf(size, axis);
  // Content of 1000 in a viewport of 400 gives a range of 0 to 600; content shorter than the
  // viewport gives 0 to 0, so it cannot scroll.
  if (_position) _position->applyDimensions(viewport, 0, std::max(0.0, content - viewport));
  // Only the child's place is snapped; the position keeps its exact offset, so small deltas still
  // add up.
  const double pixels = snapToDevicePixels(*this, _position ? _position->pixels() : 0);
  for (size_t i = 0; i < childCount(); ++i) boxData(*boxAt(i)).offset = offsetAlong(axis, -pixels, 0);
}

double RenderScrollViewport::computeMinIntrinsicWidth(double height) const {
  return child() ? child()->getMinIntrinsicWidth(height) : 0;
}
double RenderScrollViewport::computeMaxIntrinsicWidth(double height) const {
  return child() ? child()->getMaxIntrinsicWidth(height) : 0;
}
double RenderScrollViewport::computeMinIntrinsicHeight(double width) const {
  return child() ? child()->getMinIntrinsicHeight(width) : 0;
}
double RenderScrollViewport::computeMaxIntrinsicHeight(double width) const {
  return child() ? child()->getMaxIntrinsicHeight(width) : 0;
}

bool RenderScrollViewport::hitTest(HitTestResult& result, Offset position) {
  // The child reaches beyond the window it is clipped to, so a point outside the window must not
  // hit content that is not shown there.
  if (!Rect::fromOffsetSize({}, size()).contains(position)) return false;
  return RenderBox::hitTest(result, position);
}

void RenderScrollViewport::paint(PaintingContext& context, Offset offset) {
  context.pushScrollClip(offset, Rect::fromOffsetSize({}, size()),
                         [this](PaintingContext& c, Offset o) { paintChildren(c, o); }, _clipLayer);
}

double RenderScrollViewport::getOffsetToReveal(const RenderObject& target, double alignment) const {
  return offsetToReveal(*this, _config.axis, _position ? _position->pixels() : 0, target, alignment);
}

// Scrollable

std::unique_ptr<StateBase> Scrollable::createState() const { return std::make_unique<ScrollableState>(); }

ScrollMetrics ScrollableState::metrics() const {
  return {_position->pixels(), _position->minScrollExtent(), _position->maxScrollExtent(),
          _position->viewportDimension(), widget().props.axis};
}

void ScrollableState::initState() {
  const auto& p = widget().props;
  double initial = p.controller ? p.controller->initialScrollOffset : 0;
  // A stored offset wins over the controller's initial one. The bucket is read as a double, so a
  // value of another type under the same id is passed over.
  if (!p.storageId.empty())
    if (auto* bucket = PageStorage::maybeOf(context()))
      if (auto stored = bucket->read(p.storageId)) initial = *stored;
  _position = std::make_unique<ScrollPosition>(initial);
  _position->setVsync(vsyncOf(context()));
  // moveTo has already set the new offset when it calls this, so both the stored value and the
  // metrics are those after the move.
  _position->onScrolled = [this](double delta) {
    if (!mounted()) return;
    if (!widget().props.storageId.empty())
      if (auto* bucket = PageStorage::maybeOf(context())) bucket->write(widget().props.storageId, _position->pixels());
    // The viewport follows the position by itself; nothing is rebuilt for a scroll.
    context().dispatchNotification(ScrollUpdateNotification(metrics(), delta));
  };
  _position->onScrollStart = [this] {
    if (mounted()) context().dispatchNotification(ScrollStartNotification(metrics()));
  };
  _position->onScrollEnd = [this] {
    if (mounted()) context().dispatchNotification(ScrollEndNotification(metrics()));
  };
  // Sizes are learnt during layout; listeners hear of them after the frame.
  _position->onDimensionsChanged = [this] {
    // Several size changes before the callback runs give one notification. The flag is cleared
    // before dispatching, so a change made by a listener can schedule the next one.
    if (_metricsPending) return;
    _metricsPending = true;
    // The callback may run after the view has left the tree: self keeps the state alive until
    // then, and the mounted check keeps it quiet.
    auto self = keepAlive();
    WidgetsBinding::of(context()).addPostFrameCallback([this, self](Duration) {
      _metricsPending = false;
      if (mounted()) context().dispatchNotification(ScrollMetricsNotification(metrics()));
    });
  };
  // Attached last, when the offset, the scheduler and the callbacks are in place.
  if (p.controller) p.controller->attach(*_position);
}

void ScrollableState::didUpdateWidget(const Scrollable& old) {
  // Only the attachment changes hands. The position stays, so the view keeps its offset and the
  // new controller's initialScrollOffset is not applied.
  if (old.props.controller == widget().props.controller) return;
  if (old.props.controller) old.props.controller->detach(*_position);
  if (widget().props.controller) widget().props.controller->attach(*_position);
}

void ScrollableState::dispose() {
  // The controller outlives the view and holds a plain pointer to the position, so it has to let
  // go here. The callbacks are cleared because they use this state and its context.
  if (widget().props.controller) widget().props.controller->detach(*_position);
  _position->onScrolled = nullptr;
  _position->onScrollStart = nullptr;
  _position->onScrollEnd = nullptr;
  _position->onDimensionsChanged = nullptr;
}

WidgetRef ScrollableState::build(BuildContext& context) {
  const auto& own = widget().props.physics;
  // Worked out again in every build, so the pointer handlers below use the physics that the
  // surrounding configuration has now.
  _physics = own ? own->applyTo(ScrollConfiguration::physicsOf(context)) : ScrollConfiguration::physicsOf(context);
  ScrollPosition* position = _position.get();
  auto builder = widget().props.viewportBuilder;
  // The viewport can be built only once its size is known, hence the layout builder. Its closure
  // holds a plain pointer to the position, which the state owns.
  WidgetRef viewport = LayoutBuilder({.builder = [position, builder](BuildContext& c, const BoxConstraints& constraints) {
    return builder(c, *position, constraints.biggest());
  }});
  const bool vertical = widget().props.axis == Axis::vertical;
  viewport = Listener({
      .onPointerSignal = [this, vertical](const PointerEvent& e) {
        const double delta = vertical ? e.scrollDelta.dy : e.scrollDelta.dx;
        // A wheel that reports notches gives a count, which is turned into a distance that depends
        // on the viewport's length; other deltas are distances already.
        handlePointerScroll(e, e.scrollInNotches ? delta * wheelNotchStep(_position->viewportDimension()) : delta);
      },
      // A touchpad gesture is one scroll from the first contact to the last.
      .onPointerPanZoomStart = [this](const PointerEvent&) {
        // The flag pairs the calls: a repeated start opens no second activity, and an end without
        // a start closes none that belongs to another scroll.
        if (!_panning) _position->beginActivity();
        _panning = true;
      },
      // The content follows the fingers.
      .onPointerPanZoomUpdate = [this, vertical](const PointerEvent& e) {
        // A pan of -12 along the axis raises the offset by 12.
        handlePointerScroll(e, -(vertical ? e.panDelta.dy : e.panDelta.dx));
      },
      .onPointerPanZoomEnd = [this](const PointerEvent&) {
        if (_panning) _position->endActivity();
        _panning = false;
      },
      // The whole view takes the wheel, also where no content is hit; what lies behind still may.
      .behavior = HitTestBehavior::translucent,
      .child = viewport,
  });
  // Notifications from scroll views inside this one count one level deeper.
  return make<NotificationListener<ScrollNotification>>(NotificationListenerProps<ScrollNotification>{
      .onNotification = [](const ScrollNotification& n) {
        // This listener sits below the state's own context, so the notifications this view sends
        // do not pass it and leave with depth 0. Returning false lets the others travel on up.
        ++n.depth;
        return false;
      },
      .child = viewport});
}

// Asks the physics where the delta would lead, then either reports the overscroll or applies for
// the event. At 90 in a range ending at 100, with physics that stop at the edge, a delta of 30
// gives a target of 100 and an overscroll of 20.
void ScrollableState::handlePointerScroll(const PointerEvent& event, double delta) {
  auto* gestures = GestureBinding::maybeOf();
  if (!gestures || delta == 0 || !widget().props.userScrollable) return;
  const ScrollPosition& p = *_position;
  if (!_physics->shouldAcceptUserOffset(p)) return;
  const double target = _physics->applyUserOffset(p, delta);
  const double overscroll = p.pixels() + delta - target;
  // Nothing is registered with the resolver in this case, which leaves the event open to other
  // views.
  if (target == p.pixels()) {
    // At its edge: a view around this one may take it.
    context().dispatchNotification(OverscrollNotification(metrics(), overscroll));
    return;
  }
  // The move waits until the resolver has picked a handler, so that one event does not scroll
  // several nested views.
  gestures->pointerSignalResolver().registerHandler(event, [this, self = keepAlive(), target, overscroll](const PointerEvent&) {
    if (!mounted()) return;
    // The target was fixed when the event came in. Taking the difference from the present offset
    // lands on it even if the position has moved since.
    _position->pointerScroll(target - _position->pixels());
    // Checked again because a listener to the move may have removed the view.
    if (overscroll != 0 && mounted()) context().dispatchNotification(OverscrollNotification(metrics(), overscroll));
  });
}

Future<void> Scrollable::ensureVisible(BuildContext& context, double alignment, Duration duration, Curve curve) {
  RenderObject* target = context.findRenderObject();
  std::optional<double> offset;
  ScrollPosition* position = nullptr;
  // Returning true goes on to the next ancestor. The walk stops at the first viewport, even one
  // without a position; with no render object to reveal it runs to the root and finds nothing.
  context.visitAncestorElements([&](Element& e) {
    if (auto* v = dynamic_cast<RenderScrollViewport*>(e.ownRenderObject()); v && target) {
      position = v->position();
      if (position) offset = v->getOffsetToReveal(*target, alignment);
    } else if (auto* l = dynamic_cast<RenderLazyList*>(e.ownRenderObject()); l && target) {
      position = l->position();
      if (position) offset = l->getOffsetToReveal(*target, alignment);
    } else {
      return true;
    }
    return false;
  });
  if (!offset) return Future<void>::value();
  // The revealing offset may lie outside the range; animateTo clamps it, and with a zero duration
  // jumps there.
  return position->animateTo(*offset, duration, std::move(curve));
}

// Views

WidgetRef SingleChildScrollView(SingleChildScrollViewProps p) {
  Axis axis = p.scrollDirection;
  // The padding goes inside the viewport, so it scrolls with the content and counts towards its
  // length.
  WidgetRef child = p.padding ? Padding({.padding = *p.padding, .child = p.child}) : p.child;
  // The content keeps its layer while only the offset changes.
  if (child) child = RepaintBoundary({.child = std::move(child)});
  return make<Scrollable>(ScrollableProps{
      .axis = axis,
      .controller = p.controller,
      .storageId = p.storageId,
      .viewportBuilder = [axis, child](BuildContext&, ScrollPosition& position, Size) {
        return make<ScrollViewportWidget>(
            ScrollViewportProps{.config = {.axis = axis}, .position = &position, .children = {child}});
      },
      .key = p.key});
}

namespace {

// The part that lists, grids and anchored lists share. The props function runs whenever the
// viewport is built, and the position is filled in here because it belongs to the Scrollable's
// state and is not known to the callers.
WidgetRef lazyScrollView(Axis axis, ScrollController* controller, const std::string& storageId, Key key,
                         std::function<LazyListProps(Size)> props) {
  return make<Scrollable>(ScrollableProps{
      .axis = axis,
      .controller = controller,
      .storageId = storageId,
      .viewportBuilder = [props](BuildContext&, ScrollPosition& position, Size size) {
        LazyListProps p = props(size);
        p.position = &position;
        return make<LazyListWidget>(std::move(p));
      },
      .key = std::move(key)});
}

}  // namespace

WidgetRef ListView(ListViewProps p) {
  RenderLazyList::Config config{.axis = p.scrollDirection,
                                .itemCount = p.itemCount,
                                .itemExtent = p.itemExtent,
                                .estimatedItemExtent = p.estimatedItemExtent,
                                .cacheExtent = p.cacheExtent};
  // The closure keeps its own copy of the props, since it runs during layout, long after this
  // function has returned. The storage id goes both to the scrollable, for the offset, and to the
  // list itself.
  return lazyScrollView(p.scrollDirection, p.controller, p.storageId, p.key, [p, config](Size) {
    return LazyListProps{.config = config,
                         .itemBuilder = p.itemBuilder,
                         .controller = p.indexController,
                         .onBuiltRange = p.onBuiltRange,
                         .onVisibleItems = p.onVisibleItems,
                         .storageId = p.storageId};
  });
}

// A grid is a lazy list with a largest cross extent. A fixed tile length travels as itemExtent;
// when it is unset, the length comes from the aspect ratio.
WidgetRef GridView(GridViewProps p) {
  RenderLazyList::Config config{.axis = p.scrollDirection,
                                .itemCount = p.itemCount,
                                .itemExtent = p.mainAxisExtent,
                                .maxCrossAxisExtent = p.maxCrossAxisExtent,
                                .childAspectRatio = p.childAspectRatio,
                                .mainAxisSpacing = p.mainAxisSpacing,
                                .crossAxisSpacing = p.crossAxisSpacing,
                                .cacheExtent = p.cacheExtent};
  return lazyScrollView(p.scrollDirection, p.controller, p.storageId, p.key, [p, config](Size) {
    return LazyListProps{
        .config = config, .itemBuilder = p.itemBuilder, .controller = p.indexController, .onBuiltRange = p.onBuiltRange};
  });
}

// No itemExtent is set, so items are measured as they come into view and the estimate stands in
// for them until then.
WidgetRef AnchoredList(AnchoredListProps p) {
  RenderLazyList::Config config{.axis = p.scrollDirection,
                                .itemCount = p.itemCount,
                                .estimatedItemExtent = p.estimatedItemExtent,
                                .cacheExtent = p.cacheExtent,
                                .anchorIndex = p.anchorIndex,
                                .anchorAlignment = p.anchorAlignment};
  return lazyScrollView(p.scrollDirection, p.controller, "", p.key, [p, config](Size) {
    return LazyListProps{
        .config = config, .itemBuilder = p.itemBuilder, .controller = p.indexController, .onVisibleItems = p.onVisibleItems};
  });
}

// May be a fraction: an offset of 600 with a viewport of 400 is page 1.5. Before the first layout
// the viewport is 0, and the initial page is returned rather than a division by zero. As
// position() does, it throws unless exactly one view is attached.
double PageController::page() const {
  const auto& p = position();
  return p.viewportDimension() > 0 ? p.pixels() / p.viewportDimension() : initialPage;
}

// With a viewport of 400, page 3 lies at 1200; jumpTo clamps a page past the end to the last
// offset in range.
void PageController::jumpToPage(int page) { position().jumpTo(page * position().viewportDimension()); }

Future<void> PageController::animateToPage(int page, Duration duration, Curve curve) {
  return position().animateTo(page * position().viewportDimension(), duration, std::move(curve));
}

WidgetRef PageView(PageViewProps p) {
  return make<Scrollable>(ScrollableProps{
      .axis = p.scrollDirection,
      .controller = p.controller,
      .userScrollable = false,
      .viewportBuilder = [p](BuildContext&, ScrollPosition& position, Size size) {
        double extent = mainExtentOf(size, p.scrollDirection);
        // The first page can be placed only now that the page length is known: page 2 at a length
        // of 400 starts at 800. It happens before the position has its dimensions, so later
        // layouts do not undo the user's page, and without notifying, since layout is under way.
        if (!position.hasContentDimensions() && p.controller) position.correctPixels(p.controller->initialPage * extent);
        auto builder = p.itemBuilder;
        if (p.keepAlive) {
          // Each page is wrapped as it is built, so pages not yet shown cost nothing.
          builder = [inner = p.itemBuilder](BuildContext& c, int i) { return KeepAlive({.child = inner(c, i)}); };
        }
        // Each page is as long as the viewport, and with no cache margin the neighbours are not
        // built ahead.
        return make<LazyListWidget>(LazyListProps{
            .config = {.axis = p.scrollDirection, .itemCount = p.itemCount, .itemExtent = extent, .cacheExtent = 0},
            .position = &position,
            .itemBuilder = builder});
      },
      .key = p.key});
}

}  // namespace ui

namespace ui {

namespace {

// Draws from the last metrics heard and shows only the child until the first arrive. They come
// without any scrolling, because a view's first layout counts as a change of its dimensions.
class ScrollbarState final : public State<Scrollbar> {
  std::optional<ScrollMetrics> _metrics;

  WidgetRef build(BuildContext&) override {
    const auto& p = widget().props;
    std::vector<WidgetRef> layers{p.child};
    if (_metrics && _metrics->axis == Axis::vertical && _metrics->maxScrollExtent > _metrics->minScrollExtent) {
      const auto& m = *_metrics;
      double range = m.maxScrollExtent - m.minScrollExtent;
      // The thumb is to the viewport as the viewport is to the content: 400 of 1000 gives a thumb
      // of 160. The lower bound is cut to the viewport's length, so that in a very short view it
      // cannot exceed the upper one.
      double length = std::clamp(m.viewportDimension * m.viewportDimension / (range + m.viewportDimension),
                                 std::min(p.minThumbLength, m.viewportDimension), m.viewportDimension);
      // The range is above zero here by the condition above. Halfway, at 300 of 600, a thumb of
      // 160 in a viewport of 400 has its top at 120.
      double fraction = std::clamp((m.pixels - m.minScrollExtent) / range, 0.0, 1.0);
      layers.push_back(Positioned({.top = (m.viewportDimension - length) * fraction,
                                   .right = 0,
                                   .width = p.thickness,
                                   .height = length,
                                   .child = Container({.color = p.color})}));
    }
    // Notifications that repeat the known metrics, as the start of a scroll may, cause no rebuild.
    // They are all passed on, so listeners further up still hear them.
    return make<NotificationListener<ScrollNotification>>(NotificationListenerProps<ScrollNotification>{
        .onNotification = [this](const ScrollNotification& n) {
          // Only the nearest scroll view drives the thumb.
          if (n.depth == 0 && (!_metrics || !(_metrics->pixels == n.metrics.pixels &&
                                              _metrics->maxScrollExtent == n.metrics.maxScrollExtent &&
                                              _metrics->viewportDimension == n.metrics.viewportDimension)))
            setState([&] { _metrics = n.metrics; });
          return false;
        },
        .child = Stack({.fit = StackFit::passthrough, .children = std::move(layers)})});
  }
};

}  // namespace

std::unique_ptr<StateBase> Scrollbar::createState() const { return std::make_unique<ScrollbarState>(); }

}  // namespace ui
