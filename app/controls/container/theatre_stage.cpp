/*
 * Animates edits of a list or grid by drawing copies of rows that move from their old places to
 * their new ones. An insertion, deletion or reorder picks the rows that may shift and passes them
 * to perform, which records their rectangles, changes the model and waits for a frame.
 * measureEndRects then reads the new rectangles and steps the phase on, which makes build place
 * the copies at their targets. A timer finally clears the shared phase, sessions and shifted rows
 * and tells the controller. Old places must be read before the model changes and new ones only
 * after the following layout.
 */
#include "app/controls/container/theatre_stage.h"

#include <algorithm>

#include "app/base/geometry.h"
#include "app/controls/container/theatre_drag_session.h"
#include "app/controls/container/theatre_widget.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace vellora {

namespace theatre {

std::string toString(Phase phase) {
  switch (phase) {
    case Phase::none: return "none";
    case Phase::frame1: return "frame1";
    case Phase::frame2: return "frame2";
    case Phase::frame3: return "frame3";
  }
  return "";
}

namespace {

std::string optionalRectText(const std::optional<ui::Rect>& rect) { return rect ? rectToString(*rect) : "null"; }

// Compares addresses, not keys or data, so only the very same item object counts as held.
bool holds(const ItemList& items, const Item& item) {
  return std::any_of(items.begin(), items.end(), [&](const ItemRef& i) { return i.get() == &item; });
}

}  // namespace

std::string ShiftedItemData::toString() const {
  return "[" + std::to_string(index) + "][" + keyText(item->key) + "] " + rectToString(fromRect) + " --> " + optionalRectText(toRect);
}

// Picks the neighbour by the first item's index, so that item must be in the controller's list
// when this runs: before a deletion, after an insertion. The next row is preferred; the last row
// uses the one before it. Of 4 rows, index 1 gives row 2 with end, and index 3 gives row 2 with
// start.
void DrawerSession::initSibling(const TheatreControllerBase& controller) {
  const ItemList& all = controller.internalItems();
  int index = items.front()->index();
  int count = static_cast<int>(all.size());
  if (count <= 1 || index < 0) {
    sibling.reset();
  } else if (index == count - 1) {
    sibling = Position{all[index - 1]->data, Affinity::start};
  } else {
    sibling = Position{all[index + 1]->data, Affinity::end};
  }
}

void DrawerSession::initRectFromSibling(const TheatreControllerBase& controller, bool vertical) {
  std::optional<ui::Rect> edge;
  if (sibling) {
    if (ItemRef item = controller._positionToInternalItem(*sibling)) edge = item->localRect();
  }
  ui::Rect line;
  if (edge) {
    // In a sibling, start marks a neighbour before the gap and end one after it. The line
    // therefore runs along the bottom (or right) edge of a preceding row and the top (or left)
    // edge of a following one. Without a measured sibling it stays an empty rectangle.
    bool farSide = sibling->affinity == Affinity::start;
    line = vertical ? ui::Rect::fromLTWH(edge->left, farSide ? edge->bottom : edge->top, edge->width(), 0)
                    : ui::Rect::fromLTWH(farSide ? edge->right : edge->left, edge->top, 0, edge->height());
  }
  if (!fromRect) {
    fromRect = line;
  } else {
    toRect = line;
  }
}

std::string DrawerSession::toString() const {
  return optionalRectText(fromRect) + " --> " + optionalRectText(toRect) + ", " + (view ? "view" : "null");
}

}  // namespace theatre

using theatre::Phase;

std::unique_ptr<ui::StateBase> StageWidget::createState() const { return Stage::create(*theatre); }

std::unique_ptr<Stage> Stage::create(Theatre& theatre) {
  if (theatre.controller().tree()) return std::make_unique<TreeStage>();
  return std::make_unique<SimpleStage>();
}

Stage::~Stage() = default;

// The theatre reaches its stage through this raw pointer, so dispose has to take it back.
void Stage::initState() { theatre()._stage = this; }

void Stage::dispose() {
  if (_endTimer) ui::EventLoop::require().cancelTimer(*_endTimer);
  _endTimer.reset();
  // Another stage may have registered itself by now; its pointer must not be cleared.
  if (theatre()._stage == this) theatre()._stage = nullptr;
}

TheatreControllerBase& Stage::controller() const { return theatre().controller(); }

const theatre::ItemList& Stage::items() const { return controller().internalItems(); }

// Gives a zero size when unmounted or not yet laid out, so callers need no check of their own.
ui::Size Stage::size() const {
  if (!mounted()) return {};
  ui::RenderBox* box = context().renderBox();
  return box && box->hasSize() ? box->size() : ui::Size{};
}

bool Stage::vertical() const { return controller().flowDirection == ui::Axis::vertical; }

// Without an attached render box there is nothing to convert with, and the point comes back
// unchanged.
ui::Offset Stage::fromGlobal(ui::Offset point) const {
  ui::RenderBox* box = mounted() ? context().renderBox() : nullptr;
  return box && box->attached() ? box->globalToLocal(point) : point;
}

// Sessions and shifted rows are filled before the phase leaves none, so the phase is tested first:
// until frame1 no row counts as animated.
bool Stage::isItemAnimated(const theatre::Item& item) const {
  if (_phase == Phase::none) return false;
  bool shifted = std::any_of(_shiftedItems.begin(), _shiftedItems.end(),
                             [&](const theatre::ShiftedItemData& s) { return s.item.get() == &item; });
  return shifted || (_insertSession && theatre::holds(_insertSession->items, item)) ||
         (_deleteSession && theatre::holds(_deleteSession->items, item));
}

ui::WidgetRef Stage::buildItem(const theatre::Item& item) { return theatre().buildRawItem(context(), item); }

// A new call replaces the pending timer, so of several overlapping animations only the latest
// schedule ends the phase.
void Stage::scheduleAnimationEnd(ui::Duration duration) {
  ui::EventLoop& loop = ui::EventLoop::require();
  if (_endTimer) loop.cancelTimer(*_endTimer);
  _endTimer = loop.addTimer(duration, [weak = weak_from_this(), this] {
    // The raw this is usable only while the stage is alive, which the weak pointer tells.
    if (weak.expired()) return;
    _endTimer.reset();
    onAnimationEnd();
  });
}

void Stage::onAnimationEnd() {
  if (_phase == Phase::none || !mounted()) return;
  // All animation state goes in one step, so that no build sees a phase without its sessions. The
  // drag session is disposed here too, which removes its overlay entries once the rows are in
  // place.
  theatre().scheduleFrame([this] {
    _phase = Phase::none;
    _shiftedItems.clear();
    _insertSession.reset();
    _deleteSession.reset();
    if (auto session = theatre().dragSessionRef()) session->dispose();
    controller()._onAnimationEnd();
  });
}

// No timer will run for this edit, so the controller is told of the end directly after the change.
void Stage::landWithoutAnimation(const std::function<void()>& change) {
  _insertSession.reset();
  _deleteSession.reset();
  change();
  controller()._onAnimationEnd();
}

void Stage::afterFrame(std::function<void()> fn) {
  ui::WidgetsBinding::of(context()).addPostFrameCallback([weak = weak_from_this(), this, fn = std::move(fn)](ui::Duration) {
    // The locked pointer keeps the stage alive while fn runs; a stage that is gone or unmounted by
    // then skips fn.
    if (auto self = weak.lock(); self && mounted()) fn();
  });
}

ui::WidgetRef Stage::build(ui::BuildContext&) {
  logDebug("Stage, phase: " + theatre::toString(_phase));
  _children.clear();
  if (_phase != Phase::none) {
    // The drawer comes first in the stack, so the sliding copies are painted over it.
    if (auto drawer = buildDrawer()) _children.push_back(drawer);
    const ui::Duration duration = controller().animationDuration();
    for (const auto& shifted : _shiftedItems) {
      // Dragged rows are drawn by the drag session's image; a copy here would show them twice.
      if (shifted.item->dragging()) continue;
      // frame1 and frame2 both use the old place. The change of values at frame3 is what starts
      // AnimatedPositioned, and the stable key lets it keep its state between builds.
      ui::Rect rect = _phase == Phase::frame3 && shifted.toRect ? *shifted.toRect : shifted.fromRect;
      _children.push_back(ui::AnimatedPositioned({
          .left = rect.left,
          .top = rect.top,
          .width = rect.width(),
          .height = rect.height(),
          .duration = duration,
          .child = buildItem(*shifted.item),
          .key = ui::ValueKey("AnimatedItem-" + std::to_string(ui::Key(shifted.item->key).hash())),
      }));
    }
  }
  return ui::Stack({.children = _children});
}

ui::WidgetRef Stage::buildDrawer() {
  // An insertion takes precedence when both sessions are set. A missing rectangle for the current
  // phase means no drawer is drawn.
  const auto& session = _insertSession ? _insertSession : _deleteSession;
  if (!session) return nullptr;
  const auto& rect = _phase == Phase::frame3 ? session->toRect : session->fromRect;
  if (!rect) return nullptr;
  logDebug("_buildDrawer phase: " + theatre::toString(_phase) + ", " + rectToString(*rect));
  ui::WidgetRef view = session->view ? session->view : ui::SizedBox({});
  // Pinned to the far side, so that a growing gap reveals the row as a drawer sliding open.
  ui::WidgetRef pinned = vertical() ? ui::Positioned({.left = 0, .bottom = 0, .width = size().width, .child = view})
                                    : ui::Positioned({.top = 0, .right = 0, .height = rect->height(), .child = view});
  return ui::AnimatedPositioned({
      .left = rect->left,
      .top = rect->top,
      .width = rect->width(),
      .height = rect->height(),
      .duration = controller().animationDuration(),
      .child = ui::ClipRect({.child = ui::Stack({.children = {pinned}})}),
      .key = ui::ValueKey("AnimatedItem-Drawer"),
  });
}

// The simple stage.

void SimpleStage::insert(std::optional<theatre::Position> position, theatre::ItemList items) {
  // The items are handed back through _dropPending, since a refused insertion never reaches
  // _doInsert.
  if (_phase != Phase::none) {
    logWarn("Ignore INSERT during animating!");
    controller()._dropPending(items);
    return;
  }
  TheatreControllerBase& c = controller();
  if (!mounted()) {
    landWithoutAnimation([&] { c._doInsert(position, items); });
    return;
  }
  if (position) {
    theatre::ItemRef anchor = c._positionToInternalItem(*position);
    // The gap opens from a place on screen, which an anchor that is not laid out cannot give.
    if (anchor && !anchor->layouted()) {
      logDebug("The item before inserting is invisible, skip animation");
      theatre().scheduleFrame([&] { c._doInsert(position, items); });
      return;
    }
  }
  perform(items, this->items(), [&c, position, items] { c._doInsert(position, items); });
}

void SimpleStage::deleteItems(theatre::ItemList items) {
  TheatreControllerBase& c = controller();
  if (!mounted()) {
    landWithoutAnimation([&] { c._doDelete(items); });
    return;
  }
  const theatre::ItemList& all = this->items();
  const int count = static_cast<int>(all.size());
  // The clamps keep both slices inside the list even for an index of -1. Deleting rows 2 and 3 of
  // 6 gives first 2 and last 3, so rows 0, 1, 4 and 5 may shift.
  const int first = std::clamp(items.front()->index(), 0, count);
  const int last = std::clamp(items.back()->index(), first, std::max(first, count - 1));
  theatre::ItemList candidates(all.begin(), all.begin() + first);
  if (last + 1 < count) candidates.insert(candidates.end(), all.begin() + last + 1, all.end());
  perform(items, candidates, [&c, items] { c._doDelete(items); });
}

void SimpleStage::reorder(theatre::Position position, theatre::ItemList items, theatre::ItemList) {
  TheatreControllerBase& c = controller();
  if (!mounted()) {
    landWithoutAnimation([&] { c._doReorder(position, items, {}); });
    return;
  }
  const theatre::ItemList& all = this->items();
  const int count = static_cast<int>(all.size());
  const int a = items.front()->index();
  const int b = c._positionToIndex(position);
  // Only rows between the old and new place can move. From row 1 to index 4 the half-open range
  // holds rows 1 to 3; from row 4 to index 1 it also holds 1 to 3. No items are passed as changed,
  // so no drawer opens.
  const int lo = std::clamp(std::min(a, b), 0, count);
  const int hi = std::clamp(std::max(a, b), lo, count);
  perform({}, theatre::ItemList(all.begin() + lo, all.begin() + hi),
          [&c, position, items] { c._doReorder(position, items, {}); });
}

std::optional<theatre::Position> SimpleStage::onDragUpdate(ui::Offset, std::optional<theatre::Position> position,
                                                            const theatre::ItemList& draggedItems) {
  if (!position || draggedItems.empty()) return position;
  theatre::ItemRef anchor = controller()._positionToInternalItem(*position);
  if (!anchor) return position;
  // A drop on a dragged row, or in a gap bordering the run, changes nothing. When rows 3 and 4 are
  // dragged, the places after row 2 and before row 5 are refused. The tests use the first and last
  // dragged item, so the items must be in row order.
  if (theatre::holds(draggedItems, *anchor)) return std::nullopt;
  const int index = anchor->index();
  if (index == draggedItems.front()->index() - 1 && position->affinity == theatre::Affinity::end) return std::nullopt;
  if (index == draggedItems.back()->index() + 1 && position->affinity == theatre::Affinity::start) return std::nullopt;
  return position;
}

void SimpleStage::collectShiftedItems(const theatre::ItemList& candidates) {
  _shiftedItems.clear();
  for (const auto& item : candidates) {
    if (item->dragging()) continue;
    // Rows without a rectangle are not laid out and have no old place to start from, so they get
    // no copy.
    if (auto rect = item->localRect()) _shiftedItems.push_back({item, item->index(), *rect, std::nullopt});
  }
}

// Shared course of the three edits. Rectangles are collected first because change() alters the
// model they are read from.
void SimpleStage::perform(const theatre::ItemList& changedItems, const theatre::ItemList& candidates,
                          const std::function<void()>& change) {
  collectShiftedItems(candidates);
  if (!changedItems.empty()) {
    const theatre::ItemRef& first = changedItems.front();
    // A first item that already has a rectangle is taken as a row about to close; one without is
    // taken as a row about to open. The closing row's copy and sibling are fetched now, while it
    // is still in the list.
    if (auto rect = first->localRect()) {
      _deleteSession = theatre::DrawerSession{
          .items = changedItems,
          .view = ui::SizedBox({.width = rect->width(), .height = rect->height(), .child = buildItem(*first)}),
          .fromRect = rect,
      };
      _deleteSession->initSibling(controller());
    } else {
      _insertSession = theatre::DrawerSession{.items = changedItems};
    }
  }
  change();
  // An inserted row has an index, and so a sibling, only after the change. A grid skips this and
  // takes its starting line from the row's own measured cell.
  if (_insertSession && controller().layoutType() == TheatreLayoutType::list) {
    _insertSession->initSibling(controller());
    _insertSession->initRectFromSibling(controller(), vertical());
    // initRectFromSibling fills fromRect even without a sibling, so the dereference holds.
    const ui::Rect from = *_insertSession->fromRect;
    ui::WidgetRef copy = buildItem(*_insertSession->items.front());
    _insertSession->view = vertical() ? ui::SizedBox({.width = from.width(), .child = copy})
                                      : ui::SizedBox({.width = 0, .height = from.height(), .child = copy});
  }
  theatre().scheduleFrame([this] { _phase = Phase::frame1; });
  // The new places exist only once a frame has laid out the changed list.
  afterFrame([this] { measureEndRects(); });
}

void SimpleStage::measureEndRects() {
  // A deletion already has its fromRect, so this call sets toRect: the line where the gap has
  // closed.
  if (_deleteSession) _deleteSession->initRectFromSibling(controller(), vertical());
  if (_insertSession) {
    const theatre::ItemRef& item = _insertSession->items.front();
    if (auto rect = item->localRect()) {
      _insertSession->view =
          ui::SizedBox({.width = rect->width(), .height = rect->height(), .child = buildItem(*item)});
      if (controller().layoutType() == TheatreLayoutType::grid) {
        // The cell opens from its own leading edge: a vertical flow with a cell 80 by 60 at (100,
        // 40) starts as 80 by 0 at (100, 40).
        _insertSession->fromRect = vertical() ? ui::Rect::fromLTWH(rect->left, rect->top, rect->width(), 0)
                                              : ui::Rect::fromLTWH(rect->left, rect->top, 0, rect->height());
      }
      _insertSession->toRect = rect;
    }
  }
  for (auto& shifted : _shiftedItems) shifted.toRect = shifted.item->localRect();
  // A row that is no longer laid out has no target, so its copy is dropped rather than left
  // standing at the old place.
  std::erase_if(_shiftedItems, [](const theatre::ShiftedItemData& s) { return !s.toRect; });
  TheatreDragSession* session = theatre().dragSession();
  if (session && !session->draggingItems().empty()) {
    // The overlay works in window coordinates, hence the global rectangle here and not the local
    // one used for the copies.
    if (auto rect = session->draggingItems().front()->globalRect()) session->setDropTargetRect(*rect);
  }
  setState([&] { _phase = Phase::frame2; });
  // The overlay entries are built outside this stage, so setState does not reach them and they are
  // marked separately at each phase.
  if (session) session->markOverlaysNeedBuild();
  afterFrame([this] {
    setState([&] { _phase = Phase::frame3; });
    if (TheatreDragSession* session = theatre().dragSession()) session->markOverlaysNeedBuild();
    const bool closing = controller().closing();
    // The margin lets the movement finish before the copies vanish: an animation of 200 ms ends
    // the phase after 250 ms, or after 201 ms when the controller is closing.
    scheduleAnimationEnd(controller().animationDuration() +
                         (closing ? std::chrono::milliseconds(1) : std::chrono::milliseconds(50)));
  });
}

}  // namespace vellora
