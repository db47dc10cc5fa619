/*
 * Builds the app's pressable controls, a label and a section header from toolkit widgets, taking
 * most colours from the theme. MyButton, MyIconButton and MyTextButton wrap their onPressed in a
 * tap callback that goes through runTraced, or leave the tap empty when there is nothing to run.
 * SelectableButton hands its onTap to the ink well directly, so its presses are not traced here.
 * The build methods keep no state; what they show follows from the props and the context.
 */
#include "app/controls/my_button.h"

#include "app/theme/svg_icon.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/trace/tracer.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/ink_well.h"
#include "toolkit/widgets/surface.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/tooltip.h"

namespace vellora {

namespace {

constexpr double kLabelFontSize = 14;  // the theme's label size
// Side of the square slot that MyIconButton centres its icon in, and its smallest size when no
// constraints are given.
constexpr double kIconBox = 24;

// Without a tooltip the child comes back as it is, with no widget added. An empty string still
// counts as a tooltip.
ui::WidgetRef withTooltip(const std::optional<std::string>& tooltip, ui::WidgetRef child) {
  if (!tooltip) return child;
  return ui::Tooltip({.message = *tooltip, .child = std::move(child)});
}

// The press of a button: the trace first, then the action.
void runTraced(const std::optional<std::string>& debugLabel, const std::function<void()>& action) {
  // Returning first keeps a press that does nothing out of the trace, and avoids calling an empty
  // std::function, which throws.
  if (!action) return;
  if (debugLabel) TRACE_BUTTON(*debugLabel);
  action();
}

}  // namespace

// Builds from the inside out: icon and label in a row or column, then padding and size, then the
// coloured surface with its ink, and last the margin and tooltip.
ui::WidgetRef MyButton::build(ui::BuildContext& context) const {
  const ThemeEx& colors = ThemeEx::of(context);
  const bool disabled = !enabled();
  std::vector<ui::WidgetRef> items;
  if (props.icon) {
    items.push_back(std::make_shared<const SVGIcon>(SVGIconProps{.name = *props.icon,
                                                                   .enabled = !disabled,
                                                                   .active = props.active,
                                                                   .activeColor = ui::Colors::white,
                                                                   .size = props.iconSize}));
  }
  if (props.label) {
    // The gap is added only between an icon and a label, so either one alone stays centred. It
    // runs along the layout's direction: kGap high in a column, kGap wide in a row.
    if (props.icon) items.push_back(ui::SizedBox({.width = props.vertical ? 0 : kGap, .height = props.vertical ? kGap : 0}));
    // Disabled is tested before active, here and for the surface below, so a button that is both
    // looks disabled.
    const ui::Color labelColor = disabled ? colors.disabledTextColor : props.active ? ui::Colors::white : colors.textColor;
    items.push_back(ui::Text(*props.label, {.style = {.fontSize = props.fontSize.value_or(kLabelFontSize), .color = labelColor}}));
  }
  ui::FlexProps flex{.mainAxisAlignment = ui::MainAxisAlignment::center,
                     .mainAxisSize = ui::MainAxisSize::min,
                     .children = std::move(items)};
  // Only the chosen branch of the conditional runs, so flex is moved from once.
  ui::WidgetRef content = props.vertical ? ui::Column(std::move(flex)) : ui::Row(std::move(flex));
  // Inner padding matters only when the content decides the width. With a fixed width, such as the
  // 96 of the password dialog's buttons, the Align centres the content and padding would only take
  // room from it.
  if (!props.width) content = ui::Padding({.padding = props.innerPadding, .child = std::move(content)});
  // An unset side is as large as the content.
  ui::WidgetRef box = ui::SizedBox({.width = props.width,
                                    .height = props.height,
                                    .child = ui::Align({.widthFactor = props.width ? std::nullopt : std::optional<double>(1),
                                                        .heightFactor = props.height ? std::nullopt : std::optional<double>(1),
                                                        .child = std::move(content)})});
  const ui::Color surface = disabled ? colors.disabledButtonColor : props.active ? kActiveColor : colors.buttonColor;
  // The tap callback holds copies of the action and the label, not a reference to this widget,
  // which a rebuild may replace before the press.
  ui::WidgetRef button = ui::Surface(
      {.color = surface,
       .elevation = props.elevation.value_or(1),
       .borderRadius = ui::BorderRadius::circular(4),
       .child = ui::make<ui::InkWell>(ui::InkWellProps{
           .onTap = disabled ? std::function<void()>()
                             : [onPressed = props.onPressed, debugLabel = props.debugLabel] { runTraced(debugLabel, onPressed); },
           .borderRadius = ui::BorderRadius::circular(4),
           .child = box})});
  // The margin is outside the surface and its ink well, so it is neither coloured nor pressable,
  // though it is part of what the tooltip wraps.
  return withTooltip(props.tooltip, ui::Padding({.padding = props.outerMargin, .child = button}));
}

// The icon's 24 by 24 slot gets the padding around it and then the constraints. With a padding of
// 4 on each side the button asks for 32 by 32, so the default minimum of 24 is already met.
ui::WidgetRef MyIconButton::build(ui::BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  const auto onPressed = props.onPressed;
  const auto debugLabel = props.debugLabel;
  ui::InkWellProps ink{.onTap = onPressed ? std::function<void()>([onPressed, debugLabel] { runTraced(debugLabel, onPressed); })
                                          : std::function<void()>(),
                       .canRequestFocus = false,
                       .borderRadius = props.borderRadius.value_or(ui::BorderRadius::circular(6)),
                       .child = ui::ConstrainedBox(
                           {.constraints = props.constraints.value_or(ui::BoxConstraints{.minWidth = kIconBox, .minHeight = kIconBox}),
                            .child = ui::Padding({.padding = props.padding,
                                                  .child = ui::SizedBox({.width = kIconBox,
                                                                         .height = kIconBox,
                                                                         .child = ui::Center({.child = props.icon})})})})};
  // The theme's focus colour is optional; when it is unset the ink well keeps its own default.
  if (theme.focusColor) ink.focusColor = *theme.focusColor;
  return withTooltip(props.tooltip, ui::make<ui::InkWell>(std::move(ink)));
}

// The text widget is used as given: unlike MyButton, this one does not restyle it when there is no
// action.
ui::WidgetRef MyTextButton::build(ui::BuildContext&) const {
  const auto onPressed = props.onPressed;
  const std::optional<std::string> debugLabel = props.debugLabel;
  return ui::make<ui::InkWell>(ui::InkWellProps{
      .onTap = onPressed ? std::function<void()>([onPressed, debugLabel] { runTraced(debugLabel, onPressed); })
                         : std::function<void()>(),
      .canRequestFocus = false,
      .borderRadius = ui::BorderRadius::circular(6),
      .child = ui::Padding({.padding = ui::EdgeInsets::symmetric(8, 6), .child = props.text})});
}

// A tile of fixed size: 72 by 76 with 8 around it takes up 88 by 92, and the inner padding of 8
// leaves 56 by 60 for the children.
ui::WidgetRef SelectableButton::build(ui::BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  const auto radius = ui::BorderRadius::circular(8);
  ui::WidgetRef column = ui::Padding(
      {.padding = ui::EdgeInsets::all(8), .child = ui::Column({.mainAxisSize = ui::MainAxisSize::min, .children = props.children})});
  ui::WidgetRef tile;
  // A selected tile has no ink well, so pressing it again does not call onTap.
  if (props.selected) {
    tile = ui::DecoratedBox({.decoration = {.color = theme.primaryColorLight,
                                            .border = ui::Border::all(toggleableActiveColor(theme), 1),
                                            .borderRadius = radius},
                             .child = column});
  } else {
    tile = ui::make<ui::InkWell>(ui::InkWellProps{.onTap = props.onTap, .borderRadius = radius, .child = column});
  }
  return ui::Padding({.padding = ui::EdgeInsets::all(8), .child = ui::SizedBox({.width = 72, .height = 76, .child = tile})});
}

// The height is fixed while the width follows the text: widthFactor 1 shrinks the Align to its
// child, so a text 40 wide gives a label of 8 + 40 + 8 = 56.
ui::WidgetRef MyLabel::build(ui::BuildContext&) const {
  return ui::Container({.padding = ui::EdgeInsets::symmetric(8, 0),
                        .decoration = ui::BoxDecoration{.color = props.backgroundColor, .borderRadius = ui::BorderRadius::circular(4)},
                        .height = 24,
                        .child = ui::Align({.widthFactor = 1, .child = ui::Text(props.text, {.style = {.color = props.textColor}})})});
}

ui::WidgetRef UISectionHeader::build(ui::BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  // The spacer takes up the free width, which pushes an accessory to the far end of the row.
  std::vector<ui::WidgetRef> row{ui::Text(props.title, {.style = {.fontSize = 12, .color = ThemeEx::of(context).secondaryTextColor}}),
                                 ui::Spacer()};
  if (props.accessory) row.push_back(props.accessory);
  // The line is drawn as the container's bottom border, and the bottom padding of 8 keeps the row
  // clear of it.
  const ui::BorderSide line{theme.dividerColor.scaleOpacity(0.2), 0.5};
  return ui::Container({.padding = ui::EdgeInsets::fromLTRB(0, 0, 0, 8),
                        .decoration = ui::BoxDecoration{.border = ui::Border{.bottom = line}},
                        .margin = props.margin,
                        .child = ui::Row({.children = std::move(row)})});
}

}  // namespace vellora
