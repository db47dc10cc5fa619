// The preferences dialog over a window's navigator, its writes going to the fake host: the author
// committed only by Enter or Done, the switches and the language stored at once, the language
// menu's entries, and the Done label upper-cased for the shown language.
#include "app/prefs/dialog/prefs_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/controls/my_popup_menu.h"
#include "app/l10n/app_languages.h"
#include "app/l10n/localizations_widget.h"
#include "app/prefs/prefs.h"
#include "app/tests/pdf/support/tester_app_state.h"
#include "app/tests/support/fake_host.h"
#include "app/theme/my_theme_manager.h"
#include "app/window/application_window.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;

// Each test gets its own app state, temporary directory and fake host. Widgets run on the tester's
// loop and the host on another, so the helpers settle both before they return or read anything.
class PrefsDialogTest : public ::testing::Test {
protected:
  PrefsDialogTest() {
    // The process id keeps test processes that run at the same time out of each other's directory.
    directory = std::filesystem::temp_directory_path() / ("vellora-prefs-dialog-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    testing::installAppState(tester, printed, directory);
    host = std::make_unique<testing::FakeHost>(tester.loop());
    // The messenger belongs to the host, so the host must exist before the app state is pointed at
    // it, and must stay alive while the dialog can write preferences.
    appState().messenger = &host->moduleMessenger();
    appState().setWindowCollaborators({});
  }
  ~PrefsDialogTest() override {
    // Replacing the tree with an empty box takes down any open dialog while the host and the app
    // state still exist.
    tester.pumpWidget(ui::SizedBox({}));
    std::error_code ec;
    // The overload with an error code does not throw, which matters in a destructor, where an
    // escaping exception would end the whole test run.
    std::filesystem::remove_all(directory, ec);
  }

  // The window's navigator under the texts of `locale`, with the preferences stored as given.
  void start(ui::Json stored = ui::Json::object(), std::optional<Locale> locale = std::nullopt) {
    prefs().init("ann", std::move(stored));
    mount(locale);
  }
  // Can be called again within a test to change the language without touching the stored
  // preferences. With no locale the tree has no LocalizationsScope, and the dialog then shows its
  // English texts.
  void mount(std::optional<Locale> locale) {
    ui::WidgetRef root = ui::make<Theme>(std::make_shared<const ThemeData>(MyThemeManager::light()),
                                         ui::make<ui::Navigator>(ui::NavigatorProps{
                                             .routes = {{"/", [](ui::BuildContext&) { return ui::SizedBox({}); }}},
                                             .key = win().navigatorKey()}));
    if (locale) root = LocalizationsScope({.locale = *locale, .child = std::move(root)});
    tester.pumpWidget(std::move(root));
    settle();
  }
  // One pass runs the host until idle and then settles the widgets. An answer from the host can
  // change widgets, and these can send new requests, so the two take turns three times.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      {
        ui::EventLoop::Scope scope(host->loop());
        host->loop().runUntilIdle();
      }
      tester.pumpAndSettle();
    }
  }
  // Keeps the future that completes when the dialog closes. A failed ASSERT in a helper only
  // returns from the helper, so the calling test goes on.
  void open() {
    closed = showPrefsDialog();
    settle();
    ASSERT_TRUE(tester.any(ui::find::byType<PrefsDialog>()));
  }
  void tap(const ui::Key& key) {
    tester.tap(ui::find::byKey(key));
    settle();
  }
  std::string authorField() {
    return tester.widget<ui::TextFieldWidget>(ui::find::byKey(PrefsDialog::authorFieldKey)).props.controller->text();
  }
  void typeAuthor(const std::string& text) {
    tester.enterText(ui::find::byKey(PrefsDialog::authorFieldKey), text);
    settle();
  }
  // What reached the settings store, as "key=value".
  std::vector<std::string> writes() {
    settle();
    std::vector<std::string> out;
    for (const ui::Json& r : host->requestsNamed("/Config.Update")) {
      out.push_back(r["key"].stringOr("") + "=" + r["value"].dump());
    }
    return out;
  }
  bool shown() { return tester.any(ui::find::byType<PrefsDialog>()); }
  // The language menu's entries as shown: "-" for the divider, "[x]" before the checked one, "(off)"
  // after disabled ones.
  std::vector<std::string> menuEntries() {
    // Matching by dynamic_cast finds items and dividers alike through their common base, in the
    // order in which they are shown.
    std::vector<std::string> out;
    for (ui::Element* e : tester.findAll(ui::find::byWidgetPredicate("menu entry", [](const ui::Widget& w) {
           return dynamic_cast<const MyPopupMenuEntry*>(&w) != nullptr;
         }))) {
      if (const auto* item = dynamic_cast<const MyPopupMenuItem*>(&e->widget())) {
        std::string text;
        // An entry does not give its text directly, so each text in the tree is followed up
        // through its parents until it meets this entry. The first one found that is not empty is
        // used.
        for (ui::Element* t : tester.findAll(ui::find::byType<ui::RichTextWidget>())) {
          for (ui::Element* up = t->parent(); up; up = up->parent()) {
            if (up == e) {
              text = static_cast<const ui::RichTextWidget&>(t->widget()).text.toPlainText();
              break;
            }
          }
          if (!text.empty()) break;
        }
        out.push_back((item->props.checked.value_or(false) ? "[x]" : "") + text + (item->props.enabled ? "" : "(off)"));
      } else {
        out.push_back("-");
      }
    }
    return out;
  }
  // Whether a switch shows "on": its thumb, at the track's far end, takes the accent colour.
  bool switchShowsOn(const ui::Key& key) {
    tester.pumpAndSettle();
    const ui::Rect box = tester.getRect(ui::find::byKey(key));
    const ui::Color end = tester.renderImage().pixel(static_cast<int>(box.right - 6), static_cast<int>(box.center().dy));
    // Grey has about equal red and blue, so a blue that leads by more than 60 marks the accent
    // colour.
    return end.blue() > end.red() + 60;
  }
  std::filesystem::path directory;
  std::vector<std::string> printed;
  std::unique_ptr<testing::FakeHost> host;
  ui::WidgetTester tester{{.size = {800, 600}}};
  // Starts completed so that it holds a valid future before the first dialog is opened.
  ui::Future<void> closed = ui::Future<void>::value();
};

// The user name shows as a default without being stored: closing with Done must not write "ann" as
// if it had been typed.
TEST_F(PrefsDialogTest, TheAuthorStartsAsTheUserNameAndDoneWithoutChangesWritesNothing) {
  start();
  open();
  EXPECT_EQ(authorField(), "ann");
  EXPECT_EQ(tester.getSize(ui::find::byKey(MyDialog::frameKey())), ui::Size(PrefsDialog::kWidth, PrefsDialog::kHeight));
  EXPECT_TRUE(tester.any(ui::find::text("Author:")));
  EXPECT_TRUE(tester.any(ui::find::text("Follow System")));
  EXPECT_TRUE(tester.any(ui::find::text("DONE")));
  tap(PrefsDialog::doneKey);
  EXPECT_FALSE(shown());
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_TRUE(writes().empty());
}

TEST_F(PrefsDialogTest, TheAuthorIsStoredByEnterOrDoneAndAClickOutsideDropsAnUncommittedOne) {
  start();
  open();
  typeAuthor("Bea");
  EXPECT_TRUE(writes().empty());  // typing alone stores nothing
  // Enter stores the name but leaves the dialog open, so the next name can be typed straight away.
  tester.sendKey(ui::LogicalKeyboardKey::enter);
  EXPECT_EQ(writes(), std::vector<std::string>{"author=\"Bea\""});
  typeAuthor("Cy");
  // In a view of 800 × 600 this point is near the bottom left corner. Closing this way drops "Cy"
  // and keeps the "Bea" stored by Enter.
  tester.tapAt({10, 590});  // outside the dialog
  settle();
  EXPECT_FALSE(shown());
  EXPECT_EQ(prefs().author(), "Bea");

  open();
  EXPECT_EQ(authorField(), "Bea");
  typeAuthor("");
  tap(PrefsDialog::doneKey);
  // The first entry is the earlier write, still in the list. An emptied field is stored as an
  // empty string, not removed, and so it does not bring the user name back.
  EXPECT_EQ(writes(), (std::vector<std::string>{"author=\"Bea\"", "author=\"\""}));
  EXPECT_EQ(prefs().author(), "");
  open();
  EXPECT_EQ(authorField(), "");  // the user name is only the default while nothing is stored
}

// Each switch is compared with its own starting value, so the test holds whatever the defaults
// are. Tapping twice restores that value and must give two writes, the changed value first.
TEST_F(PrefsDialogTest, EachSwitchStoresItsPreferenceAtOnceAndShowsTheStoredValue) {
  struct Case {
    ui::Key key;
    std::string name;
    std::function<bool()> stored;
  };
  const Case cases[] = {
      {PrefsDialog::startupWithLastWindowsKey, "startupWithLastWindows", [] { return prefs().startupWithLastWindows(); }},
      {PrefsDialog::saveWithoutPromptKey, "saveWithoutPrompt", [] { return prefs().saveWithoutPrompt(); }},
      {PrefsDialog::alwaysShowTabsKey, "alwaysShowTabs", [] { return prefs().alwaysShowTabs(); }},
  };
  start();
  open();
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool initial = c.stored();
    EXPECT_EQ(switchShowsOn(c.key), initial);
    tap(c.key);
    EXPECT_EQ(c.stored(), !initial);
    EXPECT_EQ(switchShowsOn(c.key), !initial);
    tap(c.key);
    EXPECT_EQ(c.stored(), initial);
    EXPECT_EQ(switchShowsOn(c.key), initial);
    expected.push_back(c.name + "=" + (initial ? "false" : "true"));
    expected.push_back(c.name + "=" + (initial ? "true" : "false"));
  }
  tester.tapAt({10, 590});  // closing by a click outside keeps them
  EXPECT_EQ(writes(), expected);
}

TEST_F(PrefsDialogTest, TheLanguageMenuChecksAndDisablesTheCurrentEntryAndFollowSystemRemovesTheStoredLocale) {
  start();
  open();
  tap(PrefsDialog::languageKey);
  std::vector<std::string> entries = menuEntries();
  // Ends the test if the menu is too short, before the entries are read by index.
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(entries[0], "[x]Follow System(off)");
  EXPECT_EQ(entries[1], "-");
  EXPECT_EQ(entries[2], "English");
  // The two extra entries are Follow System and the divider; the rest is one entry for each app
  // language.
  EXPECT_EQ(entries.size(), 2 + appLanguages().size());
  tester.tap(ui::find::text("Deutsch"));
  settle();
  EXPECT_EQ(prefs().locale(), Locale("de"));
  EXPECT_TRUE(tester.any(ui::find::text("Deutsch")));  // the control shows the new current entry

  tap(PrefsDialog::languageKey);
  entries = menuEntries();
  EXPECT_EQ(entries[0], "Follow System");
  // The mark and the disabled state move together to the chosen language, so the current entry
  // cannot be picked again.
  EXPECT_NE(std::find(entries.begin(), entries.end(), "[x]Deutsch(off)"), entries.end());
  tester.tap(ui::find::text("Follow System"));
  settle();
  // Follow System is the absence of a stored locale. It is written as null, which removes the
  // value, rather than as a locale of its own.
  EXPECT_FALSE(prefs().locale());
  EXPECT_EQ(writes(), (std::vector<std::string>{R"(locale={"language":"de"})", "locale=null"}));
}

// The stored locale is English with a country, and the menu's English has none. The match is on
// the whole locale, so English is not marked and can still be chosen.
TEST_F(PrefsDialogTest, AStoredLocaleThatMatchesNoEntryShowsFollowSystemWithEveryLanguageEnabled) {
  start(ui::Json::object({{"locale", ui::Json::object({{"language", "en"}, {"country", "US"}})}}));
  open();
  tap(PrefsDialog::languageKey);
  const std::vector<std::string> entries = menuEntries();
  EXPECT_EQ(entries[0], "[x]Follow System(off)");
  // Starts at 2 to skip Follow System, which is disabled here, and the divider.
  for (std::size_t i = 2; i < entries.size(); ++i) EXPECT_EQ(entries[i].find("(off)"), std::string::npos) << entries[i];
  EXPECT_EQ(entries[2], "English");
}

// Upper-casing depends on the language: Turkish turns i into a dotted İ, and Greek capitals drop
// the accent. A plain byte-wise conversion would also leave the French é and the Cyrillic letters
// unchanged.
TEST_F(PrefsDialogTest, DoneIsUpperCasedForTheShownLanguage) {
  struct Case {
    Locale locale;
    std::string label;
  };
  prefs().init("ann", ui::Json::object());
  for (const Case& c : {Case{Locale("fr"), "TERMINÉ"}, Case{Locale("el"), "ΤΕΛΟΣ"}, Case{Locale("ru"), "ГОТОВО"},
                        Case{Locale("tr"), "BİTTİ"}}) {
    SCOPED_TRACE(c.label);
    mount(c.locale);
    open();
    EXPECT_EQ(*tester.widget<MyButton>(ui::find::byKey(PrefsDialog::doneKey)).props.label, c.label);
    // Closes the dialog so that the next language starts with a fresh one.
    tap(PrefsDialog::doneKey);
  }
}

}  // namespace
}  // namespace vellora
