/*
 * Checks that mouse regions follow the pointer and request its cursor. One test moves the mouse
 * across a region and compares the recorded callbacks and cursor requests; the other leaves the
 * mouse still and changes the tree beneath it.
 */
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace ui {
namespace {

TEST(MouseRegion, HoverEntersAndExitsAndAsksForTheCursor) {
  WidgetTester t;
  std::vector<std::string> got;
  t.pumpWidget(Center({.child = MouseRegion({
                           .onEnter = [&](const PointerEvent&) { got.push_back("enter"); },
                           .onExit = [&](const PointerEvent&) { got.push_back("exit"); },
                           .onHover = [&](const PointerEvent& e) {
                             got.push_back("hover " + std::to_string(int(e.localPosition.dx)));
                           },
                           .cursor = SystemMouseCursors::click,
                           .child = SizedBox({.width = 100, .height = 100, .key = ValueKey(std::string("region"))}),
                       })}));
  auto rect = t.getRect(find::byKey(ValueKey(std::string("region"))));
  t.hover({10, 10});
  EXPECT_TRUE(got.empty());
  // Even the first move outside the region makes a request.
  EXPECT_EQ(t.cursorRequests(), (std::vector<std::string>{"default"}));

  t.hover(rect.topLeft() + Offset{5, 5});
  t.hover(rect.topLeft() + Offset{7, 5});
  t.hover({10, 10});
  // The move that enters also counts as a hover, and positions are relative to the region.
  EXPECT_EQ(got, (std::vector<std::string>{"enter", "hover 5", "hover 7", "exit"}));
  // Four moves make three requests, since moving within the region does not ask again.
  EXPECT_EQ(t.cursorRequests(), (std::vector<std::string>{"default", "pointer", "default"}));
}

TEST(MouseRegion, ARegionThatAppearsUnderARestingMouseIsEnteredAfterTheFrame) {
  WidgetTester t;
  int enters = 0;
  auto build = [&](bool show) {
    return Center({.child = SizedBox({.width = 100,
                                      .height = 100,
                                      .child = show ? MouseRegion({.onEnter = [&](const PointerEvent&) { ++enters; },
                                                                   .cursor = SystemMouseCursors::text})
                                                    : nullptr})});
  };
  t.pumpWidget(build(false));
  t.hover({400, 300});
  // No pointer event is sent between the pumps, so the enter can only come from the new frame.
  t.pumpWidget(build(true));
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(t.cursorRequests().back(), "text");
  t.pumpWidget(build(false));
  // Taking the region away resets the cursor, again without a move.
  EXPECT_EQ(t.cursorRequests().back(), "default");
}

}  // namespace
}  // namespace ui
