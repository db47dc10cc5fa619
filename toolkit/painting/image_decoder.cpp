#include "toolkit/painting/image_decoder.h"

#include <cairo.h>

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <bit>
#include <csetjmp>
#include <cstring>

#include "toolkit/painting/assets.h"

namespace ui {

namespace {

constexpr std::uintmax_t kMaxFileBytes = 256u << 20;

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool sizeAcceptable(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= 32767 && height <= 32767 && width * height <= kMaxDecodedPixels;
}

Image decodePng(std::span<const std::uint8_t> bytes) {
  // The header says how big the image is: refuse before anything is allocated.
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return {};
  if (!sizeAcceptable(bigEndian32(bytes.data() + 16), bigEndian32(bytes.data() + 20))) return {};
  return Image::fromPngBytes(bytes);
}

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

// CMYK as Adobe writes it (inverted) or plain, to premultiplied-opaque ARGB32.
void cmykRow(const std::uint8_t* in, std::uint32_t* out, unsigned width, bool inverted) {
  for (unsigned x = 0; x < width; ++x, in += 4) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    out[x] = 0xFF000000u | (c * k / 255) << 16 | (m * k / 255) << 8 | (y * k / 255);
  }
}

// Only plain data lives across setjmp; whatever was allocated is released on both paths.
cairo_surface_t* decodeJpegSurface(const std::uint8_t* data, std::size_t size) {
  jpeg_decompress_struct info;
  JpegError error;
  cairo_surface_t* volatile surface = nullptr;
  std::uint8_t* volatile row = nullptr;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegFail;
  error.manager.emit_message = jpegQuiet;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    if (surface) cairo_surface_destroy(surface);
    delete[] row;
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) jpegFail(reinterpret_cast<j_common_ptr>(&info));
  if (!sizeAcceptable(info.image_width, info.image_height)) jpegFail(reinterpret_cast<j_common_ptr>(&info));
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  if (cmyk) {
    info.out_color_space = JCS_CMYK;
  } else {
    // Cairo's ARGB32 is a native-endian 32-bit word: B, G, R, A in memory on little-endian machines.
    info.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
  }
  jpeg_start_decompress(&info);
  const unsigned width = info.output_width;
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(info.output_height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) jpegFail(reinterpret_cast<j_common_ptr>(&info));
  std::uint8_t* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (cmyk) row = new std::uint8_t[std::size_t(width) * 4];
  while (info.output_scanline < info.output_height) {
    std::uint8_t* target = pixels + std::size_t(info.output_scanline) * stride;
    JSAMPROW line = cmyk ? row : target;
    if (jpeg_read_scanlines(&info, &line, 1) != 1) jpegFail(reinterpret_cast<j_common_ptr>(&info));
    if (cmyk) cmykRow(row, reinterpret_cast<std::uint32_t*>(target), width, info.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  delete[] row;
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace

ImageFormat sniffImageFormat(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) return ImageFormat::png;
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageFormat::jpeg;
  return ImageFormat::unknown;
}

Image decodeImage(std::span<const std::uint8_t> bytes) {
  switch (sniffImageFormat(bytes)) {
    case ImageFormat::png:
      return decodePng(bytes);
    case ImageFormat::jpeg:
      return Image::adopt(decodeJpegSurface(bytes.data(), bytes.size()));
    case ImageFormat::unknown:
      break;
  }
  return {};
}

Image decodeImageFile(const std::filesystem::path& path) {
  auto bytes = readFileBytes(path, kMaxFileBytes);
  return bytes ? decodeImage(*bytes) : Image();
}

}  // namespace ui
