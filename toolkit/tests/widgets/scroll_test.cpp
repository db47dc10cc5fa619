/*
 * Checks the offsets, extents and built items of the scrolling widgets against numbers that follow
 * from small fixed sizes. A test lays out a view in a tester of known size, moves it through its
 * controller or position, and reads back the offset or the place of a widget. The offset changes
 * at once with a jump, but widgets move and items are built only in the next pump(). Animations
 * run on the tester's virtual time, so a pump of a given length lands on an exact point of the
 * curve.
 */
#include <gtest/gtest.h>

#include <set>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/text.h"

namespace ui {
namespace {

WidgetRef tall(double height, Key key = {}) { return SizedBox({.height = height, .key = key}); }

TEST(ScrollView, ExtentsJumpAndClamping) {
  ScrollController c;
  WidgetTester t({.size = {200, 100}});
  t.pumpWidget(SingleChildScrollView({.controller = &c, .child = tall(250)}));
  auto& p = c.position();
  EXPECT_EQ(p.viewportDimension(), 100);
  EXPECT_EQ(p.minScrollExtent(), 0);
  // The range is the content less the view: 250 - 100.
  EXPECT_EQ(p.maxScrollExtent(), 150);
  c.jumpTo(60);
  t.pump();
  EXPECT_EQ(c.offset(), 60);
  EXPECT_EQ(t.getTopLeft(find::byType<ConstrainedBoxWidget>()).dy, -60);
  c.jumpTo(1000);
  EXPECT_EQ(c.offset(), 150);
  // The result is the part of the delta that was used: from 150, -30 fits whole, but of -500 only
  // the 120 left above is taken.
  EXPECT_EQ(p.pointerScroll(-30), -30);
  EXPECT_EQ(p.pointerScroll(-500), -120);
  EXPECT_EQ(c.offset(), 0);
  // Setting pixels without notifying moves nothing until the next layout reads it.
  int heard = 0;
  // The address of heard names the listener, and removeListener needs the same one. It is removed
  // before the end because heard is destroyed before the controller.
  c.addListener(&heard, [&] { ++heard; });
  p.correctPixels(40);
  EXPECT_EQ(heard, 0);
  p.setPixels(50);
  EXPECT_EQ(heard, 1);
  c.removeListener(&heard);
}

TEST(ScrollView, ContentThatShrinksPullsTheOffsetBack) {
  ScrollController c;
  WidgetTester t({.size = {200, 100}});
  t.pumpWidget(SingleChildScrollView({.controller = &c, .child = tall(400)}));
  c.jumpTo(300);
  // The layout in this pump cuts the range to 150 - 100 = 50, and the old offset of 300 is pulled
  // back to it without another jump.
  t.pumpWidget(SingleChildScrollView({.controller = &c, .child = tall(150)}));
  EXPECT_EQ(c.position().maxScrollExtent(), 50);
  EXPECT_EQ(c.offset(), 50);
}

TEST(ScrollView, AnimateToRunsOverVirtualTimeAndCompletes) {
  ScrollController c;
  WidgetTester t({.size = {200, 100}});
  t.pumpWidget(SingleChildScrollView({.controller = &c, .child = tall(1000)}));
  Future<void> done = c.animateTo(400, 200ms, Curves::linear);
  // The first frame only starts the animation's clock. Without it the next 100 ms would not be
  // half of the 200 ms, and the offset not half of 400.
  t.pump();
  t.pump(100ms);
  EXPECT_NEAR(c.offset(), 200, 1e-9);
  EXPECT_FALSE(done.isCompleted());
  t.pump(100ms);
  EXPECT_EQ(c.offset(), 400);
  EXPECT_TRUE(done.isCompleted());
  // A jump during an animation ends it there.
  (void)c.animateTo(0, 200ms);
  t.pump();
  t.pump(50ms);
  c.jumpTo(10);
  // Long enough for the stopped animation to have reached 0, had it still been running.
  t.pump(200ms);
  EXPECT_EQ(c.offset(), 10);
}

TEST(ScrollView, NotificationsCarryMetricsAndDelta) {
  ScrollController c;
  WidgetTester t({.size = {200, 100}});
  std::vector<double> deltas;
  std::vector<double> maxima;
  t.pumpWidget(make<NotificationListener<ScrollNotification>>(NotificationListenerProps<ScrollNotification>{.onNotification = [&](const ScrollNotification& n) {
                                                           if (auto* u = dynamic_cast<const ScrollUpdateNotification*>(&n))
                                                             deltas.push_back(u->scrollDelta);
                                                           else if (dynamic_cast<const ScrollMetricsNotification*>(&n))
                                                             maxima.push_back(n.metrics.maxScrollExtent);
                                                           return false;
                                                         },
                                                         .child = SingleChildScrollView({.controller = &c, .child = tall(300)})}));
  // The first layout alone reports the metrics, with a maximum of 300 - 100.
  EXPECT_EQ(maxima, (std::vector<double>{200}));
  c.jumpTo(30);
  c.jumpTo(10);
  // Each delta is the new offset less the old one, 30 - 0 and then 10 - 30, and is heard during
  // the jump, with no pump between.
  EXPECT_EQ(deltas, (std::vector<double>{30, -20}));
}

TEST(ListView, BuildsOnlyTheItemsInViewAndTheCache) {
  ScrollController c;
  WidgetTester t({.size = {200, 100}});
  std::set<int> built;
  auto list = [&](double cache) {
    return ListView({.controller = &c,
                     .itemCount = 1000,
                     .itemExtent = 20,
                     .cacheExtent = cache,
                     .itemBuilder = [&](BuildContext&, int i) {
                       built.insert(i);
                       return Text("item " + std::to_string(i));
                     }});
  };
  t.pumpWidget(list(0));
  // Five items of 20 fill the 100 exactly; item 5 starts on the lower edge and is not built.
  EXPECT_EQ(built, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(c.position().maxScrollExtent(), 1000 * 20 - 100);
  built.clear();
  c.jumpTo(1010);  // items 50 (half hidden) to 55
  t.pump();
  EXPECT_EQ(built, (std::set<int>{50, 51, 52, 53, 54, 55}));
  // Items that left the view are gone from the tree, not just out of sight.
  EXPECT_EQ(t.findAll(find::textContaining("item ")).size(), 6u);
  EXPECT_EQ(t.getTopLeft(find::text("item 51")).dy, 10);
  built.clear();
  // The cache widens the span from 1010..1110 to 970..1150, and 970 / 20 = 48.5 and 1150 / 20 =
  // 57.5 give the first and last item.
  t.pumpWidget(list(40));  // two more on each side
  EXPECT_EQ(*built.begin(), 48);
  EXPECT_EQ(*built.rbegin(), 57);
}

TEST(GridView, MaxCrossAxisExtentSetsTheColumnsAndReportsTheBuiltRange) {
  ScrollController c;
  WidgetTester t({.size = {250, 100}});
  // No built range can be {-1, -1}, so the first check also shows that the callback ran.
  std::pair<int, int> range{-1, -1};
  t.pumpWidget(GridView({.controller = &c,
                         .itemCount = 100,
                         .maxCrossAxisExtent = 100,  // 250 wide: 3 columns of 83.3
                         .mainAxisExtent = 50,
                         .cacheExtent = 0,
                         .itemBuilder = [](BuildContext&, int i) { return Text(std::to_string(i)); },
                         .onBuiltRange = [&](int first, int last) { range = {first, last}; }}));
  // Two rows of 50 fit, with three items each. Item 4 is then the middle one of the second row,
  // one column width from the left.
  EXPECT_EQ(range, (std::pair{0, 5}));
  EXPECT_NEAR(t.getTopLeft(find::text("4")).dx, 250.0 / 3, 1e-9);
  // The view covers 125 to 225, from the middle of row 2 to the middle of row 4, so items 2 * 3 =
  // 6 to 4 * 3 + 2 = 14.
  c.jumpTo(125);  // rows 2..4
  t.pump();
  EXPECT_EQ(range, (std::pair{6, 14}));
  // 100 items in threes need 34 rows, the last holding a single item.
  EXPECT_EQ(c.position().maxScrollExtent(), 34 * 50 - 100);
}

TEST(PageView, JumpsAndAnimatesToPagesAndKeepsThemAlive) {
  PageController pc(1);
  WidgetTester t({.size = {300, 100}});
  t.pumpWidget(PageView({.controller = &pc,
                         .itemCount = 4,
                         .itemBuilder = [](BuildContext&, int i) { return Text("page " + std::to_string(i)); },
                         .keepAlive = true}));
  EXPECT_EQ(pc.page(), 1);
  EXPECT_EQ(t.getTopLeft(find::text("page 1")).dx, 0);
  EXPECT_FALSE(t.any(find::text("page 3")));  // built when first shown
  pc.jumpToPage(3);
  t.pump();
  EXPECT_EQ(t.getTopLeft(find::text("page 3")).dx, 0);
  EXPECT_TRUE(t.any(find::text("page 1")));  // and kept once built
  Future<void> done = pc.animateToPage(0, 300ms, Curves::linear);
  t.pump();
  t.pump(100ms);
  // Three pages in 300 ms is one page every 100 ms, so the way from 3 to 0 is at 2 by now.
  EXPECT_NEAR(pc.page(), 2, 1e-9);
  t.pump(200ms);
  EXPECT_TRUE(done.isCompleted());
  EXPECT_EQ(pc.page(), 0);
}

TEST(Scrollable, RevealOffsetOfADescendant) {
  ScrollController c;
  WidgetTester t({.size = {200, 100}});
  GlobalKey target;
  t.pumpWidget(SingleChildScrollView({.controller = &c,
                                      .child = Column({.children = {tall(300), SizedBox({.height = 40, .key = target}), tall(300)}})}));
  auto* render = dynamic_cast<RenderScrollViewport*>(t.element(find::byType<ScrollViewportWidget>()).findRenderObject());
  ASSERT_NE(render, nullptr);
  RenderBox& box = *target.renderBox();
  // The second argument places the target in the view: 0 puts its top at the view's top, 1 its
  // bottom at the view's bottom. The view has 100 - 40 = 60 to spare, so the offset is 300 less
  // that share of 60.
  EXPECT_EQ(render->getOffsetToReveal(box, 0), 300);
  EXPECT_EQ(render->getOffsetToReveal(box, 1), 300 - 60);
  EXPECT_EQ(render->getOffsetToReveal(box, 0.5), 300 - 30);
  c.jumpTo(100);
  t.pump();
  EXPECT_EQ(render->getOffsetToReveal(box, 0), 300);  // independent of the current offset
  (void)Scrollable::ensureVisible(*target.currentElement(), 1);
  t.pump();
  EXPECT_EQ(c.offset(), 240);
  // The target ends at 340 in the content, which is 100 in the view at offset 240.
  EXPECT_EQ(t.getRect(find::byKey(target)).bottom, 100);
}

TEST(PageStorage, OffsetSurvivesRecreatingTheView) {
  PageStorageBucket bucket;
  ScrollController first, second;
  WidgetTester t({.size = {200, 100}});
  auto view = [&](ScrollController* c, Key key) {
    // Both views share the bucket and the storageId and differ in key and controller, so only the
    // bucket can carry the offset across.
    return make<PageStorage>(&bucket, SingleChildScrollView({.controller = c, .storageId = "list", .child = tall(500), .key = key}));
  };
  t.pumpWidget(view(&first, ValueKey(1)));
  first.jumpTo(120);
  t.pumpWidget(view(&second, ValueKey(2)));  // a new key: a new state
  EXPECT_EQ(second.offset(), 120);
}

TEST(Scrollbar, ThumbFollowsTheNearestViewAndHidesWhenAllFits) {
  ScrollController outer, inner;
  WidgetTester t({.size = {200, 100}});
  auto tree = [&](double innerHeight) {
    return make<Scrollbar>(ScrollbarProps{
        .child = SingleChildScrollView({.controller = &outer,
                                        .child = Column({.children = {SizedBox({.height = 50,
                                                                                .child = SingleChildScrollView(
                                                                                    {.controller = &inner, .child = tall(innerHeight)})}),
                                                                      tall(350)}})})});
  };
  t.pumpWidget(tree(500));
  t.pump();
  // The thumb is the only decorated box in these trees, so its type is enough to find it.
  auto thumbRect = [&] { return t.getRect(find::byType<DecoratedBoxWidget>()); };
  // 400 of content in 100: a quarter-length thumb at the top.
  EXPECT_EQ(thumbRect(), Rect::fromLTWH(194, 0, 6, 25));
  outer.jumpTo(150);
  t.pump();
  // 150 is half of the 300 range, so the thumb is half way along the 100 - 25 = 75 it can travel.
  EXPECT_EQ(thumbRect(), Rect::fromLTWH(194, 37.5, 6, 25));
  inner.jumpTo(200);  // a nested view does not move it
  t.pump();
  EXPECT_EQ(thumbRect().top, 37.5);
  // 50 of content in a view of 100 leaves nothing to scroll, so no thumb is built.
  t.pumpWidget(make<Scrollbar>(ScrollbarProps{.child = SingleChildScrollView({.child = tall(50)})}));
  t.pump();
  EXPECT_FALSE(t.any(find::byType<DecoratedBoxWidget>()));
}

}  // namespace
}  // namespace ui
