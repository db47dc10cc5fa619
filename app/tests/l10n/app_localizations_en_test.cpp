/*
 * Pins down the English texts as the program reads them: through one accessor per key, by key name
 * through a map built on first use, and through methods that insert arguments. Walking the list of
 * plain keys ties the first two together, since both ways must give the same text. Keys that are
 * not found give an empty text and a warning, which goes to the sink passed at construction or,
 * without one, to standard error. Most tests share a fixture that collects these warnings.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/l10n/app_localizations_languages.h"

namespace vellora {
namespace {

// Owns its strings because the sink receives views, which need not outlive the call.
struct Warning {
  std::string tag, message;
};

class EnglishTable : public ::testing::Test {
protected:
  // Has to stay above `en`: the table's sink writes here, and members are destroyed in reverse
  // order, so the list outlives the table.
  std::vector<Warning> warnings;
  AppLocalizationsEn en{[this](std::string_view tag, std::string_view message) {
    warnings.push_back({std::string(tag), std::string(message)});
  }};
};

TEST_F(EnglishTable, HasTheEnglishLocaleAndClassName) {
  EXPECT_EQ(en.localeName(), "en");
  EXPECT_EQ(en.className(), "AppLocalizationsEn");
}

TEST_F(EnglishTable, GivesEveryPlainKeyThroughItsAccessorAndByName) {
  const auto keys = AppLocalizations::plainKeys();
  // An exact count, so adding or removing a plain key means changing this number too.
  EXPECT_EQ(keys.size(), 286u);
  std::set<std::string_view> names;
  for (const auto& key : keys) {
    // Two entries with one name would leave `getString` able to reach just one of them.
    EXPECT_TRUE(names.insert(key.name).second) << "twice: " << key.name;
    std::string_view text = (en.*key.accessor)();
    EXPECT_EQ(en.getString(key.name), text) << key.name;
    EXPECT_FALSE(text.empty()) << key.name;
    EXPECT_EQ(text.find('\n'), std::string_view::npos) << key.name;
    EXPECT_NE(text.front(), ' ') << key.name;
    EXPECT_NE(text.back(), ' ') << key.name;
  }
  // A failed lookup would have left a warning, so this also shows that each name was found.
  EXPECT_TRUE(warnings.empty());
}

TEST_F(EnglishTable, KeepsTheTypographyOfEachText) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {en.file(), "File"},
      {en.home(), "Home"},
      {en.merge(), "Combine"},
      {en.delete_(), "Delete"},
      {en.or_(), "or"},
      {en.moreTools(), "More Tools..."},
      {en.prefs(), "Preferences\u2026"},
      {en.rate(), "Rate on the App Store\u2026"},
      {en.notSave(), "Don't Save"},
      {en.cannotOpenThisFile(), "Can't open this file"},
      {en.feedbackSentTitle(), "Thank you \u2014 we got it"},
      {en.exportImagesFailed(), "The images couldn\u2019t be exported"},
      {en.allowOnlyNumbersSpaceCommaAndHyphen(), "Allow only Numbers (0-9), Space, \",\" and \"-\""},
      {en.outlineGuildSelectAddOutlineItem(), "select \"Add Outline Item\"."},
      {en.zoom100(), "Zoom 100%"},
      {en.annotation3D(), "3D"},
      {en.stampNotApproved(), "NotApproved"},
      {en.forExample(), "e.g."},
      {en.createOneFileForEachPage(), "create a file for each page"},
      {en.printSavePromptDesc(), "Vellora prints the saved file, so changes you haven\u2019t saved won\u2019t appear on paper."},
      {en.saveFailedDesc(),
       "Your changes are still open in this window. Check the disk space and permissions, or use Save As to save a copy "
       "somewhere else."},
      {en.debugPrintInternalStates(), "Print Internal States"},
      {en.organizerSavePromptSave(), "Save and Continue"},
  };
  for (auto [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST_F(EnglishTable, LeavesTheApplicationNamePlaceholderToTheCaller) {
  // The table gives the marker as it is; putting a real name in its place is left to the code that
  // shows the text.
  EXPECT_EQ(en.app(), "APP_NAME");
  EXPECT_EQ(en.aboutApp(), "About APP_NAME");
  EXPECT_EQ(en.quitApp(), "Quit APP_NAME");
  EXPECT_EQ(en.hideApp(), "Hide APP_NAME");
}

TEST_F(EnglishTable, NamesTheSupportAddressOfTheBuild) {
  const std::string prefix = "We couldn\u2019t send that. Please check your connection, or email ";
  std::string_view text = en.feedbackSendFailed();
  // Requires at least one character between the prefix and the closing full stop. It is fatal
  // because `substr` throws when its start lies past the end.
  ASSERT_GT(text.size(), prefix.size() + 1);
  EXPECT_EQ(text.substr(0, prefix.size()), prefix);
  EXPECT_EQ(text.back(), '.');
  // Cuts out what lies between the prefix and the final full stop; the minus one drops that stop.
  std::string_view address = text.substr(prefix.size(), text.size() - prefix.size() - 1);
  EXPECT_NE(address.find('@'), std::string_view::npos) << address;
  EXPECT_EQ(address.find('{'), std::string_view::npos) << "placeholder left in the text";
}

TEST_F(EnglishTable, JoinsMessagesWithTheirArguments) {
  EXPECT_EQ(en.feedbackSending(100), "Sending\u2026 100%");
  EXPECT_EQ(en.feedbackSending(0), "Sending\u2026 0%");
  EXPECT_EQ(en.feedbackSentBody("ann@example.com"), "We\u2019ll reply to ann@example.com as soon as we can.");
  // Numbers are written as plain digits, so 1200 gets no thousands separator.
  EXPECT_EQ(en.exportImagesAllPages(1200), "All pages (1200)");
  EXPECT_EQ(en.exportImagesCurrentPage(7), "Current page (7)");
  EXPECT_EQ(en.exportImagesSelectedPages(3), "Selected pages (3)");
  EXPECT_EQ(en.exportImagesProgress(3, 12), "Exporting 3 of 12\u2026");
  EXPECT_EQ(en.savePromptTitle("Report.pdf"), "Do you want to save the changes made to the document \"Report.pdf\"?");
  EXPECT_EQ(en.theFileIsLocked("a.pdf"), "The file \"a.pdf\" is locked.");
  EXPECT_EQ(en.saveFailedTitle("b.pdf"), "The document \"b.pdf\" could not be saved.");
}

TEST_F(EnglishTable, InsertsTextArgumentsUnchanged) {
  // Arguments go in as they are: quotes are not escaped, braces are not expanded a second time,
  // blanks are kept, and an empty name leaves an empty pair of quotes.
  EXPECT_EQ(en.savePromptTitle("say \"hi\""), "Do you want to save the changes made to the document \"say \"hi\"\"?");
  EXPECT_EQ(en.theFileIsLocked(" {name} "), "The file \" {name} \" is locked.");
  EXPECT_EQ(en.saveFailedTitle(""), "The document \"\" could not be saved.");
  EXPECT_EQ(en.feedbackSentBody("\u05d0@b.c"), "We\u2019ll reply to \u05d0@b.c as soon as we can.");
}

TEST_F(EnglishTable, ChoosesThePluralFormOfDeletePages) {
  // The singular drops the number altogether, and it is for 1 alone; 0 takes the plural with its
  // number.
  EXPECT_EQ(en.organizerDeletePages(1), "Delete Page");
  EXPECT_EQ(en.organizerDeletePages(0), "Delete 0 Pages");
  EXPECT_EQ(en.organizerDeletePages(2), "Delete 2 Pages");
  EXPECT_EQ(en.organizerDeletePages(1000), "Delete 1000 Pages");
}

TEST_F(EnglishTable, GetStringOfAMissingKeyWarnsAndGivesNothing) {
  EXPECT_EQ(en.getString("home"), "Home");
  // This message needs an argument, so it is not a plain key and cannot be reached by name.
  EXPECT_EQ(en.getString("feedbackSending"), "");
  EXPECT_EQ(en.getString(""), "");
  // Names are case-sensitive: "home" was found above, "Home" is not.
  EXPECT_EQ(en.getString("Home"), "");
  // Three misses, three warnings; the successful lookup added none. It is fatal because the
  // entries are indexed next.
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0].tag, "AppLocalizationsEn");
  EXPECT_EQ(warnings[0].message, "[Localization] Not found: feedbackSending");
  EXPECT_EQ(warnings[1].message, "[Localization] Not found: ");
  EXPECT_EQ(warnings[2].message, "[Localization] Not found: Home");
  // every call warns again
  EXPECT_EQ(en.getString(""), "");
  EXPECT_EQ(warnings.size(), 4u);
}

TEST_F(EnglishTable, BuildsItsKeyMapOnceOnFirstUse) {
  EXPECT_EQ(en.keyMapBuilds(), 0);
  EXPECT_EQ(en.getString("merge"), "Combine");
  EXPECT_EQ(en.getString("split"), "Split");
  EXPECT_EQ(en.getString("nothing"), "");
  // Three lookups, one of them a miss, share a single build; a failed search does not trigger
  // another.
  EXPECT_EQ(en.keyMapBuilds(), 1);
  // each table has its own
  AppLocalizationsEn other;
  EXPECT_EQ(other.keyMapBuilds(), 0);
}

TEST(EnglishTableWithoutLogger, WritesTheWarningToStandardError) {
  AppLocalizationsEn en;
  ::testing::internal::CaptureStderr();
  // The table has no sink here, so the warning takes the default way out, where the tag, a level
  // and a line end are added to the message.
  EXPECT_EQ(en.getString("nope"), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[AppLocalizationsEn][WARN] [Localization] Not found: nope\n");
}

}  // namespace
}  // namespace vellora
