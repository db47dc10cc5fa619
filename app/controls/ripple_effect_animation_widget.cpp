/*
 * Draws five concentric circles from a looping animation value that runs from 0.5 to 1. The state
 * owns the controller and a painter that listens to it, so a tick repaints the circles without a
 * rebuild, and build makes a new painter when the size changes.
 */
#include "app/controls/ripple_effect_animation_widget.h"

#include "toolkit/animation/animation_controller.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"

namespace vellora {

namespace {

class RipplePainter final : public ui::CustomPainter {
public:
  RipplePainter(ui::AnimationController& controller, double size) : CustomPainter(&controller), _controller(controller), _size(size) {}

  void paint(ui::Canvas& canvas, ui::Size size) override {
    const double v = _controller.value();
    // Opacity falls as the circles grow, from 0.5 at the start of a run to 0 at its end, so the
    // jump back to the small size is not seen.
    const ui::Color color = RippleEffectAnimationWidget::kColor.withOpacity(1 - v);
    const ui::Offset centre{size.width / 2, size.height / 2};
    for (double diameter : rippleDiameters(_size, v)) canvas.drawCircle(centre, diameter / 2, {.color = color});
  }
  // Ticks arrive through the controller given to the base class; this only decides whether a
  // replaced painter draws something different.
  bool shouldRepaint(const ui::CustomPainter& old) const override {
    const auto& o = static_cast<const RipplePainter&>(old);
    return &o._controller != &_controller || o._size != _size;
  }

private:
  ui::AnimationController& _controller;
  double _size;
};

class RippleEffectAnimationWidgetState final : public ui::State<RippleEffectAnimationWidget> {
protected:
  void initState() override {
    _controller = std::make_unique<ui::AnimationController>(ui::AnimationControllerProps{
        .duration = std::chrono::seconds(3), .lowerBound = 0.5, .vsync = ui::vsyncOf(context())});
    (void)_controller->repeat();
  }
  void dispose() override {
    _controller->stop();
    _controller->dispose();
  }
  ui::WidgetRef build(ui::BuildContext&) override {
    const double size = widget().size;
    if (!_painter || _paintedSize != size) {
      _painter = std::make_shared<RipplePainter>(*_controller, size);
      _paintedSize = size;
    }
    return ui::CustomPaint({.painter = _painter, .size = {2 * size, 2 * size}});
  }

private:
  std::unique_ptr<ui::AnimationController> _controller;
  std::shared_ptr<RipplePainter> _painter;
  double _paintedSize = 0;
};

}  // namespace

std::vector<double> rippleDiameters(double size, double v) {
  std::vector<double> out;
  // With size 100, v = 0.5 gives 10, 25, 50, 75 and 100, and v = 1 gives twice that, so the
  // outermost radius then equals size.
  for (double f : {0.1, 0.25, 0.5, 0.75, 1.0}) out.push_back(2 * size * v * f);
  return out;
}

std::unique_ptr<ui::StateBase> RippleEffectAnimationWidget::createState() const {
  return std::make_unique<RippleEffectAnimationWidgetState>();
}

}  // namespace vellora
