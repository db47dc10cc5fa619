/*
 * Collects drawing in pictures and places them in a container layer, in paint order, between the
 * layers of child boundaries. A picture is opened by the first canvas() call and closed by
 * stopRecording, which appendLayer calls before it adds anything, so what was drawn earlier stays
 * underneath. The push helpers choose between a layer and a plain canvas save and restore. On an
 * immediate context everything goes to the one given canvas.
 */
#include "toolkit/rendering/painting_context.h"

#include <cairo.h>

#include "toolkit/rendering/render_object.h"

namespace ui {

// Appends the last open picture. On an immediate context _canvas is never set, so nothing happens.
PaintingContext::~PaintingContext() { stopRecording(); }

void PaintingContext::repaintBoundary(RenderObject& boundary, double devicePixelRatio, ShadowCache* shadows) {
  if (!boundary._layer) boundary._layer = std::make_shared<OffsetLayer>();
  OffsetLayer& layer = *boundary._layer;
  layer.removeAllChildren();
  {
    // The inner scope matters: the context's destructor adds the final picture, and that must be
    // in the layer before updateCompositedLayer runs. paintObject is called directly because
    // paintChild would see a boundary that still needs paint and come straight back here.
    PaintingContext context(layer, devicePixelRatio, shadows, &boundary);
    context.paintObject(boundary, Offset{});
  }
  boundary.updateCompositedLayer(layer);
}

bool PaintingContext::composites() const { return recording() && _painting && _painting->needsCompositing(); }

Canvas& PaintingContext::canvas() {
  if (_immediate) return *_immediate;
  if (!_canvas) {
    // Null extents make the recording surface unbounded.
    _recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    _cr = cairo_create(_recording);
    _canvas = std::make_unique<Canvas>(_cr, _shadows);
    _canvas->setPixelScale(_dpr);
    if (_carried) {
      // Repeats the saves the interrupted painter still has open, so its later restore calls stay
      // balanced. The clip is applied before the matrix because it was stored in the coordinates
      // outside that matrix.
      for (int i = 0; i < _carried->saves; ++i) _canvas->save();
      if (std::isfinite(_carried->clip.width()) && std::isfinite(_carried->clip.height())) {
        _canvas->clipRect(_carried->clip);
      }
      _canvas->transform(_carried->matrix);
    }
  }
  return *_canvas;
}

// Without an open canvas it returns before touching _carried, so two layers added in a row are
// both wrapped in the same interrupted state.
void PaintingContext::stopRecording() {
  if (!_canvas) return;
  _carried.reset();
  if (_canvas->saveCount() > 0) {
    // A painter cut off in the middle of its own save: the next picture starts where it was.
    double l, t, r, b;
    cairo_clip_extents(_cr, &l, &t, &r, &b);
    const Matrix4 m = _canvas->totalMatrix();
    // Cairo reports the clip in current user coordinates, so it is mapped out through the matrix.
    // Under a translation by 10, extents of 0 to 50 are stored as 10 to 60.
    _carried = Carried{_canvas->saveCount(), m, m.transformRect(Rect{l, t, r, b})};
  }
  _canvas.reset();
  cairo_destroy(_cr);
  _cr = nullptr;
  auto picture = std::make_shared<PictureLayer>(_recording, _dpr);
  cairo_surface_destroy(_recording);
  _recording = nullptr;
  // A picture that drew nothing is dropped.
  if (!picture->bounds().isEmpty()) _container->append(std::move(picture));
}

// When a painter was interrupted inside a save, the layer is wrapped so that it gets the same
// matrix and clip as the drawing around it. The clip layer sits inside the transform layer, so the
// stored clip is mapped back through the inverse; a matrix without an inverse gets no clip layer.
void PaintingContext::appendLayer(std::shared_ptr<Layer> layer) {
  stopRecording();
  if (!_carried) return _container->append(std::move(layer));
  auto transform = std::make_shared<TransformLayer>(_carried->matrix);
  auto inverse = _carried->matrix.inverted();
  if (inverse && std::isfinite(_carried->clip.width()) && std::isfinite(_carried->clip.height())) {
    auto clip = std::make_shared<ClipLayer>(inverse->transformRect(_carried->clip), ClipOp::intersect);
    clip->append(std::move(layer));
    transform->append(std::move(clip));
  } else {
    transform->append(std::move(layer));
  }
  _container->append(std::move(transform));
}

void PaintingContext::paintObject(RenderObject& object, Offset offset) {
  // Restored afterwards, so that composites() asks about the parent again once a child is done.
  RenderObject* previous = _painting;
  _painting = &object;
  if (recording()) object._needsPaint = false;  // painted straight onto a canvas, its layer is still stale
  object.paint(*this, offset);
  _painting = previous;
}

// A child that is no boundary draws into the current picture. A boundary is repainted only if it
// is stale or has no layer yet; otherwise its retained layer is just given the new offset and
// added again.
void PaintingContext::paintChild(RenderObject& child, Offset offset) {
  if (!recording() || !child.isRepaintBoundary()) return paintObject(child, offset);
  if (child._needsPaint || !child._layer) repaintBoundary(child, _dpr, _shadows);
  child._layer->setOffset(offset);
  appendLayer(child._layer);
}

void PaintingContext::addLayer(std::shared_ptr<Layer> layer) {
  if (recording()) appendLayer(std::move(layer));
}

// An immediate context runs `paint` at once and ignores `bounds`; a recording one skips empty
// bounds.
void PaintingContext::addPicture(const Rect& bounds, std::function<void(Canvas&)> paint, bool opaque) {
  if (!recording()) return paint(*_immediate);
  if (!bounds.isEmpty()) appendLayer(std::make_shared<PictureLayer>(std::move(paint), bounds, _dpr, opaque));
}

// The layer is emptied first because callers may pass one used in an earlier paint. It is attached
// before it is filled, and `inner` adds its last picture on return. `inner` inherits _painting, so
// nested helpers decide about layers as they would here.
void PaintingContext::pushLayer(std::shared_ptr<ContainerLayer> layer, const Painter& painter, Offset offset) {
  if (!recording()) return painter(*this, offset);
  layer->removeAllChildren();
  appendLayer(layer);
  PaintingContext inner(*layer, _dpr, _shadows, _painting);
  painter(inner, offset);
}

void PaintingContext::pushOpacity(Offset offset, double opacity, const Painter& painter) {
  // The painter is not called at all, so nothing below is painted.
  if (opacity <= 0) return;
  if (opacity >= 1) return painter(*this, offset);
  // Recorded groups have no bounds a picture could keep: a layer fades instead.
  if (recording()) return pushLayer(std::make_shared<OpacityLayer>(opacity), painter, offset);
  Canvas& c = canvas();
  c.saveLayer(opacity);
  painter(*this, offset);
  canvas().restore();
}

void PaintingContext::pushClipRect(Offset offset, const Rect& clip, const Painter& painter, ClipOp op) {
  if (composites()) return pushLayer(std::make_shared<ClipLayer>(clip.shift(offset), op), painter, offset);
  Canvas& c = canvas();
  c.save();
  c.clipRect(clip.shift(offset), op);
  painter(*this, offset);
  // Asks for the canvas again instead of using `c`: the painter may have added a layer, which
  // destroys that canvas. The replacement starts with the open save repeated, so this restore
  // still has its match.
  canvas().restore();
}

void PaintingContext::pushScrollClip(Offset offset, const Rect& clip, const Painter& painter,
                                     std::shared_ptr<ClipLayer>& layer) {
  if (!composites()) return pushClipRect(offset, clip, painter);
  // The same layer object is reused from paint to paint, with only its rectangle changed.
  if (!layer) layer = ClipLayer::scrolling(clip.shift(offset));
  else layer->setRect(clip.shift(offset));
  pushLayer(layer, painter, offset);
}

void PaintingContext::pushClipRRect(Offset offset, const RRect& clip, const Painter& painter, ClipOp op) {
  if (composites()) return pushLayer(std::make_shared<ClipLayer>(clip.shift(offset), op), painter, offset);
  Canvas& c = canvas();
  c.save();
  c.clipRRect(clip.shift(offset), op);
  painter(*this, offset);
  canvas().restore();
}

void PaintingContext::pushClipPath(Offset offset, const Path& clip, const Painter& painter, ClipOp op) {
  if (composites()) return pushLayer(std::make_shared<ClipLayer>(clip.shift(offset), op), painter, offset);
  Canvas& c = canvas();
  c.save();
  c.clipPath(clip.shift(offset), op);
  painter(*this, offset);
  canvas().restore();
}

void PaintingContext::pushTransform(Offset offset, const Matrix4& transform, const Painter& painter) {
  if (composites()) {
    // Moves `offset` to the origin, transforms, and moves back. With an offset of (100, 50) and a
    // scale of 2, (100, 50) stays put and (110, 50) lands on (120, 50).
    const Matrix4 around = Matrix4::translation(offset.dx, offset.dy) * transform * Matrix4::translation(-offset.dx, -offset.dy);
    return pushLayer(std::make_shared<TransformLayer>(around), painter, offset);
  }
  Canvas& c = canvas();
  c.save();
  c.translate(offset.dx, offset.dy);
  c.transform(transform);
  c.translate(-offset.dx, -offset.dy);
  painter(*this, offset);
  canvas().restore();
}

}  // namespace ui
