// What render objects paint through: the canvas plus helpers that wrap a child's painting in an
// opacity layer, a clip or a transform. Painting is immediate; composited layers come with the engine.
#pragma once

#include <functional>

#include "toolkit/painting/canvas.h"

namespace ui {

class RenderObject;

class PaintingContext {
public:
  using Painter = std::function<void(PaintingContext&, Offset)>;

  explicit PaintingContext(Canvas& canvas) : _canvas(canvas) {}
  Canvas& canvas() { return _canvas; }

  void paintChild(RenderObject& child, Offset offset);
  void pushOpacity(Offset offset, double opacity, const Painter& painter);
  void pushClipRect(Offset offset, const Rect& clip, const Painter& painter, ClipOp op = ClipOp::intersect);
  void pushClipRRect(Offset offset, const RRect& clip, const Painter& painter, ClipOp op = ClipOp::intersect);
  void pushClipPath(Offset offset, const Path& clip, const Painter& painter, ClipOp op = ClipOp::intersect);
  // Paints with `transform` applied around `offset` (the transform is in the painter's coordinates).
  void pushTransform(Offset offset, const Matrix4& transform, const Painter& painter);

private:
  Canvas& _canvas;
};

}  // namespace ui
