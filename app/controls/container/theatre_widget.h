// The container view: the controller's items as a lazily built list or grid, each row in a slot
// that selects on a tap and starts a drag on a move, under a stage that animates single edits.
// It owns the keyboard focus scope and the command tables, scrolls the selection into view and
// makes the list build every row before an animated edit. UITableView and UICollectionView are
// its typed front-ends.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/controls/container/theatre_controller.h"
#include "app/controls/ui_editable_state_notification.h"
#include "toolkit/gestures/multidrag.h"
#include "toolkit/widgets/focus_manager.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/scroll_position.h"

namespace vellora {

class TheatreDragSession;
class Stage;
class SlotState;

using TheatreItemBuilder = std::function<ui::WidgetRef(ui::BuildContext&, int index, const theatre::Data& item)>;

struct TheatreWidgetProps {
  TheatreControllerBase* controller = nullptr;  // outlives the view
  TheatreItemBuilder itemBuilder;
  // The view left in a dragged row's place during a drag (the tab bar's).
  TheatreItemBuilder dragPlaceholderBuilder;
  // Grids: after each layout, the first and the last index built.
  std::function<void(int first, int last)> didFinishLayout;
  ui::Key key;
};

// The columns of a grid `width` wide whose cells are at most `maxCellExtent` wide with `spacing`
// between them: ceil(width / (maxCellExtent + spacing)), at least one. The columns share the
// width, so a cell may come out a little wider than the largest (410 wide: two of 201).
int theatreGridColumns(double width, double maxCellExtent, double spacing);

class TheatreWidget final : public ui::StatefulWidget {
public:
  explicit TheatreWidget(TheatreWidgetProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const TheatreWidgetProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class Theatre final : public ui::State<TheatreWidget>, public TheatreView, public Logging {
public:
  static constexpr double kScrollMargin = 10;
  static constexpr ui::Duration kForcedLayoutTime = std::chrono::milliseconds(500);

  Theatre();
  ~Theatre() override;

  TheatreControllerBase& controller() const { return *_controller; }
  Stage* stage() const { return _stage; }
  TheatreDragSession* dragSession() const { return _dragSession.get(); }
  std::shared_ptr<TheatreDragSession> dragSessionRef() const { return _dragSession; }
  ui::FocusScopeNode& focusNode() const;
  ui::ScrollController& scrollController() const { return *_scrollController; }
  bool scrolling() const { return _scrolling; }
  std::optional<double> forcedCacheExtent() const { return _cacheExtent; }
  bool hasPerformedValidDrag() const;

  ui::WidgetRef buildRawItem(ui::BuildContext& context, const theatre::Item& item) const;
  // The slot of this view under a window point, if any.
  SlotState* getSlotAt(ui::Offset point) const;
  theatre::ItemRef slotToItem(const SlotState& slot) const;
  // The drag recogniser's start: a drag session for the row under the point, or none.
  std::shared_ptr<ui::Drag> dragStart(ui::Offset point);
  void scrollToLayouted(const ui::GlobalKey& key);
  bool isOnScreen(const ui::GlobalKey& key) const;
  // A pointer went down on a row: mice only with the primary button alone, so that a secondary
  // press opens a menu without dragging or taking focus.
  void handleRowPointerDown(const ui::PointerEvent& event);

  // TheatreView.
  bool isStageBusy() const override;
  void scheduleFrame(std::function<void()> change) override;
  void forceToLayoutAllItems(std::function<void()> then) override;
  void stageInsert(std::optional<theatre::Position> position, theatre::ItemList items) override;
  void stageDelete(theatre::ItemList items) override;
  void stageReorder(theatre::Position position, theatre::ItemList items, theatre::ItemList appendItems) override;
  void scrollTo(const theatre::ItemRef& item) override;
  void requestFocus() override;
  bool hasFocus() const override;
  bool hasDragSession() const override { return _dragSession != nullptr; }
  void reorderRefused() override;
  bool isBuilt(const theatre::Item& item) const override;
  std::optional<ui::Rect> globalRectOf(const theatre::Item& item) const override;
  std::optional<ui::Rect> localRectOf(const theatre::Item& item) const override;
  bool isAnimating(const theatre::Item& item) const override;
  bool isDragging(const theatre::Item& item) const override;

protected:
  void initState() override;
  void didUpdateWidget(const TheatreWidget& old) override;
  void dispose() override;
  ui::WidgetRef build(ui::BuildContext& context) override;

private:
  friend class Stage;
  void setController(TheatreControllerBase& controller);
  ui::WidgetRef buildItem(ui::BuildContext& context, int index);
  void onFocusChange();
  // Lays every row out for a while by widening the cache extent to the whole content.
  void forceCacheExtent(double contentExtent, std::function<void()> then);
  // A vertical list of rows of any height: measures them all offscreen first.
  void measureContentExtent(std::function<void()> then);
  ui::Future<void> measureAndForce(std::function<void()> then);
  ui::Future<void> animateScroll(double target);
  std::shared_ptr<int> life() const { return _life; }

  TheatreControllerBase* _controller = nullptr;
  std::unique_ptr<ui::ScrollController> _scrollController;
  std::vector<std::unique_ptr<ui::ScrollController>> _retiredScrollControllers;
  std::unique_ptr<ui::FocusScopeNode> _ownFocusNode;
  ui::FocusScopeNode* _focusNode = nullptr;
  Stage* _stage = nullptr;
  ui::GlobalKey _stageKey;
  std::shared_ptr<TheatreDragSession> _dragSession;
  std::unique_ptr<ui::ImmediateMultiDragGestureRecognizer> _dragRecognizer;
  bool _scrolling = false;
  std::optional<ui::GlobalKey> _pendingScroll;
  std::optional<double> _cacheExtent;
  std::optional<ui::TimerId> _forcedLayoutTimer;
  std::shared_ptr<int> _life = std::make_shared<int>(0);  // timers and frame callbacks check it
};

// The slot of one row, keyed with its item's key: a hit test finds it through its metadata box.
class SlotWidget final : public ui::StatefulWidget {
public:
  SlotWidget(Theatre& view, ui::WidgetRef child, ui::Key key)
      : StatefulWidget(std::move(key)), view(&view), child(std::move(child)) {}
  Theatre* const view;
  const ui::WidgetRef child;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class SlotState final : public ui::State<SlotWidget> {
public:
  Theatre& view() const { return *widget().view; }
  const ui::Key& key() const { return widget().key; }

protected:
  ui::WidgetRef build(ui::BuildContext& context) override;
};

// Typed front-ends.
template <class T>
using TypedItemBuilder = std::function<ui::WidgetRef(ui::BuildContext&, int index, const T& item)>;

template <class T>
TheatreItemBuilder untypedItemBuilder(TypedItemBuilder<T> builder) {
  if (!builder) return {};
  return [builder = std::move(builder)](ui::BuildContext& context, int index, const theatre::Data& item) {
    return builder(context, index, item.as<T>());
  };
}

template <class T>
struct UITableViewProps {
  TheatreController<T>* controller = nullptr;
  TypedItemBuilder<T> itemBuilder;
  TypedItemBuilder<T> dragPlaceholderBuilder;
  ui::Key key;
};
template <class T>
ui::WidgetRef UITableView(UITableViewProps<T> props) {
  return ui::make<TheatreWidget>(TheatreWidgetProps{
      .controller = props.controller,
      .itemBuilder = untypedItemBuilder<T>(std::move(props.itemBuilder)),
      .dragPlaceholderBuilder = untypedItemBuilder<T>(std::move(props.dragPlaceholderBuilder)),
      .key = props.key,
  });
}

template <class T>
struct UICollectionViewProps {
  TheatreController<T>* controller = nullptr;
  TypedItemBuilder<T> itemBuilder;
  std::function<void(int first, int last)> didFinishLayout;
  ui::Key key;
};
template <class T>
ui::WidgetRef UICollectionView(UICollectionViewProps<T> props) {
  return ui::make<TheatreWidget>(TheatreWidgetProps{
      .controller = props.controller,
      .itemBuilder = untypedItemBuilder<T>(std::move(props.itemBuilder)),
      .didFinishLayout = std::move(props.didFinishLayout),
      .key = props.key,
  });
}

}  // namespace vellora
