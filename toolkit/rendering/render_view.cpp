/*
 * Gives the child the exact window size and turns the render tree into an image at device pixels.
 * compositeFrame normally has the owner flush its dirty nodes, repaints the view itself if it is
 * still dirty or has no layer, and then lets the layer tree composite the result. With
 * _repaintEverything set it paints the tree into a new image instead. Either way it refreshes the
 * two damage lists and tells the owner that painting is done.
 */
#include "toolkit/rendering/render_view.h"

#include <cairo.h>

#include <cmath>

namespace ui {

void RenderView::setConfiguration(const ViewConfiguration& c) {
  if (c == _config) return;
  _config = c;
  markNeedsLayout();
}

void RenderView::performLayoutAsRoot() { layout(BoxConstraints::tight(_config.size)); }

void RenderView::performLayout() {
  setSize(_config.size);
  if (RenderBox* c = child()) c->layout(BoxConstraints::tight(_config.size));
}

void RenderView::paint(PaintingContext& context, Offset offset) {
  if (RenderBox* c = child()) context.paintChild(*c, offset);
}

namespace {

// The pipeline's shadow masks, or none (each painter makes its own) for a view painted by hand.
ShadowCache* shadowsOf(const RenderObject& view) { return view.owner() ? &view.owner()->shadowCache() : nullptr; }

}  // namespace

Image RenderView::compositeFrame() {
  ShadowCache* shadows = shadowsOf(*this);
  // A ratio of zero or less counts as 1. Sizes round up and are at least 1, so a width of 100.5 at
  // ratio 1.5 gives 150.75 and then 151 pixels.
  const double dpr = _config.devicePixelRatio > 0 ? _config.devicePixelRatio : 1;
  const int w = std::max(1, int(std::ceil(_config.size.width * dpr)));
  const int h = std::max(1, int(std::ceil(_config.size.height * dpr)));
  if (_repaintEverything) {
    Image frame = paintWholeFrame();
    _damage = _redrawn = {PixelRect{0, 0, w, h}};
    // The layer tree had no part in this frame, so its state is dropped before a later composite
    // builds on it.
    _layers.invalidateAll();
    if (owner()) owner()->didPaint();
    return frame;
  }
  if (PipelineOwner* o = owner()) {
    o->flushCompositingBits();
    o->flushPaint(dpr);
  }
  // Also covers a view without an owner, where nothing was flushed above. composite dereferences
  // the layer, so one has to exist by then.
  if (needsPaint() || !layer()) PaintingContext::repaintBoundary(*this, dpr, shadows);
  _damage = _layers.composite(*layer(), w, h, dpr, _background);
  _redrawn = _layers.lastRedrawn();
  if (owner()) owner()->didPaint();
  return _layers.frame();
}

Image RenderView::paintWholeFrame() {
  ShadowCache* shadows = shadowsOf(*this);
  double dpr = _config.devicePixelRatio > 0 ? _config.devicePixelRatio : 1;
  int w = std::max(1, int(std::ceil(_config.size.width * dpr)));
  int h = std::max(1, int(std::ceil(_config.size.height * dpr)));
  Image frame = Image::blank(w, h, _background);
  // Painters keep working in logical units: at ratio 2, x = 10 lands on pixel 20.
  cairo_surface_set_device_scale(frame.surface(), dpr, dpr);
  {
    // The inner scope ends the canvas and its context before the surface is flushed and handed
    // out.
    Canvas canvas(frame, shadows);
    PaintingContext context(canvas);
    paint(context, {});
  }
  cairo_surface_flush(frame.surface());
  return frame;
}

HitTestResult RenderView::hitTestAt(Offset position) {
  HitTestResult result;
  hitTest(result, position);
  return result;
}

// The ratio comes from the view at the root of the object's owner; without one it is 0 and the
// value passes unchanged. At ratio 1.5, 10.3 becomes 15.45 pixels, rounds to 15 and returns as 10.
double snapToDevicePixels(const RenderObject& object, double value) {
  const auto* view = object.owner() ? dynamic_cast<const RenderView*>(object.owner()->rootNode()) : nullptr;
  const double ratio = view ? view->configuration().devicePixelRatio : 0;
  // Halves always up, so that values a whole number of pixels apart stay that far apart.
  return ratio > 0 ? std::floor(value * ratio + 0.5) / ratio : value;
}

}  // namespace ui
