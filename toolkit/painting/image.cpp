/*
 * Wraps Cairo image surfaces in a shared pointer and reads single pixels back as plain colours.
 * New surfaces pass through adopt, which turns Cairo's error surfaces into a null image, so
 * creation and loading report failure by an empty result. writePng throws instead. Copies of an
 * Image share the same pixels.
 */
#include "toolkit/painting/image.h"

#include <cairo.h>

#include <cstring>
#include <stdexcept>

namespace ui {

Image Image::adopt(cairo_surface_t* surface) {
  Image img;
  if (!surface) return img;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return img;
  }
  img._surface.reset(surface, &cairo_surface_destroy);
  return img;
}

// Two counts are needed: copies of an Image share one pointer and a single Cairo reference, while
// Cairo objects using the surface raise just Cairo's own count.
bool Image::isShared() const {
  return _surface && (_surface.use_count() > 1 || cairo_surface_get_reference_count(_surface.get()) > 1);
}

Image Image::blank(int width, int height, Color fill) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  // SOURCE stores the fill as it is, alpha included, instead of blending it.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, fill.red() / 255.0, fill.green() / 255.0, fill.blue() / 255.0, fill.opacity());
  cairo_paint(cr);
  // Releases the context's reference on the surface, so the new image does not start out as
  // shared.
  cairo_destroy(cr);
  return adopt(s);
}

Image Image::fromPngFile(const std::filesystem::path& path) {
  return adopt(cairo_image_surface_create_from_png(path.c_str()));
}

Image Image::fromPngBytes(std::span<const std::uint8_t> bytes) {
  struct Reader {
    std::span<const std::uint8_t> data;
    std::size_t pos = 0;
  } reader{bytes};
  auto read = [](void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    // pos never passes the size, so the subtraction cannot wrap. A request for 12 bytes with 10
    // left fails as a whole.
    if (r->data.size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data.data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
  };
  return adopt(cairo_image_surface_create_from_png_stream(read, &reader));
}

int Image::width() const { return _surface ? cairo_image_surface_get_width(_surface.get()) : 0; }
int Image::height() const { return _surface ? cairo_image_surface_get_height(_surface.get()) : 0; }

Color Image::pixel(int x, int y) const {
  if (!_surface || x < 0 || y < 0 || x >= width() || y >= height()) return Colors::transparent;
  cairo_surface_t* s = _surface.get();
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  // A mask has coverage but no colour, so it is reported as black with that alpha.
  if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_A8) return Colors::black.withAlpha(row[x]);
  std::uint32_t p;
  std::memcpy(&p, row + 4 * x, 4);
  int a = int(p >> 24);
  if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24) a = 255;
  // Also guards the division by alpha below.
  if (a == 0) return Colors::transparent;
  // Undoes the premultiplication, with half of alpha added to round to nearest: 64 at alpha 128
  // gives (16320 + 64) / 128 = 128.
  auto un = [a](std::uint32_t c) { return int((c * 255 + a / 2) / a); };
  return Color::fromARGB(a, un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff));
}

void Image::writePng(const std::filesystem::path& path) const {
  if (!_surface) throw std::runtime_error("no image to write");
  cairo_status_t st = cairo_surface_write_to_png(_surface.get(), path.c_str());
  if (st != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path.string() + ": " + cairo_status_to_string(st));
}

}  // namespace ui
