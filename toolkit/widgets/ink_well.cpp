/*
 * Draws press ripples and a state overlay behind a child without a build for each animation frame.
 * A press adds a ripple with its own controller to the shared ink data; each tick notifies
 * `changed`, which the painter is given as its repaint signal, and painting reads the controllers'
 * values afresh. A completed ripple is taken out by a task posted to the event loop. Builds copy
 * colours and shape into the same data.
 */
#include "toolkit/widgets/ink_well.h"

#include <algorithm>
#include <cmath>

#include "toolkit/animation/animation_controller.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"

namespace ui {
namespace {

constexpr Duration kRippleDuration = std::chrono::milliseconds(550);
constexpr double kSpreadPart = 0.55;  // of the ripple's time spent spreading; the rest fades

struct Ripple {
  Offset center;
  // Held by pointer so that its address stays the same when the vector moves its ripples; the
  // callbacks find their ripple by that address.
  std::unique_ptr<AnimationController> controller;
};

// What the painter draws, shared with the state so that a frame of a ripple repaints without a build.
struct InkData {
  std::vector<Ripple> ripples;
  std::optional<Color> overlay;
  Color splashColor;
  BorderRadius borderRadius;
  ChangeNotifier changed;
};

class InkPainter final : public CustomPainter {
public:
  // The base is initialised before `_data`, so `data` is still set when the address of its
  // notifier is taken.
  explicit InkPainter(std::shared_ptr<InkData> data) : CustomPainter(&data->changed), _data(std::move(data)) {}

  void paint(Canvas& canvas, Size size) override {
    const InkData& d = *_data;
    if (!d.overlay && d.ripples.empty()) return;
    const Rect bounds = Rect::fromOffsetSize({}, size);
    canvas.save();
    canvas.clipRRect(d.borderRadius.toRRect(bounds));
    if (d.overlay) canvas.drawRect(bounds, Paint{.color = *d.overlay});
    for (const Ripple& r : d.ripples) {
      const double t = r.controller->value();
      // At t = 0.275 the curve gets 0.5 and the fade is 1; at t = 0.775 the circle has its full
      // size and the fade is 1 - 0.225 / 0.45 = 0.5.
      const double spread = Curves::easeOut.transform(std::min(1.0, t / kSpreadPart));
      const double fade = t <= kSpreadPart ? 1 : 1 - (t - kSpreadPart) / (1 - kSpreadPart);
      canvas.drawCircle(r.center, spread * farthestCorner(r.center, size),
                        Paint{.color = d.splashColor.scaleOpacity(fade)});
    }
    canvas.restore();
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    // Changes inside the same data are announced through `changed`, so only a painter over other
    // data counts as different.
    return static_cast<const InkPainter&>(old)._data != _data;
  }

  // The radius at which a circle around `p` covers the whole area: for (10, 20) in 100 by 50 the
  // distances are 90 and 30, giving about 94.9.
  static double farthestCorner(Offset p, Size size) {
    const double dx = std::max(p.dx, size.width - p.dx), dy = std::max(p.dy, size.height - p.dy);
    return std::sqrt(dx * dx + dy * dy);
  }

private:
  std::shared_ptr<InkData> _data;
};

class InkWellState final : public State<InkWell> {
  void initState() override { _painter = std::make_shared<InkPainter>(_data); }

  void dispose() override {
    for (Ripple& r : _data->ripples) r.controller->dispose();
    _data->ripples.clear();
  }

  void startRipple(Offset center) {
    auto controller = std::make_unique<AnimationController>(
        AnimationControllerProps{.duration = kRippleDuration, .vsync = vsyncOf(context())});
    // Stays valid after the owning pointer moves into the ripple list below.
    AnimationController* c = controller.get();
    c->addListener(this, [this] { _data->changed.notifyListeners(); });
    c->addStatusListener(this, [this, c](AnimationStatus s) {
      if (s != AnimationStatus::completed) return;
      // Done ripples go at the next turn, not from inside their own tick.
      EventLoop::require().post([this, c, self = keepAlive()] {
        // The state may be unmounted by the time this task runs, and dispose() empties the list.
        // Searching by controller also copes with other ripples having gone first, which would
        // have shifted an index.
        if (!mounted()) return;
        auto& all = _data->ripples;
        auto it = std::find_if(all.begin(), all.end(), [c](const Ripple& r) { return r.controller.get() == c; });
        if (it == all.end()) return;
        it->controller->dispose();
        all.erase(it);
        _data->changed.notifyListeners();
      });
    });
    // Stored before forward() starts it, so that a repaint on its first tick finds the ripple in
    // the list.
    _data->ripples.push_back({center, std::move(controller)});
    (void)c->forward();
  }

  WidgetRef build(BuildContext&) override {
    const InkWellProps& p = widget().props;
    _data->splashColor = p.splashColor;
    _data->borderRadius = p.borderRadius;
    return make<ControlDetector>(ControlDetectorProps{
        .enabled = static_cast<bool>(p.onTap),
        .focusNode = p.focusNode,
        .autofocus = p.autofocus,
        .canRequestFocus = p.canRequestFocus,
        .cursor = p.cursor,
        .onActivate = [this] {
          // Read at the moment of activation, so the callback of the latest configuration runs.
          if (widget().props.onTap) widget().props.onTap();
        },
        .onPressDown = [this](Offset at) { startRipple(at); },
        .builder = [this](BuildContext&, const ControlStates& states) {
          const InkWellProps& w = widget().props;
          const auto overlay = controlOverlayColor(states, w.hoverColor, w.focusColor, w.highlightColor);
          // The builder runs again for state changes that leave the colour as it was; those cause
          // no repaint from here.
          if (overlay != _data->overlay) {
            _data->overlay = overlay;
            _data->changed.notifyListeners();
          }
          return CustomPaint({.painter = _painter, .child = w.child});
        },
    });
  }

  std::shared_ptr<InkData> _data = std::make_shared<InkData>();
  std::shared_ptr<InkPainter> _painter;
};

}  // namespace

std::unique_ptr<StateBase> InkWell::createState() const { return std::make_unique<InkWellState>(); }

std::optional<Color> controlOverlayColor(const ControlStates& states, Color hover, Color focus, Color pressed) {
  if (states.disabled) return std::nullopt;
  if (states.pressed) return pressed;
  if (states.focused) return focus;
  if (states.hovered) return hover;
  return std::nullopt;
}

}  // namespace ui
