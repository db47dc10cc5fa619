/*
 * Checks which gesture events a GestureFilter reports as orphaned, and what JSON a pinch turns
 * into. A beginning opens delivery for its own kind of gesture, and an end or a cancel still
 * passes but closes it again. The answers therefore depend on the order of the calls, and each
 * filter test starts with a filter of its own. PinchEvent is called without a filter.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/linux/gesture_filter.h"

namespace gui {
namespace {

using enum GesturePhase;

TEST(GestureFilterTest, EventsOfAGestureNeverSeenToBeginAreDropped) {
  GestureFilter filter;
  EXPECT_TRUE(filter.IsOrphaned(GestureKind::magnify, changed));
  EXPECT_TRUE(filter.IsOrphaned(GestureKind::magnify, ended));
  // The next beginning restores delivery, until the gesture ends.
  EXPECT_FALSE(filter.IsOrphaned(GestureKind::magnify, began));
  EXPECT_FALSE(filter.IsOrphaned(GestureKind::magnify, changed));
  EXPECT_FALSE(filter.IsOrphaned(GestureKind::magnify, ended));
  EXPECT_TRUE(filter.IsOrphaned(GestureKind::magnify, changed));
}

TEST(GestureFilterTest, EachKindKeepsItsOwnBeginning) {
  GestureFilter filter;
  EXPECT_FALSE(filter.IsOrphaned(GestureKind::scroll, began));
  // The open scroll must not let a magnify or a rotate through, nor may asking about them close
  // the scroll.
  EXPECT_TRUE(filter.IsOrphaned(GestureKind::magnify, changed));
  EXPECT_TRUE(filter.IsOrphaned(GestureKind::rotate, changed));
  EXPECT_FALSE(filter.IsOrphaned(GestureKind::scroll, changed));
}

TEST(GestureFilterTest, StationaryIsAlwaysDroppedAndPhaselessEventsNever) {
  GestureFilter filter;
  // Passes although no scroll has begun, unlike a change or an end.
  EXPECT_FALSE(filter.IsOrphaned(GestureKind::scroll, mayBegin));
  EXPECT_TRUE(filter.IsOrphaned(GestureKind::scroll, stationary));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(filter.IsOrphaned(GestureKind::scroll, none)) << "a mouse wheel notch";
  // A cancel clears the beginning without being dropped itself.
  EXPECT_FALSE(filter.IsOrphaned(GestureKind::scroll, cancelled));
  EXPECT_TRUE(filter.IsOrphaned(GestureKind::scroll, changed));
}

TEST(GestureFilterTest, APinchAtTheTopLeftCornerWithoutMagnification) {
  const json event = PinchEvent(0, {0, 0}, began);
  EXPECT_EQ(event, json::parse(R"({"_name":"/Pinch","platform":"linux","ratio":1.0,"centerGlobalX":0.0,)"
                               R"("centerGlobalY":0.0,"phase":"began"})"));
  // The ratio is one plus the magnification: 0.25 gives 1.25, and the 0 above gives 1.0.
  EXPECT_DOUBLE_EQ(PinchEvent(0.25, {10, 20}, changed)["ratio"].get<double>(), 1.25);
  // A mayBegin phase has no name of its own in the JSON and comes out as "none".
  for (const auto& [phase, name] : {std::pair{stationary, "stationary"}, std::pair{ended, "ended"},
                                    std::pair{cancelled, "cancelled"}, std::pair{none, "none"},
                                    std::pair{mayBegin, "none"}}) {
    EXPECT_EQ(PinchEvent(0, {}, phase)["phase"], name);
  }
}

}  // namespace
}  // namespace gui
