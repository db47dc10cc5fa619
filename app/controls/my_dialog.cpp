/*
 * Builds the dialog card and the alert inside it, pushes them as routes and turns the value a
 * route closes with into an id or a yes/no answer. The calls nest: showAlertRequest goes through
 * showAlertChoice, showAlertDialog and showMyDialog, and the result comes back as a std::any,
 * which chosenIdOf turns into a text and alertAnswerOf into a bool. An alert button takes part by
 * popping its id. Both converters are coroutines that take their arguments by value, since these
 * must live on in the coroutine frame after the caller has returned.
 */
#include "app/controls/my_dialog.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "app/theme/svg_icon.h"
#include "app/controls/my_button.h"
#include "app/theme/my_theme_manager.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/divider.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/routes.h"
#include "toolkit/widgets/surface.h"
#include "toolkit/widgets/text.h"

namespace vellora {

namespace {

// The unqualified class name of `type`, without template arguments.
std::string plainClassName(const std::type_info& type) {
  // __cxa_demangle returns a buffer from malloc, so it is released with std::free and not with
  // delete. A status other than 0 means failure, and then the raw type name is used.
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
  std::string name = status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
  // The template arguments go first, because they may hold "::" themselves: "a::Box<b::Item>"
  // becomes "a::Box" and then "Box", while the other order would leave "Item>".
  if (const auto angle = name.find('<'); angle != std::string::npos) name.resize(angle);
  if (const auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
  return name;
}

class AlertDialogState final : public ui::State<AlertDialog> {
protected:
  ui::WidgetRef build(ui::BuildContext& context) override {
    const ThemeEx& colors = ThemeEx::of(context);
    const AlertDialogProps& p = widget().props;
    // In the 560 wide card of showAlertDialog the strip takes 148 and the divider 1, which leaves
    // 411 for the column and 363 inside its side padding of 24.
    ui::WidgetRef strip = ui::SizedBox(
        {.width = AlertDialog::kStripWidth, .child = ui::Center({.child = SimpleSVGIcon("alert-triangle", 64, AlertDialog::kWarnColor)})});
    ui::WidgetRef title = ui::Text(p.title, {.style = {.fontSize = 16, .fontWeight = ui::FontWeight::w700, .color = colors.titleTextColor}});
    ui::WidgetRef message = ui::Center({.child = ui::Text(p.message, {.style = {.fontSize = 16, .color = AlertDialog::kWarnColor},
                                                                      .textAlign = ui::TextAlign::center})});
    ui::WidgetRef actions = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::end, .children = p.actions});
    ui::WidgetRef column = ui::Padding(
        {.padding = ui::EdgeInsets::symmetric(24, 16),
         .child = ui::Column({.mainAxisAlignment = ui::MainAxisAlignment::spaceEvenly,
                              .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                              .children = {title, message, actions}})});
    return ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                    .children = {strip, ui::VerticalDivider({.extent = 1, .thickness = 1, .color = colors.borderColor}),
                                 ui::Expanded({.child = column})}});
  }
};

// The pointer form of any_cast gives null instead of throwing, so an empty value and a value of
// another type both end as the empty text.
ui::Future<std::string> chosenIdOf(ui::Future<std::any> closed) {
  const std::any chosen = co_await closed;
  if (const auto* id = std::any_cast<std::string>(&chosen)) co_return *id;
  co_return std::string();
}

}  // namespace

ui::WidgetRef MyDialog::build(ui::BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  // The child gets the full height of the card through Expanded, but its width is left to it: a
  // narrower child is centred.
  ui::WidgetRef content = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::center,
                                      .children = {ui::Expanded({.child = props.child})}});
  ui::WidgetRef card = ui::Surface({.color = theme.dialogBackgroundColor,
                                    .elevation = 20,
                                    .borderRadius = ui::BorderRadius::circular(8),
                                    .child = ui::SizedBox({.width = props.width.value_or(kDefaultWidth),
                                                           .height = props.height.value_or(kDefaultHeight),
                                                           .child = content}),
                                    .key = frameKey()});
  return ui::FocusScope({.autofocus = props.autofocus, .debugLabel = "MyDialog", .child = ui::Center({.child = card})});
}

ui::Key MyDialog::frameKey() { return ui::ValueKey(std::string("MyDialog.frame")); }

// Lower case comes before the search, so that "Dialog" matches. The search restarts at the front
// after each removal and so also finds a "dialog" that a removal has just joined together.
// AlertDialog gives "alert".
std::string dialogLabelOf(const ui::Widget& content) {
  std::string name = plainClassName(typeid(content));
  // std::tolower is undefined for negative values other than EOF, which a plain char can hold;
  // hence the cast to unsigned char.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto at = name.find("dialog"); at != std::string::npos; at = name.find("dialog")) name.erase(at, 6);
  return name;
}

ui::Color dialogBarrierColor(ui::Brightness window) {
  return window == ui::Brightness::dark ? ui::Color(0xDD000000) : ui::Color(0x8A000000);
}

ui::Future<std::any> showMyDialog(ui::WidgetRef child, const ui::BuildContext& context, ShowMyDialogOptions options) {
  // The label must be taken before `child` is moved into the frame below. Without a debug label
  // `child` is dereferenced here, so it must not be null.
  const std::string label = options.debugLabel ? *options.debugLabel : dialogLabelOf(*child);
  // The frame is made once and the route's builder hands out the same widget on every build. The
  // barrier colour is likewise chosen once, from the window brightness at the time of opening.
  auto frame = ui::make<MyDialog>(MyDialogProps{
      .child = std::move(child), .width = options.width, .height = options.height, .autofocus = options.canAutoFocus});
  return ui::showDialog(context, {.builder = [frame](ui::BuildContext&) { return frame; },
                                  .barrierColor = dialogBarrierColor(windowBrightness()),
                                  .barrierDismissible = options.barrierDismissible,
                                  .settings = {.name = "dialog/" + label},
                                  .requestFocus = options.canAutoFocus});
}

std::unique_ptr<ui::StateBase> AlertDialog::createState() const { return std::make_unique<AlertDialogState>(); }

ui::Future<std::any> showAlertDialog(const ui::BuildContext& context, std::string label, std::string title,
                                     std::string message, std::vector<ui::WidgetRef> actions) {
  auto alert = ui::make<AlertDialog>(
      AlertDialogProps{.title = std::move(title), .message = std::move(message), .actions = std::move(actions)});
  // Passing the label on keeps showMyDialog from deriving one from the class, which would name
  // every alert route "dialog/alert".
  return showMyDialog(std::move(alert), context,
                      {.debugLabel = std::move(label), .height = AlertDialog::kHeight, .width = AlertDialog::kWidth});
}

ui::Future<std::string> showAlertChoice(const ui::BuildContext& context, AlertDialogRequest request) {
  std::vector<ui::WidgetRef> actions;
  for (const AlertButton& button : request.buttons) {
    // The Builder supplies a context inside the dialog, so that the pop starts from there and not
    // from the caller's context. `button` is captured by copy because the request ends with this
    // function, before the dialog is answered.
    actions.push_back(ui::Builder({.builder = [button](ui::BuildContext& inside) {
      ui::BuildContext* at = &inside;
      // The id has to be popped as a std::string: chosenIdOf accepts exactly that type, and a
      // character pointer would count as no choice.
      return ui::make<MyButton>(MyButtonProps{.onPressed = [at, id = button.id] { ui::Navigator::pop(*at, id); },
                                              .active = button.highlighted,
                                              .debugLabel = button.id,
                                              .label = button.label,
                                              .key = ui::ValueKey(button.id)});
    }}));
  }
  return chosenIdOf(
      showAlertDialog(context, request.id, std::move(request.title), std::move(request.message), std::move(actions)));
}

// The first button with the chosen id decides, so ids should be unique within a request. An id
// that matches no button gives false.
ui::Future<bool> alertAnswerOf(ui::Future<std::string> chosen, std::vector<AlertButton> buttons) {
  const std::string id = co_await chosen;
  for (const AlertButton& button : buttons) {
    if (button.id == id) co_return button.answer;
  }
  co_return false;
}

ui::Future<bool> showAlertRequest(const ui::BuildContext& context, AlertDialogRequest request) {
  // The buttons are copied before the request is moved away, as they are needed again after the
  // alert has closed to look up the answer.
  std::vector<AlertButton> buttons = request.buttons;
  return alertAnswerOf(showAlertChoice(context, std::move(request)), std::move(buttons));
}

}  // namespace vellora
