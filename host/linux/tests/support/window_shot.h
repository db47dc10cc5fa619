// The program's window photographed for tests that look at its pixels: 0xRRGGBB pixels counted
// near a colour within a box, and the page's red square found to place page points on the screen.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "host/linux/tests/support/program_window.h"
#include "pdf_factory.h"

namespace gui::testing {

using orvane::testing::Box;

// The window's pixels as 0xRRGGBB, row by row.
struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;

  // White outside the window.
  std::uint32_t pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xffffff;
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }

  // Pixels of the box (window pixels) whose channels differ from `rgb`'s by less than 48 together.
  int near(const Box& box, std::uint32_t rgb) const {
    int count = 0;
    for (int y = std::max(0, int(box.y0)); y < std::min(height, int(box.y1)); ++y) {
      for (int x = std::max(0, int(box.x0)); x < std::min(width, int(box.x1)); ++x) {
        const std::uint32_t p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        const int d = std::abs(int((p >> 16) & 0xff) - int((rgb >> 16) & 0xff)) +
                      std::abs(int((p >> 8) & 0xff) - int((rgb >> 8) & 0xff)) + std::abs(int(p & 0xff) - int(rgb & 0xff));
        if (d < 48) ++count;
      }
    }
    return count;
  }
  // The page's red square on white, its edges to a fraction of a pixel. The plainly red pixels
  // alone give a box up to two pixels short: a pixel an edge crosses is only partly red, by as much
  // as the square covers of it (its green falls from 255 to 0). Left short, a box of 133.4 pixels
  // read as 132 puts a point 400 points from the square 4 points off.
  std::optional<Box> redBox() const {
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    int count = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        if (((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 40 && (p & 0xff) < 40) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x + 1);
          y1 = std::max(y1, y + 1);
          ++count;
        }
      }
    }
    if (count < 1000) return std::nullopt;
    // How much of a pixel the square covers.
    const auto cover = [&](int x, int y) {
      const std::uint32_t p = pixel(x, y);
      if (((p >> 16) & 0xff) <= 200) return 0.0;
      return std::clamp(1 - (((p >> 8) & 0xff) + (p & 0xff)) / 510.0, 0.0, 1.0);
    };
    // Each edge from the three pixels around it, averaged along the middle half of the side.
    double left = 0, right = 0, top = 0, bottom = 0;
    const int rows = std::max(1, (y1 - y0) / 2), columns = std::max(1, (x1 - x0) / 2);
    for (int y = y0 + (y1 - y0) / 4; y < y0 + (y1 - y0) / 4 + rows; ++y) {
      left += x0 + 1 - (cover(x0 - 2, y) + cover(x0 - 1, y) + cover(x0, y));
      right += x1 - 1 + cover(x1 - 1, y) + cover(x1, y) + cover(x1 + 1, y);
    }
    for (int x = x0 + (x1 - x0) / 4; x < x0 + (x1 - x0) / 4 + columns; ++x) {
      top += y0 + 1 - (cover(x, y0 - 2) + cover(x, y0 - 1) + cover(x, y0));
      bottom += y1 - 1 + cover(x, y1 - 1) + cover(x, y1) + cover(x, y1 + 1);
    }
    return Box{float(left / rows), float(top / columns), float(right / rows), float(bottom / columns)};
  }
};

inline Shot TakeShot(Display* dpy, const ProgramWindow& window) {
  WindowPixels grabbed = GrabWindow(dpy, window);
  return Shot{grabbed.width, grabbed.height, std::move(grabbed.pixels)};
}

}  // namespace gui::testing
