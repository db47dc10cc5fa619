#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/linux/tests/support/window_shot.h"

namespace gui {
namespace {

using orvane::testing::Box;
using testing::Shot;

// A white window with the page's red square drawn as a renderer draws it: a pixel an edge crosses
// is red by the part of it the square covers.
Shot WithSquare(const Box& square, int width = 400, int height = 400) {
  Shot shot{width, height, std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), 0xffffff)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double across = std::max(0.0, std::min<double>(x + 1, square.x1) - std::max<double>(x, square.x0));
      const double down = std::max(0.0, std::min<double>(y + 1, square.y1) - std::max<double>(y, square.y0));
      const auto rest = std::uint32_t(std::lround(255 * (1 - across * down)));
      shot.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 0xff0000 | rest << 8 | rest;
    }
  }
  return shot;
}

// Page points are placed from the square's box, 400 points away from it in the program tests: its
// edges have to be found to a small part of a pixel, wherever they fall within one.
TEST(WindowShotTest, TheRedSquaresEdgesAreFoundToAFractionOfAPixel) {
  const Box squares[] = {
      {225.29f, 228.26f, 225.29f + 133.333f, 228.26f + 133.333f},  // 100 points at the window's zoom
      {40.0f, 50.0f, 140.0f, 150.0f},                              // edges on pixel borders
      {40.95f, 50.05f, 191.45f, 200.6f},                           // barely into a pixel, and nearly through one
      {10.5f, 10.5f, 143.8333f, 143.8333f},
  };
  for (const Box& square : squares) {
    const std::optional<Box> found = WithSquare(square).redBox();
    ASSERT_TRUE(found) << square.x0;
    EXPECT_NEAR(found->x0, square.x0, 0.02) << square.x0;
    EXPECT_NEAR(found->y0, square.y0, 0.02) << square.y0;
    EXPECT_NEAR(found->x1, square.x1, 0.02) << square.x1;
    EXPECT_NEAR(found->y1, square.y1, 0.02) << square.y1;
  }
  // Too little red to be the page's square.
  EXPECT_FALSE(WithSquare(Box{10, 10, 30, 30}).redBox());
}

}  // namespace
}  // namespace gui
