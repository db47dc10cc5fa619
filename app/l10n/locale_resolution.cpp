#include "app/l10n/locale_resolution.h"

#include <stdexcept>
#include <string_view>

#include "app/l10n/app_localizations_languages.h"

namespace vellora {

namespace {

struct Replacement {
  std::string_view from, to;
};
constexpr Replacement kLanguageReplacements[] = {{"no", "nb"}, {"iw", "he"}, {"in", "id"}};
constexpr std::string_view kTraditionalChineseRegions[] = {"TW", "HK", "MO"};

// How closely a supported locale matches a preferred one: 0 not at all, 1 language only,
// 2 language and script or region, 3 all three.
int closeness(const Locale& wanted, const Locale& supported) {
  if (wanted.languageCode() != supported.languageCode()) return 0;
  if (wanted == supported) return 3;
  bool sameScript = !wanted.scriptCode().empty() && wanted.scriptCode() == supported.scriptCode();
  bool sameCountry = !wanted.countryCode().empty() && wanted.countryCode() == supported.countryCode();
  if (sameScript && (supported.countryCode().empty() || sameCountry)) return 2;
  if (sameCountry && (supported.scriptCode().empty() || sameScript)) return 2;
  // A language match that contradicts nothing the preference says: no other script, no other
  // region.
  bool scriptFits = supported.scriptCode().empty();
  bool countryFits = supported.countryCode().empty();
  return scriptFits && countryFits ? 1 : 0;
}

// The best supported locale for one preference, and how close it is.
std::pair<const Locale*, int> bestMatch(const Locale& wanted, std::span<const Locale> supported) {
  const Locale* best = nullptr;
  int bestScore = 0;
  for (const Locale& s : supported) {
    int score = closeness(wanted, s);
    if (score > bestScore) {
      best = &s;
      bestScore = score;
    }
  }
  return {best, bestScore};
}

}  // namespace

std::vector<Locale> appSupportedLocales() {
  std::vector<Locale> out;
  for (const auto& table : appLocalizationsTables()) out.emplace_back(table.language, table.script);
  return out;
}

Locale normalizeAppLocale(const Locale& locale) {
  const std::string& canonical = locale.languageCode();
  std::string_view language = canonical;
  for (const auto& r : kLanguageReplacements)
    if (r.from == canonical) language = r.to;
  std::string_view script = locale.scriptCode();
  if (language == "zh" && script.empty())
    for (auto region : kTraditionalChineseRegions)
      if (locale.countryCode() == region) script = "Hant";
  if (language == canonical && script == locale.scriptCode()) return locale;
  return Locale(language, script, locale.countryCode());
}

Locale basicLocaleListResolution(std::span<const Locale> preferred, std::span<const Locale> supported) {
  if (supported.empty()) throw std::invalid_argument("no supported locales to resolve against");
  for (size_t i = 0; i < preferred.size(); ++i) {
    auto [match, score] = bestMatch(preferred[i], supported);
    if (!match) continue;
    if (score >= 2) return *match;
    // A language-only match gives way to a closer match of the preferences right after it in the
    // same language ("en" followed by "en_GB").
    for (size_t j = i + 1; j < preferred.size() && preferred[j].languageCode() == preferred[i].languageCode(); ++j) {
      auto [closer, closerScore] = bestMatch(preferred[j], supported);
      if (closerScore >= 2) return *closer;
    }
    return *match;
  }
  return supported.front();
}

Locale resolveAppLocale(std::span<const Locale> preferred, std::span<const Locale> supported) {
  std::vector<Locale> list;
  list.reserve(preferred.size() + 1);
  for (const Locale& l : preferred) list.push_back(normalizeAppLocale(l));
  list.emplace_back("en");
  return basicLocaleListResolution(list, supported);
}

}  // namespace vellora
