/*
 * Picks a decoder from the leading bytes and returns a null image when the input is refused or
 * decoding fails. Both paths check the size in the header before pixel memory is allocated. PNG
 * data is then handed to Image::fromPngBytes. JPEG data is decoded row by row straight into a
 * Cairo surface, with a detour for CMYK, and turned by its EXIF orientation at the end. libjpeg
 * errors leave through longjmp to a single cleanup point in decodeJpegSurface.
 */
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

// 256 MiB, the limit decodeImageFile hands to readFileBytes.
constexpr std::uintmax_t kMaxFileBytes = 256u << 20;

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Bounds each side as well as the area; 32767 is the longest side a Cairo image surface takes.
// 8192 by 8192 is exactly the pixel limit and passes, 32767 by 2049 does not. The 64-bit product
// cannot overflow once both sides are bounded.
bool sizeAcceptable(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= 32767 && height <= 32767 && width * height <= kMaxDecodedPixels;
}

Image decodePng(std::span<const std::uint8_t> bytes) {
  // The header says how big the image is: refuse before anything is allocated.
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return {};
  // After the 8-byte signature, the chunk length and its type, width and height sit at bytes 16
  // and 20, hence the 24 bytes required above.
  if (!sizeAcceptable(bigEndian32(bytes.data() + 16), bigEndian32(bytes.data() + 20))) return {};
  return Image::fromPngBytes(bytes);
}

// manager must stay the first member: libjpeg hands back a pointer to it, which jpegFail casts to
// the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg's error_exit must not return, and its default ends the process; the jump goes back to
// the setjmp in decodeJpegSurface instead.
[[noreturn]] void jpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

// CMYK as Adobe writes it (inverted) or plain, to premultiplied-opaque ARGB32.
void cmykRow(const std::uint8_t* in, std::uint32_t* out, unsigned width, bool inverted) {
  for (unsigned x = 0; x < width; ++x, in += 4) {
    // Works on inverted values, where 255 means no ink, so a channel is simply its value times
    // black: 255 with k 128 gives 128. Plain values are flipped first.
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    out[x] = 0xFF000000u | (c * k / 255) << 16 | (m * k / 255) << 8 | (y * k / 255);
  }
}

// The EXIF orientation (1-8) in an APP1 marker's data, 1 when there is none.
int exifOrientation(const std::uint8_t* data, std::size_t size) {
  // 14 bytes cover the 6-byte identifier and the 8-byte TIFF header, so the byte order mark and
  // the offset at 4 can be read unchecked.
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const std::uint8_t* tiff = data + 6;
  const std::size_t length = size - 6;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
  // Offsets count from the TIFF header, not from the start of the marker.
  const std::size_t ifd = u32(4);
  if (ifd + 2 > length) return 1;
  const std::size_t entries = u16(ifd);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t entry = ifd + 2 + i * 12;
    // The entry count comes from the file, so each 12-byte entry is checked against the data
    // before it is read.
    if (entry + 12 > length) break;
    if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
      // A 16-bit value sits in the first two bytes of the 4-byte value field, in either byte
      // order.
      const std::uint32_t value = u16(entry + 8);
      return value >= 1 && value <= 8 ? int(value) : 1;
    }
  }
  return 1;
}

// Turns a decoded picture the way its EXIF orientation says it is to be seen.
cairo_surface_t* orient(cairo_surface_t* surface, int orientation) {
  // Ownership passes through: the caller gets back either this surface or a new one, and the old
  // one is destroyed in the latter case. If the new one cannot be created, the picture stays
  // unturned.
  if (!surface || orientation <= 1) return surface;
  const double w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  // Orientations 5 to 8 involve a quarter turn or a transpose, so width and height change places.
  const bool swaps = orientation >= 5;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(swaps ? h : w), int(swaps ? w : h));
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return surface;
  }
  // Where each pixel of the turned picture comes from in the stored one.
  static constexpr double kFrom[9][6] = {{}, {1, 0, 0, 1, 0, 0}, {-1, 0, 0, 1, 1, 0}, {-1, 0, 0, -1, 1, 1},
                                         {1, 0, 0, -1, 0, 1}, {0, 1, 1, 0, 0, 0}, {0, -1, 1, 0, 0, 1},
                                         {0, -1, -1, 0, 1, 1}, {0, 1, -1, 0, 1, 0}};
  const double* f = kFrom[orientation];
  cairo_matrix_t from;
  // The last two table columns are multiples of the stored width and height. For orientation 6 and
  // a 4 by 3 picture, x = Y and y = 3 - X, so the top left pixel centre (0.5, 0.5) reads (0.5,
  // 2.5), the stored bottom left.
  cairo_matrix_init(&from, f[0], f[1], f[2], f[3], f[4] * w, f[5] * h);
  cairo_t* cr = cairo_create(out);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, 0, 0);
  // A pattern matrix maps from the destination to the source, which is why the table is written in
  // that direction.
  cairo_pattern_set_matrix(cairo_get_source(cr), &from);
  // Pixel centres land on pixel centres, so nearest copies them without blending.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

// Only plain data lives across setjmp; whatever was allocated is released on both paths.
cairo_surface_t* decodeJpegSurface(const std::uint8_t* data, std::size_t size) {
  jpeg_decompress_struct info;
  JpegError error;
  // Volatile because both pointers change after setjmp; otherwise their values would be
  // indeterminate in the cleanup after a longjmp.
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
  // Must precede jpeg_read_header, as libjpeg discards application markers it was not told to
  // keep.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) jpegFail(reinterpret_cast<j_common_ptr>(&info));
  if (!sizeAcceptable(info.image_width, info.image_height)) jpegFail(reinterpret_cast<j_common_ptr>(&info));
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // libjpeg turns YCCK into CMYK but does not turn either into RGB, so these rows go through
  // cmykRow.
  if (cmyk) {
    info.out_color_space = JCS_CMYK;
  } else {
    // Cairo's ARGB32 is a native-endian 32-bit word: B, G, R, A in memory on little-endian machines.
    info.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
  }
  int orientation = 1;
  for (jpeg_saved_marker_ptr m = info.marker_list; m && orientation == 1; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) orientation = exifOrientation(m->data, m->data_length);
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
    // RGB rows are decoded in place. CMYK rows need the side buffer, because cmykRow reads its
    // input while writing the target.
    JSAMPROW line = cmyk ? row : target;
    if (jpeg_read_scanlines(&info, &line, 1) != 1) jpegFail(reinterpret_cast<j_common_ptr>(&info));
    if (cmyk) cmykRow(row, reinterpret_cast<std::uint32_t*>(target), width, info.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  delete[] row;
  // The pixels were written behind Cairo's back, so it has to be told before orient or anyone else
  // draws from the surface.
  cairo_surface_mark_dirty(surface);
  return orient(surface, orientation);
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
