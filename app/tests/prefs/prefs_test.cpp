/*
 * Drives a window's preferences through a fixture and checks both directions: what a stored map
 * reads back as, and which /Config.Update requests a setter makes the fake host receive. Every
 * test calls init first except the one about reading before it, since the author and the stored
 * values come in there. Writes reach the host through message loops, so the tests pump before they
 * look at what arrived.
 */
#include "app/prefs/prefs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/tests/support/window_channel_fixture.h"

namespace vellora {
namespace {

class PrefsTest : public testing::WindowChannelTest {
protected:
  // Pumps first so that writes still queued reach the host. The list covers the whole test so far,
  // not only the requests since the last call.
  std::vector<ui::Json> updates() {
    app.pump();
    return app.host().requestsNamed("/Config.Update");
  }
};

TEST_F(PrefsTest, DefaultsAndTheAuthorFromTheHost) {
  prefs().init("ann", ui::Json::array({1}));  // not a map: all defaults
  EXPECT_TRUE(prefs().initialized());
  EXPECT_EQ(prefs().author(), "ann");
  EXPECT_FALSE(prefs().alwaysShowTabs());
  EXPECT_TRUE(prefs().saveWithoutPrompt());
  EXPECT_TRUE(prefs().startupWithLastWindows());
  EXPECT_FALSE(prefs().openDocumentInNewWindow());
  EXPECT_FALSE(prefs().recordMessages());
  EXPECT_EQ(prefs().themeMode(), ThemeMode::system);
  EXPECT_FALSE(prefs().locale());
  EXPECT_EQ(prefs().viewportZoom(), 1.0);
  EXPECT_EQ(prefs().viewportFittingType(), FittingType::none);
  EXPECT_FALSE(prefs().hasMigratedLegacyV3());
  // Falling back to defaults is a matter of reading: none of them is written to the host.
  EXPECT_TRUE(updates().empty());
}

TEST_F(PrefsTest, AStoredEmptyAuthorStaysEmpty) {
  // A stored empty string counts as a value, so the host's "ann" is used only when the key is
  // absent.
  prefs().init("ann", ui::Json::object({{"author", ""}}));
  EXPECT_EQ(prefs().author(), "");
}

TEST_F(PrefsTest, ReadingBeforeInitFails) {
  EXPECT_THROW(prefs().author(), ui::StateError);
  EXPECT_EQ(prefs().themeMode(), ThemeMode::system);  // reported, not thrown
  EXPECT_EQ(app.crashes().events.size(), 1u);
}

TEST_F(PrefsTest, ViewportZoomRange) {
  prefs().init("", ui::Json::object({{"viewportZoom", 2}}));
  EXPECT_EQ(prefs().viewportZoom(), 2.0);
  // Just below 0.5, just above 3.0, and NaN, which compares false with both bounds and so has to
  // be refused by a check that does not rely on "less than" or "greater than" alone.
  for (double refused : {0.49, 3.01, double(NAN)}) prefs().setViewportZoom(refused);
  EXPECT_TRUE(updates().empty());
  // Both ends of the range are accepted, and each gives one update.
  prefs().setViewportZoom(0.5);
  prefs().setViewportZoom(3.0);
  auto sent = updates();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["value"], ui::Json(3.0));
}

TEST_F(PrefsTest, FittingTypeByExactName) {
  // The capital F keeps this from matching "fitWidth", so the read gives none.
  prefs().init("", ui::Json::object({{"viewportFittingType", "FitWidth"}}));
  EXPECT_EQ(prefs().viewportFittingType(), FittingType::none);
  prefs().setViewportFittingType(FittingType::fitWidth);
  EXPECT_EQ(prefs().viewportFittingType(), FittingType::fitWidth);
  EXPECT_EQ(updates().at(0)["value"], ui::Json("fitWidth"));
}

TEST_F(PrefsTest, ThemeModeNamesAreExact) {
  prefs().init("", ui::Json::object({{"themeMode", "Dark"}}));
  EXPECT_EQ(prefs().themeMode(), ThemeMode::system);
  EXPECT_EQ(prefs().themeMode(), ThemeMode::system);
  EXPECT_EQ(app.crashes().events.size(), 2u);  // one report per read
  prefs().setThemeMode(ThemeMode::dark);
  EXPECT_EQ(prefs().themeMode(), ThemeMode::dark);
}

TEST_F(PrefsTest, Locale) {
  prefs().init("", ui::Json::object({{"locale", ui::Json::object({{"language", "zh"}, {"script", "Hant"}})}}));
  ASSERT_TRUE(prefs().locale());
  EXPECT_EQ(*prefs().locale(), Locale("zh", "Hant"));
  // The old code "iw" is stored as "he", and the map holds only the parts that are set: no script
  // key here.
  prefs().setLocale(Locale::parse("iw-IL"));
  EXPECT_EQ(updates().back()["value"], ui::Json::object({{"language", "he"}, {"country", "IL"}}));
  prefs().storage().set("locale", ui::Json::object({{"language", ""}}));
  EXPECT_FALSE(prefs().locale());
  prefs().setLocale(std::nullopt);
  // Counting pumps, so the update that clears the stored locale is already included.
  const std::size_t count = updates().size();
  prefs().setLocale(std::nullopt);  // nothing stored: nothing sent
  EXPECT_EQ(updates().size(), count);
}

TEST_F(PrefsTest, AlwaysShowTabsNotifierOnlyHearsItsOwnChanges) {
  prefs().init("", ui::Json::object({{"alwaysShowTabs", false}}));
  int prefsHeard = 0, tabsHeard = 0;
  auto a = prefs().listen([&] { ++prefsHeard; });
  auto b = prefs().alwaysShowTabsNotifier().listen([&] { ++tabsHeard; });
  prefs().setAlwaysShowTabs(false);
  EXPECT_EQ(tabsHeard, 0);
  EXPECT_TRUE(updates().empty());
  prefs().setAuthor("bob");
  EXPECT_EQ(prefsHeard, 1);
  EXPECT_EQ(tabsHeard, 0);
  prefs().setAlwaysShowTabs(true);
  EXPECT_EQ(tabsHeard, 1);
  EXPECT_TRUE(prefs().alwaysShowTabsNotifier().value());
  // The notifier has to follow the stored value and not just the setter; otherwise it would still
  // say true here.
  prefs().storage().set("alwaysShowTabs", false);  // through the dictionary directly
  EXPECT_FALSE(prefs().alwaysShowTabsNotifier().value());
}

TEST_F(PrefsTest, MigrationMarker) {
  prefs().init("", ui::Json::object());
  prefs().didMigrateLegacyV3();
  EXPECT_TRUE(prefs().hasMigratedLegacyV3());
  EXPECT_EQ(updates().at(0)["key"], ui::Json("migrateLegacyV3Date"));
}

}  // namespace
}  // namespace vellora
