// The root of a window's render tree: sizes its child to the window, repaints the dirty repaint
// boundaries and composites their layers into the window's frame, an image at the device pixel
// ratio that stays between frames and is redrawn only where something changed.
#pragma once

#include "toolkit/rendering/render_box.h"

namespace ui {

struct ViewConfiguration {
  Size size;                      // logical units
  double devicePixelRatio = 1;
  bool operator==(const ViewConfiguration&) const = default;
};

class RenderView : public RenderBox {
public:
  explicit RenderView(ViewConfiguration config = {}) : _config(config) { setIsRepaintBoundary(true); }
  const ViewConfiguration& configuration() const { return _config; }
  void setConfiguration(const ViewConfiguration& c);
  void setBackground(Color c) {
    _background = c;
    markNeedsPaint();
  }

  // Paints what changed and composites the frame (size * devicePixelRatio pixels). The image is
  // the same from frame to frame unless the previous one is still held elsewhere.
  Image compositeFrame();
  // Where the last compositeFrame drew, in pixels (the whole frame at first or after a resize).
  const std::vector<PixelRect>& lastDamage() const { return _damage; }
  // What the last compositeFrame drew: the damage less the pixels a scroll shifted into place.
  const std::vector<PixelRect>& lastRedrawn() const { return _redrawn; }
  // Paints the whole tree straight into a new image, calling every painter and keeping nothing
  // (what compositing must match; benchmarks compare against it).
  Image paintWholeFrame();
  // For benchmarks: compositeFrame paints the whole frame with paintWholeFrame, as without layers.
  void setRepaintEverything(bool everything) {
    _repaintEverything = everything;
    markNeedsPaint();
  }
  // Window coordinates (logical units) -> the path of targets under the point.
  HitTestResult hitTestAt(Offset position);
  void paint(PaintingContext& context, Offset offset) override;

protected:
  void performLayoutAsRoot() override;
  void performLayout() override;
  bool hitTestSelf(Offset) override { return true; }

private:
  ViewConfiguration _config;
  Color _background = Colors::white;
  LayerTree _layers;
  bool _repaintEverything = false;
  std::vector<PixelRect> _damage, _redrawn;
};

// `value` (logical units) rounded to the device pixels of the window `object` is in; as given while
// `object` is in no window. Scrolling content moves by these steps, so that it always lands on the
// same pixel grid and what it painted is reused.
double snapToDevicePixels(const RenderObject& object, double value);

}  // namespace ui
