/*
 * Checks the scale recogniser with its two kinds of input: touch pointers, where the factor is
 * worked out from the distance between them, and trackpad pan-zoom events, which bring the factor
 * along. The first enters through addPointer, the second through addPointerPanZoom.
 */
#include <gtest/gtest.h>

#include "toolkit/gestures/scale.h"
#include "toolkit/tests/support/gesture_harness.h"

namespace ui {
namespace {

using test::GestureHarness;

TEST(ScaleGesture, TwoFingersSpreadingScaleAroundTheirMidpoint) {
  GestureHarness h;
  ScaleGestureRecognizer scale;
  std::optional<ScaleStartDetails> start;
  std::vector<ScaleUpdateDetails> updates;
  bool ended = false;
  scale.onStart = [&](const ScaleStartDetails& d) { start = d; };
  scale.onUpdate = [&](const ScaleUpdateDetails& d) { updates.push_back(d); };
  scale.onEnd = [&](const ScaleEndDetails&) { ended = true; };
  h.addTarget({0, 0, 400, 400}, [&](const PointerEvent& e) { scale.addPointer(e); });
  h.down({100, 100}, PointerDeviceKind::touch, kPrimaryButton, 1);
  h.down({200, 100}, PointerDeviceKind::touch, kPrimaryButton, 2);
  h.move({50, 100}, PointerDeviceKind::touch, kPrimaryButton, 1);
  ASSERT_TRUE(start);
  h.move({250, 100}, PointerDeviceKind::touch, kPrimaryButton, 2);
  ASSERT_FALSE(updates.empty());
  // The fingers were 100 apart when both were down and are now 200 apart, so the factor is 2.
  // Counting from the first move, when they were already 150 apart, would give 1.33 instead.
  EXPECT_NEAR(updates.back().scale, 2.0, 1e-9);
  // Midway between x = 50 and x = 250.
  EXPECT_EQ(updates.back().focalPoint, (Offset{150, 100}));
  EXPECT_EQ(updates.back().pointerCount, 2);
  h.up({50, 100}, PointerDeviceKind::touch, 1);
  h.up({250, 100}, PointerDeviceKind::touch, 2);
  EXPECT_TRUE(ended);
}

TEST(ScaleGesture, ATrackpadPinchScalesByItsReportedFactor) {
  GestureHarness h;
  ScaleGestureRecognizer scale;
  std::vector<double> scales;
  scale.onUpdate = [&](const ScaleUpdateDetails& d) { scales.push_back(d.scale); };
  h.addTarget({0, 0, 400, 400}, [&](const PointerEvent& e) { scale.addPointerPanZoom(e); });
  // The events are built by hand and passed to the binding. The same object is reused, so kind and
  // position carry over from one phase to the next and only change and scale are set again.
  PointerData d;
  d.kind = PointerDeviceKind::trackpad;
  d.x = 100, d.y = 100;
  d.change = PointerChange::panZoomStart;
  h.binding().handlePointerData(d);
  h.loop().runUntilIdle();
  d.change = PointerChange::panZoomUpdate;
  for (double s : {1.2, 1.5}) {
    d.scale = s;
    h.binding().handlePointerData(d);
    h.loop().runUntilIdle();
  }
  d.change = PointerChange::panZoomEnd;
  h.binding().handlePointerData(d);
  ASSERT_FALSE(scales.empty());
  // Each reported factor is relative to the start of the pinch, not to the previous event: after
  // 1.2 and 1.5 the result is 1.5, not their product 1.8.
  EXPECT_DOUBLE_EQ(scales.back(), 1.5);
}

}  // namespace
}  // namespace ui
