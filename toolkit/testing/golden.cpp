/*
 * Decides whether a rendered image is close enough to a stored PNG, and leaves evidence on disk
 * when it is not. An empty image, update mode, an unreadable golden and a size mismatch return
 * early, before pixels are compared. The pixel pass then counts differences and paints the diff
 * image together.
 */
#include "toolkit/testing/golden.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ui {

namespace {

// The widest gap in one channel decides, not the sum: gaps of 8, 8, 8 and 0 give 8, which the
// default tolerance accepts.
int channelDifference(Color a, Color b) {
  return std::max({std::abs(a.alpha() - b.alpha()), std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue())});
}

bool updatingGoldens() {
  const char* flag = std::getenv("VELLORA_UPDATE_GOLDENS");
  return flag && std::strcmp(flag, "1") == 0;
}

}  // namespace

GoldenResult compareWithGolden(const Image& actual, const std::filesystem::path& golden, GoldenOptions options) {
  namespace fs = std::filesystem;
  if (!actual) return {false, "nothing was rendered"};
  // Comes before the golden is read, so that update mode can create one that does not exist yet.
  if (updatingGoldens()) {
    fs::create_directories(golden.parent_path());
    actual.writePng(golden);
    return {true, "updated " + golden.string()};
  }
  Image expected = Image::fromPngFile(golden);
  if (!expected) return {false, "no readable golden image at " + golden.string() + " (VELLORA_UPDATE_GOLDENS=1 writes it)"};

  const fs::path failures = fs::current_path() / "golden_failures";
  const std::string stem = golden.stem().string();
  // Also creates the folder the diff image goes into, so the message that calls this has to be
  // built before diff.writePng.
  auto keepActual = [&] {
    fs::create_directories(failures);
    actual.writePng(failures / (stem + ".actual.png"));
    return " (actual image: " + (failures / (stem + ".actual.png")).string() + ")";
  };
  if (expected.width() != actual.width() || expected.height() != actual.height()) {
    return {false, "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) + " differs from the golden's " +
                       std::to_string(expected.width()) + "x" + std::to_string(expected.height()) + keepActual()};
  }

  const int width = actual.width(), height = actual.height();
  Image diff = Image::blank(width, height, Colors::white);
  // Cairo requires a flush before direct pixel access and mark_dirty after it.
  cairo_surface_flush(diff.surface());
  unsigned char* data = cairo_image_surface_get_data(diff.surface());
  const int stride = cairo_image_surface_get_stride(diff.surface());
  long differing = 0;
  int worst = 0;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      const Color want = expected.pixel(x, y);
      const int d = channelDifference(want, actual.pixel(x, y));
      worst = std::max(worst, d);
      if (d > options.channelTolerance) {
        ++differing;
        row[x] = 0xFFFF0000;
      } else {
        // A faded grey copy of the golden, so the red marks can be placed.
        const int grey = 192 + (want.red() + want.green() + want.blue()) / 12;
        // Grey runs from 192 for black to 255 for white (765 / 12 = 63), so the shifts stay within
        // their channels.
        row[x] = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
      }
    }
  }
  cairo_surface_mark_dirty(diff.surface());
  const double share = static_cast<double>(differing) / (static_cast<double>(width) * height);
  // With the defaults, an 800x600 image passes with up to 480 differing pixels.
  if (share <= options.pixelTolerance) return {true, {}};
  std::string message = std::to_string(differing) + " pixels (" + std::to_string(share * 100) +
                        " %) differ from " + golden.string() + " by up to " + std::to_string(worst) + keepActual();
  diff.writePng(failures / (stem + ".diff.png"));
  return {false, message + "; diff image: " + (failures / (stem + ".diff.png")).string()};
}

}  // namespace ui
