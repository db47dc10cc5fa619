/*
 * Builds the light and dark colour sets, finds the set a context's theme carries, and blends two
 * sets. Both lookups go through Theme::of, so the calling widget comes to depend on the theme.
 * They differ when the extension is absent: the named colours fall back to a light set, while the
 * overlay colours throw. The two lerp functions are reached through ThemeExtensionOf, which casts
 * both sides to the concrete type and wraps the result.
 */
#include "app/theme/theme_ex.h"

#include "app/theme/colors.h"
#include "toolkit/base/errors.h"

namespace vellora {

// Assigns by hand the names listed in VELLORA_THEME_EX_COLORS; a name added to that list also
// needs a value here and in dark().
ThemeEx ThemeEx::light() {
  ThemeEx e;
  e.textColor = Grey::g700;
  e.titleTextColor = Grey::g800;
  e.disabledTextColor = Grey::g400;
  e.secondaryTextColor = Grey::g600;
  e.tertiaryTextColor = Grey::g500;
  e.hintTextColor = Grey::g400;
  e.fieldColor = ui::Colors::white;
  e.inactiveFieldColor = Grey::g300;
  e.buttonColor = ui::Colors::white;
  e.disabledButtonColor = Grey::g100;
  e.titlebarColor = Grey::g100;
  e.tabbarColor = ui::Color(0xFFE5E5E5);
  e.selectedTabColor = Grey::g100;
  e.hoveredTabColor = Grey::g50;
  e.borderColor = Grey::g300;
  e.fieldBorderColor = Grey::g350;
  e.panelColor = ui::Colors::white;
  e.panelHeaderColor = ui::Colors::white;
  e.panelDividerColor = Grey::g100;
  e.menuHighlightColor = ui::Color(0xFF6099FE);
  e.selectedSidebarTabColor = Grey::g500;
  e.searchHighlightColor = ui::Color(0xFFFFEB3B);
  e.thumbnailColor = ui::Colors::white;
  return e;
}

ThemeEx ThemeEx::dark() {
  ThemeEx e;
  e.textColor = Translucent::white70;
  e.titleTextColor = ui::Colors::white;
  e.disabledTextColor = Translucent::white12;
  e.secondaryTextColor = Translucent::white54;
  e.tertiaryTextColor = Translucent::white38;
  e.hintTextColor = Translucent::white24;
  e.fieldColor = Grey::g800;
  e.inactiveFieldColor = ui::Colors::black;
  e.buttonColor = Grey::g800;
  e.disabledButtonColor = Grey::g850;
  e.titlebarColor = Grey::g900;
  e.tabbarColor = Grey::g850;
  e.selectedTabColor = Grey::g900;
  e.hoveredTabColor = Grey::g800;
  e.borderColor = ui::Color(0xFF262626);
  e.fieldBorderColor = ui::Color(0xFF181818);
  e.panelColor = Grey::g900;
  e.panelHeaderColor = Grey::g850;
  e.panelDividerColor = ui::Color(0xFF101010);
  e.menuHighlightColor = kAccentColor;
  e.selectedSidebarTabColor = Grey::g700;
  e.searchHighlightColor = ui::Color(0xFF2962FF);
  e.thumbnailColor = Translucent::black87;
  return e;
}

const ThemeEx& ThemeEx::of(ui::BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  // The reference points into the theme's extension, so it is good only as long as that theme data
  // lives; copy the set to keep it longer.
  if (const ThemeEx* e = theme.extension<ThemeEx>()) return *e;
  // Only a theme made outside the theme manager lacks the set.
  static const ThemeEx fallback = ThemeEx::light();
  return fallback;
}

ThemeEx ThemeEx::lerp(const ThemeEx& a, const ThemeEx& b, double t) {
  ThemeEx r;
// The list macro expands this into one assignment per colour name, so a colour added to the list
// is blended without a change here.
#define VELLORA_THEME_EX_LERP(name) r.name = ui::Color::lerp(a.name, b.name, t);
  VELLORA_THEME_EX_COLORS(VELLORA_THEME_EX_LERP)
#undef VELLORA_THEME_EX_LERP
  return r;
}

const MyOverlayTheme& MyOverlayTheme::of(ui::BuildContext& context) {
  const MyOverlayTheme* overlay = Theme::of(context).extension<MyOverlayTheme>();
  if (!overlay) throw ui::StateError("MyOverlayTheme.of: the theme has no overlay colours");
  return *overlay;
}

MyOverlayTheme MyOverlayTheme::lerp(const MyOverlayTheme& a, const MyOverlayTheme& b, double t) {
  return MyOverlayTheme(ui::Color::lerp(a.backgroundColor, b.backgroundColor, t),
                        ui::Color::lerp(a.buttonColor, b.buttonColor, t));
}

}  // namespace vellora
