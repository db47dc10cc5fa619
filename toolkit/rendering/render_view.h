// The root of a window's render tree: sizes its child to the window and paints the frame into
// an image at the device pixel ratio.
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
  explicit RenderView(ViewConfiguration config = {}) : _config(config) {}
  const ViewConfiguration& configuration() const { return _config; }
  void setConfiguration(const ViewConfiguration& c);
  void setBackground(Color c) { _background = c; markNeedsPaint(); }

  // Paints the whole tree into a new image of size * devicePixelRatio pixels.
  Image compositeFrame(ShadowCache* shadows = nullptr);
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
};

}  // namespace ui
