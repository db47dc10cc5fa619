// The application's look: the light and dark themes with their named colours, the always-dark
// overlay theme of everything floating over the document, the document area's colours handed to
// the engine and the default text style. Built fresh on every call; the window-dependent values
// follow the window's brightness at that moment (light while it is not known).
#pragma once

#include "app/theme/theme_data.h"
#include "app/theme/theme_ex.h"

namespace vellora {

class MyThemeManager {
public:
  static ThemeData light();
  static ThemeData dark();
  static ThemeData overlay();
  static ui::Color editorBackgroundColor();
  static ui::Color editorPageBorderColor();
  static ui::TextStyle defaultTextStyle();

  // The same for a given window brightness (what the getters use).
  static ThemeData overlay(ui::Brightness window);
  static ui::Color editorBackgroundColor(ui::Brightness window);
  static ui::Color editorPageBorderColor(ui::Brightness window);
  static ui::TextStyle defaultTextStyle(ui::Brightness window);
};

// The running instance's window brightness; light while the window is not there or not known.
ui::Brightness windowBrightness();

}  // namespace vellora
