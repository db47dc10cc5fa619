// The table of the tab bar and the collection of the page organizer on real views: the table takes
// no keys even from a focused child, the collection lays its cells out in ceil(W / 208) columns.
#include "app/controls/container/ui_front_ends.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/menu/intents.h"
#include "app/tests/pdf/support/tester_app_state.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/shortcuts.h"
#include "toolkit/widgets/text.h"

namespace vellora::testing {
namespace {

using Letters = std::vector<std::string>;
using K = ui::LogicalKeyboardKey;

ui::WidgetRef cell(const std::string& letter) {
  return ui::Container({.color = ui::Color(0xFFE0E0E0), .child = ui::Text(letter)});
}

// The application's keys for delete and select all over the default ones, as the window has them.
ui::ShortcutMap windowKeys() {
  ui::ShortcutMap map = ui::defaultShortcuts();
  map.emplace_back(ui::single(K::del), std::make_shared<const DeleteIntent>());
  map.emplace_back(ui::single(K::keyA, {.control = true}), std::make_shared<const SelectAllIntent>());
  return map;
}

// Members are built before the constructor body runs, so the application state is installed on a
// ready tester, before a test pumps its first view. The 850 by 600 surface is the width from which
// the grid test derives its numbers.
class FrontEndTest : public ::testing::Test {
protected:
  FrontEndTest() { installAppState(t, printed, std::filesystem::temp_directory_path()); }

  void show(ui::WidgetRef view) {
    // The shortcuts sit inside the overlay entry, above the view, so a key sent to a focused
    // descendant can be matched on its way up. The builder holds its own copy of the view because
    // it can run again after this method has returned.
    t.pumpWidget(ui::make<ui::Overlay>(ui::OverlayProps{.initialEntries = {ui::OverlayEntry::create(
                                                            {.builder = [view](ui::BuildContext&) {
                                                              return ui::Shortcuts({.shortcuts = windowKeys(), .child = view});
                                                            }})}}));
    t.pump();
  }

  // Views go before the controllers and focus nodes of the test body.
  void unmount() { t.pumpWidget(ui::SizedBox({})); }

  // Declared ahead of the tester so that it is destroyed after it; installAppState receives this
  // list together with the tester.
  std::vector<std::string> printed;
  ui::WidgetTester t{{.size = {850, 600}}};
};

TEST_F(FrontEndTest, TheTabBarTableTakesNoKeysEvenFromAFocusedChildOfARow) {
  UITableViewController<std::string> table([] { return false; }, {"A", "B", "C", "D"}, std::string("B"));
  table.itemExtent = 120;
  ui::FocusNode insideB{{.debugLabel = "close button of B"}};
  show(UITableView<std::string>({
      .controller = &table,
      .itemBuilder =
          [&](ui::BuildContext&, int, const std::string& letter) {
            // The focus node is attached to a single row, B, which is also the row selected at the
            // start.
            if (letter != "B") return cell(letter);
            return ui::Focus({.focusNode = &insideB, .child = cell(letter)});
          },
  }));
  EXPECT_FALSE(table.allowsMultipleSelection);
  EXPECT_FALSE(table.config.canRequestFocus);
  EXPECT_TRUE(table.config.selectWhenDragging);
  EXPECT_EQ(table.flowDirection, ui::Axis::horizontal);
  EXPECT_EQ(table.scrollDirection, ui::Axis::horizontal);
  EXPECT_FALSE(table.handleIntent(CopyIntent()));

  insideB.requestFocus();
  t.pump();
  // Without real focus inside the table the keys below would prove nothing, so the test stops here
  // if the request failed.
  ASSERT_TRUE(insideB.hasFocus());
  // If the table took these keys, delete could remove B from the items and Ctrl+A could widen the
  // selection to all four letters. The checks below compare both lists and the undo stack with the
  // starting state.
  for (K key : {K::del, K::arrowRight, K::arrowLeft}) t.sendKey(key);
  t.sendKey(K::keyA, {.control = true});
  t.pumpAndSettle();
  EXPECT_EQ(table.items(), (Letters{"A", "B", "C", "D"}));
  EXPECT_EQ(table.selectedItems(), (Letters{"B"}));
  EXPECT_TRUE(table.undoManager().undoStack().empty());
  unmount();
}

TEST_F(FrontEndTest, TheOrganizerGridHasCeilOfWidthOver208ColumnsOfFourFifthsRatio) {
  UICollectionViewController<std::string> grid([](const ui::Intent&) { return false; },
                                                 {"A", "B", "C", "D", "E", "F", "G"});
  EXPECT_TRUE(grid.allowsMultipleSelection);
  show(UICollectionView<std::string>({
      .controller = &grid,
      .itemBuilder = [](ui::BuildContext&, int, const std::string& letter) { return cell(letter); },
  }));
  auto rectOf = [&](const std::string& letter) { return grid.getItemGlobalRect(letter).value(); };
  // 850 / 208 = 4.09: five columns of (850 - 4 × 8) / 5 = 163.6 by 163.6 / 0.8 = 204.5.
  const ui::Rect a = rectOf("A");
  // The tolerance is there because 163.6 has no exact binary form.
  EXPECT_NEAR(a.width(), 163.6, 1e-9);
  EXPECT_NEAR(a.height(), 204.5, 1e-9);
  EXPECT_NEAR(rectOf("B").left - a.right, 8, 1e-9);
  // Five columns and four gaps fill the width: 5 × 163.6 + 4 × 8 = 818 + 32 = 850.
  EXPECT_NEAR(rectOf("E").right, 850, 1e-9);
  EXPECT_DOUBLE_EQ(rectOf("F").left, a.left);  // the sixth cell starts the second row
  EXPECT_NEAR(rectOf("F").top - a.bottom, 8, 1e-9);

  // Multiple selection: select all takes every cell.
  grid.selectItem(std::string("C"));
  t.pump();
  t.sendKey(K::keyA, {.control = true});
  t.pump();
  // Only C was selected before the key, so seven means that Ctrl+A reached the grid and was
  // handled.
  EXPECT_EQ(grid.selectedItems().size(), 7u);
  unmount();
}

TEST(TheatreGridColumns, AreTheWidthOverCellAndGapRoundedUp) {
  struct Case {
    double width;
    int columns;
  };
  // The pair 832 and 833 marks the step: 832 / 208 is exactly 4, while one pixel more rounds up to
  // 5. Zero and negative widths still give one column.
  const Case cases[] = {{850, 5}, {832, 4}, {833, 5}, {410, 2}, {208, 1}, {209, 2}, {100, 1}, {0, 1}, {-5, 1}};
  for (const auto& test : cases) {
    EXPECT_EQ(theatreGridColumns(test.width, 200, 8), test.columns) << test.width;
  }
}

}  // namespace
}  // namespace vellora::testing
