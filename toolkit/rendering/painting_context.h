// What render objects paint through: a canvas plus helpers that wrap a child's painting in an
// opacity, a clip or a transform. A context either paints straight onto a canvas (everything,
// every time) or records into a repaint boundary's layer: then drawing goes into pictures, a
// child boundary adds its retained layer instead of painting, and the helpers push layers
// wherever a boundary lies below (so the boundary can be moved, faded or clipped later without
// a repaint). Paint children only through paintChild and the helpers, never inside a
// canvas save/restore of your own: a child's layer cannot see the canvas's state.
#pragma once

#include <functional>
#include <memory>

#include "toolkit/painting/canvas.h"
#include "toolkit/rendering/layer.h"

typedef struct _cairo cairo_t;

namespace ui {

class RenderObject;

class PaintingContext {
public:
  using Painter = std::function<void(PaintingContext&, Offset)>;

  // Paints straight onto `canvas`; boundaries paint inline and nothing is kept.
  explicit PaintingContext(Canvas& canvas) : _immediate(&canvas) {}
  ~PaintingContext();
  PaintingContext(const PaintingContext&) = delete;
  PaintingContext& operator=(const PaintingContext&) = delete;

  // The canvas for what comes next (a new picture after a layer).
  Canvas& canvas();
  // Whether this context records into layers (else it paints straight onto a canvas).
  bool recording() const { return _immediate == nullptr; }

  void paintChild(RenderObject& child, Offset offset);
  void pushOpacity(Offset offset, double opacity, const Painter& painter);
  void pushClipRect(Offset offset, const Rect& clip, const Painter& painter, ClipOp op = ClipOp::intersect);
  void pushClipRRect(Offset offset, const RRect& clip, const Painter& painter, ClipOp op = ClipOp::intersect);
  void pushClipPath(Offset offset, const Path& clip, const Painter& painter, ClipOp op = ClipOp::intersect);
  // A clip whose content moves by a scroll offset: through `layer`, which the caller keeps between
  // paints, a later frame shifts the pixels already shown instead of drawing them again.
  void pushScrollClip(Offset offset, const Rect& clip, const Painter& painter, std::shared_ptr<ClipLayer>& layer);
  // Paints with `transform` applied around `offset` (the transform is in the painter's coordinates).
  void pushTransform(Offset offset, const Matrix4& transform, const Painter& painter);

  // Recording only: adds `layer` (kept by the caller, changed later without a repaint) after what
  // was painted so far.
  void addLayer(std::shared_ptr<Layer> layer);
  // Drawing that is cheaper done again at each composite than recorded (an image already in memory,
  // which `paint` must keep alive): a picture of its own, drawn by `paint` inside `bounds`. An
  // `opaque` one covers all of `bounds` with opaque pixels: what lies under it is not drawn there.
  void addPicture(const Rect& bounds, std::function<void(Canvas&)> paint, bool opaque = false);
  // Recording only: paints `painter` into `layer`, which is added after what was painted so far.
  void pushLayer(std::shared_ptr<ContainerLayer> layer, const Painter& painter, Offset offset);

  // Repaints the repaint boundary `boundary` into its layer (made on first use).
  static void repaintBoundary(RenderObject& boundary, double devicePixelRatio, ShadowCache* shadows);

private:
  PaintingContext(ContainerLayer& container, double devicePixelRatio, ShadowCache* shadows, RenderObject* painting)
      : _container(&container), _dpr(devicePixelRatio), _shadows(shadows), _painting(painting) {}
  // Whether the helpers must push layers: the object painting now has a boundary below it.
  bool composites() const;
  void stopRecording();
  void appendLayer(std::shared_ptr<Layer> layer);
  void paintObject(RenderObject& object, Offset offset);

  Canvas* _immediate = nullptr;
  ContainerLayer* _container = nullptr;
  double _dpr = 1;
  ShadowCache* _shadows = nullptr;
  RenderObject* _painting = nullptr;
  cairo_surface_t* _recording = nullptr;
  cairo_t* _cr = nullptr;
  std::unique_ptr<Canvas> _canvas;
  // The canvas state a painter had when a child's layer cut its picture, carried into the next one.
  struct Carried {
    int saves = 0;
    Matrix4 matrix;
    Rect clip;
  };
  std::optional<Carried> _carried;
};

}  // namespace ui
