/*
 * Checks how a long press and a tap share one pointer, depending on how long it is held and how
 * far it moves. The fixture wires both recognisers to the same target and collects their callbacks
 * in one list, so the tests can check the order across the two. Time passes only where a test
 * calls advance.
 */
#include <gtest/gtest.h>

#include "toolkit/gestures/long_press.h"
#include "toolkit/tests/support/gesture_harness.h"

namespace ui {
namespace {

using test::GestureHarness;

class LongPressTest : public testing::Test {
protected:
  void SetUp() override {
    tap.onTap = [this] { got.push_back("tap"); };
    longPress.onLongPressStart = [this](const LongPressStartDetails& d) {
      got.push_back("start");
      start = d;
    };
    longPress.onLongPressMoveUpdate = [this](const LongPressMoveUpdateDetails& d) {
      got.push_back("move");
      moved = d.offsetFromOrigin;
    };
    longPress.onLongPressEnd = [this](const LongPressEndDetails&) { got.push_back("end"); };
    longPress.onLongPressCancel = [this] { got.push_back("cancel"); };
    // The left edge is at 100 so that local and global positions differ: a press at 110 is 10
    // inside the target.
    h.addTarget({100, 0, 300, 300}, [this](const PointerEvent& e) {
      tap.addPointer(e);
      longPress.addPointer(e);
    });
  }
  GestureHarness h;
  TapGestureRecognizer tap;
  LongPressGestureRecognizer longPress;
  std::vector<std::string> got;
  LongPressStartDetails start;
  Offset moved;
};

TEST_F(LongPressTest, AFingerHeldStillBecomesALongPressThatMayThenMove) {
  h.down({110, 20}, PointerDeviceKind::touch);
  h.advance(kLongPressTimeout);
  EXPECT_EQ(got, (std::vector<std::string>{"start"}));
  EXPECT_EQ(start.localPosition, (Offset{10, 20}));
  // Once the long press has started, the slop no longer ends it: 80 units are reported as an
  // offset from the press, 190 - 110.
  h.move({190, 20}, PointerDeviceKind::touch);
  h.up({190, 20}, PointerDeviceKind::touch);
  EXPECT_EQ(got, (std::vector<std::string>{"start", "move", "end"}));
  EXPECT_EQ(moved, (Offset{80, 0}));
}

TEST_F(LongPressTest, ReleasingEarlyIsATap) {
  h.down({110, 20}, PointerDeviceKind::touch);
  h.advance(kLongPressTimeout / 2);
  h.up({110, 20}, PointerDeviceKind::touch);
  // Goes beyond the full timeout after the release, so a timer left running would add a "start" to
  // the list.
  h.advance(kLongPressTimeout);
  EXPECT_EQ(got, (std::vector<std::string>{"cancel", "tap"}));
}

TEST_F(LongPressTest, MovingPastTheSlopBeforeTheTimeGivesUp) {
  h.down({110, 20}, PointerDeviceKind::touch);
  h.move({110 + kTouchSlop + 5, 20}, PointerDeviceKind::touch);
  h.advance(kLongPressTimeout);
  h.up({110 + kTouchSlop + 5, 20}, PointerDeviceKind::touch);
  // Neither recogniser succeeds: the movement rules out the tap as well, and waiting out the
  // timeout brings no late start. The tap's own cancel is not wired, so the one entry is the long
  // press's.
  EXPECT_EQ(got, (std::vector<std::string>{"cancel"}));
}

}  // namespace
}  // namespace ui
