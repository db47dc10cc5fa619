/*
 * Checks when a tap recogniser reports down, up, tap and cancel, alone and against pan, double-tap
 * and other tap recognisers. Pointer events reach the recognisers through harness targets, and the
 * callbacks log into a TapLog or set local flags and counters. An uncontested tap reports
 * everything by the release; a contested one reports its down only after the press timeout, so
 * tests that want to see a cancel let that time pass first. The last two tests compare the plain
 * recogniser with the transparent one, which can still take presses that another recogniser won.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "toolkit/gestures/double_tap.h"
#include "toolkit/gestures/drag.h"
#include "toolkit/gestures/tap.h"
#include "toolkit/tests/support/gesture_harness.h"

namespace ui {
namespace {

using test::GestureHarness;

// Records a recogniser's callbacks in the order they run, primary and secondary buttons in one
// list. The callbacks capture this, so a wired log must stay where it is: a copy or move would
// leave them writing to the old object.
struct TapLog {
  std::vector<std::string> calls;
  std::optional<TapUpDetails> secondaryUp;
  void wire(TapGestureRecognizer& t) {
    t.onTapDown = [this](const TapDownDetails&) { calls.push_back("down"); };
    t.onTapUp = [this](const TapUpDetails&) { calls.push_back("up"); };
    t.onTap = [this] { calls.push_back("tap"); };
    t.onTapCancel = [this] { calls.push_back("cancel"); };
    t.onSecondaryTapDown = [this](const TapDownDetails&) { calls.push_back("secondaryDown"); };
    t.onSecondaryTapUp = [this](const TapUpDetails& d) {
      calls.push_back("secondaryUp");
      secondaryUp = d;
    };
  }
};

TEST(TapGesture, AQuickPressAndReleaseIsATap) {
  GestureHarness h;
  TapGestureRecognizer tap;
  TapLog log;
  log.wire(tap);
  h.addTarget({0, 0, 100, 100}, [&](const PointerEvent& e) { tap.addPointer(e); });
  h.tap({10, 10});
  EXPECT_EQ(log.calls, (std::vector<std::string>{"down", "up", "tap"}));
}

TEST(TapGesture, TapDownComesAfterThePressTimeoutWhileOthersStillCompete) {
  GestureHarness h;
  TapGestureRecognizer tap;
  PanGestureRecognizer pan;
  // The pan needs a callback to take part; without a rival the tap would win at once and report
  // its down without waiting.
  pan.onStart = [](const DragStartDetails&) {};
  TapLog log;
  log.wire(tap);
  h.addTarget({0, 0, 100, 100}, [&](const PointerEvent& e) {
    tap.addPointer(e);
    pan.addPointer(e);
  });
  h.down({10, 10}, PointerDeviceKind::touch);
  EXPECT_TRUE(log.calls.empty());
  h.advance(kPressTimeout);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"down"}));
  h.up({10, 10}, PointerDeviceKind::touch);
  // The down sent at the timeout is not repeated when the release wins the tap.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"down", "up", "tap"}));
}

// The same movement is a tap for a finger and a drag for a mouse, whose slop is small.
TEST(TapGesture, TapAgainstDragIsDecidedByTheDevicesSlop) {
  // In each case exactly one of tapped and dragged is true. The 3 units that make a drag with the
  // mouse are fewer than the 10 that still leave a tap with a finger.
  struct Case {
    PointerDeviceKind kind;
    double distance;
    bool tapped;
    bool dragged;
  };
  for (auto c : {Case{PointerDeviceKind::touch, 10, true, false}, Case{PointerDeviceKind::touch, 40, false, true},
                 Case{PointerDeviceKind::mouse, 0.5, true, false}, Case{PointerDeviceKind::mouse, 3, false, true}}) {
    // New harness and recognisers for each case, so no state of an earlier pointer carries over.
    GestureHarness h;
    TapGestureRecognizer tap;
    PanGestureRecognizer pan;
    bool tapped = false, dragged = false, cancelled = false;
    tap.onTap = [&] { tapped = true; };
    tap.onTapCancel = [&] { cancelled = true; };
    pan.onStart = [&](const DragStartDetails&) { dragged = true; };
    h.addTarget({0, 0, 200, 200}, [&](const PointerEvent& e) {
      tap.addPointer(e);
      pan.addPointer(e);
    });
    h.down({50, 50}, c.kind);
    h.advance(kPressTimeout);
    h.move({50 + c.distance, 50}, c.kind);
    h.up({50 + c.distance, 50}, c.kind);
    SCOPED_TRACE(c.distance);
    EXPECT_EQ(tapped, c.tapped);
    EXPECT_EQ(dragged, c.dragged);
    EXPECT_EQ(cancelled, c.dragged);  // tap down was sent after the timeout, so it is cancelled
  }
}

TEST(TapGesture, SecondaryTapReportsWhereItWasReleased) {
  GestureHarness h;
  TapGestureRecognizer tap;
  TapLog log;
  log.wire(tap);
  h.addTarget({100, 100, 200, 200}, [&](const PointerEvent& e) { tap.addPointer(e); });
  h.down({120, 130}, PointerDeviceKind::mouse, kSecondaryButton);
  h.up({120, 130});
  // A secondary press has its own pair of callbacks; the primary ones, wired as well, stay silent.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"secondaryDown", "secondaryUp"}));
  ASSERT_TRUE(log.secondaryUp);
  EXPECT_EQ(log.secondaryUp->globalPosition, (Offset{120, 130}));
  // The target's corner is at (100, 100), so (120, 130) is (20, 30) inside it.
  EXPECT_EQ(log.secondaryUp->localPosition, (Offset{20, 30}));
}

TEST(TapGesture, AButtonWithoutCallbacksIsNotFollowed) {
  GestureHarness h;
  TapGestureRecognizer tap;
  int taps = 0;
  // Only the primary button has a callback here, so a secondary press has nothing to report and
  // must not be counted as a primary tap.
  tap.onTap = [&] { ++taps; };
  h.addTarget({0, 0, 100, 100}, [&](const PointerEvent& e) { tap.addPointer(e); });
  h.down({10, 10}, PointerDeviceKind::mouse, kSecondaryButton);
  h.up({10, 10});
  EXPECT_EQ(taps, 0);
}

TEST(TapGesture, ACancelledPointerCancelsTheTap) {
  GestureHarness h;
  TapGestureRecognizer tap;
  TapLog log;
  log.wire(tap);
  h.addTarget({0, 0, 100, 100}, [&](const PointerEvent& e) { tap.addPointer(e); });
  h.down({10, 10}, PointerDeviceKind::touch);
  // The down must have been reported before the pointer is cancelled, so that there is something
  // to take back.
  h.advance(kPressTimeout);
  h.send(PointerChange::cancel, {10, 10}, PointerDeviceKind::touch, 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"down", "cancel"}));
}

TEST(TapGesture, TheInnermostOfTwoTapRecognizersWins) {
  GestureHarness h;
  TapGestureRecognizer outer, inner;
  std::vector<std::string> got;
  outer.onTap = [&] { got.push_back("outer"); };
  inner.onTap = [&] { got.push_back("inner"); };
  h.addTarget({0, 0, 200, 200}, [&](const PointerEvent& e) { outer.addPointer(e); });
  // Both targets cover (10, 10); the smaller one is added last and its recogniser is expected to
  // win.
  h.addTarget({0, 0, 100, 100}, [&](const PointerEvent& e) { inner.addPointer(e); });
  h.tap({10, 10});
  EXPECT_EQ(got, (std::vector<std::string>{"inner"}));
}

// A tap recogniser over a double-tap one: the second press of a double tap goes to the double tap,
// and the plain tap loses both presses; the transparent one takes them anyway.
TEST(TapGesture, ATransparentTapTakesThePressesAnotherRecogniserWon) {
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "transparent" : "plain");
    GestureHarness h;
    TapLog log;
    int doubles = 0;
    // Held through the base type, so wiring and events are the same for both kinds and only the
    // behaviour after losing differs.
    std::unique_ptr<TapGestureRecognizer> tap = transparent ? std::make_unique<TransparentTapGestureRecognizer>()
                                                            : std::make_unique<TapGestureRecognizer>();
    DoubleTapGestureRecognizer doubleTap;
    doubleTap.onDoubleTap = [&] { ++doubles; };
    log.wire(*tap);
    h.addTarget({0, 0, 100, 100}, [&](const PointerEvent& e) {
      tap->addPointer(e);
      doubleTap.addPointer(e);
    });
    h.tap({10, 10});
    h.advance(std::chrono::milliseconds(100));
    // Close enough to the first press in time (100 ms) and place (2 units) to complete the double
    // tap.
    h.tap({12, 10});
    EXPECT_EQ(doubles, 1);
    if (transparent) {
      // Both presses come through in full, and the double tap is still counted once.
      EXPECT_EQ(log.calls, (std::vector<std::string>{"down", "up", "tap", "down", "up", "tap"}));
    } else {
      // Only "tap" is counted, since the plain recogniser may log other calls on its way to
      // losing.
      EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "tap"), 0);
    }
  }
}

// While it still tracks the press (a drag took it over mid-way), a rejection stays a rejection.
TEST(TapGesture, ATransparentTapLosesAPressItIsStillTracking) {
  GestureHarness h;
  TapLog log;
  int pans = 0;
  TransparentTapGestureRecognizer tap;
  PanGestureRecognizer pan;
  pan.onStart = [&](const DragStartDetails&) { ++pans; };
  log.wire(tap);
  h.addTarget({0, 0, 200, 200}, [&](const PointerEvent& e) {
    tap.addPointer(e);
    pan.addPointer(e);
  });
  h.down({10, 10}, PointerDeviceKind::touch);
  // 50 units with a finger: the pan wins while the button is still down, before the tap has seen a
  // release. That differs from the double-tap case, where the press was over when it was lost.
  h.move({60, 10}, PointerDeviceKind::touch);
  h.up({60, 10}, PointerDeviceKind::touch);
  EXPECT_EQ(pans, 1);
  EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "tap"), 0);
}

}  // namespace
}  // namespace ui
