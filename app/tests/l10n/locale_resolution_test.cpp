#include "app/l10n/locale_resolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vellora {
namespace {

std::vector<Locale> parseAll(std::initializer_list<const char*> tags) {
  std::vector<Locale> out;
  for (const char* t : tags) out.push_back(Locale::parse(t));
  return out;
}

TEST(AppSupportedLocales, AreTheTablesLanguagesThenTraditionalChinese) {
  auto supported = appSupportedLocales();
  ASSERT_FALSE(supported.empty());
  // English is the template table and always there.
  EXPECT_NE(std::find(supported.begin(), supported.end(), Locale("en")), supported.end());
  bool seenScript = false;
  for (size_t i = 0; i < supported.size(); ++i) {
    EXPECT_EQ(supported[i].countryCode(), "");
    if (!supported[i].scriptCode().empty()) {
      seenScript = true;
    } else {
      EXPECT_FALSE(seenScript) << "language-only locales come first";
    }
    if (i > 0 && supported[i].scriptCode().empty()) {
      EXPECT_LT(supported[i - 1].languageCode(), supported[i].languageCode());
    }
  }
}

// The 33 locales the root view declares once every language has its table.
std::vector<Locale> allAppLocales() {
  std::vector<Locale> out;
  for (const char* code : {"ar", "ca", "cs", "da", "de", "el", "en", "es", "fi", "fr", "he", "hi", "hr", "hu", "id", "it",
                           "ja", "ko", "ms", "nb", "nl", "pl", "pt", "ro", "ru", "sk", "sv", "th", "tr", "uk", "vi", "zh"})
    out.emplace_back(code);
  out.emplace_back("zh", "Hant");
  return out;
}

TEST(ResolveAppLocale, ChoosesByTheSystemsPreferredLanguages) {
  struct Case {
    std::vector<Locale> preferred;
    Locale expected;
  };
  const Case cases[] = {
      // Chinese: Traditional by region when no script is given; a script given wins over the region
      {parseAll({"zh_TW"}), Locale("zh", "Hant")},
      {parseAll({"zh_HK"}), Locale("zh", "Hant")},
      {parseAll({"zh_MO"}), Locale("zh", "Hant")},
      {parseAll({"zh-Hant"}), Locale("zh", "Hant")},
      {parseAll({"zh-Hant-TW"}), Locale("zh", "Hant")},
      {parseAll({"zh_CN"}), Locale("zh")},
      {parseAll({"zh_SG"}), Locale("zh")},
      {parseAll({"zh"}), Locale("zh")},
      {parseAll({"zh-Hans-TW"}), Locale("zh")},
      {parseAll({"zh-Hans"}), Locale("zh")},
      // the application's own replacements and the deprecated codes
      {parseAll({"no"}), Locale("nb")},
      {parseAll({"no_NO"}), Locale("nb")},
      {parseAll({"nb_NO"}), Locale("nb")},
      {parseAll({"iw_IL"}), Locale("he")},
      {parseAll({"in_ID"}), Locale("id")},
      {parseAll({"mo"}), Locale("ro")},
      // regions no supported locale has are ignored
      {parseAll({"pt_BR"}), Locale("pt")},
      {parseAll({"es-419"}), Locale("es")},
      {parseAll({"en_GB"}), Locale("en")},
      {parseAll({"sr-Latn-RS"}), Locale("en")},
      // the first supported language of the list wins
      {parseAll({"is", "de_AT", "fr"}), Locale("de")},
      {parseAll({"fr_CA", "en_US"}), Locale("fr")},
      {parseAll({"nn", "zh_HK", "ja"}), Locale("zh", "Hant")},
      // nothing supported, or nothing at all: English
      {parseAll({"is", "nn"}), Locale("en")},
      {{}, Locale("en")},
  };
  const auto supported = allAppLocales();
  for (const auto& c : cases) {
    std::string list;
    for (const auto& l : c.preferred) list += l.toString() + " ";
    EXPECT_EQ(resolveAppLocale(c.preferred, supported), c.expected) << list;
  }
}

TEST(ResolveAppLocale, ResolvesTheUsersChoiceTheSameWay) {
  const auto supported = allAppLocales();
  const Locale one[] = {Locale("zh", "Hant")};
  EXPECT_EQ(resolveAppLocale(one, supported), Locale("zh", "Hant"));
  const Locale nb[] = {Locale("nb")};
  EXPECT_EQ(resolveAppLocale(nb, supported), Locale("nb"));
}

TEST(ResolveAppLocale, FallsBackToEnglishAmongTheTablesThatExist) {
  // Whatever tables exist, English is one of them and ends every list.
  const auto supported = appSupportedLocales();
  const Locale unknown[] = {Locale("is"), Locale("nn")};
  EXPECT_EQ(resolveAppLocale(unknown, supported), Locale("en"));
}

TEST(NormalizeAppLocale, LeavesALocaleThatNeedsNothingAsItIs) {
  for (const Locale& l : {Locale("en", "", "US"), Locale("nb"), Locale("zh", "Hans", "TW"), Locale("zh", "", "CN"),
                          Locale("zh"), Locale("he", "", "IL")})
    EXPECT_EQ(normalizeAppLocale(l), l) << l.toString();
}

TEST(NormalizeAppLocale, ReplacesLanguageAndAddsTheTraditionalScript) {
  EXPECT_EQ(normalizeAppLocale(Locale("zh", "", "TW")), Locale("zh", "Hant", "TW"));
  EXPECT_EQ(normalizeAppLocale(Locale("zh", "", "HK")), Locale("zh", "Hant", "HK"));
  EXPECT_EQ(normalizeAppLocale(Locale("no", "", "NO")), Locale("nb", "", "NO"));
  EXPECT_EQ(normalizeAppLocale(Locale("no")), Locale("nb"));
  EXPECT_EQ(normalizeAppLocale(Locale("in", "", "ID")), Locale("id", "", "ID"));
}

TEST(BasicLocaleListResolution, PrefersCloserMatchesOfTheSameLanguageThatFollow) {
  const std::vector<Locale> supported = {Locale("en"), Locale("en", "", "GB"), Locale("fr"), Locale("zh", "Hant")};
  EXPECT_EQ(basicLocaleListResolution(parseAll({"en_US", "en_GB"}), supported), Locale("en", "", "GB"));
  EXPECT_EQ(basicLocaleListResolution(parseAll({"en_US", "fr", "en_GB"}), supported), Locale("en"));
  // an exact match needs no look-ahead
  EXPECT_EQ(basicLocaleListResolution(parseAll({"en", "en_GB"}), supported), Locale("en"));
  EXPECT_EQ(basicLocaleListResolution(parseAll({"en_GB"}), supported), Locale("en", "", "GB"));
  EXPECT_EQ(basicLocaleListResolution(parseAll({"en_AU"}), supported), Locale("en"));
  // a supported locale with another script is no match for the language alone
  EXPECT_EQ(basicLocaleListResolution(parseAll({"zh", "fr"}), supported), Locale("fr"));
  // nothing matches: the first supported locale
  EXPECT_EQ(basicLocaleListResolution(parseAll({"de"}), supported), Locale("en"));
  EXPECT_THROW(basicLocaleListResolution(parseAll({"de"}), {}), std::invalid_argument);
}

}  // namespace
}  // namespace vellora
