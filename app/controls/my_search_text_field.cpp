/*
 * Lays out a search box as one row: an optional icon, a text field that takes the remaining width,
 * and an optional clear button. The state listens to the caller's text controller and keeps one
 * flag, which says whether the button is in the row; a text change leads to a rebuild only when
 * that flag flips. The controller is dereferenced without a check, so it must be set, and it must
 * outlive the state, which takes its listener off in dispose. Pressing the button just calls the
 * caller's callback; the text is not cleared here.
 */
#include "app/controls/my_search_text_field.h"

#include "app/base/simple_canvas.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {

namespace {

constexpr double kPrefixIconSize = 20;
constexpr double kClearButtonSize = 16;

// The platform's secondary label colour.
ui::Color secondaryLabelColor(ui::Brightness brightness) {
  return ui::Color(brightness == ui::Brightness::dark ? 0x99EBEBF5 : 0x993C3C43);
}

// A filled circle with a cross cut into it.
ui::WidgetRef clearIcon(ui::Color color) {
  // The cross reaches 18 % of the width to each side of the centre: at 16 wide, d is 2.88 and the
  // strokes run from 5.12 to 10.88. They are painted after the disc, which would otherwise cover
  // them.
  return SimpleCanvas({.width = kClearButtonSize, .height = kClearButtonSize, .paint = [color](ui::Canvas& canvas, ui::Size size) {
                         const ui::Offset c = {size.width / 2, size.height / 2};
                         canvas.drawCircle(c, size.width / 2, {.color = color});
                         const double d = size.width * 0.18;
                         const ui::Paint cross{.color = ui::Colors::white, .style = ui::PaintingStyle::stroke,
                                               .strokeWidth = 1.5, .strokeCap = ui::StrokeCap::round};
                         canvas.drawLine({c.dx - d, c.dy - d}, {c.dx + d, c.dy + d}, cross);
                         canvas.drawLine({c.dx + d, c.dy - d}, {c.dx - d, c.dy + d}, cross);
                       }});
}

}  // namespace

const ui::Key MySearchTextField::clearButtonKey = ui::ValueKey("MySearchTextField.clear");

std::unique_ptr<ui::StateBase> MySearchTextField::createState() const {
  return std::make_unique<MySearchTextFieldState>();
}

// Answers from the mode and the controller's current text, so the result can differ from
// _suffixShown until the new answer is stored there.
bool MySearchTextFieldState::_wantSuffix() const {
  switch (widget().props.suffixMode) {
    case OverlayVisibilityMode::never: return false;
    case OverlayVisibilityMode::editing: return !widget().props.controller->value().text.empty();
    case OverlayVisibilityMode::notEditing: return widget().props.controller->value().text.empty();
    case OverlayVisibilityMode::always: return true;
  }
  // Reached only by a value outside the four enumerators, each of which returns above.
  return false;
}

void MySearchTextFieldState::initState() {
  // Set directly, without setState, because the first build is still to come.
  _suffixShown = _wantSuffix();
  widget().props.controller->addListener(this, [this] { _onTextChanged(); });
}

void MySearchTextFieldState::didUpdateWidget(const MySearchTextField& old) {
  if (old.props.controller == widget().props.controller) return;
  // Listeners are registered under this state, so the old controller has to let go of it or it
  // would keep calling in. The new controller may hold text where the old one had none, hence the
  // fresh flag.
  old.props.controller->removeListener(this);
  widget().props.controller->addListener(this, [this] { _onTextChanged(); });
  _suffixShown = _wantSuffix();
}

// didUpdateWidget moves the listener along, so the current widget's controller is the one that
// holds it.
void MySearchTextFieldState::dispose() { widget().props.controller->removeListener(this); }

// Typing into a field that has text changes nothing here, so it rebuilds nothing.
void MySearchTextFieldState::_onTextChanged() {
  if (!mounted()) return;
  const bool want = _wantSuffix();
  // In the editing mode, going from "" to "a" flips the flag, while "a" to "ab" returns here.
  if (want == _suffixShown) return;
  setState([&] { _suffixShown = want; });
}

ui::WidgetRef MySearchTextFieldState::build(ui::BuildContext& context) {
  const auto& p = widget().props;
  const ThemeData& theme = Theme::of(context);
  const ui::Color secondary = secondaryLabelColor(theme.brightness);
  std::vector<ui::WidgetRef> row;
  if (p.prefix) {
    // The icon follows the text scale, 30 at a factor of 1.5, while the clear button stays at 16.
    row.push_back(ui::make<IconTheme>(IconThemeData{.color = secondary, .size = kPrefixIconSize * ui::MediaQuery::textScaleFactorOf(context)}, p.prefix));
  }
  row.push_back(ui::Expanded({.child = ui::TextField({.controller = p.controller,
                                                      .focusNode = p.focusNode,
                                                      .hintText = p.placeholder,
                                                      .style = p.style,
                                                      .hintStyle = p.placeholderStyle,
                                                      .autofocus = p.autofocus,
                                                      .enabled = p.enabled,
                                                      .textInputAction = ui::TextInputAction::search,
                                                      .padding = ui::EdgeInsets::symmetric(4, 3),
                                                      .borderColor = ui::Colors::transparent,
                                                      .focusedBorderColor = ui::Colors::transparent,
                                                      .fillColor = ui::Colors::transparent,
                                                      .onSubmitted = p.onSubmitted,
                                                      .onTap = p.onTap})}));
  if (_suffixShown) {
    row.push_back(ui::GestureDetector({.onTap = p.onSuffixTap,
                                       .child = ui::MouseRegion({.cursor = ui::SystemMouseCursors::basic,
                                                                 .child = ui::Padding({.padding = ui::EdgeInsets::symmetric(4, 0),
                                                                                       .child = clearIcon(secondary)})}),
                                       .key = MySearchTextField::clearButtonKey}));
  }
  // A disabled field ignores the caller's background colour.
  const ui::Color background = p.enabled ? p.backgroundColor : ThemeEx::of(context).inactiveFieldColor;
  return ui::Container({.padding = ui::EdgeInsets::symmetric(6, 0),
                        .decoration = ui::BoxDecoration{.color = background, .borderRadius = ui::BorderRadius::circular(_radius)},
                        .child = ui::Row({.children = std::move(row)})});
}

}  // namespace vellora
