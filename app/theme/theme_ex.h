// The application's own named colours, one set per brightness, attached to every theme; and the
// colours of the surfaces that float over the document.
#pragma once

#include "app/theme/theme_data.h"

namespace vellora {

#define VELLORA_THEME_EX_COLORS(X) \
  X(textColor)                     \
  X(titleTextColor)                \
  X(disabledTextColor)             \
  X(secondaryTextColor)            \
  X(tertiaryTextColor)             \
  X(hintTextColor)                 \
  X(fieldColor)                    \
  X(inactiveFieldColor)            \
  X(buttonColor)                   \
  X(disabledButtonColor)           \
  X(titlebarColor)                 \
  X(tabbarColor)                   \
  X(selectedTabColor)              \
  X(hoveredTabColor)               \
  X(borderColor)                   \
  X(fieldBorderColor)              \
  X(panelColor)                    \
  X(panelHeaderColor)              \
  X(panelDividerColor)             \
  X(menuHighlightColor)            \
  X(selectedSidebarTabColor)       \
  X(searchHighlightColor)          \
  X(thumbnailColor)

class ThemeEx final : public ThemeExtensionOf<ThemeEx> {
public:
#define VELLORA_THEME_EX_FIELD(name) ui::Color name;
  VELLORA_THEME_EX_COLORS(VELLORA_THEME_EX_FIELD)
#undef VELLORA_THEME_EX_FIELD

  static ThemeEx light();
  static ThemeEx dark();

  // The context theme's set; every theme of the application carries one (the light set else).
  static const ThemeEx& of(ui::BuildContext& context);
  static ThemeEx lerp(const ThemeEx& a, const ThemeEx& b, double t);
  bool operator==(const ThemeEx&) const = default;
};

// The surfaces over the document: the background of floating bars and mode bars, and of the mode
// bar's off button.
class MyOverlayTheme final : public ThemeExtensionOf<MyOverlayTheme> {
public:
  MyOverlayTheme(ui::Color backgroundColor, ui::Color buttonColor)
      : backgroundColor(backgroundColor), buttonColor(buttonColor) {}
  ui::Color backgroundColor;
  ui::Color buttonColor;

  // Throws StateError when the context's theme has none (only the overlay theme carries one).
  static const MyOverlayTheme& of(ui::BuildContext& context);
  static MyOverlayTheme lerp(const MyOverlayTheme& a, const MyOverlayTheme& b, double t);
  bool operator==(const MyOverlayTheme&) const = default;
};

}  // namespace vellora
