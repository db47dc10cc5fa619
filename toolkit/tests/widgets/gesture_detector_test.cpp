/*
 * Sends simulated pointers to a 100 x 100 box in the middle of the surface and checks which
 * gesture callbacks fire. Each test pumps a detector around the box, plays taps, drags or holds
 * through the tester and compares counters or a log. Time moves only when a test pumps, so the
 * gestures that depend on a timeout are decided by the durations given there. The detectors are
 * opaque, so the whole box takes hits although nothing is painted in it.
 */
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

// The key sits on the sized box itself, so finding it gives exactly the 100 x 100 area.
WidgetRef box(Key key, WidgetRef child = nullptr) {
  return SizedBox({.width = 100, .height = 100, .child = std::move(child), .key = std::move(key)});
}

// Center gives loose constraints, without which the box would not keep its own size.
WidgetRef centered(WidgetRef child) { return Center({.child = std::move(child)}); }

TEST(GestureDetector, ATapIsATapAndADragPastTheSlopIsADrag) {
  WidgetTester t;
  std::vector<std::string> got;
  t.pumpWidget(centered(GestureDetector({
      .onTap = [&] { got.push_back("tap"); },
      .onPanStart = [&](const DragStartDetails&) { got.push_back("panStart"); },
      .onPanEnd = [&](const DragEndDetails&) { got.push_back("panEnd"); },
      .behavior = HitTestBehavior::opaque,
      .child = box(ValueKey(std::string("target"))),
  })));
  t.tap(find::byKey(ValueKey(std::string("target"))));
  EXPECT_EQ(got, (std::vector<std::string>{"tap"}));

  got.clear();
  // Moving 30 passes the slop, so the drag wins and no tap is logged at the end.
  t.drag(find::byKey(ValueKey(std::string("target"))), {30, 0});
  EXPECT_EQ(got, (std::vector<std::string>{"panStart", "panEnd"}));

  got.clear();
  // A finger moving less than its slop still taps.
  auto center = t.getCenter(find::byKey(ValueKey(std::string("target"))));
  // Here the finger moves just 10 before it lifts, so the pan never starts and the tap stands.
  t.down(center, PointerDeviceKind::touch);
  t.moveTo(center + Offset{10, 0});
  t.up();
  EXPECT_EQ(got, (std::vector<std::string>{"tap"}));
}

TEST(GestureDetector, DoubleTapNeedsTheSecondTapWithinTheTimeout) {
  WidgetTester t;
  int taps = 0, doubleTaps = 0;
  t.pumpWidget(centered(GestureDetector({
      .onTap = [&] { ++taps; },
      .onDoubleTap = [&] { ++doubleTaps; },
      .behavior = HitTestBehavior::opaque,
      .child = box(ValueKey(std::string("target"))),
  })));
  auto target = find::byKey(ValueKey(std::string("target")));
  t.tap(target);
  t.pump(100ms);
  t.tap(target);
  // Waits well beyond the timeout, so that a late single tap would show up in the count.
  t.pump(1s);
  EXPECT_EQ(doubleTaps, 1);
  // With a double tap handler present, the first tap is held back, and it is dropped when the
  // second one follows in time.
  EXPECT_EQ(taps, 0);

  t.tap(target);
  // 400 ms is longer than the timeout, so the first tap is reported as a single one and the next
  // starts afresh.
  t.pump(400ms);
  t.tap(target);
  // The last tap is held back too, so it needs this wait before it counts: two taps, and still one
  // double tap.
  t.pump(400ms);
  EXPECT_EQ(doubleTaps, 1);
  EXPECT_EQ(taps, 2);
}

TEST(GestureDetector, SecondaryTapUpReportsItsPositionAndPrimaryTapsIgnoreIt) {
  WidgetTester t;
  int taps = 0;
  std::optional<TapUpDetails> secondary;
  t.pumpWidget(centered(GestureDetector({
      .onTap = [&] { ++taps; },
      .onSecondaryTapUp = [&](const TapUpDetails& d) { secondary = d; },
      .behavior = HitTestBehavior::opaque,
      .child = box(ValueKey(std::string("target"))),
  })));
  // The position differs by this corner: the global one includes it, while the local one is the
  // plain (20, 30).
  auto topLeft = t.getTopLeft(find::byKey(ValueKey(std::string("target"))));
  t.tapAt(topLeft + Offset{20, 30}, kSecondaryButton);
  // Checked first, as the lines below read through the optional.
  ASSERT_TRUE(secondary);
  EXPECT_EQ(secondary->globalPosition, (topLeft + Offset{20, 30}));
  EXPECT_EQ(secondary->localPosition, (Offset{20, 30}));
  EXPECT_EQ(taps, 0);
}

TEST(GestureDetector, ALongPressOfAFingerAfterItsTimeout) {
  WidgetTester t;
  std::vector<std::string> got;
  t.pumpWidget(centered(GestureDetector({
      .onTap = [&] { got.push_back("tap"); },
      .onLongPress = [&] { got.push_back("longPress"); },
      .onLongPressUp = [&] { got.push_back("longPressUp"); },
      .behavior = HitTestBehavior::opaque,
      .child = box(ValueKey(std::string("target"))),
  })));
  // The finger goes down and stays there; no up is sent before the timeout has passed.
  t.down(t.getCenter(find::byKey(ValueKey(std::string("target")))), PointerDeviceKind::touch);
  t.pump(kLongPressTimeout);
  EXPECT_EQ(got, (std::vector<std::string>{"longPress"}));
  t.up();
  // Lifting the finger ends the long press and adds no tap, since the press has already won the
  // pointer.
  EXPECT_EQ(got, (std::vector<std::string>{"longPress", "longPressUp"}));
}

// A listener takes no part in the contest between gestures, so it gets the raw down and up even
// though the detector inside it claims the tap.
TEST(Listener, SeesThePointerWhileAGestureDetectorBelowWinsIt) {
  WidgetTester t;
  std::vector<std::string> raw;
  int taps = 0;
  t.pumpWidget(centered(Listener({
      .onPointerDown = [&](const PointerEvent&) { raw.push_back("down"); },
      .onPointerUp = [&](const PointerEvent&) { raw.push_back("up"); },
      .child = GestureDetector({.onTap = [&] { ++taps; },
                                .behavior = HitTestBehavior::opaque,
                                .child = box(ValueKey(std::string("target")))}),
  })));
  t.tap(find::byKey(ValueKey(std::string("target"))));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(raw, (std::vector<std::string>{"down", "up"}));
}

TEST(GestureDetector, RecognizersFollowTheCallbacksAcrossRebuilds) {
  WidgetTester t;
  std::vector<std::string> got;
  // Both variants have the same shape and key, so the second pump updates the existing detector
  // instead of mounting a new one.
  auto build = [&](bool withTap) {
    return centered(GestureDetector({
        .onTap = withTap ? std::function<void()>([&] { got.push_back("tap"); }) : nullptr,
        .onLongPress = [&] { got.push_back("longPress"); },
        .behavior = HitTestBehavior::opaque,
        .child = box(ValueKey(std::string("target"))),
    }));
  };
  t.pumpWidget(build(true));
  t.pumpWidget(build(false));
  t.tap(find::byKey(ValueKey(std::string("target"))));
  // Gives any delayed recognizer time to fire. The log must stay empty: the tap callback is gone,
  // and the pointer was not held long enough for a long press.
  t.pump(1s);
  EXPECT_TRUE(got.empty());
  // Giving the callback back must make taps work again on the same detector.
  t.pumpWidget(build(true));
  t.tap(find::byKey(ValueKey(std::string("target"))));
  EXPECT_EQ(got, (std::vector<std::string>{"tap"}));
}

}  // namespace
}  // namespace ui
