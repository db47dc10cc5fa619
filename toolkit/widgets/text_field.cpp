/*
 * Builds a bordered text box around an EditableText and keeps just enough state to redraw its hint
 * and border. bind() picks the controller and focus node in use, the caller's or the state's own,
 * and listens to both; unbind() stops listening. The listeners compare the live values with _empty
 * and _focused and rebuild only when one flips, and build() reads those flags to choose the layers
 * and the border. Each bind() must be matched by an unbind() before the next one or before
 * disposal.
 */
#include "toolkit/widgets/text_field.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/text.h"

namespace ui {

namespace {

class TextFieldState : public State<TextFieldWidget> {
  std::unique_ptr<TextEditingController> _ownController;
  std::unique_ptr<FocusNode> _ownFocus;
  // The objects in use, borrowed either from the props or from the two owners above. They stay set
  // to what was last bound, so unbind() can still reach it after the props have changed.
  TextEditingController* _controller = nullptr;
  FocusNode* _focus = nullptr;
  bool _empty = true;
  bool _focused = false;

  void initState() override { bind(); }

  void didUpdateWidget(const TextFieldWidget& old) override {
    if (old.props.controller == widget().props.controller && old.props.focusNode == widget().props.focusNode) return;
    // unbind() has to come first: bind() overwrites both pointers, and the listeners on the
    // previous objects could then no longer be removed.
    unbind();
    bind();
  }

  // A caller's controller or focus node can outlive this state, and the listeners capture `this`,
  // so they must be gone before the state is.
  void dispose() override { unbind(); }

  void bind() {
    // The field's own controller is made at most once and then kept, even while a caller's
    // controller replaces it. If that one is later withdrawn, the field returns to its own
    // controller with the text it had.
    if (!widget().props.controller && !_ownController) _ownController = std::make_unique<TextEditingController>();
    if (!widget().props.focusNode && !_ownFocus) _ownFocus = std::make_unique<FocusNode>(FocusNode::Options{.debugLabel = "TextField"});
    _controller = widget().props.controller ? widget().props.controller : _ownController.get();
    _focus = widget().props.focusNode ? widget().props.focusNode : _ownFocus.get();
    // Both flags are read afresh because a newly bound object may differ from the previous one,
    // and no listener call announces that difference.
    _empty = _controller->value().text.empty();
    _focused = _focus->hasFocus();
    // Rebuilt only when the hint or the border must change.
    _controller->addListener(this, [this] {
      // Typing "a" into an empty field flips _empty and rebuilds; going on to "ab" leaves it false
      // and costs no rebuild here. Inverting the flag is enough, since the test has just shown
      // that it differs.
      if (mounted() && _controller->value().text.empty() != _empty) setState([&] { _empty = !_empty; });
    });
    _focus->addListener(this, [this] {
      if (mounted() && _focus->hasFocus() != _focused) setState([&] { _focused = !_focused; });
    });
  }

  void unbind() {
    _controller->removeListener(this);
    _focus->removeListener(this);
  }

  WidgetRef build(BuildContext& context) override {
    const auto& p = widget().props;
    const TextStyle style = DefaultTextStyle::of(context).merge(p.style);
    TextStyle hint = style.merge(p.hintStyle);
    // The greying applies only when the hint style names no colour of its own; a colour given
    // there is used unchanged.
    if (!p.hintStyle.color) hint.color = style.color.value_or(Colors::black).scaleOpacity(0.45);
    std::vector<WidgetRef> layers;
    if (_empty && !p.hintText.empty()) {
      // The hint comes first in the stack, under the editable text, and ignores the pointer so
      // that presses reach the text.
      layers.push_back(IgnorePointer({.child = Text(p.hintText, {.style = hint, .textAlign = p.textAlign,
                                                                 .textDirection = p.textDirection,
                                                                 .overflow = TextOverflow::ellipsis, .maxLines = 1})}));
    }
    layers.push_back(EditableText({.controller = _controller,
                                   .focusNode = _focus,
                                   .style = p.style,
                                   .textAlign = p.textAlign,
                                   .textDirection = p.textDirection,
                                   .maxLines = p.maxLines,
                                   .minLines = p.minLines,
                                   .obscureText = p.obscureText,
                                   .autofocus = p.autofocus,
                                   .enabled = p.enabled,
                                   .readOnly = p.readOnly,
                                   .textInputAction = p.textInputAction,
                                   .onChanged = p.onChanged,
                                   .onSubmitted = p.onSubmitted,
                                   .onTap = p.onTap}));
    // Being disabled outranks having focus when the colour is chosen, while the border's width
    // below depends on focus alone.
    const Color border = !p.enabled ? p.borderColor.scaleOpacity(0.5) : _focused ? p.focusedBorderColor : p.borderColor;
    // A press anywhere in the box, padding included, focuses the field.
    return Listener({.onPointerDown =
                         [this](const PointerEvent& e) {
                           // Reads widget() at the time of the press, so a change of `enabled`
                           // counts at once. Presses without the primary button do not move the
                           // focus.
                           if (widget().props.enabled && (e.buttons & kPrimaryButton) && !_focus->hasFocus()) {
                             _focus->requestFocus();
                           }
                         },
                     .behavior = HitTestBehavior::translucent,
                     .child = Container({.padding = p.padding,
                      .decoration = BoxDecoration{.color = p.enabled ? p.fillColor : p.fillColor.scaleOpacity(0.6),
                                                  .border = Border::all(border, _focused ? 2 : 1),
                                                  .borderRadius = BorderRadius::circular(p.borderRadius)},
                      .child = Stack({.children = std::move(layers)})})});
  }
};

}  // namespace

std::unique_ptr<StateBase> TextFieldWidget::createState() const { return std::make_unique<TextFieldState>(); }

WidgetRef TextField(TextFieldProps props) { return make<TextFieldWidget>(std::move(props)); }

}  // namespace ui
