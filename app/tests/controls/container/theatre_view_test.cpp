/*
 * Runs the container widget in a 230 by 300 test window and checks its layout, focus, stage and
 * drag session frame by frame: scrolling to a selected item, drawers and sliding rows of edits,
 * drops, and the plain geometry of the drop marks. Typically a test calls show(), acts through the
 * controller or the pointer, and pumps frames or milliseconds until the stage is in the phase to
 * look at. An animated edit reaches Phase::frame3, stays there for 210 ms and returns to
 * Phase::none, so the durations given to pump() matter. The controller must outlive the tree that
 * shows it.
 */
#include "app/controls/container/theatre_widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/base/geometry.h"
#include "app/theme/svg_icon.h"
#include "app/controls/container/theatre_drag_session.h"
#include "app/controls/container/theatre_stage.h"
#include "app/tests/pdf/support/tester_app_state.h"
#include "app/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/text.h"

namespace vellora::testing {
namespace {

using namespace std::chrono_literals;
using Letters = std::vector<std::string>;
using LetterController = TheatreController<std::string>;
using theatre::Affinity;
using theatre::Phase;

constexpr double kRow = 40;    // a list row's height
constexpr double kWidth = 200;
// At 40 per row 7.5 rows fit, so a list of eight or more can scroll.
constexpr double kHeight = 300;
constexpr double kInset = 30;  // the view stands this far from the window's left edge

// The margin of 1 puts the text one unit inside its row, which shows in measured positions: a row
// at 40 has its text at 41.
ui::WidgetRef letterRow(const std::string& letter) {
  return ui::Container({.color = ui::Color(0xFFE0E0E0),
                        .margin = ui::EdgeInsets::all(1),
                        .child = ui::Text(letter)});
}

// Fixture that owns the controller, the window and the log. Its accessors look the widget state up
// anew when called, since show() may have replaced it.
class TheatreViewTest : public ::testing::Test {
protected:
  TheatreViewTest() { installAppState(t, printed, std::filesystem::temp_directory_path()); }

  // A vertical list (or a grid of 90 wide cells, 5 apart) of `letters` filling the window, in an overlay.
  // With `rowHeight` a list's rows are as long as it says and the list has no fixed item extent.
  void show(const Letters& letters, LetterController::Options options = {}, bool placeholder = false,
            std::function<double(int)> rowHeight = nullptr) {
    const bool grid = options.layoutType == TheatreLayoutType::grid;
    if (controller) t.pumpWidget(ui::SizedBox({}));  // the old view goes before its controller
    if (grid) {
      // In 200 units, two columns and one gap of 5 give cells (200 - 5) / 2 = 97.5 wide.
      options.maxCrossAxisExtent = 100;
      options.crossAxisSpacing = 5;
      options.mainAxisSpacing = 5;
    }
    controller = std::make_unique<LetterController>(
        [](const ui::Intent&) { return false; }, letters, grid ? ui::Axis::horizontal : ui::Axis::vertical,
        ui::Axis::vertical, nullptr, std::move(options));
    // Rows of varying height must not get a fixed extent, and a grid sizes its cells from the
    // options above.
    if (!grid && !rowHeight) controller->itemExtent = kRow;
    controller->onDidEndAnimation = [this] { ++animationEnds; };
    auto view = UITableView<std::string>({
        .controller = controller.get(),
        .itemBuilder =
            [rowHeight](ui::BuildContext&, int index, const std::string& letter) {
              if (!rowHeight) return letterRow(letter);
              return ui::SizedBox({.height = rowHeight(index), .child = letterRow(letter)});
            },
        .dragPlaceholderBuilder =
            placeholder ? TypedItemBuilder<std::string>([](ui::BuildContext&, int, const std::string&) {
              return ui::Container({.color = ui::Color(0xFFFFF0C0)});
            })
                        : nullptr,
    });
    // For a grid the table view made above is dropped before it is mounted.
    if (grid) {
      view = UICollectionView<std::string>({
          .controller = controller.get(),
          .itemBuilder = [](ui::BuildContext&, int, const std::string& letter) { return letterRow(letter); },
          .didFinishLayout = [this](int first, int last) { built = {first, last}; },
      });
    }
    // This entry is the only one while nothing is dragged, which is why tests compare the count
    // with 1. The builder keeps `view` by value because it may run again after this function's
    // locals are gone.
    t.pumpWidget(ui::make<ui::Overlay>(ui::OverlayProps{.initialEntries = {ui::OverlayEntry::create({.builder = [this, view](ui::BuildContext&) {
                                return ui::Stack({.children = {
                                                      ui::Focus({.focusNode = &elsewhere, .child = ui::SizedBox({})}),
                                                      ui::Padding({.padding = ui::EdgeInsets::fromLTRB(kInset, 0, 0, 0),
                                                                   .child = ui::make<ui::NotificationListener<UIEditableStateNotification>>(
                                                                       ui::NotificationListenerProps<UIEditableStateNotification>{
                                                                           .onNotification =
                                                                               [this](const UIEditableStateNotification&) {
                                                                                 ++editableStateChanges;
                                                                                 return true;
                                                                               },
                                                                           .child = view})}),
                                                  }});
                              }})}}));
    t.pump();
  }

  Theatre& theatre() { return t.state<Theatre>(ui::find::byType<TheatreWidget>()); }
  Stage& stage() { return *theatre().stage(); }
  ui::OverlayState& overlay() { return t.state<ui::OverlayState>(ui::find::byType<ui::Overlay>()); }
  // The letter must be in the list; the index found is used unchecked.
  theatre::ItemRef item(const std::string& letter) {
    return controller->internalItems()[controller->indexOfItem(letter)];
  }
  // Needs an item that is laid out: value() throws when there is no rectangle.
  ui::Rect rect(const std::string& letter) { return item(letter)->globalRect().value(); }
  std::string items() {
    std::string out;
    for (const auto& l : controller->items()) out += l;
    return out;
  }
  double scroll() { return theatre().scrollController().offset(); }
  bool logged(const std::string& text) {
    return std::any_of(printed.begin(), printed.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  // Pumps frames until the stage reaches `phase` (at most a few).
  void pumpUntil(Phase phase) {
    // Six frames at most, so a stage that does not reach the phase fails the check with the log
    // instead of hanging the test. The assertion leaves only this helper; the calling test goes
    // on.
    for (int i = 0; i < 6 && stage().phase() != phase; ++i) t.pump();
    ASSERT_EQ(stage().phase(), phase) << ::testing::PrintToString(printed);
  }

  std::unique_ptr<LetterController> controller;  // outlives the view
  ui::FocusNode elsewhere{{.debugLabel = "elsewhere"}};  // another view's focus, beside the container
  ui::WidgetTester t{{.size = {kInset + kWidth, kHeight}}};
  std::vector<std::string> printed;
  int animationEnds = 0;
  int editableStateChanges = 0;
  // First and last built index from the grid's latest layout; -1 until one is reported.
  std::pair<int, int> built{-1, -1};
};

Letters letters(int count) {
  Letters out;
  for (int i = 0; i < count; ++i) out.push_back(std::string(1, char('A' + i)));
  return out;
}

// Scrolling the selection into view.

TEST_F(TheatreViewTest, SelectingARowScrollsItIntoViewWithATenUnitMargin) {
  // 20 rows of 40 are 800 long, so the offset runs from 0 to 500.
  show(letters(20));
  controller->selectItem("C");  // wholly visible: nothing moves
  t.pumpAndSettle();
  EXPECT_EQ(scroll(), 0);

  controller->selectItem("M");  // below the view: ends 10 above the bottom edge
  t.pumpAndSettle();
  // M spans 480 to 520; its bottom at 290 means an offset of 230.
  EXPECT_DOUBLE_EQ(rect("M").bottom, kHeight - 10);

  controller->selectItem("E");  // above the view: ends 10 below the top edge
  t.pumpAndSettle();
  // E spans 160 to 200, so the offset goes to 150.
  EXPECT_DOUBLE_EQ(rect("E").top, 10);

  controller->selectItem("A");  // the margin never scrolls past the start
  t.pumpAndSettle();
  EXPECT_EQ(scroll(), 0);
}

TEST_F(TheatreViewTest, AScrollToARowThatIsNotBuiltLaysEverythingOutFirst) {
  show(letters(26));
  ASSERT_FALSE(item("Z")->layouted());
  // Z spans 1000 to 1040 and the offset cannot exceed 1040 - 300 = 740, which puts its bottom at
  // 300 rather than 290.
  controller->selectItem("Z");
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(rect("Z").bottom, kHeight);  // the end of the content: no room for the margin
  EXPECT_TRUE(theatre().forcedCacheExtent().has_value());
  t.pump(500ms);
  EXPECT_EQ(theatre().forcedCacheExtent(), std::nullopt);  // cleared 500 ms later
}

TEST_F(TheatreViewTest, RowsOfAnyLengthAreMeasuredOffstageBeforeTheListBuildsThemAll) {
  // Heights repeat 30, 40, 50: eight rounds make 960, rows 24 and 25 add 30 and 40, in all 1030. Z
  // has index 25, and 25 % 3 is 1, hence a height of 40.
  auto height = [](int index) { return 30.0 + 10 * (index % 3); };  // 26 rows, 1030 units
  show(letters(26), {}, false, height);
  ASSERT_FALSE(item("Z")->layouted());
  controller->selectItem("Z");
  // The extent depends on the offstage measuring, so it is read two frames after the selection.
  t.pump();
  t.pump();
  ASSERT_TRUE(theatre().forcedCacheExtent().has_value());
  // The measured length plus a tenth: 1133.
  EXPECT_DOUBLE_EQ(*theatre().forcedCacheExtent(), 1.1 * 1030);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(rect("Z").bottom, kHeight);
  EXPECT_DOUBLE_EQ(rect("Z").height(), 40);
}

TEST_F(TheatreViewTest, AScrollWhileTheControllerCannotScrollIsRetriedAfterTheAnimationDuration) {
  show(letters(20));
  // Holds scrolling back for 160 ms; the request made meanwhile must be kept and not lost.
  controller->setCanScroll(false);
  controller->selectItem("M");
  t.pump(100ms);
  EXPECT_EQ(scroll(), 0);
  EXPECT_TRUE(logged("[_scrollToLayouted] Animating, should retry later"));
  t.pump(60ms);  // canScroll is back after 160 ms, and so is the retry
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(rect("M").bottom, kHeight - 10);
}

TEST_F(TheatreViewTest, AGridScrollsABuiltCellIntoViewAndReportsItsBuiltRange) {
  show(letters(20), {.layoutType = TheatreLayoutType::grid});
  EXPECT_EQ(built.first, 0);
  // Cells 0 to 5 fill the three rows that reach into the 300 units of view, so a larger index
  // shows that cells beyond the edge are built too.
  EXPECT_GT(built.second, 5);
  // Two columns of 97.5 wide, 97.5 high cells, 5 apart: row 3 (G, H) starts at 307.5.
  ASSERT_TRUE(item("G")->layouted());
  // G spans 307.5 to 405, so the offset wanted is 405 - 290 = 115.
  controller->selectItem("G");
  t.pumpAndSettle();
  // Within half a pixel: the rows shown sit on whole pixels.
  EXPECT_NEAR(rect("G").bottom, kHeight - 10, 0.5);
}

TEST_F(TheatreViewTest, AViewGivenAnotherControllerShowsItAndLetsThePreviousOneGo) {
  auto first = std::make_unique<LetterController>([](const ui::Intent&) { return false; }, Letters{"A", "B"},
                                                  ui::Axis::vertical, ui::Axis::vertical);
  controller = std::make_unique<LetterController>([](const ui::Intent&) { return false; }, Letters{"X", "Y", "Z"},
                                                  ui::Axis::vertical, ui::Axis::vertical);
  // The builder below captures this variable by reference, so changing it and marking the entry
  // dirty is enough to hand the view another controller.
  LetterController* shown = first.get();
  auto view = [&] {
    return ui::make<ui::Overlay>(ui::OverlayProps{.initialEntries = {ui::OverlayEntry::create({
                                                      .builder = [&shown](ui::BuildContext&) {
                                                        return UITableView<std::string>({
                                                            .controller = shown,
                                                            .itemBuilder = [](ui::BuildContext&, int, const std::string& l) {
                                                              return letterRow(l);
                                                            },
                                                        });
                                                      }})}});
  };
  t.pumpWidget(view());
  EXPECT_TRUE(t.any(ui::find::text("B")));
  shown = controller.get();
  // Rebuilds the same entry instead of pumping a new tree, so the existing view has to switch
  // controllers and detach from the first one.
  overlay().entries().front()->markNeedsBuild();
  t.pump();
  EXPECT_TRUE(t.any(ui::find::text("Z")));
  EXPECT_FALSE(t.any(ui::find::text("B")));
  EXPECT_EQ(controller->view(), &theatre());
  EXPECT_EQ(first->view(), nullptr);
  EXPECT_FALSE(first->attached());
  controller->selectItem("Z");
  t.pumpAndSettle();
  EXPECT_EQ(scroll(), 0);  // the new scroll controller works: all rows fit
  t.pumpWidget(ui::SizedBox({}));
  EXPECT_EQ(controller->view(), nullptr);

  // The previous controller goes on working without its view once that view is freed.
  first->selectItem("B");
  // C goes in after the selected B, then A goes; with no stage both land at once.
  first->insert({"C"});
  first->deleteItems({"A"});
  t.pumpAndSettle();
  EXPECT_EQ(first->items(), (Letters{"B", "C"}));
  EXPECT_EQ(first->selectedItem(), std::optional<std::string>("B"));
}

// Presses, taps and focus.

TEST_F(TheatreViewTest, ARightButtonPressNeitherDragsNorTakesFocusWhileATapSelects) {
  // With this option a drag would select B, so an empty selection after the move is further
  // evidence that none began.
  show(letters(5), {.selectWhenDragging = true});
  elsewhere.requestFocus();
  t.pump();
  ASSERT_FALSE(theatre().hasFocus());
  editableStateChanges = 0;
  ui::Offset b = rect("B").center();
  t.down(b, ui::PointerDeviceKind::mouse, ui::kSecondaryButton);
  // 60 units is far over the 8 that a drag needs, so only the button can be what prevents it.
  t.moveTo(b + ui::Offset{0, 60});
  EXPECT_EQ(theatre().dragSession(), nullptr);
  t.up();
  t.pump();
  EXPECT_FALSE(theatre().hasFocus());
  EXPECT_EQ(controller->selectedItem(), std::nullopt);
  EXPECT_EQ(items(), "ABCDE");
  EXPECT_EQ(editableStateChanges, 0);

  t.tapAt(b);
  t.pump();
  EXPECT_EQ(controller->selectedItem(), "B");
  EXPECT_TRUE(theatre().hasFocus());
  EXPECT_EQ(editableStateChanges, 1);  // menus ask again whether undo and editing apply
  EXPECT_EQ(theatre().dragSession(), nullptr);  // the tap's session went without a drop
}

TEST_F(TheatreViewTest, ArrowKeysMoveTheSelectionAndKeepItInView) {
  show(letters(20));
  // The tap selects F and gives the container focus; without focus the keys would not reach it.
  t.tapAt(rect("F").center());
  t.pump();
  for (int i = 0; i < 4; ++i) t.sendKey(ui::LogicalKeyboardKey::arrowDown);
  t.pumpAndSettle();
  EXPECT_EQ(controller->selectedItem(), "J");
  // J spans 360 to 400 and ends at 290 with an offset of 110.
  EXPECT_DOUBLE_EQ(rect("J").bottom, kHeight - 10);
  t.sendKey(ui::LogicalKeyboardKey::arrowUp);
  t.pumpAndSettle();
  EXPECT_EQ(controller->selectedItem(), "I");
}

TEST_F(TheatreViewTest, AViewThatMayNotTakeFocusHasNoScope) {
  show(letters(3), {.canRequestFocus = false});
  elsewhere.requestFocus();
  t.pump();
  // The tap still selects, but the focus must stay with the other view.
  t.tapAt(rect("B").center());
  t.pump();
  EXPECT_EQ(controller->selectedItem(), "B");
  EXPECT_TRUE(elsewhere.hasFocus());
  EXPECT_FALSE(t.any(ui::find::byType<ui::FocusScopeWidget>()));
}

// Animated inserts and deletes.

struct DrawerCase {
  const char* name;
  Letters letters;
  std::function<void(LetterController&)> edit;
  // Tells which of the stage's two sessions holds the drawer.
  bool insert;
  std::optional<ui::Rect> from, to;  // of the drawer, in the stage's coordinates
  const char* result;
};

TEST_F(TheatreViewTest, InsertsAndDeletesOpenAndCloseADrawerAtTheNeighboursEdge) {
  // A closing drawer shrinks to zero height at its top edge: B at 40 to 80 ends as a line at 40,
  // where C arrives. An opening one grows from such a line: X after A and B starts at 80 and ends
  // as 80 to 120. With the only item gone there is no neighbour to close at, and the end is the
  // default rectangle.
  const DrawerCase cases[] = {
      {"delete the only item", {"A"}, [](auto& c) { c.deleteItems({"A"}); }, false,
       ui::Rect::fromLTWH(0, 0, kWidth, kRow), ui::Rect{}, ""},
      {"delete the last item", {"A", "B", "C"}, [](auto& c) { c.deleteItems({"C"}); }, false,
       ui::Rect::fromLTWH(0, 80, kWidth, kRow), ui::Rect::fromLTWH(0, 80, kWidth, 0), "AB"},
      {"delete in the middle", {"A", "B", "C"}, [](auto& c) { c.deleteItems({"B"}); }, false,
       ui::Rect::fromLTWH(0, 40, kWidth, kRow), ui::Rect::fromLTWH(0, 40, kWidth, 0), "AC"},
      {"insert at the end", {"A", "B"}, [](auto& c) { c.insert({"X"}, {.index = 2}); }, true,
       ui::Rect::fromLTWH(0, 40 + kRow, kWidth, 0), ui::Rect::fromLTWH(0, 80, kWidth, kRow), "ABX"},
      {"insert at the start", {"A", "B"}, [](auto& c) { c.insert({"X"}, {.index = 0}); }, true,
       ui::Rect::fromLTWH(0, 0, kWidth, 0), ui::Rect::fromLTWH(0, 0, kWidth, kRow), "XAB"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    show(test.letters);
    animationEnds = 0;
    test.edit(*controller);
    pumpUntil(Phase::frame3);
    const auto& session = test.insert ? stage().insertSession() : stage().deleteSession();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->fromRect, test.from);
    EXPECT_EQ(session->toRect, test.to);
    EXPECT_TRUE(stage().isItemAnimated(*session->items.front()));
    t.pump(209ms);
    EXPECT_EQ(stage().phase(), Phase::frame3);  // 160 ms of movement and 50 more
    t.pump(1ms);
    t.pump();
    EXPECT_EQ(stage().phase(), Phase::none);
    EXPECT_EQ(items(), test.result);
    EXPECT_EQ(animationEnds, 1);
  }
}

TEST_F(TheatreViewTest, RowsAfterAnEditSlideFromTheirOldToTheirNewPlace) {
  show(letters(4));
  controller->deleteItems({"B"});
  pumpUntil(Phase::frame3);
  std::vector<std::string> shifted;
  // A is listed too although it keeps its place: the rows that remain are recorded with both
  // rectangles, while the deleted B is not among them.
  for (const auto& s : stage().shiftedItems()) {
    shifted.push_back(s.item->data.as<std::string>() + " " + rectToString(s.fromRect) + " -> " + rectToString(*s.toRect));
  }
  EXPECT_EQ(shifted, (std::vector<std::string>{
                         "A Rect.fromLTRB(0.0, 0.0, 200.0, 40.0) -> Rect.fromLTRB(0.0, 0.0, 200.0, 40.0)",
                         "C Rect.fromLTRB(0.0, 80.0, 200.0, 120.0) -> Rect.fromLTRB(0.0, 40.0, 200.0, 80.0)",
                         "D Rect.fromLTRB(0.0, 120.0, 200.0, 160.0) -> Rect.fromLTRB(0.0, 80.0, 200.0, 120.0)"}));
  // Half way the copy of C is half way up; the real row stays invisible meanwhile.
  t.pump();  // the copies set off
  t.pump(80ms);
  auto copies = t.findAll(ui::find::text("C"));
  ASSERT_EQ(copies.size(), 2u) << copies.size();
  std::vector<double> tops;
  for (auto* e : copies) tops.push_back(t.getRect(ui::Finder{"", [e](const ui::Element& x) { return &x == e; }}).top);
  // Sorted, so the real row comes first whatever the order of the search.
  std::sort(tops.begin(), tops.end());
  EXPECT_NEAR(tops[0], 41, 0.01);  // the real row, at its new place (inside its margin)
  // The copy goes from 80 to 40 and is at 60 now, plus the margin of 1.
  EXPECT_NEAR(tops[1], 61, 0.01);
  t.pump(200ms);
  EXPECT_EQ(stage().phase(), Phase::none);
}

TEST_F(TheatreViewTest, AGridInsertOfACellThatIsNotBuiltDrawsNoDrawer) {
  show(letters(20), {.layoutType = TheatreLayoutType::grid});
  // T has index 19 and sits in the tenth row, 9 x 102.5 = 922.5 down.
  ASSERT_FALSE(item("T")->layouted());
  controller->insert({"X"}, {.index = 20});
  // Grids are not forced to lay everything out: the anchor T is not built, so it lands at once.
  t.pump();
  EXPECT_TRUE(logged("Only support \"list\" layout type currently!"));
  EXPECT_EQ(controller->length(), 21);
  EXPECT_EQ(stage().phase(), Phase::none);

  // A built new cell grows from zero width at its own place.
  show(letters(6), {.layoutType = TheatreLayoutType::grid});
  controller->insert({"X"}, {.index = 2});
  pumpUntil(Phase::frame3);
  ASSERT_TRUE(stage().insertSession().has_value());
  // Index 2 is the first cell of the second row: left 0, top 97.5 + 5 = 102.5.
  const ui::Rect cell = *item("X")->localRect();
  EXPECT_EQ(stage().insertSession()->fromRect, ui::Rect::fromLTWH(cell.left, cell.top, 0, cell.height()));
  EXPECT_EQ(stage().insertSession()->toRect, cell);
  EXPECT_EQ(cell, ui::Rect::fromLTWH(0, 102.5, 97.5, 97.5));
  t.pump(220ms);
  EXPECT_EQ(stage().phase(), Phase::none);

  // Twelve cells in six rows are built; a thirteenth after them lands beyond the cache extent,
  // so it has no rectangles and no drawer.
  show(letters(12), {.layoutType = TheatreLayoutType::grid});
  // L, in the sixth row, is a built anchor, so unlike above the insert goes through the stage.
  ASSERT_TRUE(item("L")->layouted());
  // Y opens a seventh row at 6 x 102.5 = 615.
  controller->insert({"Y"}, {.index = 12});
  pumpUntil(Phase::frame3);
  ASSERT_TRUE(stage().insertSession().has_value());
  EXPECT_FALSE(stage().insertSession()->fromRect.has_value());
  EXPECT_FALSE(stage().insertSession()->toRect.has_value());
  EXPECT_FALSE(t.any(ui::find::byKey(ui::ValueKey("AnimatedItem-Drawer"))));
}

TEST_F(TheatreViewTest, AnEditWhoseViewGoesBeforeItsStageCanPlayItLandsWithoutAnimation) {
  show(letters(3));
  controller->deleteItems({"B"});  // waits for the forced layout's frame
  // Taking the view away must finish the pending edit: the model changes, the end is reported once
  // and the controller is no longer immutable.
  t.pumpWidget(ui::SizedBox({}));
  EXPECT_EQ(items(), "AC");
  EXPECT_EQ(animationEnds, 1);
  EXPECT_FALSE(controller->attached());
  EXPECT_FALSE(controller->immutable());
}

// Dragging.

TEST_F(TheatreViewTest, AMoveOfUpToEightUnitsChangesNothing) {
  show(letters(4), {.selectWhenDragging = true});
  ui::Offset b = rect("B").center();
  t.down(b);
  // Exactly 8 is not enough: the session exists since the press but has not started, so neither
  // the selection nor the overlay has changed.
  t.moveTo(b + ui::Offset{0, 8});
  ASSERT_NE(theatre().dragSession(), nullptr);
  EXPECT_FALSE(theatre().dragSession()->started());
  EXPECT_EQ(theatre().dragSession()->dropPosition(), std::nullopt);  // its own row is vetoed
  t.up();
  t.pump();
  EXPECT_EQ(theatre().dragSession(), nullptr);
  EXPECT_EQ(items(), "ABCD");
  EXPECT_EQ(controller->selectedItem(), std::nullopt);
  EXPECT_EQ(overlay().entries().size(), 1u);

  t.down(b);
  // The distance counts, not one axis: 6 alone is under the limit, but the root of 36 + 36 is over
  // it.
  t.moveTo(b + ui::Offset{6, 6});  // 8.49 units: started, and selected
  EXPECT_TRUE(theatre().dragSession()->started());
  EXPECT_EQ(controller->selectedItem(), "B");
  t.up();
  t.pump();
}

TEST_F(TheatreViewTest, DropPositionsThatWouldMoveNothingAreVetoed) {
  show(letters(5));
  const ui::Offset c = rect("C").center();
  t.down(c);
  // Past the threshold, so the session has started; it stays the same object during the moves
  // below.
  t.moveTo(c + ui::Offset{0, 10});
  TheatreDragSession& session = *theatre().dragSession();
  struct Case {
    const char* over;
    double at;  // fraction of the row's height
    std::optional<theatre::Position> expected;
  };
  const Case cases[] = {
      {"B", 0.75, std::nullopt},                                  // just before C, after B
      {"D", 0.25, std::nullopt},                                  // just after C, before D
      {"C", 0.25, std::nullopt},                                  // onto itself
      {"B", 0.25, theatre::Position{theatre::Data::of(std::string("B")), Affinity::start}},
      {"D", 0.75, theatre::Position{theatre::Data::of(std::string("D")), Affinity::end}},
      {"A", 0.5, theatre::Position{theatre::Data::of(std::string("A")), Affinity::end}},  // half is `end`
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.over) + " " + std::to_string(test.at));
    ui::Rect row = rect(test.over);
    // The fraction picks the half of the row: 0.75 of B, which spans 40 to 80, is y 70 and means
    // after B.
    t.moveTo({row.center().dx, row.top + row.height() * test.at});
    t.pump();
    EXPECT_EQ(session.dropPosition(), test.expected);
    // Only a position shows an insert mark.
    EXPECT_EQ(t.any(ui::find::byType<SVGIcon>()), test.expected.has_value());
  }
  t.up();
  t.pump();
}

struct ReorderCase {
  const char* name;
  const char* dragged;
  const char* over;
  // Fraction of the height of `over` at which the pointer lets go.
  double at;
  std::vector<std::string> candidates;  // the rows that slide
  const char* result;
};

TEST_F(TheatreViewTest, ADropReordersAndSlidesTheRowsBetween) {
  // Only rows between the old and the new place slide: B dropped after D moves C and D up one row,
  // D dropped after A moves B and C down one.
  const ReorderCase cases[] = {
      {"towards the end", "B", "D", 0.75, {"C", "D"}, "ACDBE"},  // the moved row is dragged: not a copy
      {"towards the start", "D", "A", 0.75, {"B", "C"}, "ADBCE"},
      {"to the very start", "E", "A", 0.25, {"A", "B", "C", "D"}, "EABCD"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    show(letters(5));
    // Both places are read before the press, while the rows are at rest.
    ui::Offset from = rect(test.dragged).center();
    ui::Rect row = rect(test.over);
    t.down(from);
    // The first move only starts the drag, 20 being over 8; the second chooses the target.
    t.moveTo(from + ui::Offset{0, 20});
    t.moveTo({row.center().dx, row.top + row.height() * test.at});
    // The session lives on after the release until the stage is done. The pointer must not be used
    // after the 210 ms pump, when the view has let the session go.
    TheatreDragSession* session = theatre().dragSession();
    ASSERT_NE(session, nullptr);
    t.up();
    pumpUntil(Phase::frame3);
    EXPECT_EQ(items(), test.result);
    std::vector<std::string> shifted;
    for (const auto& s : stage().shiftedItems()) shifted.push_back(s.item->data.as<std::string>());
    EXPECT_EQ(shifted, test.candidates);
    // The image flies to the dropped row's new place.
    EXPECT_EQ(session->dropTargetRect(), rect(test.dragged));
    EXPECT_TRUE(session->hasPerformedValidDrag());
    t.pump(210ms);
    t.pump();
    EXPECT_EQ(stage().phase(), Phase::none);
    EXPECT_EQ(theatre().dragSession(), nullptr);
    EXPECT_EQ(overlay().entries().size(), 1u);
    EXPECT_EQ(controller->undoManager().undoStack().back().label, "Reorder");
  }
}

TEST_F(TheatreViewTest, AHorizontalListReordersAlongItsAxisAndClosesTheHoleAtTheOldPlace) {
  controller = std::make_unique<LetterController>([](const ui::Intent&) { return false; }, letters(3),
                                                  ui::Axis::horizontal, ui::Axis::horizontal);
  // A is at 0 to 60, B at 60 to 120, C at 120 to 180. The tree pumped here has no left inset, so
  // these are window coordinates too.
  controller->itemExtent = 60;
  t.pumpWidget(ui::make<ui::Overlay>(ui::OverlayProps{.initialEntries = {ui::OverlayEntry::create({
                                                           .builder = [this](ui::BuildContext&) {
                                                             return UITableView<std::string>({
                                                                 .controller = controller.get(),
                                                                 .itemBuilder = [](ui::BuildContext&, int, const std::string& l) {
                                                                   return letterRow(l);
                                                                 },
                                                                 .dragPlaceholderBuilder = [](ui::BuildContext&, int, const std::string&) {
                                                                   return ui::SizedBox({});
                                                                 },
                                                             });
                                                           }})}}));
  ui::Offset a = rect("A").center();
  ui::Rect c = rect("C");
  t.down(a);
  t.moveTo(a + ui::Offset{20, 0});
  t.moveTo({c.left + 40, c.center().dy});  // past C's middle: after it
  t.pump();
  TheatreDragSession* session = theatre().dragSession();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->dropPosition(), (theatre::Position{theatre::Data::of(std::string("C")), Affinity::end}));
  // The insert line stands upright just after C (no spacing: 1 unit before C's right edge).
  auto line = t.findAll(ui::find::byWidgetPredicate("line", [](const ui::Widget& w) {
    auto* box = dynamic_cast<const ui::ContainerWidget*>(&w);
    // The insert line is recognised by its width of 2; the count checked below confirms that just
    // one box has it.
    return box && box->props.width == 2.0;
  }));
  ASSERT_EQ(line.size(), 1u);
  ui::Rect placed = t.getRect(ui::Finder{"", [e = line[0]](const ui::Element& x) { return &x == e; }});
  // The line is 2 wide and centred on C's right edge, hence 1 before it; 4 units are left free at
  // each end, which takes 8 off the height.
  EXPECT_EQ(placed, ui::Rect::fromLTWH(c.right - 1, c.top + 4, 2, c.height() - 8));
  t.up();
  pumpUntil(Phase::frame3);
  EXPECT_EQ(items(), "BCA");
  t.pump();
  // The hole left at A's old place closes there, to a line at its left edge.
  EXPECT_EQ(t.getRect(ui::find::byKey(ui::ValueKey("Animation-Drop-Dragging-Placeholder"))).width(), 60);
  // After 160 ms the movement is done, while the stage waits another 50 ms.
  t.pump(160ms);
  EXPECT_EQ(t.getRect(ui::find::byKey(ui::ValueKey("Animation-Drop-Dragging-Placeholder"))),
            ui::Rect::fromLTWH(0, 0, 0, kHeight));
  t.pump(50ms);
  t.pump();
  EXPECT_EQ(stage().phase(), Phase::none);
  EXPECT_EQ(overlay().entries().size(), 1u);
}

TEST_F(TheatreViewTest, AGridCellDroppedAfterAnotherMovesThereAndTheCellsBetweenSlide) {
  show(letters(6), {.layoutType = TheatreLayoutType::grid});
  ui::Offset a = rect("A").center();
  ui::Rect d = rect("D");  // second column of the second row
  t.down(a);
  t.moveTo(a + ui::Offset{20, 20});
  // Cells flow across, so the half is judged by x: 10 from the right edge is in the second half of
  // D.
  t.moveTo({d.right - 10, d.center().dy});
  t.pump();
  ASSERT_NE(theatre().dragSession(), nullptr);
  EXPECT_EQ(theatre().dragSession()->dropPosition(),
            (theatre::Position{theatre::Data::of(std::string("D")), Affinity::end}));
  t.up();
  pumpUntil(Phase::frame3);
  // A leaves index 0, B, C and D each move forward one place, and A takes index 3, where D was; E
  // and F do not move.
  EXPECT_EQ(items(), "BCDAEF");
  std::vector<std::string> shifted;
  for (const auto& s : stage().shiftedItems()) shifted.push_back(s.item->data.as<std::string>());
  EXPECT_EQ(shifted, (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_EQ(theatre().dragSession()->dropTargetRect(), d);  // A lands where D was
  t.pump(210ms);
  t.pump();
  EXPECT_EQ(stage().phase(), Phase::none);
  EXPECT_EQ(overlay().entries().size(), 1u);
}

TEST_F(TheatreViewTest, ARefusedDropLeavesNoOverlayBehind) {
  show(letters(4), {}, /*placeholder=*/true);
  ui::Offset a = rect("A").center();
  ui::Rect c = rect("C");
  t.down(a);
  t.moveTo(a + ui::Offset{0, 20});
  t.moveTo({c.center().dx, c.bottom - 5});
  t.pump();
  ASSERT_NE(theatre().dragSession(), nullptr);
  // The base entry and six that the drag has put in.
  EXPECT_EQ(overlay().entries().size(), 7u);
  EXPECT_TRUE(t.any(ui::find::byKey(ui::ValueKey("Drop-Dragging-Placeholder"))));
  controller->insert({"X"});  // pending until the next frame: the controller is immutable
  // The drop comes while the insert is pending and is refused. No stage animation follows that
  // could clean up later, so the session and its overlay entries must go at once.
  t.up();
  EXPECT_TRUE(logged("Ignore REORDER during immutable!"));
  EXPECT_EQ(theatre().dragSession(), nullptr);
  EXPECT_EQ(overlay().entries().size(), 1u);
  t.pumpAndSettle();
  EXPECT_FALSE(t.any(ui::find::byKey(ui::ValueKey("Animation-Drop-Dragging-Placeholder"))));
  // The refused reorder has left no trace: X is appended and A is still first.
  EXPECT_EQ(items(), "ABCDX");
}

// The geometry of the drop marks.

TEST(TheatreDragGeometry, AffinityThresholds) {
  // Vertical flow splits the height at 40 / 2 = 20, horizontal flow the width at 50. A tree splits
  // into quarter, half and quarter, at 10 and 30, and both limits belong to the center.
  const ui::Size box{100, 40};
  struct Case {
    bool tree;
    ui::Axis flow;
    double at;
    Affinity expected;
  };
  const Case cases[] = {
      {false, ui::Axis::vertical, 19.99, Affinity::start}, {false, ui::Axis::vertical, 20, Affinity::end},
      {false, ui::Axis::horizontal, 49.99, Affinity::start}, {false, ui::Axis::horizontal, 50, Affinity::end},
      {true, ui::Axis::vertical, 9.99, Affinity::start},    {true, ui::Axis::vertical, 10, Affinity::center},
      {true, ui::Axis::vertical, 30, Affinity::center},     {true, ui::Axis::vertical, 30.01, Affinity::end},
  };
  for (const auto& c : cases) {
    ui::Offset point = c.flow == ui::Axis::vertical ? ui::Offset{50, c.at} : ui::Offset{c.at, 20};
    EXPECT_EQ(TheatreDragSession::computeDropAffinity(c.tree, c.flow, point, box), c.expected) << c.tree << " " << c.at;
  }
}

TEST(TheatreDragGeometry, TheInsertLineStandsInTheGap) {
  // The line is 2 thick and centred in the gap. With a spacing of 8 the middle lies 4 outside the
  // cell: 100 - 4 - 1 = 95 before it, 180 + 4 - 1 = 183 after it. Without spacing it straddles the
  // edge: 50 - 1 = 49 at the top, 110 - 1 = 109 at the bottom.
  const ui::Rect cell = ui::Rect::fromLTWH(100, 50, 80, 60);
  EXPECT_EQ(TheatreDragSession::placeholderOrigin(ui::Axis::horizontal, 8, Affinity::start, cell), (ui::Offset{95, 50}));
  EXPECT_EQ(TheatreDragSession::placeholderOrigin(ui::Axis::horizontal, 8, Affinity::end, cell), (ui::Offset{183, 50}));
  EXPECT_EQ(TheatreDragSession::placeholderOrigin(ui::Axis::vertical, 0, Affinity::start, cell), (ui::Offset{100, 49}));
  EXPECT_EQ(TheatreDragSession::placeholderOrigin(ui::Axis::vertical, 0, Affinity::end, cell), (ui::Offset{100, 109}));
}

TEST(TheatreDragGeometry, TheArrowStaysInsideTheWindow) {
  using P = TheatreDragSession::ArrowPlacement;
  constexpr double pi = std::numbers::pi;
  const ui::Size window{400, 300};
  const ui::Rect row = ui::Rect::fromLTWH(0, 100, 150, 40);
  struct Case {
    ui::Axis flow;
    ui::Offset anchor;
    // An anchor point, an offset and an angle in radians, the last one optional.
    P expected;
  };
  const auto V = ui::Axis::vertical, H = ui::Axis::horizontal;
  // In vertical flow the arrow stands left of the anchor; at x 0 or 12 there is no room, and it
  // moves to the row's right edge at 150. In horizontal flow it stands above, and at y 0 or 12 it
  // moves to the bottom edge at 140. Near the ends of the window, such as y 295 or 5 of 300, it is
  // turned by a further 45 degrees.
  const Case cases[] = {
      {V, {50, 295}, {{50, 295}, {-26, -12}, -pi / 4}},
      {V, {50, 100}, {{50, 100}, {-24, 12}, -pi / 2}},
      {V, {50, 5}, {{50, 5}, {-12, 24}, -3 * pi / 4}},
      {V, {0, 290}, {{150, 290}, {14, -26}, pi / 4}},
      {V, {12, 100}, {{150, 100}, {24, -12}, pi / 2}},
      {V, {0, 12}, {{150, 12}, {28.8, 12}, 3 * pi / 4}},
      {H, {395, 100}, {{395, 100}, {-26, -12}, -pi / 4}},
      {H, {200, 100}, {{200, 100}, {-12, -24}, std::nullopt}},
      {H, {5, 100}, {{5, 100}, {14, -26}, pi / 4}},
      {H, {390, 0}, {{390, 140}, {-12, 24}, -3 * pi / 4}},
      {H, {200, 12}, {{200, 140}, {12, 24}, pi}},
      {H, {12, 0}, {{12, 140}, {28.8, 12}, 3 * pi / 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TheatreDragSession::arrowPlacement(c.flow, c.anchor, row, window), c.expected)
        << (c.flow == V ? "vertical " : "horizontal ") << c.anchor.dx << "," << c.anchor.dy;
  }
}

TEST(TheatreDragGeometry, TheHoleClosesAtTheOldPlace) {
  // The neighbours slide in from the side of the new place, so the hole shrinks to the opposite
  // edge: moved from 100 to 260 it ends at 100, moved to 20 it ends at 100 + 80 = 180. The row
  // below, at 40 to 80, ends at 40 or 80 in the same way.
  const ui::Rect old = ui::Rect::fromLTWH(100, 0, 80, 30);
  EXPECT_EQ(TheatreDragSession::placeholderEndRect(ui::Axis::horizontal, old, ui::Rect::fromLTWH(260, 0, 80, 30)),
            ui::Rect::fromLTWH(100, 0, 0, 30));
  EXPECT_EQ(TheatreDragSession::placeholderEndRect(ui::Axis::horizontal, old, ui::Rect::fromLTWH(20, 0, 80, 30)),
            ui::Rect::fromLTWH(180, 0, 0, 30));
  const ui::Rect row = ui::Rect::fromLTWH(0, 40, 200, 40);
  EXPECT_EQ(TheatreDragSession::placeholderEndRect(ui::Axis::vertical, row, ui::Rect::fromLTWH(0, 120, 200, 40)),
            ui::Rect::fromLTWH(0, 40, 200, 0));
  EXPECT_EQ(TheatreDragSession::placeholderEndRect(ui::Axis::vertical, row, ui::Rect::fromLTWH(0, 0, 200, 40)),
            ui::Rect::fromLTWH(0, 80, 200, 0));
}

// What a drag looks like, for review: the translucent image under the pointer, the insert line
// and the arrow.

TEST_F(TheatreViewTest, ADragInProgressRendersItsFeedbackLineAndArrow) {
  // Six rows of 40 end at 240, which leaves bare background for the pixel comparison at y 290.
  show(letters(6));
  ui::Offset b = rect("B").center();
  ui::Rect d = rect("D");
  t.down(b);
  t.moveTo(b + ui::Offset{0, 20});
  // 5 above D's bottom edge is its lower half, so the drop position is after D.
  t.moveTo({d.center().dx + 20, d.bottom - 5});
  t.pump();
  // The picture goes to the test's temporary directory unless the environment variable names
  // another path.
  auto path = std::filesystem::path(::testing::TempDir()) / "theatre_drag.png";
  if (const char* out = std::getenv("VELLORA_THEATRE_DRAG_PNG")) path = out;
  t.renderToPng(path);
  ui::Image png = ui::Image::fromPngFile(path);
  ASSERT_TRUE(png);
  const ui::Color line = toggleableActiveColor(Theme::of(theatre().context()));
  // The insert line lies in the gap after D, from 4 units in.
  EXPECT_EQ(png.pixel(int(kInset) + 10, int(d.bottom)), line);
  // The line starts at 30 + 4 = 34: x 40 is on it, x 32 is not yet.
  EXPECT_NE(png.pixel(int(kInset) + 2, int(d.bottom)), line);
  // The dragged row's own place is empty: the feedback is drawn at the pointer instead.
  EXPECT_EQ(png.pixel(int(kInset) + 100, int(rect("B").center().dy)), png.pixel(int(kInset) + 100, 290));
  // The arrow is drawn left of the line's start, in the line's colour.
  int arrow = 0;
  // Searches the strip left of the view, 30 units above and below the line. A minimum count is
  // enough, as edge pixels may be blended with other colours.
  for (int x = 0; x < int(kInset); ++x)
    for (int y = int(d.bottom) - 30; y < int(d.bottom) + 30; ++y)
      if (png.pixel(x, y) == line) ++arrow;
  EXPECT_GT(arrow, 10);
  // Let go and play out, so that the tree is not torn down in the middle of a drag.
  t.up();
  t.pumpAndSettle();
}

}  // namespace
}  // namespace vellora::testing
