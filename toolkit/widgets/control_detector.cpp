/*
 * Turns pointer, focus and key events into a ControlStates value and rebuilds the control's look
 * from it. Events enter through the nested Actions, Focus, MouseRegion and GestureDetector, and
 * change state through set(). Clicks, activating keys and ActivateIntent all end in activate(),
 * which checks again that the control is enabled.
 */
#include "toolkit/widgets/control_detector.h"

#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace ui {
namespace {

class ControlDetectorState final : public State<ControlDetector> {
  // Writes the fields directly instead of through set(). Focus is left alone here, since
  // onFocusChange reports it.
  void didUpdateWidget(const ControlDetector&) override {
    // A control that becomes disabled mid-press or under the mouse forgets both.
    if (!widget().props.enabled) _states.hovered = _states.pressed = false;
  }

  // Takes a pointer to the field so that one function serves every flag, and skips the rebuild
  // when the value is unchanged.
  void set(bool ControlStates::*field, bool value) {
    if (_states.*field != value) setState([&] { _states.*field = value; });
  }

  void activate() {
    if (widget().props.enabled && widget().props.onActivate) widget().props.onActivate();
  }

  KeyEventResult onKey(FocusNode& node, const KeyEvent& event) {
    const auto& p = widget().props;
    if (!p.enabled) return KeyEventResult::ignored;
    const LogicalKeyboardKey key = event.logicalKey;
    if (key == LogicalKeyboardKey::enter || key == LogicalKeyboardKey::numpadEnter || key == LogicalKeyboardKey::space) {
      // Only a down event activates, but the other events of these keys are consumed too, so they
      // reach neither onKeyEvent nor handlers further out.
      if (event.isDown()) activate();
      return KeyEventResult::handled;
    }
    return p.onKeyEvent ? p.onKeyEvent(node, event) : KeyEventResult::ignored;
  }

  WidgetRef build(BuildContext& context) override {
    const auto& p = widget().props;
    ControlStates states = _states;
    // Disabled is derived on a copy at each build and never stored in _states, so it cannot
    // disagree with the props.
    states.disabled = !p.enabled;
    WidgetRef look = p.builder(context, states);
    const bool enabled = p.enabled;
    // The callbacks read widget().props when they run, so they use the current handlers. The tap
    // handlers are null while disabled. The region is not opaque, whereas the detector's opaque
    // behavior lets a press land anywhere in the box, even where the look paints nothing.
    WidgetRef pointer = MouseRegion({
        .onEnter = [this](const PointerEvent&) { set(&ControlStates::hovered, widget().props.enabled); },
        .onExit = [this](const PointerEvent&) { set(&ControlStates::hovered, false); },
        .cursor = enabled ? p.cursor : MouseCursor::defer(),
        .opaque = false,
        .child = GestureDetector({
            .onTapDown = enabled ? std::function<void(const TapDownDetails&)>([this](const TapDownDetails& d) {
              set(&ControlStates::pressed, true);
              // Runs after the pressed state is set, with the position local to the control.
              if (widget().props.onPressDown) widget().props.onPressDown(d.localPosition);
            })
                                 : nullptr,
            .onTapUp = enabled ? std::function<void(const TapUpDetails&)>([this](const TapUpDetails&) {
              set(&ControlStates::pressed, false);
            })
                               : nullptr,
            .onTap = enabled ? std::function<void()>([this] { activate(); }) : nullptr,
            .onTapCancel = enabled ? std::function<void()>([this] { set(&ControlStates::pressed, false); }) : nullptr,
            .behavior = HitTestBehavior::opaque,
            .child = look,
        }),
    });
    // Actions sits outside Focus, so an ActivateIntent invoked from the focused node finds this
    // action on its way up.
    return Actions({.actions = {actionFor<ActivateIntent>(std::make_shared<CallbackAction<ActivateIntent>>(
                                    [this](const ActivateIntent&) {
                                      activate();
                                      return std::any();
                                    }))},
                    .child = Focus({.focusNode = p.focusNode,
                                    .autofocus = p.autofocus && enabled,
                                    .onKeyEvent = [this](FocusNode& node, const KeyEvent& e) { return onKey(node, e); },
                                    .onFocusChange = [this](bool focused) { set(&ControlStates::focused, focused); },
                                    .canRequestFocus = enabled && p.canRequestFocus,
                                    .child = pointer})});
  }

  ControlStates _states;
};

}  // namespace

std::unique_ptr<StateBase> ControlDetector::createState() const { return std::make_unique<ControlDetectorState>(); }

}  // namespace ui
