/*
 * Draws a thin line with a filled area beside it and turns pointer presses on them into drag
 * callbacks. A press goes from the listener to the recogniser, whose start handler tells the owner
 * and returns a drag object that forwards each later position. The state stores no position or
 * offset, so working out the new place is left to the owner's callbacks.
 */
#include "app/controls/draggable_vertical_divider.h"

#include "app/theme/theme_data.h"
#include "toolkit/gestures/multidrag.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace vellora {

namespace {

// Hands on the pointer's local position, not a distance moved; the end of the drag is not reported
// to the owner.
class DividerDrag final : public ui::Drag {
public:
  explicit DividerDrag(std::function<void(ui::Offset)> onUpdate) : _onUpdate(std::move(onUpdate)) {}
  void update(const ui::DragUpdateDetails& details) override {
    if (_onUpdate) _onUpdate(details.localPosition);
  }

private:
  std::function<void(ui::Offset)> _onUpdate;
};

class DraggableVerticalDividerState final : public ui::State<DraggableVerticalDivider> {
protected:
  void initState() override {
    _recognizer.onStart = [this](ui::Offset position) { return _dragStart(position); };
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const auto& p = widget().props;
    ui::WidgetRef line = ui::Container({.color = Theme::of(context).dividerColor, .width = 1});
    // The area takes what the line leaves: with the default width of 8, the line is 1 wide and the
    // area 7.
    ui::WidgetRef area = ui::Expanded({.child = ui::Container({.color = p.color})});
    const bool lineRight = p.affinity == DraggableVerticalDividerAffinity::right;
    return ui::Listener(
        {.onPointerDown =
             [this](const ui::PointerEvent& event) {
               // A mouse drags only with the primary button alone.
               if (event.kind == ui::PointerDeviceKind::mouse && event.buttons != ui::kPrimaryButton) return;
               _recognizer.addPointer(event);
             },
         .child = ui::MouseRegion(
             {.cursor = ui::SystemMouseCursors::resizeLeftRight,
              .child = ui::Center({.child = ui::SizedBox(
                                       {.width = p.width,
                                        .child = ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                          .children = lineRight ? std::vector{area, line} : std::vector{line, area}})})})})});
  }

private:
  std::shared_ptr<ui::Drag> _dragStart(ui::Offset position) {
    // The start callback runs before the drag object exists, so the owner can note its starting
    // values before the first update arrives.
    if (widget().props.onDragStart) widget().props.onDragStart(position);
    // The drag holds only a weak reference, so it does not prolong the state's life.
    std::weak_ptr<ui::StateBase> weak = keepAlive();
    return std::make_shared<DividerDrag>([this, weak](ui::Offset local) {
      // The lock must come first: mounted() and widget() may be touched only while the state
      // exists. The callback is looked up at each update, so a rebuild during the drag puts the
      // new one to use.
      if (weak.lock() && mounted() && widget().props.onDragUpdate) widget().props.onDragUpdate(local);
    });
  }

  ui::ImmediateMultiDragGestureRecognizer _recognizer;
};

}  // namespace

std::unique_ptr<ui::StateBase> DraggableVerticalDivider::createState() const {
  return std::make_unique<DraggableVerticalDividerState>();
}

}  // namespace vellora
