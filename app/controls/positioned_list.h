// A vertical list that brings any item to the top of its view, near or far, without building the
// items in between, and that reports which items are visible and where. Two copies of an anchored
// list take turns: a far jump builds the second one around the target, glides both copies by two
// view heights and cross-fades to it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/animation/animation_controller.h"
#include "toolkit/base/change_notifier.h"
#include "toolkit/base/future.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/lazy_list.h"
#include "toolkit/widgets/scroll_position.h"

namespace vellora {

// An item's top and bottom as fractions of the view's height from its top (0 the top edge, 1 the
// bottom edge; beyond them when partly out of view).
struct ItemPosition {
  int index = 0;
  double leadingEdge = 0;
  double trailingEdge = 0;
  bool operator==(const ItemPosition&) const = default;
  std::size_t hash() const;
  std::string toString() const;
};

// The read side of a list's visible positions.
class ItemPositionsListener {
public:
  virtual ~ItemPositionsListener() = default;
  static std::unique_ptr<ItemPositionsListener> create();
  virtual const ui::ValueNotifier<std::vector<ItemPosition>>& itemPositions() const = 0;
};

class ItemPositionsNotifier final : public ItemPositionsListener {
public:
  const ui::ValueNotifier<std::vector<ItemPosition>>& itemPositions() const override { return positions; }
  ui::ValueNotifier<std::vector<ItemPosition>> positions{{}};
};

class ScrollablePositionedListState;

// Moves the list it is attached to (at most one); must outlive that list.
class ItemScrollController {
public:
  ItemScrollController() = default;
  ItemScrollController(const ItemScrollController&) = delete;
  ItemScrollController& operator=(const ItemScrollController&) = delete;
  bool isAttached() const { return _state != nullptr; }
  // Brings the item's top to the view's top; an index past the end means the last item. Owners
  // check isAttached first: StateError when no list is attached.
  ui::Future<void> scrollTo(int index, ui::Duration duration, ui::Curve curve = ui::Curves::linear);

private:
  friend class ScrollablePositionedListState;
  ScrollablePositionedListState* _state = nullptr;
};

struct ScrollablePositionedListProps {
  int itemCount = 0;
  std::function<ui::WidgetRef(ui::BuildContext&, int index)> itemBuilder;
  ItemScrollController* itemScrollController = nullptr;  // not owned
  ItemPositionsListener* itemPositionsListener = nullptr;  // from ItemPositionsListener::create; not owned
  int initialScrollIndex = 0;
  double initialAlignment = 0;
  double estimatedItemExtent = 48;
  // Where the first visible item is kept in the nearest PageStorage, so that a list built again in
  // the same place starts there. Empty: not kept.
  std::string storageId;
  ui::Key key;
};

class ScrollablePositionedList final : public ui::StatefulWidget {
public:
  explicit ScrollablePositionedList(ScrollablePositionedListProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ScrollablePositionedListProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

class ScrollablePositionedListState final : public ui::State<ScrollablePositionedList> {
public:
  // One of the two copies.
  struct ListDisplayDetails {
    explicit ListDisplayDetails(const char* name) : key(ui::ValueKey(name)) {}
    ItemPositionsNotifier positions;
    ui::ScrollController scrollController;
    ui::IndexScrollController indexController;
    int target = 0;
    double alignment = 0;
    ui::Key key;
    int builtFirst = 0, builtLast = -1;  // the items laid out in the last frame
  };

  bool transitioning() const { return _transitioning; }
  double opacity() const;  // of the incoming copy
  ListDisplayDetails& shownList() { return *_shownList; }
  ListDisplayDetails& incomingList() { return *_incomingList; }

protected:
  void initState() override;
  void didUpdateWidget(const ScrollablePositionedList& old) override;
  void dispose() override;
  ui::WidgetRef build(ui::BuildContext& context) override;

private:
  friend class ItemScrollController;
  ui::Future<void> _scrollTo(int index, ui::Duration duration, ui::Curve curve);
  ui::Future<void> _startScroll(int index, ui::Duration duration, ui::Curve curve);
  ui::Future<void> _endAfter(int generation, ui::Future<void> shownRun, ui::Future<void> incomingRun);
  void _beginTransition(int generation, int direction, double distance, ui::Duration duration, ui::Curve curve);
  void _stopScroll(bool canceled = false);
  void _updatePositions();
  void _clampTargets();
  void _attach(ItemScrollController* controller);
  void _detach(ItemScrollController* controller);
  ui::WidgetRef _buildCopy(ListDisplayDetails& details, bool incoming, double cacheExtent);
  ItemPositionsNotifier* _publishedTo() const;

  std::unique_ptr<ListDisplayDetails> _shownList = std::make_unique<ListDisplayDetails>("Ping");
  std::unique_ptr<ListDisplayDetails> _incomingList = std::make_unique<ListDisplayDetails>("Pong");
  bool _transitioning = false;
  std::unique_ptr<ui::AnimationController> _fade;  // during a far jump
  ui::ChangeNotifier _fadeTick;                    // rebuilds only the fades
  std::function<void()> _startAnimation = [] {};
  int _generation = 0;  // counts transitions, so that a stale callback knows it is stale
  std::unique_ptr<ui::Completer<void>> _finished;  // of the running far jump
};

}  // namespace vellora
