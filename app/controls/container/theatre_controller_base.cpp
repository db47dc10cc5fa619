/*
 * Keeps the container's item list and edits it at once or through an attached view. Owners' edits
 * arrive as data, are checked against immutable(), become items and pass to the internal methods,
 * which record undo and then give the work to the view's stage calls or, without a view, apply it
 * directly and end with _onAnimationEnd. Inserts and deletes that come while the list is immutable
 * wait in a queue that a timer replays. Owners' data is matched by equality, the engine's items by
 * pointer. Timers and undo entries hold a weak reference to _life, since they can outlast the
 * controller.
 */
#include "app/controls/container/theatre_controller_base.h"

#include <algorithm>
#include <stdexcept>

namespace vellora {

namespace {

// Undo entries have to return a future; the ones here do their work before returning, so a
// finished future is enough.
ui::Future<void> theatreUndoDone() { return ui::Future<void>::value(); }

}  // namespace

TheatreControllerBase::TheatreControllerBase(IntentHandler handleIntent, ui::Axis flowDirection,
                                             ui::Axis scrollDirection, UndoManager* undoManager, TheatreConfig config)
    : handleIntent(std::move(handleIntent)),
      flowDirection(flowDirection),
      scrollDirection(scrollDirection),
      config(std::move(config)) {
  // A manager passed in is not owned. Entries pushed into it can outlive this controller, which is
  // why each of them tests _life first.
  if (undoManager) {
    _undoManager = undoManager;
  } else {
    _ownUndoManager = std::make_unique<UndoManager>([this] { return !immutable(); }, [this] { rebuild(); }, [] {});
    _undoManager = _ownUndoManager.get();
  }
}

TheatreControllerBase::~TheatreControllerBase() { _stopPostponedOperations(); }

theatre::ItemRef TheatreControllerBase::makeItem(Data data) { return std::make_shared<Item>(*this, std::move(data)); }

std::vector<theatre::Data> TheatreControllerBase::dataOf(const ItemList& items) {
  std::vector<Data> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(item->data);
  return out;
}

// False is temporary: after one animationDuration() the timer sets the flag back to true.
void TheatreControllerBase::setCanScroll(bool value) {
  _canScroll = value;
  if (value) return;
  ui::EventLoop::require().addTimer(animationDuration(), [this, life = std::weak_ptr(_life)] {
    if (!life.expired()) _canScroll = true;
  });
}

void TheatreControllerBase::attach(TheatreView& view) { _theatre = &view; }

void TheatreControllerBase::detach(TheatreView& view) {
  // A view that is no longer the current one changes nothing, so an old view may detach after its
  // successor has attached.
  if (_theatre != &view) return;
  _theatre = nullptr;
  _stopPostponedOperations();
}

// Queries.

std::vector<theatre::Data> TheatreControllerBase::itemData() const { return dataOf(_items); }

int TheatreControllerBase::indexOfData(const Data& data) const {
  for (std::size_t i = 0; i < _items.size(); ++i) {
    if (_items[i]->data == data) return static_cast<int>(i);
  }
  return -1;
}

// Compares pointers, so an item rebuilt by a replace or a reload is not found, even with equal
// data.
int TheatreControllerBase::indexOfInternal(const Item& item) const {
  for (std::size_t i = 0; i < _items.size(); ++i) {
    if (_items[i].get() == &item) return static_cast<int>(i);
  }
  return -1;
}

// The length once all known edits are through. Pending and postponed items are not yet reflected
// in _items: with 5 items, 1 pending insert and a postponed delete of 2, the result is 5 + 1 - 2 =
// 4.
int TheatreControllerBase::lengthIncludePending() const {
  int count = length() + static_cast<int>(_pendingInserts.size()) - static_cast<int>(_pendingDeletes.size());
  for (const auto& operation : _postponedOperations) {
    count += (operation.isInsert ? 1 : -1) * static_cast<int>(operation.items.size());
  }
  return count;
}

std::optional<ui::Rect> TheatreControllerBase::getItemGlobalRectOfData(const Data& data) const {
  int index = indexOfData(data);
  if (index < 0 || !_theatre) return std::nullopt;
  return _theatre->globalRectOf(*_items[index]);
}

theatre::ItemList TheatreControllerBase::itemsLoaderForData(const std::vector<Data>& data) const {
  ItemList out;
  out.reserve(data.size());
  for (const auto& d : data) {
    int index = indexOfData(d);
    // Callers must filter out absent data first, as deleteData does; here it throws.
    if (index < 0) throw std::invalid_argument("the container holds no item " + d.toString());
    out.push_back(_items[index]);
  }
  return out;
}

// Operations for owners.

void TheatreControllerBase::reloadData(const std::vector<Data>& items, const Data& selectedItem) {
  // A manager handed in by the owner (the outline's is the document's) keeps its history.
  if (_ownUndoManager) _ownUndoManager->reset();
  clear();
  // Every entry gets a new Item, so items held by older undo entries no longer match by pointer.
  for (const auto& data : items) _items.push_back(makeItem(data));
  selectData(selectedItem);
}

void TheatreControllerBase::clear() {
  _items.clear();
  rebuild();
}

void TheatreControllerBase::insertData(const std::vector<Data>& items, InsertOptions options) {
  if (items.empty()) return;
  // An index equal to length() is valid and appends.
  if (options.index && (*options.index < 0 || *options.index > length())) {
    logWarn("[theatre] insert: index " + std::to_string(*options.index) + " is outside 0.." +
            std::to_string(length()) + ", ignored");
    return;
  }
  if (immutable()) {
    pushPostponedOperation({.isInsert = true, .items = items, .skipAnimation = options.skipAnimation});
    return;
  }
  int index = length();
  if (options.index) {
    index = *options.index;
  } else {
    // The default place is right after the selection: with a, b, c and b selected, index becomes
    // 2. With several selected, the last one from selectedDataItems() counts.
    Data reference = _selectedItem;
    if (allowsMultipleSelection && _selection.size() > 1) {
      auto selected = selectedDataItems();
      if (!selected.empty()) reference = selected.back();
    }
    int at = reference ? indexOfData(reference) : -1;
    if (at >= 0) index = at + 1;
  }
  // The items are not in the list yet, so the wish to select them is stored and carried out by
  // _doInsert.
  if (options.select) {
    _itemToSelectAfterInsert = items.back();
    if (allowsMultipleSelection) _itemsToSelectAfterInsert = items;
  }
  // The place is kept as a neighbour, not a number, because the insert may run after a layout. In
  // a, b, c, index 1 becomes the start of b and index 3 the end of c; an empty list has no anchor.
  std::optional<Position> anchor;
  if (!_items.empty()) {
    anchor = index == length() ? Position{_items.back()->data, theatre::Affinity::end}
                               : Position{_items[index]->data, theatre::Affinity::start};
  }
  ItemList wrapped;
  for (const auto& data : items) wrapped.push_back(makeItem(data));
  _insertInternal(anchor, wrapped, options.skipAnimation);
}

void TheatreControllerBase::deleteData(const std::vector<Data>& items) {
  // The set drops duplicates, and the test drops absent data, on which itemsLoaderForData would
  // throw.
  theatre::DataSet present;
  for (const auto& data : items) {
    if (containsData(data)) present.add(data);
  }
  if (present.empty()) return;
  if (immutable()) {
    pushPostponedOperation({.isInsert = false, .items = present.items()});
    return;
  }
  _deleteInternal(itemsLoaderForData(present.items()));
}

void TheatreControllerBase::replaceData(const Data& oldItem, const Data& newItem) {
  int index = indexOfData(oldItem);
  if (index < 0) {
    logWarn("[theatre] replace: " + oldItem.toString() + " 已经不在列表里,忽略");
    return;
  }
  _items[index] = makeItem(newItem);
  // The selection names data, not items, so the old value has to be exchanged there too, in the
  // anchor and the primary as well; the order of the selection stays.
  if (_selection.contains(oldItem) || _selectedItem == oldItem) {
    if (_anchorItem == oldItem) _anchorItem = newItem;
    std::vector<Data> selection;
    for (const auto& data : _selection.items()) selection.push_back(data == oldItem ? newItem : data);
    Data primary = _selectedItem == oldItem ? newItem : _selectedItem;
    _setSelection(selection, primary, UISelectionChangedCause::programmatically);
  }
  _didReplace(oldItem, newItem);
  rebuild();
}

// Operations inside the engine.

void TheatreControllerBase::afterForcedLayout(std::function<void()> then) {
  // The view may run this later, when the controller could already be gone.
  auto guarded = [life = std::weak_ptr(_life), then = std::move(then)] {
    if (!life.expired()) then();
  };
  // During an expansion or without a view the work runs before this method returns.
  if (expansionInProgress || !_theatre) {
    guarded();
  } else {
    _theatre->forceToLayoutAllItems(std::move(guarded));
  }
}

void TheatreControllerBase::_insertInternal(std::optional<Position> position, const ItemList& items,
                                            bool skipAnimation) {
  if (immutable()) {
    logWarn("Ignore INSERT during immutable!");
    return;
  }
  if (items.empty()) return;
  // Several items, or one without animation, go into the list at once. A single animated item
  // takes the longer way below, through the view.
  if (items.size() >= 2 || skipAnimation) {
    // Must come before the edit, since the snapshot copies the list as it stands.
    takeRestoreSnapshot("Insert");
    _doInsert(position, items);
    _onAnimationEnd();
    rebuild();
    return;
  }
  // Lets lengthIncludePending count the item until _doInsert puts it into the list.
  _pendingInserts.push_back(items.front()->data);
  if (!tree()) {
    _undoManager->push("Insert", [this, life = std::weak_ptr(_life), items](const std::string&) {
      if (life.expired()) return theatreUndoDone();
      // The item may have gone meanwhile (replaced or reloaded): only what is still shown goes.
      ItemList present;
      for (const auto& item : items) {
        if (indexOfInternal(*item) >= 0) present.push_back(item);
      }
      if (!present.empty()) _deleteInternal(present);
      return theatreUndoDone();
    });
  }
  afterForcedLayout([this, position, items] {
    // The anchor may have left the list while the layout was pending, so it is looked up again.
    auto live = _livePosition(position);
    if (_theatre) {
      _theatre->stageInsert(live, items);
    } else {
      _doInsert(live, items);
      _onAnimationEnd();
    }
  });
}

void TheatreControllerBase::_deleteInternal(const ItemList& items) {
  if (immutable()) {
    logWarn("Ignore DELETE during immutable!");
    return;
  }
  if (items.empty()) return;
  // Marks the data as on its way out, so that pushPostponedOperation can refuse a second delete of
  // it.
  for (const auto& item : items) _pendingDeletes.push_back(item->data);
  if (items.size() >= 2) {
    takeRestoreSnapshot("Remove");
    _doDelete(items);
    _onAnimationEnd();
    rebuild();
    return;
  }
  const ItemRef& item = items.front();
  int index = indexOfInternal(*item);
  // Where undo puts the item back. Deleting b from a, b, c gives the end of a, so b returns to
  // index 1; deleting a gives no anchor, which means index 0.
  std::optional<Position> anchor;
  if (index > 0) anchor = Position{_items[index - 1]->data, theatre::Affinity::end};
  if (!tree()) {
    _undoManager->push("Remove", [this, life = std::weak_ptr(_life), anchor, items](const std::string&) {
      if (life.expired()) return theatreUndoDone();
      // Skipped when the same item is already back in the list.
      if (indexOfInternal(*items.front()) < 0) _insertInternal(anchor, items);
      return theatreUndoDone();
    });
  }
  afterForcedLayout([this, items] {
    if (_theatre) {
      _theatre->stageDelete(items);
    } else {
      _doDelete(items);
      _onAnimationEnd();
    }
  });
}

void TheatreControllerBase::_delete(int from, int to) {
  if (immutable()) {
    logError("Ignore DELETE during immutable state [" + std::to_string(from) + ", " + std::to_string(to) +
             ")!\nBecause can't postpone DELETE operation with indexes, which would be changed after animation "
             "gets done!");
  }
  // The range is half open and cut to the list: with 5 items, (3, 9) deletes the items at 3 and 4,
  // while (4, 2) becomes empty and does nothing.
  from = std::clamp(from, 0, length());
  to = std::clamp(to, from, length());
  if (from == to) return;
  _deleteInternal(ItemList(_items.begin() + from, _items.begin() + to));
}

bool TheatreControllerBase::_canReorder(const Position& position, const ItemList& items) const {
  if (immutable()) {
    logWarn("Ignore REORDER during immutable!");
    return false;
  }
  if (items.empty()) return false;
  // The anchor is matched by data, the moved items by pointer. A list of fewer than two items has
  // nothing to reorder.
  bool missing =
      length() < 2 || !containsData(position.item) ||
      std::any_of(items.begin(), items.end(), [&](const ItemRef& item) { return indexOfInternal(*item) < 0; });
  if (missing) {
    logWarn("[theatre] 重排的项或锚点已经不在列表里,忽略");
    return false;
  }
  return true;
}

bool TheatreControllerBase::_reorderInternal(const Position& position, const ItemList& items,
                                             const ItemList& appendItems) {
  if (!_canReorder(position, items)) return false;
  if (!tree()) {
    // The way back is noted before the move: in a, b, c, d, moving c stores the end of b, moving a
    // the start of b. The neighbour at first + 1 exists because _canReorder asks for two items.
    int first = indexOfInternal(*items.front());
    Position back = first > 0 ? Position{_items[first - 1]->data, theatre::Affinity::end}
                              : Position{_items[first + 1]->data, theatre::Affinity::start};
    _undoManager->push("Reorder", [this, life = std::weak_ptr(_life), back, items](const std::string&) {
      if (!life.expired()) _reorderInternal(back, items);
      return theatreUndoDone();
    });
  }
  auto then = [this, life = std::weak_ptr(_life), position, items, appendItems] {
    if (life.expired()) return;
    // Checked again because the list may have changed during the layout; the view is told, as it
    // will get no stageReorder for this move.
    if (!containsData(position.item)) {
      logWarn("[theatre] 重排的锚点已经不在列表里,忽略");
      if (_theatre) _theatre->reorderRefused();
      return;
    }
    if (_theatre) {
      _theatre->stageReorder(position, items, appendItems);
    } else {
      _doReorder(position, items, appendItems);
      _onAnimationEnd();
    }
  };
  if (_theatre) {
    _theatre->forceToLayoutAllItems(std::move(then));
  } else {
    then();
  }
  // True means the move was accepted; with a view attached it may still be refused in the callback
  // above.
  return true;
}

void TheatreControllerBase::_doInsert(std::optional<Position> position, const ItemList& items) {
  auto live = _livePosition(position);
  _pendingInserts.clear();
  // An anchor that is not found can yield -1, so the index is held within 0..length().
  int index = std::clamp(_positionToIndex(live), 0, length());
  _items.insert(_items.begin() + index, items.begin(), items.end());
  // While an expansion runs, the list grows without a notice to the owner and without touching the
  // selection.
  if (expansionInProgress) return;
  _didInsert(index, dataOf(items));
  // The stored wish is emptied before the call, so an insert started from a selection callback
  // does not apply it again.
  if (_itemToSelectAfterInsert) selectData(std::exchange(_itemToSelectAfterInsert, Data{}));
  auto remembered = std::exchange(_itemsToSelectAfterInsert, std::nullopt);
  // With two or more items this replaces the single selection just made: the first becomes the
  // anchor, the last the primary.
  if (remembered && remembered->size() >= 2) {
    _anchorItem = remembered->front();
    _setSelection(*remembered, remembered->back(), UISelectionChangedCause::programmatically);
  }
}

void TheatreControllerBase::_doDelete(const ItemList& items) {
  _pendingDeletes.clear();
  auto data = dataOf(items);
  // Deselecting comes before the removal, while the items can still be found in the list.
  _deselect(theatre::DataSet(data));
  for (const auto& item : items) {
    std::erase_if(_items, [&](const ItemRef& i) { return i == item; });
  }
  if (!expansionInProgress) _didDelete(data);
}

void TheatreControllerBase::_doReorder(const Position& position, const ItemList& items, const ItemList& appendItems) {
  auto isMoved = [&](const ItemRef& i) { return std::find(items.begin(), items.end(), i) != items.end(); };
  int anchor = indexOfData(position.item);
  // A moved item cannot be its own anchor: it is taken out before the index is worked out.
  if (anchor < 0 || isMoved(_items[anchor])) return;
  // The index is computed on the shortened list. Moving a to the end of c in a, b, c, d leaves b,
  // c, d, where c is at 1, so a goes in at 2: b, c, a, d.
  std::erase_if(_items, isMoved);
  int index = std::clamp(_positionToIndex(position), 0, length());
  _items.insert(_items.begin() + index, items.begin(), items.end());
  if (appendItems.empty()) return;
  // appendItems follow directly behind the moved ones. They are not removed first, so they must
  // not be in the list already.
  int after = index + static_cast<int>(items.size());
  _items.insert(_items.begin() + after, appendItems.begin(), appendItems.end());
}

void TheatreControllerBase::_onAnimationEnd() {
  // Cleared before the callback, so edits started from it are treated as ordinary ones.
  expansionInProgress = false;
  if (onDidEndAnimation) onDidEndAnimation();
}

// Keeps a position whose anchor still exists, or none at all; a lost anchor becomes the end of the
// last item, or none when the list is empty.
std::optional<theatre::Position> TheatreControllerBase::_livePosition(const std::optional<Position>& position) {
  if (!position || containsData(position->item)) return position;
  logWarn("[theatre] 锚点 " + position->item.toString() + " 已经不在列表里,改为接在末尾");
  if (_items.empty()) return std::nullopt;
  return Position{_items.back()->data, theatre::Affinity::end};
}

int TheatreControllerBase::_positionToIndex(const std::optional<Position>& position) const {
  if (!position) return 0;
  // Start gives the anchor's own index and end the next one: for an anchor at 2, that is 2 or 3.
  return indexOfData(position->item) + (position->affinity == theatre::Affinity::start ? 0 : 1);
}

theatre::ItemRef TheatreControllerBase::_positionToInternalItem(const Position& position) const {
  int index = indexOfData(position.item);
  return index >= 0 ? _items[index] : nullptr;
}

void TheatreControllerBase::scheduleFrame(std::function<void()> change) {
  // Without a view the change is dropped, not run.
  if (_theatre) _theatre->scheduleFrame(std::move(change));
}

// Restore snapshots: one undo entry that puts a bulk edit's whole sequence and selection back.

void TheatreControllerBase::takeRestoreSnapshot(const std::string& label) {
  // Does nothing without multiple selection or in a tree.
  if (!allowsMultipleSelection || tree()) return;
  // The copied list shares its Item objects, so a restore brings back the same items and other
  // entries still match them by pointer.
  _undoManager->push(label, [this, life = std::weak_ptr(_life), items = _items, selected = selectedDataItems(),
                             primary = _selectedItem](const std::string&) {
    if (life.expired()) return theatreUndoDone();
    if (immutable()) {
      logWarn("Ignore RESTORE during immutable!");
      return theatreUndoDone();
    }
    // Records the present state before it is overwritten, so the restore can itself be reversed.
    takeRestoreSnapshot("Restore");
    _items = items;
    // The selection anchor is not part of the snapshot and may name data the restored list lacks.
    _anchorItem = Data{};
    std::vector<Data> present;
    for (const auto& data : selected) {
      if (containsData(data)) present.push_back(data);
    }
    _setSelection(present, primary, UISelectionChangedCause::programmatically);
    rebuild();
    return theatreUndoDone();
  });
}

// Postponed operations: edits that arrive while an animation runs, replayed one per tick.

void TheatreControllerBase::pushPostponedOperation(theatre::PostponedOperation operation) {
  if (tree()) {
    logWarn("Can't postpone operation for (tree: true)!");
    return;
  }
  // Data already being deleted or queued for it is not queued twice; one match refuses the whole
  // operation.
  if (!operation.isInsert) {
    for (const auto& data : operation.items) {
      if (std::find(_pendingDeletes.begin(), _pendingDeletes.end(), data) != _pendingDeletes.end()) {
        logWarn("[DELETE] " + data.toString() + " is being deleted! skip");
        return;
      }
      bool queued = std::any_of(_postponedOperations.begin(), _postponedOperations.end(), [&](const auto& o) {
        return !o.isInsert && std::find(o.items.begin(), o.items.end(), data) != o.items.end();
      });
      if (queued) {
        logWarn("[DELETE] " + data.toString() + " is already postponed list! skip");
        return;
      }
    }
  }
  _postponedOperations.push_back(std::move(operation));
  // One repeating timer serves the entire queue.
  if (_postponedTimer) return;
  ui::EventLoop& loop = ui::EventLoop::require();
  // Remembered so that the timer is cancelled on the loop that created it, and just when that loop
  // still exists.
  _timerLoop = loop.token();
  _postponedTimer = loop.addTimer(
      kPostponedPeriod,
      [this, life = std::weak_ptr(_life)] {
        if (!life.expired()) onPostponedTick();
      },
      kPostponedPeriod);
}

void TheatreControllerBase::onPostponedTick() {
  if (!attached() || _postponedOperations.empty()) {
    _stopPostponedOperations();
    return;
  }
  // The operation stays at the head of the queue and is tried again on the next tick.
  if (immutable()) return;
  // Taken out before it runs, because the replay can queue new operations and lengthIncludePending
  // would count it twice.
  theatre::PostponedOperation operation = std::move(_postponedOperations.front());
  _postponedOperations.erase(_postponedOperations.begin());
  if (operation.isInsert) {
    // Selecting each replayed insert makes the next one land behind it, so queued inserts keep
    // their order of arrival.
    insertData(operation.items, {.select = true, .skipAnimation = operation.skipAnimation});
  } else {
    deleteData(operation.items);
  }
}

// Removes one entry per item, matched by data: with a pending twice, one a leaves the other in
// place.
void TheatreControllerBase::_dropPending(const ItemList& items) {
  for (const auto& item : items) {
    if (auto at = std::find(_pendingInserts.begin(), _pendingInserts.end(), item->data); at != _pendingInserts.end()) {
      _pendingInserts.erase(at);
    }
    if (auto at = std::find(_pendingDeletes.begin(), _pendingDeletes.end(), item->data); at != _pendingDeletes.end()) {
      _pendingDeletes.erase(at);
    }
  }
}

void TheatreControllerBase::_stopPostponedOperations() {
  if (_postponedTimer) {
    if (auto token = _timerLoop.lock()) token->loop->cancelTimer(*_postponedTimer);
    _postponedTimer.reset();
  }
  // Edits still waiting are discarded, not applied.
  _postponedOperations.clear();
}

}  // namespace vellora
