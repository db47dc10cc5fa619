// Hit-test dispatch, the pointer router's global routes and re-injected events.
#include <gtest/gtest.h>

#include "toolkit/gestures/tap.h"
#include "toolkit/tests/support/gesture_harness.h"

namespace ui {
namespace {

using test::GestureHarness;

// Reduces recorded events to their types, so that a whole sequence can be compared at once.
std::vector<PointerEventType> types(const std::vector<PointerEvent>& events) {
  std::vector<PointerEventType> out;
  for (auto& e : events) out.push_back(e.type);
  return out;
}

TEST(GestureDispatch, EventsFollowTheHitTestPathFromDownToUpWithLocalPositions) {
  GestureHarness h;
  auto& outer = h.addTarget({0, 0, 200, 200});
  auto& inner = h.addTarget({50, 50, 100, 100});
  h.down({60, 70});
  h.move({150, 150});  // outside both: still delivered, the sequence keeps its path
  h.up({150, 150});
  using T = PointerEventType;
  EXPECT_EQ(types(inner.events), (std::vector<T>{T::down, T::move, T::up}));
  EXPECT_EQ(types(outer.events), (std::vector<T>{T::down, T::move, T::up}));
  // Local positions are measured from the target's own corner: (60, 70) less (50, 50) is (10, 20).
  EXPECT_EQ(inner.events[0].localPosition, (Offset{10, 20}));
  // The path keeps the target's offset as well, so (150, 150) still becomes (100, 100) for a
  // target that starts at (50, 50).
  EXPECT_EQ(inner.events[1].localPosition, (Offset{100, 100}));
  EXPECT_EQ(outer.events[0].localPosition, (Offset{60, 70}));
}

TEST(GestureDispatch, ARawListenerStillSeesEventsWhenAChildsRecognizerWins) {
  GestureHarness h;
  auto& listener = h.addTarget({0, 0, 200, 200});
  TapGestureRecognizer tap;
  int taps = 0;
  tap.onTap = [&] { ++taps; };
  // The recogniser joins the contest for a pointer only when its target hands it the event, so the
  // callback passes each one on.
  h.addTarget({0, 0, 100, 100}, [&](const PointerEvent& e) { tap.addPointer(e); });
  h.tap({10, 10});
  EXPECT_EQ(taps, 1);
  // One down and one up: winning the gesture takes nothing from targets that merely listen.
  EXPECT_EQ(listener.events.size(), 2u);
}

TEST(GestureDispatch, ATargetDestroyedDuringASequenceGetsNothingMore) {
  GestureHarness h;
  auto& keep = h.addTarget({0, 0, 200, 200});
  auto& gone = h.addTarget({0, 0, 100, 100});
  h.down({10, 10});
  // The target is on the path stored at the down, so the move and up that follow must skip it
  // without touching the destroyed object.
  h.removeTarget(gone);
  h.move({12, 12});
  h.up({12, 12});
  EXPECT_EQ(keep.events.size(), 3u);
}

TEST(GestureDispatch, HoverAndScrollAreHitTestedWhereTheyHappen) {
  GestureHarness h;
  auto& left = h.addTarget({0, 0, 100, 100});
  auto& right = h.addTarget({100, 0, 200, 100});
  h.send(PointerChange::hover, {10, 10}, PointerDeviceKind::mouse, 0);
  // Each hover is hit-tested afresh, unlike the moves of a press, so the left target hears nothing
  // of this one.
  h.send(PointerChange::hover, {150, 10}, PointerDeviceKind::mouse, 0);
  PointerData scroll;
  scroll.change = PointerChange::scroll;
  scroll.x = 150, scroll.y = 10, scroll.scrollDeltaY = 30;
  h.binding().handlePointerData(scroll);
  EXPECT_EQ(types(left.events), (std::vector<PointerEventType>{PointerEventType::hover}));
  ASSERT_EQ(right.events.size(), 2u);
  EXPECT_EQ(right.events[1].type, PointerEventType::scroll);
  EXPECT_EQ(right.events[1].scrollDelta, (Offset{0, 30}));
}

TEST(GestureDispatch, TheFirstSignalHandlerToRegisterGetsTheScroll) {
  GestureHarness h;
  std::vector<std::string> got;
  // Builds a callback that offers a handler for each signal event instead of acting on it, leaving
  // the choice to the resolver. The name is copied because the callback outlives this call.
  auto registerAs = [&](std::string name) {
    return [&got, &h, name](const PointerEvent& e) {
      if (e.isSignal()) {
        h.binding().pointerSignalResolver().registerHandler(e, [&got, name](const PointerEvent&) { got.push_back(name); });
      }
    };
  };
  h.addTarget({0, 0, 100, 100}).onEvent = registerAs("outer");
  // Added last, this target lies in front and is reached first, so its handler registers before
  // the outer one and is the only one to run.
  h.addTarget({0, 0, 50, 50}).onEvent = registerAs("inner");
  PointerData scroll;
  scroll.change = PointerChange::scroll;
  scroll.x = 10, scroll.y = 10, scroll.scrollDeltaY = 5;
  h.binding().handlePointerData(scroll);
  EXPECT_EQ(got, (std::vector<std::string>{"inner"}));
}

TEST(GestureDispatch, AGlobalRouteSeesEveryEventAndRecordedEventsCanBeInjectedAgain) {
  GestureHarness h;
  TapGestureRecognizer tap;
  int taps = 0;
  tap.onTap = [&] { ++taps; };
  h.addTarget({0, 0, 100, 100}, [&](const PointerEvent& e) { tap.addPointer(e); });

  std::vector<PointerEvent> recorded;
  // Only the address matters: it identifies the route when it is added and again when it is
  // removed.
  int key = 0;
  h.binding().pointerRouter().addGlobalRoute(&key, [&](const PointerEvent& e) {
    if (e.isDown() || e.isUp()) recorded.push_back(e);
  });
  h.tap({300, 300});  // nothing there: only the global route hears it
  h.tap({10, 10});
  // Removed before the replay, because the route would otherwise append to the vector while the
  // loop below walks over it.
  h.binding().pointerRouter().removeGlobalRoute(&key);
  // A down and an up from each of the two taps, including the one that hit no target.
  ASSERT_EQ(recorded.size(), 4u);
  EXPECT_EQ(recorded[0].position, (Offset{300, 300}));
  EXPECT_EQ(taps, 1);

  // Recorded events go in behind the converter, as finished events. Each down is hit-tested again,
  // so only the tap at (10, 10) reaches the recogniser.
  for (auto& e : recorded) h.binding().handlePointerEvent(e);
  // A recogniser without rivals is told of its win through the loop, so the loop has to run before
  // the taps are counted.
  h.loop().runUntilIdle();
  EXPECT_EQ(taps, 2);
  EXPECT_EQ(recorded.size(), 4u);  // the route is gone
}

}  // namespace
}  // namespace ui
