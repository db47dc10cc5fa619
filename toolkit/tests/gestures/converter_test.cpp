/*
 * Feeds raw pointer data to a converter and checks the events that come out. The converter
 * remembers each device between calls: whether it has been seen, where it was, and whether it is
 * pressed. One input can therefore give no event, one, or several, with added or cancel events
 * placed around the one asked for. Most tests take back(), the event for the input itself, and
 * skip whatever was put before it.
 */
#include "toolkit/gestures/converter.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

// The defaults describe a mouse with no button held, as device 0. Calls that share a device number
// share the converter's state.
PointerData data(PointerChange change, double x, double y, PointerDeviceKind kind = PointerDeviceKind::mouse,
                 int buttons = 0, int device = 0) {
  PointerData d;
  d.change = change;
  d.x = x;
  d.y = y;
  d.kind = kind;
  d.buttons = buttons;
  d.device = device;
  return d;
}

TEST(PointerEventConverter, FirstSightOfADeviceAddsItBeforeItsEvent) {
  PointerEventConverter c;
  auto events = c.convert(data(PointerChange::hover, 5, 6));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, PointerEventType::added);
  EXPECT_TRUE(events[0].synthesized);
  EXPECT_EQ(events[1].type, PointerEventType::hover);
  EXPECT_EQ(events[1].position, (Offset{5, 6}));
}

TEST(PointerEventConverter, EachPressGetsANewPointerAndDeltasFollowTheDevice) {
  PointerEventConverter c;
  // Introduces the device at the origin, so the deltas below are measured from a known place.
  c.convert(data(PointerChange::hover, 0, 0));
  auto down1 = c.convert(data(PointerChange::down, 10, 10, PointerDeviceKind::mouse, kPrimaryButton)).back();
  auto move = c.convert(data(PointerChange::move, 13, 14, PointerDeviceKind::mouse, kPrimaryButton)).back();
  auto up = c.convert(data(PointerChange::up, 13, 14)).back();
  auto down2 = c.convert(data(PointerChange::down, 13, 14, PointerDeviceKind::mouse, kSecondaryButton)).back();

  EXPECT_EQ(down1.type, PointerEventType::down);
  // The press itself carries the step from the hover at (0, 0) to (10, 10).
  EXPECT_EQ(down1.delta, (Offset{10, 10}));
  EXPECT_EQ(move.type, PointerEventType::move);
  EXPECT_EQ(move.pointer, down1.pointer);
  // From (10, 10) to (13, 14), measured from the last event and not from the origin.
  EXPECT_EQ(move.delta, (Offset{3, 4}));
  EXPECT_TRUE(move.down);
  EXPECT_EQ(up.type, PointerEventType::up);
  EXPECT_EQ(up.buttons, 0);
  // The device is the same, but a new press gets a new pointer, so whatever is tracked by pointer
  // cannot mix two presses.
  EXPECT_NE(down2.pointer, down1.pointer);
  EXPECT_EQ(down2.buttons, kSecondaryButton);
}

TEST(PointerEventConverter, MovesWithoutAPressAreHoversAndTouchPressesArePrimary) {
  PointerEventConverter c;
  EXPECT_EQ(c.convert(data(PointerChange::move, 1, 1)).back().type, PointerEventType::hover);
  // Device 7 is new here and reports no buttons; a touch press still comes out with the primary
  // button set.
  auto touch = c.convert(data(PointerChange::down, 2, 2, PointerDeviceKind::touch, 0, 7)).back();
  EXPECT_EQ(touch.kind, PointerDeviceKind::touch);
  EXPECT_EQ(touch.device, 7);
  EXPECT_EQ(touch.buttons, kPrimaryButton);
  // An up without a press, and a second press without a release, are dropped.
  EXPECT_TRUE(c.convert(data(PointerChange::up, 1, 1)).empty());
  // Device 7 is still down from the press above, whereas device 0 has only hovered.
  EXPECT_TRUE(c.convert(data(PointerChange::down, 2, 2, PointerDeviceKind::touch, 0, 7)).empty());
}

TEST(PointerEventConverter, RemovingAPressedDeviceCancelsItsPointer) {
  PointerEventConverter c;
  auto down = c.convert(data(PointerChange::down, 2, 2, PointerDeviceKind::touch)).back();
  auto events = c.convert(data(PointerChange::remove, 2, 2, PointerDeviceKind::touch));
  ASSERT_EQ(events.size(), 2u);
  // The cancel has to come before the removal and carry the pressed pointer, so that whoever
  // follows that pointer can finish before the device goes.
  EXPECT_EQ(events[0].type, PointerEventType::cancel);
  EXPECT_EQ(events[0].pointer, down.pointer);
  EXPECT_EQ(events[1].type, PointerEventType::removed);
}

TEST(PointerEventConverter, PanZoomUpdatesCarryPanSinceStartAndTheStepSinceTheLastUpdate) {
  PointerEventConverter c;
  auto start = c.convert(data(PointerChange::panZoomStart, 50, 50, PointerDeviceKind::trackpad)).back();
  // The same data is reused for both updates; pan holds the total since the start, as a host
  // reports it.
  auto d = data(PointerChange::panZoomUpdate, 50, 50, PointerDeviceKind::trackpad);
  d.panX = 4, d.panY = 2, d.scale = 1.5;
  auto u1 = c.convert(d).back();
  d.panX = 10, d.panY = 2, d.scale = 2;
  auto u2 = c.convert(d).back();
  EXPECT_EQ(u1.pointer, start.pointer);
  EXPECT_EQ(u1.pan, (Offset{4, 2}));
  // The totals (4, 2) and (10, 2) differ by (6, 0).
  EXPECT_EQ(u2.panDelta, (Offset{6, 0}));
  EXPECT_DOUBLE_EQ(u2.scale, 2);
}

TEST(PointerEvent, TransformedGivesLocalPositionAndDelta) {
  PointerEvent e;
  e.position = {110, 220};
  e.delta = {10, 0};
  // The translation applies first: (110, 220) becomes (10, 20) and is then halved to (5, 10). A
  // delta is a direction, so it is scaled but not shifted, and (10, 0) becomes (5, 0).
  auto local = e.transformed(Matrix4::scaling(0.5, 0.5) * Matrix4::translation(-100, -200));
  EXPECT_EQ(local.localPosition, (Offset{5, 10}));
  EXPECT_EQ(local.localDelta, (Offset{5, 0}));
  EXPECT_EQ(local.position, e.position);
}

}  // namespace
}  // namespace ui
