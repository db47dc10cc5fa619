/*
 * Encodes small pictures in memory, decodes them again and checks their size, their pixels and the
 * refusal of bad input. PNGs come from cairo and JPEGs from libjpeg, so no picture files are
 * needed on disk. PNG pixels are compared exactly, while JPEG pixels go through a tolerance
 * because the format is lossy. The last test is separate and checks the arithmetic that fits a
 * source size into a destination size.
 */
#include <gtest/gtest.h>

#include <cairo.h>

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>
#include <vector>

#include "toolkit/painting/box_fit.h"
#include "toolkit/painting/image_decoder.h"

namespace ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pngOf(const Image& image) {
  Bytes out;
  // Cairo delivers the file in pieces through a C callback. The lambda therefore captures nothing
  // and reaches the vector through the closure pointer.
  cairo_surface_write_to_png_stream(
      image.surface(),
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* bytes = static_cast<Bytes*>(closure);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

// A JPEG of `width` x `height` whose pixels are given per row as `components` bytes each.
Bytes jpegOf(int width, int height, J_COLOR_SPACE space, int components, const std::function<void(int x, int y, JSAMPLE*)>& pixel,
             int exifOrientation = 0) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The error handler must be in place before the compressor is created, since creating it can
  // already report an error.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates this buffer itself and replaces it as the output grows. The pointer and size
  // are final only after jpeg_finish_compress, and the caller has to free the buffer.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = components;
  info.in_color_space = space;
  // The defaults are derived from in_color_space, so that is set before, and they include a
  // quality, so the wanted one is set after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 98, TRUE);
  jpeg_start_compress(&info, TRUE);
  // Zero writes no marker. Extra markers have to come after jpeg_start_compress and before the
  // first row of pixels.
  if (exifOrientation) {
    // "Exif", a little-endian TIFF header and one directory entry: the orientation.
    const std::uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                 0x12, 0x01, 3, 0, 1, 0, 0, 0, std::uint8_t(exifOrientation), 0, 0, 0, 0, 0, 0, 0};
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
  }
  std::vector<JSAMPLE> row(std::size_t(width) * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixel(x, y, &row[std::size_t(x) * components]);
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// The tolerance is for the three colour channels only; alpha must match exactly. A failure prints
// the whole colour in hex.
void expectNear(Color actual, Color expected, int tolerance = 6) {
  EXPECT_NEAR(actual.red(), expected.red(), tolerance) << std::hex << actual.value;
  EXPECT_NEAR(actual.green(), expected.green(), tolerance) << std::hex << actual.value;
  EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << std::hex << actual.value;
  EXPECT_EQ(actual.alpha(), expected.alpha());
}

TEST(ImageDecoder, DecodesAPngWithItsTransparency) {
  Image source = Image::blank(4, 3, Colors::red);
  {
    Canvas c(source);
    c.drawRect(Rect::fromLTWH(2, 0, 2, 3), Paint{.color = Colors::blue.withAlpha(128)});
  }
  Bytes png = pngOf(source);
  EXPECT_EQ(sniffImageFormat(png), ImageFormat::png);
  Image decoded = decodeImage(png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.width(), 4);
  EXPECT_EQ(decoded.height(), 3);
  EXPECT_EQ(decoded.pixel(0, 0), Colors::red);
  // The pixel (3, 2) lies in the half painted over with blue. It is compared with the source, so
  // the test does not depend on how the blend is rounded.
  EXPECT_EQ(decoded.pixel(3, 2), source.pixel(3, 2));
}

TEST(ImageDecoder, DecodesColourGreyAndCmykJpegs) {
  Bytes rgb = jpegOf(16, 8, JCS_RGB, 3, [](int x, int, JSAMPLE* p) {
    p[0] = x < 8 ? 255 : 0, p[1] = 0, p[2] = x < 8 ? 0 : 255;
  });
  EXPECT_EQ(sniffImageFormat(rgb), ImageFormat::jpeg);
  Image decoded = decodeImage(rgb);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.width(), 16);
  EXPECT_EQ(decoded.height(), 8);
  // Both sample points keep well away from the colour change at x = 8, where compression mixes the
  // two halves.
  expectNear(decoded.pixel(2, 4), Colors::red);
  expectNear(decoded.pixel(13, 4), Colors::blue);

  Image grey = decodeImage(jpegOf(8, 8, JCS_GRAYSCALE, 1, [](int, int, JSAMPLE* p) { p[0] = 100; }));
  ASSERT_TRUE(grey);
  expectNear(grey.pixel(4, 4), Color::fromARGB(255, 100, 100, 100), 2);

  // Written with an Adobe marker, so the components are stored inverted: this is red.
  Image cmyk = decodeImage(jpegOf(8, 8, JCS_CMYK, 4, [](int, int, JSAMPLE* p) { p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255; }));
  ASSERT_TRUE(cmyk);
  // With inverted components 255 means no ink: cyan and black are absent while magenta and yellow
  // are full, which gives red.
  expectNear(cmyk.pixel(4, 4), Colors::red);
}

TEST(ImageDecoder, TurnsJpegsAsTheirExifOrientationSays) {
  // Stored 32 x 16: red at the top left, blue at the top right, green below.
  auto quarters = [](int x, int y, JSAMPLE* p) {
    // The row is tested first, so green fills the whole lower half and only the upper half is
    // split at x = 16.
    const Color c = y >= 8 ? Colors::green : x < 16 ? Colors::red : Colors::blue;
    p[0] = JSAMPLE(c.red()), p[1] = JSAMPLE(c.green()), p[2] = JSAMPLE(c.blue());
  };
  // Orientations 5 to 8 swap width and height. For 6, a quarter turn clockwise, the stored point
  // (4, 4) is seen at (16 - 1 - 4, 4) = (11, 4), inside the red part that the table probes at (12,
  // 4).
  struct Case {
    int orientation;
    int width, height;
    Offset red, blue, green;  // a point well inside each part, as seen
  } cases[] = {
      {1, 32, 16, {4, 4}, {28, 4}, {4, 12}},  {2, 32, 16, {28, 4}, {4, 4}, {4, 12}},
      {3, 32, 16, {28, 12}, {4, 12}, {4, 4}}, {4, 32, 16, {4, 12}, {28, 12}, {4, 4}},
      {5, 16, 32, {4, 4}, {4, 28}, {12, 4}},  {6, 16, 32, {12, 4}, {12, 28}, {4, 4}},
      {7, 16, 32, {12, 28}, {12, 4}, {4, 16}}, {8, 16, 32, {4, 28}, {4, 4}, {12, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    Image img = decodeImage(jpegOf(32, 16, JCS_RGB, 3, quarters, c.orientation));
    ASSERT_TRUE(img);
    EXPECT_EQ(img.width(), c.width);
    EXPECT_EQ(img.height(), c.height);
    expectNear(img.pixel(int(c.red.dx), int(c.red.dy)), Colors::red);
    expectNear(img.pixel(int(c.blue.dx), int(c.blue.dy)), Colors::blue);
    expectNear(img.pixel(int(c.green.dx), int(c.green.dy)), Colors::green);
  }
}

TEST(ImageDecoder, RefusesBrokenTruncatedAndOversizedInput) {
  Bytes png = pngOf(Image::blank(20, 20, Colors::green));
  Bytes jpeg = jpegOf(32, 32, JCS_GRAYSCALE, 1, [](int x, int y, JSAMPLE* p) { p[0] = JSAMPLE((x * y) & 0xff); });
  Bytes hugePng = png;
  // The width starts at byte 16, after the signature (8 bytes), the chunk's length (4) and its
  // type (4). Width and height are big-endian, so 0x7fff reads as 32767.
  hugePng[16] = 0x00, hugePng[17] = 0x00, hugePng[18] = 0x7f, hugePng[19] = 0xff;  // 32767 wide ...
  hugePng[20] = 0x00, hugePng[21] = 0x00, hugePng[22] = 0x7f, hugePng[23] = 0xff;  // ... and high
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"png signature only", Bytes(png.begin(), png.begin() + 8)},
      {"truncated png", Bytes(png.begin(), png.begin() + png.size() / 2)},
      {"png too large", hugePng},
      {"jpeg markers only", {0xFF, 0xD8, 0xFF, 0xD9}},
      {"truncated jpeg header", Bytes(jpeg.begin(), jpeg.begin() + 40)},
  };
  // Each bad input must come back as an empty image, not as an exception or a crash.
  for (const auto& c : cases) EXPECT_FALSE(decodeImage(c.bytes)) << c.name;
  EXPECT_FALSE(decodeImageFile("/nonexistent/picture.png"));
}

TEST(ImageDecoder, ATruncatedJpegBodyStillDecodesWhatItHas) {
  // Green at the top, noise below (so that most of the file is the picture's body).
  Bytes jpeg = jpegOf(128, 128, JCS_RGB, 3, [](int x, int y, JSAMPLE* p) {
    // The product wraps in unsigned arithmetic, which is well defined, so the noise is the same on
    // every run.
    const unsigned noise = unsigned(x * 7919 + y * 104729) * 2654435761u;
    p[0] = y < 16 ? 0 : JSAMPLE(noise >> 24), p[1] = y < 16 ? 255 : JSAMPLE(noise >> 16), p[2] = y < 16 ? 0 : JSAMPLE(noise >> 8);
  });
  // Rows are stored from the top, so cutting off the last quarter leaves the green band of the
  // first 16 rows intact.
  Image partial = decodeImage(Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() * 3 / 4));
  ASSERT_TRUE(partial);  // libjpeg pads a cut-off scan, as viewers show a partly loaded picture
  expectNear(partial.pixel(1, 1), Colors::green);
}

TEST(BoxFit, FitsSourceAndDestination) {
  const Size wide{40, 20};
  struct Case {
    BoxFit fit;
    Size output;
    FittedSizes expected;
  } cases[] = {
      {BoxFit::fill, {100, 100}, {{40, 20}, {100, 100}}},
      {BoxFit::contain, {100, 100}, {{40, 20}, {100, 50}}},
      {BoxFit::contain, {100, 20}, {{40, 20}, {40, 20}}},
      {BoxFit::cover, {100, 100}, {{20, 20}, {100, 100}}},
      {BoxFit::cover, {100, 10}, {{40, 4}, {100, 10}}},
      {BoxFit::fitWidth, {100, 100}, {{40, 20}, {100, 50}}},
      {BoxFit::fitHeight, {100, 100}, {{20, 20}, {100, 100}}},
      {BoxFit::none, {30, 100}, {{30, 20}, {30, 20}}},
      {BoxFit::scaleDown, {100, 100}, {{40, 20}, {40, 20}}},
      {BoxFit::scaleDown, {20, 100}, {{40, 20}, {20, 10}}},
  };
  // For cover into 100 x 10 the scale is the larger of 100 / 40 and 10 / 20, that is 2.5, so only
  // 10 / 2.5 = 4 rows of the source are used. For scaleDown into 20 x 100 it is the smaller of 0.5
  // and 5, giving 20 x 10; into 100 x 100 it would exceed 1, so the source keeps its size.
  for (const auto& c : cases) {
    FittedSizes f = applyBoxFit(c.fit, wide, c.output);
    EXPECT_EQ(f.source, c.expected.source) << int(c.fit) << " " << c.output.width;
    EXPECT_EQ(f.destination, c.expected.destination) << int(c.fit) << " " << c.output.width;
  }
}

}  // namespace
}  // namespace ui
