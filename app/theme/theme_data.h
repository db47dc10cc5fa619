// The application's look: the settings a theme carries (base colours, colour scheme, icons,
// controls), typed extensions found by their type, and the toolkit themes that hand a theme and an
// icon theme down the tree (with theme changes animated); popups carry both from their anchor.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "toolkit/base/clock.h"
#include "toolkit/engine/window_state.h"
#include "toolkit/painting/color.h"
#include "toolkit/painting/text_style.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/inherited_theme.h"

namespace vellora {

// A typed object attached to a theme and found by its type; moves with the theme's animation.
class ThemeExtension {
public:
  virtual ~ThemeExtension() = default;
  virtual std::type_index type() const = 0;
  // `other` has the same type.
  virtual std::shared_ptr<const ThemeExtension> lerp(const ThemeExtension& other, double t) const = 0;
};

// Base of an extension type T that has `static T lerp(const T&, const T&, double)`.
template <class T>
class ThemeExtensionOf : public ThemeExtension {
public:
  std::type_index type() const final { return typeid(T); }
  std::shared_ptr<const ThemeExtension> lerp(const ThemeExtension& other, double t) const final {
    return std::make_shared<const T>(T::lerp(static_cast<const T&>(*this), static_cast<const T&>(other), t));
  }
  bool operator==(const ThemeExtensionOf&) const { return true; }  // the values of T decide
};

struct IconThemeData {
  std::optional<ui::Color> color;
  std::optional<double> size;
  std::optional<double> opacity;
  bool operator==(const IconThemeData&) const = default;
};

struct ColorScheme {
  ui::Brightness brightness = ui::Brightness::light;
  ui::Color primary, onPrimary;
  ui::Color secondary, onSecondary;
  ui::Color error, onError;
  ui::Color surface, onSurface;
  ui::Color primaryContainer, onPrimaryContainer;
  ui::Color outline;
  ui::Color background, onBackground;
};

struct TextSelectionThemeData {
  ui::Color cursorColor, selectionColor;
};

struct ButtonThemeData {
  ui::Color textColor;
  double minWidth = 88;
  double height = 36;
};

// Unset colours come from the theme's colour scheme.
struct SliderThemeData {
  double trackHeight = 3;
  std::optional<ui::Color> primaryColor, primaryColorDark, primaryColorLight;
  std::optional<ui::Color> valueIndicatorTextColor;
};

struct PopupMenuThemeData {
  double elevation = 10;
  ui::TextStyle textStyle;
  std::string mouseCursor = "pointer";
};

// The theme of the iOS-style controls.
struct CupertinoThemeData {
  ui::Brightness brightness = ui::Brightness::light;
  ui::Color primaryColor;
};

// Colours of checkboxes, radio buttons and switches in their selected state; unset keeps the
// toolkit's default.
struct ToggleableThemeData {
  std::optional<ui::Color> checkboxFillSelected;
  std::optional<ui::Color> radioFillSelected;
  std::optional<ui::Color> switchThumbSelected;
  std::optional<ui::Color> switchTrackSelected;
};

// The toolkit has one density and one typography, so a theme names neither.
struct ThemeData {
  ui::Brightness brightness = ui::Brightness::light;
  bool useMaterial3 = false;
  ui::Color primaryColor, primaryColorLight, primaryColorDark;
  ui::Color canvasColor, dialogBackgroundColor, cardColor, dividerColor;
  ui::Color unselectedWidgetColor, disabledColor;
  std::optional<ui::Color> focusColor;
  ColorScheme colorScheme;
  TextSelectionThemeData textSelectionTheme;
  IconThemeData iconTheme;
  ButtonThemeData buttonTheme;
  ui::Color floatingActionButtonForeground;
  ui::Duration tooltipWaitDuration = std::chrono::milliseconds(500);
  SliderThemeData sliderTheme;
  ui::Color progressIndicatorColor;
  PopupMenuThemeData popupMenuTheme;
  CupertinoThemeData cupertinoOverrideTheme;
  ToggleableThemeData toggleableTheme;
  std::vector<std::shared_ptr<const ThemeExtension>> extensions;

  template <class T>
  const T* extension() const {
    for (const auto& e : extensions)
      if (e && e->type() == typeid(T)) return static_cast<const T*>(e.get());
    return nullptr;
  }
  // Replaces the extension of the same type, or adds it.
  void setExtension(std::shared_ptr<const ThemeExtension> extension);

  // Colours, sizes and extensions move; everything else switches half way.
  static ThemeData lerp(const ThemeData& a, const ThemeData& b, double t);
};

// The accent-coloured state of checkboxes, radio buttons and selected items: the checkbox fill of
// the selected state, else the colour scheme's secondary colour.
ui::Color toggleableActiveColor(const ThemeData& theme);

class Theme final : public ui::InheritedTheme {
public:
  Theme(std::shared_ptr<const ThemeData> data, ui::WidgetRef child, ui::Key key = {})
      : InheritedTheme(std::move(child), std::move(key)), data(std::move(data)) {}
  const std::shared_ptr<const ThemeData> data;

  // The nearest theme (registers a dependency); the light theme where there is none.
  static const ThemeData& of(ui::BuildContext& context);
  bool updateShouldNotify(const ui::InheritedWidget& old) const override {
    return static_cast<const Theme&>(old).data != data;
  }
  ui::WidgetRef wrap(ui::WidgetRef child) const override { return ui::make<Theme>(data, std::move(child)); }
};

// A theme whose changes move from the old theme to the new one over `duration`.
struct AnimatedThemeProps {
  std::shared_ptr<const ThemeData> data;
  ui::Duration duration = std::chrono::milliseconds(200);
  ui::WidgetRef child;
  ui::Key key;
};
ui::WidgetRef AnimatedTheme(AnimatedThemeProps props);

class IconTheme final : public ui::InheritedTheme {
public:
  IconTheme(IconThemeData data, ui::WidgetRef child, ui::Key key = {})
      : InheritedTheme(std::move(child), std::move(key)), data(data) {}
  const IconThemeData data;

  // The nearest icon theme, else the theme's.
  static IconThemeData of(ui::BuildContext& context);
  bool updateShouldNotify(const ui::InheritedWidget& old) const override {
    return !(static_cast<const IconTheme&>(old).data == data);
  }
  ui::WidgetRef wrap(ui::WidgetRef child) const override { return ui::make<IconTheme>(data, std::move(child)); }
};

}  // namespace vellora
