/*
 * Compares rounded rectangles, matrices, alignments and edge insets with numbers worked out by
 * hand. Each test builds its own values and shares no state, so their order does not matter.
 * Results are compared exactly except where a rotation brings in rounding.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "toolkit/painting/alignment.h"
#include "toolkit/painting/edge_insets.h"
#include "toolkit/painting/matrix4.h"

namespace ui {
namespace {

TEST(Geometry, RRectContainsRespectsEachCorner) {
  // The point (1, 1) is about 26.9 from the top left arc's centre (20, 20), beyond its radius of
  // 20.
  RRect r = RRect::fromRectAndCorners(Rect::fromLTWH(0, 0, 100, 50), Radius::circular(20), {}, Radius::circular(10));
  EXPECT_FALSE(r.contains({1, 1}));    // cut by the rounded top left
  EXPECT_TRUE(r.contains({99, 0.5}));  // square top right
  EXPECT_FALSE(r.contains({99, 49}));  // rounded bottom right
  EXPECT_TRUE(r.contains({50, 25}));
  EXPECT_FALSE(r.contains({100, 25}));  // right edge is exclusive
}

TEST(Geometry, RadiiShrinkWhenTheyOverlap) {
  // Two radii of 20 need 40 along a side of 20, so all are halved to 10.
  RRect r = RRect::fromRectAndRadius(Rect::fromLTWH(0, 0, 40, 20), Radius::circular(20)).scaledRadii();
  EXPECT_DOUBLE_EQ(r.tl.x, 10);
  EXPECT_DOUBLE_EQ(r.br.y, 10);
}

TEST(Geometry, MatrixInverseUndoesTransform) {
  Matrix4 m = Matrix4::translation(10, 5) * Matrix4::rotationZ(std::numbers::pi / 6) * Matrix4::scaling(2, 3);
  auto inv = m.inverted();
  ASSERT_TRUE(inv);
  Offset p{7, -4};
  Offset back = inv->transformPoint(m.transformPoint(p));
  EXPECT_NEAR(back.dx, p.dx, 1e-9);
  EXPECT_NEAR(back.dy, p.dy, 1e-9);
  EXPECT_NEAR(m.determinant(), 6, 1e-9);
  // A zero scale flattens the plane, so there is no inverse.
  EXPECT_FALSE(Matrix4::scaling(0, 1).inverted());
}

TEST(Geometry, MultiplyAppliesRightOperandFirst) {
  Matrix4 m = Matrix4::translation(10, 0) * Matrix4::scaling(2, 2);
  // Scaling first gives (2, 2), then the shift gives (12, 2); the other order would give (22, 2).
  EXPECT_EQ(m.transformPoint({1, 1}), (Offset{12, 2}));
}

TEST(Geometry, AlignmentInscribes) {
  struct Case {
    Alignment a;
    Rect expected;
  } cases[] = {
      {Alignment::topLeft(), Rect::fromLTWH(0, 0, 10, 10)},
      {Alignment::center(), Rect::fromLTWH(45, 20, 10, 10)},
      {Alignment::bottomRight(), Rect::fromLTWH(90, 40, 10, 10)},
      {Alignment{0.5, -0.5}, Rect::fromLTWH(67.5, 10, 10, 10)},
  };
  // The free space is 90 x 40, so an x of 0.5 gives 90 * (0.5 + 1) / 2 = 67.5.
  for (const auto& c : cases) EXPECT_EQ(c.a.inscribe({10, 10}, Rect::fromLTWH(0, 0, 100, 50)), c.expected);
}

TEST(Geometry, EdgeInsetsDeflate) {
  EdgeInsets e = EdgeInsets::fromLTRB(1, 2, 3, 4);
  EXPECT_EQ(e.deflateRect(Rect::fromLTWH(0, 0, 10, 10)), Rect::fromLTRB(1, 2, 7, 6));
  // The insets add up to 4 across and 6 down, more than 2, so the size stops at zero.
  EXPECT_EQ(e.deflateSize({2, 2}), (Size{0, 0}));
}

}  // namespace
}  // namespace ui
