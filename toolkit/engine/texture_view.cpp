#include "toolkit/engine/texture_view.h"

#include <cairo.h>

#include <cstring>

#include "toolkit/engine/platform_dispatcher.h"

namespace ui {

namespace {

// The frame's pixels as a Cairo surface: wrapped when Cairo can read them in place, else copied.
cairo_surface_t* surfaceOf(const TextureFrame& frame) {
  if (frame.stride % 4 == 0 && frame.stride >= cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, frame.width)) {
    return cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(frame.pixels), CAIRO_FORMAT_ARGB32,
                                               frame.width, frame.height, frame.stride);
  }
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width, frame.height);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) return copy;
  unsigned char* out = cairo_image_surface_get_data(copy);
  const int outStride = cairo_image_surface_get_stride(copy);
  for (int y = 0; y < frame.height; ++y)
    std::memcpy(out + std::size_t(y) * outStride, frame.pixels + std::size_t(y) * frame.stride, std::size_t(frame.width) * 4);
  cairo_surface_mark_dirty(copy);
  return copy;
}

}  // namespace

void RenderTexture::setConfig(const Config& c) {
  if (c == _config) return;
  if (c.registry != _config.registry) {
    _announcements = {};
    if (c.registry) {
      _announcements = c.registry->onFrameAvailable([this](TextureId id) {
        if (id == _config.textureId) markNeedsPaint();
      });
    }
  }
  _config = c;
  markNeedsPaint();
}

void RenderTexture::paint(PaintingContext& context, Offset offset) {
  if (!_config.registry || size().isEmpty()) return;
  std::shared_ptr<const TextureFrame> frame = _config.registry->frame(_config.textureId);
  if (!frame || !frame->pixels || frame->width <= 0 || frame->height <= 0) return;
  // Drawn from the frame's own pixels at each composite, which the picture keeps alive: a recording
  // would copy them and replay them through a temporary image.
  const Rect to = Rect::fromOffsetSize(offset, size());
  context.addPicture(
      to,
      [frame, to, quality = _config.filterQuality](Canvas& canvas) {
        cairo_surface_t* surface = surfaceOf(*frame);
        Image image = Image::adopt(cairo_surface_reference(surface));
        if (image) canvas.drawImageRect(image, Rect::fromLTWH(0, 0, frame->width, frame->height), to, quality);
        // The wrapper goes with this draw: nothing may go on reading the pixels through it.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
      },
      frame->opaque);
}

void TextureWidget::configure(RenderTexture& r, BuildContext&) const {
  TextureRegistry* registry = props.registry;
  if (!registry) {
    if (PlatformDispatcher* dispatcher = PlatformDispatcher::maybeOf()) registry = &dispatcher->textures();
  }
  r.setConfig({.registry = registry, .textureId = props.textureId, .filterQuality = props.filterQuality});
}

WidgetRef Texture(TextureProps props) { return make<TextureWidget>(std::move(props)); }

}  // namespace ui
