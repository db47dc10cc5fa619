/*
 * Checks how a locale turns into a table of translated texts. The lookup picks the table by
 * language and throws for a language that has none; the delegate offers the same lookup as a
 * future that is complete at once, holding either the table or that error. A scope then hands the
 * loaded table out by type. The list behind the language menu is run through the same lookup. A
 * warning sink given to the lookup or to the delegate ends up in the table, which reports missing
 * keys to it.
 */
#include "app/l10n/app_localizations_delegate.h"

#include <gtest/gtest.h>

#include <set>

#include "app/l10n/app_languages.h"
#include "app/l10n/app_localizations_languages.h"
#include "app/l10n/locale_resolution.h"
#include "toolkit/base/event_loop.h"

namespace vellora {
namespace {

// Locale takes language, script and country in that order. The cast checks the concrete class,
// since a different table could claim the same locale name.
TEST(LookupAppLocalizations, CreatesTheLanguagesTableIgnoringRegionAndOtherScripts) {
  for (const Locale& locale : {Locale("en"), Locale("en", "", "US"), Locale("en", "Latn", "GB")}) {
    auto table = lookupAppLocalizations(locale);
    ASSERT_NE(dynamic_cast<AppLocalizationsEn*>(table.get()), nullptr) << locale.toString();
    EXPECT_EQ(table->localeName(), "en");
  }
}

TEST(LookupAppLocalizations, CreatesANewTableEachCall) {
  auto a = lookupAppLocalizations(Locale("en"));
  auto b = lookupAppLocalizations(Locale("en"));
  EXPECT_NE(a.get(), b.get());
  // Makes `a` build its key map. The count of `b` staying at 0 shows that the two share neither an
  // instance nor the map.
  a->getString("home");
  EXPECT_EQ(b->keyMapBuilds(), 0);
}

TEST(LookupAppLocalizations, FailsForALanguageWithoutATable) {
  try {
    lookupAppLocalizations(Locale("is", "", "IS"));
    FAIL() << "no error";
  } catch (const UnsupportedLocaleError& e) {
    // Just the start of the message and the word "generator" are fixed, so the advice between them
    // can be reworded freely. The locale is written with an underscore and without its empty
    // script.
    const std::string prefix = "AppLocalizations.delegate failed to load unsupported locale \"is_IS\". ";
    EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix);
    EXPECT_NE(std::string(e.what()).find("generator"), std::string::npos);
  }
}

TEST(LookupAppLocalizations, PassesTheWarningSinkToTheTable) {
  // Declared before the table, because the table keeps a callback that writes to it.
  std::string seen;
  auto table = lookupAppLocalizations(Locale("en"), [&](std::string_view tag, std::string_view message) {
    seen = std::string(tag) + "|" + std::string(message);
  });
  table->getString("x");
  EXPECT_EQ(seen, "AppLocalizationsEn|[Localization] Not found: x");
}

TEST(AppLocalizationsDelegate, SupportsALanguageWhateverItsScriptAndRegion) {
  AppLocalizationsDelegate delegate;
  EXPECT_TRUE(delegate.isSupported(Locale("en")));
  // A script and region that do not fit English are still accepted: the language code alone
  // decides.
  EXPECT_TRUE(delegate.isSupported(Locale("en", "Cyrl", "RU")));
  EXPECT_FALSE(delegate.isSupported(Locale("is")));
  EXPECT_FALSE(delegate.isSupported(Locale("")));
  for (const Locale& l : appSupportedLocales()) EXPECT_TRUE(delegate.isSupported(l)) << l.toString();
  // A newly made delegate gives no reason to load the texts again.
  EXPECT_FALSE(delegate.shouldReload(AppLocalizationsDelegate()));
}

TEST(AppLocalizationsDelegate, LoadsWithoutWaiting) {
  // The loop is not run until the end of the test, so a completed future proves that `load` needed
  // no turn of the loop.
  auto loop = ui::EventLoop::createVirtual();
  ui::EventLoop::Scope scope(*loop);
  std::vector<std::string> warnings;
  AppLocalizationsDelegate delegate([&](std::string_view, std::string_view m) { warnings.emplace_back(m); });
  auto loaded = delegate.load(Locale("en", "", "AU"));
  ASSERT_TRUE(loaded.isCompleted());
  std::shared_ptr<const AppLocalizations> table = loaded.get();
  EXPECT_EQ(table->localeName(), "en");
  EXPECT_EQ(table->getString("file"), "File");
  table->getString("missing");
  EXPECT_EQ(warnings, std::vector<std::string>{"[Localization] Not found: missing"});

  // A language without a table does not make `load` throw: the error is stored in the future and
  // comes out at `get()`.
  auto failed = delegate.load(Locale("is"));
  ASSERT_TRUE(failed.isCompleted());
  EXPECT_TRUE(failed.hasError());
  EXPECT_THROW(failed.get(), UnsupportedLocaleError);
  loop->runUntilIdle();
}

class FakeScope : public LocalizationsLookup {
public:
  // Typed as the base class on purpose. The pointer travels as `const void*` and is read back as
  // AppLocalizations, so the conversion from the concrete table must happen at the assignment,
  // before the type is lost.
  const AppLocalizations* table = nullptr;
  const void* localizationsOf(std::type_index type) const override {
    return type == std::type_index(typeid(AppLocalizations)) ? table : nullptr;
  }
};

TEST(AppLocalizationsOf, GivesTheScopesTableOrNone) {
  FakeScope scope;
  EXPECT_EQ(AppLocalizations::of(scope), nullptr);
  AppLocalizationsEn en;
  scope.table = &en;
  EXPECT_EQ(AppLocalizations::of(scope), &en);
}

TEST(AppLanguages, ListsTheThirtyThreeLanguagesInMenuOrder) {
  const auto languages = appLanguages();
  // Fatal, because fixed indices up to 32 are read below.
  ASSERT_EQ(languages.size(), 33u);
  EXPECT_EQ(languages[0].name, "English");
  EXPECT_EQ(languages[0].locale, Locale("en"));
  EXPECT_EQ(languages[1].name, "Fran\u00e7ais");
  EXPECT_EQ(languages[7].name, "\u0627\u0644\u0639\u0631\u0628\u064a\u0629");
  EXPECT_EQ(languages[8].locale, Locale("zh"));
  EXPECT_EQ(languages[9].name, "\u7e41\u9ad4\u4e2d\u6587");
  // Shares its language with the entry before it; the script is all that tells the two apart.
  EXPECT_EQ(languages[9].locale, Locale("zh", "Hant"));
  EXPECT_EQ(languages[25].name, "Norsk bokm\u00e5l");
  EXPECT_EQ(languages[31].name, "\u0939\u093f\u0928\u094d\u0926\u0940");
  EXPECT_EQ(languages[32].name, "Catal\u00e0");
  std::set<std::string> locales;
  for (const auto& l : languages) {
    EXPECT_EQ(l.locale.countryCode(), "") << l.name;
    // The set holds the whole locale text, so "zh" and "zh_Hant" count as different while a
    // repeated locale fails.
    EXPECT_TRUE(locales.insert(l.locale.toString()).second) << l.name;
  }
}

// The tab menu's "Show in Folder" names no other system's file manager: every table says it in
// its own words, as the document menu's entry does.
TEST(AppLanguages, ShowTheTabsFileInTheirOwnWordsForAFolder) {
  for (const auto& language : appLanguages()) {
    const auto table = lookupAppLocalizations(language.locale);
    const std::string_view text = table->showFileInFinder();
    // Equality alone would pass if both texts named the Finder, hence the search for the word as
    // well.
    EXPECT_EQ(text, table->documentShowInFolder()) << language.name;
    EXPECT_EQ(text.find("Finder"), std::string_view::npos) << language.name << ": " << text;
  }
}

}  // namespace
}  // namespace vellora
