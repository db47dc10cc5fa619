/*
 * Shows a text in an overlay entry next to the child after the mouse has stayed on it for a set
 * time, or at once on request. Entering starts a timer, the timer calls show(), and show()
 * measures the child, fixes the position delegate and inserts the entry; leaving, pressing,
 * hideTooltip() and disposal all stop the timer and remove the entry. _timer and _entry hold the
 * whole state, and show() must run only while _entry is empty, because it overwrites it.
 */
#include "toolkit/widgets/tooltip.h"

#include <algorithm>

#include "toolkit/base/event_loop.h"
#include "toolkit/rendering/render_box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/text.h"

namespace ui {

namespace {

constexpr double kScreenMargin = 10;

// Centres the tooltip on the target horizontally, inside the overlay, and puts it below the
// target's centre or, where it does not fit there, above.
class TooltipPositionDelegate final : public SingleChildLayoutDelegate {
public:
  TooltipPositionDelegate(Rect target, double verticalOffset, bool preferBelow)
      : _target(target), _verticalOffset(verticalOffset), _preferBelow(preferBelow) {}

  // Drops the minimum size, so the tooltip can be as small as its text instead of being stretched.
  BoxConstraints getConstraintsForChild(const BoxConstraints& c) const override { return c.loosen(); }

  Offset getPositionForChild(Size size, Size child) const override {
    Offset centre = _target.center();
    // With a target centre at y 580, an offset of 24, a tooltip 26 high and an overlay 600 high,
    // `below` is 604 and would end at 630, past the limit of 590. `above` is 530, so the tooltip
    // goes above.
    double below = centre.dy + _verticalOffset;
    double above = centre.dy - _verticalOffset - child.height;
    bool fitsBelow = below + child.height <= size.height - kScreenMargin;
    bool fitsAbove = above >= kScreenMargin;
    // The other side is taken only when the preferred one does not fit and the other does. If
    // neither fits, the preferred side wins.
    bool useBelow = _preferBelow ? (fitsBelow || !fitsAbove) : !(fitsAbove || !fitsBelow);
    double x = centre.dx - child.width / 2;
    // std::clamp needs its lower bound not to exceed the upper one, which the std::max ensures.
    // For a tooltip 290 wide in an overlay 300 wide the upper bound would be 0; it becomes 10, and
    // the tooltip starts at the margin.
    x = std::clamp(x, kScreenMargin, std::max(kScreenMargin, size.width - child.width - kScreenMargin));
    return {x, useBelow ? below : above};
  }

  bool shouldRelayout(const SingleChildLayoutDelegate& old) const override {
    const auto& o = static_cast<const TooltipPositionDelegate&>(old);
    return o._target != _target || o._verticalOffset != _verticalOffset || o._preferBelow != _preferBelow;
  }

private:
  Rect _target;
  double _verticalOffset;
  bool _preferBelow;
};

class TooltipWidgetState final : public TooltipState {
  // 0 means that no timer is pending.
  TimerId _timer = 0;
  OverlayEntryRef _entry;

  bool ensureTooltipVisible() override {
    // Without this a pending timer could call show() later and replace the entry made here,
    // leaving the first one in the overlay with nothing to remove it.
    stopTimer();
    if (!_entry) show();
    return _entry != nullptr;
  }
  void hideTooltip() override {
    stopTimer();
    hide();
  }
  bool isTooltipVisible() const override { return _entry != nullptr; }

  // The entry sits in the overlay, not below this widget, so it has to be removed explicitly.
  void dispose() override {
    stopTimer();
    hide();
  }

  void didUpdateWidget(const TooltipWidget& old) override {
    // The entry's builder reads the message from the current widget, so rebuilding the entry is
    // enough. A changed offset or side takes effect at the next show, as the delegate is fixed for
    // the life of the entry.
    if (old.props.message != widget().props.message && _entry) _entry->markNeedsBuild();
  }

  void stopTimer() {
    if (_timer) EventLoop::require().cancelTimer(_timer);
    _timer = 0;
  }

  void scheduleShow() {
    stopTimer();
    if (_entry || widget().props.triggerMode == TooltipTriggerMode::manual) return;
    _timer = EventLoop::require().addTimer(widget().props.waitDuration, [this, self = keepAlive()] {
      // Cleared first because the timer has fired, and stopTimer() must not cancel its id
      // afterwards.
      _timer = 0;
      if (mounted()) show();
    });
  }

  void show() {
    OverlayState* overlay = Overlay::maybeOf(context(), true);
    auto* target = dynamic_cast<RenderBox*>(context().findRenderObject());
    auto* overlayBox = overlay ? dynamic_cast<RenderBox*>(overlay->context().findRenderObject()) : nullptr;
    if (!overlay || !target || !overlayBox || !target->hasSize()) return;
    // The child's rectangle is converted to the overlay's coordinates, in which the delegate
    // places the tooltip. It is measured once per show, so a tooltip already showing does not
    // follow a child that moves.
    Rect rect = target->getTransformTo(overlayBox).transformRect(Rect::fromOffsetSize({}, target->size()));
    auto delegate = std::make_shared<const TooltipPositionDelegate>(rect, widget().props.verticalOffset,
                                                                    widget().props.preferBelow);
    _entry = OverlayEntry::create({.builder = [this, self = keepAlive(), delegate](BuildContext&) {
                                     return CustomSingleChildLayout(
                                         {.delegate = delegate,
                                          .child = Container({
                                              .padding = EdgeInsets::symmetric(8, 4),
                                              .decoration = BoxDecoration{.color = Color(0xE6616161),
                                                                          .borderRadius = BorderRadius::circular(4)},
                                              .child = Text(widget().props.message,
                                                            {.style = {.fontSize = 12, .color = Colors::white}}),
                                          })});
                                   },
                                   .ignorePointer = true});
    overlay->insert(_entry);
  }

  void hide() {
    if (!_entry) return;
    // _entry is emptied before remove() runs, so anything that asks in the meantime sees the
    // tooltip as hidden, and a nested hide() returns at once.
    auto entry = std::move(_entry);
    _entry = nullptr;
    entry->remove();
  }

  // The trigger mode is tested only in scheduleShow(), so leaving or pressing also hides a tooltip
  // that code has shown. After a press, hovering brings it back only once the mouse has left and
  // entered again.
  WidgetRef build(BuildContext&) override {
    return MouseRegion({
        .onEnter = [this](const PointerEvent&) { scheduleShow(); },
        .onExit =
            [this](const PointerEvent&) {
              stopTimer();
              hide();
            },
        .opaque = false,
        .child = Listener({.onPointerDown =
                               [this](const PointerEvent&) {
                                 stopTimer();
                                 hide();
                               },
                           .behavior = HitTestBehavior::translucent,
                           .child = widget().props.child}),
    });
  }
};

}  // namespace

std::unique_ptr<StateBase> TooltipWidget::createState() const { return std::make_unique<TooltipWidgetState>(); }

WidgetRef Tooltip(TooltipProps props) { return make<TooltipWidget>(std::move(props)); }

}  // namespace ui
