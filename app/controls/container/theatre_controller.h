// The container controller as owners see it: their own data items of type T in and out, compared
// with T's equality (and hashed with std::hash<T> when there is one). All behaviour lives in
// TheatreControllerBase; this only converts.
#pragma once

#include "app/controls/container/theatre_controller_base.h"

namespace vellora {

// Calls go down wrapped as theatre::Data into the untyped base; the base's hooks come back up
// through the overrides at the end, which unwrap and run the matching callback. An unset callback
// is skipped or answered with a neutral value, so an owner sets just the ones it needs.
template <class T>
class TheatreController : public TheatreControllerBase {
public:
  using DataType = T;

  // Starting values for the controller. The plain settings and isClosing go into the base's
  // TheatreConfig, the other callbacks become members, and selectedItem is used once, for the
  // first load.
  struct Options {
    bool canRequestFocus = true;
    double childAspectRatio = 1;
    double crossAxisSpacing = 0;
    ui::FocusScopeNode* focusNode = nullptr;
    std::function<std::optional<std::vector<T>>(const T&)> getCollapsedDescendants;
    std::function<std::vector<T>(const T&)> getDescendantsForDraggingItem;
    std::function<double(const T&)> getItemIndent;
    std::function<std::optional<T>(const T&)> getItemParent;
    std::function<bool()> isClosing;
    TheatreLayoutType layoutType = TheatreLayoutType::list;
    double mainAxisSpacing = 0;
    double maxCrossAxisExtent = 0;
    std::function<void(int, const std::vector<T>&)> onDidInsert;
    std::function<void(const theatre::Position&, const std::vector<T>&)> onWillReorderByDragging;
    std::function<void(const std::optional<T>&, UISelectionChangedCause)> onWillSelect;
    bool selectWhenDragging = false;
    std::optional<T> selectedItem;
    bool tree = false;
  };

  // The fields of options are moved out one by one into the base and the members; selectedItem is
  // left in place because the body still reads it.
  TheatreController(IntentHandler handleIntent, const std::vector<T>& items, ui::Axis flowDirection,
                    ui::Axis scrollDirection, UndoManager* undoManager = nullptr, Options options = {})
      : TheatreControllerBase(std::move(handleIntent), flowDirection, scrollDirection, undoManager,
                              TheatreConfig{
                                  .canRequestFocus = options.canRequestFocus,
                                  .childAspectRatio = options.childAspectRatio,
                                  .crossAxisSpacing = options.crossAxisSpacing,
                                  .focusNode = options.focusNode,
                                  .isClosing = std::move(options.isClosing),
                                  .layoutType = options.layoutType,
                                  .mainAxisSpacing = options.mainAxisSpacing,
                                  .maxCrossAxisExtent = options.maxCrossAxisExtent,
                                  .selectWhenDragging = options.selectWhenDragging,
                                  .tree = options.tree,
                              }),
        getCollapsedDescendants(std::move(options.getCollapsedDescendants)),
        getDescendantsForDraggingItem(std::move(options.getDescendantsForDraggingItem)),
        getItemIndent(std::move(options.getItemIndent)),
        getItemParent(std::move(options.getItemParent)),
        onDidInsert(std::move(options.onDidInsert)),
        onWillReorderByDragging(std::move(options.onWillReorderByDragging)),
        onWillSelect(std::move(options.onWillSelect)) {
    // Loading waits for the body because the overrides of this class can be reached only after the
    // base is built, and they read the callback members. onDidSelect, onDidDelete and onDidReplace
    // have no field in Options, so they are still empty during this first load.
    reload(items, options.selectedItem);
  }

  // Callbacks; those given at construction may be replaced later.
  std::function<std::optional<std::vector<T>>(const T&)> getCollapsedDescendants;
  std::function<std::vector<T>(const T&)> getDescendantsForDraggingItem;
  std::function<double(const T&)> getItemIndent;
  std::function<std::optional<T>(const T&)> getItemParent;
  std::function<void(int, const std::vector<T>&)> onDidInsert;
  std::function<void(const theatre::Position&, const std::vector<T>&)> onWillReorderByDragging;
  std::function<void(const std::optional<T>&, UISelectionChangedCause)> onWillSelect;
  std::function<void(const std::optional<T>&)> onDidSelect;
  std::function<void(const std::vector<T>&)> onDidDelete;
  std::function<void(const T&, const T&)> onDidReplace;

  static theatre::Data wrap(const T& value) { return theatre::Data::of(value); }
  // No value becomes empty Data, which stands for "nothing" in the base, as in "no selection" or
  // "no parent".
  static theatre::Data wrap(const std::optional<T>& value) { return value ? wrap(*value) : theatre::Data{}; }
  static std::vector<theatre::Data> wrap(const std::vector<T>& values) {
    std::vector<theatre::Data> out;
    out.reserve(values.size());
    for (const auto& v : values) out.push_back(wrap(v));
    return out;
  }
  // The reverse of wrap for one value: empty Data comes back as nullopt.
  static std::optional<T> unwrap(const theatre::Data& data) {
    return data ? std::optional<T>(data.as<T>()) : std::nullopt;
  }
  static std::vector<T> unwrap(const std::vector<theatre::Data>& data) {
    std::vector<T> out;
    out.reserve(data.size());
    // Elements are read as T without a test for emptiness, so the list must not hold empty Data.
    for (const auto& d : data) out.push_back(d.as<T>());
    return out;
  }

  // Queries.
  std::vector<T> items() const { return unwrap(itemData()); }
  bool contains(const T& item) const { return containsData(wrap(item)); }
  // Gives -1 when no item equals this one, and the first match among equal ones: in {a, b, a}, a
  // is at 0.
  int indexOfItem(const T& item) const { return indexOfData(wrap(item)); }
  std::optional<ui::Rect> getItemGlobalRect(const T& item) const { return getItemGlobalRectOfData(wrap(item)); }

  // Operations.
  void reload(const std::vector<T>& items, const std::optional<T>& selectedItem = std::nullopt) {
    reloadData(wrap(items), wrap(selectedItem));
  }
  // Without options.index the items go after the selected item, or at the end when there is none.
  void insert(const std::vector<T>& items, InsertOptions options = {}) { insertData(wrap(items), options); }
  // Items the container does not hold are skipped, and equal ones count once.
  void deleteItems(const std::vector<T>& items) { deleteData(wrap(items)); }
  // When oldItem is not in the list, the call is logged and changes nothing.
  void replace(const T& oldItem, const T& newItem) { replaceData(wrap(oldItem), wrap(newItem)); }

  // Selection.
  std::optional<T> selectedItem() const { return unwrap(selectedData()); }
  std::vector<T> selectedItems() const { return unwrap(selectedDataItems()); }
  bool isSelected(const T& item) const { return isSelectedData(wrap(item)); }
  void selectItem(const std::optional<T>& item,
                  UISelectionChangedCause cause = UISelectionChangedCause::programmatically) {
    selectData(wrap(item), cause);
  }
  void selectItemByUser(const std::optional<T>& item) { selectDataByUser(wrap(item)); }
  void selectItemByKeyboard(const T& item) { selectDataByKeyboard(wrap(item)); }

  // Empty Data reaches the callback as nullopt.
  void _willSelect(const theatre::Data& item, UISelectionChangedCause cause) override {
    if (onWillSelect) onWillSelect(unwrap(item), cause);
  }
  void _didSelect(const theatre::Data& item) override {
    if (onDidSelect) onDidSelect(unwrap(item));
  }
  // Runs when the items are already in the list; index is the place of the first of them.
  void _didInsert(int index, const std::vector<theatre::Data>& items) override {
    if (onDidInsert) onDidInsert(index, unwrap(items));
  }
  // Runs after the removal, so a callback that reads items() no longer finds the deleted ones.
  void _didDelete(const std::vector<theatre::Data>& items) override {
    if (onDidDelete) onDidDelete(unwrap(items));
  }
  // Runs once the list and the selection hold newItem, but before the base asks for a rebuild.
  void _didReplace(const theatre::Data& oldItem, const theatre::Data& newItem) override {
    if (onDidReplace) onDidReplace(oldItem.as<T>(), newItem.as<T>());
  }
  double _itemIndent(const theatre::Data& item) const override {
    return getItemIndent ? getItemIndent(item.as<T>()) : 0;
  }
  // A missing callback and a callback that returns nullopt look the same to the base: no parent.
  theatre::Data _itemParent(const theatre::Data& item) const override {
    return getItemParent ? wrap(getItemParent(item.as<T>())) : theatre::Data{};
  }
  // nullopt, from a missing callback or from the callback itself, stays distinct from an empty
  // list, which is passed on as a list with nothing in it.
  std::optional<std::vector<theatre::Data>> _collapsedDescendants(const theatre::Data& item) override {
    if (!getCollapsedDescendants) return std::nullopt;
    auto found = getCollapsedDescendants(item.as<T>());
    return found ? std::optional(wrap(*found)) : std::nullopt;
  }
  // The callback returns a plain vector, so nullopt here means just that no callback is set.
  std::optional<std::vector<theatre::Data>> _descendantsForDragging(const theatre::Data& item) override {
    if (!getDescendantsForDraggingItem) return std::nullopt;
    return wrap(getDescendantsForDraggingItem(item.as<T>()));
  }
  void _willReorderByDragging(const theatre::Position& position, const std::vector<theatre::Data>& items) override {
    if (onWillReorderByDragging) onWillReorderByDragging(position, unwrap(items));
  }
};

}  // namespace vellora
