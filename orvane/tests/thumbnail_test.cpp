// Thumbnails of the open document, drawn by the engine as PNG files of an exact size.
#include "engine_harness.h"
#include "pdf_factory.h"

#include <mupdf/fitz.h>

#include <filesystem>

namespace orvane::testing {
namespace {

struct Png {
  int width = 0, height = 0;
  uint32_t centre = 0;  // 0xRRGGBB of the centre pixel
};

// Test code: decodes the file with MuPDF; a broken file gives width 0.
Png readPng(const std::string& path) {
  Png png;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  fz_image* image = nullptr;
  fz_pixmap* pixmap = nullptr;
  fz_var(image);
  fz_var(pixmap);
  fz_try(ctx) {
    image = fz_new_image_from_file(ctx, path.c_str());
    pixmap = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    png.width = fz_pixmap_width(ctx, pixmap);
    png.height = fz_pixmap_height(ctx, pixmap);
    const unsigned char* p = fz_pixmap_samples(ctx, pixmap) + (png.height / 2) * fz_pixmap_stride(ctx, pixmap) +
                             (png.width / 2) * fz_pixmap_components(ctx, pixmap);
    png.centre = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pixmap);
    fz_drop_image(ctx, image);
  }
  fz_catch(ctx) { png.width = 0; }
  fz_drop_context(ctx);
  return png;
}

class ThumbnailTest : public OpenDocumentTest {
 protected:
  void SetUp() override {
    OpenDocumentTest::SetUp();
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
  EXPECT_EQ(png.height, 258);
}

TEST_F(ThumbnailTest, DarkThumbnailsAreDarkened) {
  const std::string light = _dir.path("light.png"), dark = _dir.path("dark.png");
  ASSERT_EQ(thumb(0, 100, 120, light)["_success"], true);
  ASSERT_EQ(thumb(0, 100, 120, dark, true)["_success"], true);
  // The centre of page 1 is paper.
  EXPECT_EQ(readPng(light).centre, 0xffffffu);
  EXPECT_LT(readPng(dark).centre & 0xff, 0x50u);
}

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

}  // namespace
}  // namespace orvane::testing
