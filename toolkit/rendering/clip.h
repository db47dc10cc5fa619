// Boxes that clip their child to a rectangle or a rounded rectangle (by default their own
// bounds), or, inverted, to everything outside it.
#pragma once

#include <optional>

#include "toolkit/base/change_notifier.h"
#include "toolkit/painting/border_radius.h"
#include "toolkit/rendering/proxy_box.h"

namespace ui {

class RenderClipRRect : public RenderProxyBox {
public:
  struct Config {
    BorderRadius borderRadius;
    std::optional<Rect> clipRect;  // in local coordinates; the box's bounds when unset
    bool inverted = false;
    bool operator==(const Config&) const = default;
  };
  RenderClipRRect() {}
  explicit RenderClipRRect(Config config) : _config(config) {}
  void setConfig(const Config& c);
  RRect clip() const { return _config.borderRadius.toRRect(_config.clipRect.value_or(paintBounds())); }
  void paint(PaintingContext& context, Offset offset) override;

protected:
  bool hitTestChildren(HitTestResult& result, Offset position) override;

private:
  Config _config;
};

// A rectangle clip is a rounded one with no radii.
class RenderClipRect : public RenderClipRRect {
public:
  explicit RenderClipRect(std::optional<Rect> clipRect = {}, bool inverted = false)
      : RenderClipRRect({.clipRect = clipRect, .inverted = inverted}) {}
};

// Paints with a painter object behind and/or in front of its child.
class CustomPainter {
public:
  // With `repaint` (which must outlive the painter's use), the box repaints whenever it notifies,
  // without a rebuild or a relayout: a painter that follows an animation.
  explicit CustomPainter(Listenable* repaint = nullptr) : _repaint(repaint) {}
  virtual ~CustomPainter() = default;
  Listenable* repaint() const { return _repaint; }
  virtual void paint(Canvas& canvas, Size size) = 0;
  // Whether a new painter draws differently from `old` (a painter of the same type).
  virtual bool shouldRepaint(const CustomPainter& old) const = 0;
  // Whether `position` hits the painting; none means the whole box does.
  virtual std::optional<bool> hitTest(Offset) const { return std::nullopt; }

private:
  Listenable* _repaint;
};

// With a painter that repaints by itself (an animation), it is a repaint boundary.
class RenderCustomPaint : public RenderProxyBox {
public:
  struct Config {
    std::shared_ptr<CustomPainter> painter;
    std::shared_ptr<CustomPainter> foregroundPainter;
    Size preferredSize;
  };
  RenderCustomPaint() {}
  explicit RenderCustomPaint(Config config) : _config(std::move(config)) { listenToPainters(); }
  void setConfig(Config c);
  void paint(PaintingContext& context, Offset offset) override;

protected:
  Size computeDryLayout(const BoxConstraints& c) const override;
  void performLayout() override;
  bool hitTestSelf(Offset position) override;
  bool hitTestChildren(HitTestResult& result, Offset position) override;

private:
  void listenToPainters();
  Config _config;
  Subscription _repaint, _foregroundRepaint;
};

}  // namespace ui
