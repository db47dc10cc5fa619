// The container controller's selection (a primary item, a set and a range anchor) and its
// keyboard traversal through lists and grids.
#include <algorithm>

#include "app/controls/container/theatre_controller_base.h"
#include "toolkit/services/hardware_keyboard.h"

namespace vellora {

namespace {

// A snapshot of the modifiers that change what a selection gesture does; both default to not held,
// so an empty value acts as a plain click.
struct HeldModifiers {
  bool shift = false;
  bool control = false;
};

// The keyboard as it is at the time of the call; no keyboard means nothing is held.
HeldModifiers heldModifiers() {
  auto* keyboard = ui::HardwareKeyboard::maybeOf();
  if (!keyboard) return {};
  return {.shift = keyboard->isShiftPressed(), .control = keyboard->isControlPressed()};
}

}  // namespace

// Walks the rows rather than the set, so the result is in row order and leaves out selected data
// that has no row.
std::vector<theatre::Data> TheatreControllerBase::selectedDataItems() const {
  std::vector<Data> out;
  for (const auto& item : _items) {
    if (_selection.contains(item->data)) out.push_back(item->data);
  }
  return out;
}

// The selection methods here all end in this one, which fixes the order: _willSelect runs while
// the old selection still stands, _didSelect and onSelectionChanged once the new one is stored.
void TheatreControllerBase::_setSelection(const std::vector<Data>& items, const Data& primary,
                                          UISelectionChangedCause cause) {
  theatre::DataSet next(items);
  const bool primaryChanged = !(primary == _selectedItem);
  // Equal sizes and every old member present in the new set mean equal sets, whatever their order.
  // Returning here keeps a repeated click from notifying and rebuilding.
  if (!primaryChanged && next.size() == _selection.size() &&
      std::all_of(_selection.items().begin(), _selection.items().end(),
                  [&](const Data& d) { return next.contains(d); })) {
    return;
  }
  if (primaryChanged) _willSelect(primary, cause);
  _selection = std::move(next);
  _selectedItem = primary;
  if (primaryChanged) _didSelect(primary);
  if (onSelectionChanged) onSelectionChanged();
  // Without a view the selection is still stored and reported; only scrolling, focus and the
  // rebuild are left out.
  if (!_theatre) return;
  if (primaryChanged && primary) {
    int index = indexOfData(primary);
    if (index >= 0) _theatre->scrollTo(_items[index]);
  }
  if (primaryChanged && !_suppressFocus) _requestFocus();
  rebuild();
}

void TheatreControllerBase::selectData(const Data& item, UISelectionChangedCause cause) {
  // The anchor moves even when the selection turns out unchanged, so a later Shift range starts
  // from this item. An empty item clears both.
  _anchorItem = item;
  _setSelection(item ? std::vector<Data>{item} : std::vector<Data>{}, item, cause);
}

// Shift is tested before Ctrl, so holding both extends the range. Without multiple selection the
// modifiers are ignored.
void TheatreControllerBase::selectDataByUser(const Data& item) {
  const HeldModifiers held = heldModifiers();
  if (allowsMultipleSelection && item) {
    if (held.shift) {
      _extendSelectionTo(item);
      return;
    }
    // Ctrl toggles one item in or out, where the original platform used Command.
    if (held.control) {
      _anchorItem = item;
      auto selected = selectedDataItems();
      if (isSelectedData(item)) {
        std::erase(selected, item);
        // The last remaining row in row order becomes primary: taking row 4 out of rows 1, 4 and 6
        // leaves 6.
        Data primary = selected.empty() ? Data{} : selected.back();
        _setSelection(selected, primary, UISelectionChangedCause::user);
      } else {
        selected.push_back(item);
        _setSelection(selected, item, UISelectionChangedCause::user);
      }
      return;
    }
  }
  selectData(item, UISelectionChangedCause::user);
}

void TheatreControllerBase::selectDataByKeyboard(const Data& item) {
  if (allowsMultipleSelection && heldModifiers().shift) {
    _extendSelectionTo(item);
  } else {
    selectData(item, UISelectionChangedCause::user);
  }
}

// Leaves the anchor in place, so successive ranges pivot on it: with the anchor at row 2,
// extending to 5 selects 2 to 5, and extending to 0 then selects 0 to 2.
void TheatreControllerBase::_extendSelectionTo(const Data& item) {
  int from = _anchorItem ? indexOfData(_anchorItem) : -1;
  int to = indexOfData(item);
  // Without a row at both ends there is no range, so the item is selected alone and becomes the
  // new anchor.
  if (from < 0 || to < 0) {
    selectData(item, UISelectionChangedCause::user);
    return;
  }
  std::vector<Data> range;
  for (int i = std::min(from, to); i <= std::max(from, to); ++i) range.push_back(_items[i]->data);
  _setSelection(range, item, UISelectionChangedCause::user);
}

void TheatreControllerBase::selectAll() {
  if (!allowsMultipleSelection || _items.empty()) return;
  if (!_anchorItem) _anchorItem = _items.front()->data;
  // An existing primary item is kept, so selecting all then neither scrolls nor moves the focus.
  Data primary = _selectedItem ? _selectedItem : _items.back()->data;
  _setSelection(itemData(), primary, UISelectionChangedCause::user);
}

void TheatreControllerBase::_deselect(const theatre::DataSet& items) {
  const bool hasPrimary = _selectedItem && items.contains(_selectedItem);
  const bool touches = hasPrimary || std::any_of(_selection.items().begin(), _selection.items().end(),
                                                 [&](const Data& d) { return items.contains(d); });
  if (!touches) return;
  if (_anchorItem && items.contains(_anchorItem)) _anchorItem = Data{};
  std::vector<Data> remaining;
  for (const auto& data : selectedDataItems()) {
    if (!items.contains(data)) remaining.push_back(data);
  }
  Data primary = _selectedItem;
  // The primary item changes only if it is among those removed; otherwise the view does not
  // scroll.
  if (hasPrimary) primary = remaining.empty() ? Data{} : remaining.back();
  _setSelection(remaining, primary, UISelectionChangedCause::programmatically);
}

void TheatreControllerBase::_requestFocus() {
  if (_theatre) _theatre->requestFocus();
}

void TheatreControllerBase::deleteSelected() {
  auto selected = selectedDataItems();
  if (!selected.empty()) _deleteInternal(itemsLoaderForData(selected));
}

void TheatreControllerBase::traverse(ui::TraversalDirection direction) {
  using D = ui::TraversalDirection;
  if (_items.empty()) return;
  const int current = _selectedItem ? indexOfData(_selectedItem) : -1;
  int next = current;
  if (config.layoutType == TheatreLayoutType::grid) {
    auto rectOf = [&](int index) -> std::optional<ui::Rect> {
      auto rect = _items[index]->localRect();
      if (!rect) Logger::warn("FIXME: the item" + std::to_string(index) + " is invisible");
      return rect;
    };
    switch (direction) {
      case D::right: next = current + 1; break;
      case D::left: next = current - 1; break;
      case D::up:
      case D::down: {
        if (current < 0) {
          next = 0;
          break;
        }
        auto from = rectOf(current);
        // An unmeasured current cell leaves next at current, so the same item is selected again.
        if (!from) break;
        const bool down = direction == D::down;
        // Scans away from the current cell in index order and takes the first match; cells without
        // a rectangle are passed over, and no match leaves next at current.
        for (int i = down ? current + 1 : current - 1; down ? i < length() : i >= 0; i += down ? 1 : -1) {
          auto rect = rectOf(i);
          if (!rect) continue;
          bool beyond = down ? rect->top > from->bottom && rect->right > from->left
                             : rect->bottom < from->top && rect->left < from->right;
          if (beyond) {
            next = i;
            break;
          }
        }
        break;
      }
    }
  } else {
    const bool vertical = scrollDirection == ui::Axis::vertical;
    const D forward = vertical ? D::down : D::right;
    const D backward = vertical ? D::up : D::left;
    if (direction == forward) {
      next = current + 1;
    } else if (direction == backward) {
      next = current - 1;
    } else {
      // In a list, a direction across the scroll axis leaves the selection untouched.
      return;
    }
  }
  // Steps past an end stop there: of 5 rows, forward from 4 gives 5 and becomes 4. With nothing
  // selected, current is -1, so backward gives -2 and becomes 0.
  next = std::clamp(next, 0, length() - 1);
  selectDataByKeyboard(_items[next]->data);
}

}  // namespace vellora
