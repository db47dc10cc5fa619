/*
 * Loads SVG documents through librsvg, rasterises them and paints icons as tinted masks. An icon
 * request goes from drawSvgIcon, which works out the pixel size, through name and size checks to a
 * process-wide cache, which loads and rasterises on a miss. The result carries only coverage, so
 * one cached icon serves every colour and opacity. Two locks are involved: the cache's own and one
 * per document, taken in that order.
 */
#include "toolkit/painting/svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/painting/assets.h"

namespace ui {

// Copies of an SvgPicture share one Handle, and the last copy to go releases the librsvg object.
struct SvgPicture::Handle {
  RsvgHandle* handle = nullptr;
  std::mutex mutex;  // a handle renders on one thread at a time
  ~Handle() {
    if (handle) g_object_unref(handle);
  }
};

namespace {

constexpr std::uintmax_t kMaxSvgBytes = 8u << 20;
constexpr int kMaxIconPixels = 4096;
constexpr std::size_t kIconCacheEntries = 512;

}  // namespace

SvgPicture SvgPicture::fromBytes(std::span<const std::uint8_t> bytes, std::string* error) {
  SvgPicture picture;
  if (bytes.empty() || bytes.size() > kMaxSvgBytes) {
    if (error) *error = bytes.empty() ? "empty document" : "document too large";
    return picture;
  }
  GError* failure = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &failure);
  // The message is copied out before the GError is freed. A failure ends in the null check below,
  // which adds a general text only when `error` is still empty.
  if (failure) {
    if (error) *error = failure->message ? failure->message : "unreadable document";
    g_error_free(failure);
  }
  if (!handle) {
    if (error && error->empty()) *error = "unreadable document";
    return picture;
  }
  picture._handle = std::make_shared<Handle>();
  picture._handle->handle = handle;
  return picture;
}

SvgPicture SvgPicture::fromFile(const std::filesystem::path& path, std::string* error) {
  auto bytes = readFileBytes(path, kMaxSvgBytes);
  if (!bytes) {
    if (error) *error = "cannot read " + path.string();
    return {};
  }
  return fromBytes(*bytes, error);
}

Size SvgPicture::intrinsicSize() const {
  if (!_handle) return {};
  // Measuring uses the same handle as rendering, so it takes the same lock.
  std::lock_guard lock(_handle->mutex);
  double w = 0, h = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(_handle->handle, &w, &h) && w > 0 && h > 0) return {w, h};
  gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
  RsvgLength width, height;
  RsvgRectangle viewBox;
  rsvg_handle_get_intrinsic_dimensions(_handle->handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox, &viewBox);
  if (hasViewBox && viewBox.width > 0 && viewBox.height > 0) return {viewBox.width, viewBox.height};
  return {};
}

Image SvgPicture::rasterize(int width, int height) const {
  if (!_handle || width <= 0 || height <= 0) return {};
  Image image = Image::blank(width, height);
  if (!image) return {};
  cairo_t* cr = cairo_create(image.surface());
  bool ok = false;
  {
    // Only the rendering needs the handle, so the lock ends with this block.
    std::lock_guard lock(_handle->mutex);
    RsvgRectangle viewport{0, 0, double(width), double(height)};
    GError* error = nullptr;
    ok = rsvg_handle_render_document(_handle->handle, cr, &viewport, &error);
    if (error) g_error_free(error);
  }
  cairo_destroy(cr);
  cairo_surface_mark_dirty(image.surface());
  // A failed render may have left a partial drawing, so the image is dropped.
  return ok ? image : Image();
}

namespace svg_icons {

namespace {

// A least-recently-used cache: the list holds the entries in order of use and the map finds them
// by key. Each map entry points at a list node, so the two must change together under the mutex.
struct IconCache {
  std::mutex mutex;
  using Key = std::pair<std::string, int>;  // file, pixel size
  using Entry = std::pair<Key, IconLoad>;
  std::list<Entry> entries;  // most recently used first
  std::map<Key, std::list<Entry>::iterator> index;

  IconLoad get(const std::string& file, int size) {
    // Held through loading and drawing as well, so two threads asking for the same new icon do the
    // work once; requests for other icons wait meanwhile.
    std::lock_guard lock(mutex);
    Key key{file, size};
    if (auto it = index.find(key); it != index.end()) {
      // Splicing relinks the node without copying it, so the iterator stored in the index stays
      // valid.
      entries.splice(entries.begin(), entries, it->second);
      return it->second->second;
    }
    // Missing and broken files are remembered too, so they are not read again every frame.
    IconLoad load;
    SvgPicture picture = SvgPicture::fromFile(file, &load.error);
    if (picture) {
      load.mask = picture.rasterize(size, size);
      if (!load.mask) load.error = "cannot draw " + file;
    }
    entries.emplace_front(key, load);
    index[key] = entries.begin();
    // One entry is added per miss, so removing one restores the limit. The index entry goes first
    // because its key is read from the list node.
    if (entries.size() > kIconCacheEntries) {
      index.erase(entries.back().first);
      entries.pop_back();
    }
    return load;
  }

  void clear() {
    std::lock_guard lock(mutex);
    index.clear();
    entries.clear();
  }
};

IconCache& cache() {
  static IconCache c;  // rasterised icons are immutable and the same for every window
  return c;
}

}  // namespace

bool isValidName(std::string_view name) {
  // Dots and slashes are excluded, so a name cannot leave the icon folder once it is built into a
  // path.
  return !name.empty() && name.size() <= 128 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

IconLoad load(std::string_view name, int pixelSize) {
  if (!isValidName(name)) return {.error = "invalid icon name"};
  if (pixelSize <= 0 || pixelSize > kMaxIconPixels) return {.error = "invalid icon size"};
  auto path = assetPath("icons/bold/" + std::string(name) + ".svg");
  if (!path) return {.error = "no asset folder"};
  return cache().get(path->string(), pixelSize);
}

Image mask(std::string_view name, int pixelSize) { return load(name, pixelSize).mask; }

void clearCache() { cache().clear(); }

}  // namespace svg_icons

bool drawSvgIcon(Canvas& canvas, std::string_view name, const Rect& box, Color color, double opacity) {
  if (box.isEmpty() || opacity <= 0 || color.isTransparent()) return false;
  const double side = std::min(box.width(), box.height());
  const Rect square = Rect::fromCenter(box.center(), side, side);
  cairo_t* cr = canvas.cairo();
  // Rasterise at the density the box ends up at on the target, so icons stay sharp at any scale.
  double sx = 1, sy = 1;
  // The group target is the surface being drawn to right now, which differs from the context's own
  // target inside a pushed group.
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &sx, &sy);
  double wx = side, wy = 0, hx = 0, hy = side;
  // The two edges of the square are sent through the current transform as vectors, so their
  // lengths include scale and rotation but not position. The longer one decides the resolution.
  cairo_user_to_device_distance(cr, &wx, &wy);
  cairo_user_to_device_distance(cr, &hx, &hy);
  const double pixels = std::max(std::hypot(wx, wy) * sx, std::hypot(hx, hy) * sy);
  // A side of 24 at a scale of 1.5 gives 36 pixels. The small subtraction keeps rounding noise
  // such as 36.0000001 from asking for 37, which would be a separate cache entry.
  const int pixelSize = std::clamp(int(std::ceil(pixels - 1e-6)), 1, kMaxIconPixels);
  Image icon = svg_icons::mask(name, pixelSize);
  if (!icon) return false;
  cairo_save(cr);
  cairo_translate(cr, square.left, square.top);
  // One mask pixel is one unit, so this shrinks pixelSize units back to `side`. With 36 pixels for
  // a side of 24 the factor is 2/3.
  cairo_scale(cr, side / pixelSize, side / pixelSize);
  cairo_set_source_rgba(cr, color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0,
                        color.opacity() * std::min(opacity, 1.0));
  // Paints the source colour through the icon's alpha; the icon's own colours have no effect.
  cairo_mask_surface(cr, icon.surface(), 0, 0);
  cairo_restore(cr);
  return true;
}

}  // namespace ui
