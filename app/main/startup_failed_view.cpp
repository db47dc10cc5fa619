/*
 * Builds the screen shown when the start fails: a fixed light theme, one locale, a headline with
 * the support contact and a scrollable box with the error and its stack trace. Theme, locale and
 * colours are made here from constants, so the view asks nothing of the application state, which
 * may be only half set up at that point. Both texts go through a read-only text field whose state
 * owns the controller.
 */
#include "app/main/app_view.h"
#include "app/main/startup.h"
#include "app/theme/colors.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/text.h"

#ifndef VELLORA_SUPPORT_EMAIL
// Joined to the headline with operator+, so a build has to define it as a string.
#define VELLORA_SUPPORT_EMAIL ""
#endif

namespace vellora {
namespace {

constexpr ui::Color kBlue{0xFF2196F3};
constexpr ui::Color kDarkRed{0xFFB71C1C};
// The top byte is the alpha: 0x8A is 138 of 255, about 54 percent black.
constexpr ui::Color kBlack54{0x8A000000};

// Sets only the fields this screen needs; the others keep the defaults of ThemeData.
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

// Text the user can select and copy (the error, to send to support).
class SelectableText final : public ui::StatefulWidget {
public:
  // In the initialisers the names in parentheses are the parameters, which hide the members of the
  // same name.
  SelectableText(std::string text, ui::TextStyle style, ui::TextAlign align)
      : text(std::move(text)), style(std::move(style)), align(align) {}
  const std::string text;
  const ui::TextStyle style;
  const ui::TextAlign align;
  // Defined further down, because SelectableTextState is not yet a complete type here.
  std::unique_ptr<ui::StateBase> createState() const override;
};

class SelectableTextState final : public ui::State<SelectableText> {
  // The controller is filled once here and afterwards only when the text differs, so a rebuild
  // with the same text leaves it untouched.
  void initState() override { _controller.setText(widget().text); }
  void didUpdateWidget(const SelectableText& old) override {
    if (old.text != widget().text) _controller.setText(widget().text);
  }
  ui::WidgetRef build(ui::BuildContext&) override {
    // The field gets a plain pointer to the controller, which therefore has to live in the state
    // and not in this method. The widget's style is merged over the surrounding default, and no
    // line limit is set, so a long trace is not cut to a number of lines.
    return ui::EditableText({.controller = &_controller,
                             .style = ui::defaultTextStyle().merge(widget().style),
                             .textAlign = widget().align,
                             .maxLines = std::nullopt,
                             .readOnly = true});
  }

  ui::TextEditingController _controller;
};

std::unique_ptr<ui::StateBase> SelectableText::createState() const { return std::make_unique<SelectableTextState>(); }

}  // namespace

ui::WidgetRef StartupFailedView(std::string error, std::string stackTrace) {
  // Joined up front and captured by value, because the home builder can run after this function
  // has returned and its parameters are gone. An error "disk full" gives "disk full", an empty
  // line, then the trace.
  const std::string details = error + "\n\n" + stackTrace;
  // The only supported locale as well as the chosen one, so the screen stays in English whatever
  // the system language is.
  const Locale english("en", "", "US");
  return ui::make<AppView>(AppViewProps{
      .title = "Startup Failed",
      .theme = plainLightTheme(),
      .themeMode = ThemeMode::light,
      .locale = english,
      .supportedLocales = {english},
      .home = [details](ui::BuildContext&) {
        // The column shrinks to its children and is centred. The details box is flexible and
        // scrolls inside, so a long trace is limited to the height left below the headline instead
        // of overflowing the window.
        return ui::Container({
            .color = ui::Colors::white,
            .child = ui::DefaultTextStyleScope({
                .style = {.fontSize = 14, .color = kBlack54},
                .child = ui::Center({.child = ui::Column({
                    .mainAxisSize = ui::MainAxisSize::min,
                    .children = {
                        // In a row, so that the line is only as wide as its text and sits centred.
                        ui::Row({.mainAxisSize = ui::MainAxisSize::min,
                                 .children = {ui::make<SelectableText>(
                                     std::string("Error launching Vellora ( contact ") + VELLORA_SUPPORT_EMAIL + " )",
                                     ui::TextStyle{.fontSize = 16, .color = kBlack54}, ui::TextAlign::center)}}),
                        ui::Flexible({.child = ui::Container({
                                          .padding = ui::EdgeInsets::all(20),
                                          .decoration = ui::BoxDecoration{.color = Grey::g200,
                                                                          .borderRadius = ui::BorderRadius::circular(8)},
                                          .margin = ui::EdgeInsets::all(20),
                                          .child = ui::SingleChildScrollView(
                                              {.child = ui::make<SelectableText>(
                                                   details, ui::TextStyle{.fontSize = 14, .color = kDarkRed},
                                                   ui::TextAlign::start)}),
                                      })}),
                    }})}),
            }),
        });
      }});
}

}  // namespace vellora
