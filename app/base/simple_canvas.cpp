/*
 * Wraps a paint callback in a painter and puts it in a box of fixed size, giving the same width
 * and height to the box and to the paint area.
 */
#include "app/base/simple_canvas.h"

namespace vellora {
namespace {

class CallbackPainter final : public ui::CustomPainter {
public:
  explicit CallbackPainter(std::function<void(ui::Canvas&, ui::Size)> paint) : _paint(std::move(paint)) {}
  void paint(ui::Canvas& canvas, ui::Size size) override {
    // An empty callback leaves the area blank; calling it would throw std::bad_function_call.
    if (_paint) _paint(canvas, size);
  }
  bool shouldRepaint(const ui::CustomPainter&) const override { return true; }

private:
  std::function<void(ui::Canvas&, ui::Size)> _paint;
};

}  // namespace

ui::WidgetRef SimpleCanvas(SimpleCanvasProps props) {
  return ui::SizedBox({.width = props.width,
                       .height = props.height,
                       .child = ui::CustomPaint({.painter = std::make_shared<CallbackPainter>(std::move(props.paint)),
                                                 .size = {props.width, props.height}}),
                       .key = props.key});
}

}  // namespace vellora
