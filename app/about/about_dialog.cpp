/*
 * Collects what the About dialog shows, lays it out and opens it over the application window.
 * showAboutAppDialog() makes the widget, whose default argument calls
 * AboutAppDialogFacts::current(), so the version and maker texts are fixed when the dialog is made
 * and build() only reads them. build() stacks text lines in a column, adds the maker's lines where
 * their texts are not empty, and ends with a button that pops the dialog off the navigator.
 */
#include "app/about/about_dialog.h"

#include "app/base/logger.h"
#include "app/base/string_ex.h"
#include "app/base/url_util.h"
#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/system/system.h"
#include "app/controls/shell_texts.h"
#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"
#include "app/window/application_window.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/pointer_widgets.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

constexpr const char* kProductName = "Vellora";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // replaced again. With "About APP_NAME" the match is at 6, seven characters go in, and the next
  // search starts at 13.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

AboutAppDialogFacts AboutAppDialogFacts::current() {
  AboutAppDialogFacts facts{.version = "",
                            .makerName = VELLORA_MAKER_NAME,
                            .makerWebAddress = VELLORA_MAKER_WEB_ADDRESS,
                            .makerHomePage = VELLORA_MAKER_HOME_PAGE};
  // A failing version lookup leaves the version empty and is logged, so the dialog still opens
  // with its other lines.
  try {
    facts.version = system().appVersion();
  } catch (const std::exception& e) {
    Logger::warn(std::string("[about] no version yet: ") + e.what());
  }
  return facts;
}

ui::WidgetRef AboutAppDialog::build(ui::BuildContext& context) const {
  const ThemeData& theme = Theme::of(context);
  const ThemeEx& colors = ThemeEx::of(context);
  const ui::TextStyle secondary{.fontSize = 13, .color = colors.secondaryTextColor};
  std::vector<ui::WidgetRef> lines{
      ui::Text(replaceAll(shellText(&context, "aboutApp"), "APP_NAME", kProductName),
               {.style = {.fontSize = 15, .fontWeight = ui::FontWeight::w600, .color = colors.titleTextColor}}),
      ui::SizedBox({.height = 24}),
      ui::Text(kProductName, {.style = {.fontSize = 22, .fontWeight = ui::FontWeight::w600, .color = colors.titleTextColor}}),
      ui::SizedBox({.height = 6}),
      ui::Text(facts.version, {.style = secondary, .key = ui::ValueKey(std::string("AboutVersion"))}),
  };
  if (!facts.makerName.empty()) {
    lines.push_back(ui::SizedBox({.height = 20}));
    lines.push_back(ui::Text(facts.makerName, {.style = secondary}));
  }
  if (!facts.makerWebAddress.empty()) {
    // The link shows the web address but opens the home page when one is set. The tap handler
    // takes a copy of the string because this local is gone by the time of a tap.
    const std::string homePage = facts.makerHomePage.empty() ? facts.makerWebAddress : facts.makerHomePage;
    lines.push_back(ui::SizedBox({.height = 6}));
    lines.push_back(ui::MouseRegion({
        .cursor = ui::SystemMouseCursors::click,
        .child = ui::GestureDetector({.onTap = [homePage] { openURL(homePage); },
                                      .child = ui::Text(facts.makerWebAddress,
                                                        {.style = {.fontSize = 13, .color = theme.colorScheme.secondary}}),
                                      .key = ui::ValueKey(std::string("AboutLink"))}),
    }));
  }
  lines.push_back(ui::SizedBox({.height = 24}));
  lines.push_back(ui::make<MyButton>(MyButtonProps{.onPressed = [&context] { ui::Navigator::pop(context, std::any()); },
                                                   .debugLabel = "AboutClose",
                                                   .label = shellText(&context, "close"),
                                                   .width = 100,
                                                   .key = ui::ValueKey(std::string("AboutClose"))}));
  return ui::Center({.child = ui::Padding({.padding = ui::EdgeInsets::fromLTRB(24, 20, 24, 16),
                                           .child = ui::Column({.mainAxisSize = ui::MainAxisSize::min,
                                                                .children = std::move(lines)})})});
}

void showAboutAppDialog() {
  ApplicationWindow& window = win();
  // The dialog is shown in the overlay's context, so the request is dropped while the window is
  // not ready.
  if (!window.isContextReady()) {
    Logger::warn("[about] the window has no view yet");
    return;
  }
  // The result is not awaited: this function does not wait for the dialog to close.
  ui::unawaited(showMyDialog(ui::make<AboutAppDialog>(), window.overlay().context(),
                             {.canAutoFocus = false, .height = AboutAppDialog::kHeight, .width = AboutAppDialog::kWidth}));
}

}  // namespace vellora
