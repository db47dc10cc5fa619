/*
 * Pins down the JSON form of points, sizes and rectangles and the two ways a rectangle is placed,
 * centred or shifted at random. Reading is lenient about shape: a wrong element count gives the
 * zero value. The random shift is checked over many draws, since a single one proves little.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/gui/geometry.h"

namespace gui {
namespace {

TEST(Point, ReadsTwoElementArraysOnly) {
  EXPECT_EQ(Point::FromJSON(json::parse("[1, 2]")), (Point{1, 2}));
  EXPECT_EQ(Point::FromJSON(json::parse("[1.5, -2]")), (Point{1.5, -2}));
  EXPECT_EQ(Point::FromJSON(json::parse("[1, 2, 3]")), Point{});
  EXPECT_EQ(Point::FromJSON(json("a")), Point{});
  // A two-element array with a non-number is the sender's error.
  EXPECT_THROW(Point::FromJSON(json::parse(R"([1, "a"])")), json::type_error);
}

TEST(Size, ReadsTwoNumbersOrZero) {
  EXPECT_EQ(Size::FromJSON(json::parse("[300, 400]")), (Size{300, 400}));
  EXPECT_EQ(Size::FromJSON(json::parse(R"([1, "a"])")), Size{});
  EXPECT_EQ(Size::FromJSON(json::parse("[1]")), Size{});
  EXPECT_EQ(Size::FromJSON(json::object()), Size{});
}

TEST(Rect, ReadsFourNumbersOrZero) {
  EXPECT_EQ(Rect::FromJSON(json::parse("[10, 20, 300, 400]")), (Rect{10, 20, 300, 400}));
  for (const char* text : {"[10, 20, 300]", "[10, 20, 300, null]", "[10, 20, 300, 400, 5]", "{}", "\"r\""}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Rect::FromJSON(json::parse(text)), Rect{});
  }
}

TEST(Geometry, WritesArraysOfFloatingPointNumbers) {
  EXPECT_EQ((Point{1, 2}).ToJSON().dump(), "[1.0,2.0]");
  EXPECT_EQ((Size{3, 4.5}).ToJSON().dump(), "[3.0,4.5]");
  EXPECT_EQ((Rect{1, 2, 3, 4}).ToJSON().dump(), "[1.0,2.0,3.0,4.0]");
  // These values are exact in binary, so the round trip can be compared with plain equality.
  EXPECT_EQ(Rect::FromJSON((Rect{-7.25, 8, 900, 700}).ToJSON()), (Rect{-7.25, 8, 900, 700}));
}

TEST(Rect, CenterInKeepsTheSizeAndMayGoNegative) {
  Rect rect{5, 5, 1000, 800};
  // Half the spare room goes on each side: (1440 - 1000) / 2 = 220 and (900 - 800) / 2 = 50.
  rect.CenterIn({0, 0, 1440, 900});
  EXPECT_EQ(rect, (Rect{220, 50, 1000, 800}));
  Rect big{0, 0, 2000, 1000};
  // The area's origin is added and a negative remainder is kept: 100 + (1440 - 2000) / 2 = -180,
  // and 100 + (900 - 1000) / 2 = 50.
  big.CenterIn({100, 100, 1440, 900});
  EXPECT_EQ(big, (Rect{-180, 50, 2000, 1000}));
}

TEST(Rect, RandomShiftMovesEachAxisWithRoomBy20To99) {
  const Rect area{0, 0, 1440, 900};
  const Point reference{300, 200};
  int inside = 0;
  for (int i = 0; i < 200; ++i) {
    Rect rect{0, 0, 1000, 600};
    rect.RandomShift(reference, area);
    EXPECT_EQ(rect.size(), (Size{1000, 600}));
    const double dx = std::fabs(rect.x - reference.x);
    const double dy = std::fabs(rect.y - reference.y);
    EXPECT_LT(dx, 100);
    EXPECT_LT(dy, 100);
    // Counts only shifts that moved at least 20 on both axes and left the rectangle strictly
    // inside the area.
    if (dx >= 20 && dy >= 20 && rect.x > 0 && rect.x + rect.width < area.width && rect.y > 0 &&
        rect.y + rect.height < area.height) {
      ++inside;
    }
  }
  // Eleven failed draws in a row on an axis are rare enough that most shifts succeed.
  EXPECT_GT(inside, 190);
}

TEST(Rect, RandomShiftKeepsTheCenteredAxisWithoutRoom) {
  Rect rect{0, 0, 1440, 600};
  rect.RandomShift({300, 200}, {0, 0, 1440, 900});
  // The width equals the area's, so x stays centred at 0, while y has 300 to spare and still
  // moves.
  EXPECT_EQ(rect.x, 0);
  EXPECT_LT(std::fabs(rect.y - 200), 100);
}

}  // namespace
}  // namespace gui
