/*
 * Carries one drag of a row, with any descendants that travel with it, from press to landing, and
 * draws the overlay pictures that go with it. Creation inserts six overlay entries and starts an
 * asynchronous measurement; until that gives a rectangle, no row counts as dragged and no drop is
 * performed. Pointer updates turn the slot under the pointer into a drop position, which the
 * highlight, arrow and insert line read. When the gesture finishes, `_active` goes false, the
 * entries switch from the following image to the drop animation, and the move goes to the
 * controller. An accepted move leaves the session alive to draw the landing, while the other
 * outcomes dispose it.
 */
#include "app/controls/container/theatre_drag_session.h"

#include <algorithm>
#include <numbers>

#include "app/theme/svg_icon.h"
#include "app/controls/container/theatre_stage.h"
#include "app/controls/container/theatre_widget.h"
#include "app/controls/measure_size.h"
#include "app/theme/theme_data.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/surface.h"

namespace vellora {

namespace {

using theatre::Affinity;
constexpr double kPi = std::numbers::pi;
constexpr ui::Color kDropHighlightColor{0xFF448AFF};
// `arrowPlacement` is written for this size: its 12 is half the icon and its offsets of 24 are the
// whole, so change them together.
constexpr double kArrowSize = 24;
constexpr ui::Duration kArrowColorDuration = std::chrono::milliseconds(800);

ui::WidgetRef positionedAt(ui::Rect rect, ui::WidgetRef child, ui::Key key = {}) {
  return ui::Positioned(
      {.left = rect.left, .top = rect.top, .width = rect.width(), .height = rect.height(), .child = child, .key = key});
}

// The animation runs between two builds that carry the same key: the first build sets the starting
// rectangle and a later one with another rectangle sets the goal.
ui::WidgetRef animatedAt(ui::Rect rect, ui::Duration duration, ui::WidgetRef child, ui::Key key) {
  return ui::AnimatedPositioned({.left = rect.left,
                                 .top = rect.top,
                                 .width = rect.width(),
                                 .height = rect.height(),
                                 .duration = duration,
                                 .child = child,
                                 .key = key});
}

// On a transparent surface that ignores pointers, as every drawn copy of a row.
ui::WidgetRef onSurface(ui::WidgetRef child) {
  return ui::Surface({.color = ui::Colors::transparent,
                      .animationDuration = TheatreDragSession::kSurfaceDuration,
                      .child = ui::IgnorePointer({.child = child})});
}

}  // namespace

std::shared_ptr<TheatreDragSession> TheatreDragSession::create(DragSessionProps props) {
  // Starting is a separate step because `start` and `init` take weak and shared pointers to the
  // session, which do not exist until a shared_ptr owns it.
  auto session = std::shared_ptr<TheatreDragSession>(new TheatreDragSession(std::move(props)));
  session->start();
  return session;
}

TheatreDragSession::TheatreDragSession(DragSessionProps props)
    : _controller(props.controller),
      _theatre(props.theatre),
      _onDispose(std::move(props.onDispose)),
      _onStart(std::move(props.onStart)),
      _startPoint(props.point),
      _currentPoint(props.point) {
  _draggingItems.push_back(props.item);
  // The pressed item stays at the front, which other methods rely on for the image's origin and
  // the placeholder. Descendants follow in the order given, and each must be in the controller's
  // list, as `itemsLoaderForData` demands.
  if (auto descendants = _controller->_descendantsForDragging(props.item->data)) {
    theatre::ItemList more = _controller->itemsLoaderForData(*descendants);
    _draggingItems.insert(_draggingItems.end(), more.begin(), more.end());
  }
  // A separate item for the same data, so that the floating image has a key apart from the row's
  // own; `performDrop` reads the image's window position through that key.
  _feedbackItem = std::make_shared<theatre::Item>(*_controller, props.item->data);
}

TheatreDragSession::~TheatreDragSession() = default;

void TheatreDragSession::start() {
  _overlayState = ui::Overlay::maybeOf(_theatre->context());
  using Builder = ui::WidgetRef (TheatreDragSession::*)(ui::BuildContext&) const;
  const Builder builders[] = {&TheatreDragSession::buildFeedback,    &TheatreDragSession::buildHighlight,
                              &TheatreDragSession::buildArrow,       &TheatreDragSession::buildInsertLine,
                              &TheatreDragSession::buildDropAnimation, &TheatreDragSession::buildPlaceholder};
  for (Builder builder : builders) {
    _entries.push_back(ui::OverlayEntry::create({
        .builder =
            [weak = weak_from_this(), builder](ui::BuildContext& context) {
              // The entry holds the session weakly, so it does not keep it alive. Once the session
              // is gone or disposed, or when its builder returns null, the entry draws an empty
              // stack.
              std::vector<ui::WidgetRef> children;
              if (auto self = weak.lock(); self && !self->_disposed) {
                if (auto child = ((*self).*builder)(context)) children.push_back(child);
              }
              return ui::Stack({.children = children});
            },
        .ignorePointer = true,
    }));
  }
  if (_overlayState) _overlayState->insertAll(_entries);
  markOverlaysNeedBuild();
  ui::unawaited(init());
}

ui::Future<void> TheatreDragSession::init() {
  // Keeps the session alive across the suspension below, during which its owner may let it go.
  auto self = shared_from_this();
  ui::Rect rect;
  try {
    rect = co_await calculateDraggingItemsRect();
  } catch (const MeasureCancelled&) {
    co_return;  // the overlay went: so did the view, or it soon will
  }
  // The view disposes its session when it goes, so a live session has a live view.
  if (_disposed || !_theatre->mounted()) co_return;
  // From here `isDragging` answers true for the dragged items and the feedback can be drawn, hence
  // the rebuild of both the view and the overlays below.
  _draggingItemsRect = rect;
  // Kept for the first part of the drop animation, which shows this copy until the stage reaches
  // `frame3`.
  _cachedFeedback = buildFeedbackInner(_theatre->context());
  _controller->scheduleFrame([] {});
  markOverlaysNeedBuild();
}

ui::Future<ui::Rect> TheatreDragSession::calculateDraggingItemsRect() {
  // A row with no rectangle on screen falls back to an empty one at the press point, so the drag
  // can still go on.
  auto first = _draggingItems.front()->globalRect().value_or(ui::Rect::fromOffsetSize(_startPoint, {}));
  if (_draggingItems.size() == 1) co_return first;
  // Several rows (a node with its shown descendants): the column they make, as wide as the stage.
  Stage* stage = _theatre->stage();
  // The stage gives the width and the measurement gives the height of the whole column; the origin
  // is still that of the pressed row.
  const double width = stage ? stage->size().width : first.width();
  std::vector<ui::WidgetRef> column{ui::SizedBox({.width = width, .child = buildFeedbackInner(_theatre->context())})};
  auto sizes = co_await UILayoutManager::measure(_theatre->context(), std::move(column));
  co_return ui::Rect::fromOffsetSize(first.topLeft(), sizes.front());
}

ui::WidgetRef TheatreDragSession::buildFeedbackInner(ui::BuildContext& context) const {
  const auto& builder = _theatre->widget().props.itemBuilder;
  ui::WidgetRef content;
  if (_draggingItems.size() == 1) {
    content = builder(context, _draggingItems.front()->index(), _draggingItems.front()->data);
  } else {
    std::vector<ui::WidgetRef> rows;
    for (const auto& item : _draggingItems) rows.push_back(builder(context, item->index(), item->data));
    content = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                          .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                          .children = rows});
  }
  // The image turns translucent once the pointer has travelled far enough to start the drag, and
  // opaque again as soon as the gesture finishes.
  return onSurface(ui::Opacity({.opacity = _started && _active ? 0.6 : 1.0, .child = content}));
}

void TheatreDragSession::markOverlaysNeedBuild() {
  for (const auto& entry : _entries) entry->markNeedsBuild();
}

bool TheatreDragSession::isDragging(const theatre::Item& item) const {
  if (_disposed || !_draggingItemsRect) return false;
  return std::any_of(_draggingItems.begin(), _draggingItems.end(),
                     [&](const theatre::ItemRef& i) { return i.get() == &item; });
}

// The gesture.

void TheatreDragSession::update(const ui::DragUpdateDetails& details) {
  if (_disposed) return;
  _currentPoint = details.globalPosition;
  // The distance is measured from the press point, not from the last update, and `_started` stays
  // set, so `_onStart` runs at most once even if the pointer comes back. Drop positions are
  // followed before this threshold too.
  if (!_started && (_currentPoint - _startPoint).distance() > kStartDistance) {
    _started = true;
    if (_onStart) _onStart();
  }
  onDragUpdate();
  markOverlaysNeedBuild();
}

void TheatreDragSession::end(const ui::DragEndDetails&) { finishDrag(); }

void TheatreDragSession::cancel() { finishDrag(); }

void TheatreDragSession::onDragUpdate() {
  SlotState* slot = _theatre->getSlotAt(_currentPoint);
  // With no usable slot under the pointer, as in a gap between rows, the previous drop position
  // stays in force.
  if (!slot) return;
  theatre::ItemRef item = _theatre->slotToItem(*slot);
  ui::RenderBox* box = slot->context().renderBox();
  if (!item || !box || !box->hasSize()) return;
  _theatre->scrollTo(item);
  ui::Offset local = box->globalToLocal(_currentPoint);
  Affinity affinity = computeDropAffinity(_controller->tree(), _controller->flowDirection, local, box->size());
  std::optional<theatre::Position> position = theatre::Position{item->data, affinity};
  // The stage has the last word: it may replace the proposed position or return none, knowing
  // which items are being dragged.
  if (Stage* stage = _theatre->stage()) position = stage->onDragUpdate(_currentPoint, position, _draggingItems);
  // Most pointer moves stay within the same zone of the same row, and these need no rebuild of the
  // view.
  if (position == _dropPosition) return;
  _controller->scheduleFrame([this, position] { _dropPosition = position; });
}

void TheatreDragSession::finishDrag() {
  if (_disposed) return;
  // Must come before the overlays rebuild: this flag hides the image, highlight, arrow and line,
  // and brings in the drop animation.
  _active = false;
  markOverlaysNeedBuild();
  // The closure owns the session until the frame runs. It checks `_disposed` again because the
  // session may have been disposed in between.
  _controller->scheduleFrame([self = shared_from_this()] {
    if (self->_disposed) return;
    if (self->_dropPosition && !self->_draggingItemsRect) self->logDebug("Cancel dropping since it doesn't get inited!");
    if (!self->_dropPosition || !self->_draggingItemsRect) {
      self->dispose();
      return;
    }
    self->performDrop();
  });
}

void TheatreDragSession::performDrop() {
  // `dispose` calls back to the owner, which may release its reference; this one keeps the members
  // valid until the method returns.
  auto self = shared_from_this();
  // Read now, while the floating image is still laid out: the next overlay build drops it, and the
  // drop animation starts from this point.
  _feedbackOriginWhenDropping = _feedbackItem->key.windowPosition();
  const theatre::Position position = *_dropPosition;
  // A refused move must not reach the owner's hooks: they open the target and move the dragged
  // node in the owner's model, which would then disagree with the rows.
  if (!_controller->_canReorder(position, _draggingItems)) {
    markOverlaysNeedBuild();
    dispose();
    return;
  }
  // Dropping onto the middle of a collapsed node also brings its hidden descendants into the list.
  // They are collected before `_willReorderByDragging`, since that hook may open the target and
  // they would then no longer count as collapsed.
  theatre::ItemList appendItems;
  if (position.affinity == Affinity::center) {
    if (auto hidden = _controller->_collapsedDescendants(position.item)) {
      for (const auto& data : *hidden) appendItems.push_back(std::make_shared<theatre::Item>(*_controller, data));
    }
  }
  std::vector<theatre::Data> data;
  for (const auto& item : _draggingItems) data.push_back(item->data);
  _controller->_willReorderByDragging(position, data);
  bool accepted = _controller->_reorderInternal(position, _draggingItems, appendItems);
  markOverlaysNeedBuild();
  // A refused drop would otherwise leave the image and the hole on screen until some later
  // animation ends.
  if (!accepted) {
    dispose();
    return;
  }
  // A move accepted before the pointer passed the start distance is not recorded as a performed
  // drop.
  _performedDrop = _started;
}

void TheatreDragSession::dispose() {
  if (_disposed) return;
  auto self = shared_from_this();
  // Set before the callback, so that a nested call to `dispose` returns at once and overlay
  // builders that still run draw nothing.
  _disposed = true;
  if (_onDispose) _onDispose(*this);
  for (const auto& entry : _entries) entry->remove();
  _entries.clear();
}

// Geometry.

Affinity TheatreDragSession::computeDropAffinity(bool tree, ui::Axis flow, ui::Offset point, ui::Size box) {
  const bool horizontal = flow == ui::Axis::horizontal;
  const double at = horizontal ? point.dx : point.dy;
  const double size = horizontal ? box.width : box.height;
  if (tree) {
    if (at < 0.25 * size) return Affinity::start;
    return at <= 0.75 * size ? Affinity::center : Affinity::end;
  }
  return at < 0.5 * size ? Affinity::start : Affinity::end;
}

ui::Offset TheatreDragSession::placeholderOrigin(ui::Axis flow, double spacing, Affinity affinity, ui::Rect row) {
  const double k = spacing / 2 + 1;
  const bool after = affinity == Affinity::end;
  if (flow == ui::Axis::horizontal) return after ? ui::Offset{row.right + spacing / 2 - 1, row.top} : ui::Offset{row.left - k, row.top};
  return after ? ui::Offset{row.left, row.bottom + spacing / 2 - 1} : ui::Offset{row.left, row.top - k};
}

TheatreDragSession::ArrowPlacement TheatreDragSession::arrowPlacement(ui::Axis flow, ui::Offset anchor, ui::Rect dropRow,
                                                        ui::Size window) {
  const double x = anchor.dx, y = anchor.dy;
  // Half an icon must fit strictly inside the window, so an anchor at exactly 12 counts as having
  // no room.
  const bool roomLeft = x - 12 > 0, roomAbove = y - 12 > 0;
  // For rows stacked vertically the arrow stands left of the row and points right. Without room
  // there, as with an anchor at x = 5, it moves to the row's right edge and points left. Near the
  // top or bottom of the window it tilts by 45 degrees to stay visible.
  if (flow == ui::Axis::vertical) {
    if (roomLeft) {
      if (!roomAbove) return {{x, y}, {-12, 24}, -3 * kPi / 4};
      if (window.height <= y + 12) return {{x, y}, {-26, -12}, -kPi / 4};
      // The offset makes up for the turn about the icon's corner: a quarter turn back lifts the 24
      // square above that corner, so starting at (-24, 12) it fills -24 to 0 across and -12 to 12
      // down, centred on the anchor.
      return {{x, y}, {-24, 12}, -kPi / 2};
    }
    const ui::Offset point{dropRow.right, y};
    if (!roomAbove) return {point, {28.8, 12}, 3 * kPi / 4};
    if (y + 12 >= window.height) return {point, {14, -26}, kPi / 4};
    return {point, {24, -12}, kPi / 2};
  }
  // For a horizontal flow the arrow stands above the row, and unturned it already points down.
  // Without room above, it goes below the row's bottom edge and points up.
  if (roomAbove) {
    if (!roomLeft) return {{x, y}, {14, -26}, kPi / 4};
    if (window.width <= x + 12) return {{x, y}, {-26, -12}, -kPi / 4};
    return {{x, y}, {-12, -24}, std::nullopt};
  }
  const ui::Offset point{x, dropRow.bottom};
  if (!roomLeft) return {point, {28.8, 12}, 3 * kPi / 4};
  if (x + 12 >= window.width) return {point, {-12, 24}, -3 * kPi / 4};
  return {point, {12, 24}, kPi};
}

// The hole left by the dragged rows closes to zero size at the edge the neighbours move towards.
// With a vertical hole from 100 to 140, a row now at 200 went down, so the rows after the hole
// move up and it closes at 100; a row now at 20 went up, and it closes at 140.
ui::Rect TheatreDragSession::placeholderEndRect(ui::Axis flow, ui::Rect old, ui::Rect now) {
  if (flow == ui::Axis::horizontal) {
    return ui::Rect::fromLTWH(now.left > old.left ? old.left : old.right, old.top, 0, now.height());
  }
  return ui::Rect::fromLTWH(old.left, now.top > old.bottom ? old.top : old.bottom, now.width(), 0);
}

std::optional<ui::Rect> TheatreDragSession::dropRowRect() const {
  if (!_dropPosition) return std::nullopt;
  // The position names data, not a row, so the row is looked up anew at each build and may have
  // left the list since.
  theatre::ItemRef row = _controller->_positionToInternalItem(*_dropPosition);
  return row ? row->globalRect() : std::nullopt;
}

std::optional<ui::Rect> TheatreDragSession::dropRowIntrinsicRect() const {
  if (!_dropPosition) return std::nullopt;
  theatre::ItemRef row = _controller->_positionToInternalItem(*_dropPosition);
  return row ? row->intrinsicRect() : std::nullopt;
}

// Row rectangles and pointer positions are in window coordinates, while positioned children count
// from the overlay's corner, so builders subtract this. Without a mounted, attached overlay it is
// zero.
ui::Offset TheatreDragSession::overlayOrigin() const {
  ui::RenderBox* box = _overlayState && _overlayState->mounted() ? _overlayState->context().renderBox() : nullptr;
  return box && box->attached() ? box->localToGlobal({0, 0}) : ui::Offset{};
}

// The six overlay entries, in window coordinates shifted to the overlay's.

ui::WidgetRef TheatreDragSession::buildFeedback(ui::BuildContext& context) const {
  if (!_active || !_draggingItemsRect) return nullptr;
  // The image keeps its grip under the pointer: pressed at (100, 100) and now at (130, 150), it
  // stands 30 right and 50 below where the rows were.
  ui::Rect rect = _draggingItemsRect->shift(_currentPoint - _startPoint).shift(-overlayOrigin());
  return positionedAt(rect, ui::SizedBox({.child = buildFeedbackInner(context), .key = _feedbackItem->key}));
}

ui::WidgetRef TheatreDragSession::buildHighlight(ui::BuildContext&) const {
  if (!_active || !_dropPosition || _dropPosition->affinity != Affinity::center) return nullptr;
  auto row = dropRowIntrinsicRect();
  if (!row) return nullptr;
  ui::Rect box = row->deflate(4).shift(-overlayOrigin());
  return positionedAt(box, ui::DecoratedBox({.decoration = {.border = ui::Border::all(kDropHighlightColor, 2)}}));
}

ui::WidgetRef TheatreDragSession::buildArrow(ui::BuildContext& context) const {
  if (!_active || !_dropPosition) return nullptr;
  auto row = dropRowRect();
  if (!row) return nullptr;
  // A drop into a node points at the middle of the row's left edge; a drop beside a row points at
  // the same origin as the insert line.
  ui::Offset anchor = _dropPosition->affinity == Affinity::center
                          ? ui::Offset{row->left, row->center().dy}
                          : placeholderOrigin(_controller->flowDirection, _controller->config.crossAxisSpacing,
                                              _dropPosition->affinity, *row);
  ArrowPlacement at = arrowPlacement(_controller->flowDirection, anchor, *row, ui::MediaQuery::sizeOf(context));
  ui::Matrix4 transform = ui::Matrix4::translation(at.offset.dx, at.offset.dy);
  if (at.angle) transform = transform * ui::Matrix4::rotationZ(*at.angle);
  ui::Offset point = at.point - overlayOrigin();
  return ui::Positioned({
      .left = point.dx,
      .top = point.dy,
      .child = ui::Transform({.transform = transform,
                              .child = ui::make<SVGIcon>(SVGIconProps{.name = "arrow-thick-down",
                                                                      .duration = kArrowColorDuration,
                                                                      .color = toggleableActiveColor(Theme::of(context)),
                                                                      .size = kArrowSize})}),
  });
}

ui::WidgetRef TheatreDragSession::buildInsertLine(ui::BuildContext& context) const {
  if (!_active || !_dropPosition || _dropPosition->affinity == Affinity::center) return nullptr;
  auto row = dropRowRect();
  auto intrinsic = dropRowIntrinsicRect();
  if (!row || !intrinsic) return nullptr;
  const ui::Color color = toggleableActiveColor(Theme::of(context));
  const ui::Offset o = placeholderOrigin(_controller->flowDirection, _controller->config.crossAxisSpacing,
                                         _dropPosition->affinity, *row) -
                       overlayOrigin();
  double left, top;
  ui::WidgetRef line;
  if (_controller->tree()) {
    // The width the intrinsic rectangle lacks is taken as the indent at the left. For a row 300
    // wide with an intrinsic width of 260, the circle starts at 44 and the line after it is 244
    // wide, so both end at 296, 4 short of the row's right edge.
    left = o.dx + 4 + (row->width() - intrinsic->width());
    // Lifts the circle, 8 high, by half its height, so that its middle lies on the insert
    // position.
    top = o.dy - 4;
    line = ui::Row({.mainAxisSize = ui::MainAxisSize::min,
                    .children = {ui::Container({.decoration = ui::BoxDecoration{.border = ui::Border::all(color, 2),
                                                                                .shape = ui::BoxShape::circle},
                                                .width = 8,
                                                .height = 8}),
                                 ui::Container({.color = color, .width = std::max(0.0, intrinsic->width() - 16), .height = 2})}});
  } else if (_controller->flowDirection == ui::Axis::vertical) {
    left = o.dx + 4;
    top = o.dy;
    line = ui::Container({.color = color, .width = std::max(0.0, row->width() - 8), .height = 2});
  } else {
    left = o.dx;
    top = o.dy + 4;
    line = ui::Container({.color = color, .width = 2, .height = std::max(0.0, row->height() - 8)});
  }
  // Beside a first column at 0 with no spacing, the origin comes out at -1, and this brings the
  // line back to 0.
  if (left < 0) left += 1;
  return ui::Positioned({.left = left, .top = top, .child = line});
}

ui::WidgetRef TheatreDragSession::buildDropAnimation(ui::BuildContext& context) const {
  if (_active || !_draggingItemsRect) return nullptr;
  Stage* stage = _theatre->stage();
  // Until the stage reaches `frame3` the image is held where it was let go; then the target
  // rectangle takes over under the same key, and the change between the two is what animates.
  const bool landed = stage && stage->phase() == theatre::Phase::frame3;
  const ui::Offset dropOrigin =
      _feedbackOriginWhenDropping.value_or(_draggingItemsRect->topLeft() + (_currentPoint - _startPoint));
  ui::Rect target = ui::Rect::fromOffsetSize(dropOrigin, _draggingItemsRect->size());
  if (landed && _dropTargetRect) target = *_dropTargetRect;
  // After landing the rows are built afresh, so the builder gets the items' current indexes.
  ui::WidgetRef content = landed || !_cachedFeedback ? buildFeedbackInner(context) : _cachedFeedback;
  if (_draggingItems.size() >= 2) {
    // Only the width is tied to the target; the column of rows keeps its own height while the
    // surrounding box changes size.
    content = ui::Stack({.children = {ui::Positioned({.left = 0, .top = 0, .width = target.width(), .child = content})}});
  }
  return animatedAt(target.shift(-overlayOrigin()), _controller->animationDuration(), content,
                    ui::ValueKey("Drop-Feedback"));
}

ui::WidgetRef TheatreDragSession::buildPlaceholder(ui::BuildContext& context) const {
  const auto& builder = _theatre->widget().props.dragPlaceholderBuilder;
  if (!builder) return nullptr;
  const theatre::ItemRef& first = _draggingItems.front();
  auto row = first->globalRect();
  if (!row) return nullptr;
  ui::WidgetRef content = onSurface(builder(context, first->index(), first->data));
  const ui::Offset origin = overlayOrigin();
  // During the drag the placeholder follows the first row's present rectangle without animation.
  // Afterwards another key makes it a new widget that first stands at the old rectangle, then
  // closes up at `frame3`.
  if (_active) return positionedAt(row->shift(-origin), content, ui::ValueKey("Drop-Dragging-Placeholder"));
  Stage* stage = _theatre->stage();
  ui::Rect old = _draggingItemsRect.value_or(*row);
  ui::Rect rect = stage && stage->phase() == theatre::Phase::frame3
                      ? placeholderEndRect(_controller->flowDirection, old, *row)
                      : old;
  return animatedAt(rect.shift(-origin), _controller->animationDuration(), content,
                    ui::ValueKey("Animation-Drop-Dragging-Placeholder"));
}

}  // namespace vellora
