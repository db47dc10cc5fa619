/*
 * Shows a controller's items as a list or grid with the animation stage laid over it, and serves
 * the controller's requests for edits, scrolling, focus and geometry. Each row sits in a slot
 * keyed by its item; the key leads from an item to its render box, and a hit test leads back from
 * a point to the slot and its item. Edits go to the stage when there is one and otherwise land at
 * once. Rows out of view are built by enlarging the list's cache extent for a while. Delayed
 * callbacks hold a weak reference to _life, which dispose resets, so they do nothing once the view
 * is gone.
 */
#include "app/controls/container/theatre_widget.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "app/controls/container/theatre_actions.h"
#include "app/controls/container/theatre_drag_session.h"
#include "app/controls/container/theatre_stage.h"
#include "app/controls/measure_size.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/scroll_view.h"

namespace vellora {

namespace {

constexpr ui::Duration kTheatreScrollDuration = std::chrono::milliseconds(160);

}  // namespace

// Rounds up, so cells come out no wider than the maximum: 300 wide with cells of 100 and a gap of
// 10 is 2.73 slots, hence 3 columns. The small subtraction keeps a quotient a hair above a whole
// number from adding a column. Widths that are zero, negative, infinite or NaN give one column.
int theatreGridColumns(double width, double maxCellExtent, double spacing) {
  const double slot = maxCellExtent + spacing;
  if (!(width > 0) || !(slot > 0) || !std::isfinite(width)) return 1;
  return std::max(1, static_cast<int>(std::ceil(width / slot - 1e-9)));
}

std::unique_ptr<ui::StateBase> TheatreWidget::createState() const { return std::make_unique<Theatre>(); }

Theatre::Theatre() : _ownFocusNode(std::make_unique<ui::FocusScopeNode>(ui::FocusNodeOptions{.debugLabel = "TheatreInternal"})) {}

Theatre::~Theatre() = default;

ui::FocusScopeNode& Theatre::focusNode() const { return *_focusNode; }

void Theatre::initState() { setController(*widget().props.controller); }

void Theatre::didUpdateWidget(const TheatreWidget&) { setController(*widget().props.controller); }

// Runs on every widget update, so the same controller returns at once and keeps its scroll
// controller, and with it the scroll position. A new controller gets a fresh scroll controller and
// drag recognizer.
void Theatre::setController(TheatreControllerBase& controller) {
  if (_controller == &controller) return;
  // The list lets go of the previous scroll controller only when it rebuilds with the new one.
  if (_scrollController) {
    _retiredScrollControllers.push_back(std::move(_scrollController));
    ui::WidgetsBinding::of(context()).addPostFrameCallback([this, life = std::weak_ptr(_life)](ui::Duration) {
      if (!life.expired()) _retiredScrollControllers.clear();
    });
  }
  // The previous controller outlives this view and must not call back into it.
  if (_controller && _controller->view() == this) _controller->detach(*this);
  _controller = &controller;
  controller.attach(*this);
  _scrollController = std::make_unique<ui::ScrollController>();
  _dragRecognizer = std::make_unique<ui::ImmediateMultiDragGestureRecognizer>();
  _dragRecognizer->onStart = [this](ui::Offset point) { return dragStart(point); };
  // A node from the configuration wins; the view's own node is only the fallback.
  _focusNode = controller.config.focusNode ? controller.config.focusNode : _ownFocusNode.get();
}

void Theatre::dispose() {
  if (_forcedLayoutTimer) ui::EventLoop::require().cancelTimer(*_forcedLayoutTimer);
  _forcedLayoutTimer.reset();
  // The local copy keeps the session alive while it disposes itself, since its onDispose resets
  // _dragSession.
  if (auto session = _dragSession) session->dispose();
  _dragRecognizer.reset();
  // Another view may have attached to the controller meanwhile, and its attachment must stay.
  if (_controller->view() == this) _controller->detach(*this);
  // Comes last, because the session's onDispose above still needs _life to clear _dragSession.
  _life.reset();
}

ui::WidgetRef Theatre::build(ui::BuildContext& context) {
  (void)context;
  TheatreControllerBase& c = controller();
  auto itemBuilder = [this](ui::BuildContext& context, int index) { return buildItem(context, index); };
  ui::WidgetRef content;
  if (c.layoutType() == TheatreLayoutType::list) {
    // _cacheExtent is set only during a forced layout; at other times the list's default applies.
    content = ui::ListView({
        .scrollDirection = c.scrollDirection,
        .controller = _scrollController.get(),
        .itemCount = c.length(),
        .itemExtent = c.itemExtent,
        .cacheExtent = _cacheExtent.value_or(ui::ListViewProps{}.cacheExtent),
        .itemBuilder = itemBuilder,
    });
  } else {
    content = ui::LayoutBuilder({.builder = [this, itemBuilder](ui::BuildContext&, const ui::BoxConstraints& constraints) {
      TheatreControllerBase& c = controller();
      const double cross = c.scrollDirection == ui::Axis::vertical ? constraints.maxWidth : constraints.maxHeight;
      const double gap = c.config.crossAxisSpacing;
      // For 300 across, a gap of 10 and 3 columns, each tile is (300 - 20) / 3 = 93.3 wide. An
      // unbounded cross axis gives an infinite tile, and the configured extent is used instead.
      const int columns = theatreGridColumns(cross, c.config.maxCrossAxisExtent, gap);
      // The exact tile width as the largest makes the grid lay out exactly `columns` columns.
      const double tile = std::max(0.0, (cross - gap * (columns - 1)) / columns);
      return ui::GridView({
          .scrollDirection = c.scrollDirection,
          .controller = _scrollController.get(),
          .itemCount = c.length(),
          .maxCrossAxisExtent = std::isfinite(tile) && tile > 0 ? tile : c.config.maxCrossAxisExtent,
          .crossAxisSpacing = gap,
          .mainAxisSpacing = c.config.mainAxisSpacing,
          .childAspectRatio = c.config.childAspectRatio,
          .itemBuilder = itemBuilder,
          .onBuiltRange = widget().props.didFinishLayout,
      });
    }});
  }
  // The stage covers the rows, so it must ignore pointers for taps and drags to reach them.
  ui::WidgetRef child = ui::Stack({
      .fit = ui::StackFit::expand,
      .children = {content, ui::IgnorePointer({.child = std::make_shared<const StageWidget>(*this, _stageKey)})},
  });
  // A view that may not take focus gets no key table either: keys meant for a focused child (a
  // field in a row) must not delete or move its rows.
  if (!c.config.canRequestFocus) return child;
  child = ui::FocusScope({
      .node = _focusNode,
      .autofocus = true,
      .onFocusChange = [this](bool) { onFocusChange(); },
      .child = child,
  });
  return ui::Shortcuts({.shortcuts = theatreShortcuts(),
                        .child = ui::Actions({.actions = theatreActions(c), .child = child})});
}

// Builds the bare row for measuring. It leaves out the slot, because the item's key belongs to the
// row in the list.
ui::WidgetRef Theatre::buildRawItem(ui::BuildContext& context, const theatre::Item& item) const {
  return widget().props.itemBuilder(context, item.index(), item.data);
}

ui::WidgetRef Theatre::buildItem(ui::BuildContext& context, int index) {
  const theatre::ItemList& items = controller().internalItems();
  // An index outside the current sequence gets an empty box instead of a read past the end.
  if (index < 0 || index >= static_cast<int>(items.size())) return ui::SizedBox({});
  const theatre::ItemRef& item = items[index];
  ui::WidgetRef child = widget().props.itemBuilder(context, index, item->data);
  // The stage or the drag feedback draws this row meanwhile; the row keeps its state.
  child = ui::Opacity({.opacity = item->dragging() || item->animating() ? 0.0 : 1.0, .child = child});
  child = ui::Listener({.onPointerDown = [this](const ui::PointerEvent& event) { handleRowPointerDown(event); },
                        .child = child});
  // Captures the data rather than the index, so a tap still selects the right item after rows have
  // moved.
  child = ui::GestureDetector(
      {.onTap = [c = _controller, data = item->data] { c->selectDataByUser(data); }, .child = child});
  // The slot is outermost, so the rectangles read through the item's key cover the whole row.
  return std::make_shared<const SlotWidget>(*this, child, item->key);
}

void Theatre::handleRowPointerDown(const ui::PointerEvent& event) {
  // A mouse must hold exactly the primary button; other presses neither start a drag nor take
  // focus. Touch and other kinds pass.
  if (event.kind == ui::PointerDeviceKind::mouse && event.buttons != ui::kPrimaryButton) return;
  if (_dragRecognizer) _dragRecognizer->addPointer(event);
  if (controller().config.canRequestFocus) _focusNode->requestFocus();
}

void Theatre::onFocusChange() {
  if (!mounted()) return;
  UIEditableStateNotification().dispatch(context());
  setState({});
}

void Theatre::reorderRefused() {
  // A session that is still active is left alone. The copy keeps the other kind alive through its
  // own dispose.
  if (auto session = _dragSession; session && !session->active()) session->dispose();
}

bool Theatre::hasPerformedValidDrag() const { return _dragSession && _dragSession->hasPerformedValidDrag(); }

// Slots and drags.

SlotState* Theatre::getSlotAt(ui::Offset point) const {
  if (!mounted()) return nullptr;
  ui::HitTestResult result = ui::WidgetsBinding::of(context()).hitTest(point);
  // Takes the first hit that carries a slot of this very view; slots of another container nested
  // in a row are passed over.
  for (const ui::HitTestEntry& entry : result.path()) {
    auto* box = dynamic_cast<ui::RenderMetaData*>(entry.target);
    if (!box) continue;
    auto* slot = std::any_cast<SlotState*>(&box->metaData);
    if (slot && *slot && &(*slot)->view() == this) return *slot;
  }
  return nullptr;
}

// Looks the slot up by key. A replaced item has a new key, so a slot left from the old one finds
// nothing.
theatre::ItemRef Theatre::slotToItem(const SlotState& slot) const {
  for (const auto& item : controller().internalItems()) {
    if (ui::Key(item->key) == slot.key()) return item;
  }
  return nullptr;
}

std::shared_ptr<ui::Drag> Theatre::dragStart(ui::Offset point) {
  // No drag starts while the stage plays: the rows on screen are then on their way to other
  // places.
  if (isStageBusy()) return nullptr;
  SlotState* slot = getSlotAt(point);
  if (!slot) return nullptr;
  theatre::ItemRef item = slotToItem(*slot);
  if (!item) return nullptr;
  TheatreControllerBase* c = _controller;
  auto session = TheatreDragSession::create({
      .controller = c,
      .theatre = this,
      .point = point,
      .item = item,
      .onDispose =
          [this, life = std::weak_ptr(_life)](TheatreDragSession& disposed) {
            // A session that ends late must not clear a newer one that has taken its place.
            if (life.expired() || _dragSession.get() != &disposed) return;
            _dragSession.reset();
            if (mounted()) setState({});
          },
      .onStart =
          [c, data = item->data] {
            if (c->config.selectWhenDragging) c->selectData(data);
          },
  });
  _dragSession = session;
  // The rebuild lets buildItem read the dragging state again and hide the rows the feedback draws.
  setState({});
  return session;
}

// Frames and the forced layout.

bool Theatre::isStageBusy() const { return _stage && _stage->phase() != theatre::Phase::none; }

void Theatre::scheduleFrame(std::function<void()> change) {
  if (mounted()) setState(change);
}

void Theatre::forceToLayoutAllItems(std::function<void()> then) {
  TheatreControllerBase& c = controller();
  if (c.layoutType() == TheatreLayoutType::grid) {
    logWarn("Only support \"list\" layout type currently!");
    then();
    return;
  }
  if (c.length() == 0 || !mounted()) {
    then();
    return;
  }
  // With a fixed extent no measuring is needed: 100 rows of 40 make 4000.
  if (c.itemExtent) {
    forceCacheExtent(*c.itemExtent * c.length(), std::move(then));
    return;
  }
  measureContentExtent(std::move(then));
}

// Enlarges the cache past the whole content, 4400 for 4000, so that the next frame builds every
// row. `then` runs after that frame with no check of _life here, so a callback that touches the
// view must check for itself, as scrollTo does.
void Theatre::forceCacheExtent(double contentExtent, std::function<void()> then) {
  setState([&] { _cacheExtent = contentExtent * 1.1; });
  ui::EventLoop& loop = ui::EventLoop::require();
  // A second request restarts the time, so the earlier timer cannot shrink the cache under it.
  if (_forcedLayoutTimer) loop.cancelTimer(*_forcedLayoutTimer);
  _forcedLayoutTimer = loop.addTimer(kForcedLayoutTime, [this, life = std::weak_ptr(_life)] {
    if (life.expired()) return;
    _forcedLayoutTimer.reset();
    if (mounted()) setState([&] { _cacheExtent.reset(); });
  });
  ui::WidgetsBinding::of(context()).addPostFrameCallback([then = std::move(then)](ui::Duration) { then(); });
}

void Theatre::measureContentExtent(std::function<void()> then) {
  ui::unawaited(measureAndForce(std::move(then)));
}

ui::Future<void> Theatre::measureAndForce(std::function<void()> then) {
  auto self = keepAlive();
  // Row by row rather than as one column: a measurement is bounded by the window, and a column
  // longer than the window would come back cut to its height.
  const double width = _stage ? _stage->size().width : 0;
  std::vector<ui::WidgetRef> rows;
  for (const auto& item : controller().internalItems()) {
    rows.push_back(ui::SizedBox({.width = width, .child = buildRawItem(context(), *item)}));
  }
  std::vector<ui::Size> sizes;
  // A cancelled measurement leaves the sizes empty. `then` still runs, only without the forced
  // layout, so whoever waits for it is not left hanging.
  try {
    sizes = co_await UILayoutManager::measure(context(), std::move(rows));
  } catch (const MeasureCancelled&) {
  }
  if (!mounted() || sizes.empty()) {
    then();
    co_return;
  }
  double extent = 0;
  for (const ui::Size& size : sizes) extent += size.height;
  forceCacheExtent(extent, std::move(then));
}

// Scrolling.

void Theatre::scrollTo(const theatre::ItemRef& item) {
  if (!mounted()) return;
  if (item->layouted()) {
    scrollToLayouted(item->key);
    return;
  }
  // The item is checked again afterwards, because the forced layout may have been skipped or the
  // row removed.
  forceToLayoutAllItems([this, life = std::weak_ptr(_life), item] {
    if (!life.expired() && mounted() && item->layouted()) scrollToLayouted(item->key);
  });
}

namespace {

struct RevealOffsets {
  double current = 0, leading = 0, trailing = 0, min = 0, max = 0;
};

// The offsets that show the slot at the viewport's leading and at its trailing edge.
std::optional<RevealOffsets> revealOffsets(const ui::GlobalKey& key, ui::ScrollController& scroll) {
  // Offsets exist only for a row that is laid out inside a lazy list with the scroll controller
  // attached. For a row from 500 to 540 in a 300 high viewport, leading is 500 and trailing is
  // 240.
  ui::RenderBox* box = key.renderBox();
  ui::Element* element = key.currentElement();
  if (!box || !element || !box->hasSize() || !scroll.hasClients()) return std::nullopt;
  auto* viewport = element->findAncestorRenderObjectOfType<ui::RenderLazyList>();
  if (!viewport) return std::nullopt;
  const ui::ScrollPosition& position = scroll.position();
  return RevealOffsets{position.pixels(), viewport->getOffsetToReveal(*box, 0), viewport->getOffsetToReveal(*box, 1),
                       position.minScrollExtent(), position.maxScrollExtent()};
}

}  // namespace

void Theatre::scrollToLayouted(const ui::GlobalKey& key) {
  if (!mounted()) return;
  if (_scrolling) {
    // The newest request waits for the running scroll: arrowing on faster than it moves must
    // not leave the selection out of view.
    _pendingScroll = key;
    return;
  }
  // Scrolling is held back, not dropped: the request returns after one animation duration and goes
  // through the same checks again.
  if (!controller().canScroll()) {
    logWarn("[_scrollToLayouted] Animating, should retry later");
    ui::EventLoop::require().addTimer(controller().animationDuration(), [this, life = std::weak_ptr(_life), key] {
      if (!life.expired() && mounted()) scrollToLayouted(key);
    });
    return;
  }
  auto offsets = revealOffsets(key, *_scrollController);
  if (!offsets) return;
  // Both targets leave a margin around the row and stop at the ends of the scroll range. With
  // leading 500, trailing 240 and a margin of 10, a view at 0 scrolls down to 250 and a view at
  // 600 scrolls up to 490.
  double upper = std::max(offsets->min, offsets->leading - kScrollMargin);
  double lower = std::min(offsets->max, offsets->trailing + kScrollMargin);
  // Tested without the margin, so a row that is fully visible close to an edge causes no scroll.
  if (isOnScreen(key)) return;
  _scrolling = true;
  ui::unawaited(animateScroll(lower > offsets->current ? lower : upper));
}

ui::Future<void> Theatre::animateScroll(double target) {
  auto self = keepAlive();
  co_await _scrollController->animateTo(target, kTheatreScrollDuration, ui::Curves::easeInOut);
  if (!mounted()) co_return;
  // Must be cleared before the waiting request runs, or scrollToLayouted would only store it
  // again.
  setState([&] { _scrolling = false; });
  if (_dragSession) _dragSession->markOverlaysNeedBuild();
  // The exchange empties the slot, so a waiting request is taken up once.
  if (auto pending = std::exchange(_pendingScroll, std::nullopt)) {
    // After the frame: the finished animation is still winding down on this one.
    ui::WidgetsBinding::of(context()).addPostFrameCallback([this, life = std::weak_ptr(_life), key = *pending](ui::Duration) {
      // The row may have left the tree by the next frame; its key then has no element.
      if (!life.expired() && key.currentElement()) scrollToLayouted(key);
    });
  }
}

// A row is fully visible while the offset lies between its trailing and leading values: from 240
// to 500 for the row from 500 to 540 in a 300 high viewport. Clamping to the scroll range lets
// rows at either end count once the list can go no further, and the tolerance absorbs rounding.
bool Theatre::isOnScreen(const ui::GlobalKey& key) const {
  auto offsets = revealOffsets(key, *_scrollController);
  if (!offsets) return false;
  constexpr double kTolerance = 1e-6;
  double leading = std::max(offsets->min, offsets->leading);
  double trailing = std::min(offsets->max, offsets->trailing);
  return trailing <= offsets->current + kTolerance && offsets->current <= leading + kTolerance;
}

// The stage's operations.

void Theatre::stageInsert(std::optional<theatre::Position> position, theatre::ItemList items) {
  // The stage lands the edit and reports the end itself. Without a stage both must happen here, in
  // that order, as in the two methods below.
  if (_stage) return _stage->insert(std::move(position), std::move(items));
  controller()._doInsert(position, items);
  controller()._onAnimationEnd();
  // The sequence has already changed, so the empty change only asks for a rebuild.
  scheduleFrame([] {});
}

void Theatre::stageDelete(theatre::ItemList items) {
  if (_stage) return _stage->deleteItems(std::move(items));
  controller()._doDelete(items);
  controller()._onAnimationEnd();
  scheduleFrame([] {});
}

void Theatre::stageReorder(theatre::Position position, theatre::ItemList items, theatre::ItemList appendItems) {
  if (_stage) return _stage->reorder(std::move(position), std::move(items), std::move(appendItems));
  controller()._doReorder(position, items, appendItems);
  controller()._onAnimationEnd();
  scheduleFrame([] {});
}

// Focus and geometry.

void Theatre::requestFocus() {
  if (mounted() && controller().config.canRequestFocus) _focusNode->requestFocus();
}

bool Theatre::hasFocus() const { return _focusNode->hasFocus(); }

bool Theatre::isBuilt(const theatre::Item& item) const {
  ui::RenderBox* box = item.key.renderBox();
  // A key can have a box that is detached or has no size yet; such a row counts as not built, and
  // no rectangle is read from it.
  return box && box->attached() && box->hasSize();
}

std::optional<ui::Rect> Theatre::globalRectOf(const theatre::Item& item) const {
  if (!isBuilt(item)) return std::nullopt;
  ui::RenderBox* box = item.key.renderBox();
  return ui::Rect::fromOffsetSize(box->localToGlobal({0, 0}), box->size());
}

std::optional<ui::Rect> Theatre::localRectOf(const theatre::Item& item) const {
  auto rect = globalRectOf(item);
  // Without a stage there is no origin to convert to, and the window rectangle is returned as it
  // is.
  if (!rect || !_stage) return rect;
  return ui::Rect::fromOffsetSize(_stage->fromGlobal(rect->topLeft()), rect->size());
}

bool Theatre::isAnimating(const theatre::Item& item) const { return _stage && _stage->isItemAnimated(item); }

bool Theatre::isDragging(const theatre::Item& item) const { return _dragSession && _dragSession->isDragging(item); }

// Slots.

std::unique_ptr<ui::StateBase> SlotWidget::createState() const { return std::make_unique<SlotState>(); }

ui::WidgetRef SlotState::build(ui::BuildContext&) {
  // The cast fixes the stored type as SlotState*, which getSlotAt must name exactly for its
  // any_cast to succeed.
  return ui::MetaData({.metaData = std::any(static_cast<SlotState*>(this)),
                       .behavior = ui::HitTestBehavior::translucent,
                       .child = widget().child});
}

}  // namespace vellora
