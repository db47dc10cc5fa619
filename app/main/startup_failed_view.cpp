#include "app/main/app_view.h"
#include "app/main/startup.h"
#include "app/theme/colors.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/text.h"

#ifndef VELLORA_SUPPORT_EMAIL
#define VELLORA_SUPPORT_EMAIL ""
#endif

namespace vellora {
namespace {

constexpr ui::Color kBlue{0xFF2196F3};
constexpr ui::Color kDarkRed{0xFFB71C1C};
constexpr ui::Color kBlack54{0x8A000000};

std::shared_ptr<const ThemeData> plainLightTheme() {
  ThemeData theme;
  theme.brightness = ui::Brightness::light;
  theme.primaryColor = kBlue;
  theme.canvasColor = Grey::g50;
  theme.colorScheme = {.brightness = ui::Brightness::light,
                       .primary = kBlue,
                       .onPrimary = ui::Colors::white,
                       .secondary = kBlue,
                       .onSecondary = ui::Colors::white,
                       .error = ui::Color(0xFFB00020),
                       .onError = ui::Colors::white,
                       .surface = ui::Colors::white,
                       .onSurface = ui::Colors::black,
                       .background = ui::Colors::white,
                       .onBackground = ui::Colors::black};
  return std::make_shared<const ThemeData>(std::move(theme));
}

}  // namespace

ui::WidgetRef StartupFailedView(std::string error, std::string stackTrace) {
  const std::string details = error + "\n\n" + stackTrace;
  const Locale english("en", "", "US");
  return ui::make<AppView>(AppViewProps{
      .title = "Startup Failed",
      .theme = plainLightTheme(),
      .themeMode = ThemeMode::light,
      .locale = english,
      .supportedLocales = {english},
      .home = [details](ui::BuildContext&) {
        return ui::Container({
            .color = ui::Colors::white,
            .child = ui::DefaultTextStyleScope({
                .style = {.fontSize = 14, .color = kBlack54},
                .child = ui::Center({.child = ui::Column({
                    .mainAxisSize = ui::MainAxisSize::min,
                    .children = {
                        ui::Text(std::string("Error launching Vellora ( contact ") + VELLORA_SUPPORT_EMAIL + " )",
                                 {.style = {.fontSize = 16}}),
                        ui::Flexible({.child = ui::Container({
                                          .padding = ui::EdgeInsets::all(20),
                                          .decoration = ui::BoxDecoration{.color = Grey::g200,
                                                                          .borderRadius = ui::BorderRadius::circular(8)},
                                          .margin = ui::EdgeInsets::all(20),
                                          .child = ui::SingleChildScrollView(
                                              {.child = ui::Text(details, {.style = {.color = kDarkRed}})}),
                                      })}),
                    }})}),
            }),
        });
      }});
}

}  // namespace vellora
