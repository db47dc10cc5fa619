// Compares a rendered image with a golden PNG file kept in the test tree.
#pragma once

#include <filesystem>
#include <string>

#include "toolkit/painting/image.h"

namespace ui {

struct GoldenOptions {
  // The largest difference allowed in any one channel of a pixel (0-255).
  int channelTolerance = 8;
  // The share of pixels allowed beyond that difference.
  double pixelTolerance = 0.001;
};

struct GoldenResult {
  bool matched = false;
  std::string message;  // what differed, and where the actual and diff images went
  explicit operator bool() const { return matched; }
};

// Compares `actual` with the PNG file `golden`. On a mismatch the actual image and a diff image
// (differing pixels red over a faded copy of the golden) are written to golden_failures/ in the
// working directory. With VELLORA_UPDATE_GOLDENS=1 in the environment the golden is (re)written
// and the comparison passes.
GoldenResult compareWithGolden(const Image& actual, const std::filesystem::path& golden, GoldenOptions options = {});

}  // namespace ui
