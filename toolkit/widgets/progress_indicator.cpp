/*
 * Draws circular and linear progress indicators, with a fixed amount when a value is given and a
 * looping animation when it is not. ProgressState starts or stops an AnimationController in sync,
 * and build hands it with the props to a ProgressPainter. While indeterminate, the painter
 * repaints from the controller's ticks and reads its value at paint time, so no widget rebuild is
 * needed per frame.
 */
#include "toolkit/widgets/progress_indicator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <tuple>

#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"

namespace ui {
namespace {

constexpr Duration kSpinPeriod = std::chrono::milliseconds(1400);
constexpr Duration kBarPeriod = std::chrono::milliseconds(1800);

// Draws a determinate indicator from its value, an indeterminate one from the controller's value.
class ProgressPainter final : public CustomPainter {
public:
  // The base gets the controller to listen to only without a value, so a determinate indicator
  // does not repaint on ticks.
  ProgressPainter(bool circular, const ProgressIndicatorProps& p, AnimationController* controller, bool rtl)
      : CustomPainter(p.value ? nullptr : controller), _circular(circular), _props(p), _controller(controller),
        _rtl(rtl) {}

  void paint(Canvas& canvas, Size size) override {
    const double t = _controller ? _controller->value() : 0;
    if (_circular) paintCircle(canvas, size, t);
    else paintBar(canvas, size, t);
  }

  bool shouldRepaint(const CustomPainter& o) const override {
    const auto& old = static_cast<const ProgressPainter&>(o);
    return old._props.value != _props.value || old._props.color != _props.color ||
           old._props.trackColor != _props.trackColor || old._props.strokeWidth != _props.strokeWidth ||
           old._rtl != _rtl;
  }

private:
  void paintCircle(Canvas& canvas, Size size, double t) const {
    const double w = _props.strokeWidth;
    // A stroke is centred on its path, so the oval is inset by half the width. In a 40 wide box
    // with w = 4 it spans 2 to 38 and the stroke reaches 0 and 40.
    const Rect oval = Rect::fromLTWH(w / 2, w / 2, size.width - w, size.height - w);
    const Paint ring{.color = _props.color, .style = PaintingStyle::stroke, .strokeWidth = w, .strokeCap = StrokeCap::butt};
    if (_props.trackColor.alpha() > 0) {
      Path track;
      track.addOval(oval);
      canvas.drawPath(track, Paint{.color = _props.trackColor, .style = PaintingStyle::stroke, .strokeWidth = w});
    }
    constexpr double kTop = -std::numbers::pi / 2, kTurn = 2 * std::numbers::pi;
    double start = kTop, sweep;
    if (_props.value) {
      sweep = std::clamp(*_props.value, 0.0, 1.0) * kTurn;
    } else {
      // The arc turns once per period while it grows to three quarters and shrinks back.
      start = kTop + t * kTurn * 1.5;
      // The sweep is 0.1 turn at t = 0, 0.75 at t = 0.5 and 0.1 again at t = 1.
      sweep = (0.1 + 0.65 * std::sin(t * std::numbers::pi)) * kTurn;
    }
    if (sweep <= 0) return;
    Path arc;
    arc.arcTo(oval, start, sweep, true);
    canvas.drawPath(arc, ring);
  }

  void paintBar(Canvas& canvas, Size size, double t) const {
    if (_props.trackColor.alpha() > 0) canvas.drawRect(Rect::fromOffsetSize({}, size), Paint{.color = _props.trackColor});
    double from, to;
    if (_props.value) {
      from = 0;
      to = std::clamp(*_props.value, 0.0, 1.0);
    } else {
      // A segment slides across and out, growing as it goes.
      from = -0.4 + t * 1.4;
      // At t = 0 the segment is -0.4 to -0.15 and at t = 1 it starts at 1, so clamping leaves
      // nothing to draw at either end. At t = 0.5 it covers 0.3 to 0.625.
      to = from + 0.25 + 0.15 * t;
    }
    from = std::clamp(from, 0.0, 1.0) * size.width;
    to = std::clamp(to, 0.0, 1.0) * size.width;
    if (to <= from) return;
    // Mirrors the segment: in a width of 200, 60 to 125 becomes 75 to 140. The pair copies both
    // results before either variable is assigned.
    if (_rtl) std::tie(from, to) = std::pair{size.width - to, size.width - from};
    canvas.drawRect(Rect::fromLTRB(from, 0, to, size.height), Paint{.color = _props.color});
  }

  bool _circular;
  ProgressIndicatorProps _props;
  AnimationController* _controller;
  bool _rtl;
};

template <class W>
class ProgressState final : public State<W> {
  using State<W>::widget;
  void initState() override { sync(); }
  void didUpdateWidget(const W&) override { sync(); }
  void dispose() override {
    if (_controller) _controller->dispose();
  }

  // Only an indeterminate indicator runs its controller.
  void sync() {
    // Runs at start and on each widget update. The controller is made on first need and kept when
    // a value arrives, just stopped; the isAnimating checks keep an update from restarting a
    // running loop.
    const bool spinning = !widget().props.value;
    if (spinning && !_controller) {
      _controller = std::make_unique<AnimationController>(AnimationControllerProps{
          .duration = std::is_same_v<W, CircularProgressIndicator> ? kSpinPeriod : kBarPeriod,
          .vsync = vsyncOf(this->context())});
    }
    if (!_controller) return;
    if (spinning && !_controller->isAnimating()) (void)_controller->repeat();
    if (!spinning && _controller->isAnimating()) _controller->stop();
  }

  WidgetRef build(BuildContext& context) override {
    const ProgressIndicatorProps& p = widget().props;
    constexpr bool circular = std::is_same_v<W, CircularProgressIndicator>;
    auto painter = std::make_shared<ProgressPainter>(circular, p, _controller.get(),
                                                     Directionality::of(context) == TextDirection::rtl);
    if (circular) return CustomPaint({.painter = std::move(painter), .size = {p.size, p.size}});
    // The bar takes all the width it is offered, and strokeWidth serves as its height.
    return SizedBox({.width = kInfinity, .height = p.strokeWidth, .child = CustomPaint({.painter = std::move(painter)})});
  }

  // Painters hold this as a bare pointer, so it is not replaced once made; it stays null if the
  // indicator has always had a value.
  std::unique_ptr<AnimationController> _controller;
};

}  // namespace

std::unique_ptr<StateBase> CircularProgressIndicator::createState() const {
  return std::make_unique<ProgressState<CircularProgressIndicator>>();
}

std::unique_ptr<StateBase> LinearProgressIndicator::createState() const {
  return std::make_unique<ProgressState<LinearProgressIndicator>>();
}

}  // namespace ui
