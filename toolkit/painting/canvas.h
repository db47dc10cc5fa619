// The drawing surface render objects paint on: an immediate-mode wrapper of a Cairo context.
// Coordinates are logical units; the target surface's device scale maps them to pixels.
#pragma once

#include <functional>
#include <utility>

#include "toolkit/painting/box_shadow.h"
#include "toolkit/painting/image.h"
#include "toolkit/painting/matrix4.h"
#include "toolkit/painting/paint.h"

typedef struct _cairo cairo_t;

namespace ui {

enum class FilterQuality { none, low, high };
enum class ClipOp { intersect, difference };

class Canvas {
public:
  // Draws on `cr` (not owned). Shadows are cached in `shadows` when given.
  explicit Canvas(cairo_t* cr, ShadowCache* shadows = nullptr);
  // Draws on `target`, an image surface (its device scale already set).
  explicit Canvas(const Image& target, ShadowCache* shadows = nullptr);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cairo() const { return _cr; }
  ShadowCache* shadowCache() const { return _shadows; }
  // How many pixels one unit of the target becomes when it is shown (a recording in logical units
  // later rasterised at the device pixel ratio): shadows and scaled images are made for that size.
  void setPixelScale(double scale) { _pixelScale = scale > 0 ? scale : 1; }
  double pixelScale() const { return _pixelScale; }

  void save();
  // Everything drawn until the matching restore is composited at `opacity` (0..1).
  void saveLayer(double opacity);
  void restore();
  int saveCount() const { return _saveCount; }

  void translate(double dx, double dy);
  void scale(double sx, double sy);
  void rotate(double radians);
  void transform(const Matrix4& m);
  Matrix4 totalMatrix() const;

  void clipRect(const Rect& r, ClipOp op = ClipOp::intersect);
  void clipRRect(const RRect& r, ClipOp op = ClipOp::intersect);
  void clipPath(const Path& p, ClipOp op = ClipOp::intersect);
  Rect clipBounds() const;

  void drawColor(Color c, BlendMode mode = BlendMode::srcOver);
  void drawRect(const Rect& r, const Paint& paint);
  void drawRRect(const RRect& r, const Paint& paint);
  // The area between two rounded rectangles (a ring, a rounded border).
  void drawDRRect(const RRect& outer, const RRect& inner, const Paint& paint);
  void drawOval(const Rect& r, const Paint& paint);
  void drawCircle(Offset c, double radius, const Paint& paint);
  void drawLine(Offset a, Offset b, const Paint& paint);
  void drawPath(const Path& p, const Paint& paint);
  void drawShadow(const RRect& shape, const BoxShadow& shadow);
  void drawImage(const Image& image, Offset topLeft, FilterQuality q = FilterQuality::low, double opacity = 1);
  // An image drawn at less than half its size is drawn from a copy halved once or more, made once
  // and kept with the image (an image drawn into must not be drawn scaled from elsewhere meanwhile).
  void drawImageRect(const Image& image, const Rect& src, const Rect& dst, FilterQuality q = FilterQuality::low,
                     double opacity = 1);

private:
  void applyPaint(const Paint& paint);
  void finish(const Paint& paint);
  // Device pixels per unit along x and y at the current transform.
  std::pair<double, double> deviceScale() const;
  cairo_t* _cr;
  bool _ownsContext = false;
  ShadowCache* _shadows;
  double _pixelScale = 1;
  int _saveCount = 0;
  std::vector<double> _layerOpacity;  // per save level; < 0 for a plain save
};

}  // namespace ui
