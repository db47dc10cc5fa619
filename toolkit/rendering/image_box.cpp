/*
 * Sizes and paints raster images and SVG icons. A configuration change is sorted by whether it can
 * alter the box's size: if so layout runs again, otherwise only painting does. An image's
 * intrinsic sizes come from the same calculation as its dry layout.
 */
#include "toolkit/rendering/image_box.h"

#include "toolkit/painting/svg.h"

namespace ui {

namespace {

// Each limit that is broken resets one side and derives the other from the aspect ratio. A 400 by
// 200 image with a maximum width of 100 becomes 100 by 50. If a minimum height of 80 also applies,
// it grows to 160 by 80, and the final constrain cuts it to 100 by 80, giving up the proportions.
Size preserveAspectRatio(const BoxConstraints& c, Size size) {
  if (c.isTight()) return c.smallest();
  double w = size.width, h = size.height;
  const double aspect = w / h;
  if (w > c.maxWidth) w = c.maxWidth, h = w / aspect;
  if (h > c.maxHeight) h = c.maxHeight, w = h * aspect;
  if (w < c.minWidth) w = c.minWidth, h = w / aspect;
  if (h < c.minHeight) h = c.minHeight, w = h * aspect;
  return c.constrain({w, h});
}

}  // namespace

bool RenderImage::Config::operator==(const Config& o) const {
  // Images are compared by surface identity, not by their pixels.
  return image.surface() == o.image.surface() && scale == o.scale && width == o.width && height == o.height &&
         fit == o.fit && alignment == o.alignment && opacity == o.opacity && filterQuality == o.filterQuality;
}

void RenderImage::setConfig(Config c) {
  if (c == _config) return;
  // Must be worked out before the new configuration is moved in. Swapping in an image of equal
  // pixel dimensions needs no layout.
  const bool resized = c.image.width() != _config.image.width() || c.image.height() != _config.image.height() ||
                       c.scale != _config.scale || c.width != _config.width || c.height != _config.height;
  _config = std::move(c);
  if (resized) {
    markNeedsLayout();
  } else {
    markNeedsPaint();
  }
}

Size RenderImage::computeDryLayout(const BoxConstraints& constraints) const {
  const BoxConstraints c = BoxConstraints::tightFor(_config.width, _config.height).enforce(constraints);
  // Without an image or a positive scale there is no natural size to divide out.
  if (!_config.image || _config.scale <= 0) return c.smallest();
  return preserveAspectRatio(c, {_config.image.width() / _config.scale, _config.image.height() / _config.scale});
}

Size RenderImage::intrinsicFor(std::optional<double> width, std::optional<double> height) const {
  // An infinite extent means no limit here, so it is dropped instead of becoming a tight infinite
  // constraint.
  auto finite = [](std::optional<double> v) { return v && *v < kInfinity ? v : std::nullopt; };
  return computeDryLayout(BoxConstraints::tightFor(finite(width), finite(height)));
}

void RenderImage::paint(PaintingContext& context, Offset offset) {
  paintImage(context.canvas(), Rect::fromOffsetSize(offset, size()), _config.image, _config.fit, _config.alignment,
             _config.scale, _config.opacity, _config.filterQuality);
}

void RenderSvgIcon::setConfig(Config c) {
  if (c == _config) return;
  const bool resized = c.size != _config.size;
  _config = std::move(c);
  if (resized) {
    markNeedsLayout();
  } else {
    markNeedsPaint();
  }
}

void RenderSvgIcon::paint(PaintingContext& context, Offset offset) {
  drawSvgIcon(context.canvas(), _config.name, Rect::fromOffsetSize(offset, size()), _config.color, _config.opacity);
}

}  // namespace ui
