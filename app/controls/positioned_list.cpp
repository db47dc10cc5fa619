/*
 * Shows a lazily built list that can scroll to an item by index, even one not laid out yet. Near
 * targets are scrolled to directly; for far ones a second copy of the list, anchored at the
 * target, is mounted, and both copies slide while they cross-fade. The path is _scrollTo,
 * _startScroll, the mount of the incoming copy, _beginTransition, _endAfter and _stopScroll, which
 * swaps the copies and completes the caller's future. A generation number, raised at each start
 * and stop, makes late callbacks of an ended jump do nothing. Visible positions flow from the
 * shown copy to the listener and to page storage.
 */
#include "app/controls/positioned_list.h"

#include <algorithm>
#include <cmath>
#include <charconv>

#include "toolkit/animation/tween.h"
#include "toolkit/base/errors.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/scroll_view.h"

namespace vellora {

namespace {

// Runs its callback once, when it is first put in the tree (a copy that has just come in).
class PostMountCallback final : public ui::StatefulWidget {
public:
  struct Props {
    std::function<void()> callback;
    ui::WidgetRef child;
    ui::Key key;
  };
  explicit PostMountCallback(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  const Props props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class PostMountCallbackState final : public ui::State<PostMountCallback> {
protected:
  void initState() override {
    // initState runs once per state, so rebuilding a mounted copy does not call back again.
    if (widget().props.callback) widget().props.callback();
  }
  ui::WidgetRef build(ui::BuildContext&) override { return widget().props.child; }
};

std::unique_ptr<ui::StateBase> PostMountCallback::createState() const {
  return std::make_unique<PostMountCallbackState>();
}

// The incoming copy stays hidden for the first 40 % of a far jump, fades in over the next 20 %
// and is fully shown for the rest.
const ui::TweenSequence<double>& incomingOpacity() {
  // The weights add up to 100, so at a transition value of 0.5 the fade is halfway through its
  // middle part and gives 0.5, the threshold at which _stopScroll swaps the copies.
  static const ui::TweenSequence<double> sequence({
      {.tween = ui::Tween<double>{0, 0}, .weight = 40},
      {.tween = ui::Tween<double>{0, 1}, .weight = 20},
      {.tween = ui::Tween<double>{1, 1}, .weight = 40},
  });
  return sequence;
}

// The shortest text that reads back as the same number, always with a fraction ("1.0").
std::string positionEdge(double edge) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, edge);
  std::string text(buffer, error == std::errc() ? end : buffer);
  // 1 becomes "1.0", while 0.25 and 1e+20 already show that they are floating-point numbers.
  // Infinities and NaN keep their bare names.
  if (std::isfinite(edge) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

// ItemPosition

std::size_t ItemPosition::hash() const {
  // The usual chain with seed 7 and factor 31, multiplied out: 7 * 961 is 6727. Overflow wraps, as
  // the arithmetic is unsigned.
  return 6727 + 961 * std::hash<int>{}(index) + 31 * std::hash<double>{}(leadingEdge) + std::hash<double>{}(trailingEdge);
}

std::string ItemPosition::toString() const {
  return "ItemPosition(index: " + std::to_string(index) + ", itemLeadingEdge: " + positionEdge(leadingEdge) +
         ", itemTrailingEdge: " + positionEdge(trailingEdge) + ")";
}

std::unique_ptr<ItemPositionsListener> ItemPositionsListener::create() { return std::make_unique<ItemPositionsNotifier>(); }

// ItemScrollController

ui::Future<void> ItemScrollController::scrollTo(int index, ui::Duration duration, ui::Curve curve) {
  // This is a plain function and not a coroutine, so the error is thrown at the call itself and
  // not through the future.
  if (!_state) throw ui::StateError("the item scroll controller is not attached to a list");
  return _state->_scrollTo(index, duration, std::move(curve));
}

// ScrollablePositionedList

std::unique_ptr<ui::StateBase> ScrollablePositionedList::createState() const {
  return std::make_unique<ScrollablePositionedListState>();
}

// Without a running fade this is 0: the shown copy, drawn at 1 - opacity(), is then fully visible,
// and an incoming copy stays hidden until _beginTransition creates the fade.
double ScrollablePositionedListState::opacity() const { return _fade ? incomingOpacity().transform(_fade->value()) : 0; }

// The listener type offers no way to publish, so it is cast back to the notifier that create()
// made. Null means that nobody listens; a listener of another class throws.
ItemPositionsNotifier* ScrollablePositionedListState::_publishedTo() const {
  auto* listener = widget().props.itemPositionsListener;
  if (!listener) return nullptr;
  auto* notifier = dynamic_cast<ItemPositionsNotifier*>(listener);
  if (!notifier) throw std::invalid_argument("the positions listener must come from ItemPositionsListener::create");
  return notifier;
}

void ScrollablePositionedListState::initState() {
  const auto& p = widget().props;
  std::optional<ItemPosition> saved;
  // A saved position wins over the initial index and alignment. Its leading edge serves as the
  // alignment, which puts the item back where it stood in the view.
  if (!p.storageId.empty())
    if (auto* bucket = ui::PageStorage::maybeOf(context())) saved = bucket->read<ItemPosition>(p.storageId);
  _shownList->target = saved ? saved->index : p.initialScrollIndex;
  _shownList->alignment = saved ? saved->leadingEdge : p.initialAlignment;
  // The saved or initial index may lie beyond the present item count.
  _clampTargets();
  _attach(p.itemScrollController);
  // Both copies are listened to because they trade roles after a jump; _updatePositions reads
  // whichever is shown at the time.
  _shownList->positions.positions.addListener(this, [this] { _updatePositions(); });
  _incomingList->positions.positions.addListener(this, [this] { _updatePositions(); });
}

void ScrollablePositionedListState::didUpdateWidget(const ScrollablePositionedList& old) {
  if (old.props.itemScrollController != widget().props.itemScrollController) {
    _detach(old.props.itemScrollController);
    _attach(widget().props.itemScrollController);
  }
  _clampTargets();
}

void ScrollablePositionedListState::dispose() {
  _detach(widget().props.itemScrollController);
  _shownList->positions.positions.removeListener(this);
  _incomingList->positions.positions.removeListener(this);
  if (_fade) _fade->dispose();
  // Callbacks still waiting for a frame or an animation now find another generation. Completing
  // the future lets a caller who awaits the jump continue although the list is gone.
  ++_generation;
  if (auto finished = std::move(_finished)) finished->complete();
}

void ScrollablePositionedListState::_attach(ItemScrollController* controller) {
  if (controller) controller->_state = this;
}

void ScrollablePositionedListState::_detach(ItemScrollController* controller) {
  // Another list may have attached to the controller in the meantime; its link must not be cut.
  if (controller && controller->_state == this) controller->_state = nullptr;
}

void ScrollablePositionedListState::_clampTargets() {
  const int count = widget().props.itemCount;
  for (ListDisplayDetails* d : {_shownList.get(), _incomingList.get()}) {
    // An empty list needs its own branch, since std::clamp with an upper bound of -1 below the
    // lower bound 0 is undefined. Otherwise a target of 7 becomes 2 when the count drops to 3.
    if (count <= 0) d->target = 0;
    else d->target = std::clamp(d->target, 0, count - 1);
  }
}

void ScrollablePositionedListState::_updatePositions() {
  // Items that merely touch an edge do not count: one spanning 1.0 to 1.2 or -0.2 to 0 is left
  // out. With nothing visible the stored position is kept, but the listener still receives the
  // empty list.
  std::vector<ItemPosition> visible;
  for (const ItemPosition& p : _shownList->positions.positions.value())
    if (p.leadingEdge < 1 && p.trailingEdge > 0) visible.push_back(p);
  const auto& props = widget().props;
  if (!visible.empty() && !props.storageId.empty()) {
    if (auto* bucket = ui::PageStorage::maybeOf(context())) {
      // The topmost item; of items starting at the same place (empty ones), the later.
      const ItemPosition* first = &visible.front();
      for (const ItemPosition& p : visible)
        if (p.leadingEdge < first->leadingEdge || (p.leadingEdge == first->leadingEdge && p.index > first->index)) first = &p;
      bucket->write(props.storageId, *first);
    }
  }
  if (auto* out = _publishedTo()) out->positions.setValue(std::move(visible));
}

ui::Future<void> ScrollablePositionedListState::_scrollTo(int index, ui::Duration duration, ui::Curve curve) {
  // Keeps the state alive across the waits below, during which the list can be removed from the
  // tree.
  auto self = keepAlive();
  const int count = widget().props.itemCount;
  if (count <= 0) co_return;
  index = std::clamp(index, 0, count - 1);
  // A jump under way is cut short first, and one frame passes so that the surviving copy is
  // rebuilt before _startScroll reads its built range and viewport. The list may have been
  // unmounted by then, hence the check after the wait.
  if (_transitioning) {
    _stopScroll(true);
    ui::Completer<void> nextFrame;
    ui::WidgetsBinding::of(context()).addPostFrameCallback([nextFrame](ui::Duration) { nextFrame.complete(); });
    ui::WidgetsBinding::of(context()).scheduleFrame();
    co_await nextFrame.future();
    if (!mounted()) co_return;
  }
  co_await _startScroll(index, duration, std::move(curve));
}

ui::Future<void> ScrollablePositionedListState::_startScroll(int index, ui::Duration duration, ui::Curve curve) {
  auto self = keepAlive();
  ListDisplayDetails& shown = *_shownList;
  // Compares with the item the shown copy is anchored at: 1 moves toward later items, -1 toward
  // earlier ones.
  const int direction = shown.target < index ? 1 : -1;
  if (index >= shown.builtFirst && index <= shown.builtLast && shown.indexController.isAttached()) {
    // Laid out already (in view or within the cache extent): the shown copy scrolls there itself.
    co_await shown.indexController.scrollTo(index, 0, duration, std::move(curve));
    co_return;
  }
  const double view = shown.scrollController.hasClients() ? shown.scrollController.position().viewportDimension() : 0;
  const double distance = 2 * view;
  const int generation = ++_generation;
  _finished = std::make_unique<ui::Completer<void>>();
  // A copy held by this coroutine, because _stopScroll and dispose move _finished away.
  ui::Completer<void> finished = *_finished;
  // Called while the incoming copy is being mounted, before its layout, so the real start waits
  // for the end of the frame. If the jump was stopped meanwhile, the generation differs and
  // nothing starts.
  _startAnimation = [this, generation, direction, distance, duration, curve] {
    ui::WidgetsBinding::of(context()).addPostFrameCallback(
        [this, self = keepAlive(), generation, direction, distance, duration, curve](ui::Duration) {
          if (mounted() && generation == _generation) _beginTransition(generation, direction, distance, duration, curve);
        });
  };
  setState([&] {
    _incomingList->target = index;
    _incomingList->alignment = 0;
    // 0 to -1 is an empty range, so no index passes for laid out until the copy reports what it
    // has built.
    _incomingList->builtFirst = 0, _incomingList->builtLast = -1;
    _incomingList->positions.positions.setValue({});
    _transitioning = true;
  });
  // Done when the transition ends, however it ends.
  co_await finished.future();
}

ui::Future<void> ScrollablePositionedListState::_endAfter(int generation, ui::Future<void> shownRun,
                                                         ui::Future<void> incomingRun) {
  auto self = keepAlive();
  co_await shownRun;
  co_await incomingRun;
  // Both runs have ended here. If the jump was stopped early, _stopScroll has already raised the
  // generation and must not be run for a newer jump.
  if (mounted() && generation == _generation) _stopScroll();
}

void ScrollablePositionedListState::_beginTransition(int generation, int direction, double distance,
                                                     ui::Duration duration, ui::Curve curve) {
  // Has done its work; a later mount of a copy must not start this transition again.
  _startAnimation = [] {};
  if (_fade) _fade->dispose();
  _fade = std::make_unique<ui::AnimationController>(
      ui::AnimationControllerProps{.duration = duration, .vsync = ui::vsyncOf(context())});
  // The copies listen to _fadeTick, which stays the same while _fade is replaced for each jump.
  _fade->addListener(this, [this] { _fadeTick.notifyListeners(); });
  ui::unawaited(_fade->forward());
  ListDisplayDetails& shown = *_shownList;
  ListDisplayDetails& incoming = *_incomingList;
  // Already completed, so a copy without an attached scroll position does not hold up _endAfter.
  ui::Future<void> shownRun = ui::Future<void>::value(), incomingRun = ui::Future<void>::value();
  if (incoming.scrollController.hasClients()) {
    // Both copies travel the same way. With a view of 600 the distance is 1200: going down, the
    // incoming copy runs from -1200 to 0 while the shown one goes from, say, 300 to 1500. Going
    // up, they run from 1200 to 0 and from 300 to -900.
    incoming.scrollController.jumpTo(-direction * distance);
    incomingRun = incoming.scrollController.animateTo(0, duration, curve);
  }
  if (shown.scrollController.hasClients())
    shownRun = shown.scrollController.animateTo(shown.scrollController.offset() + direction * distance, duration, curve);
  ui::unawaited(_endAfter(generation, std::move(shownRun), std::move(incomingRun)));
}

void ScrollablePositionedListState::_stopScroll(bool canceled) {
  if (!_transitioning) return;
  if (canceled) {
    // Jumping to the present offset ends the running animation and leaves the copy where it is.
    for (ListDisplayDetails* d : {_shownList.get(), _incomingList.get()})
      if (d->scrollController.hasClients()) d->scrollController.jumpTo(d->scrollController.offset());
  }
  // Has to be read before _fade is reset, since opacity() is 0 without it and the copies would
  // never swap. A jump stopped early stays with whichever copy is the more visible: at 0.45 the
  // opacity is 0.25 and the old copy remains.
  const bool swap = opacity() >= 0.5;
  ++_generation;
  _startAnimation = [] {};
  auto finished = std::move(_finished);
  if (_fade) {
    _fade->dispose();
    _fade.reset();
  }
  setState([&] {
    if (swap) std::swap(_shownList, _incomingList);
    _transitioning = false;
  });
  _fadeTick.notifyListeners();
  // The new shown copy reported its positions while it was still incoming, when they were not
  // published.
  if (swap) _updatePositions();
  // Comes last, so that a caller who resumes here finds the transition fully ended and may start
  // another jump.
  if (finished) finished->complete();
}

ui::WidgetRef ScrollablePositionedListState::_buildCopy(ListDisplayDetails& details, bool incoming, double cacheExtent) {
  const auto& p = widget().props;
  // A swap exchanges the owning pointers and not the details themselves, so the callbacks below
  // keep reporting to their own copy.
  ListDisplayDetails* d = &details;
  ui::RenderLazyList::Config config{.axis = ui::Axis::vertical,
                                    .itemCount = std::max(0, p.itemCount),
                                    .estimatedItemExtent = p.estimatedItemExtent,
                                    .cacheExtent = cacheExtent,
                                    .anchorIndex = details.target,
                                    .anchorAlignment = details.alignment};
  auto itemBuilder = p.itemBuilder;
  ui::WidgetRef list = ui::make<ui::Scrollable>(ui::ScrollableProps{
      .axis = ui::Axis::vertical,
      .controller = &details.scrollController,
      .viewportBuilder = [this, d, config, itemBuilder](ui::BuildContext&, ui::ScrollPosition& position, ui::Size) {
        return ui::make<ui::LazyListWidget>(ui::LazyListProps{
            .config = config,
            .position = &position,
            .itemBuilder = itemBuilder,
            .controller = &d->indexController,
            .onBuiltRange = [d](int first, int last) { d->builtFirst = first, d->builtLast = last; },
            .onVisibleItems = [this, d](const std::vector<ui::VisibleItem>& items) {
              if (!mounted()) return;
              const double view =
                  d->scrollController.hasClients() ? d->scrollController.position().viewportDimension() : 0;
              std::vector<ItemPosition> positions;
              for (const ui::VisibleItem& item : items) {
                // Guards the division below; without a viewport an empty list is reported.
                if (view <= 0) break;
                // Edges are rounded to whole pixels, so tiny layout errors do not count as
                // visible: in a view of 600, a trailing edge of 0.0005 is 0.3 pixels, becomes 0
                // and is dropped by _updatePositions.
                positions.push_back({item.index, std::round(item.leadingEdge * view) / view,
                                     std::round(item.trailingEdge * view) / view});
              }
              d->positions.positions.setValue(std::move(positions));
            }});
      }});
  // The shown copy's scrolling is not heard above while the incoming one takes over.
  list = ui::make<ui::NotificationListener<ui::ScrollNotification>>(ui::NotificationListenerProps<ui::ScrollNotification>{
      .onNotification = [this, incoming](const ui::ScrollNotification&) { return !incoming && _transitioning; },
      .child = list});
  return ui::make<PostMountCallback>(PostMountCallback::Props{
      .callback = [this] { _startAnimation(); },
      .child = ui::AnimatedBuilder({.animation = &_fadeTick,
                                    .builder = [this, incoming](ui::BuildContext&, const ui::WidgetRef& child) {
                                      // The two opacities add up to 1. The list is handed in as a
                                      // ready child, so a tick of the fade changes the opacity
                                      // without building the list anew.
                                      return ui::Opacity({.opacity = incoming ? opacity() : 1 - opacity(), .child = child});
                                    },
                                    .child = list}),
      .key = details.key});
}

ui::WidgetRef ScrollablePositionedListState::build(ui::BuildContext&) {
  return ui::LayoutBuilder({.builder = [this](ui::BuildContext&, const ui::BoxConstraints& constraints) {
    const double height = constraints.maxHeight;
    // Two view heights, the same as the distance of a far jump. An unbounded or zero height gives
    // no cache.
    const double cacheExtent = std::isfinite(height) && height > 0 ? 2 * height : 0;
    std::vector<ui::WidgetRef> copies{_buildCopy(*_shownList, false, cacheExtent)};
    // Added last, so the incoming copy is painted above the shown one.
    if (_transitioning) copies.push_back(_buildCopy(*_incomingList, true, cacheExtent));
    // Touching the list ends a running jump at once; with none running, _stopScroll returns
    // without effect.
    return ui::GestureDetector({.onPanDown = [this](const ui::DragDownDetails&) { _stopScroll(true); },
                                .behavior = ui::HitTestBehavior::translucent,
                                .child = ui::Stack({.fit = ui::StackFit::expand, .children = std::move(copies)})});
  }});
}

}  // namespace vellora
