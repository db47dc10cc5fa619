/*
 * Compares the two fields after an edit and keeps the outcome in two places: a message kind in the
 * state, for the text, and the matched flag in the owner's controller, for the colour and the
 * owner. An edit in either field leads to the comparison, then a rebuild, then the owner's
 * callback. The first field's text lives in the controller and the second's in the state, so a
 * reset goes through a hook that the state installs in the controller and takes back when it is
 * disposed or given another controller.
 */
#include "app/controls/set_password_widget.h"

#include <memory>
#include <string>

#include "app/controls/password_text_field.h"
#include "app/l10n/localizations_widget.h"
#include "app/theme/my_theme_manager.h"
#include "app/theme/theme_ex.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace vellora {

const ui::Key SetPasswordWidget::passwordFieldKey = ui::ValueKey(std::string("SetPasswordWidget.password"));
const ui::Key SetPasswordWidget::verifyFieldKey = ui::ValueKey(std::string("SetPasswordWidget.verify"));
const ui::Key SetPasswordWidget::messageKey = ui::ValueKey(std::string("SetPasswordWidget.message"));

// Named so that SetPasswordController can let it install the reset hook.
class SetPasswordWidgetState final : public ui::State<SetPasswordWidget> {
  // The message is kept as its kind, so that it follows a change of language.
  enum class Message { passwordIsEmpty, MSG_MATCH, MSG_NOT_MATCH };

  void initState() override {
    installReset(widget().props.controller);
  }

  void didUpdateWidget(const SetPasswordWidget& old) override {
    // The old hook must go first: uninstalling retires the current flag, and a hook installed
    // before that would hold the retired flag and do nothing.
    if (old.props.controller != widget().props.controller) {
      uninstallReset(old.props.controller);
      installReset(widget().props.controller);
    }
  }

  void dispose() override { uninstallReset(widget().props.controller); }

  void installReset(SetPasswordController* controller) {
    if (!controller) return;
    // The hook shares ownership of the flag, so it can test it even after the state is destroyed,
    // and it touches `this` only while the flag is true.
    controller->_reset = [this, alive = _alive] {
      if (*alive) _reset();
    };
  }
  // A reset asked after the view has gone does nothing.
  void uninstallReset(SetPasswordController* controller) {
    *_alive = false;
    // The next install needs a fresh flag; hooks made earlier keep the old one, which stays false.
    _alive = std::make_shared<bool>(true);
    if (controller) controller->_reset = nullptr;
  }

  void _reset() {
    SetPasswordController& c = *widget().props.controller;
    c.controller.clear();
    _verifyController.clear();
    c.matched = false;
    // The matched flag is already false here, so the rebuild shows the empty message in the
    // no-match colour.
    if (mounted()) setState([this] { _message = Message::passwordIsEmpty; });
  }

  void _checkPasswords() {
    SetPasswordController& c = *widget().props.controller;
    const std::string password = c.controller.text();
    const std::string verify = _verifyController.text();
    // "abc" typed twice matches; two empty fields are equal too but fall through to the next
    // branch; "abc" beside an empty field is a mismatch. Each branch sets the message and the flag
    // together, so that text and colour agree.
    if (password == verify && !password.empty()) {
      _message = Message::MSG_MATCH;
      c.matched = true;
    } else if (password.empty() && verify.empty()) {
      _message = Message::passwordIsEmpty;
      c.matched = false;
    } else {
      _message = Message::MSG_NOT_MATCH;
      c.matched = false;
    }
  }

  // The comparison comes first because the rebuild reads its result, and the owner's callback must
  // find the matched flag up to date.
  void _onPasswordFieldChanged() {
    _checkPasswords();
    if (mounted()) setState({});
    widget().props.controller->changed();
  }

  std::string messageText(const AppLocalizations& t) const {
    // The empty kind shares the return after the switch, so every path yields a text.
    switch (_message) {
      case Message::MSG_MATCH:
        return std::string(t.passwordsMatch());
      case Message::MSG_NOT_MATCH:
        return std::string(t.passwordsDoNotMatch());
      case Message::passwordIsEmpty:
        break;
    }
    return std::string(t.passwordIsEmpty());
  }

  // The fixed width lines up the two fields whatever the language: each starts 68 + 8 = 76 from
  // the left edge of its row.
  ui::WidgetRef _passwordFieldLabel(const std::string& text, const ThemeEx& colors) {
    return ui::SizedBox({.width = SetPasswordWidget::kLabelWidth,
                         .child = ui::Text(text + ":", {.style = {.fontSize = SetPasswordWidget::kLabelSize,
                                                                  .color = colors.secondaryTextColor},
                                                        .textAlign = ui::TextAlign::right,
                                                        .maxLines = 1})});
  }

  // Both rows report to the same handler, which reads both fields, so changing the first password
  // after the second was typed also updates the match.
  ui::WidgetRef row(const std::string& label, ui::TextEditingController* field, bool enabled, ui::Key key,
                    const ThemeEx& colors) {
    return ui::Row({.children = {_passwordFieldLabel(label, colors), ui::SizedBox({.width = SetPasswordWidget::kGap}),
                                 ui::Expanded({.child = ui::make<PasswordTextField>(PasswordTextFieldProps{
                                                   .enabled = enabled,
                                                   .controller = field,
                                                   .onChanged = [this](const std::string&) { _onPasswordFieldChanged(); },
                                                   .key = std::move(key)})})}});
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const SetPasswordWidgetProps& p = widget().props;
    const AppLocalizations& t = textsOf(context, _fallbackTexts);
    const ThemeEx& colors = ThemeEx::of(context);
    const bool running = p.controller->running();
    // Two empty fields get the no-match colour as well, since the flag is false then. While the
    // owner is busy, a paler shade of the same colour goes with the disabled fields.
    ui::Color messageColor = p.controller->matched ? SetPasswordWidget::kMatchColor : SetPasswordWidget::kNoMatchColor;
    if (running) {
      messageColor = p.controller->matched ? SetPasswordWidget::kMatchRunningColor : SetPasswordWidget::kNoMatchRunningColor;
    }
    std::optional<ui::Border> border;
    // The outline is left out in a dark window; the test uses the window's brightness, not the
    // theme found through the context.
    if (windowBrightness() != ui::Brightness::dark) {
      border = ui::Border::all(p.borderColor.value_or(SetPasswordWidget::kBorderColor), 0.5);
    }
    return ui::Center({.child = ui::Container(
                           {.padding = p.padding,
                            .decoration = ui::BoxDecoration{.color = p.backgroundColor.value_or(Theme::of(context).primaryColorDark),
                                                            .border = border,
                                                            .borderRadius = ui::BorderRadius::circular(SetPasswordWidget::kRadius)},
                            .child = ui::Column(
                                {.mainAxisSize = ui::MainAxisSize::min,
                                 .children = {
                                     row(std::string(t.password()), &p.controller->controller, !running,
                                         SetPasswordWidget::passwordFieldKey, colors),
                                     ui::SizedBox({.height = SetPasswordWidget::kGap}),
                                     row(std::string(t.verifyPassword()), &_verifyController, !running,
                                         SetPasswordWidget::verifyFieldKey, colors),
                                     ui::SizedBox({.height = SetPasswordWidget::kGap}),
                                     ui::Text("( " + messageText(t) + " )",
                                              {.style = {.color = messageColor}, .key = SetPasswordWidget::messageKey}),
                                 }})})});
  }

  ui::TextEditingController _verifyController;
  Message _message = Message::passwordIsEmpty;
  std::unique_ptr<AppLocalizations> _fallbackTexts;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

std::unique_ptr<ui::StateBase> SetPasswordWidget::createState() const {
  return std::make_unique<SetPasswordWidgetState>();
}

}  // namespace vellora
