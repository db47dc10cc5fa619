/*
 * Checks the rectangles that layout widgets give their children in a 400 x 300 window. A table
 * pairs small widget trees with the expected rectangles of boxes found by name, and one loop
 * mounts and measures them. Further tests pump a changed tree into the same tester to see that
 * flex factors, order and the set of children reach the render tree. The last one compares wrapped
 * text with a single line.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/intrinsic.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/text.h"

namespace ui {
namespace {

// A box of a fixed size, found by its name.
WidgetRef box(const char* name, std::optional<double> w, std::optional<double> h) {
  // The name is wrapped in a std::string so that keys compare by text and not by pointer; lookups
  // have to wrap it the same way. An empty width or height leaves that side to the parent's
  // constraints.
  return SizedBox({.width = w, .height = h, .key = ValueKey(std::string(name))});
}

struct Case {
  const char* name;
  WidgetRef tree;  // mounted in a 400x300 window, loosely at the top left
  std::vector<std::pair<const char*, Rect>> expected;
};

// Takes 120 x 60 for itself and puts the child in its bottom right corner: for a 20 x 10 child,
// size minus child gives (100, 50).
class BottomRightDelegate : public SingleChildLayoutDelegate {
public:
  Size getSize(const BoxConstraints&) const override { return {120, 60}; }
  // Drops the minimums so that the child may keep its own smaller size.
  BoxConstraints getConstraintsForChild(const BoxConstraints& c) const override { return c.loosen(); }
  Offset getPositionForChild(Size size, Size child) const override { return size - child; }
  bool shouldRelayout(const SingleChildLayoutDelegate&) const override { return false; }
};

// Builds the table of trees. The rectangles are in window coordinates, which works because the
// test aligns each tree to the top left.
std::vector<Case> cases() {
  // In the first row, 400 less two fixed 50s leaves 300, shared by the expanded box and the spacer
  // at 150 each; "a" is 10 high in a row of 20 and so starts at y 5. Factors 1 and 3 split 400
  // into 100 and 300. In the stack, "c" ends 5 above the bottom: 100 - 5 - 10 = 85. The align case
  // makes a 60 x 40 box around "a", centred at (170, 130), whose bottom right corner puts "a" at
  // (200, 150). The container is 100 x 60 plus margins of 10, hence 120 x 80.
  return {
      {"row with expanded and spacer",
       Row({.children = {box("a", 50, 10), Expanded({.child = box("b", {}, 10)}), Spacer(), box("c", 50, 20)}}),
       {{"a", Rect::fromLTWH(0, 5, 50, 10)}, {"b", Rect::fromLTWH(50, 5, 150, 10)}, {"c", Rect::fromLTWH(350, 0, 50, 20)}}},
      {"row flexible factors",
       Row({.children = {Expanded({.flex = 1, .child = box("a", {}, 10)}), Expanded({.flex = 3, .child = box("b", {}, 10)})}}),
       {{"a", Rect::fromLTWH(0, 0, 100, 10)}, {"b", Rect::fromLTWH(100, 0, 300, 10)}}},
      {"column centered, min size, spacing",
       Column({.mainAxisSize = MainAxisSize::min, .spacing = 4, .children = {box("a", 20, 10), box("b", 40, 10)}}),
       {{"a", Rect::fromLTWH(10, 0, 20, 10)}, {"b", Rect::fromLTWH(0, 14, 40, 10)}}},
      {"column end, stretch",
       Column({.mainAxisAlignment = MainAxisAlignment::end, .crossAxisAlignment = CrossAxisAlignment::stretch,
               .children = {box("a", {}, 10)}}),
       {{"a", Rect::fromLTWH(0, 290, 400, 10)}}},
      {"stack with positioned children",
       SizedBox({.width = 200,
                 .height = 100,
                 .child = Stack({.alignment = Alignment::bottomRight(),
                                 .children = {box("a", 20, 20), Positioned({.left = 10, .top = 10, .child = box("b", 30, 30)}),
                                              Positioned({.left = 0, .right = 0, .bottom = 5, .child = box("c", {}, 10)}),
                                              PositionedFill(box("d", {}, {}), EdgeInsets::all(40))}})}),
       {{"a", Rect::fromLTWH(180, 80, 20, 20)}, {"b", Rect::fromLTWH(10, 10, 30, 30)},
        {"c", Rect::fromLTWH(0, 85, 200, 10)}, {"d", Rect::fromLTWH(40, 40, 120, 20)}}},
      {"align with factors inside center",
       Center({.child = Align({.alignment = Alignment::bottomRight(), .widthFactor = 2, .heightFactor = 2,
                               .child = box("a", 30, 20)}),
               .key = ValueKey(std::string("outer"))}),
       {{"a", Rect::fromLTWH(200, 150, 30, 20)}, {"outer", Rect::fromLTWH(0, 0, 400, 300)}}},
      {"padding and sized box",
       Padding({.padding = EdgeInsets::symmetric(10, 20), .child = box("a", 30, 30)}),
       {{"a", Rect::fromLTWH(10, 20, 30, 30)}}},
      {"constrained box min and max",
       ConstrainedBox({.constraints = {.minWidth = 100, .maxWidth = 150, .minHeight = 0, .maxHeight = 20},
                       .child = box("a", 500, 5)}),
       {{"a", Rect::fromLTWH(0, 0, 150, 5)}}},
      {"container with margin, padding, size and alignment",
       Container({.alignment = Alignment::center(), .padding = EdgeInsets::all(5), .color = Colors::red, .width = 100,
                  .height = 60, .margin = EdgeInsets::all(10), .child = box("a", 20, 20), .key = ValueKey(std::string("c"))}),
       {{"a", Rect::fromLTWH(50, 30, 20, 20)}, {"c", Rect::fromLTWH(0, 0, 120, 80)}}},
      {"empty container fills",
       SizedBox({.width = 70, .height = 40, .child = Container({.color = Colors::blue, .key = ValueKey(std::string("c"))})}),
       {{"c", Rect::fromLTWH(0, 0, 70, 40)}}},
      {"offstage takes no room",
       Column({.mainAxisSize = MainAxisSize::min,
               .children = {Offstage({.child = box("hidden", 50, 50)}), box("a", 10, 10)}}),
       {{"a", Rect::fromLTWH(0, 0, 10, 10)}, {"hidden", Rect::fromLTWH(5, 0, 50, 50)}}},  // centred as a 0x0 box
      {"transform scales the rectangle",
       Transform({.transform = Matrix4::scaling(2, 3), .child = box("a", 10, 10)}),
       {{"a", Rect::fromLTWH(0, 0, 20, 30)}}},
      {"layout builder",
       SizedBox({.width = 222, .child = LayoutBuilder({.builder = [](BuildContext&, const BoxConstraints& c) {
                                            // Asks for half of 222, yet the expected width is 222:
                                            // the SizedBox makes the width tight, and those
                                            // constraints reach the box and override its own 111.
                                            return box("a", c.maxWidth / 2, 10);
                                          }})}),
       {{"a", Rect::fromLTWH(0, 0, 222, 10)}}},
      // The builder's child exists only once it lays out; the width is asked before that.
      {"intrinsic width over a layout builder",
       IntrinsicWidth({.child = LayoutBuilder({.builder = [](BuildContext&, const BoxConstraints&) { return box("a", 120, 10); }})}),
       {{"a", Rect::fromLTWH(0, 0, 120, 10)}}},
      {"single child layout delegate",
       CustomSingleChildLayout({.delegate = std::make_shared<BottomRightDelegate>(), .child = box("a", 20, 10)}),
       {{"a", Rect::fromLTWH(100, 50, 20, 10)}}},
  };
}

TEST(LayoutWidgets, TableOfCases) {
  for (auto& c : cases()) {
    SCOPED_TRACE(c.name);
    // A new tester for each case keeps one tree from being updated into the next.
    WidgetTester t({.size = {400, 300}});
    // Align loosens the window's tight 400 x 300, so trees can take their own size instead of
    // being stretched to fill it.
    t.pumpWidget(Align({.alignment = Alignment::topLeft(), .child = c.tree}));
    for (auto& [name, rect] : c.expected) {
      Rect r = t.getRect(find::byKey(ValueKey(std::string(name))));
      // Compares within a small tolerance because positions come from floating-point divisions and
      // transforms.
      EXPECT_NEAR(r.left, rect.left, 1e-6) << name;
      EXPECT_NEAR(r.top, rect.top, 1e-6) << name;
      EXPECT_NEAR(r.width(), rect.width(), 1e-6) << name;
      EXPECT_NEAR(r.height(), rect.height(), 1e-6) << name;
    }
  }
}

// The flex factor sits on the Expanded, not on the box inside, so a changed factor has to reach
// the row's layout data for a child that itself stays the same. With "b" at factor 1, "a" gets 400
// * 1/2 = 200 and then 400 * 3/4 = 300.
TEST(LayoutWidgets, ParentDataFollowsUpdates) {
  WidgetTester t({.size = {400, 300}});
  auto tree = [](int flexA) {
    return Row({.children = {Expanded({.flex = flexA, .child = box("a", {}, 10)}), Expanded({.child = box("b", {}, 10)})}});
  };
  t.pumpWidget(tree(1));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(std::string("a")))).width, 200);
  t.pumpWidget(tree(3));
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(std::string("a")))).width, 300);
}

TEST(LayoutWidgets, ChildrenAddedAndRemovedUpdateTheRenderTree) {
  WidgetTester t({.size = {400, 300}});
  auto tree = [](std::vector<const char*> names) {
    std::vector<WidgetRef> children;
    for (auto* n : names) children.push_back(box(n, 10, 10));
    // The row shrinks to its children, 10 wide each, so a box's left edge is 10 times its index
    // and shows the order directly.
    return Align({.alignment = Alignment::topLeft(), .child = Row({.mainAxisSize = MainAxisSize::min, .children = children})});
  };
  t.pumpWidget(tree({"a", "b", "c"}));
  // Removes one child and swaps the other two in a single update, so the render children must be
  // reordered as well as dropped.
  t.pumpWidget(tree({"c", "a"}));
  EXPECT_EQ(t.getTopLeft(find::byKey(ValueKey(std::string("c")))).dx, 0);
  EXPECT_EQ(t.getTopLeft(find::byKey(ValueKey(std::string("a")))).dx, 10);
  EXPECT_FALSE(t.any(find::byKey(ValueKey(std::string("b")))));
  // Adding at the end must leave the moved pair in front, which puts "d" at 20.
  t.pumpWidget(tree({"c", "a", "d"}));
  EXPECT_EQ(t.getTopLeft(find::byKey(ValueKey(std::string("d")))).dx, 20);
}

// Lays out the same text twice at a width of 120, once free to wrap and once held to a single line
// with an ellipsis.
TEST(LayoutWidgets, TextWrapsAndEllipsizes) {
  WidgetTester t({.size = {400, 300}});
  std::string text = "the quick brown fox jumps over the lazy dog again and again";
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = SizedBox({.width = 120, .child = Column({.mainAxisSize = MainAxisSize::min,
                                                                        .children = {Text(text, {.key = ValueKey(1)}),
                                                                                     Text(text, {.overflow = TextOverflow::ellipsis, .maxLines = 1, .key = ValueKey(2)})}})})}));
  Size wrapped = t.getSize(find::byKey(ValueKey(1))), single = t.getSize(find::byKey(ValueKey(2)));
  EXPECT_LE(wrapped.width, 120);
  // The one-line text serves as the unit of height, so the check means more than three lines
  // without relying on the font's metrics.
  EXPECT_GT(wrapped.height, single.height * 3);
}

}  // namespace
}  // namespace ui
