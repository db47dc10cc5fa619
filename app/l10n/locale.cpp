#include "app/l10n/locale.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>
#include <vector>

#include <unicode/ures.h>

namespace vellora {

namespace {

struct BundleCloser {
  void operator()(UResourceBundle* b) const { ures_close(b); }
};
using Bundle = std::unique_ptr<UResourceBundle, BundleCloser>;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool allOf(std::string_view s, int (*pred)(int)) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [pred](char c) { return pred(static_cast<unsigned char>(c)) != 0; });
}

std::string utf8(const UChar* s, int32_t length) {
  std::string out;
  for (int32_t i = 0; i < length; ++i) {
    if (s[i] > 0x7f) return {};  // subtags are ASCII; anything else is not a replacement we take
    out += static_cast<char>(s[i]);
  }
  return out;
}

// CLDR's alias data (shipped with ICU) carries the IANA registry's deprecated subtags with their
// preferred values, marked "deprecated"; other alias reasons (macrolanguages, legacy tags,
// overlong codes) are not replacements the locale type makes.
std::string deprecatedReplacement(const char* kind, const std::string& code) {
  UErrorCode status = U_ZERO_ERROR;
  Bundle metadata(ures_openDirect(nullptr, "metadata", &status));
  Bundle alias(ures_getByKey(metadata.get(), "alias", nullptr, &status));
  Bundle table(ures_getByKey(alias.get(), kind, nullptr, &status));
  Bundle entry(ures_getByKey(table.get(), code.c_str(), nullptr, &status));
  if (U_FAILURE(status)) return {};
  int32_t length = 0;
  const UChar* reason = ures_getStringByKey(entry.get(), "reason", &length, &status);
  if (U_FAILURE(status) || utf8(reason, length) != "deprecated") return {};
  const UChar* replacement = ures_getStringByKey(entry.get(), "replacement", &length, &status);
  if (U_FAILURE(status)) return {};
  return utf8(replacement, length);
}

}  // namespace

std::string preferredLanguageSubtag(std::string_view language) {
  std::string code = lower(language);
  if ((code.size() != 2 && code.size() != 3) || !allOf(code, &isalpha)) return code;
  std::string replacement = deprecatedReplacement("language", code);
  // Only a plain language subtag replaces a language; "sh" -> "sr_Latn" and the like would change
  // the script as well.
  if (replacement.size() < 2 || replacement.size() > 3 || !allOf(replacement, &isalpha)) return code;
  return replacement;
}

std::string preferredRegionSubtag(std::string_view region) {
  std::string code = upper(region);
  bool alpha = code.size() == 2 && allOf(code, &isalpha);
  bool numeric = code.size() == 3 && allOf(code, &isdigit);
  if (!alpha && !numeric) return code;
  std::string replacement = deprecatedReplacement("territory", code);
  // A region split into several ("SU" -> "RU AM AZ ...") has no single preferred value.
  bool single = (replacement.size() == 2 && allOf(replacement, &isalpha)) ||
                (replacement.size() == 3 && allOf(replacement, &isdigit));
  return single ? replacement : code;
}

Locale::Locale(std::string_view language, std::string_view script, std::string_view country)
    : _language(preferredLanguageSubtag(language)), _script(script), _country(preferredRegionSubtag(country)) {}

Locale Locale::parse(std::string_view tag) {
  tag = tag.substr(0, tag.find_first_of(".@"));
  std::vector<std::string_view> parts;
  while (!tag.empty()) {
    size_t sep = tag.find_first_of("-_");
    parts.push_back(tag.substr(0, sep));
    tag = sep == std::string_view::npos ? std::string_view() : tag.substr(sep + 1);
  }
  if (parts.empty()) return Locale();
  std::string script, country;
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string_view p = parts[i];
    if (script.empty() && country.empty() && p.size() == 4 && allOf(p, &isalpha)) {
      script = lower(p);
      script[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(script[0])));
    } else if (country.empty() && ((p.size() == 2 && allOf(p, &isalpha)) || (p.size() == 3 && allOf(p, &isdigit)))) {
      country = std::string(p);
    } else {
      break;  // variants and extensions play no part in choosing a language
    }
  }
  return Locale(parts[0], script, country);
}

std::string Locale::toString() const {
  std::string out = _language;
  if (!_script.empty()) out += "_" + _script;
  if (!_country.empty()) out += "_" + _country;
  return out;
}

std::ostream& operator<<(std::ostream& out, const Locale& locale) { return out << locale.toString(); }

ui::Locale toUiLocale(const Locale& locale) {
  return {.languageCode = locale.languageCode(), .scriptCode = locale.scriptCode(), .countryCode = locale.countryCode()};
}

Locale fromUiLocale(const ui::Locale& locale) { return Locale(locale.languageCode, locale.scriptCode, locale.countryCode); }

}  // namespace vellora
