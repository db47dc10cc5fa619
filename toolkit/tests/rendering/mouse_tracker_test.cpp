/*
 * Feeds raw pointer data to a gesture binding and checks who hears of it. The fixture ties the
 * binding's hit test to a tree with an outer mouse region and a 100x100 inner one at its top left,
 * and writes enters, exits, hovers and cursor requests to two logs that the tests compare. A
 * separate test does the same for a plain pointer listener. Tests clear the event log between
 * steps, while cursor requests add up.
 */
#include <gtest/gtest.h>

#include "toolkit/base/instance.h"
#include "toolkit/rendering/pointer_listener.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/tests/support/render_harness.h"

namespace ui {
namespace {

using test::RenderHarness;

class MouseTrackerTest : public testing::Test {
protected:
  MouseTrackerTest() {
    // Replaces the whole result with what the view hits at the point, so nothing else is in the
    // path.
    binding.hitTestInView = [this](HitTestResult& result, Offset p) { result = h.view().hitTestAt(p); };
    cursors.activate = [this](const std::string& kind) { cursorRequests.push_back(kind); };
    outer = region("outer", SystemMouseCursors::text);
    inner = region("inner", SystemMouseCursors::click);
    inner->setChildren({h.box(100, 100)});
    // Lets the inner region keep its 100x100 instead of being stretched to the outer one, and lets
    // a test move it later.
    shifted = h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()});
    shifted->setChildren({inner});
    outer->setChildren({shifted});
    h.mount(outer);
  }

  RenderMouseRegion* region(std::string name, MouseCursor cursor) {
    auto* r = h.make<RenderMouseRegion>();
    r->mouseCursor = cursor;
    // The name is captured by value because the callback outlives this call.
    r->onEnter = [this, name](const PointerEvent& e) { log.push_back("enter " + name + " " + at(e)); };
    r->onExit = [this, name](const PointerEvent& e) { log.push_back("exit " + name + " " + at(e)); };
    r->onHover = [this, name](const PointerEvent&) { log.push_back("hover " + name); };
    return r;
  }
  // Cuts the local position to whole units so that it fits into the log text.
  static std::string at(const PointerEvent& e) {
    return std::to_string(int(e.localPosition.dx)) + "," + std::to_string(int(e.localPosition.dy));
  }
  void send(PointerChange change, Offset p, PointerDeviceKind kind = PointerDeviceKind::mouse) {
    PointerData d;
    d.change = change;
    d.kind = kind;
    d.x = p.dx, d.y = p.dy;
    binding.handlePointerData(d);
  }

  // Declared ahead of the rest so that the scope is in force while the harness, binding and
  // tracker are built, and still while they are destroyed, which happens in reverse order.
  Instance instance{std::make_shared<VirtualClock>()};
  Instance::Scope scope{instance};
  RenderHarness h;
  GestureBinding binding;
  MouseCursorManager cursors;
  // Refers to the two members above, so it has to come after them.
  MouseTracker tracker{binding, cursors};
  RenderMouseRegion* outer;
  RenderMouseRegion* inner;
  RenderPositionedBox* shifted;
  std::vector<std::string> log;
  std::vector<std::string> cursorRequests;
};

TEST_F(MouseTrackerTest, HoverEntersOuterRegionsFirstAndAsksForTheDeepestCursor) {
  send(PointerChange::hover, {50, 40});
  // Enters go from the outside in, while the hover goes to the deepest region first. Only the
  // deepest region's cursor is asked for.
  EXPECT_EQ(log, (std::vector<std::string>{"enter outer 50,40", "enter inner 50,40", "hover inner", "hover outer"}));
  EXPECT_EQ(cursorRequests, (std::vector<std::string>{"pointer"}));

  log.clear();
  // Outside the inner 100x100 but still over the outer region, so just one exit follows.
  send(PointerChange::hover, {300, 300});
  EXPECT_EQ(log, (std::vector<std::string>{"exit inner 300,300", "hover outer"}));
  EXPECT_EQ(cursorRequests, (std::vector<std::string>{"pointer", "text"}));

  log.clear();
  send(PointerChange::remove, {300, 300});
  EXPECT_EQ(log, (std::vector<std::string>{"exit outer 300,300"}));
}

TEST_F(MouseTrackerTest, ADeferringRegionLeavesTheCursorToTheOneBelow) {
  inner->mouseCursor = MouseCursor::defer();
  send(PointerChange::hover, {10, 10});
  // The inner region is still entered, but its cursor is passed over in favour of the outer one's.
  // When both defer, the default is asked for.
  EXPECT_EQ(cursorRequests, (std::vector<std::string>{"text"}));
  outer->mouseCursor = MouseCursor::defer();
  send(PointerChange::hover, {11, 10});
  EXPECT_EQ(cursorRequests, (std::vector<std::string>{"text", "default"}));
}

TEST_F(MouseTrackerTest, ARegionThatMovesAwayFromARestingMouseIsLeftAfterTheFrame) {
  send(PointerChange::hover, {50, 50});
  log.clear();
  // Moves the inner region away without any pointer event.
  shifted->setConfig({.alignment = Alignment::bottomRight()});
  h.pump();
  // Has to follow the pump, since the hit test sees the new place only after layout.
  tracker.updateAllDevices();
  EXPECT_EQ(log, (std::vector<std::string>{"exit inner 50,50"}));
  EXPECT_EQ(cursorRequests.back(), "text");
}

TEST_F(MouseTrackerTest, APressedMouseLeavesARegionWhenDraggedOutOfIt) {
  send(PointerChange::hover, {50, 50});
  log.clear();
  PointerData d;
  d.change = PointerChange::down, d.x = 50, d.y = 50, d.buttons = kPrimaryButton;
  binding.handlePointerData(d);
  // The same data is sent again, so the primary button stays held. The outer region is still under
  // the mouse and logs nothing, as a move is not a hover.
  d.change = PointerChange::move, d.x = 400, d.y = 50;
  binding.handlePointerData(d);
  EXPECT_EQ(log, (std::vector<std::string>{"exit inner 400,50"}));
}

TEST_F(MouseTrackerTest, FingersDoNotHover) {
  send(PointerChange::down, {50, 50}, PointerDeviceKind::touch);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(cursorRequests.empty());
  EXPECT_FALSE(tracker.mouseIsConnected());
}

TEST(PointerListener, HearsEveryEventThatReachesIt) {
  Instance instance{std::make_shared<VirtualClock>()};
  Instance::Scope scope{instance};
  RenderHarness h;
  GestureBinding binding;
  binding.hitTestInView = [&](HitTestResult& result, Offset p) { result = h.view().hitTestAt(p); };
  // It has no child that could be hit, so it must count as hit by itself.
  auto* listener = h.make<RenderPointerListener>(HitTestBehavior::opaque);
  std::vector<std::string> got;
  auto record = [&](std::string name) { return [&got, name](const PointerEvent&) { got.push_back(name); }; };
  listener->callbacks = {.onPointerDown = record("down"),
                         .onPointerMove = record("move"),
                         .onPointerUp = record("up"),
                         .onPointerHover = record("hover"),
                         .onPointerSignal = record("signal"),
                         .onPointerPanZoomStart = record("panZoomStart"),
                         .onPointerPanZoomEnd = record("panZoomEnd")};
  h.mount(listener);
  for (auto change : {PointerChange::hover, PointerChange::down, PointerChange::move, PointerChange::up,
                      PointerChange::scroll, PointerChange::panZoomStart, PointerChange::panZoomEnd}) {
    PointerData d;
    d.change = change;
    d.x = 5, d.y = 5;
    // Buttons are held only for the down and the move, as a real press would report them.
    d.buttons = change == PointerChange::down || change == PointerChange::move ? kPrimaryButton : 0;
    binding.handlePointerData(d);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"hover", "down", "move", "up", "signal", "panZoomStart", "panZoomEnd"}));
}

}  // namespace
}  // namespace ui
