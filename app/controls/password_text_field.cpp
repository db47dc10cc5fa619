/*
 * Builds a one-line password box from its props and the theme, keeping no state: the text lives in
 * the caller's controller, and edits and Return go straight to the caller's callbacks. An outer
 * container draws the fill, border and rounded corners, and a text field inside it handles the
 * input and asks for the focus.
 */
#include "app/controls/password_text_field.h"

#include "app/theme/my_theme_manager.h"
#include "app/theme/theme_ex.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {

ui::WidgetRef PasswordTextField::build(ui::BuildContext& context) const {
  const ThemeEx& colors = ThemeEx::of(context);
  // Goes to the box and to the inner field's two borders and fill alike; a different colour in one
  // of them would make the inner field show.
  const ui::Color fill = props.enabled ? colors.fieldColor : colors.inactiveFieldColor;
  std::optional<ui::Border> border;
  // In the dark appearance the border stays unset, so props.borderColor has no effect there. The
  // padding of 1 applies either way and keeps the text in place.
  if (windowBrightness() != ui::Brightness::dark) border = ui::Border::all(props.borderColor.value_or(colors.fieldBorderColor), 1);
  // The box draws the look; the inner field's border and fill take the box's colour, so they
  // vanish (also faded, while disabled).
  return ui::Container(
      {.alignment = ui::Alignment::center(),
       .padding = ui::EdgeInsets::all(1),  // inside the border
       .decoration = ui::BoxDecoration{.color = fill,
                                       .border = border,
                                       .borderRadius = ui::BorderRadius::circular(kRadius)},
       .width = props.width,
       .height = kHeight,
       .child = ui::TextField({.controller = props.controller,
                               .focusNode = props.focusNode,
                               .hintText = props.hintText,
                               .style = {.fontSize = kHintSize, .color = colors.textColor},
                               .hintStyle = {.fontSize = kHintSize, .color = colors.hintTextColor},
                               .obscureText = true,
                               .autofocus = true,
                               .enabled = props.enabled,
                               .padding = ui::EdgeInsets::symmetric(8, 6),
                               .borderColor = fill,
                               .focusedBorderColor = fill,
                               .fillColor = fill,
                               .onChanged = props.onChanged,
                               .onSubmitted = props.onSubmitted})});
}

}  // namespace vellora
