/*
 * Sends a list of rows to an item by index and checks where rows land, which of the list's two
 * copies is shown, and what the list reports and saves. show() mounts the list or updates the
 * mounted one; scrollTo() starts a move through the controller, after which the tests pump time by
 * hand and read the state, the reported positions or the rows' tops. A timed move to a row already
 * laid out animates the shown copy, while a farther one fades in a second copy built around the
 * target. Offset 0 is the target's top edge.
 */
#include "app/controls/positioned_list.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"

namespace vellora {

// gtest finds this by argument-dependent lookup in ItemPosition's namespace; inside the anonymous
// namespace below, that lookup would miss it.
void PrintTo(const ItemPosition& p, std::ostream* out) { *out << p.toString(); }

namespace {

using namespace std::chrono_literals;
using State = ScrollablePositionedListState;

constexpr double kView = 300;  // the view's height
// Six rows fill the view exactly, so a row spans 50 / 300 = 1/6 in the reported edges.
constexpr double kRow = 50;

// A list of rows keyed by their index in a 200 x 300 view, under a page storage.
class PositionedListTest : public ::testing::Test {
protected:
  // Calling this again while the list is mounted updates the same list and keeps its state. A test
  // that needs a fresh start first pumps a bare SizedBox to unmount it.
  void show(int count, int initialIndex = 0, std::function<double(int)> height = nullptr, std::string storageId = "") {
    if (!height) height = [](int) { return kRow; };
    t.pumpWidget(ui::make<ui::PageStorage>(
        &bucket, ui::Align({.alignment = ui::Alignment::topLeft(),
                            .child = ui::SizedBox({.width = 200,
                                                   .height = kView,
                                                   .child = ui::make<ScrollablePositionedList>(ScrollablePositionedListProps{
                                                       .itemCount = count,
                                                       .itemBuilder = [height](ui::BuildContext&, int i) {
                                                         return ui::SizedBox({.height = height(i), .key = ui::ValueKey(i)});
                                                       },
                                                       .itemScrollController = attached,
                                                       .itemPositionsListener = listener.get(),
                                                       .initialScrollIndex = initialIndex,
                                                       .estimatedItemExtent = kRow,
                                                       .storageId = storageId})})})));
    t.pump();
  }
  // The reference holds only while the list stays mounted; fetch it again after a remount.
  State& state() { return t.state<State>(ui::find::byType<ScrollablePositionedList>()); }
  const std::vector<ItemPosition>& positions() { return listener->itemPositions().value(); }
  std::vector<int> indices() {
    std::vector<int> out;
    for (const ItemPosition& p : positions()) out.push_back(p.index);
    return out;
  }
  // The list sits in the window's top left corner, so this is also the distance from the view's
  // top edge: 0 for a row at the top, negative for one above it.
  double top(int index) { return t.getTopLeft(ui::find::byKey(ui::ValueKey(index))).dy; }
  // The two copies are told apart by their keys: one is mounted at rest, both during a far jump.
  int copies() {
    return int(t.any(ui::find::byKey(ui::ValueKey("Ping")))) + int(t.any(ui::find::byKey(ui::ValueKey("Pong"))));
  }
  // Drops the future and pumps one frame to get the move going; tests that check completion call
  // the controller themselves.
  void scrollTo(int index, ui::Duration duration) {
    ui::unawaited(controller.scrollTo(index, duration));
    t.pump();
  }

  ui::WidgetTester t{{.size = {200, kView}}};
  // Lives in the fixture rather than the tree, so a saved position survives unmounting the list.
  ui::PageStorageBucket bucket;
  ItemScrollController controller;
  // The controller show() hands to the list; pointing it elsewhere before the next show() swaps
  // controllers on the mounted list.
  ItemScrollController* attached = &controller;
  std::unique_ptr<ItemPositionsListener> listener = ItemPositionsListener::create();
};

TEST_F(PositionedListTest, ValueFormHashAndEquality) {
  ItemPosition p{3, 0.25, 0.5};
  EXPECT_EQ(p.toString(), "ItemPosition(index: 3, itemLeadingEdge: 0.25, itemTrailingEdge: 0.5)");
  // A whole number keeps its ".0", and a negative edge is valid: the item starts above the view.
  EXPECT_EQ((ItemPosition{7, -1, 1.0 / 3}).toString(),
            "ItemPosition(index: 7, itemLeadingEdge: -1.0, itemTrailingEdge: 0.3333333333333333)");
  EXPECT_EQ(p, (ItemPosition{3, 0.25, 0.5}));
  EXPECT_NE(p, (ItemPosition{3, 0.25, 0.75}));
  EXPECT_EQ(p.hash(), (ItemPosition{3, 0.25, 0.5}).hash());
  EXPECT_NE(p.hash(), (ItemPosition{4, 0.25, 0.5}).hash());
}

TEST_F(PositionedListTest, ReportsTheVisibleItemsEdges) {
  show(100);
  ASSERT_FALSE(positions().empty());
  EXPECT_EQ(positions().front(), (ItemPosition{0, 0, kRow / kView}));
  // Item 6 starts at 300 px, exactly at the view's end, and is not reported.
  EXPECT_EQ(indices(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // Two rows down: the item half a view below the top starts at 0.5.
  state().shownList().scrollController.jumpTo(2 * kRow);
  t.pump();
  bool found = false;
  for (const ItemPosition& p : positions()) {
    if (p.index == 5) {
      EXPECT_DOUBLE_EQ(p.leadingEdge, 0.5);
      found = true;
    }
    // Both bounds are strict. After the jump of 100 px item 1 ends exactly at 0 and item 8 starts
    // exactly at 1, so neither is listed.
    EXPECT_LT(p.leadingEdge, 1);
    EXPECT_GT(p.trailingEdge, 0);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(positions().front(), (ItemPosition{2, 0, kRow / kView}));
}

TEST_F(PositionedListTest, NearScrollAnimatesTheShownCopyWithoutTransition) {
  show(100);
  // Item 15 lies below the view but within the cache extent of two view heights.
  for (int index : {3, 15, 10}) {
    SCOPED_TRACE(index);
    scrollTo(index, 300ms);
    EXPECT_FALSE(state().transitioning());
    EXPECT_EQ(copies(), 1);
    // Halfway through the 300 ms there must still be no second copy.
    t.pump(150ms);
    EXPECT_FALSE(state().transitioning());
    // Brings the total to 350 ms, past the end of the animation.
    t.pump(200ms);
    t.pump();
    EXPECT_DOUBLE_EQ(top(index), 0);
    EXPECT_EQ(positions().front(), (ItemPosition{index, 0, kRow / kView}));
    // The copy shown at the start is still the shown one; only a far jump swaps the two.
    EXPECT_EQ(state().shownList().key, ui::ValueKey("Ping"));
  }
}

TEST_F(PositionedListTest, FarScrollCrossFadesTwoCopies) {
  show(100);
  scrollTo(80, 1000ms);
  EXPECT_TRUE(state().transitioning());
  EXPECT_EQ(copies(), 2);
  EXPECT_EQ(state().incomingList().target, 80);
  t.pump();
  // Constant 0 for the first 40 %, linear to 1 over the next 20 %, then 1.
  std::vector<std::pair<int, double>> course{{200, 0}, {200, 0}, {100, 0.5}, {100, 1}, {300, 1}};
  // The steps add up to 200, 400, 500, 600 and 900 ms. At 500 ms the linear part gives (0.5 - 0.4)
  // / 0.2 = 0.5.
  double elapsed = 0;
  for (auto [step, expected] : course) {
    t.pump(std::chrono::milliseconds(step));
    elapsed += step;
    SCOPED_TRACE(elapsed);
    ASSERT_TRUE(state().transitioning());
    // On the linear part 0.03 is 6 ms of the 200 ms ramp, so the tolerance forgives only a small
    // shift in time.
    EXPECT_NEAR(state().opacity(), expected, 0.03);
  }
  // 900 + 200 ms passes the end at 1000 ms; the copies then swap roles, and Pong, built around
  // item 80, becomes the shown one.
  t.pump(200ms);
  t.pump();
  EXPECT_FALSE(state().transitioning());
  EXPECT_EQ(copies(), 1);
  EXPECT_EQ(state().shownList().key, ui::ValueKey("Pong"));
  EXPECT_EQ(state().shownList().target, 80);
  EXPECT_DOUBLE_EQ(top(80), 0);
  EXPECT_EQ(positions().front(), (ItemPosition{80, 0, kRow / kView}));
  // Items between were never built.
  EXPECT_FALSE(t.any(ui::find::byKey(ui::ValueKey(40))));
}

TEST_F(PositionedListTest, PanDownKeepsTheIncomingCopyOnlyPastHalfTheFade) {
  struct Case {
    int at;  // ms into a 1000 ms jump
    bool keepsIncoming;
  };
  // At 450 ms the opacity is (0.45 - 0.4) / 0.2 = 0.25, so the old copy at item 0 stays; at 560 ms
  // it is 0.8, so the incoming one at item 80 is kept.
  for (Case c : {Case{450, false}, Case{560, true}}) {
    SCOPED_TRACE(c.at);
    show(100);
    scrollTo(80, 1000ms);
    t.pump();
    t.pump(std::chrono::milliseconds(c.at));
    ASSERT_TRUE(state().transitioning());
    t.down({100, 100});
    t.up();
    t.pump();
    EXPECT_FALSE(state().transitioning());
    EXPECT_EQ(copies(), 1);
    EXPECT_EQ(state().shownList().target, c.keepsIncoming ? 80 : 0);
    // Nothing moves after the cancel.
    double before = state().shownList().scrollController.offset();
    t.pump(600ms);
    EXPECT_EQ(state().shownList().scrollController.offset(), before);
    EXPECT_EQ(positions().empty(), false);
    // Unmounts the list so that the next case starts again at item 0 instead of continuing from
    // the copy kept here.
    t.pumpWidget(ui::SizedBox({}));
  }
}

TEST_F(PositionedListTest, RowsOfVaryingHeightsLandExactly) {
  // Heights run 20, 35, 50, 65, 80 and repeat, so most rows differ from the estimated 50 and a
  // landing computed from the estimate would be off.
  auto height = [](int i) { return 20.0 + (i % 5) * 15; };
  show(200, 0, height);
  scrollTo(150, 400ms);  // far: only rows around 150 are ever built
  EXPECT_TRUE(state().transitioning());
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(top(150), 0);
  EXPECT_FALSE(t.any(ui::find::byKey(ui::ValueKey(100))));
  // Rows 150 to 157 add up to 355 px, which puts item 158 below the 300 px view but inside the
  // cache extent.
  scrollTo(158, 300ms);  // near: laid out below the view
  EXPECT_FALSE(state().transitioning());
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(top(158), 0);
  EXPECT_EQ(positions().front(), (ItemPosition{158, 0, height(158) / kView}));
  EXPECT_DOUBLE_EQ(top(157), -height(157));
}

TEST_F(PositionedListTest, NewScrollDuringATransitionCancelsIt) {
  show(100);
  scrollTo(80, 1000ms);
  // At 100 of 1000 ms the incoming copy is still fully transparent, so cancelling keeps the old
  // one.
  t.pump(100ms);
  scrollTo(20, 400ms);  // the old copy stays; 20 is far from it too
  t.pump();
  EXPECT_TRUE(state().transitioning());
  EXPECT_EQ(state().incomingList().target, 20);
  t.pumpAndSettle();
  EXPECT_FALSE(state().transitioning());
  EXPECT_EQ(positions().front().index, 20);
}

TEST_F(PositionedListTest, ScrollsCompleteHoweverTheyEnd) {
  show(100);
  ui::Future<void> near = controller.scrollTo(4, 200ms);
  t.pumpAndSettle();
  EXPECT_TRUE(near.isCompleted());
  ui::Future<void> far = controller.scrollTo(90, 400ms);
  t.pump();
  t.pump(100ms);
  // Guards against a future that completes when the jump starts rather than when it ends.
  EXPECT_FALSE(far.isCompleted());
  t.pumpAndSettle();
  EXPECT_TRUE(far.isCompleted());
  ui::Future<void> cancelled = controller.scrollTo(10, 400ms);
  t.pump();
  t.pump(100ms);
  // A touch ends the jump early, and the caller's future must complete all the same, or whoever
  // awaits it would hang.
  t.down({100, 100});
  t.up();
  t.pump();
  EXPECT_TRUE(cancelled.isCompleted());
}

TEST_F(PositionedListTest, OnlyTheIncomingCopysScrollingIsHeardDuringAFarJump) {
  std::vector<double> heard;  // the offsets reported above the list
  show(100);
  // The root widget differs from the one show() pumps, so a new list is mounted here, starting at
  // item 0, and the controller moves over to it.
  t.pumpWidget(ui::make<ui::NotificationListener<ui::ScrollUpdateNotification>>(
      ui::NotificationListenerProps<ui::ScrollUpdateNotification>{
          .onNotification = [&](const ui::ScrollUpdateNotification& n) {
            heard.push_back(n.metrics.pixels);
            return false;
          },
          .child = ui::SizedBox({.width = 200,
                                 .height = kView,
                                 .child = ui::make<ScrollablePositionedList>(ScrollablePositionedListProps{
                                     .itemCount = 100,
                                     .itemBuilder = [](ui::BuildContext&, int i) {
                                       return ui::SizedBox({.height = kRow, .key = ui::ValueKey(i)});
                                     },
                                     .itemScrollController = &controller})})}));
  t.pump();
  scrollTo(80, 400ms);  // the shown copy glides down (positive offsets), the incoming one up to 0
  t.pumpAndSettle();
  ASSERT_FALSE(heard.empty());
  // The sign tells the copies apart: a positive offset could only come from the outgoing copy,
  // whose scrolling must stay unheard.
  for (double pixels : heard) EXPECT_LE(pixels, 0);
  // Once it is over, the copy shown now is heard again.
  heard.clear();
  // The new shown copy rests at offset 0, so this jump must be heard exactly once, as 50.
  state().shownList().scrollController.jumpTo(kRow);
  t.pump();
  EXPECT_EQ(heard, (std::vector<double>{kRow}));
}

TEST_F(PositionedListTest, TheControllerFollowsTheConfiguration) {
  show(100);
  EXPECT_TRUE(controller.isAttached());
  ItemScrollController other;
  attached = &other;
  show(100);  // the same list, another controller
  // Rebuilding with another controller must release the old one, or it would go on claiming a list
  // it no longer drives.
  EXPECT_FALSE(controller.isAttached());
  EXPECT_TRUE(other.isAttached());
  t.pumpWidget(ui::SizedBox({}));
  EXPECT_FALSE(other.isAttached());
}

TEST_F(PositionedListTest, ScrollsWithoutDurationJump) {
  show(100);
  // Covers a near target and two far ones, down and up; none may leave a transition running.
  for (int index : {3, 70, 10}) {
    SCOPED_TRACE(index);
    scrollTo(index, 0ms);
    t.pumpAndSettle();
    EXPECT_FALSE(state().transitioning());
    EXPECT_EQ(positions().front(), (ItemPosition{index, 0, kRow / kView}));
  }
}

TEST_F(PositionedListTest, NoItems) {
  show(0);
  EXPECT_TRUE(positions().empty());
  EXPECT_EQ(copies(), 1);
  // With no rows there is nothing to scroll to, but the call must still be accepted and leave no
  // transition behind.
  scrollTo(5, 300ms);
  t.pump(400ms);
  EXPECT_FALSE(state().transitioning());
  EXPECT_TRUE(positions().empty());
}

TEST_F(PositionedListTest, LaysOutBeforeTheTargetUpwardAndAfterItDownward) {
  show(100, 50);
  EXPECT_EQ(top(50), 0);
  // Both loops walk outward from the target and compare each row with its inner neighbour, so a
  // gap or overlap shows up at the row where it starts.
  for (int i = 49; i >= 40; --i) EXPECT_EQ(top(i), top(i + 1) - kRow) << i;
  for (int i = 51; i <= 60; ++i) EXPECT_EQ(top(i), top(i - 1) + kRow) << i;
  const ui::ScrollPosition& position = state().shownList().scrollController.position();
  // Because offset 0 belongs to item 50, the range runs from -2500 to 50 * 50 - 300 = 2200 instead
  // of starting at 0.
  EXPECT_EQ(position.pixels(), 0);
  EXPECT_EQ(position.minScrollExtent(), -50 * kRow);       // items 49 .. 0 above
  EXPECT_EQ(position.maxScrollExtent(), 50 * kRow - kView);  // items 50 .. 99 from the top
  EXPECT_EQ(positions().front(), (ItemPosition{50, 0, kRow / kView}));
}

TEST_F(PositionedListTest, ScrollingPastTheEndReachesTheLastItem) {
  show(100);
  scrollTo(500, 300ms);
  t.pumpAndSettle();
  EXPECT_FALSE(state().transitioning());
  // Index 500 is clamped to 99. That row ends at the view's bottom edge instead of reaching the
  // top, since no rows follow to fill the space.
  EXPECT_EQ(state().shownList().target, 99);
  EXPECT_EQ(positions().back(), (ItemPosition{99, 1 - kRow / kView, 1}));  // no space left below it
  EXPECT_TRUE(t.any(ui::find::byKey(ui::ValueKey(99))));
}

TEST_F(PositionedListTest, ShrinkingCountClampsTheTargets) {
  show(100, 80);
  EXPECT_EQ(state().shownList().target, 80);
  // Updates the mounted list, whose target 80 no longer exists among 30 items and moves to the
  // last, 29.
  show(30, 80);
  EXPECT_EQ(state().shownList().target, 29);
  EXPECT_EQ(positions().back(), (ItemPosition{29, 1 - kRow / kView, 1}));  // the last item fills the view's end
  show(0, 80);
  // An empty list clamps to 0, not to count - 1 = -1, and the hidden copy is clamped along with
  // the shown one.
  EXPECT_EQ(state().shownList().target, 0);
  EXPECT_EQ(state().incomingList().target, 0);
}

TEST_F(PositionedListTest, InitialIndexPastTheEndStartsAtTheLastItem) {
  show(10, 40);
  EXPECT_EQ(state().shownList().target, 9);
}

TEST_F(PositionedListTest, SavedPositionPrefersTheLaterOfEqualLeadingEdges) {
  // Items 0 and 1 take no room: all three start at the top.
  show(20, 0, [](int i) { return i < 2 ? 0.0 : kRow; }, "thumbnails");
  // The position is stored without any scrolling. Of items 0, 1 and 2, all with leading edge 0,
  // the last wins, which is the first one that takes up room.
  auto saved = bucket.read<ItemPosition>("thumbnails");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->index, 2);
  EXPECT_EQ(saved->leadingEdge, 0);
}

TEST_F(PositionedListTest, RestoresThePositionFromPageStorage) {
  show(100, 0, nullptr, "annotations");
  scrollTo(60, 300ms);
  t.pumpAndSettle();
  // Half a row is 25 px, so item 60 now starts at -25 / 300 of the view; restoring has to bring
  // back this remainder as well as the index.
  state().shownList().scrollController.jumpTo(state().shownList().scrollController.offset() + kRow / 2);
  t.pump();
  ASSERT_EQ(positions().front().index, 60);
  EXPECT_DOUBLE_EQ(positions().front().leadingEdge, -kRow / 2 / kView);
  t.pumpWidget(ui::SizedBox({}));
  EXPECT_FALSE(controller.isAttached());
  // The initial index 0 passed here loses to the position stored under the same id.
  show(100, 0, nullptr, "annotations");
  EXPECT_TRUE(controller.isAttached());
  EXPECT_EQ(state().shownList().target, 60);
  EXPECT_DOUBLE_EQ(top(60), -kRow / 2);
  EXPECT_EQ(positions().front(), (ItemPosition{60, -kRow / 2 / kView, kRow / 2 / kView}));
}

TEST_F(PositionedListTest, DetachedControllerIsAProgrammingError) {
  // Never given to a list, so isAttached() is false and scrollTo throws; callers that may run
  // before the list is mounted have to check first.
  ItemScrollController detached;
  EXPECT_FALSE(detached.isAttached());
  EXPECT_THROW(ui::unawaited(detached.scrollTo(1, 100ms)), ui::StateError);
}

}  // namespace
}  // namespace vellora
