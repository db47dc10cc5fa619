/*
 * Builds, lays out and paints the part of a scrolling list or grid that lies near the view. The
 * render list derives a range of items from the scroll position and the row lengths known so far,
 * has the element build that range in the middle of layout, measures it, and repeats while lengths
 * change. It then drops items out of range, places the others and reports what is visible. Scroll
 * offsets count from the anchor row, so rows before it lie at negative ones. Controllers act on
 * the render list; app callbacks wait until after the frame.
 */
#include "toolkit/widgets/lazy_list.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "toolkit/base/errors.h"
#include "toolkit/rendering/flex.h"
#include "toolkit/rendering/painting_context.h"
#include "toolkit/rendering/render_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace ui {

// The scroll offset that puts `target` at `alignment`: 0 brings the leading edges together, 1 the
// trailing ones. With a viewport of 400 scrolled to 200 and a target of 100 showing at 500,
// alignment 0.5 gives 500 + 200 - 0.5 * 300 = 550.
double offsetToReveal(const RenderBox& viewport, Axis axis, double pixels, const RenderObject& target, double alignment) {
  const auto* box = dynamic_cast<const RenderBox*>(&target);
  if (!box) throw std::invalid_argument("reveal needs a box");
  Rect inViewport = box->getTransformTo(&viewport).transformRect(Rect::fromOffsetSize({}, box->size()));
  double leading = axis == Axis::vertical ? inViewport.top : inViewport.left;
  double extent = mainExtentOf(inViewport.size(), axis);
  return leading + pixels - alignment * (mainExtentOf(viewport.size(), axis) - extent);
}

// IndexScrollController

IndexScrollController::~IndexScrollController() {
  // Clears the pointers on both sides, so that the list does not keep one to a destroyed
  // controller.
  if (_list) _list->setController(nullptr);
}

void IndexScrollController::jumpTo(int index, double alignment) {
  if (!_list) throw StateError("the index scroll controller is not attached to a list");
  _list->jumpTo(index, alignment);
}

Future<void> IndexScrollController::scrollTo(int index, double alignment, Duration duration, Curve curve) {
  if (!_list) throw StateError("the index scroll controller is not attached to a list");
  ScrollPosition* position = _list->position();
  // With nothing to animate or no time to do it in, the list jumps and the future is already
  // complete.
  if (!position || duration <= Duration{0}) {
    _list->jumpTo(index, alignment);
    return Future<void>::value();
  }
  // std::clamp needs its upper bound to be no less than the lower one, which the inner max
  // ensures.
  double target = std::clamp(_list->offsetFor(index, alignment), position->minScrollExtent(),
                             std::max(position->minScrollExtent(), position->maxScrollExtent()));
  // The target rests on estimated lengths of rows not yet measured. The list remembers the item,
  // and once the animation lands on this offset, layout puts the item exactly in place.
  _list->settleAt(target, index, alignment);
  return position->animateTo(target, duration, std::move(curve));
}

std::vector<VisibleItem> IndexScrollController::visibleItems() const {
  return _list ? _list->visibleItems() : std::vector<VisibleItem>{};
}

// RenderLazyList

RenderLazyList::~RenderLazyList() { setController(nullptr); }

void RenderLazyList::setConfig(const Config& config) {
  if (config == _config) return;
  _config = config;
  markNeedsLayout();
}

void RenderLazyList::setPosition(ScrollPosition* position) {
  if (position == _position) return;
  _position = position;
  // The range of rows depends on the scroll offset, so news from the position asks for a layout.
  _subscription = position ? position->listen([this] { markNeedsLayout(); }) : Subscription();
  markNeedsLayout();
}

// Keeps controller and list paired one to one, with both pointers changed together.
void RenderLazyList::setController(IndexScrollController* controller) {
  if (controller == _controller) return;
  if (_controller && _controller->_list == this) _controller->_list = nullptr;
  _controller = controller;
  if (_controller) {
    // A controller still attached to another list is taken from it, and that list forgets it.
    if (_controller->_list) _controller->_list->_controller = nullptr;
    _controller->_list = this;
  }
}

void RenderLazyList::setupParentData(RenderObject& child) {
  if (!dynamic_cast<LazyListParentData*>(child.parentData())) child.setParentData(std::make_unique<LazyListParentData>());
  // Each row in a layer of its own: a scroll repaints only the rows that come into view.
  child.setRepaintBoundaryForParent(true);
}

int RenderLazyList::anchorRow() const {
  int rows = _extents.count();
  // The anchor is given as an item: index 7 in 3 columns is in row 2. Without rows the answer is
  // 0, which also keeps the clamp's bounds in order.
  return rows ? std::clamp(_config.anchorIndex / std::max(1, _grid.columns), 0, rows - 1) : 0;
}

double RenderLazyList::offsetFor(int index, double alignment) const {
  double viewport = hasSize() ? mainExtentOf(size(), _config.axis) : 0;
  int row = std::clamp(index, 0, std::max(0, _config.itemCount - 1)) / std::max(1, _grid.columns);
  return relative(row) + (_config.anchorAlignment - alignment) * viewport;
}

void RenderLazyList::jumpTo(int index, double alignment) {
  // Kept until the next layout, which repeats the jump as rows are measured. In an empty list the
  // index becomes 0.
  _jump = Target{std::clamp(index, 0, std::max(0, _config.itemCount - 1)), alignment};
  // A jump overrides the landing point of an earlier scroll.
  _settle.reset();
  // Moves now by the estimate, so that listeners hear of the scroll; layout makes it exact.
  if (_position && _position->hasContentDimensions()) _position->jumpTo(offsetFor(index, alignment));
  markNeedsLayout();
}

void RenderLazyList::settleAt(double pixels, int index, double alignment) {
  _settle = {pixels, Target{index, alignment}};
}

// Without a largest tile size there is one column as wide as the list, and rows have a fixed
// length only if one was configured. With it, the row length is always fixed, from the
// configuration or the tile's aspect ratio.
RenderLazyList::Grid RenderLazyList::grid(double cross) const {
  Grid g{.columns = 1, .tile = cross, .rowExtent = _config.itemExtent};
  if (_config.maxCrossAxisExtent) {
    double gap = std::max(0.0, _config.crossAxisSpacing);
    double widest = std::max(1e-9, *_config.maxCrossAxisExtent);
    // The fewest columns whose tiles stay within the limit: 400 wide with a limit of 150 and gaps
    // of 10 gives 410 / 160 = 2.56, so 3 columns of about 126.7. The small subtraction keeps a
    // rounding error on an exact fit from adding a column.
    g.columns = std::max(1, int(std::ceil((cross + gap) / (widest + gap) - 1e-9)));
    g.tile = std::max(0.0, (cross - gap * (g.columns - 1)) / g.columns);
    if (!g.rowExtent) g.rowExtent = g.tile / std::max(1e-9, _config.childAspectRatio);
  }
  return g;
}

// Carries the measured lengths over a change of configuration where they still hold.
bool RenderLazyList::syncExtents(const Grid& g, int rows) {
  // Measured lengths belong to rows, so another column count, or a switch between fixed and
  // measured rows, makes them useless.
  bool sameShape = _laidOut && g.columns == _grid.columns && g.rowExtent.has_value() == _grid.rowExtent.has_value();
  _extents.setFixed(g.rowExtent);
  _extents.setSpacing(std::max(0.0, _config.mainAxisSpacing));
  _extents.setDefaultEstimate(_config.estimatedItemExtent);
  if (!sameShape) {
    _extents.reset(rows);
    _stick.reset();
    _grid = g;
    return false;
  }
  _grid = g;
  int shift = _config.anchorIndex - _laidOut->anchorIndex;
  // The anchor moving by as much as the count changed is the sign of items added or removed at the
  // start: from 100 items anchored at 0 to 120 anchored at 20 is a shift of 20. In a grid it must
  // also be whole rows, or items would change columns.
  if (shift != 0 && shift == _config.itemCount - _laidOut->itemCount && shift % g.columns == 0) {
    // Items came or went at the start: everything after them keeps its length and place.
    _extents.shiftStart(shift / g.columns);
    if (_stick) _stick->row += shift / g.columns;
  } else if (rows != _extents.count()) {
    _extents.resize(rows);
  }
  // A row that no longer exists cannot hold the view in place.
  if (_stick && (_stick->row < 0 || _stick->row >= rows)) _stick.reset();
  // Tells layout that the anchor moved, so that a view at the old start is not pulled to the new
  // one.
  return shift != 0;
}

BoxConstraints RenderLazyList::childConstraints(const Grid& g) const {
  // Fixed rows leave the child no choice of size; otherwise the cross size is forced and the
  // length is the child's own.
  if (g.rowExtent) {
    return _config.axis == Axis::vertical ? BoxConstraints::tight({g.tile, *g.rowExtent})
                                          : BoxConstraints::tight({*g.rowExtent, g.tile});
  }
  return _config.axis == Axis::vertical ? BoxConstraints(g.tile, g.tile, 0, kInfinity)
                                        : BoxConstraints(0, kInfinity, g.tile, g.tile);
}

void RenderLazyList::performLayout() {
  const Axis axis = _config.axis;
  Size biggest = constraints().biggest();
  // An endless viewport would put every item in range.
  if (!std::isfinite(mainExtentOf(biggest, axis))) throw StateError("a scroll view needs a bounded length along its axis");
  if (!std::isfinite(crossExtentOf(biggest, axis))) throw StateError("a lazy list needs a bounded cross axis");
  setSize(biggest);
  const double viewport = mainExtentOf(biggest, axis);
  const int count = std::max(0, _config.itemCount);
  const Grid g = grid(crossExtentOf(biggest, axis));
  // Rounds up, so that a part-filled last row counts: 10 items in 3 columns make 4 rows.
  const int rows = (count + g.columns - 1) / g.columns;
  bool shifted = syncExtents(g, rows);
  // Replaced only after syncExtents() has compared the new configuration with the previous one.
  _laidOut = _config;
  const double align = _config.anchorAlignment, cache = std::max(0.0, _config.cacheExtent);
  const BoxConstraints itemConstraints = childConstraints(g);
  // Stands in for this one layout when the list has no scroll position.
  ScrollPosition fallback;
  ScrollPosition& position = _position ? *_position : fallback;
  // A view scrolled to its start stays there while the lengths before the anchor are learnt.
  bool atStart = !shifted && !_jump && position.hasContentDimensions() && position.pixels() <= position.minScrollExtent();
  // The animated scroll has reached its target; from here it is treated as a jump to the item,
  // which corrects what the estimate got wrong.
  if (_settle && std::abs(position.pixels() - _settle->first) < 1e-6) {
    _jump = _settle->second;
    _settle.reset();
  }

  // Measuring items changes where the items after them lie, and the estimate for the rest: lay
  // out until the rows in range stop changing (a few passes at most).
  int first = 0, last = -1;
  double top = 0;
  for (int pass = 0; pass < 8; ++pass) {
    // Repeated in each pass, since measuring rows moves the target of the jump.
    if (_jump) {
      position.correctPixels(relative(_jump->row / g.columns) + (align - _jump->alignment) * viewport);
    } else if (_stick) {
      // If rows between the anchor and the held row turn out 20 longer than estimated, the offset
      // grows by 20 too, and the held row stays where it was on the screen.
      double now = relative(_stick->row);
      if (now != _stick->offset) position.correctPixels(position.pixels() + now - _stick->offset);
      _stick->offset = now;
    }
    // The range stops where the first item reaches the leading edge or the last one the trailing
    // edge; where the items after the anchor cannot fill the view, those before it fill the rest.
    double before = _extents.offsetOf(anchorRow());
    // With alignment 0, 500 before the anchor, 600 in total and a viewport of 400, startAt is -500
    // and endAt is -300, so scrolling runs from -500 to -300. If the content is shorter than the
    // view and nothing lies before the anchor, both limits become 0.
    double startAt = align * viewport - before, endAt = _extents.total() - before - (1 - align) * viewport;
    double maxExtent = std::max(endAt, std::min(0.0, startAt)), minExtent = std::min(startAt, maxExtent);
    if (atStart) position.correctPixels(minExtent);
    position.applyDimensions(viewport, minExtent, maxExtent);
    top = position.pixels() - align * viewport + before;  // the content offset at the leading edge
    first = 0, last = -1;
    if (rows > 0) {
      double end = top + viewport + cache;
      int firstRow = _extents.rowAt(top - cache), lastRow = _extents.rowAt(end);
      if (lastRow > firstRow && _extents.offsetOf(lastRow) >= end) --lastRow;  // starts just past the end
      // From rows to items, the last row cut at the item count: rows 1 to 2 of 3 columns with 8
      // items give items 3 to 7.
      first = firstRow * g.columns;
      last = std::min(count - 1, (lastRow + 1) * g.columns - 1);
    }
    // The children must exist before they can be measured below.
    if (_manager) _manager->buildRange(first, last);
    bool changed = false;
    for (int i = first; i <= last; ++i) {
      RenderBox* child = _manager ? _manager->childFor(i) : nullptr;
      if (!child) continue;
      child->layout(itemConstraints);
      // Rows without a fixed length occur only with a single column, so the item index is also the
      // row index.
      if (!g.rowExtent) changed |= _extents.set(i, mainExtentOf(child->size(), axis));
    }
    // Fixed rows never set `changed` and need one pass.
    if (!changed) break;
  }

  // Left until the passes are over, as the range may move between them and items left out by one
  // pass can be needed by the next.
  if (_manager) _manager->dropOutside(first, last);
  if (_jump) {
    // The row jumped to becomes the one held in place by later layouts.
    _stick = Stick{_jump->row / g.columns, relative(_jump->row / g.columns)};
    _jump.reset();
  } else if (rows > 0) {
    // Otherwise the row at the leading edge is held. Overscrolled before the start, `top` is
    // negative and the first row is taken.
    int row = _extents.rowAt(std::max(top, 0.0));
    _stick = Stick{row, relative(row)};
  }
  _visible.clear();
  // Every row moves by the same fraction of a pixel, so that the row the view keeps in place lands
  // on whole pixels: the rows stay on one pixel grid while the view scrolls (what they painted is
  // reused) and keep their exact distances.
  double shift = 0;
  if (_stick) {
    // If the held row would lie at 12.4 and snaps to 12, every row is shifted by -0.4.
    const double at = _extents.offsetOf(_stick->row) - top;
    shift = snapToDevicePixels(*this, at) - at;
  }
  for (RenderObject* c : children()) {
    auto& data = static_cast<LazyListParentData&>(*c->parentData());
    // Children kept alive outside the range stay in the list, but this flag leaves them out of
    // painting and hit testing.
    data.inRange = data.index >= first && data.index <= last;
    if (!data.inRange) continue;
    int row = data.index / g.columns, column = data.index % g.columns;
    double leading = _extents.offsetOf(row) - top;
    data.offset = offsetAlong(axis, leading + shift, column * (g.tile + _config.crossAxisSpacing));
    double trailing = leading + _extents.extentOf(row);
    // Rows that are only in the cache area are not reported. Edges are fractions of the viewport:
    // a row from -100 to 100 in a viewport of 400 gives -0.25 and 0.25.
    if (trailing > 0 && leading < viewport && viewport > 0)
      _visible.push_back({data.index, leading / viewport, trailing / viewport});
  }
  if (_manager) _manager->didLayout(first, last, _visible);
}

bool RenderLazyList::hitTest(HitTestResult& result, Offset position) {
  // Rows in the cache area lie beyond the box and must not be hit there.
  if (!Rect::fromOffsetSize({}, size()).contains(position)) return false;
  return RenderBox::hitTest(result, position);
}

bool RenderLazyList::hitTestChildren(HitTestResult& result, Offset position) {
  // Goes backwards, against the paint order, so that the child painted last is asked first.
  for (std::size_t i = childCount(); i-- > 0;) {
    RenderBox* c = boxAt(i);
    auto& data = static_cast<LazyListParentData&>(*c->parentData());
    if (!data.inRange || !c->hasSize()) continue;
    if (result.addWithPaintOffset(data.offset, position, [c](HitTestResult& r, Offset p) { return c->hitTest(r, p); }))
      return true;
  }
  return false;
}

void RenderLazyList::paint(PaintingContext& context, Offset offset) {
  // The clip hides the rows of the cache area, which are painted past the edges.
  context.pushScrollClip(offset, Rect::fromOffsetSize({}, size()), [this](PaintingContext& c, Offset o) {
    for (std::size_t i = 0; i < childCount(); ++i) {
      RenderBox* child = boxAt(i);
      auto& data = static_cast<LazyListParentData&>(*child->parentData());
      if (data.inRange && child->hasSize()) c.paintChild(*child, o + data.offset);
    }
  }, _clipLayer);
}

// The element

namespace {

class LazyListElement final : public RenderObjectElement, public LazyChildManager {
public:
  void visitChildren(const std::function<void(Element&)>& visitor) const override {
    for (auto& [index, e] : _items) visitor(*e);
  }
  RenderBox* childFor(int index) const override {
    auto it = _items.find(index);
    return it == _items.end() ? nullptr : dynamic_cast<RenderBox*>(it->second->findRenderObject());
  }
  void buildRange(int first, int last) override;
  void dropOutside(int first, int last) override;
  void didLayout(int first, int last, const std::vector<VisibleItem>& visible) override;

protected:
  bool buildsChildrenInLayout() const override { return true; }
  void mount(Element* parent) override {
    RenderObjectElement::mount(parent);
    list().setManager(this);
    // Brings back the place saved by an earlier element with the same storage id. The stored
    // leading edge is a fraction of the viewport, just what jumpTo() takes as its alignment.
    if (auto* bucket = storage())
      if (auto item = bucket->read<VisibleItem>(storageKey())) list().jumpTo(item->index, item->leadingEdge);
  }
  // A new configuration may build every item differently.
  void update(const WidgetRef& newWidget) override {
    RenderObjectElement::update(newWidget);
    // The items are built again by buildRange() in the coming layout, not here.
    _rebuildAll = true;
    list().markNeedsLayout();
  }
  void performRebuild() override {
    RenderObjectElement::performRebuild();
    _rebuildAll = true;
    list().markNeedsLayout();
  }
  void unmount() override {
    // Layout can no longer reach this element, and a frame callback still waiting sees `_alive`
    // turned false and returns.
    list().setManager(nullptr);
    *_alive = false;
    RenderObjectElement::unmount();
  }
  void syncRenderChildren() override;
  // Hands ownership of the child to the caller, or returns null if it is not one of the items.
  std::unique_ptr<Element> releaseChild(Element& child) override {
    for (auto it = _items.begin(); it != _items.end(); ++it) {
      if (it->second.get() != &child) continue;
      std::unique_ptr<Element> released = std::move(it->second);
      _items.erase(it);
      if (mounted()) syncRenderChildren();
      return released;
    }
    return nullptr;
  }

private:
  const LazyListProps& props() const { return static_cast<const LazyListWidget&>(widget()).props; }
  RenderLazyList& list() const { return static_cast<RenderLazyList&>(renderObject()); }
  PageStorageBucket* storage() { return props().storageId.empty() ? nullptr : PageStorage::maybeOf(*this); }
  std::string storageKey() const { return props().storageId + "#item"; }
  static bool keptAlive(const Element& item) {
    RenderObject* r = item.findRenderObject();
    auto* data = r ? dynamic_cast<LazyListParentData*>(r->parentData()) : nullptr;
    return data && data->keepAlive;
  }

  // Ordered by index, which is also the order of the render children and so of painting and the
  // visible items.
  std::map<int, std::unique_ptr<Element>> _items;
  bool _rebuildAll = false;
  // While set, syncRenderChildren() returns at once, so a range being built is passed on as a
  // whole at the end.
  bool _building = false;
  // What the last layout reported, handed to the callbacks after the frame.
  std::pair<int, int> _range{0, -1}, _reportedRange{0, -1};
  std::vector<VisibleItem> _visible, _reportedVisible;
  bool _reportScheduled = false;
  // Shared with the frame callback, which can still read it after this element is destroyed.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

void LazyListElement::buildRange(int first, int last) {
  auto run = [&] {
    auto build = [&](int index, std::unique_ptr<Element>& slot) {
      WidgetRef w = props().itemBuilder ? props().itemBuilder(*this, index) : nullptr;
      // An item without a widget becomes an empty box, so that its index still has an element.
      updateChild(slot, w ? w : SizedBox({}));
    };
    // Covers the items outside the range too. The flag is cleared after the loop, so if a builder
    // throws, the next layout builds them all again.
    if (_rebuildAll) {
      for (auto& [index, slot] : _items) build(index, slot);
      _rebuildAll = false;
    }
    for (int i = first; i <= last; ++i) {
      // Creates an empty slot for a new index, which build() then fills.
      auto& slot = _items[i];
      if (!slot) build(i, slot);
    }
  };
  _building = true;
  try {
    if (owner()) owner()->buildScope(run, this);
    else run();
  } catch (...) {
    // A builder that threw leaves its slot empty, and the other methods follow these pointers
    // without a check. The items already built stay.
    std::erase_if(_items, [](auto& item) { return !item.second; });
    _building = false;
    syncRenderChildren();
    throw;
  }
  _building = false;
  syncRenderChildren();
}

void LazyListElement::dropOutside(int first, int last) {
  const int count = props().config.itemCount;
  bool dropped = false;
  for (auto it = _items.begin(); it != _items.end();) {
    bool wanted = it->first >= first && it->first <= last;
    // A kept item survives outside the range only while its index exists in the list.
    if (wanted || (it->first < count && keptAlive(*it->second))) {
      ++it;
      continue;
    }
    // Out of the map before it is removed, so that visitChildren() no longer comes across it.
    std::unique_ptr<Element> gone = std::move(it->second);
    it = _items.erase(it);
    removeChild(std::move(gone));
    dropped = true;
  }
  if (dropped) syncRenderChildren();
}

void LazyListElement::syncRenderChildren() {
  if (_building) return;
  std::vector<RenderObject*> children;
  bool dropWithdrawn = false;
  for (auto& [index, item] : _items) {
    RenderObject* r = item->findRenderObject();
    if (!r) continue;
    children.push_back(r);
  }
  // Comes before the loop below, which writes to the parent data that setupParentData() gives each
  // child.
  list().setChildren(children);
  for (auto& [index, item] : _items) {
    RenderObject* r = item->findRenderObject();
    if (!r) continue;
    auto& data = static_cast<LazyListParentData&>(*r->parentData());
    data.index = index;
    bool wasKept = data.keepAlive;
    // Cleared and then applied afresh, so that an item whose keep-alive widget has gone does not
    // stay kept.
    data.keepAlive = false;
    applyParentData(*item, *r);
    if (wasKept && !data.keepAlive && !data.inRange) dropWithdrawn = true;
  }
  // An item out of range that is no longer kept needs another layout, whose dropOutside() removes
  // it.
  if (dropWithdrawn) list().markNeedsLayout();
}

void LazyListElement::didLayout(int first, int last, const std::vector<VisibleItem>& visible) {
  _range = {first, last};
  _visible = visible;
  // One callback at a time is enough: it reads the fields when it runs and so reports the latest
  // layout.
  if (_reportScheduled || (_range == _reportedRange && _visible == _reportedVisible)) return;
  if (!props().onBuiltRange && !props().onVisibleItems && props().storageId.empty()) return;
  _reportScheduled = true;
  // Callbacks may set state: they run after the frame, not inside its layout.
  WidgetsBinding::of(*this).addPostFrameCallback([this, alive = _alive](Duration) {
    if (!*alive) return;
    _reportScheduled = false;
    if (_range != _reportedRange) {
      _reportedRange = _range;
      // An empty range is remembered but not reported.
      if (props().onBuiltRange && _range.second >= _range.first) props().onBuiltRange(_range.first, _range.second);
    }
    if (_visible != _reportedVisible) {
      _reportedVisible = _visible;
      // The first visible item is the place that mount() restores.
      if (auto* bucket = storage(); bucket && !_visible.empty()) bucket->write(storageKey(), _visible.front());
      if (props().onVisibleItems) props().onVisibleItems(_visible);
    }
  });
}

}  // namespace

std::unique_ptr<Element> LazyListWidget::createElement() const { return std::make_unique<LazyListElement>(); }

std::unique_ptr<RenderObject> LazyListWidget::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderLazyList>();
  // A new render object gets its first values through the same setters as an update.
  updateRenderObject(context, *r);
  return r;
}

void LazyListWidget::updateRenderObject(BuildContext&, RenderObject& renderObject) const {
  auto& r = static_cast<RenderLazyList&>(renderObject);
  r.setConfig(props.config);
  r.setPosition(props.position);
  r.setController(props.controller);
}

void KeepAliveWidget::applyParentData(RenderObject& renderObject) const {
  // Does nothing when the render object's parent is not a lazy list.
  if (auto* data = dynamic_cast<LazyListParentData*>(renderObject.parentData())) data->keepAlive = keepAlive;
}

WidgetRef KeepAlive(KeepAliveProps props) { return make<KeepAliveWidget>(std::move(props)); }

}  // namespace ui
