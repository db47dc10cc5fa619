// Thumbnails of the open document, drawn by the engine as PNG files of an exact size.
#include "engine_harness.h"
#include "pdf_factory.h"

#include <mupdf/fitz.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace orvane::testing {
namespace {

// Holds a decoded picture with no padding between rows. at() takes the first three channels as
// red, green and blue, so it needs three or more components and a position inside the picture.
// With 200 × 258 pixels of 3 components, pixel (5, 2) starts at byte (2 * 200 + 5) * 3 = 1215.
struct Png {
  int width = 0, height = 0;
  int components = 0;  // colour and alpha channels
  bool alpha = false;
  std::vector<unsigned char> samples;  // rows packed
  uint32_t centre = 0;  // 0xRRGGBB of the centre pixel
  uint32_t at(int x, int y) const {
    const unsigned char* p = samples.data() + (static_cast<size_t>(y) * width + x) * components;
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
};

// Test code: decodes the file (PNG or PPM) with MuPDF; a broken file gives width 0.
Png readPng(const std::string& path) {
  Png png;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  fz_image* image = nullptr;
  fz_pixmap* pixmap = nullptr;
  // MuPDF's fz_try is built on setjmp, so pointers assigned inside it and read in fz_always need
  // fz_var, or a throw could leave them with stale values and the drops would miss them.
  fz_var(image);
  fz_var(pixmap);
  fz_try(ctx) {
    image = fz_new_image_from_file(ctx, path.c_str());
    pixmap = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    png.width = fz_pixmap_width(ctx, pixmap);
    png.height = fz_pixmap_height(ctx, pixmap);
    png.components = fz_pixmap_components(ctx, pixmap);
    png.alpha = fz_pixmap_alpha(ctx, pixmap) != 0;
    const unsigned char* data = fz_pixmap_samples(ctx, pixmap);
    const ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap);
    const size_t row = static_cast<size_t>(png.width) * png.components;
    png.samples.resize(row * png.height);
    // MuPDF's stride may be longer than the bytes of a row, so rows are copied one by one; packed
    // rows let two pictures be compared by their samples alone.
    for (int y = 0; y < png.height; ++y) std::memcpy(png.samples.data() + row * y, data + stride * y, row);
  }
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pixmap);
    fz_drop_image(ctx, image);
  }
  // A file that cannot be opened or decoded throws before any size is stored, so the height stays
  // 0 as well, which the bounds test below relies on.
  fz_catch(ctx) { png.width = 0; }
  fz_drop_context(ctx);
  if (png.width > 0) png.centre = png.at(png.width / 2, png.height / 2);
  return png;
}

class ThumbnailTest : public OpenDocumentTest {
 protected:
  void SetUp() override {
    OpenDocumentTest::SetUp();
    // Two pages make 0 and 1 the valid indices, so the bad requests below use 2 as the first index
    // past the end.
    openDocument(letterPages(2));
  }
  Json thumb(int page, double width, double height, const std::string& output, bool dark = false) {
    return _client->request({{"_name", "/Thumb.Load"}, {"url", ""}, {"password", ""}, {"pageIndex", page},
                             {"width", width}, {"height", height}, {"output", output}, {"isDark", dark},
                             {"darkExclusionValue", 0.16}});
  }
};

TEST_F(ThumbnailTest, WritesAPngOfExactlyTheAskedSize) {
  const std::string output = _dir.path("thumb.png");
  Json reply = thumb(0, 200, 258.8235294117647, output);
  EXPECT_EQ(reply["_name"], "RE:/Thumb.Load");
  EXPECT_EQ(reply["_success"], true);
  Png png = readPng(output);
  EXPECT_EQ(png.width, 200);
  // The asked height is 200 * 792 / 612 = 258.82, the page's own proportion; the fraction is
  // dropped, not rounded up to 259.
  EXPECT_EQ(png.height, 258);
}

TEST_F(ThumbnailTest, DarkThumbnailsAreDarkened) {
  const std::string light = _dir.path("light.png"), dark = _dir.path("dark.png");
  ASSERT_EQ(thumb(0, 100, 120, light)["_success"], true);
  ASSERT_EQ(thumb(0, 100, 120, dark, true)["_success"], true);
  // The centre of page 1 is paper.
  EXPECT_EQ(readPng(light).centre, 0xffffffu);
  // The centre pixel (50, 60) of 100 × 120 falls at (306, 396) points, clear of the red square and
  // the text line. Only its blue channel is compared, which must be below 80 of 255.
  EXPECT_LT(readPng(dark).centre & 0xff, 0x50u);
}

// Each request has one thing wrong: the page index twice, then a zero width, a huge height, no
// output path and a folder that does not exist. The last check covers the first four, which name
// the same file.
TEST_F(ThumbnailTest, BadRequestsFailAndWriteNothing) {
  const std::string output = _dir.path("never.png");
  EXPECT_EQ(thumb(2, 100, 100, output)["_success"], false);
  EXPECT_EQ(thumb(-1, 100, 100, output)["_success"], false);
  EXPECT_EQ(thumb(0, 0, 100, output)["_success"], false);
  EXPECT_EQ(thumb(0, 100, 1e9, output)["_success"], false);
  EXPECT_EQ(thumb(0, 100, 100, "")["_success"], false);
  EXPECT_EQ(thumb(0, 100, 100, _dir.path("missing/folder/t.png"))["_success"], false);
  EXPECT_FALSE(std::filesystem::exists(output));
}

// Page images for export: as the open document shows them, at sizes far beyond a thumbnail's.
class PageExportTest : public OpenDocumentTest {
 protected:
  Json exportPage(int page, double width, double height, const std::string& output, const char* format = nullptr) {
    Json request = {{"_name", "/Thumb.Load"}, {"url", ""}, {"password", ""}, {"pageIndex", page},
                    {"width", width}, {"height", height}, {"output", output}, {"isDark", false}};
    // Without a format the key is left out of the request altogether, so the engine's default
    // applies, which the tests read as PNG.
    if (format != nullptr) request["format"] = format;
    return _client->request(request);
  }
};

TEST_F(PageExportTest, ThreeHundredDpiIsExactAndOpaque) {
  openDocument(letterPages(1));
  const std::string output = _dir.path("page.png");
  // 612 × 792 points at 300 dpi are 612 * 300 / 72 = 2550 by 792 * 300 / 72 = 3300 pixels.
  ASSERT_EQ(exportPage(0, 2550, 3300, output)["_success"], true);
  const Png png = readPng(output);
  ASSERT_EQ(png.width, 2550);
  ASSERT_EQ(png.height, 3300);
  EXPECT_FALSE(png.alpha);
  EXPECT_EQ(png.components, 3);
  EXPECT_EQ(png.at(5, 5), 0xffffffu);  // paper, not transparency
  const double scale = 300.0 / 72;
  // The middle of the square, 150 points from both edges, lands near pixel (625, 625).
  EXPECT_EQ(png.at(static_cast<int>((kSquareLeft + 50) * scale), static_cast<int>((kSquareTop + 50) * scale)),
            0xff0000u);
}

TEST_F(PageExportTest, TheLargestImageIsWholeAcrossItsBands) {
  openDocument(letterPages(1));
  const std::string output = _dir.path("page.png");
  // Stretched so that the red square spans many rows of a picture drawn in parts.
  const int width = 10000, height = 6000;
  ASSERT_EQ(exportPage(0, width, height, output)["_success"], true);
  const Png png = readPng(output);
  ASSERT_EQ(png.width, width);
  ASSERT_EQ(png.height, height);
  const double sx = width / 612.0, sy = height / 792.0;
  const int x = static_cast<int>((kSquareLeft + kSquareSize / 2) * sx);
  // The vertical scale is 6000 / 792 = 7.576, so the square runs from 757.6 to 1515.2; rounding
  // inwards gives top 758 and bottom 1515.
  const int top = static_cast<int>(std::ceil(kSquareTop * sy)), bottom = static_cast<int>((kSquareTop + kSquareSize) * sy);
  int red = 0;
  // Leaves out a row at either end, where the edge may be blended, and counts rows 759 to 1513,
  // which is 755 = 1515 - 758 - 2. A row lost or misplaced where two bands meet lowers the count.
  for (int y = top + 1; y < bottom - 1; ++y) red += png.at(x, y) == 0xff0000u ? 1 : 0;
  EXPECT_EQ(red, bottom - top - 2);
  EXPECT_EQ(png.at(x, top - 2), 0xffffffu);
  EXPECT_EQ(png.at(x, bottom + 2), 0xffffffu);
  EXPECT_EQ(png.at(width - 1, height - 1), 0xffffffu);
}

TEST_F(PageExportTest, BarePixelsAreThePngsPixels) {
  openDocument(letterPages(1));
  const std::string png = _dir.path("page.png"), ppm = _dir.path("page.ppm");
  ASSERT_EQ(exportPage(0, 2550, 3300, png)["_success"], true);
  ASSERT_EQ(exportPage(0, 2550, 3300, ppm, "ppm")["_success"], true);
  char magic[2] = {};
  std::ifstream(ppm, std::ios::binary).read(magic, 2);
  // The array has no terminator, hence the explicit length; if the file is missing or too short
  // the zeros remain and the comparison fails.
  EXPECT_EQ(std::string(magic, 2), "P6");
  const Png fromPng = readPng(png), fromPpm = readPng(ppm);
  ASSERT_EQ(fromPpm.width, 2550);
  ASSERT_EQ(fromPpm.height, 3300);
  EXPECT_EQ(fromPpm.components, 3);
  EXPECT_TRUE(fromPpm.samples == fromPng.samples);

  const std::string other = _dir.path("page.gif");
  EXPECT_EQ(exportPage(0, 100, 100, other, "gif")["_success"], false);
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(PageExportTest, TheLongestSideAndTheAreaAreBounded) {
  openDocument(letterPages(1));
  struct Case {
    double width, height;
    bool accepted;
  };
  // Both sides may reach 10000 but not 10001. The area has its own limit: 7746 × 7746 (60,000,516
  // pixels) passes, while 7800 × 7800 (60,840,000) is refused although both sides are allowed.
  for (const Case& c : {Case{10000, 333, true}, Case{10001, 100, false}, Case{100, 10001, false},
                        Case{7746, 7746, true}, Case{7800, 7800, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::string output = _dir.path("big.png");
    // The rounds share one path. Without this, the refused 10001 × 100 would find the picture of
    // the round before and read a width of 10000 instead of 0.
    std::filesystem::remove(output);
    Json reply = exportPage(0, c.width, c.height, output);
    EXPECT_EQ(reply["_success"], c.accepted) << reply.dump();
    const Png png = readPng(output);
    EXPECT_EQ(png.width, c.accepted ? static_cast<int>(c.width) : 0);
    EXPECT_EQ(png.height, c.accepted ? static_cast<int>(c.height) : 0);
  }
}

}  // namespace
}  // namespace orvane::testing
