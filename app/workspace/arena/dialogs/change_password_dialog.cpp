/*
 * Runs the password change of an open document as one sequence: set the password on the document,
 * save, close the dialog, reload the tab. OK and Remove both enter that sequence through the same
 * coroutine, Remove with an empty password. A single running flag switches the dialog between the
 * form and a progress view, and a refused password or failed save switches it back to the form.
 * The two show functions at the end differ only in where the context comes from.
 */
#include "app/workspace/arena/dialogs/change_password_dialog.h"

#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/controls/set_password_widget.h"
#include "app/l10n/localizations_widget.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/theme/theme_ex.h"
#include "app/window/application_window.h"
#include "app/workspace/workspace.h"
#include "toolkit/services/characters.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/progress_indicator.h"
#include "toolkit/widgets/text.h"

namespace vellora {

const ui::Key ChangePasswordDialog::titleKey = ui::ValueKey(std::string("ChangePasswordDialog.title"));
const ui::Key ChangePasswordDialog::progressKey = ui::ValueKey(std::string("ChangePasswordDialog.progress"));

namespace {

// Holds the form's controller and the running flag. The work itself goes through the workspace,
// which the widget's props share ownership of.
class ChangePasswordDialogState final : public ui::State<ChangePasswordDialog> {
  // While true, build() shows the message and a spinner in place of the fields and buttons, so no
  // second submission can start from them.
  bool _running = false;
  // Title text while running. It has to be set before _submitWithPassword raises the flag, since
  // that rebuild reads it.
  std::string _message;
  // The fields stay editable while running; the buttons go instead.
  SetPasswordController _setPasswordController{[] { return false; }, [this] {
                                                 // A rebuild lets _buttons() look at `matched` again
                                                 // and hand the OK button its action or take it away.
                                                 if (mounted()) setState({});
                                               }};
  // Kept in the state rather than in build(), so it outlasts a single build call.
  std::unique_ptr<AppLocalizations> _fallbackTexts;

  Workspace& workspace() const { return *widget().props.workspace; }
  bool _encrypted() const { return workspace().encrypted(); }
  const AppLocalizations& texts() const { return workspace().editor().localizations(); }

  void _submit() {
    _message = std::string(texts().encrypting());
    ui::unawaited(_submitWithPassword(_setPasswordController.controller.text()));
  }

  void _remove() {
    _message = std::string(texts().decrypting());
    // The engine takes the empty password as none.
    ui::unawaited(_submitWithPassword(std::string()));
  }

  void _cancel() {
    if (mounted()) ui::Navigator::pop(context());
  }

  void _stopRunning() {
    if (mounted()) setState([this] { _running = false; });
  }

  // The password is taken by value because the coroutine outlives its caller's string. `keep` and
  // the local workspace pointer hold the state and the workspace across the suspensions, even if
  // the dialog is closed meanwhile.
  ui::Future<void> _submitWithPassword(std::string password) {
    auto keep = keepAlive();
    std::shared_ptr<Workspace> workspace = widget().props.workspace;
    setState([this] { _running = true; });
    const bool applied = co_await workspace->editor().document().setPassword(std::move(password));
    // The dialog may have been closed during the wait. Popping or calling setState is valid only
    // while mounted, so the check is repeated after the save too.
    if (!mounted()) co_return;
    if (!applied) {
      // Saving now would leave the file as it was while the tab said otherwise.
      _stopRunning();
      AlertDialogRequest request;
      request.id = "change_password_error";
      request.title = "Error";
      request.message = std::string(texts().invalidPassword());
      request.buttons = {{ui::toUpperCase(std::string(texts().ok())), "change_password_error_ok", true, true}};
      co_await workspace->alert(std::move(request));
      co_return;
    }
    // A failed save has told the user already (or turned into Save As); the tab keeps its state.
    const bool saved = co_await workspace->editor().save();
    if (!mounted()) co_return;
    if (!saved) {
      _stopRunning();
      co_return;
    }
    // No setState is needed, as the dialog is popped on the next line.
    _running = false;
    ui::Navigator::pop(context());
    // Reloading comes last, after the new file is on disk and the dialog is gone. The local
    // pointer is used because the widget may no longer be there to ask.
    workspace->reload();
  }

  // With the flag down, an encrypted document gives the "change" title and an unencrypted one the
  // "set" title; with it up, the title is the encrypting or decrypting message.
  ui::WidgetRef _title(ui::BuildContext& context, const AppLocalizations& t) {
    std::string title = _running ? _message : std::string(_encrypted() ? t.changePassword() : t.setPassword());
    return ui::Center({.child = ui::Text(std::move(title), {.style = {.fontSize = 14, .color = ThemeEx::of(context).secondaryTextColor},
                                                            .key = ChangePasswordDialog::titleKey})});
  }

  ui::WidgetRef _buttons(const AppLocalizations& t) {
    std::vector<ui::WidgetRef> row;
    // Removing makes sense only for a document that has a password, so the button is left out
    // otherwise.
    if (_encrypted()) {
      row.push_back(ui::make<MyButton>(MyButtonProps{.onPressed = [this] { _remove(); },
                                                     .debugLabel = "change_password_remove",
                                                     .height = 36,
                                                     .label = std::string(t.removePassword()),
                                                     .width = 136,
                                                     .key = ui::ValueKey(std::string("change_password_remove"))}));
    }
    // Takes up the free width, which keeps Cancel and OK at the right edge whether or not Remove
    // is present.
    row.push_back(ui::Spacer());
    row.push_back(ui::make<MyButton>(MyButtonProps{.onPressed = [this] { _cancel(); },
                                                   .debugLabel = "change_password_cancel",
                                                   .height = 36,
                                                   .label = ui::toUpperCase(std::string(t.cancel())),
                                                   .width = 86,
                                                   .key = ui::ValueKey(std::string("change_password_cancel"))}));
    row.push_back(ui::SizedBox({.width = 8}));
    // Stays empty until the controller reports a match, so OK has no action to run before that.
    std::function<void()> submit;
    if (_setPasswordController.matched) submit = [this] { _submit(); };
    row.push_back(ui::make<MyButton>(MyButtonProps{.onPressed = std::move(submit),
                                                   .active = true,
                                                   .debugLabel = "change_password_submit",
                                                   .height = 36,
                                                   .label = ui::toUpperCase(std::string(t.ok())),
                                                   .width = 90,
                                                   .key = ui::ValueKey(std::string("change_password_submit"))}));
    return ui::Row({.children = std::move(row)});
  }

  // The controller belongs to the state, not to the fields' widget, so replacing the fields with
  // the spinner and bringing them back does not recreate it.
  ui::WidgetRef build(ui::BuildContext& context) override {
    const AppLocalizations& t = textsOf(context, _fallbackTexts);
    std::vector<ui::WidgetRef> column{_title(context, t), ui::SizedBox({.height = 24})};
    if (_running) {
      column.push_back(ui::Spacer());
      column.push_back(ui::Center({.child = ui::SizedBox(
                                       {.width = 40,
                                        .height = 40,
                                        .child = ui::make<ui::CircularProgressIndicator>(ui::ProgressIndicatorProps{
                                            .strokeWidth = 4, .size = 40, .key = ChangePasswordDialog::progressKey})})}));
      column.push_back(ui::SizedBox({.height = 32}));
    } else {
      column.push_back(ui::Padding(
          {.padding = ui::EdgeInsets::fromLTRB(0, 8, 0, 0),
           .child = ui::make<SetPasswordWidget>(SetPasswordWidgetProps{
               .controller = &_setPasswordController, .padding = ui::EdgeInsets::fromLTRB(32, 16, 32, 16)})}));
    }
    // While running, this spacer shares the free height equally with the one above the spinner.
    // The 32 units under the spinner therefore lift it 16 above the middle of the area below the
    // title.
    column.push_back(ui::Spacer());
    if (!_running) column.push_back(_buttons(t));
    return ui::Padding({.padding = ui::EdgeInsets::all(32),
                        .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                             .children = std::move(column)})});
  }
};

}  // namespace

std::unique_ptr<ui::StateBase> ChangePasswordDialog::createState() const {
  return std::make_unique<ChangePasswordDialogState>();
}

// The workspace must already be owned by a shared_ptr, or shared_from_this fails. The dialog's own
// future is not awaited, so the returned one is complete at once and says nothing about how the
// dialog ended.
ui::Future<void> showChangePasswordDialog(const ui::BuildContext& context, Workspace& workspace) {
  auto shared = std::static_pointer_cast<Workspace>(workspace.shared_from_this());
  ui::unawaited(showMyDialog(ui::make<ChangePasswordDialog>(ChangePasswordDialogProps{.workspace = std::move(shared)}),
                             context,
                             {.canAutoFocus = false,
                              .height = ChangePasswordDialog::kHeight,
                              .width = ChangePasswordDialog::kWidth}));
  return ui::Future<void>::value();
}

// The readiness test must come before the overlay's context is asked for.
ui::Future<void> showChangePasswordDialog(Workspace& workspace) {
  if (!win().isContextReady()) return ui::Future<void>::value();
  return showChangePasswordDialog(win().overlay().context(), workspace);
}

}  // namespace vellora
