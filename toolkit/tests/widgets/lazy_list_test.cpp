// Lazy lists of rows of any length, grids, keep-alive and the anchored list.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "toolkit/rendering/item_extents.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/scroll_view.h"

namespace ui {
namespace {

// Rows of 20 to 60 units, by index, unless a test changes one.
struct Rows {
  // A length set here wins over the computed one, but the tree takes it up only when the row is
  // built again.
  std::map<int, double> changed;
  // Every call of build adds one, so after clearing the map a count of 1 means exactly one build
  // since then.
  std::map<int, int> builds;  // by index
  // From index 0 up the lengths repeat every five rows as 20, 40, 60, 30, 50, which add up to 200.
  // Row 3, for example, gives 111 % 5 = 1 and so 30.
  double height(int i) const {
    auto it = changed.find(i);
    return it != changed.end() ? it->second : 20 + (i * 37 % 5) * 10;
  }
  // The index doubles as the key, which is how the finders and shownRows recognise a row.
  WidgetRef build(int i) {
    ++builds[i];
    return SizedBox({.height = height(i), .key = ValueKey(i)});
  }
};

// The built rows, in order, with where they lie on screen.
struct Shown {
  int index;
  double top, bottom;
};
// Collects the widgets that carry an int key, so rows laid out in the cache outside the view are
// included. Sorting by index means callers need not depend on the order in which the search finds
// them.
std::vector<Shown> shownRows(WidgetTester& t) {
  std::vector<Shown> rows;
  // The cast gives null for a key of another type, such as the string keys used further down, so
  // those widgets are skipped.
  auto rowKeyed = find::byWidgetPredicate("a row", [](const Widget& w) {
    return dynamic_cast<const ValueKeyData<int>*>(w.key.data()) != nullptr;
  });
  for (Element* e : t.findAll(rowKeyed)) {
    // The unchecked cast relies on the predicate above having tested the type already.
    auto* key = static_cast<const ValueKeyData<int>*>(e->widget().key.data());
    Rect r = t.getRect(find::byKey(e->widget().key));
    rows.push_back({key->value, r.top, r.bottom});
  }
  std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.index < b.index; });
  return rows;
}

// Built rows are consecutive, lie next to each other, and cover the viewport plus the cache on
// both sides with no row wholly beyond it.
void expectOnlyTheWindowIsBuilt(WidgetTester& t, double viewport, double cache, int count) {
  auto rows = shownRows(t);
  // Leaves only this helper, not the calling test, when nothing is built; front() and back() below
  // need at least one row.
  ASSERT_FALSE(rows.empty());
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].index, rows[i - 1].index + 1);
    EXPECT_NEAR(rows[i].top, rows[i - 1].bottom, 1e-6);
  }
  // Nothing too much: with a view of 300 and a cache of 100, a row must end below -100 and start
  // above 400.
  for (auto& r : rows) {
    EXPECT_GT(r.bottom, -cache) << "row " << r.index;
    EXPECT_LT(r.top, viewport + cache) << "row " << r.index;
  }
  // Nothing too little: the first built row reaches the far edge of the cache unless it is row 0,
  // and the last one does so unless it is the final row of the list.
  EXPECT_TRUE(rows.front().index == 0 || rows.front().top <= -cache) << rows.front().top;
  EXPECT_TRUE(rows.back().index == count - 1 || rows.back().bottom >= viewport + cache) << rows.back().bottom;
}

// Walks one ItemExtents through estimates, measured lengths, a shift and a fixed length. The steps
// build on each other, so moving one changes the numbers expected after it.
TEST(ItemExtents, OffsetsAndLookupsWithMeasuredAndEstimatedRows) {
  ItemExtents e;
  e.setDefaultEstimate(10);
  e.setSpacing(2);
  e.reset(100);
  EXPECT_EQ(e.offsetOf(3), 3 * 12);
  // Row 2 covers 24 to 34 and the spacing runs to 36, so a position in the gap belongs to the row
  // before it.
  EXPECT_EQ(e.rowAt(35.9), 2);
  EXPECT_EQ(e.rowAt(36), 3);
  EXPECT_TRUE(e.set(1, 30));  // the estimate is now the mean of the measured: 30
  // The result says whether anything changed, and the same length again does not.
  EXPECT_FALSE(e.set(1, 30));
  // Row 0 is not measured yet and counts with the estimate of 30, which gives 64 in all.
  EXPECT_EQ(e.offsetOf(2), 30 + 30 + 2 * 2);
  EXPECT_TRUE(e.set(0, 10));  // mean 20
  EXPECT_EQ(e.offsetOf(3), 10 + 30 + 20 + 3 * 2);
  EXPECT_EQ(e.rowAt(e.offsetOf(50)), 50);
  // Positions outside the list are clamped to the first and the last row.
  EXPECT_EQ(e.rowAt(-5), 0);
  EXPECT_EQ(e.rowAt(1e9), 99);
  // The offset just past the last row includes a spacing after it, which the total leaves out:
  // 2200 against 2198 here.
  EXPECT_EQ(e.total(), e.offsetOf(100) - 2);
  e.shiftStart(3);  // three new rows first: the measured ones move with their rows
  EXPECT_EQ(e.measured(4), 30);
  // Row 1 is now one of the new rows, so it has no measured length until the shift back.
  EXPECT_FALSE(e.measured(1).has_value());
  e.shiftStart(-3);
  EXPECT_EQ(e.measured(1), 30);
  // A fixed length overrides the measured ones: each row now takes 25 + 2 = 27.
  e.setFixed(25);
  EXPECT_EQ(e.offsetOf(4), 4 * 27);
  EXPECT_EQ(e.rowAt(4 * 27 + 1), 4);
}

// A list of 100000 rows in a view of 300 units. The tester is declared last and so destroyed
// first, while the rows and controllers that the list points to still exist.
struct LongListTest : ::testing::Test {
  static constexpr int kCount = 100000;
  static constexpr double kCache = 100;
  Rows rows;
  ScrollController scroll;
  IndexScrollController index;
  // Holds the latest report only, since each one replaces the one before.
  std::vector<VisibleItem> visible;
  WidgetTester t{{.size = {200, 300}}};
  // Makes a new list widget on each call; pumping it again is how a change in rows.changed reaches
  // the screen.
  WidgetRef list() {
    return ListView({.controller = &scroll,
                     .itemCount = kCount,
                     .cacheExtent = kCache,
                     .itemBuilder = [this](BuildContext&, int i) { return rows.build(i); },
                     .indexController = &index,
                     .onVisibleItems = [this](const std::vector<VisibleItem>& v) { visible = v; }});
  }
  // The row has to be built, in view or in the cache, for the finder to locate it.
  double topOf(int i) { return t.getTopLeft(find::byKey(ValueKey(i))).dy; }
};

TEST_F(LongListTest, BuildsOnlyTheRowsInViewPlusTheCacheAndNothingAgainWhileScrolling) {
  t.pumpWidget(list());
  expectOnlyTheWindowIsBuilt(t, 300, kCache, kCount);
  // At the top only the view and the cache below it count: 400 units at 40 per row on average are
  // about ten rows, so the bound leaves room.
  EXPECT_LT(rows.builds.size(), 25u);
  // Forty steps of 15 units scroll 600 in all, which puts row 0 far beyond the cache of 100.
  for (int step = 0; step < 40; ++step) {
    std::set<int> before;
    for (auto& r : shownRows(t)) before.insert(r.index);
    // Cleared before the jump so that the counts cover this step alone.
    rows.builds.clear();
    scroll.jumpTo(scroll.offset() + 15);
    t.pump();
    // Only rows coming into range are built; the others are neither rebuilt nor re-created.
    for (auto& [i, n] : rows.builds) EXPECT_TRUE(n == 1 && !before.contains(i)) << "row " << i;
  }
  expectOnlyTheWindowIsBuilt(t, 300, kCache, kCount);
  // Rows that left the range were dropped.
  EXPECT_FALSE(t.any(find::byKey(ValueKey(0))));
}

TEST_F(LongListTest, JumpsToARowFarAwayAndReportsTheVisibleRows) {
  t.pumpWidget(list());
  index.jumpTo(60000);
  t.pump();
  // The comparison is exact although almost none of the 60000 rows before it has been measured.
  EXPECT_EQ(topOf(60000), 0);
  expectOnlyTheWindowIsBuilt(t, 300, kCache, kCount);
  // Counts both the rows built at the start and those built after the jump, so passing through the
  // rows between would break the bound.
  EXPECT_LT(rows.builds.size(), 50u);
  ASSERT_FALSE(visible.empty());
  // Edges are fractions of the view: row 60000 is 20 long and covers 0 to 20 / 300.
  EXPECT_EQ(visible.front(), (VisibleItem{60000, 0, rows.height(60000) / 300}));
  for (std::size_t i = 1; i < visible.size(); ++i) EXPECT_DOUBLE_EQ(visible[i].leadingEdge, visible[i - 1].trailingEdge);
  // The last reported row may stick out: row 60007 runs from 260 to 320, so its trailing edge is
  // about 1.07.
  EXPECT_GT(visible.back().trailingEdge, 1);
  EXPECT_EQ(index.visibleItems(), visible);

  index.jumpTo(60010, 0.5);  // leading edge in the middle
  t.pump();
  EXPECT_EQ(topOf(60010), 150);
  index.jumpTo(kCount - 1);  // as far as the range allows: the last row ends at the bottom
  t.pump();
  EXPECT_NEAR(t.getRect(find::byKey(ValueKey(kCount - 1))).bottom, 300, 1e-6);
}

TEST_F(LongListTest, TheRowAtTheTopStaysWhenRowsAboveItChangeLength) {
  t.pumpWidget(list());
  index.jumpTo(500);
  t.pump();
  scroll.jumpTo(scroll.offset() + 7);  // row 500 partly above the edge
  t.pump();
  ASSERT_EQ(topOf(500), -7);
  // Two rows above the edge and one below it. Once row 499 is 90 long, row 498 ends at -97, still
  // inside the cache of 100, so its new length can be checked too.
  for (auto [row, height] : {std::pair{499, 90.0}, {498, 5.0}, {501, 80.0}}) {
    SCOPED_TRACE(row);
    rows.changed[row] = height;
    t.pumpWidget(list());
    EXPECT_EQ(topOf(500), -7);
    EXPECT_EQ(t.getSize(find::byKey(ValueKey(row))).height, height);
  }
  EXPECT_EQ(topOf(499), -7 - 90);
}

TEST_F(LongListTest, EnsureVisibleRevealsARowOfTheList) {
  t.pumpWidget(list());
  index.jumpTo(500);
  t.pump();
  (void)Scrollable::ensureVisible(t.element(find::byKey(ValueKey(505))), 0);
  t.pump();
  // Row 505 began 200 units down (20 + 40 + 60 + 30 + 50) and was in view already, so this shows
  // that the alignment of 0 is applied.
  EXPECT_NEAR(topOf(505), 0, 1e-9);
}

TEST_F(LongListTest, ScrollToAnimatesAndLandsExactlyOnTheRow) {
  t.pumpWidget(list());
  // The rows on the way to 3000 are not measured when the animation starts, yet it has to end
  // exactly on the target.
  Future<void> done = index.scrollTo(3000, 0, std::chrono::milliseconds(200));
  t.pump();
  t.pump(std::chrono::milliseconds(100));
  EXPECT_GT(scroll.offset(), 0);
  t.pumpAndSettle();
  EXPECT_TRUE(done.isCompleted());
  EXPECT_EQ(topOf(3000), 0);
}

TEST(LazyList, GridWithSpacingAndAspectRatioReportsItsBuiltRange) {
  ScrollController c;
  WidgetTester t({.size = {250, 100}});
  // Starts at values no real range has, so a missing report would show.
  std::pair<int, int> range{-1, -1};
  int reports = 0;
  t.pumpWidget(GridView({.controller = &c,
                         .itemCount = 100,
                         .maxCrossAxisExtent = 100,  // (250 + 10) / (100 + 10): 3 columns
                         .crossAxisSpacing = 10,
                         .mainAxisSpacing = 5,
                         .childAspectRatio = 2,
                         .cacheExtent = 0,
                         .itemBuilder = [](BuildContext&, int i) { return SizedBox({.key = ValueKey(i)}); },
                         .onBuiltRange = [&](int first, int last) {
                           range = {first, last};
                           ++reports;
                         }}));
  // Three columns share 250 less two gaps, so a tile is about 76.67 wide and, at a ratio of 2,
  // 38.33 high.
  double tile = (250 - 2 * 10) / 3.0, row = tile / 2;
  // Tile 4 sits in the second column of the second row, one tile and one gap from each edge.
  EXPECT_NEAR(t.getRect(find::byKey(ValueKey(4))).left, tile + 10, 1e-9);
  EXPECT_NEAR(t.getRect(find::byKey(ValueKey(4))).top, row + 5, 1e-9);
  EXPECT_NEAR(t.getSize(find::byKey(ValueKey(4))).width, tile, 1e-9);
  // 100 / 43.33 is 2.3, rounded up to 3 rows, so tiles 0 to 8 are built.
  int rowsInView = int(std::ceil(100 / (row + 5)));
  EXPECT_EQ(range, (std::pair{0, rowsInView * 3 - 1}));
  // 100 tiles in threes make 34 rows, the last with a single tile, and 33 gaps between them.
  EXPECT_NEAR(c.position().maxScrollExtent(), 34 * row + 33 * 5 - 100, 1e-9);
  t.pump();
  EXPECT_EQ(reports, 1);  // only when it changes
  // Scrolls past exactly three rows of three, which makes tile 9 the first.
  c.jumpTo(3 * (row + 5));
  t.pump();
  EXPECT_EQ(range.first, 9);
}

// An item that keeps itself alive while `keep` says so, with a value in its state.
class Kept : public StatefulWidget {
public:
  Kept(int index, bool keep) : StatefulWidget(ValueKey(index)), index(index), keep(keep) {}
  const int index;
  const bool keep;
  std::unique_ptr<StateBase> createState() const override;
};
class KeptState : public State<Kept> {
public:
  // Lives only in the state, so finding it again shows that the state was kept and not made anew.
  int value = 0;
  WidgetRef build(BuildContext&) override {
    // Reads the current widget on each build, so rebuilding with keep off withdraws the request.
    return KeepAlive({.keepAlive = widget().keep, .child = SizedBox({.height = 50})});
  }
};
std::unique_ptr<StateBase> Kept::createState() const { return std::make_unique<KeptState>(); }

TEST(LazyList, AnItemKeptAliveSurvivesLeavingTheRangeUntilItWithdraws) {
  ScrollController c;
  WidgetTester t({.size = {200, 100}});
  auto list = [&](bool keep) {
    return ListView({.controller = &c,
                     .itemCount = 1000,
                     .cacheExtent = 0,
                     .itemBuilder = [keep](BuildContext&, int i) { return make<Kept>(i, keep && i == 1); }});
  };
  t.pumpWidget(list(true));
  t.state<KeptState>(find::byKey(ValueKey(1))).value = 5;
  // Rows are 50 long, so this brings row 40 to the top and leaves rows 0 and 1 out of range; only
  // row 1 asks to stay.
  c.jumpTo(2000);
  t.pump();
  ASSERT_TRUE(t.any(find::byKey(ValueKey(1))));
  EXPECT_FALSE(t.any(find::byKey(ValueKey(0))));
  EXPECT_EQ(t.hitTestAt({10, 10}).path().empty(), false);
  c.jumpTo(0);
  t.pump();
  EXPECT_EQ(t.state<KeptState>(find::byKey(ValueKey(1))).value, 5);
  c.jumpTo(2000);
  t.pump();
  // The withdrawal happens while row 1 is out of range, so nothing else holds it any longer.
  t.pumpWidget(list(false));  // withdrawn
  t.pump();
  EXPECT_FALSE(t.any(find::byKey(ValueKey(1))));
}

TEST(LazyList, TheAnchoredListKeepsItsAnchorInPlaceWhileItemsAreInsertedBeforeIt) {
  ScrollController c;
  WidgetTester t({.size = {200, 300}});
  Rows rows;
  std::vector<VisibleItem> visible;
  int inserted = 0;  // items inserted at the start; an item's id is its index minus this
  auto list = [&] {
    // Count and anchor index grow together, so the anchor remains the same item, and the builder
    // turns an index back into an id, so keys stay with their items.
    return AnchoredList({.itemCount = 100 + inserted,
                         .anchorIndex = 50 + inserted,
                         .anchorAlignment = 0.5,
                         .itemBuilder = [&](BuildContext&, int i) { return rows.build(i - inserted); },
                         .onVisibleItems = [&](const std::vector<VisibleItem>& v) { visible = v; },
                         .controller = &c});
  };
  t.pumpWidget(list());
  auto topOfId = [&](int id) { return t.getTopLeft(find::byKey(ValueKey(id))).dy; };
  EXPECT_EQ(topOfId(50), 150);
  EXPECT_EQ(t.getRect(find::byKey(ValueKey(49))).bottom, 150);
  // Offset 0 is where the anchor sits at its alignment; the items before it lie at negative
  // offsets.
  EXPECT_LT(c.position().minScrollExtent(), 0);
  // Scrolling back by 37 moves the anchor from 150 down to 187, so the test does not rest on the
  // starting position.
  c.jumpTo(-37);
  t.pump();
  EXPECT_EQ(topOfId(50), 187);
  for (int more : {1, 10, 3}) {
    SCOPED_TRACE(more);
    inserted += more;
    t.pumpWidget(list());
    EXPECT_EQ(topOfId(50), 187);
    EXPECT_EQ(topOfId(49), 187 - rows.height(49));
  }
  // Positions are reported by index.
  auto anchor = std::find_if(visible.begin(), visible.end(), [&](auto& v) { return v.index == 50 + inserted; });
  ASSERT_NE(anchor, visible.end());
  // After inserting 1, 10 and 3 items the anchor has index 64, while its place on screen is
  // unchanged.
  EXPECT_DOUBLE_EQ(anchor->leadingEdge, 187.0 / 300);
  // Scrolling all the way back shows the first item at the top.
  c.jumpTo(c.position().minScrollExtent());
  t.pump();
  EXPECT_EQ(topOfId(-inserted), 0);
}

TEST(LazyList, AnAnchoredListFillsItsViewFromBeforeTheAnchorWhenTheItemsAfterItDoNot) {
  ScrollController c;
  WidgetTester t({.size = {200, 300}});
  auto list = [&](int count, int anchor) {
    return AnchoredList({.itemCount = count,
                         .anchorIndex = anchor,
                         .estimatedItemExtent = 50,
                         .itemBuilder = [](BuildContext&, int i) { return SizedBox({.height = 50, .key = ValueKey(i)}); },
                         .controller = &c});
  };
  t.pumpWidget(list(100, 98));  // 100 units after the anchor in a view of 300
  t.pump();
  // With the anchor at the top 200 units would stay empty, so the list rests at -200 and shows
  // items 94 to 99.
  EXPECT_EQ(t.getRect(find::byKey(ValueKey(99))).bottom, 300);
  EXPECT_EQ(t.getTopLeft(find::byKey(ValueKey(94))).dy, 0);
  EXPECT_EQ(c.position().maxScrollExtent(), -200);
  // Too few items to fill the view: the first stays at the top.
  t.pumpWidget(list(3, 2));
  t.pump();
  EXPECT_EQ(t.getTopLeft(find::byKey(ValueKey(0))).dy, 0);
  // Three items take 150 of the 300 units, so the anchor lies below the two before it and the rest
  // of the view stays empty.
  EXPECT_EQ(t.getTopLeft(find::byKey(ValueKey(2))).dy, 100);
}

TEST(LazyList, AListRecreatedInTheSamePlaceStartsAtTheItemItShowed) {
  PageStorageBucket bucket;
  ScrollController first, second;
  WidgetTester t({.size = {200, 300}});
  Rows rows;
  // The differing keys force a new state, while the shared storage id and bucket are what the
  // second list can find the old position by.
  auto view = [&](ScrollController* c, Key key) {
    return make<PageStorage>(&bucket, ListView({.controller = c,
                                                .itemCount = 10000,
                                                .itemBuilder = [&](BuildContext&, int i) { return rows.build(i); },
                                                .storageId = "outline",
                                                .key = key}));
  };
  t.pumpWidget(view(&first, ValueKey(std::string("first"))));
  first.jumpTo(5000);
  t.pump();
  auto top = shownRows(t);
  // The first row that ends below the top edge, which passes over rows that are only in the cache
  // above.
  auto atTop = std::find_if(top.begin(), top.end(), [](auto& r) { return r.bottom > 0; });
  ASSERT_NE(atTop, top.end());
  t.pumpWidget(view(&second, ValueKey(std::string("second"))));  // a new state, nothing measured yet
  t.pump();
  EXPECT_EQ(t.getTopLeft(find::byKey(ValueKey(atTop->index))).dy, atTop->top);
}

TEST(LazyList, AHorizontalAnchoredListJumpsToAnItemAtAnAlignment) {
  IndexScrollController index;
  WidgetTester t({.size = {300, 100}});
  t.pumpWidget(AnchoredList({.scrollDirection = Axis::horizontal,
                             .itemCount = 1000,
                             .anchorIndex = 500,
                             .itemBuilder = [](BuildContext&, int i) { return SizedBox({.width = 20.0 + i % 3 * 15, .key = ValueKey(i)}); },
                             .indexController = &index}));
  EXPECT_EQ(t.getTopLeft(find::byKey(ValueKey(500))).dx, 0);
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(501))).height, 100);  // across: the list's height
  // Goes back before the anchor, then near it, then past it; the alignments put the items at 0,
  // 150 and 100 in a width of 300.
  for (auto [item, alignment] : {std::pair{40, 0.0}, {480, 0.5}, {900, 1.0 / 3}}) {
    SCOPED_TRACE(item);
    index.jumpTo(item, alignment);
    t.pump();
    EXPECT_NEAR(t.getTopLeft(find::byKey(ValueKey(item))).dx, 300 * alignment, 1e-9);
  }
  // This controller belongs to no list, so there is nothing to jump in.
  EXPECT_THROW(IndexScrollController().jumpTo(3), StateError);
}

TEST(PageStorage, KeepsValuesOfAnyType) {
  PageStorageBucket bucket;
  bucket.write("selection", std::string("page 3"));
  bucket.write("offset", 12.5);
  EXPECT_EQ(bucket.read<std::string>("selection"), "page 3");
  EXPECT_EQ(bucket.read("offset"), 12.5);
  // Both a wrong type and an unknown name give an empty optional and not an exception.
  EXPECT_FALSE(bucket.read<double>("selection").has_value());  // another type reads as nothing
  EXPECT_FALSE(bucket.read<int>("missing").has_value());
}

}  // namespace
}  // namespace ui
