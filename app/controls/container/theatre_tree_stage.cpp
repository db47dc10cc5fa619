/*
 * Plays inserts, deletes and reorders of a container's rows as animations, and screens the
 * positions a drag may drop on. An edit first measures its rows, then records where the affected
 * rows start and end, opens or closes a drawer for the rows that come or go, schedules the frames
 * and only then changes the controller's sequence. Measuring suspends, so each play coroutine
 * holds the state alive and afterwards checks that it is still mounted and has one height per row.
 * If not, the edit lands without animation. The drawer sessions, the shifted items and the phase
 * carry the plan into the frames.
 */
#include <algorithm>

#include "app/controls/container/theatre_drag_session.h"
#include "app/controls/container/theatre_stage.h"
#include "app/controls/container/theatre_widget.h"
#include "app/controls/measure_size.h"
#include "toolkit/widgets/basic.h"

namespace vellora {

namespace {

using theatre::Affinity;
using theatre::ItemList;
using theatre::Position;

ui::Rect movedBy(ui::Rect rect, double dy) { return rect.shift({0, dy}); }

double sumOf(const std::vector<double>& heights) {
  double total = 0;
  for (double h : heights) total += h;
  return total;
}

// Both bounds are clamped and `to` cannot fall below `from`: with 5 items, 3 to 9 gives the last
// two and 7 to 9 gives an empty list.
ItemList sliceOf(const ItemList& all, int from, int to) {
  from = std::clamp(from, 0, static_cast<int>(all.size()));
  to = std::clamp(to, from, static_cast<int>(all.size()));
  return ItemList(all.begin() + from, all.begin() + to);
}

}  // namespace

// Builds separate copies of the rows for a drawer, at the same width measureRows uses, so that
// their heights agree with the measured ones.
ui::WidgetRef TreeStage::columnOf(const ItemList& rows) {
  std::vector<ui::WidgetRef> copies;
  for (const auto& row : rows) copies.push_back(buildItem(*row));
  return ui::SizedBox({.width = size().width,
                       .child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                                            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                            .children = copies})});
}

// The list is taken by value because the coroutine suspends: its frame then owns the rows until
// the sizes are back. MeasureCancelled is not caught here; it reaches the awaiting play method,
// which is left with too few heights.
ui::Future<std::vector<double>> TreeStage::measureRows(ItemList rows) {
  auto self = keepAlive();
  // Row by row: a measurement is bounded by the window, and a long column would come back cut.
  std::vector<ui::WidgetRef> views;
  for (const auto& row : rows) views.push_back(ui::SizedBox({.width = size().width, .child = buildItem(*row)}));
  std::vector<double> heights;
  // No rows give no heights, which still passes the callers' size check, so an empty appendItems
  // or an empty tail does not cost the edit its animation.
  if (views.empty()) co_return heights;
  std::vector<ui::Size> sizes = co_await UILayoutManager::measure(context(), std::move(views));
  for (const ui::Size& s : sizes) heights.push_back(s.height);
  co_return heights;
}

// The left edge is in window coordinates and includes the tree indent; onDragUpdate compares it
// with the drag point. It is none for an index out of range and for a row that is not built.
std::optional<double> TreeStage::indentOf(int index) const {
  const ItemList& all = items();
  if (index < 0 || index >= static_cast<int>(all.size())) return std::nullopt;
  auto rect = all[index]->intrinsicRect();
  return rect ? std::optional(rect->left) : std::nullopt;
}

// Takes the phase from none to frame1 and, once that frame is done, to frame3, so the starting
// state gets a frame of its own. From frame1 on, insert and deleteItems refuse new edits. Both
// steps also mark the drag overlays, which would otherwise keep the previous phase.
void TreeStage::scheduleFrames() {
  theatre().scheduleFrame([this] {
    _phase = Phase::frame1;
    if (TheatreDragSession* session = theatre().dragSession()) session->markOverlaysNeedBuild();
  });
  afterFrame([this] {
    setState([&] { _phase = Phase::frame3; });
    if (TheatreDragSession* session = theatre().dragSession()) session->markOverlaysNeedBuild();
  });
  // The delay counts from this call, not from frame3, hence the extra 50 ms: a 200 ms animation
  // asks for its end after 250 ms.
  scheduleAnimationEnd(controller().animationDuration() + std::chrono::milliseconds(50));
}

// Insert.

void TreeStage::insert(std::optional<Position> position, ItemList rows) {
  // An insert during a running phase is refused, not queued: it would overwrite the session and
  // the shifted items that are still playing.
  if (_phase != Phase::none) {
    logWarn("Ignore INSERT during animating!");
    controller()._dropPending(rows);
    return;
  }
  TheatreControllerBase& c = controller();
  if (!mounted()) {
    landWithoutAnimation([&] { c._doInsert(position, rows); });
    return;
  }
  ui::unawaited(playInsert(std::move(position), std::move(rows)));
}

ui::Future<void> TreeStage::playInsert(std::optional<Position> position, ItemList rows) {
  auto self = keepAlive();
  TheatreControllerBase& c = controller();
  // Without a position the drawer opens at the top and the shift starts with the first row.
  const int i = position ? c._positionToIndex(position) : 0;
  const double width = size().width;
  std::vector<double> heights;
  try {
    heights = co_await measureRows(rows);
  } catch (const MeasureCancelled&) {
  }
  // A cancelled measurement leaves the heights empty, so the size check covers it as well as a
  // view that went away during the wait.
  if (!mounted() || heights.size() != rows.size()) {
    landWithoutAnimation([&] { c._doInsert(position, rows); });
    co_return;
  }
  const double h = sumOf(heights);
  const ItemList& all = items();
  const int count = static_cast<int>(all.size());
  ui::Offset origin;
  // The drawer opens under the row above the insertion point, or at the stage's origin when there
  // is no such row or it is not built.
  if (i > 0 && i - 1 < count) {
    if (auto above = all[i - 1]->localRect()) origin = above->bottomLeft();
  }
  _insertSession = theatre::DrawerSession{
      .items = rows,
      .view = columnOf(rows),
      .fromRect = ui::Rect::fromLTWH(origin.dx, origin.dy, width, 0),
      .toRect = ui::Rect::fromLTWH(origin.dx, origin.dy, width, h),
  };
  _shiftedItems.clear();
  // Each row from the insertion point down moves by the inserted height: with rows of 20 and 30
  // coming in, a row at 40 goes to 90. The walk ends at the first row that is not built.
  for (int j = i; j < count; ++j) {
    auto rect = all[j]->localRect();
    if (!rect) break;
    _shiftedItems.push_back({all[j], j, *rect, movedBy(*rect, h)});
  }
  // The rectangles and indexes above belong to the old sequence, so they must be taken before
  // _doInsert. Nothing suspends between the two calls.
  scheduleFrames();
  c._doInsert(position, rows);
}

// Delete.

void TreeStage::deleteItems(ItemList rows) {
  if (_phase != Phase::none) {
    logWarn("Ignore DELETE during animating!");
    controller()._dropPending(rows);
    return;
  }
  TheatreControllerBase& c = controller();
  if (!mounted()) {
    landWithoutAnimation([&] { c._doDelete(rows); });
    return;
  }
  ui::unawaited(playDelete(std::move(rows)));
}

ui::Future<void> TreeStage::playDelete(ItemList rows) {
  auto self = keepAlive();
  TheatreControllerBase& c = controller();
  const ItemList& all = items();
  // The rows must not be empty. An index of -1 makes k 0, and then no rows count as following.
  const int k = rows.back()->index() + 1;
  // This copy is taken before the waits, so the measured heights still match these rows if the
  // sequence changes meanwhile.
  const ItemList following = k > 0 ? sliceOf(all, k, static_cast<int>(all.size())) : ItemList{};
  std::vector<double> heights;
  std::vector<double> followingHeights;
  try {
    heights = co_await measureRows(rows);
    if (mounted()) followingHeights = co_await measureRows(following);
  } catch (const MeasureCancelled&) {
  }
  if (!mounted() || heights.size() != rows.size() || followingHeights.size() != following.size()) {
    landWithoutAnimation([&] { c._doDelete(rows); });
    co_return;
  }
  const double h = sumOf(heights);
  const double width = size().width;
  ui::Offset origin;
  if (auto first = rows.front()->localRect()) origin = first->topLeft();
  _deleteSession = theatre::DrawerSession{
      .items = rows,
      .view = columnOf(rows),
      .fromRect = ui::Rect::fromLTWH(origin.dx, origin.dy, width, h),
      .toRect = ui::Rect::fromLTWH(origin.dx, origin.dy, width, 0),
  };
  // The rows after the run are placed from their measured heights, built or not.
  _shiftedItems.clear();
  // With the run at 40 and 50 high, following rows of 20 and 30 start at 90 and 110 and slide to
  // 40 and 60.
  double y = origin.dy + h;
  for (std::size_t n = 0; n < following.size(); ++n) {
    const ui::Rect from = ui::Rect::fromLTWH(0, y, width, followingHeights[n]);
    _shiftedItems.push_back({following[n], following[n]->index(), from, movedBy(from, -h)});
    y += followingHeights[n];
  }
  scheduleFrames();
  c._doDelete(rows);
}

// Reorder.

void TreeStage::reorder(Position position, ItemList rows, ItemList appendItems) {
  TheatreControllerBase& c = controller();
  if (!mounted()) {
    landWithoutAnimation([&] { c._doReorder(position, rows, appendItems); });
    return;
  }
  ui::unawaited(playReorder(std::move(position), std::move(rows), std::move(appendItems)));
}

ui::Future<void> TreeStage::playReorder(Position position, ItemList rows, ItemList appendItems) {
  auto self = keepAlive();
  TheatreControllerBase& c = controller();
  std::vector<double> heightsA;
  std::vector<double> heightsB;
  try {
    heightsA = co_await measureRows(rows);
    if (mounted()) heightsB = co_await measureRows(appendItems);
  } catch (const MeasureCancelled&) {
  }
  // The anchor may have been removed while the measurements ran; without it there is no target
  // index to animate towards.
  const bool anchorGone = !c.containsData(position.item);
  if (!mounted() || heightsA.size() != rows.size() || heightsB.size() != appendItems.size() || anchorGone) {
    landWithoutAnimation([&] { c._doReorder(position, rows, appendItems); });
    co_return;
  }
  const ItemList& all = items();
  const int n = static_cast<int>(all.size());
  // This index counts in the sequence that still holds the moved rows, so f < t means a move down,
  // and t equals n when the block goes last.
  const int t = c._positionToIndex(position);
  const int f = rows.front()->index();
  const int last = rows.back()->index();
  const double hA = sumOf(heightsA);
  const double hB = sumOf(heightsB);
  const double width = size().width;
  const bool hasAppend = !appendItems.empty();
  TheatreDragSession* drag = theatre().dragSession();
  // Compares the wrappers by identity, not their data.
  auto isMoved = [&](const theatre::ItemRef& item) { return std::find(rows.begin(), rows.end(), item) != rows.end(); };

  std::optional<ui::Offset> dropTarget;  // window coordinates
  std::optional<ui::Offset> appendOrigin;
  // Where the block's first row lands, in the stage's coordinates, for moved rows that no drag
  // feedback draws (an undo moves rows without a drag).
  std::optional<double> landingTop;
  _shiftedItems.clear();
  // Moving down, the gap left by the block closes, so it lands hA above the target's current top.
  // With rows at 0, 20 and 50, moving the first (20 high) before the third lands it at 30, while
  // the second slides from 20 to 0.
  if (f < t) {
    if (t != n) {
      if (auto target = all[t]->globalRect()) dropTarget = ui::Offset{target->left, target->top - hA};
      if (auto target = all[t]->localRect()) landingTop = target->top - hA;
    } else if (auto bottom = all[n - 1]->globalRect()) {
      dropTarget = ui::Offset{bottom->left, bottom->bottom - hA};
      if (auto local = all[n - 1]->localRect()) landingTop = local->bottom - hA;
    }
    for (int j = last + 1; j < n; ++j) {
      // Without appended rows, those from t on stay put: the block leaves and refills the same
      // height above them.
      if (!hasAppend && j >= t) break;
      auto rect = all[j]->localRect();
      if (!rect) continue;
      _shiftedItems.push_back({all[j], j, *rect, j < t ? movedBy(*rect, -hA) : movedBy(*rect, hB)});
    }
    if (t - 1 >= 0) {
      if (auto above = all[t - 1]->localRect()) appendOrigin = above->bottomLeft();
    }
  } else {
    // Moving up, the block takes over the target's top. With nothing appended, a 40 high block
    // landing at 20 pushes the row there to 60.
    if (t < n) {
      if (auto target = all[t]->globalRect()) dropTarget = target->topLeft();
      if (auto target = all[t]->localRect()) landingTop = target->top;
    }
    const int end = hasAppend ? n : f;
    for (int j = t; j < end; ++j) {
      if (isMoved(all[j])) continue;
      auto rect = all[j]->localRect();
      if (!rect) break;
      _shiftedItems.push_back({all[j], j, *rect, movedBy(*rect, hA + hB)});
    }
    if (t < n) {
      if (auto target = all[t]->localRect()) appendOrigin = target->topLeft();
    }
  }
  // Rows under a drag are left out here, as the feedback draws them. Otherwise the built ones all
  // move by the first row's distance, which keeps the block together.
  if (landingTop && !(drag && drag->isDragging(*rows.front()))) {
    if (auto first = rows.front()->localRect()) {
      const double dy = *landingTop - first->top;
      for (const auto& row : rows) {
        if (auto rect = row->localRect()) _shiftedItems.push_back({row, row->index(), *rect, movedBy(*rect, dy)});
      }
    }
  }
  if (hasAppend) {
    const ui::Offset origin = appendOrigin.value_or(ui::Offset{});
    // Moving down, the appended rows end right above the place the row at t slides to.
    const double top = f < t ? origin.dy : origin.dy + hA;
    // The drawer grows from zero height to hB. When a 40 high block moves up to 20, the drawer
    // slides from 20 to 60, right below the landed block.
    _insertSession = theatre::DrawerSession{
        .items = appendItems,
        .view = columnOf(appendItems),
        .fromRect = ui::Rect::fromLTWH(origin.dx, origin.dy, width, 0),
        .toRect = ui::Rect::fromLTWH(origin.dx, top, width, hB),
    };
  }
  if (drag && dropTarget) drag->setDropTargetRect(ui::Rect::fromLTWH(dropTarget->dx, dropTarget->dy, width, hA));
  scheduleFrames();
  c._doReorder(position, rows, appendItems);
}

// Drop positions.

std::optional<Position> TreeStage::onDragUpdate(ui::Offset point, std::optional<Position> position,
                                                const ItemList& draggedItems) {
  if (!position || draggedItems.empty()) return position;
  TheatreControllerBase& c = controller();
  const ItemList& all = items();
  const int count = static_cast<int>(all.size());
  int r = c.indexOfData(position->item);
  if (r < 0) return position;
  auto indent = [&](int index) { return indentOf(index); };

  if (position->affinity == Affinity::start && r > 0) {
    auto mine = indent(r);
    auto previous = indent(r - 1);
    if (mine && previous && *mine < *previous && point.dx < *previous) {
      position = Position{all[r - 1]->data, Affinity::end};
    }
  } else if (position->affinity == Affinity::end && r < count - 1) {
    auto mine = indent(r);
    auto next = indent(r + 1);
    // A deeper next row always takes over the anchor; a shallower one does so only when the
    // pointer is left of this row's indent. With indents 48 and then 24, a pointer at 30 gives the
    // start of the next row, and one at 60 keeps the end of this one.
    if (mine && next && (*next > *mine || (*next < *mine && point.dx < *mine))) {
      position = Position{all[r + 1]->data, Affinity::start};
    }
  }

  // The anchor may have changed above, so its index is looked up again.
  r = c.indexOfData(position->item);
  const theatre::ItemRef& anchor = all[r];
  if (std::find(draggedItems.begin(), draggedItems.end(), anchor) != draggedItems.end()) return std::nullopt;
  const int first = draggedItems.front()->index();
  const int last = draggedItems.back()->index();
  // Dropping right after the row above the block leaves the order as it is. The position survives
  // only when that row is indented deeper than the first dragged one, 48 against 24 for instance,
  // so that the level can still differ.
  if (r == first - 1 && position->affinity == Affinity::end) {
    auto mine = indent(r);
    auto firstIndent = indent(first);
    if (mine && firstIndent && *mine > *firstIndent) return position;
    return std::nullopt;
  }
  // The mirrored case below the block: the order stays the same, so the anchor must be shallower
  // than the last dragged row and have another parent than the first one.
  if (r == last + 1 && position->affinity == Affinity::start) {
    auto mine = indent(r);
    auto before = indent(r - 1);
    const bool shallower = mine && before && *mine < *before;
    const bool otherParent = !(c._itemParent(draggedItems.front()->data) == c._itemParent(anchor->data));
    if (shallower && otherParent) return position;
    return std::nullopt;
  }
  return position;
}

}  // namespace vellora
