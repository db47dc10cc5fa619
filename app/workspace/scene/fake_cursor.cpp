/*
 * Draws the scene player's pointer as an overlay painted straight from the ScenePointer's state.
 * The widget is built once and then only repainted: a ticker fires the pointer's change
 * notification on every frame, the painter listens to it and pulls a fresh Frame of position,
 * button state, rings and time. Pointer events fire the same notification, so movement and ageing
 * rings share one repaint path.
 */
#include "app/workspace/scene/fake_cursor.h"

#include <chrono>
#include <memory>

#include "toolkit/animation/ticker.h"
#include "toolkit/painting/box_shadow.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/basic.h"

namespace vellora {

namespace {

constexpr double kRingRadius = 7;
constexpr double kRingGrowth = 17;
constexpr double kRingOpacity = 0.38;
constexpr double kScale = 1.5;
constexpr double kPressedScale = 1.35;
constexpr double kShadowElevation = 2.5;

// The tip lies at the origin, so translating the canvas puts it exactly on the pointer position
// and scaling leaves it there.
ui::Path arrow() {
  ui::Path path;
  path.moveTo(0, 0);
  path.lineTo(0, 17);
  path.lineTo(4.2, 13);
  path.lineTo(7.1, 19.4);
  path.lineTo(9.8, 18.2);
  path.lineTo(7, 12);
  path.lineTo(12.6, 12);
  path.close();
  return path;
}

class FakeCursorState final : public ui::State<FakeCursor> {
protected:
  void initState() override {
    // Rings fade with time even when the pointer rests, so a repaint is needed on each frame and
    // not just on pointer changes.
    _ticker = std::make_unique<ui::Ticker>(*ui::vsyncOf(context()),
                                           [this](ui::Duration) { widget().pointer.changes().notifyListeners(); });
    _ticker->start();
    ScenePointer* pointer = &widget().pointer;
    // The callback captures the pointer and not this state, so the painter depends only on the
    // ScenePointer outliving it.
    _painter = std::make_shared<CursorPainter>(pointer->changes(), [pointer] {
      return CursorPainter::Frame{.position = pointer->position(),
                                  .pressed = pointer->pressed(),
                                  .rings = pointer->rings(),
                                  .now = pointer->elapsed()};
    });
  }
  void dispose() override { _ticker.reset(); }
  ui::WidgetRef build(ui::BuildContext&) override {
    return ui::IgnorePointer({.child = ui::SizedBox({.width = ui::kInfinity, .height = ui::kInfinity, .child = ui::CustomPaint({.painter = _painter})})});
  }

private:
  std::unique_ptr<ui::Ticker> _ticker;
  std::shared_ptr<CursorPainter> _painter;
};

}  // namespace

std::optional<RingLook> ringLook(ui::Duration age) {
  const double a = double(std::chrono::duration_cast<std::chrono::milliseconds>(age).count()) /
                   double(std::chrono::duration_cast<std::chrono::milliseconds>(ScenePointer::kRingLife).count());
  // At half its life a ring has opacity 0.19; over its whole life the radius grows from 7 to 24
  // and the opacity falls from 0.38 to 0.
  if (a < 0 || a > 1) return std::nullopt;
  return RingLook{.radius = kRingRadius + kRingGrowth * scene_curves::ring().transform(a),
                  .color = ui::Color::fromRGBO(0x2F, 0x6B, 0xFF, kRingOpacity * (1 - a))};
}

std::unique_ptr<ui::StateBase> FakeCursor::createState() const { return std::make_unique<FakeCursorState>(); }

void CursorPainter::paint(ui::Canvas& canvas, ui::Size) {
  const Frame frame = _frame();
  for (const SceneRing& ring : frame.rings) {
    if (const std::optional<RingLook> look = ringLook(frame.now - ring.time)) {
      // Drawn before the canvas is moved and scaled, because ring positions are in window
      // coordinates; this also keeps rings beneath the arrow.
      canvas.drawCircle(ring.position, look->radius, ui::Paint{.color = look->color});
    }
  }
  canvas.save();
  canvas.translate(frame.position.dx, frame.position.dy);
  const double scale = frame.pressed ? kPressedScale : kScale;
  canvas.scale(scale, scale);
  const ui::Path path = arrow();
  // The canvas blurs only boxes: the shadow is the arrow itself, offset and widened by each blur.
  for (const ui::BoxShadow& shadow : ui::elevationShadows(kShadowElevation)) {
    // Dividing by the scale cancels the canvas's own: at 1.5 an offset of 3 becomes 2 and is drawn
    // as 3 again.
    const ui::Path shifted = path.shift(shadow.offset / scale);
    canvas.drawPath(shifted, ui::Paint{.color = shadow.color});
    canvas.drawPath(shifted, ui::Paint{.color = shadow.color,
                                       .style = ui::PaintingStyle::stroke,
                                       .strokeWidth = shadow.blurRadius / scale,
                                       .strokeJoin = ui::StrokeJoin::round});
  }
  // The stroke is centred on the edge and the black fill then covers its inner half, leaving a
  // white rim 1.2 wide, or 1.8 at scale 1.5.
  canvas.drawPath(path, ui::Paint{.color = ui::Colors::white,
                                  .style = ui::PaintingStyle::stroke,
                                  .strokeWidth = 2.4,
                                  .strokeJoin = ui::StrokeJoin::round});
  canvas.drawPath(path, ui::Paint{.color = ui::Colors::black});
  canvas.restore();
}

}  // namespace vellora
