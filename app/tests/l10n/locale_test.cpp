/*
 * Pins how Locale replaces retired codes, compares and prints its parts, and how parse cuts a tag
 * into language, script and region. The parse table builds its expected values with the
 * constructor, so those rows rely on the constructor behaviour that the earlier tests fix.
 */
#include "app/l10n/locale.h"

#include <gtest/gtest.h>

namespace vellora {
namespace {

TEST(Locale, ReplacesDeprecatedLanguageSubtags) {
  const std::pair<const char*, const char*> cases[] = {
      {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
      // three-letter codes the registry retired
      {"aam", "aas"}, {"tie", "ras"},
      // kept: current codes, and "no", which is not deprecated
      {"en", "en"}, {"nb", "nb"}, {"no", "no"}, {"he", "he"}, {"zh", "zh"},
  };
  for (auto [given, canonical] : cases) EXPECT_EQ(Locale(given).languageCode(), canonical) << given;
}

TEST(Locale, ReplacesDeprecatedRegionSubtags) {
  const std::pair<const char*, const char*> cases[] = {
      {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
      {"TW", "TW"}, {"419", "419"}, {"", ""},
      // split into several countries: no single preferred value, kept
      {"SU", "SU"},
  };
  // The language stays en so that only the region varies; an empty region must stay empty.
  for (auto [given, canonical] : cases) EXPECT_EQ(Locale("en", "", given).countryCode(), canonical) << given;
}

TEST(Locale, KeepsScriptAsGivenAndDoesNotChangeScriptThroughLanguageAliases) {
  EXPECT_EQ(Locale("zh", "Hant").scriptCode(), "Hant");
  // The constructor leaves the script's case alone, yet parsing "ZH-hant-tw" below must equal a
  // locale built with "Hant".
  EXPECT_EQ(Locale("zh", "hant").scriptCode(), "hant");
  // "sh" is a legacy tag for Serbian in Latin script, not a deprecated language subtag
  EXPECT_EQ(Locale("sh").languageCode(), "sh");
  EXPECT_EQ(Locale("sh").scriptCode(), "");
}

TEST(Locale, ComparesCanonicalCodes) {
  EXPECT_EQ(Locale("iw", "", "IL"), Locale("he", "", "IL"));
  EXPECT_EQ(Locale("EN", "", "us"), Locale("en", "", "US"));
  EXPECT_NE(Locale("zh", "Hant"), Locale("zh"));
}

TEST(Locale, TextFormJoinsSubtagsWithUnderscores) {
  EXPECT_EQ(Locale("zh", "Hant", "TW").toString(), "zh_Hant_TW");
  EXPECT_EQ(Locale("es", "", "419").toString(), "es_419");
  EXPECT_EQ(Locale("zh", "Hant").toString(), "zh_Hant");
  // The text is written from the replaced code, so iw prints as he.
  EXPECT_EQ(Locale("iw").toString(), "he");
}

TEST(Locale, ParsesSystemAndLanguageTags) {
  struct Case {
    const char* tag;
    Locale expected;
  };
  // An encoding, a modifier and a private-use part are dropped: "sr_RS@latin" gives sr and RS with
  // no script. "C" gets no special treatment and becomes the language c, and an empty tag equals a
  // default Locale.
  const Case cases[] = {
      {"zh-Hant-TW", Locale("zh", "Hant", "TW")},
      {"ZH-hant-tw", Locale("zh", "Hant", "TW")},
      {"pt_BR", Locale("pt", "", "BR")},
      {"de_DE.UTF-8", Locale("de", "", "DE")},
      {"sr_RS@latin", Locale("sr", "", "RS")},
      {"es-419", Locale("es", "", "419")},
      {"en", Locale("en")},
      {"iw_IL", Locale("he", "", "IL")},
      {"en-US-x-private", Locale("en", "", "US")},
      {"C", Locale("c")},
      {"", Locale()},
  };
  for (const auto& c : cases) EXPECT_EQ(Locale::parse(c.tag), c.expected) << c.tag;
}

}  // namespace
}  // namespace vellora
