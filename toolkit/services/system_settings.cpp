/*
 * Converts locale names to and from Locale values. parse cuts off the POSIX suffix, splits the
 * rest at - or _, checks the language and then sorts the remaining parts by length and character
 * class, so "zh_hant_tw" becomes zh, Hant and TW, which toLanguageTag joins as "zh-Hant-TW".
 */
#include "toolkit/services/system_settings.h"

#include <array>
#include <cctype>
#include <utility>

namespace ui {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kDeprecatedLanguages{{
    {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
}};

// The unsigned char loop variable matters: the cctype tests are undefined for negative values
// other than EOF. An empty string passes, so callers check the length too.
bool subtagAllOf(std::string_view s, int (*pred)(int)) {
  for (unsigned char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

std::string subtagLower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string subtagUpper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string Locale::toLanguageTag() const {
  std::string tag = languageCode;
  if (!scriptCode.empty()) tag += "-" + scriptCode;
  if (!countryCode.empty()) tag += "-" + countryCode;
  return tag;
}

std::optional<Locale> Locale::parse(std::string_view text) {
  // POSIX names carry an encoding and a modifier after the territory: drop both.
  text = text.substr(0, text.find_first_of(".@"));
  if (text.empty() || text == "C" || text == "POSIX") return std::nullopt;
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    const auto cut = text.find_first_of("-_");
    // A doubled separator gives an empty part, which matches no rule after the language.
    parts.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  // The text was not empty, so the loop stored at least one part.
  const auto lang = parts[0];
  if (lang.size() < 2 || lang.size() > 3 || !subtagAllOf(lang, std::isalpha)) return std::nullopt;
  Locale locale;
  locale.languageCode = subtagLower(lang);
  for (const auto& [old, current] : kDeprecatedLanguages) {
    if (locale.languageCode == old) locale.languageCode = current;
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const auto part = parts[i];
    // A script counts only before the country, and the first match of each kind wins; "es-419"
    // takes its country from the three-digit form.
    if (part.size() == 4 && locale.scriptCode.empty() && locale.countryCode.empty() && subtagAllOf(part, std::isalpha)) {
      locale.scriptCode = subtagUpper(part.substr(0, 1)) + subtagLower(part.substr(1));
    } else if (((part.size() == 2 && subtagAllOf(part, std::isalpha)) || (part.size() == 3 && subtagAllOf(part, std::isdigit))) &&
               locale.countryCode.empty()) {
      locale.countryCode = subtagUpper(part);
    }
    // Variants and extensions are not kept.
  }
  return locale;
}

}  // namespace ui
