/*
 * Checks how the selection, the primary item and the range anchor move when items are selected by
 * program, by clicks with or without modifier keys, by arrow keys and by commands. Clicks and key
 * steps go to the controller, which reports to the owner's callbacks and to the fake view; the
 * tests read both back. Near the end, intents are sent through the action table, where the owner
 * is offered some commands before the container acts on them.
 */
#include <gtest/gtest.h>

#include "app/menu/intents.h"
#include "app/controls/container/theatre_actions.h"
#include "app/tests/controls/container/theatre_test_support.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/default_intents.h"

namespace vellora::testing {
namespace {

using D = ui::TraversalDirection;
using K = ui::LogicalKeyboardKey;

class TheatreSelectionTest : public TheatreTest {
protected:
  // The modifier stays down until the function returns because the keyboard is owned outside the
  // if; with no modifier it stays null and no key is held.
  void click(const std::string& item, std::optional<K> modifier = std::nullopt) {
    std::unique_ptr<ui::HardwareKeyboard> keyboard;
    if (modifier) keyboard = holding(*modifier);
    controller->selectItemByUser(item);
  }
  // Sends the steps one by one and adds the primary item after each, so a step that moves nothing
  // repeats a letter: from B in ABCD, down, down, down, up reads CDDC.
  std::string keys(std::initializer_list<D> directions) {
    std::string visited;
    for (D d : directions) {
      controller->traverse(d);
      visited += primary();
    }
    return visited;
  }
};

TEST_F(TheatreSelectionTest, SelectingByProgramTellsTheOwnerScrollsAndFocuses) {
  make({"A", "B", "C"});
  controller->selectItem("B");
  EXPECT_EQ(events, (Letters{"willSelect B program", "didSelect B", "selectionChanged"}));
  EXPECT_EQ(view->scrolledTo, (Letters{"B"}));
  EXPECT_EQ(view->focusRequests, 1);
  EXPECT_EQ(controller->anchorData(), theatre::Data::of(std::string("B")));

  // With this set, clearing the selection must not ask for focus again: the count stays at 1 from
  // the first call.
  controller->_suppressFocus = true;
  controller->selectItem(std::nullopt);
  EXPECT_EQ(primary(), "-");
  EXPECT_EQ(selection(), "");
  EXPECT_EQ(view->focusRequests, 1);
}

TEST_F(TheatreSelectionTest, AnUnchangedSelectionCallsNothingAndDoesNotRebuild) {
  make({"A", "B", "C"}, true);
  controller->selectItem("B");
  events.clear();
  // Taken after the first selection, so a rebuild caused by either repeat below would show.
  const int frames = view->frames;
  controller->selectItem("B");
  controller->_setSelection({theatre::Data::of(std::string("B"))}, theatre::Data::of(std::string("B")),
                            UISelectionChangedCause::user);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(view->frames, frames);
}

TEST_F(TheatreSelectionTest, ClicksWithShiftAndCtrlInAMultipleSelection) {
  make({"A", "B", "C", "D", "E"}, true);
  click("B", K::shiftLeft);  // no anchor yet: just B, which becomes the anchor
  EXPECT_EQ(selection(), "B");
  click("D", K::shiftLeft);
  EXPECT_EQ(selection(), "BCD");
  EXPECT_EQ(primary(), "D");
  click("A", K::shiftRight);  // the anchor stays at B
  EXPECT_EQ(selection(), "AB");
  EXPECT_EQ(primary(), "A");

  click("D", K::controlLeft);
  EXPECT_EQ(selection(), "ABD");
  EXPECT_EQ(primary(), "D");
  // Ctrl on a selected item takes it out; the primary goes to B, the last of the remaining A and
  // B, while the anchor stays on D.
  click("D", K::controlLeft);
  EXPECT_EQ(selection(), "AB");
  EXPECT_EQ(primary(), "B");
  click("E", K::shiftLeft);  // Ctrl-click moved the anchor to D
  EXPECT_EQ(selection(), "DE");

  click("C");
  EXPECT_EQ(selection(), "C");
  events.clear();
  click("C", K::controlLeft);  // the only selected item: nothing stays selected
  EXPECT_EQ(selection(), "");
  EXPECT_EQ(primary(), "-");
  EXPECT_EQ(events, (Letters{"willSelect none user", "didSelect none", "selectionChanged"}));
}

TEST_F(TheatreSelectionTest, ModifiersDoNothingSpecialInASingleSelection) {
  make({"A", "B", "C"});
  click("A");
  // Shift makes no range from A to C here, and Ctrl on the selected C below does not clear it.
  click("C", K::shiftLeft);
  EXPECT_EQ(selection(), "C");
  click("C", K::controlLeft);
  EXPECT_EQ(selection(), "C");
  EXPECT_EQ(primary(), "C");
}

TEST_F(TheatreSelectionTest, DeletingSelectedItemsMovesThePrimary) {
  make({"A", "B", "C", "D"}, true);
  click("A");
  click("C", K::controlLeft);
  click("B", K::controlLeft);  // primary B, selection A B C
  controller->deleteItems({"B"});
  EXPECT_EQ(selection(), "AC");
  EXPECT_EQ(primary(), "C");
  EXPECT_TRUE(controller->anchorData().isNone()) << "the anchor B went with it";
}

TEST_F(TheatreSelectionTest, KeyboardInAList) {
  struct Case {
    const char* name;
    ui::Axis scroll;
    // The arrays behind these lists live as long as `cases`, which they initialise; a Case copied
    // to outlive the table would point at a dead one.
    std::optional<std::string> start;
    std::initializer_list<D> keys;
    const char* visited;
  };
  const Case cases[] = {
      {"down from nothing: the first", ui::Axis::vertical, std::nullopt, {D::down}, "A"},
      {"up from nothing: the first", ui::Axis::vertical, std::nullopt, {D::up}, "A"},
      {"down and up", ui::Axis::vertical, "B", {D::down, D::down, D::down, D::up}, "CDDC"},
      {"up stops at the first", ui::Axis::vertical, "B", {D::up, D::up}, "AA"},
      {"across the axis nothing happens", ui::Axis::vertical, "B", {D::left, D::right}, "BB"},
      {"a horizontal list uses left and right", ui::Axis::horizontal, "B", {D::right, D::left, D::left, D::down},
       "CBAA"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The pair is built by hand since make() fixes the scroll axis to vertical. The view goes
    // first, as it refers to the controller being replaced.
    view.reset();
    controller =
        std::make_unique<LetterController>(nullptr, Letters{"A", "B", "C", "D"}, ui::Axis::vertical, test.scroll,
                                           nullptr, LetterController::Options{.selectedItem = test.start});
    view = std::make_unique<FakeTheatreView>(*controller);
    EXPECT_EQ(keys(test.keys), test.visited);
  }
}

TEST_F(TheatreSelectionTest, ShiftWithArrowsExtendsAMultipleSelection) {
  make({"A", "B", "C", "D"}, true, nullptr, {.selectedItem = "B"});
  auto shift = holding(K::shiftLeft);
  controller->traverse(D::down);
  controller->traverse(D::down);
  EXPECT_EQ(selection(), "BCD");
  // The range is taken from B again, so going back up shrinks it to B and C instead of adding to
  // it.
  controller->traverse(D::up);
  EXPECT_EQ(selection(), "BC");
  EXPECT_EQ(primary(), "C");
}

TEST_F(TheatreSelectionTest, KeyboardInAThreeColumnGrid) {
  Letters cells;
  for (char c = '0'; c <= '9'; ++c) cells.push_back(std::string(1, c));
  struct Case {
    const char* name;
    std::optional<std::string> start;
    D key;
    const char* expected;
    // Indexes of the cells that the fake view reports as not built.
    std::vector<int> unbuilt = {};
  };
  // With three columns the rows are 012, 345, 678 and 9. Down adds 3: 4 goes to 7 and 6 to 9,
  // while 8 would need 11 and stays. When 7 is not built the move from 4 goes on to 8.
  const Case cases[] = {
      {"up from 4", "4", D::up, "1"},
      {"down from 4", "4", D::down, "7"},
      {"right from 4", "4", D::right, "5"},
      {"left from 4", "4", D::left, "3"},
      {"right wraps to the next row", "5", D::right, "6"},
      {"up from the first row stays", "1", D::up, "1"},
      {"down from the last row stays", "9", D::down, "9"},
      {"down to a shorter last row", "8", D::down, "8"},
      {"down from 6 to 9", "6", D::down, "9"},
      {"up from nothing: the first", std::nullopt, D::up, "0"},
      {"down from nothing: the first", std::nullopt, D::down, "0"},
      {"an unbuilt cell is skipped", "4", D::down, "8", {7}},
      {"an unbuilt current cell stays", "4", D::down, "4", {4}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    make(cells, true, nullptr, {.layoutType = TheatreLayoutType::grid, .selectedItem = test.start});
    view->columns = 3;
    view->unbuilt = test.unbuilt;
    controller->traverse(test.key);
    EXPECT_EQ(primary(), test.expected);
  }
  EXPECT_TRUE(logged("FIXME: the item7 is invisible"));
}

TEST_F(TheatreSelectionTest, SelectAll) {
  make({"A", "B", "C"}, true);
  controller->selectAll();
  EXPECT_EQ(selection(), "ABC");
  // Nothing was selected before, so the last item becomes primary and the first one the anchor.
  EXPECT_EQ(primary(), "C");
  EXPECT_EQ(controller->anchorData(), theatre::Data::of(std::string("A")));

  click("B");
  // An existing primary and anchor are kept; only the selection grows.
  controller->selectAll();
  EXPECT_EQ(primary(), "B");
  EXPECT_EQ(controller->anchorData(), theatre::Data::of(std::string("B")));

  make({"A", "B", "C"});
  controller->selectAll();
  EXPECT_EQ(selection(), "");
}

TEST_F(TheatreSelectionTest, CommandsGoToTheOwnerFirst) {
  make({"A", "B", "C"}, true, nullptr, {.selectedItem = "A"});
  auto actions = theatreActions(*controller);
  // Finds the action by the intent's runtime type; at() throws if the table has no action for it.
  auto run = [&](const ui::Intent& intent) { actions.at(typeid(intent))->invoke(intent, nullptr); };

  ownerHandles = true;
  run(ui::DirectionalFocusIntent(D::down));
  EXPECT_EQ(primary(), "A");
  run(DeleteIntent());
  EXPECT_EQ(items(), "ABC");
  EXPECT_EQ(offered.size(), 2u);

  ownerHandles = false;
  run(ui::DirectionalFocusIntent(D::down));
  EXPECT_EQ(primary(), "B");
  run(ui::DismissIntent());
  run(SelectAllIntent());
  EXPECT_EQ(selection(), "ABC");
  run(DeleteIntent());
  EXPECT_EQ(items(), "");
  run(UndoIntent());
  app.pump();
  EXPECT_EQ(items(), "ABC");
  // Offered were down and delete, then down, dismiss and delete: 2 + 3.
  EXPECT_EQ(offered.size(), 5u) << "select all and undo are the container's own";

  controller->allowsMultipleSelection = false;
  // The table is built anew, because its entry for select all depends on the flag at that time.
  EXPECT_FALSE(theatreActions(*controller).contains(typeid(SelectAllIntent)));
}

TEST(TheatreShortcuts, ShiftArrowsAreDirectional) {
  auto map = theatreShortcuts();
  int directional = 0;
  for (const auto& [activator, intent] : map) {
    if (dynamic_cast<const ui::DirectionalFocusIntent*>(intent.get())) ++directional;
  }
  // Four arrows, each alone and with Shift: 4 x 2.
  EXPECT_EQ(directional, 8);
}

}  // namespace
}  // namespace vellora::testing
