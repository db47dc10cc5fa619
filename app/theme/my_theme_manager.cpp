/*
 * Builds ThemeData values in layers: base() sets what light and dark have in common, light() and
 * dark() add their colours and a ThemeEx, and overlay() starts from dark() and replaces its
 * extensions, slider and icon settings. The editor colours and the default text style are picked
 * straight from the palette without building a theme. The forms without a parameter ask
 * windowBrightness() and pass the answer on, so a value already handed out does not change when
 * the window's brightness does.
 */
#include "app/theme/my_theme_manager.h"

#include "app/base/app_context.h"
#include "app/theme/colors.h"
#include "app/window/application_window.h"

namespace vellora {
namespace {

using ui::Brightness;

// Checkboxes, radio buttons and switches look the same in every theme.
ToggleableThemeData toggleables() {
  // The track's alpha 0x80 is 128 of 255, so it shows the accent at about half opacity.
  return {.checkboxFillSelected = kAccentColor,
          .radioFillSelected = kAccentColor,
          .switchThumbSelected = kAccentColor,
          .switchTrackSelected = ui::Color(0x803069FE)};
}

// Callers fill in the colours afterwards. A field that neither sets keeps ThemeData's own default,
// as focusColor does in light().
ThemeData base(Brightness brightness) {
  ThemeData t;
  t.brightness = brightness;
  t.useMaterial3 = false;
  t.buttonTheme = {.textColor = kAccentColor, .minWidth = 88, .height = 36};
  t.tooltipWaitDuration = std::chrono::milliseconds(500);
  t.sliderTheme.trackHeight = 3;
  t.progressIndicatorColor = kAccentColor;
  t.cupertinoOverrideTheme = {.brightness = brightness, .primaryColor = kAccentColor};
  t.toggleableTheme = toggleables();
  return t;
}

}  // namespace

// The primary colours here are greys; the accent sits in colorScheme.secondary, which
// toggleableActiveColor() falls back on.
ThemeData MyThemeManager::light() {
  ThemeData t = base(Brightness::light);
  t.primaryColor = Grey::g100;
  t.primaryColorLight = Grey::g50;
  t.primaryColorDark = Grey::g200;
  t.canvasColor = Grey::g50;
  t.dialogBackgroundColor = Grey::g50;
  t.cardColor = Grey::g50;
  t.dividerColor = Grey::g400;
  t.unselectedWidgetColor = Grey::g500;
  t.disabledColor = Grey::g500;
  t.colorScheme = {.brightness = Brightness::light,
                   .primary = Grey::g100,
                   .onPrimary = Grey::g800,
                   .secondary = kAccentColor,
                   .onSecondary = ui::Colors::black,
                   .error = ui::Color(0xFFB00020),
                   .onError = ui::Colors::white,
                   .surface = ui::Colors::white,
                   .onSurface = ui::Colors::black,
                   .primaryContainer = Grey::g200,
                   .onPrimaryContainer = Grey::g700,
                   .outline = Grey::g400,
                   .background = Grey::g300,
                   .onBackground = ui::Colors::black};
  t.textSelectionTheme = {.cursorColor = Grey::g700, .selectionColor = ui::Color(0x666099FE)};
  t.iconTheme = {.color = ui::Color(0xFF5F6368), .size = 18};
  t.floatingActionButtonForeground = ui::Color(0xFF5F6368);
  t.popupMenuTheme = {.elevation = 10, .textStyle = {.fontSize = 13, .color = Translucent::black87}};
  // ThemeData::lerp() pairs extensions by type(), so light and dark both carrying a ThemeEx lets
  // it blend between them instead of switching halfway.
  t.extensions = {std::make_shared<const ThemeEx>(ThemeEx::light())};
  return t;
}

ThemeData MyThemeManager::dark() {
  ThemeData t = base(Brightness::dark);
  t.primaryColor = Grey::g900;
  t.primaryColorLight = Grey::g850;
  t.primaryColorDark = ui::Color(0xFF141414);
  t.canvasColor = Grey::g850;
  t.dialogBackgroundColor = ui::Color(0xFF141414);
  t.cardColor = Grey::g850;
  t.dividerColor = ui::Color(0xFF181818);
  // This is the accent at alpha 0x33, which is 51 / 255 or 20 percent.
  t.unselectedWidgetColor = ui::Color(0x333069FE);
  t.disabledColor = Translucent::white12;
  t.focusColor = kAccentColor;
  t.colorScheme = {.brightness = Brightness::dark,
                   .primary = Grey::g900,
                   .onPrimary = ui::Colors::white,
                   .secondary = kAccentColor,
                   .onSecondary = ui::Colors::black,
                   .error = ui::Color(0xFFB00020),
                   .onError = ui::Colors::white,
                   .surface = Grey::g800,
                   .onSurface = ui::Colors::black,
                   .primaryContainer = ui::Color(0xFF141414),
                   .onPrimaryContainer = Translucent::white60,
                   .outline = Grey::g850,
                   .background = Grey::g800,
                   .onBackground = ui::Colors::black};
  t.textSelectionTheme = {.cursorColor = Translucent::white70, .selectionColor = kAccentColor};
  t.iconTheme = {.color = Translucent::white70, .size = 18};
  t.floatingActionButtonForeground = Translucent::white70;
  t.popupMenuTheme = {.elevation = 10, .textStyle = {.fontSize = 13, .color = Translucent::white70}};
  t.extensions = {std::make_shared<const ThemeEx>(ThemeEx::dark())};
  return t;
}

// The window's brightness decides just the MyOverlayTheme colours and the icon colour. The rest,
// including the brightness field, stays dark even over a light window.
ThemeData MyThemeManager::overlay(Brightness window) {
  const bool light = window == Brightness::light;
  ThemeData t = dark();
  // The assignment replaces the list dark() made, so ThemeEx has to be named again or the overlay
  // would have none.
  t.extensions = {std::make_shared<const ThemeEx>(ThemeEx::dark()),
                  std::make_shared<const MyOverlayTheme>(light ? Grey::g900 : Grey::g800,
                                                         light ? Grey::g800 : Grey::g700)};
  // The right side is built in full before it is assigned, so the track height of 3 from base()
  // can still be read and carried over.
  t.sliderTheme = {.trackHeight = t.sliderTheme.trackHeight,
                   .primaryColor = kAccentColor,
                   .primaryColorDark = ui::Color(0xFF141414),
                   .primaryColorLight = Grey::g850,
                   .valueIndicatorTextColor = ui::Colors::white};
  t.iconTheme = {.color = light ? Grey::g200 : Translucent::white70, .size = 18};
  return t;
}

// These are the greys of colorScheme.background in light() and dark(), written out separately, so
// keeping them equal means changing both places.
ui::Color MyThemeManager::editorBackgroundColor(Brightness window) {
  return window == Brightness::light ? Grey::g300 : Grey::g800;
}

ui::Color MyThemeManager::editorPageBorderColor(Brightness window) {
  return window == Brightness::light ? Grey::g400 : ui::Colors::black;
}

ui::TextStyle MyThemeManager::defaultTextStyle(Brightness window) {
  return {.color = window == Brightness::light ? Grey::g700 : Translucent::white70};
}

ThemeData MyThemeManager::overlay() { return overlay(windowBrightness()); }
ui::Color MyThemeManager::editorBackgroundColor() { return editorBackgroundColor(windowBrightness()); }
ui::Color MyThemeManager::editorPageBorderColor() { return editorPageBorderColor(windowBrightness()); }
ui::TextStyle MyThemeManager::defaultTextStyle() { return defaultTextStyle(windowBrightness()); }

ui::Brightness windowBrightness() {
  AppContext* state = currentAppContext();
  // The tests run left to right, so a null context is not dereferenced and window() is not asked
  // before there is a messenger.
  if (!state || !state->messenger) return Brightness::light;
  return state->window().currentBrightness();
}

}  // namespace vellora
