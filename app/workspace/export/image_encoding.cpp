/*
 * Reads, turns and compresses page pictures held as packed 8-bit rows. A picture passes from
 * readPpm through rotateClockwise when it needs turning, and then into encodeJpeg or encodePng,
 * each step returning a new buffer and leaving its input untouched. No state is shared between
 * calls. Failures leave as std::runtime_error; libjpeg reports its own by a long jump, which is
 * confined to compressRgb and turned into an exception by encodeJpeg.
 */
#include "app/workspace/export/image_encoding.h"

#include <jpeglib.h>
#include <png.h>

#include <cctype>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vellora {

namespace {

// libjpeg ends a fatal error by calling error_exit, which must not return: it jumps back here.
struct JpegErrors {
  // Must stay the first member: libjpeg hands back only a pointer to the manager, and jpegFailed
  // casts that to the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The text is formatted into a struct owned by encodeJpeg, so it outlives both the jump and the
// destroyed compressor.
void jpegFailed(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Plain C calls only, so that the long jump skips no destructor.
bool compressRgb(const std::uint8_t* rgb, int width, int height, int quality, unsigned char** data, unsigned long* size,
                 JpegErrors* errors) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = jpegFailed;
  // Set before jpeg_create_compress, because every library call from there on may fail and needs a
  // place to jump to.
  if (setjmp(errors->jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, data, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; they also reset the
  // quality, so jpeg_set_quality follows.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(width) * 3;
  while (info.next_scanline < info.image_height) {
    // next_scanline is advanced by the library as it takes rows, so it serves as both loop counter
    // and row index. The cast only satisfies a non-const parameter type; the row is read, not
    // changed.
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::ptrdiff_t>(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// The next number of a PPM header, after white space and comments; -1 when there is none.
long ppmNumber(std::istream& in) {
  int c = in.get();
  while (c != EOF && (std::isspace(c) != 0 || c == '#')) {
    if (c == '#') {
      while (c != EOF && c != '\n') c = in.get();
    }
    c = in.get();
  }
  if (c == EOF || std::isdigit(c) == 0) return -1;
  long value = 0;
  for (; c != EOF && std::isdigit(c) != 0; c = in.get()) {
    // Tested before the multiplication, so a result is at most 10000009. It fits an int, and width
    // times height times 3 stays far within 64 bits.
    if (value > 1000000) return -1;
    value = value * 10 + (c - '0');
  }
  // The one white space character that ends the number stays read.
  if (c != EOF && std::isspace(c) == 0) return -1;
  return value;
}

}  // namespace

RasterImage readPpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.filename().string());
  char magic[2] = {};
  in.read(magic, 2);
  if (!in || magic[0] != 'P' || magic[1] != '6') throw std::runtime_error("not a PPM picture");
  // The declarators run left to right, matching the header's order. After the third number one
  // white space character has been consumed, so the stream stands on the first pixel byte.
  const long width = ppmNumber(in), height = ppmNumber(in), depth = ppmNumber(in);
  if (width <= 0 || height <= 0 || depth != 255) throw std::runtime_error("unsupported PPM picture");
  const auto bytes = static_cast<std::uintmax_t>(width) * static_cast<std::uintmax_t>(height) * 3;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // Measured before anything is allocated, so that a damaged header asks for no huge buffer.
  const auto start = static_cast<std::uintmax_t>(in.tellg());
  // If the header ran into the end of the file, tellg gives -1, which becomes a huge unsigned
  // start and is refused here too.
  if (ec || size < start || size - start < bytes) throw std::runtime_error("truncated PPM picture");
  RasterImage raster;
  raster.width = static_cast<int>(width);
  raster.height = static_cast<int>(height);
  raster.channels = 3;
  raster.pixels.resize(static_cast<std::size_t>(bytes));
  in.read(reinterpret_cast<char*>(raster.pixels.data()), static_cast<std::streamsize>(bytes));
  if (in.gcount() != static_cast<std::streamsize>(bytes)) throw std::runtime_error("truncated PPM picture");
  return raster;
}

RasterImage rotateClockwise(const RasterImage& image, int degrees) {
  // Brings negative angles into 0 to 359, then rounds by adding half a quarter: -90 becomes 270
  // and gives 3 turns, while 350 gives 395 / 90 = 4, which the last modulo takes back to 0.
  const int turns = ((degrees % 360 + 360) % 360 + 45) / 90 % 4;
  if (turns == 0) return image;
  RasterImage turned;
  turned.channels = image.channels;
  turned.width = turns == 2 ? image.width : image.height;
  turned.height = turns == 2 ? image.height : image.width;
  turned.pixels.resize(image.pixels.size());
  const int n = image.channels;
  const int w = image.width, h = image.height;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int tx = x, ty = y;
      // Each source pixel is sent to its new place. With one turn the top left pixel (0, 0) lands
      // at (h - 1, 0), the top right corner; with three it lands at (0, w - 1), the bottom left.
      if (turns == 1) {
        tx = h - 1 - y;
        ty = x;
      } else if (turns == 2) {
        tx = w - 1 - x;
        ty = h - 1 - y;
      } else {
        tx = y;
        ty = w - 1 - x;
      }
      std::memcpy(turned.pixels.data() + (static_cast<std::size_t>(ty) * turned.width + tx) * n,
                  image.pixels.data() + (static_cast<std::size_t>(y) * w + x) * n, n);
    }
  }
  return turned;
}

std::vector<std::uint8_t> encodeJpeg(const RasterImage& image, int quality) {
  if (image.width <= 0 || image.height <= 0 || image.pixels.empty()) throw std::runtime_error("no image to encode");
  std::vector<std::uint8_t> flattened;
  const std::uint8_t* rgb = image.pixels.data();
  if (image.channels == 4) {
    flattened.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    for (std::size_t i = 0, o = 0; i < image.pixels.size(); i += 4, o += 3) {
      const std::uint32_t a = image.pixels[i + 3];
      for (int c = 0; c < 3; ++c) {
        // Blends with white in integers, the 127 rounding to nearest: a value of 100 at alpha 128
        // gives (12800 + 32385 + 127) / 255 = 177. At alpha 0 the result is 255, at alpha 255 the
        // value itself.
        flattened[o + c] = static_cast<std::uint8_t>((image.pixels[i + c] * a + 255 * (255 - a) + 127) / 255);
      }
    }
    rgb = flattened.data();
  }
  // Null and zero make jpeg_mem_dest allocate the output with malloc, which is why it is released
  // with free and not delete.
  unsigned char* data = nullptr;
  unsigned long size = 0;
  JpegErrors errors{};
  const bool done = compressRgb(rgb, image.width, image.height, quality, &data, &size, &errors);
  std::vector<std::uint8_t> bytes;
  if (done && data != nullptr) bytes.assign(data, data + size);
  std::free(data);
  if (!done) throw std::runtime_error(std::string("cannot encode JPEG: ") + errors.message);
  return bytes;
}

std::vector<std::uint8_t> encodePng(const RasterImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.pixels.empty()) throw std::runtime_error("no image to encode");
  png_image png;
  // libpng requires the structure zeroed, apart from the version, before its first use.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = image.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // libpng counts the stride in components, which for 8-bit samples equals bytes.
  const png_int_32 stride = image.width * image.channels;
  png_alloc_size_t size = 0;
  // The first call measures, the second writes.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), stride, nullptr)) {
    // The message lives inside `png`, so it is copied before the structure is freed.
    const std::string message = png.message;
    png_image_free(&png);
    throw std::runtime_error("cannot encode PNG: " + message);
  }
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), stride, nullptr)) {
    const std::string message = png.message;
    png_image_free(&png);
    throw std::runtime_error("cannot encode PNG: " + message);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace vellora
