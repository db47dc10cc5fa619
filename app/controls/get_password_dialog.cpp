/*
 * Asks for a password in a modal dialog and hands the answer back as a future. show() opens the
 * widget through showMyDialog and gives the closing future to passwordOf, which turns the untyped
 * result into an optional string. OK and submitting the field both pop the navigator with the
 * controller's text, while Cancel pops with no value; that difference tells an empty password from
 * a cancelled prompt. Nothing here checks the password: a caller that finds it wrong shows a new
 * dialog with `invalid` set, whose field starts empty because each state has its own controller.
 */
#include "app/controls/get_password_dialog.h"

#include <any>
#include <memory>

#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/controls/password_text_field.h"
#include "app/controls/url_widget.h"
#include "app/l10n/localizations_widget.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/text.h"

namespace vellora {

const ui::Key GetPasswordDialog::fieldKey = ui::ValueKey(std::string("GetPasswordDialog.field"));
const ui::Key GetPasswordDialog::invalidKey = ui::ValueKey(std::string("GetPasswordDialog.invalid"));
const ui::Key GetPasswordDialog::cancelKey = ui::ValueKey(std::string("GetPasswordDialog.cancel"));
const ui::Key GetPasswordDialog::okKey = ui::ValueKey(std::string("GetPasswordDialog.ok"));

namespace {

class GetPasswordDialogState final : public ui::State<GetPasswordDialog> {
  // The text travels as a std::string inside the std::any, and passwordOf looks for exactly that
  // type, so a value of another type would read as cancelled. The mounted check drops a submit
  // that comes after the dialog has left the tree.
  void _submit() {
    if (mounted()) ui::Navigator::pop(context(), std::any(_controller.text()));
  }

  // `active` picks only the look of the button, not whether it can be pressed. With no debugLabel,
  // as for Cancel, the press is not traced.
  ui::WidgetRef button(std::string label, bool active, std::optional<std::string> debugLabel, ui::Key key,
                       std::function<void()> onPressed) {
    return ui::make<MyButton>(MyButtonProps{.onPressed = std::move(onPressed),
                                            .active = active,
                                            .debugLabel = std::move(debugLabel),
                                            .fontSize = 14,
                                            .height = 36,
                                            .iconSize = 16,
                                            .label = std::move(label),
                                            .width = 96,
                                            .key = std::move(key)});
  }

  ui::WidgetRef build(ui::BuildContext& context) override {
    const GetPasswordDialogProps& p = widget().props;
    const AppLocalizations& t = textsOf(context, _fallbackTexts);
    // The invalid line is always laid out, so the controls never move when it shows.
    const ui::Color invalidColor =
        p.invalid ? GetPasswordDialog::kInvalidColor : GetPasswordDialog::kInvalidColor.withAlpha(0);
    // The column takes the full height, and the two spacers of equal flex share what is left over:
    // half above the path, half between the invalid line and the buttons.
    return ui::Center({.child = ui::Column({
        .mainAxisSize = ui::MainAxisSize::max,
        .children = {
            ui::Spacer(2),
            ui::make<URLWidget>(URLWidgetProps{.url = p.path, .nameMaxWidth = 200, .directoryMaxWidth = 200}),
            ui::SizedBox({.height = 20}),
            ui::Text(std::string(t.thisDocumentIsPasswordProtected()) + ":",
                     {.style = {.fontSize = 16, .color = GetPasswordDialog::kLabelColor}}),
            ui::SizedBox({.height = 16}),
            ui::make<PasswordTextField>(PasswordTextFieldProps{
                .width = GetPasswordDialog::kFieldWidth,
                .hintText = std::string(t.enterPassword()),
                .controller = &_controller,
                .onSubmitted = [this](const std::string&) { _submit(); },
                .key = GetPasswordDialog::fieldKey}),
            ui::SizedBox({.height = 4}),
            ui::SizedBox({.width = GetPasswordDialog::kFieldWidth,
                          .child = ui::Text(std::string(t.invalidPassword()),
                                            {.style = {.fontSize = 14, .color = invalidColor},
                                             .textAlign = ui::TextAlign::left,
                                             .key = GetPasswordDialog::invalidKey})}),
            ui::Spacer(2),
            ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::center,
                     .children = {button(std::string(t.cancel()), false, std::nullopt, GetPasswordDialog::cancelKey,
                                         [this] {
                                           // The member has to be reached through `this`, since
                                           // build's parameter of the same name hides it and is
                                           // not captured.
                                           if (mounted()) ui::Navigator::pop(this->context());
                                         }),
                                  button(std::string(t.ok()), true, "get_password_submit", GetPasswordDialog::okKey,
                                         [this] { _submit(); })}}),
            ui::SizedBox({.height = 32}),
        }})});
  }

  // Lent to the password field by address, so it must live in the state: the text then survives
  // rebuilds of the field.
  ui::TextEditingController _controller;
  std::unique_ptr<AppLocalizations> _fallbackTexts;
};

// Takes the future by value so that it lives in the coroutine's frame across the wait. The pointer
// form of any_cast gives null instead of throwing, so an empty any comes out as nullopt, while an
// entered "" is still a string and comes out as "".
ui::Future<std::optional<std::string>> passwordOf(ui::Future<std::any> closed) {
  const std::any value = co_await std::move(closed);
  if (const auto* text = std::any_cast<std::string>(&value)) co_return *text;
  co_return std::nullopt;
}

}  // namespace

std::unique_ptr<ui::StateBase> GetPasswordDialog::createState() const { return std::make_unique<GetPasswordDialogState>(); }

ui::Future<std::optional<std::string>> GetPasswordDialog::show(GetPasswordDialogProps props, const ui::BuildContext& context) {
  return passwordOf(showMyDialog(ui::make<GetPasswordDialog>(std::move(props)), context,
                                 {.barrierDismissible = false, .canAutoFocus = false, .height = kHeight, .width = kWidth}));
}

}  // namespace vellora
