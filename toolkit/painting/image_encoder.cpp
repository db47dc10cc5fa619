/*
 * Compresses an image into PNG or JPEG bytes in memory. Both encoders return an empty vector for a
 * null image. PNG output arrives in pieces through a Cairo callback; JPEG has no alpha, so each
 * row is first flattened onto white and then passed to libjpeg.
 */
#include "toolkit/painting/image_encoder.h"

#include <cairo.h>

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>

namespace ui {
namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// One row of premultiplied ARGB32 as RGB over white.
void rgbOverWhite(const std::uint32_t* in, std::uint8_t* out, int width) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t p = in[x];
    // Colours are already multiplied by alpha, so adding the uncovered share of white completes
    // the blend. Half-transparent red 0x80800000 has alpha 128 and white 127, giving 255, 127,
    // 127. Premultiplied channels do not exceed alpha, so the sum stays within 255.
    const unsigned a = p >> 24, white = 255 - a;
    out[3 * x] = std::uint8_t(((p >> 16) & 0xff) + white);
    out[3 * x + 1] = std::uint8_t(((p >> 8) & 0xff) + white);
    out[3 * x + 2] = std::uint8_t((p & 0xff) + white);
  }
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Image& image) {
  std::vector<std::uint8_t> out;
  if (!image) return out;
  // Clears what was appended before a failure, so a truncated PNG is not returned.
  if (cairo_surface_write_to_png_stream(image.surface(), appendBytes, &out) != CAIRO_STATUS_SUCCESS) out.clear();
  return out;
}

std::vector<std::uint8_t> encodeJpeg(const Image& image, int quality) {
  if (!image) return {};
  cairo_surface_t* s = image.surface();
  // Finishes pending drawing before the pixels are read directly.
  cairo_surface_flush(s);
  const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* pixels = cairo_image_surface_get_data(s);
  if (!pixels || width <= 0 || height <= 0) return {};

  // Nothing here can fail once the sizes are sound, so libjpeg's default error exit is not reached.
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer, libjpeg allocates and grows it with malloc; the caller owns it
  // and must use free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it is set first; the quality comes after, or the
  // defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(std::size_t(width) * 3);
  while (info.next_scanline < info.image_height) {
    rgbOverWhite(reinterpret_cast<const std::uint32_t*>(pixels + std::size_t(info.next_scanline) * stride), row.data(), width);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // buffer and size are final only after jpeg_finish_compress has flushed the last bytes.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace ui
