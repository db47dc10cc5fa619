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
  // The box around the plainly red pixels.
  std::optional<Box> redBox() const {
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    int count = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        if (((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 40 && (p & 0xff) < 40) {
          box = {std::min(box.x0, float(x)), std::min(box.y0, float(y)), std::max(box.x1, float(x + 1)),
                 std::max(box.y1, float(y + 1))};
          ++count;
        }
      }
    }
    if (count < 1000) return std::nullopt;
    return box;
  }
};

inline Shot TakeShot(Display* dpy, const ProgramWindow& window) {
  WindowPixels grabbed = GrabWindow(dpy, window);
  return Shot{grabbed.width, grabbed.height, std::move(grabbed.pixels)};
}

}  // namespace gui::testing
