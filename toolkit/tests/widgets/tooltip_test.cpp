/*
 * Drives a tooltip with a simulated mouse and stepped time, and checks when and where its message
 * appears. The tooltip is placed inside an Overlay. Whether it is shown is judged by finding the
 * text "Save" in the tree, so the target itself must not contain that text. Hovering starts a
 * delay of 500 ms; leaving or pressing ends it or hides the message, and a manual tooltip reacts
 * to code alone.
 */
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/tooltip.h"

namespace ui {
namespace {

const Key kTarget = ValueKey("target");

// A 40 x 20 target with a tooltip at `topLeft` in a 400 x 300 window.
struct TooltipTest : ::testing::Test {
  WidgetTester t{{.size = {400, 300}}};
  void show(Offset topLeft) {
    // The builder runs later, during the pump, so it captures the position by value.
    t.pumpWidget(make<Overlay>(OverlayProps{.initialEntries = {OverlayEntry::create({.builder = [topLeft](BuildContext&) {
      return Stack({.children = {Positioned({.left = topLeft.dx,
                                             .top = topLeft.dy,
                                             .child = Tooltip({.message = "Save",
                                                               .child = SizedBox({.width = 40, .height = 20, .key = kTarget})})})}});
    }})}}));
  }
  bool shown() { return t.any(find::text("Save")); }
  void hoverAt(Offset p) {
    t.hover(p);
    // Pumps a frame after the move without adding any delay of its own, so tests can count the
    // time from here.
    t.pump();
  }
};

TEST_F(TooltipTest, ShowsAfterTheMouseRestsAndHidesWhenItLeaves) {
  show({100, 100});
  hoverAt({120, 110});
  // 499 ms is one short of the delay, and the next pump of 1 ms completes it, which pins the limit
  // at exactly 500 ms.
  t.pump(499ms);
  EXPECT_FALSE(shown());
  t.pump(1ms);
  ASSERT_TRUE(shown());
  // Centred under the target, its box 24 below the target's centre (the text sits in 4 of padding).
  Rect text = t.getRect(find::text("Save"));
  EXPECT_NEAR(text.center().dx, 120, 1e-9);
  // The target spans 100 to 120, so its centre is at 110 and the text starts at 110 + 24 + 4 =
  // 138.
  EXPECT_EQ(text.top, 110 + 24 + 4);
  hoverAt({300, 250});
  EXPECT_FALSE(shown());
}

TEST_F(TooltipTest, LeavingBeforeTheDelayShowsNothing) {
  show({100, 100});
  hoverAt({120, 110});
  t.pump(300ms);
  hoverAt({300, 250});
  // In total 1.3 s pass since the hover began, so a delay that was still running would have ended
  // by now.
  t.pump(1s);
  EXPECT_FALSE(shown());
}

TEST_F(TooltipTest, APressHidesItUntilTheMouseComesBack) {
  show({100, 100});
  hoverAt({120, 110});
  t.pump(500ms);
  ASSERT_TRUE(shown());
  t.down({120, 110});
  t.up();
  // The mouse has not moved, and twice the delay passes without the tooltip returning. It takes
  // leaving and entering again to start a new delay.
  t.pump(1s);
  EXPECT_FALSE(shown());
  hoverAt({300, 250});
  hoverAt({120, 110});
  t.pump(500ms);
  EXPECT_TRUE(shown());
}

TEST_F(TooltipTest, GoesAboveATargetWithNoRoomBelow) {
  // The target's centre is at 280, so a box below would start at 304, outside the 300 high window.
  // It goes above instead, with the text ending at 280 - 24 - 4 = 252.
  show({100, 270});
  hoverAt({120, 280});
  t.pump(500ms);
  ASSERT_TRUE(shown());
  EXPECT_EQ(t.getRect(find::text("Save")).bottom, 280 - 24 - 4);
}

TEST_F(TooltipTest, GoesWithItsTarget) {
  bool withTarget = true;
  auto entry = OverlayEntry::create({.builder = [&](BuildContext&) {
    return withTarget ? Tooltip({.message = "Save", .child = SizedBox({.width = 40, .height = 20})}) : SizedBox({});
  }});
  t.pumpWidget(make<Overlay>(OverlayProps{.initialEntries = {entry}}));
  hoverAt({10, 10});
  t.pump(500ms);
  ASSERT_TRUE(shown());
  // The builder reads this flag by reference, but changing it rebuilds nothing, so the entry has
  // to be marked as well.
  withTarget = false;
  entry->markNeedsBuild();
  t.pump();
  t.pump();
  EXPECT_FALSE(shown());
}

TEST_F(TooltipTest, CodeShowsAndHidesItAndAManualOneShowsOnlyThen) {
  GlobalKey key;
  t.pumpWidget(make<Overlay>(OverlayProps{.initialEntries = {OverlayEntry::create({.builder = [&](BuildContext&) {
    return Stack({.children = {Positioned({.left = 100,
                                           .top = 100,
                                           .child = Tooltip({.message = "Save",
                                                             .triggerMode = TooltipTriggerMode::manual,
                                                             .child = SizedBox({.width = 40, .height = 20, .key = kTarget}),
                                                             .key = key})})}});
  }})}}));
  // The state belongs to the mounted tooltip, so this reference holds only while the tooltip stays
  // in the tree.
  auto& tooltip = *key.currentState<TooltipState>();
  hoverAt({120, 110});
  // Four times the usual delay, to show that hovering does not trigger a manual tooltip at all.
  t.pump(2s);
  EXPECT_FALSE(shown());

  EXPECT_TRUE(tooltip.ensureTooltipVisible());
  t.pump();
  EXPECT_TRUE(shown());
  EXPECT_TRUE(tooltip.isTooltipVisible());
  EXPECT_TRUE(tooltip.ensureTooltipVisible());  // already shown: still one
  t.pump();
  EXPECT_EQ(t.findAll(find::text("Save")).size(), 1u);
  tooltip.hideTooltip();
  t.pump();
  EXPECT_FALSE(shown());
  EXPECT_FALSE(tooltip.isTooltipVisible());
}

}  // namespace
}  // namespace ui
