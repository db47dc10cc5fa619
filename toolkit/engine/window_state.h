// What the host tells a module instance about its window and the system: size and pixel ratio,
// lifecycle, brightness, preferred locales and text scale.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct WindowMetrics {
  double width = 0;  // logical units
  double height = 0;
  double devicePixelRatio = 1;

  int pixelWidth() const;
  int pixelHeight() const;
  bool isEmpty() const { return pixelWidth() <= 0 || pixelHeight() <= 0; }
  bool operator==(const WindowMetrics&) const = default;
};

enum class AppLifecycleState { detached, resumed, inactive, hidden, paused };

// "resumed", "inactive", ...: the texts of the lifecycle channel.
std::string_view lifecycleStateName(AppLifecycleState state);
std::optional<AppLifecycleState> parseLifecycleState(std::string_view name);

enum class Brightness { light, dark };

struct Locale {
  std::string languageCode;
  std::string scriptCode;   // empty when none
  std::string countryCode;  // empty when none

  // "zh-Hant-TW", "de-DE", "en".
  std::string toLanguageTag() const;
  // Reads a language tag or a POSIX locale name ("de_DE.UTF-8@euro"); deprecated language codes
  // are replaced by their current ones ("iw" -> "he"). Nothing for "C", "POSIX" or junk.
  static std::optional<Locale> parse(std::string_view text);
  bool operator==(const Locale&) const = default;
};

struct SystemSettings {
  double textScaleFactor = 1;
  Brightness platformBrightness = Brightness::light;
  bool alwaysUse24HourFormat = true;
  bool operator==(const SystemSettings&) const = default;
};

}  // namespace ui
