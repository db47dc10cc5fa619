// The model of the container engine behind the tab bar, the page organizer's grid and the outline:
// the item sequence with animated single edits and immediate bulk edits, undo, edits postponed
// while an animation runs, selection and keyboard traversal. This is the untyped core; owners use
// TheatreController<T> (theatre_controller.h), which converts their data items.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/logger.h"
#include "app/base/undo_manager.h"
#include "app/controls/container/theatre_types.h"
#include "app/controls/container/theatre_view.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/rendering/flex.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/focus_manager.h"

namespace vellora {

// Settings fixed at construction that do not depend on the data type.
struct TheatreConfig {
  bool canRequestFocus = true;
  double childAspectRatio = 1;
  double crossAxisSpacing = 0;
  ui::FocusScopeNode* focusNode = nullptr;
  std::function<bool()> isClosing;
  TheatreLayoutType layoutType = TheatreLayoutType::list;
  double mainAxisSpacing = 0;
  double maxCrossAxisExtent = 0;
  bool selectWhenDragging = false;
  bool tree = false;
};

class TheatreControllerBase : public Logging {
public:
  using Data = theatre::Data;
  using Item = theatre::Item;
  using ItemRef = theatre::ItemRef;
  using ItemList = theatre::ItemList;
  using Position = theatre::Position;
  using IntentHandler = std::function<bool(const ui::Intent&)>;

  static constexpr ui::Duration kAnimationDuration = std::chrono::milliseconds(160);
  static constexpr ui::Duration kPostponedPeriod = std::chrono::milliseconds(100);

  // Without an undo manager the controller makes its own, which runs only while not immutable.
  TheatreControllerBase(IntentHandler handleIntent, ui::Axis flowDirection, ui::Axis scrollDirection,
                        UndoManager* undoManager, TheatreConfig config);
  ~TheatreControllerBase() override;
  TheatreControllerBase(const TheatreControllerBase&) = delete;
  TheatreControllerBase& operator=(const TheatreControllerBase&) = delete;

  // Configuration.
  const IntentHandler handleIntent;
  const ui::Axis flowDirection;
  const ui::Axis scrollDirection;
  const TheatreConfig config;
  bool tree() const { return config.tree; }
  TheatreLayoutType layoutType() const { return config.layoutType; }
  UndoManager& undoManager() const { return *_undoManager; }

  // Settable by the owner.
  std::optional<double> itemExtent;
  bool allowsMultipleSelection = false;
  std::function<void()> onSelectionChanged;
  std::function<void()> onDidEndAnimation;
  bool canScroll() const { return _canScroll; }
  // False suspends automatic scrolling for one animation duration.
  void setCanScroll(bool value);

  // The view that shows the controller.
  void attach(TheatreView& view);
  // Only the attached view detaches, which also stops the postponed operations.
  void detach(TheatreView& view);
  bool attached() const { return _theatre != nullptr; }
  TheatreView* view() const { return _theatre; }

  // Queries.
  const ItemList& internalItems() const { return _items; }
  std::vector<Data> itemData() const;
  int length() const { return static_cast<int>(_items.size()); }
  bool containsData(const Data& data) const { return indexOfData(data) >= 0; }
  int indexOfData(const Data& data) const;
  int indexOfInternal(const Item& item) const;
  int lengthIncludePending() const;
  bool isAnimating() const { return _theatre && _theatre->isStageBusy(); }
  bool immutable() const { return isAnimating() || !_pendingInserts.empty() || !_pendingDeletes.empty(); }
  bool closing() const { return config.isClosing && config.isClosing(); }
  ui::Duration animationDuration() const { return closing() ? ui::Duration{0} : kAnimationDuration; }
  bool dragging() const { return _theatre && _theatre->hasDragSession(); }
  bool hasFocus() const { return _theatre && _theatre->hasFocus(); }
  bool canUndo() const { return _undoManager->canUndo(); }
  bool canRedo() const { return _undoManager->canRedo(); }
  std::optional<ui::Rect> getItemGlobalRectOfData(const Data& data) const;
  const std::vector<theatre::PostponedOperation>& postponedOperations() const { return _postponedOperations; }
  const std::vector<Data>& pendingInserts() const { return _pendingInserts; }
  const std::vector<Data>& pendingDeletes() const { return _pendingDeletes; }
  // The internal items of these data items, in the given order; each must be present.
  ItemList itemsLoaderForData(const std::vector<Data>& data) const;

  // Operations for owners, on data items.
  void reloadData(const std::vector<Data>& items, const Data& selectedItem);
  void clear();
  struct InsertOptions {
    std::optional<int> index;
    bool select = false;
    bool skipAnimation = false;
  };
  void insertData(const std::vector<Data>& items, InsertOptions options);
  void deleteData(const std::vector<Data>& items);
  void replaceData(const Data& oldItem, const Data& newItem);

  // Operations inside the engine.
  void _insertInternal(std::optional<Position> position, const ItemList& items, bool skipAnimation = false);
  void _deleteInternal(const ItemList& items);
  void _delete(int from, int to);
  // False when refused at once (immutable, or an item or the anchor has left the list).
  bool _reorderInternal(const Position& position, const ItemList& items, const ItemList& appendItems = {});
  // Whether `_reorderInternal` would take this move now; logs why not. A drop asks first, so that
  // the owner's hooks do not change its model for a move that never happens.
  bool _canReorder(const Position& position, const ItemList& items) const;
  // Called by the stage when it lands an edit.
  void _doInsert(std::optional<Position> position, const ItemList& items);
  void _doDelete(const ItemList& items);
  void _doReorder(const Position& position, const ItemList& items, const ItemList& appendItems);
  void _onAnimationEnd();
  std::optional<Position> _livePosition(const std::optional<Position>& position);
  int _positionToIndex(const std::optional<Position>& position) const;
  ItemRef _positionToInternalItem(const Position& position) const;
  void _stopPostponedOperations();
  // A stage refused these items' edit: they are no longer on their way in or out, so the
  // controller does not stay immutable for ever.
  void _dropPending(const ItemList& items);
  // When attached, runs `change` inside a rebuild of the view; otherwise `change` is not run.
  void scheduleFrame(std::function<void()> change);
  // Set by the tree owner while it exposes or hides nodes.
  bool expansionInProgress = false;

  // Selection, on data items.
  const Data& selectedData() const { return _selectedItem; }
  std::vector<Data> selectedDataItems() const;
  bool isSelectedData(const Data& data) const { return _selection.contains(data); }
  const Data& anchorData() const { return _anchorItem; }
  void selectData(const Data& item, UISelectionChangedCause cause = UISelectionChangedCause::programmatically);
  void selectDataByUser(const Data& item);
  void selectDataByKeyboard(const Data& item);
  void selectAll();
  void _setSelection(const std::vector<Data>& items, const Data& primary, UISelectionChangedCause cause);
  void _deselect(const theatre::DataSet& items);
  void _extendSelectionTo(const Data& item);
  void _requestFocus();
  // While set, a new primary item does not take keyboard focus.
  bool _suppressFocus = false;

  // Keyboard commands of the view.
  void traverse(ui::TraversalDirection direction);
  // Deletes the selected items (the delete command when the owner does not take it).
  void deleteSelected();

  // Callbacks that owners give with their own data type (TheatreController<T> overrides these).
  virtual void _willSelect(const Data& item, UISelectionChangedCause cause) { (void)item, (void)cause; }
  virtual void _didSelect(const Data& item) { (void)item; }
  virtual void _didInsert(int index, const std::vector<Data>& items) { (void)index, (void)items; }
  virtual void _didDelete(const std::vector<Data>& items) { (void)items; }
  virtual void _didReplace(const Data& oldItem, const Data& newItem) { (void)oldItem, (void)newItem; }
  virtual double _itemIndent(const Data& item) const {
    (void)item;
    return 0;
  }
  virtual std::optional<std::vector<Data>> _collapsedDescendants(const Data& item) {
    (void)item;
    return std::nullopt;
  }
  virtual std::optional<std::vector<Data>> _descendantsForDragging(const Data& item) {
    (void)item;
    return std::nullopt;
  }
  // In a tree, the data of the item's parent node; none when not known.
  virtual Data _itemParent(const Data& item) const {
    (void)item;
    return {};
  }
  virtual void _willReorderByDragging(const Position& position, const std::vector<Data>& items) {
    (void)position, (void)items;
  }

protected:
  ItemRef makeItem(Data data);

private:
  void rebuild() { scheduleFrame([] {}); }
  void takeRestoreSnapshot(const std::string& label);
  void pushPostponedOperation(theatre::PostponedOperation operation);
  void onPostponedTick();
  // Hands a single edit to the stage: at once while nodes are being exposed, otherwise after the
  // view has built every row; without a view it lands at once.
  void afterForcedLayout(std::function<void()> then);
  static std::vector<Data> dataOf(const ItemList& items);

  std::unique_ptr<UndoManager> _ownUndoManager;
  UndoManager* _undoManager;
  std::shared_ptr<int> _life = std::make_shared<int>(0);  // undo entries and timers check it
  TheatreView* _theatre = nullptr;
  bool _canScroll = true;

  ItemList _items;
  std::vector<Data> _pendingInserts;
  std::vector<Data> _pendingDeletes;
  std::vector<theatre::PostponedOperation> _postponedOperations;
  std::optional<ui::TimerId> _postponedTimer;
  std::weak_ptr<ui::LoopToken> _timerLoop;

  Data _selectedItem;
  theatre::DataSet _selection;
  Data _anchorItem;
  Data _itemToSelectAfterInsert;
  std::optional<std::vector<Data>> _itemsToSelectAfterInsert;
};

}  // namespace vellora
