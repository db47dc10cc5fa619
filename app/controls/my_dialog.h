// The application's modal surfaces: every dialog is a fixed-size card centred over a dimming
// barrier, pushed as a route named "dialog/" + a label; the alert is such a dialog with a warning
// strip, a title, a message and its action buttons.
#pragma once

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "app/pdf/editor_collaborators.h"
#include "toolkit/base/future.h"
#include "toolkit/painting/color.h"
#include "toolkit/services/system_settings.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

struct MyDialogProps {
  ui::WidgetRef child;
  std::optional<double> width;   // 580 when unset
  std::optional<double> height;  // 380 when unset
  bool autofocus = true;
  ui::Key key;
};

// The frame keeps its size whatever the content needs.
class MyDialog final : public ui::StatelessWidget {
public:
  static constexpr double kDefaultWidth = 580;
  static constexpr double kDefaultHeight = 380;
  // The card's key, to find the frame inside the window-filling view.
  static ui::Key frameKey();

  explicit MyDialog(MyDialogProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  const MyDialogProps props;
  ui::WidgetRef build(ui::BuildContext& context) const override;
};

struct ShowMyDialogOptions {
  bool barrierDismissible = true;  // a click on the barrier or Escape closes it
  bool canAutoFocus = true;
  std::optional<std::string> debugLabel;  // the content's kind when unset
  std::optional<double> height;
  std::optional<double> width;
};

// The route label of a content kind: its class name in lower case without "dialog"
// (GetPasswordDialog gives "getpassword").
std::string dialogLabelOf(const ui::Widget& content);
// Black at 54 %, at 87 % over a dark window.
ui::Color dialogBarrierColor(ui::Brightness window);

// Completes with the value the dialog is closed with, empty when dismissed.
ui::Future<std::any> showMyDialog(ui::WidgetRef child, const ui::BuildContext& context, ShowMyDialogOptions options = {});

struct AlertDialogProps {
  std::string title;
  std::string message;
  std::vector<ui::WidgetRef> actions;
  ui::Key key;
};

class AlertDialog final : public ui::StatefulWidget {
public:
  static constexpr double kWidth = 560;
  static constexpr double kHeight = 320;
  static constexpr double kStripWidth = 148;
  static constexpr ui::Color kWarnColor{0xFFC62828};

  explicit AlertDialog(AlertDialogProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const AlertDialogProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// The actions close the alert with their own values (ui::Navigator::pop(context, value)).
ui::Future<std::any> showAlertDialog(const ui::BuildContext& context, std::string label, std::string title,
                                     std::string message, std::vector<ui::WidgetRef> actions);

// A prompt as an alert labelled with the request's id, one button per choice (keyed by the
// choice's id): the chosen button's id, the empty text when dismissed.
ui::Future<std::string> showAlertChoice(const ui::BuildContext& context, AlertDialogRequest request);
// The same for an editing session: the chosen button's answer, false when dismissed.
ui::Future<bool> showAlertRequest(const ui::BuildContext& context, AlertDialogRequest request);
// The answer of the button whose id `chosen` gives, false for none.
ui::Future<bool> alertAnswerOf(ui::Future<std::string> chosen, std::vector<AlertButton> buttons);

}  // namespace vellora
