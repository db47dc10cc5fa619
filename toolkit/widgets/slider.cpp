/*
 * Draws a horizontal slider and turns presses, drags and arrow keys into values from 0 to 1. The
 * thumb is painted at the widget's own value: change() only reports a new one through onChanged,
 * so the thumb moves once the owner rebuilds with it. Layout stores _width, which valueAt() needs
 * to turn a pointer position into a value, and build() refreshes _rtl, which mirrors painting,
 * pointer positions and the left and right keys alike. _last holds the value that onChangeEnd will
 * receive.
 */
#include "toolkit/widgets/slider.h"

#include <algorithm>
#include <cmath>

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/ink_well.h"
#include "toolkit/widgets/layout_builder.h"

namespace ui {
namespace {

class SliderPainter final : public CustomPainter {
public:
  SliderPainter(const SliderProps& p, double value, ControlStates states, bool rtl)
      : _value(value), _states(states), _rtl(rtl), _trackHeight(p.trackHeight), _thumbRadius(p.thumbRadius),
        _active(p.activeColor), _inactive(p.inactiveColor) {}

  void paint(Canvas& canvas, Size size) override {
    const double alpha = _states.disabled ? 0.38 : 1;
    const Color active = _active.scaleOpacity(alpha);
    const Color inactive = _inactive.scaleOpacity(alpha);
    // The track is inset by the thumb's radius so that the thumb stays inside the width at both
    // ends. With width 200 and radius 7 it runs from 7 to 193; value 0.25 puts the thumb at 53.5,
    // or at 146.5 in right-to-left.
    const double left = _thumbRadius, right = size.width - _thumbRadius, y = size.height / 2;
    const double x = _rtl ? right - _value * (right - left) : left + _value * (right - left);
    const auto track = [&](double from, double to, Color c) {
      // Drops pieces without length, such as the active one at value 0.
      if (to > from) canvas.drawRRect(BorderRadius::circular(_trackHeight / 2).toRRect(
                                          Rect::fromLTRB(from, y - _trackHeight / 2, to, y + _trackHeight / 2)),
                                      Paint{.color = c});
    };
    // The inactive colour covers the whole track and the active piece goes over it, so this order
    // matters.
    track(left, right, inactive);
    track(_rtl ? x : left, _rtl ? right : x, active);
    const Color o = _active.withOpacity(0.12);
    // Painted before the thumb and twice its radius, so it shows as a halo around it.
    if (auto overlay = controlOverlayColor(_states, o, o.withOpacity(0.2), o.withOpacity(0.24)))
      canvas.drawCircle({x, y}, _thumbRadius * 2, Paint{.color = *overlay});
    canvas.drawCircle({x, y}, _thumbRadius, Paint{.color = active.withOpacity(1 * alpha)});
  }

  bool shouldRepaint(const CustomPainter& o) const override {
    // The cast requires the old painter to be a SliderPainter. A new field that affects painting
    // must be compared below, or changing it alone would not ask for a repaint.
    const auto& old = static_cast<const SliderPainter&>(o);
    return old._value != _value || old._states != _states || old._rtl != _rtl || old._active != _active ||
           old._inactive != _inactive || old._trackHeight != _trackHeight || old._thumbRadius != _thumbRadius;
  }

private:
  double _value;
  ControlStates _states;
  bool _rtl;
  double _trackHeight, _thumbRadius;
  Color _active, _inactive;
};

class SliderState final : public State<Slider> {
  // The inverse of the thumb placement in paint(): with width 200 and radius 7, x = 100 gives 93 /
  // 186 = 0.5. Positions beyond the track clamp to its ends, and a span of at least 1 avoids
  // dividing by zero when the slider is no wider than the thumb.
  double valueAt(double x) const {
    const double r = widget().props.thumbRadius, span = std::max(1.0, _width - 2 * r);
    const double v = std::clamp((x - r) / span, 0.0, 1.0);
    return _rtl ? 1 - v : v;
  }

  void change(double value) {
    _last = value;
    if (widget().props.onChanged) widget().props.onChanged(value);
  }
  void end() {
    if (widget().props.onChangeEnd) widget().props.onChangeEnd(_last);
  }

  KeyEventResult onKey(const KeyEvent& event) {
    const LogicalKeyboardKey key = event.logicalKey;
    double step = 0;
    if (key == LogicalKeyboardKey::arrowRight || key == LogicalKeyboardKey::arrowUp) step = widget().props.keyStep;
    else if (key == LogicalKeyboardKey::arrowLeft || key == LogicalKeyboardKey::arrowDown) step = -widget().props.keyStep;
    else return KeyEventResult::ignored;
    // Left and right follow the track's direction.
    if (_rtl && (key == LogicalKeyboardKey::arrowRight || key == LogicalKeyboardKey::arrowLeft)) step = -step;
    if (event.isDownOrRepeat()) {
      // Steps from the clamped value, so with a step of 0.1 a value of 1.4 counts as 1 and goes
      // down to 0.9. Each press or repeat is a complete change, hence the end() right after it.
      change(std::clamp(std::clamp(widget().props.value, 0.0, 1.0) + step, 0.0, 1.0));
      end();
    }
    return KeyEventResult::handled;
  }

  WidgetRef build(BuildContext& context) override {
    const SliderProps& p = widget().props;
    _rtl = Directionality::of(context) == TextDirection::rtl;
    // Outside a drag _last follows the widget, so an end() with no change() before it reports the
    // current value. During a drag it keeps what change() last reported, whatever value the owner
    // rebuilds with.
    if (!_dragging) _last = std::clamp(p.value, 0.0, 1.0);
    const bool enabled = static_cast<bool>(p.onChanged);
    return make<ControlDetector>(ControlDetectorProps{
        .enabled = enabled,
        .focusNode = p.focusNode,
        .autofocus = p.autofocus,
        .onActivate = [this] { end(); },
        .onPressDown = [this](Offset at) { change(valueAt(at.dx)); },
        .onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); },
        .builder = [this, enabled](BuildContext&, const ControlStates& states) {
          ControlStates look = states;
          // Keeps the pressed look through a drag even if the detector no longer reports a press.
          look.pressed = states.pressed || _dragging;
          auto paint = LayoutBuilder({.builder = [this, look](BuildContext&, const BoxConstraints& c) {
            // An unbounded parent gives an infinite width, which can't be laid out as a track, so
            // 200 is used instead.
            _width = std::isfinite(c.maxWidth) ? c.maxWidth : 200;
            return CustomPaint({.painter = std::make_shared<SliderPainter>(widget().props,
                                                                           std::clamp(widget().props.value, 0.0, 1.0),
                                                                           look, _rtl),
                                .size = {_width, Slider::kHeight}});
          }});
          if (!enabled) return SizedBox({.height = Slider::kHeight, .child = paint});
          return GestureDetector({
              .onHorizontalDragStart = [this](const DragStartDetails& d) {
                // Set before change(), so that a rebuild caused by onChanged already sees the drag
                // and leaves _last alone.
                setState([&] { _dragging = true; });
                change(valueAt(d.localPosition.dx));
              },
              .onHorizontalDragUpdate = [this](const DragUpdateDetails& d) { change(valueAt(d.localPosition.dx)); },
              .onHorizontalDragEnd = [this](const DragEndDetails&) {
                // end() needs _last as the drag left it, so it must run before the next build
                // resets it. A cancelled drag only clears the flag and reports no end.
                setState([&] { _dragging = false; });
                end();
              },
              .onHorizontalDragCancel = [this] { setState([&] { _dragging = false; }); },
              .child = SizedBox({.height = Slider::kHeight, .child = paint}),
          });
        },
    });
  }

  double _width = 200;
  double _last = 0;
  bool _rtl = false;
  bool _dragging = false;
};

}  // namespace

std::unique_ptr<StateBase> Slider::createState() const { return std::make_unique<SliderState>(); }

}  // namespace ui
