/*
 * Builds a modal alert from a request and turns the way it closes into a string. The route's
 * builder lays out title, message and buttons; pressing a button pops the route with that button's
 * id, and the coroutine waiting on the push reads the id back out of the type-erased result. A
 * result that holds no string, or a window whose context is not ready, gives the empty text, so
 * callers need just one test for "nothing chosen".
 */
#include "app/workspace/workspace_alert.h"

#include <any>

#include "app/controls/my_button.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/window/application_window.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/routes.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

ui::WidgetRef alertPanel(ui::BuildContext& context, const AlertDialogRequest& request) {
  const ThemeData& theme = Theme::of(context);
  const ThemeEx& colors = ThemeEx::of(context);
  std::vector<ui::WidgetRef> buttons;
  // Two buttons A and B become spacer, A, gap, B, which pushes both to the right; three become A,
  // spacer, gap, B, gap, C. Four or more get gaps but no spacer.
  for (std::size_t i = 0; i < request.buttons.size(); ++i) {
    const AlertButton& button = request.buttons[i];
    // With three choices the first stands apart on the left, as a destructive one does.
    if (i == 1 && request.buttons.size() == 3) buttons.push_back(ui::Spacer());
    if (i > 0) buttons.push_back(ui::SizedBox({.width = 12}));
    if (i == 0 && request.buttons.size() < 3) buttons.insert(buttons.begin(), ui::Spacer());
    // The id is copied into the callback, since `button` refers into the request and the press
    // comes long after this loop. The width goes by the label's size(), not its drawn width: 10
    // gets 100, 11 gets 160.
    buttons.push_back(ui::make<MyButton>(MyButtonProps{.onPressed = [&context, id = button.id] { ui::Navigator::pop(context, id); },
                                                       .active = button.highlighted,
                                                       .debugLabel = button.id,
                                                       .height = 40,
                                                       .label = button.label,
                                                       .outerMargin = {},
                                                       .width = button.label.size() > 10 ? 160.0 : 100.0,
                                                       .key = ui::ValueKey(button.id)}));
  }
  return ui::Center({.child = ui::Container(
                         {.padding = ui::EdgeInsets::all(24),
                          .decoration = ui::BoxDecoration{.color = theme.dialogBackgroundColor,
                                                          .borderRadius = ui::BorderRadius::circular(8)},
                          .width = 440,
                          .child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                                               .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                               .children = {
                                                   ui::Text(request.title, {.style = {.fontSize = 15,
                                                                                      .fontWeight = ui::FontWeight::w600,
                                                                                      .color = colors.titleTextColor}}),
                                                   ui::SizedBox({.height = 12}),
                                                   ui::Text(request.message, {.style = {.fontSize = 13,
                                                                                        .color = colors.secondaryTextColor}}),
                                                   ui::SizedBox({.height = 24}),
                                                   ui::Row({.children = std::move(buttons)}),
                                               }})})});
}

// The future is taken by value so that it lives in the coroutine frame while suspended. The
// pointer form of any_cast gives null instead of throwing, so an empty result or one of another
// type falls through to the empty text.
ui::Future<std::string> awaitChoice(ui::Future<std::any> result) {
  const std::any chosen = co_await result;
  if (const auto* id = std::any_cast<std::string>(&chosen)) co_return *id;
  co_return std::string();
}

}  // namespace

ui::Future<std::string> showWorkspaceAlert(AlertDialogRequest request) {
  if (!win().isContextReady()) return ui::Future<std::string>::value(std::string());
  // The builder keeps its own copy of the request because it runs after this function has
  // returned.
  ui::DialogRouteProps props{.builder = [request](ui::BuildContext& context) { return alertPanel(context, request); },
                              .settings = {.name = request.id}};
  return awaitChoice(win().navigator().push(std::make_shared<ui::DialogRoute>(std::move(props))));
}

}  // namespace vellora
