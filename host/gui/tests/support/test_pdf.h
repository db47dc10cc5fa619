// Small PDF files written by hand for the engine-side tests: pages of a given size and rotation,
// each with a black rectangle over its left half.
#pragma once

#include <filesystem>
#include <vector>

namespace gui::testing {

struct TestPage {
  int width = 200;
  int height = 100;
  int rotate = 0;
};

void WriteTestPDF(const std::filesystem::path& path, const std::vector<TestPage>& pages);

}  // namespace gui::testing
