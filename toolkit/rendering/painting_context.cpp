#include "toolkit/rendering/painting_context.h"

#include "toolkit/rendering/render_object.h"

namespace ui {

void PaintingContext::paintChild(RenderObject& child, Offset offset) { child.paint(*this, offset); }

void PaintingContext::pushOpacity(Offset offset, double opacity, const Painter& painter) {
  if (opacity <= 0) return;
  if (opacity >= 1) return painter(*this, offset);
  _canvas.saveLayer(opacity);
  painter(*this, offset);
  _canvas.restore();
}

void PaintingContext::pushClipRect(Offset offset, const Rect& clip, const Painter& painter, ClipOp op) {
  _canvas.save();
  _canvas.clipRect(clip.shift(offset), op);
  painter(*this, offset);
  _canvas.restore();
}

void PaintingContext::pushClipRRect(Offset offset, const RRect& clip, const Painter& painter, ClipOp op) {
  _canvas.save();
  _canvas.clipRRect(clip.shift(offset), op);
  painter(*this, offset);
  _canvas.restore();
}

void PaintingContext::pushClipPath(Offset offset, const Path& clip, const Painter& painter, ClipOp op) {
  _canvas.save();
  _canvas.clipPath(clip.shift(offset), op);
  painter(*this, offset);
  _canvas.restore();
}

void PaintingContext::pushTransform(Offset offset, const Matrix4& transform, const Painter& painter) {
  _canvas.save();
  _canvas.translate(offset.dx, offset.dy);
  _canvas.transform(transform);
  _canvas.translate(-offset.dx, -offset.dy);
  painter(*this, offset);
  _canvas.restore();
}

}  // namespace ui
