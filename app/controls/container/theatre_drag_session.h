// One drag of rows of a container view: the rows follow the pointer as an image in the overlay,
// an insert line and an arrow (or, in a tree, a box round the target node) show where they would
// land, and the release asks the controller to reorder, after which the image flies to the rows'
// new place. A press becomes a session at once; it counts as started only past 8 units.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/base/logger.h"
#include "app/controls/container/theatre_controller_base.h"
#include "toolkit/base/future.h"
#include "toolkit/gestures/multidrag.h"
#include "toolkit/widgets/overlay.h"

namespace vellora {

class Theatre;

struct DragSessionProps {
  TheatreControllerBase* controller = nullptr;
  Theatre* theatre = nullptr;
  ui::Offset point;  // window coordinates
  theatre::ItemRef item;
  std::function<void(class TheatreDragSession&)> onDispose;
  std::function<void()> onStart;
};

class TheatreDragSession final : public ui::Drag, public std::enable_shared_from_this<TheatreDragSession>, public Logging {
public:
  static constexpr double kStartDistance = 8;
  static constexpr ui::Duration kSurfaceDuration = std::chrono::milliseconds(200);

  static std::shared_ptr<TheatreDragSession> create(DragSessionProps props);
  ~TheatreDragSession() override;

  void update(const ui::DragUpdateDetails& details) override;
  void end(const ui::DragEndDetails& details) override;
  void cancel() override;
  // Forgets the view and takes every overlay entry away.
  void dispose();

  bool started() const { return _started; }
  bool active() const { return _active; }
  bool disposed() const { return _disposed; }
  const theatre::ItemList& draggingItems() const { return _draggingItems; }
  const std::optional<ui::Rect>& draggingItemsRect() const { return _draggingItemsRect; }
  const std::optional<theatre::Position>& dropPosition() const { return _dropPosition; }
  const std::optional<ui::Rect>& dropTargetRect() const { return _dropTargetRect; }
  void setDropTargetRect(ui::Rect rect) { _dropTargetRect = rect; }
  const std::vector<ui::OverlayEntryRef>& overlayEntries() const { return _entries; }
  const theatre::Item& feedbackItem() const { return *_feedbackItem; }
  // A row is drawn by the feedback instead of the list once the rows are measured.
  bool isDragging(const theatre::Item& item) const;
  // Started, and dropped where the rows would move.
  bool hasPerformedValidDrag() const { return _performedDrop; }
  void markOverlaysNeedBuild();

  // The side of the row under the pointer the rows would land on; `point` is in the row's box.
  static theatre::Affinity computeDropAffinity(bool tree, ui::Axis flow, ui::Offset point, ui::Size box);
  // The top-left corner of the insert line in the gap before or after `row`.
  static ui::Offset placeholderOrigin(ui::Axis flow, double crossAxisSpacing, theatre::Affinity affinity, ui::Rect row);
  // The arrow's place for an anchor point, kept inside the window: the icon stands at `point`,
  // is rotated about its top-left corner by `angle` and then moved by `offset`.
  struct ArrowPlacement {
    ui::Offset point;
    ui::Offset offset;
    std::optional<double> angle;
    bool operator==(const ArrowPlacement&) const = default;
  };
  static ArrowPlacement arrowPlacement(ui::Axis flow, ui::Offset anchor, ui::Rect dropRow, ui::Size window);
  // Where the gap left by the dragged rows closes: a line at their old place.
  static ui::Rect placeholderEndRect(ui::Axis flow, ui::Rect old, ui::Rect now);

private:
  explicit TheatreDragSession(DragSessionProps props);
  void start();
  ui::Future<void> init();
  ui::Future<ui::Rect> calculateDraggingItemsRect();
  ui::WidgetRef buildFeedbackInner(ui::BuildContext& context) const;
  void onDragUpdate();
  void finishDrag();
  void performDrop();
  std::optional<ui::Rect> dropRowRect() const;
  std::optional<ui::Rect> dropRowIntrinsicRect() const;
  ui::Offset overlayOrigin() const;

  ui::WidgetRef buildFeedback(ui::BuildContext& context) const;
  ui::WidgetRef buildHighlight(ui::BuildContext& context) const;
  ui::WidgetRef buildArrow(ui::BuildContext& context) const;
  ui::WidgetRef buildInsertLine(ui::BuildContext& context) const;
  ui::WidgetRef buildDropAnimation(ui::BuildContext& context) const;
  ui::WidgetRef buildPlaceholder(ui::BuildContext& context) const;

  TheatreControllerBase* _controller;
  Theatre* _theatre;
  std::function<void(TheatreDragSession&)> _onDispose;
  std::function<void()> _onStart;
  ui::Offset _startPoint;
  ui::Offset _currentPoint;
  bool _started = false;
  bool _active = true;
  bool _disposed = false;
  bool _performedDrop = false;
  theatre::ItemList _draggingItems;
  theatre::ItemRef _feedbackItem;
  std::optional<ui::Rect> _draggingItemsRect;
  std::optional<ui::Rect> _dropTargetRect;
  ui::WidgetRef _cachedFeedback;
  std::optional<ui::Offset> _feedbackOriginWhenDropping;
  ui::OverlayState* _overlayState = nullptr;
  std::optional<theatre::Position> _dropPosition;
  std::vector<ui::OverlayEntryRef> _entries;
};

}  // namespace vellora
