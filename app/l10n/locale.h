// A language, optional script and optional region, as the system or the user names them. Language
// and region read in canonical form: deprecated subtags are replaced by their preferred values
// ("iw" -> "he", "in" -> "id", "BU" -> "MM"); the script stays as given.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "toolkit/services/system_settings.h"

namespace vellora {

class Locale {
public:
  Locale() = default;
  explicit Locale(std::string_view language, std::string_view script = {}, std::string_view country = {});

  // Reads "zh-Hant-TW", "pt_BR", "de_DE.UTF-8" or "sr_RS@latin" (encoding and modifier are
  // dropped); subtags in BCP 47 case, so "ZH-hant-tw" reads as zh, Hant, TW.
  static Locale parse(std::string_view tag);

  const std::string& languageCode() const { return _language; }
  // Empty when the locale has none.
  const std::string& scriptCode() const { return _script; }
  const std::string& countryCode() const { return _country; }

  // "zh_Hant_TW", "en", "es_419".
  std::string toString() const;

  bool operator==(const Locale&) const = default;

private:
  std::string _language;
  std::string _script;
  std::string _country;
};

std::ostream& operator<<(std::ostream& out, const Locale& locale);

// The same locale as the toolkit and the host name it.
ui::Locale toUiLocale(const Locale& locale);
Locale fromUiLocale(const ui::Locale& locale);

// The preferred value of a deprecated language or region subtag, or the subtag itself.
std::string preferredLanguageSubtag(std::string_view language);
std::string preferredRegionSubtag(std::string_view region);

}  // namespace vellora
