/*
 * Paints a small cairo surface and passes it to WriteFrameAsJPEG, then judges the result by the
 * files on disk: their first bytes, their relative sizes and what else lies in the folder. A
 * second test passes a null frame and an unreachable path, where a false answer is expected.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "host/linux/frame_snapshot.h"

namespace gui {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so callers check the size before they
// index into it.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SnapshotTest, TheFrameBecomesAJpegFileInTheAskedQuality) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("vellora-snapshot-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> frame(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 48), &cairo_surface_destroy);
  cairo_t* cr = cairo_create(frame.get());
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.9);
  cairo_paint(cr);
  // The context holds its own reference to the surface; without this the surface would outlive
  // `frame`.
  cairo_destroy(cr);

  ASSERT_TRUE(WriteFrameAsJPEG(frame.get(), (dir / "low.jpg").string(), 0.1f));
  ASSERT_TRUE(WriteFrameAsJPEG(frame.get(), (dir / "high.jpg").string(), 1.0f));
  const std::string low = Bytes(dir / "low.jpg");
  const std::string high = Bytes(dir / "high.jpg");
  ASSERT_GE(low.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(low[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(low[1]), 0xD8) << "a JPEG starts with its SOI marker";
  EXPECT_LT(low.size(), high.size()) << "a lower quality makes a smaller file";
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().extension(), ".jpg") << "no temporary file stays";
  fs::remove_all(dir);
}

TEST(SnapshotTest, NothingIsWrittenWithoutAFrameOrWhereNoFileCanBe) {
  EXPECT_FALSE(WriteFrameAsJPEG(nullptr, "/tmp/vellora-never.jpg", 0.5f));
  EXPECT_FALSE(fs::exists("/tmp/vellora-never.jpg"));
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> frame(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8), &cairo_surface_destroy);
  EXPECT_FALSE(WriteFrameAsJPEG(frame.get(), "/nonexistent-folder/shot.jpg", 0.5f));
}

}  // namespace
}  // namespace gui
