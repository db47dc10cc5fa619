// The container engine's presets for its owners: the table of the tab bar, a horizontal list that
// takes no keys, and the collection of the page organizer, a vertically scrolling grid with
// multiple selection. The outline's tree has its own controller (app/controls/ui_outline_view.h).
//
// Table, for the tab bar:
//   UITableViewController<TabRef> controller(isClosing, tabs, selected);
//   controller.onWillSelect / onDidSelect / onDidInsert / onDidDelete / onDidEndAnimation = ...;
//   controller.itemExtent = ...;            // the fixed tab width
//   UITableView<TabRef>({.controller = &controller, .itemBuilder = ..., .dragPlaceholderBuilder = ...});
// The table never answers an intent, makes its own undo manager, selects a tab when its drag
// starts, and has no focus scope and no key table: Delete, the arrows and select all never reach it.
//
// Collection, for the page organizer:
//   UICollectionViewController<Page> controller(handleIntent, pages);
//   controller.onSelectionChanged = ...;
//   UICollectionView<Page>({.controller = &controller, .itemBuilder = ..., .didFinishLayout = ...});
// Cells are at most 200 wide with 8 between rows and columns and a width-to-height ratio of 0.8;
// a grid W wide has ceil(W / 208) columns (theatreGridColumns).
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/controls/container/theatre_controller.h"
#include "app/controls/container/theatre_widget.h"

namespace vellora {

template <class T>
class UITableViewController : public TheatreController<T> {
public:
  using Base = TheatreController<T>;

  // `isClosing` tells whether the owner is closing everything (animations then end at once).
  UITableViewController(std::function<bool()> isClosing, const std::vector<T>& items,
                        const std::optional<T>& selectedItem = std::nullopt)
      : Base([](const ui::Intent&) { return false; }, items, ui::Axis::horizontal, ui::Axis::horizontal, nullptr,
             typename Base::Options{.canRequestFocus = false,
                                    .isClosing = std::move(isClosing),
                                    .selectWhenDragging = true,
                                    .selectedItem = selectedItem}) {}
};

template <class T>
class UICollectionViewController : public TheatreController<T> {
public:
  using Base = TheatreController<T>;
  static constexpr double kMaxCellWidth = 200;
  static constexpr double kSpacing = 8;
  static constexpr double kCellAspectRatio = 0.8;

  UICollectionViewController(typename Base::IntentHandler handleIntent, const std::vector<T>& items)
      : Base(std::move(handleIntent), items, ui::Axis::horizontal, ui::Axis::vertical, nullptr,
             typename Base::Options{.childAspectRatio = kCellAspectRatio,
                                    .crossAxisSpacing = kSpacing,
                                    .layoutType = TheatreLayoutType::grid,
                                    .mainAxisSpacing = kSpacing,
                                    .maxCrossAxisExtent = kMaxCellWidth}) {
    this->allowsMultipleSelection = true;
  }
};

}  // namespace vellora
