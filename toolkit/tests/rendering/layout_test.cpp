/*
 * Lays out small render trees in a test harness and compares sizes and window rectangles with
 * numbers worked out by hand. A table of cases goes through one test that mounts each tree, reads
 * back the probe boxes and repeats the layout dry; separate tests take constraints, intrinsic
 * sizes, baselines, delegates and removal. The later tests use box subclasses that count their
 * work, to see which boxes a change reaches and where it stops. Those mount first, then change a
 * box, look at the dirty state, pump and look at the counts, since pumping empties the dirty list.
 */
#include <gtest/gtest.h>

#include <functional>

#include "toolkit/rendering/clip.h"
#include "toolkit/rendering/flex.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/tests/support/render_harness.h"

namespace ui {
namespace {

using test::RenderHarness;

// Each case builds a tree inside a 400x300 loose box at the origin and names the boxes whose
// window rectangles it expects.
struct LayoutCase {
  const char* name;
  // Fills `probes` in the order of `expected` and returns the root of the tree, which need not be
  // a probe itself.
  std::function<RenderBox*(RenderHarness&, std::vector<RenderBox*>& probes)> build;
  // Matched with the probes by index, so both lists must be equally long.
  std::vector<Rect> expected;
};

// Adopts the children in list order, which is their order along the main axis. Parent data such as
// a flex factor can be written only once this has returned.
RenderFlex* flex(RenderHarness& h, RenderFlex::Config c, std::vector<RenderObject*> children) {
  return h.with(h.make<RenderFlex>(c), children);
}

// Writes straight into the parent data and marks nothing for layout, so it belongs between
// building the flex and mounting the tree.
RenderBox* flexible(RenderHarness& h, RenderBox* b, int flex, FlexFit fit = FlexFit::tight) {
  RenderFlex::flexData(*b).flex = flex;  // parent data exists once adopted; set after
  RenderFlex::flexData(*b).fit = fit;
  (void)h;
  return b;
}

// The stack's counterpart of `flexible`: the box must already be a child of a stack, and the tree
// not yet laid out.
RenderBox* positioned(RenderBox* b, StackPosition position) {
  RenderStack::stackData(*b).position = position;
  return b;
}

std::vector<LayoutCase> cases() {
  using H = RenderHarness;
  using P = std::vector<RenderBox*>;
  return {
      {"row start",
       [](H& h, P& p) {
         // The row is as high as its tallest child, 40, and centres across by default, so the box
         // of height 20 starts at (40 - 20) / 2 = 10.
         p = {h.box(50, 20), h.box(30, 40)};
         return flex(h, {}, {p[0], p[1]});
       },
       {Rect::fromLTWH(0, 10, 50, 20), Rect::fromLTWH(50, 0, 30, 40)}},
      {"row end, cross start",
       [](H& h, P& p) {
         p = {h.box(50, 20), h.box(30, 40)};
         // The children take 80 of the 400, so the first starts at 320 and the second at 320 + 50
         // = 370.
         return flex(h, {.mainAxisAlignment = MainAxisAlignment::end, .crossAxisAlignment = CrossAxisAlignment::start},
                     {p[0], p[1]});
       },
       {Rect::fromLTWH(320, 0, 50, 20), Rect::fromLTWH(370, 0, 30, 40)}},
      {"row space between",
       [](H& h, P& p) {
         p = {h.box(50, 10), h.box(50, 10), h.box(50, 10)};
         // Of 400, 250 is free and makes two gaps of 125: the boxes start at 0, 50 + 125 = 175 and
         // 175 + 50 + 125 = 350.
         return flex(h, {.mainAxisAlignment = MainAxisAlignment::spaceBetween}, {p[0], p[1], p[2]});
       },
       {Rect::fromLTWH(0, 0, 50, 10), Rect::fromLTWH(175, 0, 50, 10), Rect::fromLTWH(350, 0, 50, 10)}},
      {"row space evenly",
       [](H& h, P& p) {
         p = {h.box(100, 10), h.box(100, 10)};
         // The free 200 makes three equal gaps, before, between and after the boxes. The second
         // box starts after two gaps and one box, at about 233.33.
         return flex(h, {.mainAxisAlignment = MainAxisAlignment::spaceEvenly}, {p[0], p[1]});
       },
       {Rect::fromLTWH(200.0 / 3, 0, 100, 10), Rect::fromLTWH(200.0 / 3 * 2 + 100, 0, 100, 10)}},
      {"row with flexible children share the rest",
       [](H& h, P& p) {
         // The two constrained boxes fix only their height, which leaves their width to the flex.
         p = {h.box(100, 10), h.make<RenderConstrainedBox>(BoxConstraints::tightFor({}, 10)),
              h.make<RenderConstrainedBox>(BoxConstraints::tightFor({}, 10))};
         RenderFlex* f = flex(h, {}, {p[0], p[1], p[2]});
         // The fixed box leaves 300, shared 1 to 2: 100 starting at 100, then 200 starting at 200.
         flexible(h, p[1], 1);
         flexible(h, p[2], 2);
         return f;
       },
       {Rect::fromLTWH(0, 0, 100, 10), Rect::fromLTWH(100, 0, 100, 10), Rect::fromLTWH(200, 0, 200, 10)}},
      {"loose flexible keeps its own size",
       [](H& h, P& p) {
         p = {h.box(40, 10)};
         RenderFlex* f = flex(h, {}, {p[0]});
         // The share is all 400, but a loose fit makes that only an upper limit, so the box stays
         // 40 wide. A tight fit would stretch it.
         flexible(h, p[0], 1, FlexFit::loose);
         return f;
       },
       {Rect::fromLTWH(0, 0, 40, 10)}},
      {"row spacing and rtl",
       [](H& h, P& p) {
         p = {h.box(50, 10), h.box(30, 10)};
         // From right to left the first child touches the right edge, 400 - 50 = 350, and the
         // second starts at 350 - 10 - 30 = 310.
         return flex(h, {.textDirection = TextDirection::rtl, .spacing = 10}, {p[0], p[1]});
       },
       {Rect::fromLTWH(350, 0, 50, 10), Rect::fromLTWH(310, 0, 30, 10)}},
      {"column min size, cross stretch",
       [](H& h, P& p) {
         // Stretching makes both children 400 wide, even the one that asks for 30. Their heights
         // 20 and 40 add up to the column's 60.
         p = {h.make<RenderConstrainedBox>(BoxConstraints::tightFor({}, 20)), h.box(30, 40)};
         auto* col = flex(h, {.direction = Axis::vertical, .mainAxisSize = MainAxisSize::min,
                              .crossAxisAlignment = CrossAxisAlignment::stretch},
                          {p[0], p[1]});
         // Pushed last to match the third expected rectangle, which checks the column's own size.
         p.push_back(col);
         return col;
       },
       {Rect::fromLTWH(0, 0, 400, 20), Rect::fromLTWH(0, 20, 400, 40), Rect::fromLTWH(0, 0, 400, 60)}},
      {"column center",
       [](H& h, P& p) {
         p = {h.box(40, 100)};
         // The column takes the full height, so the child starts at (300 - 100) / 2 = 100. Its
         // width is only the child's 40, which keeps the left edge at 0.
         return flex(h, {.direction = Axis::vertical, .mainAxisAlignment = MainAxisAlignment::center}, {p[0]});
       },
       {Rect::fromLTWH(0, 100, 40, 100)}},
      {"stack aligns unpositioned children and pins positioned ones",
       [](H& h, P& p) {
         // The stack takes the size of its largest unpositioned child, 100x80. The 10x10 box is
         // centred in that, at (45, 35).
         p = {h.box(100, 80), h.box(10, 10), h.make<RenderConstrainedBox>(), h.box(20, 20)};
         auto* s = h.with(h.make<RenderStack>(RenderStack::Config{.alignment = Alignment::center()}),
                          {p[0], p[1], p[2], p[3]});
         // Left and right together settle the width: 100 - 5 - 5 = 90.
         positioned(p[2], {.left = 5, .top = 5, .right = 5, .height = 8});
         // With only right and bottom given, the box keeps its 20x20 and starts at (100 - 20, 80 -
         // 20).
         positioned(p[3], {.right = 0, .bottom = 0});
         p.push_back(s);
         return s;
       },
       {Rect::fromLTWH(0, 0, 100, 80), Rect::fromLTWH(45, 35, 10, 10), Rect::fromLTWH(5, 5, 90, 8),
        Rect::fromLTWH(80, 60, 20, 20), Rect::fromLTWH(0, 0, 100, 80)}},
      {"stack expand fills",
       [](H& h, P& p) {
         p = {h.make<RenderConstrainedBox>()};
         // The child has no size of its own, so the 400x300 can come only from the expanding fit.
         return h.with(h.make<RenderStack>(RenderStack::Config{.fit = StackFit::expand}), {p[0]});
       },
       {Rect::fromLTWH(0, 0, 400, 300)}},
      {"padding",
       [](H& h, P& p) {
         p = {h.box(10, 10)};
         // The sides add 1 + 3 = 4 to the width and 2 + 4 = 6 to the height, so a 10x10 child
         // gives 14x16.
         auto* pad = h.with(h.make<RenderPadding>(EdgeInsets::fromLTRB(1, 2, 3, 4)), {p[0]});
         p.push_back(pad);
         return pad;
       },
       {Rect::fromLTWH(1, 2, 10, 10), Rect::fromLTWH(0, 0, 14, 16)}},
      {"center fills, factors shrink",
       [](H& h, P& p) {
         p = {h.box(20, 10)};
         // The factors multiply the child's size: 20 * 2 = 40 wide and 10 * 3 = 30 high, with the
         // child centred at (10, 10) inside.
         auto* inner = h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.widthFactor = 2, .heightFactor = 3}), {p[0]});
         // Without factors the box fills 400x300, which puts the inner one at (360, 270) and its
         // child at (370, 280).
         auto* outer = h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::bottomRight()}), {inner});
         p.push_back(inner);
         return outer;
       },
       {Rect::fromLTWH(370, 280, 20, 10), Rect::fromLTWH(360, 270, 40, 30)}},
      {"constrained box within loose constraints",
       [](H& h, P& p) {
         // With no child the box takes its minimums, 50x20. The maximum width of 1000 is more than
         // the area allows and does not matter here.
         p = {h.make<RenderConstrainedBox>(BoxConstraints{50, 1000, 20, 30})};
         return p[0];
       },
       {Rect::fromLTWH(0, 0, 50, 20)}},
      {"sized box larger than allowed is clamped",
       [](H& h, P& p) {
         p = {h.box(1000, 1000)};
         return p[0];
       },
       {Rect::fromLTWH(0, 0, 400, 300)}},
  };
}

// The tree sits in a box that loosens the constraints to 400x300, pinned to the top left, so
// rectangles within the area are window rectangles too. Each case ends with a dry layout under the
// constraints the tree really got, which must give the same size.
TEST(Layout, TableOfCases) {
  for (auto& c : cases()) {
    SCOPED_TRACE(c.name);
    RenderHarness h;
    std::vector<RenderBox*> probes;
    RenderBox* tree = c.build(h, probes);
    // A loose 400x300 area at the origin.
    auto* area = h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()}),
                        {h.with(h.make<RenderConstrainedBox>(BoxConstraints::loose({400, 300})), {tree})});
    h.mount(area);
    // Guards the indexing below; a mismatch ends the whole test, with the remaining cases not run.
    ASSERT_EQ(probes.size(), c.expected.size());
    for (std::size_t i = 0; i < probes.size(); ++i) {
      Rect r = RenderHarness::rectOf(probes[i]);
      // The tolerance is for shares such as 200 / 3 that have no exact value.
      EXPECT_NEAR(r.left, c.expected[i].left, 1e-6) << i;
      EXPECT_NEAR(r.top, c.expected[i].top, 1e-6) << i;
      EXPECT_NEAR(r.width(), c.expected[i].width(), 1e-6) << i;
      EXPECT_NEAR(r.height(), c.expected[i].height(), 1e-6) << i;
    }
    // Dry layout agrees with layout.
    EXPECT_EQ(tree->getDryLayout(tree->constraints()), tree->size());
  }
}

TEST(Layout, ConstraintsKinds) {
  BoxConstraints tight = BoxConstraints::tight({10, 20});
  EXPECT_TRUE(tight.isTight());
  // Tight constraints win in both directions: 100 comes down to 10 and 0 goes up to 20.
  EXPECT_EQ(tight.constrain({100, 0}), (Size{10, 20}));
  BoxConstraints loose = BoxConstraints::loose({10, 20});
  EXPECT_FALSE(loose.isTight());
  // The width 5 lies within 0 to 10 and is kept; the height 50 is cut to 20.
  EXPECT_EQ(loose.constrain({5, 50}), (Size{5, 20}));
  BoxConstraints unbounded;
  EXPECT_FALSE(unbounded.hasBoundedWidth());
  EXPECT_EQ(unbounded.constrain({1e6, 3}), (Size{1e6, 3}));
  // The tight width 5 already fits into 0 to 10, while the open height takes over the limits 0 to
  // 20.
  EXPECT_EQ(BoxConstraints::tightFor(5).enforce(loose), (BoxConstraints{5, 5, 0, 20}));
  // Taking 60 from each side of 100 would leave -20; the result stops at zero.
  EXPECT_EQ(BoxConstraints({0, 100, 0, 100}).deflate(EdgeInsets::all(60)), (BoxConstraints{0, 0, 0, 0}));
}

// Nothing is mounted here: intrinsic sizes are answered without a layout.
TEST(Layout, IntrinsicSizes) {
  RenderHarness h;
  auto* a = h.box(30, 10);
  auto* b = h.make<RenderConstrainedBox>(BoxConstraints::tightFor({}, 5));
  auto* c = h.box(20, 40);
  auto* row = flex(h, {}, {a, b, c});
  RenderFlex::flexData(*b).flex = 1;
  auto* padded = h.with(h.make<RenderPadding>(EdgeInsets::all(5)), {row});
  // The widths 30 and 20 add up to 50, the flexible box has none of its own to add, and the
  // padding brings 10 more.
  EXPECT_EQ(padded->getMaxIntrinsicWidth(kInfinity), 60);
  // Across the row the tallest child counts: 40 plus 10 of padding.
  EXPECT_EQ(padded->getMaxIntrinsicHeight(kInfinity), 50);
  auto* col = flex(h, {.direction = Axis::vertical}, {h.box(30, 10), h.box(20, 40)});
  // A column swaps the two rules: the widest child gives the width, and the heights 10 + 40 add
  // up.
  EXPECT_EQ(col->getMinIntrinsicWidth(kInfinity), 30);
  EXPECT_EQ(col->getMinIntrinsicHeight(kInfinity), 50);
}

TEST(Layout, BaselinesAlignRowChildren) {
  RenderHarness h;
  auto* big = h.make<RenderParagraph>(RenderParagraph::Config{.text = {.text = "Big", .style = {.fontSize = 40.0}}});
  auto* small = h.make<RenderParagraph>(RenderParagraph::Config{.text = {.text = "small", .style = {.fontSize = 12.0}}});
  auto* row = flex(h, {.crossAxisAlignment = CrossAxisAlignment::baseline}, {big, small});
  h.mount(h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()}), {row}));
  // A baseline is measured from its box's own top, so the window top is added to make the two
  // comparable. The dereference needs the paragraph to have a baseline.
  double bigBase = RenderHarness::rectOf(big).top + *big->getDistanceToActualBaseline(TextBaseline::alphabetic);
  double smallBase = RenderHarness::rectOf(small).top + *small->getDistanceToActualBaseline(TextBaseline::alphabetic);
  EXPECT_NEAR(bigBase, smallBase, 1e-6);
  // Shows that the small text was really pushed down; equal tops would leave it at 0.
  EXPECT_GT(RenderHarness::rectOf(small).top, 5);
  // The row's top is at 0 in the window, so its own baseline needs no offset.
  EXPECT_NEAR(*row->getDistanceToActualBaseline(TextBaseline::alphabetic), bigBase, 1e-6);
}

// Ignores the constraints it is given: the box is 100x50 and the child at most 10x10, placed
// against the right edge at 100 - 10 = 90. With no state to differ in, replacing one delegate by
// another needs no new layout.
class CornerDelegate : public SingleChildLayoutDelegate {
public:
  Size getSize(const BoxConstraints&) const override { return {100, 50}; }
  BoxConstraints getConstraintsForChild(const BoxConstraints&) const override { return BoxConstraints::loose({10, 10}); }
  Offset getPositionForChild(Size size, Size child) const override { return {size.width - child.width, 0}; }
  bool shouldRelayout(const SingleChildLayoutDelegate&) const override { return false; }
};

TEST(Layout, SingleChildLayoutDelegatePlacesChild) {
  RenderHarness h;
  // Asks for more than the delegate allows, so the expected 10x10 shows that the delegate's
  // constraints reached the child.
  auto* child = h.box(30, 30);
  auto* box = h.with(h.make<RenderCustomSingleChildLayoutBox>(std::make_shared<CornerDelegate>()), {child});
  h.mount(h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()}), {box}));
  EXPECT_EQ(box->size(), (Size{100, 50}));
  EXPECT_EQ(RenderHarness::rectOf(child), Rect::fromLTWH(90, 0, 10, 10));
}

TEST(Layout, OffstageLaysOutButTakesNoSpace) {
  RenderHarness h;
  auto* child = h.box(30, 30);
  // The child keeps its laid out 30x30 while this box reports 0x0, so the column's height of 10
  // comes from the other box alone.
  auto* off = h.with(h.make<RenderOffstage>(true), {child});
  auto* col = flex(h, {.direction = Axis::vertical, .mainAxisSize = MainAxisSize::min}, {off, h.box(10, 10)});
  h.mount(h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()}), {col}));
  EXPECT_EQ(child->size(), (Size{30, 30}));
  EXPECT_EQ(off->size(), (Size{0, 0}));
  EXPECT_EQ(col->size().height, 10);
}

// Counts its layouts, to check that clean subtrees are not laid out again.
class CountingBox : public RenderConstrainedBox {
public:
  using RenderConstrainedBox::RenderConstrainedBox;
  int layouts = 0;
  std::vector<Size> reported;

protected:
  void performLayout() override {
    // Counted before the base class runs, so a layout skipped for a clean box leaves the number as
    // it was.
    ++layouts;
    RenderConstrainedBox::performLayout();
  }
};

TEST(Layout, OnlyDirtyPathsRelayoutAndSizeIsReported) {
  RenderHarness h;
  auto* stable = h.make<CountingBox>(BoxConstraints::tight({10, 10}));
  auto* changing = h.make<CountingBox>(BoxConstraints::tight({10, 10}));
  std::vector<Size> sizes;
  auto* reporter = h.with(h.make<RenderSizeReporter>([&](Size s) { sizes.push_back(s); }), {changing});
  auto* row = flex(h, {.mainAxisSize = MainAxisSize::min}, {stable, reporter});
  h.mount(h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()}), {row}));
  EXPECT_EQ(stable->layouts, 1);
  // Mounting may already have asked for updates, so the change is measured against the number
  // reached by now.
  int updates = h.visualUpdates;
  changing->setAdditionalConstraints(BoxConstraints::tight({20, 10}));
  EXPECT_GT(h.visualUpdates, updates);
  h.pump();
  // The row was laid out again, but this child was clean and got the same constraints, so its own
  // layout was skipped.
  EXPECT_EQ(stable->layouts, 1);
  EXPECT_EQ(changing->layouts, 2);
  EXPECT_EQ(row->size().width, 30);
  // One report for the first layout and one for the new size.
  EXPECT_EQ(sizes, (std::vector<Size>{{10, 10}, {20, 10}}));
}

TEST(Layout, RemovedChildrenLeaveTheTree) {
  RenderHarness h;
  auto* a = h.box(10, 10);
  auto* b = h.box(20, 10);
  auto* row = flex(h, {.mainAxisSize = MainAxisSize::min}, {a, b});
  h.mount(h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()}), {row}));
  EXPECT_EQ(row->size().width, 30);
  {
    // A local object, so its destructor runs at the closing brace while the row still lives and
    // holds it as a child.
    RenderConstrainedBox temp(BoxConstraints::tight({5, 5}));
    row->insertChild(&temp, 0);
    h.pump();
    // The two boxes give 10 + 20 = 30, and the new one adds 5.
    EXPECT_EQ(row->size().width, 35);
    EXPECT_EQ(temp.depth(), row->depth() + 1);
  }  // destroyed: it leaves its parent
  h.pump();
  EXPECT_EQ(row->size().width, 30);
  row->removeChild(a);
  h.pump();
  EXPECT_EQ(row->size().width, 20);
  // Removing a child does not destroy it, so it can still be asked about its parent.
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_FALSE(a->attached());
}

// Lays its child out within its own size, reading the child's size only when told to.
class PlacingBox : public RenderBox {
public:
  // The flag becomes the second argument of the child's `layout`. False says that this box does
  // not depend on the child's size, which makes the child a relayout boundary even under loose
  // constraints.
  explicit PlacingBox(bool usesSize) : _usesSize(usesSize) {}
  int layouts = 0;

protected:
  void performLayout() override {
    ++layouts;
    // Must come before the child's layout, whose limits are taken from this size. The incoming
    // constraints have to be bounded.
    setSize(constraints().biggest());
    if (child()) child()->layout(BoxConstraints::loose(size()), _usesSize);
  }

private:
  bool _usesSize;
};

// Takes the child's widest width plus 10 and lays the child out in it, not reading its size.
class WrappingBox : public RenderBox {
public:
  int layouts = 0;

protected:
  void performLayout() override {
    ++layouts;
    // This question ties the box to its child: a new intrinsic width must bring it back here,
    // although the layout below ignores the child's size. A child is required.
    const double width = child()->getMaxIntrinsicWidth(kInfinity);
    setSize(constraints().constrain({width + 10, 20}));
    child()->layout(BoxConstraints::tight({width, 20}), false);
  }
};

// Counts what it computes without layout.
class MeasuredBox : public RenderConstrainedBox {
public:
  using RenderConstrainedBox::RenderConstrainedBox;
  // Mutable because the compute methods that count are const.
  mutable int intrinsicComputations = 0, dryComputations = 0;

protected:
  double computeMaxIntrinsicWidth(double height) const override {
    ++intrinsicComputations;
    return RenderConstrainedBox::computeMaxIntrinsicWidth(height);
  }
  Size computeDryLayout(const BoxConstraints& c) const override {
    ++dryComputations;
    return RenderConstrainedBox::computeDryLayout(c);
  }
};

TEST(Layout, RelayoutStopsAtABoundary) {
  struct Case {
    const char* what;
    // What lies between the counting outer box and `candidate`, which lays out a leaf that changes.
    std::function<RenderBox*(RenderHarness&, RenderBox* candidate)> parentOf;
    bool stops;  // at `candidate`
  };
  const std::vector<Case> cases = {
      {"laid out with tight constraints", [](RenderHarness& h, RenderBox* c) { return h.with(h.box(100, 40), {c}); }, true},
      {"tight in width only",
       [](RenderHarness& h, RenderBox* c) {
         return h.with(h.make<RenderConstrainedBox>(BoxConstraints::tightFor(100, {})), {c});
       },
       false},
      {"a parent that does not read its size",
       [](RenderHarness& h, RenderBox* c) { return h.with(h.make<PlacingBox>(false), {c}); }, true},
      {"loose constraints from a parent that reads its size",
       [](RenderHarness& h, RenderBox* c) { return h.with(h.make<PlacingBox>(true), {c}); }, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    RenderHarness h;
    auto* leaf = h.make<RenderConstrainedBox>(BoxConstraints::tightFor(10, 10));
    // Reads the leaf's size, so a change in the leaf reaches this box in each case; the cases
    // differ in whether it goes further up.
    auto* candidate = h.with(h.make<PlacingBox>(true), {leaf});
    auto* counter = h.with(h.make<CountingBox>(), {test.parentOf(h, candidate)});
    h.mount(h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()}), {counter}));
    ASSERT_EQ(counter->layouts, 1);
    // Settled during layout, from the constraints and the flag the parent passed.
    EXPECT_EQ(candidate->isRelayoutBoundary(), test.stops);

    leaf->setAdditionalConstraints(BoxConstraints::tightFor(30, 20));
    EXPECT_EQ(counter->needsLayout(), !test.stops);
    if (test.stops) {
      // Only the boundary itself is queued, neither the leaf below it nor anything above.
      EXPECT_EQ(h.owner().dirtyLayouts(), std::vector<RenderObject*>{candidate});
    }
    h.pump();
    EXPECT_EQ(counter->layouts, test.stops ? 1 : 2);
    // The box around the changed leaf is laid out again either way; only the count above it
    // differs.
    EXPECT_EQ(candidate->layouts, 2);
    EXPECT_EQ(leaf->size(), (Size{30, 20}));
    EXPECT_TRUE(h.owner().dirtyLayouts().empty());
    EXPECT_FALSE(h.view().needsLayout());
  }
}

// Runs a callback at the start of each of its layouts.
class CallbackBox : public RenderProxyBox {
public:
  // May be empty. It runs before the child's layout, so it can change other parts of the tree in
  // the middle of a pass.
  std::function<void()> onLayout;
  int layouts = 0;

protected:
  void performLayout() override {
    ++layouts;
    if (onLayout) onLayout();
    RenderProxyBox::performLayout();
  }
};

TEST(Layout, ABoundaryDestroyedWhileAnotherLaysOutInTheSamePassIsPassedOver) {
  RenderHarness h;
  auto* destroyer = h.make<CallbackBox>();
  // Held by a unique pointer here so that the callback can destroy it.
  auto doomed = std::make_unique<RenderConstrainedBox>(BoxConstraints::tightFor(10, 10));
  auto* holder = h.with(h.box(40, 40), {doomed.get()});
  // The destroyer lies shallower than the doomed box, so it is laid out first.
  h.mount(flex(h, {.direction = Axis::vertical}, {h.with(h.box(100, 100), {destroyer}), h.with(h.box(50, 50), {holder})}));
  // These three are conditions for the test to mean anything: both boxes must be queued on their
  // own, the destroyer ahead of the other.
  ASSERT_TRUE(destroyer->isRelayoutBoundary());
  ASSERT_TRUE(doomed->isRelayoutBoundary());
  ASSERT_LT(destroyer->depth(), doomed->depth());

  // Destroys the box while it is still waiting in the pass that is running; its stale entry must
  // not be laid out.
  destroyer->onLayout = [&] { doomed.reset(); };
  destroyer->markNeedsLayout();
  doomed->setAdditionalConstraints(BoxConstraints::tightFor(20, 20));
  EXPECT_EQ(h.owner().dirtyLayouts().size(), 2u);
  h.pump();
  EXPECT_EQ(destroyer->layouts, 2);
  EXPECT_EQ(holder->childCount(), 0u);
  EXPECT_FALSE(holder->needsLayout());
  EXPECT_TRUE(h.owner().dirtyLayouts().empty());
}

TEST(Layout, AParentThatAskedForAnIntrinsicSizeFollowsItsChangeThroughABoundary) {
  RenderHarness h;
  auto* child = h.make<RenderConstrainedBox>(BoxConstraints::tightFor(40, {}));
  auto* wrapper = h.with(h.make<WrappingBox>(), {child});
  h.mount(h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()}), {wrapper}));
  // The child is a boundary by its layout, so only the intrinsic width that was asked for can
  // carry its change to the wrapper.
  EXPECT_TRUE(child->isRelayoutBoundary());
  // 40 + 10 wide; after the change it is 70 + 10.
  EXPECT_EQ(wrapper->size(), (Size{50, 20}));

  child->setAdditionalConstraints(BoxConstraints::tightFor(70, {}));
  EXPECT_TRUE(wrapper->needsLayout());
  h.pump();
  EXPECT_EQ(wrapper->layouts, 2);
  EXPECT_EQ(wrapper->size(), (Size{80, 20}));
  EXPECT_EQ(child->size(), (Size{70, 20}));
}

TEST(Layout, IntrinsicSizesAndDryLayoutsAreKeptUntilTheBoxNeedsLayout) {
  RenderHarness h;
  auto* box = h.make<MeasuredBox>(BoxConstraints::tightFor(30, 10));
  h.mount(h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()}), {box}));
  const BoxConstraints loose = BoxConstraints::loose({100, 100});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(box->getMaxIntrinsicWidth(kInfinity), 30);
    EXPECT_EQ(box->getDryLayout(loose), (Size{30, 10}));
  }
  // Three equal questions, one computation; mounting did not add to either count.
  EXPECT_EQ(box->intrinsicComputations, 1);
  EXPECT_EQ(box->dryComputations, 1);
  EXPECT_EQ(box->getDryLayout(BoxConstraints::loose({20, 20})), (Size{20, 10}));  // other constraints: computed
  EXPECT_EQ(box->dryComputations, 2);

  box->setAdditionalConstraints(BoxConstraints::tightFor(50, 10));
  // Asked without a pump in between: the change itself must drop the kept answers, not the next
  // layout.
  EXPECT_EQ(box->getMaxIntrinsicWidth(kInfinity), 50);
  EXPECT_EQ(box->getDryLayout(loose), (Size{50, 10}));
  EXPECT_EQ(box->intrinsicComputations, 2);
  // One for the first loose constraints, one for the 20x20 ones and one after the change.
  EXPECT_EQ(box->dryComputations, 3);
}

}  // namespace
}  // namespace ui
