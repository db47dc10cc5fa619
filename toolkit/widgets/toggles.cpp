/*
 * Draws and drives the switch, check box and radio button through one shared path. The public
 * functions reduce their props to a ToggleSettings, and toggle() turns it into a ControlDetector
 * whose builder animates a value t towards 0 or 1 and hands each t to a TogglePainter. No toggle
 * stores its own value: activation only calls the callback, and the mark moves once the caller
 * rebuilds with the new value.
 */
#include "toolkit/widgets/toggles.h"

#include <algorithm>
#include <chrono>

#include "toolkit/animation/tween.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/ink_well.h"

namespace ui {
namespace {

constexpr Duration kToggleDuration = std::chrono::milliseconds(150);

enum class ToggleKind { switchTrack, checkbox, radio };

// The look of a toggle at animation value t (0 off, 1 on).
class TogglePainter final : public CustomPainter {
public:
  TogglePainter(ToggleKind kind, double t, ControlStates states, ToggleColors colors, bool rtl)
      : _kind(kind), _t(t), _states(states), _colors(colors), _rtl(rtl) {}

  void paint(Canvas& canvas, Size size) override {
    // Only the active and inactive colours fade when disabled; the check colour keeps its own
    // opacity.
    const double alpha = _states.disabled ? 0.38 : 1;
    const Color active = _colors.active.scaleOpacity(alpha);
    const Color inactive = _colors.inactive.scaleOpacity(alpha);
    const Color mark = Color::lerp(inactive, active, _t);
    const Offset c{size.width / 2, size.height / 2};
    switch (_kind) {
      case ToggleKind::switchTrack: {
        // The thumb's centre runs from thumbR to the width less thumbR, so its fill stays within
        // the width. At width 40 the travel is 22 and the centre goes from 9 to 31.
        const double trackH = 14, thumbR = 9, travel = size.width - 2 * thumbR;
        const Rect track = Rect::fromLTWH(2, c.dy - trackH / 2, size.width - 4, trackH);
        canvas.drawRRect(BorderRadius::circular(trackH / 2).toRRect(track), Paint{.color = mark.scaleOpacity(0.5)});
        // Right to left mirrors the movement only: at width 40 an "on" thumb then rests at 9
        // instead of 31. The colours still follow _t.
        const double along = _rtl ? 1 - _t : _t;
        const Offset thumb{thumbR + along * travel, c.dy};
        // Drawn before the thumb, so that the overlay lies beneath it.
        paintOverlay(canvas, thumb, thumbR + 6);
        canvas.drawCircle(thumb, thumbR, Paint{.color = Color::lerp(_colors.check, active, _t)});
        canvas.drawCircle(thumb, thumbR, Paint{.color = Color(0x33000000), .style = PaintingStyle::stroke, .strokeWidth = 0.5});
        break;
      }
      case ToggleKind::checkbox: {
        paintOverlay(canvas, c, size.width / 2);
        const Rect box = Rect::fromCenter(c, 16, 16);
        const RRect rounded = BorderRadius::circular(2).toRRect(box);
        // The fill is fully opaque by the middle of the animation: at t 0.25 it is at half
        // strength, from 0.5 on at full.
        if (_t > 0) canvas.drawRRect(rounded, Paint{.color = active.scaleOpacity(std::min(1.0, _t * 2))});
        // Deflating by half the stroke width keeps the outline inside the 16 by 16 box. It stays
        // until t reaches 1, over the growing fill.
        if (_t < 1) canvas.drawRRect(rounded.deflate(1), Paint{.color = inactive, .style = PaintingStyle::stroke, .strokeWidth = 2});
        if (_t > 0) {
          // The check draws itself: its short stroke first, then the long one.
          const Offset a = box.topLeft() + Offset{3.5, 8.5}, b = box.topLeft() + Offset{6.5, 11.5},
                       e = box.topLeft() + Offset{12.5, 4.5};
          const double first = 0.4;
          Path check;
          check.moveTo(a.dx, a.dy);
          // The first 0.4 of the animation draws a to b and the rest draws b to e. At t 0.2 the
          // short stroke is half done and ends at (5, 10) within the box; at t 0.7 the long one is
          // half done, since 0.3 / 0.6 = 0.5, and ends at (9.5, 8).
          const double s1 = std::min(1.0, _t / first);
          const Offset p1 = a + (b - a) * s1;
          check.lineTo(p1.dx, p1.dy);
          if (_t > first) {
            const Offset p2 = b + (e - b) * ((_t - first) / (1 - first));
            check.lineTo(p2.dx, p2.dy);
          }
          canvas.drawPath(check, Paint{.color = _colors.check, .style = PaintingStyle::stroke, .strokeWidth = 2,
                                       .strokeCap = StrokeCap::round, .strokeJoin = StrokeJoin::round});
        }
        break;
      }
      case ToggleKind::radio: {
        paintOverlay(canvas, c, size.width / 2);
        canvas.drawCircle(c, 7, Paint{.color = mark, .style = PaintingStyle::stroke, .strokeWidth = 2});
        // The ring's stroke covers radii 6 to 8, so the full dot of radius 4 leaves a gap of 2
        // inside it.
        if (_t > 0) canvas.drawCircle(c, 4 * _t, Paint{.color = active});
        break;
      }
    }
  }

  // The cast relies on being given another TogglePainter. Every field that paint() reads is
  // compared here; a new one must be added too, or a change in it alone would not repaint.
  bool shouldRepaint(const CustomPainter& o) const override {
    const auto& old = static_cast<const TogglePainter&>(o);
    return old._t != _t || old._states != _states || old._rtl != _rtl || old._colors.active != _colors.active ||
           old._colors.inactive != _colors.inactive || old._colors.check != _colors.check ||
           old._colors.overlay != _colors.overlay || old._kind != _kind;
  }

private:
  void paintOverlay(Canvas& canvas, Offset center, double radius) const {
    // Derives two stronger overlays from the base colour: an opacity of 0.12 gives 0.18 and 0.24.
    // The cap at 1 matters for base colours above half opacity. When no overlay colour comes back,
    // nothing is drawn.
    const Color o = _colors.overlay;
    const auto overlay = controlOverlayColor(_states, o, o.withOpacity(std::min(1.0, o.opacity() * 1.5)),
                                             o.withOpacity(std::min(1.0, o.opacity() * 2)));
    if (overlay) canvas.drawCircle(center, radius, Paint{.color = *overlay});
  }

  ToggleKind _kind;
  double _t;
  ControlStates _states;
  ToggleColors _colors;
  bool _rtl;
};

// The callers below fill this by position, so reordering the fields means changing them as well.
struct ToggleSettings {
  ToggleKind kind;
  Size size;
  bool on;
  std::function<void()> onToggle;  // none: disabled
  ToggleColors colors;
  FocusNode* focusNode;
  bool autofocus;
  Key key;
};

// The builders run after `s` is gone, so what they need is copied into locals and captured by
// value. An empty onToggle is what disables the control.
WidgetRef toggle(ToggleSettings s) {
  const ToggleKind kind = s.kind;
  const ToggleColors colors = s.colors;
  const Size size = s.size;
  const double target = s.on ? 1 : 0;
  return make<ControlDetector>(ControlDetectorProps{
      .enabled = static_cast<bool>(s.onToggle),
      .focusNode = s.focusNode,
      .autofocus = s.autofocus,
      .onActivate = s.onToggle,
      .builder = [kind, colors, size, target](BuildContext& context, const ControlStates& states) {
        const bool rtl = Directionality::of(context) == TextDirection::rtl;
        return TweenAnimationBuilder<double>({
            .target = target,
            .duration = kToggleDuration,
            .curve = Curves::easeInOut,
            .builder = [=](BuildContext&, const double& t, const WidgetRef&) {
              return CustomPaint(
                  {.painter = std::make_shared<TogglePainter>(kind, t, states, colors, rtl), .size = size});
            },
        });
      },
      .key = std::move(s.key),
  });
}

}  // namespace

namespace {

WidgetRef flipping(ToggleKind kind, Size size, ToggleProps p) {
  std::function<void()> flip;
  // The value is captured when the widget is built, so two activations before a rebuild both
  // report the same new value: from false, onChanged(true) twice. Without onChanged, flip stays
  // empty and the toggle is disabled.
  if (p.onChanged) flip = [onChanged = p.onChanged, value = p.value] { onChanged(!value); };
  return toggle({kind, size, p.value, std::move(flip), p.colors, p.focusNode, p.autofocus, std::move(p.key)});
}

}  // namespace

WidgetRef Switch(ToggleProps p) { return flipping(ToggleKind::switchTrack, kSwitchSize, std::move(p)); }

WidgetRef Checkbox(ToggleProps p) { return flipping(ToggleKind::checkbox, kCheckboxSize, std::move(p)); }

// Unlike the two above, this passes the callback on as it is, with no check of `selected`:
// activating a mark that is already selected calls onSelected again.
WidgetRef RadioMark(RadioMarkProps p) {
  return toggle({ToggleKind::radio, kRadioSize, p.selected, std::move(p.onSelected), p.colors, p.focusNode, p.autofocus,
                 std::move(p.key)});
}

}  // namespace ui
