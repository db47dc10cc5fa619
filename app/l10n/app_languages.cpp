/*
 * Returns a view of one static table that pairs a language's own name with the locale to load for
 * it. The table lasts until the program ends, so the span stays valid. Both Chinese entries have
 * the language code "zh" and differ only in the script, so a choice must be compared by the whole
 * locale.
 */
#include "app/l10n/app_languages.h"

#include <array>

namespace vellora {

// The array's size is written out, so a further entry compiles only once 33 is raised.
std::span<const AppLanguage> appLanguages() {
  // Built once on first use and never changed afterwards.
  static const std::array<AppLanguage, 33> languages{{
      {"English", Locale("en")},
      {"Français", Locale("fr")},
      {"Deutsch", Locale("de")},
      {"Italiano", Locale("it")},
      {"Español", Locale("es")},
      {"Português", Locale("pt")},
      {"Русский", Locale("ru")},
      {"العربية", Locale("ar")},
      {"简体中文", Locale("zh")},
      {"繁體中文", Locale("zh", "Hant")},
      {"日本語", Locale("ja")},
      {"한국어", Locale("ko")},
      {"Nederlands", Locale("nl")},
      {"Polski", Locale("pl")},
      {"Suomi", Locale("fi")},
      {"Türkçe", Locale("tr")},
      {"Bahasa Indonesia", Locale("id")},
      {"Українська", Locale("uk")},
      {"Tiếng Việt", Locale("vi")},
      {"עברית", Locale("he")},
      {"ไทย", Locale("th")},
      {"Svenska", Locale("sv")},
      {"Dansk", Locale("da")},
      {"Ελληνικά", Locale("el")},
      {"Română", Locale("ro")},
      {"Norsk bokmål", Locale("nb")},
      {"Čeština", Locale("cs")},
      {"Bahasa Melayu", Locale("ms")},
      {"Magyar", Locale("hu")},
      {"Hrvatski", Locale("hr")},
      {"Slovenčina", Locale("sk")},
      {"हिन्दी", Locale("hi")},
      {"Català", Locale("ca")},
  }};
  return languages;
}

}  // namespace vellora
