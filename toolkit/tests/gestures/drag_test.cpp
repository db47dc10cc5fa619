/*
 * Drives the pan, horizontal, vertical and immediate multi-drag recognisers with scripted pointer
 * events and checks which callbacks run and with what values. In each test a harness target hands
 * the pointer to one or more recognisers through addPointer, and the moves that follow decide
 * which of them wins. The callbacks write into locals that the checks then read. A recogniser that
 * is alone starts at pointer down, while one with a rival waits until the pointer has passed the
 * slop, which is why several tests put a tap recogniser beside the drag.
 */
#include <gtest/gtest.h>

#include "toolkit/gestures/drag.h"
#include "toolkit/gestures/multidrag.h"
#include "toolkit/gestures/tap.h"
#include "toolkit/tests/support/gesture_harness.h"

namespace ui {
namespace {

using namespace std::chrono_literals;
using test::GestureHarness;

TEST(PanGesture, BesideATapItStartsPastTheSlopAndReportsEveryMoveAfterwards) {
  GestureHarness h;
  PanGestureRecognizer pan;
  TapGestureRecognizer tap;
  // With a callback set the tap competes for the pointer, so the pan cannot win at once as it does
  // when alone.
  tap.onTap = [] {};
  std::vector<DragStartDetails> starts;
  std::vector<DragUpdateDetails> updates;
  std::optional<DragEndDetails> end;
  pan.onStart = [&](const DragStartDetails& d) { starts.push_back(d); };
  pan.onUpdate = [&](const DragUpdateDetails& d) { updates.push_back(d); };
  pan.onEnd = [&](const DragEndDetails& d) { end = d; };
  h.addTarget({0, 0, 400, 400}, [&](const PointerEvent& e) {
    tap.addPointer(e);
    pan.addPointer(e);
  });

  h.down({10, 10}, PointerDeviceKind::touch);
  h.move({25, 10}, PointerDeviceKind::touch);
  EXPECT_TRUE(starts.empty());  // within the slops of a finger: still a possible tap
  // Time has to pass between the moves for the release to have a velocity to report.
  h.advance(10ms);
  h.move({60, 10}, PointerDeviceKind::touch);
  ASSERT_EQ(starts.size(), 1u);
  // The press was at x = 10: a move of 15 did not start the pan, one of 50 does. By default the
  // start is reported where that move ended, not where the finger went down.
  EXPECT_EQ(starts[0].globalPosition, (Offset{60, 10}));
  h.advance(10ms);
  h.move({70, 15}, PointerDeviceKind::touch);
  // The move that started the pan gave no update of its own, so this is the first one: (70, 15)
  // less (60, 10) is (10, 5). A pan has no single main axis, hence the empty primaryDelta.
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].delta, (Offset{10, 5}));
  EXPECT_FALSE(updates[0].primaryDelta);
  h.up({70, 15}, PointerDeviceKind::touch);
  ASSERT_TRUE(end);
  EXPECT_GT(end->velocity.dx, 0);
}

TEST(PanGesture, AloneItWinsAtPointerDown) {
  GestureHarness h;
  PanGestureRecognizer pan;
  std::optional<Offset> start;
  pan.onStart = [&](const DragStartDetails& d) { start = d.globalPosition; };
  h.addTarget({0, 0, 400, 400}, [&](const PointerEvent& e) { pan.addPointer(e); });
  h.down({10, 10}, PointerDeviceKind::touch);
  // No move was sent, so the start can only come from the press. An optional left empty compares
  // unequal, so a callback that never ran fails here too.
  EXPECT_EQ(start, (Offset{10, 10}));
}

TEST(PanGesture, StartingAtTheDownPositionHandsTheSlopOverAsTheFirstUpdate) {
  GestureHarness h;
  PanGestureRecognizer pan;
  TapGestureRecognizer tap;
  tap.onTap = [] {};
  // With this setting the start is reported at the press, and the distance covered before winning
  // must not be lost: it arrives as an update.
  pan.dragStartBehavior = DragStartBehavior::down;
  Offset start;
  std::vector<Offset> deltas;
  pan.onStart = [&](const DragStartDetails& d) { start = d.globalPosition; };
  pan.onUpdate = [&](const DragUpdateDetails& d) { deltas.push_back(d.delta); };
  h.addTarget({0, 0, 400, 400}, [&](const PointerEvent& e) {
    tap.addPointer(e);
    pan.addPointer(e);
  });
  h.down({10, 10});
  h.move({15, 10});
  h.up({15, 10});
  EXPECT_EQ(start, (Offset{10, 10}));
  // One move from x = 10 to 15 yields both the start at 10 and a single delta of 5.
  EXPECT_EQ(deltas, (std::vector<Offset>{{5, 0}}));
}

TEST(DragGesture, AVerticalMoveGoesToTheVerticalRecognizer) {
  GestureHarness h;
  HorizontalDragGestureRecognizer horizontal;
  VerticalDragGestureRecognizer vertical;
  std::vector<std::string> got;
  std::optional<double> primary;
  horizontal.onStart = [&](const DragStartDetails&) { got.push_back("horizontal"); };
  vertical.onStart = [&](const DragStartDetails&) { got.push_back("vertical"); };
  vertical.onUpdate = [&](const DragUpdateDetails& d) { primary = d.primaryDelta; };
  h.addTarget({0, 0, 400, 400}, [&](const PointerEvent& e) {
    horizontal.addPointer(e);
    vertical.addPointer(e);
  });
  h.down({100, 100}, PointerDeviceKind::touch);
  // 2 units across and 30 down: only the vertical axis has gone far enough to claim the pointer.
  h.move({102, 130}, PointerDeviceKind::touch);
  h.move({103, 150}, PointerDeviceKind::touch);
  h.up({103, 150}, PointerDeviceKind::touch);
  EXPECT_EQ(got, (std::vector<std::string>{"vertical"}));
  // Holds the last update only: 150 less 130 on the vertical axis. The 1 unit of sideways movement
  // is not part of it.
  EXPECT_EQ(primary, 20);
}

struct RecordingDrag : Drag {
  // A reference, so the vector must outlive the drag, which the recogniser may share through the
  // shared_ptr that onStart returns.
  std::vector<std::string>& log;
  explicit RecordingDrag(std::vector<std::string>& l) : log(l) {}
  void update(const DragUpdateDetails& d) override {
    // Only the horizontal parts are logged, cut to whole numbers; a purely vertical move shows as
    // 0.
    log.push_back("update " + std::to_string(int(d.delta.dx)) + " local " + std::to_string(int(d.localPosition.dx)));
  }
  void end(const DragEndDetails&) override { log.push_back("end"); }
  void cancel() override { log.push_back("cancel"); }
};

TEST(ImmediateMultiDrag, AloneItStartsAtPointerDownWithoutSlop) {
  GestureHarness h;
  ImmediateMultiDragGestureRecognizer drag;
  std::vector<std::string> log;
  drag.onStart = [&](Offset p) {
    log.push_back("start " + std::to_string(int(p.dx)));
    return std::make_shared<RecordingDrag>(log);
  };
  h.addTarget({100, 0, 200, 100}, [&](const PointerEvent& e) { drag.addPointer(e); });
  h.down({110, 10}, PointerDeviceKind::touch);
  EXPECT_EQ(log, (std::vector<std::string>{"start 110"}));
  h.move({111, 10}, PointerDeviceKind::touch);
  h.up({111, 10}, PointerDeviceKind::touch);
  // The start position is global (110), while the update also gives the position inside the
  // target, whose left edge is at 100: 111 - 100 = 11.
  EXPECT_EQ(log, (std::vector<std::string>{"start 110", "update 1 local 11", "end"}));
}

TEST(ImmediateMultiDrag, BesideATapItStartsOncePastTheHitSlopAndKeepsThePendingMove) {
  GestureHarness h;
  ImmediateMultiDragGestureRecognizer drag;
  TapGestureRecognizer tap;
  int taps = 0;
  tap.onTap = [&] { ++taps; };
  std::vector<std::string> log;
  drag.onStart = [&](Offset) {
    log.push_back("start");
    return std::make_shared<RecordingDrag>(log);
  };
  h.addTarget({0, 0, 100, 100}, [&](const PointerEvent& e) {
    tap.addPointer(e);
    drag.addPointer(e);
  });
  h.tap({10, 10});
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(log.empty());

  h.down({10, 10});
  h.move({14, 10});
  h.up({14, 10});
  EXPECT_EQ(taps, 1);
  // A single move was sent, so the update of 4 is the very movement that won the pointer, handed
  // on after the start. The tap count stays at 1 from the earlier press.
  EXPECT_EQ(log, (std::vector<std::string>{"start", "update 4 local 14", "end"}));
}

// A row hands its pointers to the drag recogniser from a listener below its tap detector, so the
// drag joins the arena first: the order must not matter.
TEST(ImmediateMultiDrag, JoiningBeforeATapItStillLetsAStillReleaseTap) {
  GestureHarness h;
  ImmediateMultiDragGestureRecognizer drag;
  TapGestureRecognizer tap;
  int taps = 0;
  tap.onTap = [&] { ++taps; };
  std::vector<std::string> log;
  drag.onStart = [&](Offset) {
    log.push_back("start");
    return std::make_shared<RecordingDrag>(log);
  };
  h.addTarget({0, 0, 100, 100}, [&](const PointerEvent& e) {
    drag.addPointer(e);
    tap.addPointer(e);
  });
  h.tap({10, 10});
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(log.empty());

  h.down({10, 10});
  // Six units straight down: enough to start the drag, yet the log shows "update 0" because it
  // records dx alone.
  h.move({10, 16});
  h.up({10, 16});
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "update 0 local 10", "end"}));
}

TEST(ImmediateMultiDrag, EachPointerHasItsOwnDrag) {
  GestureHarness h;
  ImmediateMultiDragGestureRecognizer drag;
  std::vector<std::string> a, b;
  int started = 0;
  // The first drag to start logs into a, the next into b, so mixed-up pointers would show in the
  // wrong vector.
  drag.onStart = [&](Offset) { return std::make_shared<RecordingDrag>(started++ == 0 ? a : b); };
  h.addTarget({0, 0, 300, 300}, [&](const PointerEvent& e) { drag.addPointer(e); });
  h.down({10, 10}, PointerDeviceKind::touch, kPrimaryButton, 1);
  h.down({100, 10}, PointerDeviceKind::touch, kPrimaryButton, 2);
  EXPECT_EQ(drag.activePointerCount(), 2);
  h.move({20, 10}, PointerDeviceKind::touch, kPrimaryButton, 2);
  h.up({20, 10}, PointerDeviceKind::touch, 2);
  // Pointer 2 has already been released; cancelling pointer 1 must reach its own drag as cancel
  // and not as end.
  h.send(PointerChange::cancel, {10, 10}, PointerDeviceKind::touch, 0, 1);
  EXPECT_EQ(a, (std::vector<std::string>{"cancel"}));
  // Pointer 2 went from 100 to 20, a delta of -80. Measured from pointer 1's position it would
  // have been 10.
  EXPECT_EQ(b, (std::vector<std::string>{"update -80 local 20", "end"}));
}

}  // namespace
}  // namespace ui
