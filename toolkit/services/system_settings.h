// The system's settings that the host passes on to every window: brightness, preferred locales,
// text scale and clock format.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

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
