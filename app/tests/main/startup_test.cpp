/*
 * Starts the module through its entry point with a fake embedder and host, then checks the widget
 * tree, the requests the host received and the errors the reporter recorded. A test first sets
 * what startup reads, such as stored preferences, system languages or the temporary folder, and
 * then calls start. Later changes go in through inModule or the engine, and settle has to run
 * before their effect is checked. RootViewTest uses the same fixture with simple views for the
 * shell's parts, so that layout and the drop overlay can be measured. The last test calls plain
 * functions and needs no module.
 */
#include "app/main/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/app_state.h"
#include "app/base/ui_clipboard.h"
#include "app/l10n/localizations_widget.h"
#include "app/main/application_widget.h"
#include "app/main/dragging_urls_overlay.h"
#include "app/main/crash_reporting.h"
#include "app/prefs/prefs.h"
#include "app/tests/support/module_test.h"
#include "app/tests/support/recording_crash_reporter.h"
#include "app/theme/theme_ex.h"
#include "app/window/application_window.h"
#include "toolkit/engine/app_binding.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/localizations.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/text.h"
#include "toolkit/tests/engine/support/fake_embedder_host.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;

// Gives main the shape of an entry without parameters, which is what the fixture takes; this one
// starts with the default options.
void startModule() { vellora::main(); }

// The shell's parts as plain views that tests can find.
void startModuleWithParts() {
  StartupOptions options;
  options.parts.topBand = [](TabModel*) { return ui::SizedBox({.height = 40, .child = ui::Text("Top band")}); };
  options.parts.tabContents = [](TabModel*) { return ui::Text("Tab contents"); };
  // The box is as wide as the radius it is given, so a test can read the radius back from the
  // layout through the key.
  options.parts.rippleAnimation = [](double radius) {
    return ui::SizedBox({.width = radius, .height = radius, .key = ui::ValueKey(std::string("ripple"))});
  };
  vellora::main(std::move(options));
}

class StartupTest : public testing::ModuleTest {
protected:
  // The entry is a parameter so that a derived fixture can start the module with other options.
  explicit StartupTest(ui::ModuleEntry entry = startModule) : ModuleTest(entry) {}
};

TEST_F(StartupTest, StartsThroughTheHostAndShowsTheRootView) {
  start();
  EXPECT_EQ(state().messenger, &engine->dispatcher().messenger());
  EXPECT_EQ(host->requestsNamed("/Window.VeskInit").size(), 1u);
  EXPECT_EQ(state().window().state(), InternalState::inited);
  EXPECT_EQ(findAll(ui::find::byType<ApplicationWidget>()).size(), 1u);
  // The fallback screen is built from editable text fields, so finding none shows that startup did
  // not end there.
  EXPECT_TRUE(findAll(ui::find::byType<ui::EditableTextWidget>()).empty());
  ASSERT_FALSE(embedder.frames.empty());
  EXPECT_TRUE(std::filesystem::is_directory(directory / "tmp"));
  EXPECT_TRUE(reporter->events.empty());
  // The root view's navigator gives the window its context and overlay.
  inModule([] {
    ApplicationWindow& window = win();
    ASSERT_TRUE(window.isContextReady());
    EXPECT_EQ(&window.overlay(), window.navigator().overlay());
    EXPECT_EQ(&window.context(), &window.navigator().context());
  });
}

TEST_F(StartupTest, AFailingStartShowsTheFallbackScreenAndReportsTheError) {
  // The temporary folder cannot be made inside a file.
  std::ofstream(directory / "file") << "x";
  // Has to be set before start, which makes its "tmp" folder below this path; here that would be
  // "file/tmp", and the error text is searched for it.
  state().platformTemporaryDirectory = directory / "file";
  start();
  EXPECT_TRUE(findAll(ui::find::byType<ApplicationWidget>()).empty());
  // Both texts can be selected and copied.
  std::vector<std::string> texts;
  for (ui::Element* e : findAll(ui::find::byType<ui::EditableTextWidget>())) {
    const auto& field = static_cast<const ui::EditableTextWidget&>(e->widget());
    EXPECT_TRUE(field.props.readOnly);
    // The texts are collected in tree order, so the heading comes first and the error details
    // second.
    texts.push_back(field.props.controller->text());
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Error launching Vellora ( contact " VELLORA_SUPPORT_EMAIL " )");
  EXPECT_NE(texts[1].find("file/tmp"), std::string::npos);  // the error, two newlines, its stack trace
  EXPECT_NE(texts[1].find("\n\n#0 "), std::string::npos);
  ASSERT_EQ(reporter->events.size(), 1u);
  EXPECT_NE(reporter->events[0].message.find("file/tmp"), std::string::npos);
  // Startup fails before the window asks the host to initialise it, so the host sees no request,
  // yet a frame is still drawn.
  EXPECT_TRUE(host->requestsNamed("/Window.VeskInit").empty());
  ASSERT_FALSE(embedder.frames.empty());
}

// The in-app clipboard of a started module goes through the window's clipboard, which the host
// connects to the desktop's.
TEST_F(StartupTest, TheInAppClipboardGoesThroughTheWindowsClipboard) {
  // An in-app object that has no text form of its own.
  struct Entry : UIClipboardObject {};
  start();
  inModule([] { UIClipboard::setData(std::make_shared<UIClipboardData>("Chapter 1", nullptr)); });
  settle();
  EXPECT_EQ(embedder.clipboard, "Chapter 1");

  auto data = std::make_shared<UIClipboardData>(std::nullopt, std::make_shared<Entry>());
  inModule([&] { UIClipboard::setData(data); });
  settle();
  // Without text, the data's key goes to the desktop clipboard. Reading finds that key there and
  // gives back the same in-app data, pointer and all.
  EXPECT_EQ(embedder.clipboard, data->key());
  const auto readBack = [&] {
    // Shared with the coroutine, which may finish only during settle. The outer optional separates
    // a read that has not finished from one that finished with null.
    auto read = std::make_shared<std::optional<std::shared_ptr<UIClipboardData>>>();
    inModule([read] {
      // The result is passed as a parameter, not captured: parameters are copied into the
      // coroutine's frame, while captures live in the lambda object, which is gone at the end of
      // this statement even if the coroutine is still suspended.
      ui::unawaited([](auto read) -> ui::Future<void> { *read = co_await UIClipboard::getData(); }(read));
    });
    settle();
    EXPECT_TRUE(read->has_value()) << "the read did not finish";
    return read->value_or(nullptr);
  };
  EXPECT_EQ(readBack(), data);
  // Text from another program replaces the key, so the in-app object no longer matches and the
  // read gives plain text data.
  embedder.clipboard = "copied elsewhere";
  const auto text = readBack();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "copied elsewhere");
  EXPECT_TRUE(reporter->events.empty());
}

TEST_F(StartupTest, LightAndDarkFollowThePlatformInTheSystemMode) {
  start();
  EXPECT_EQ(shownTheme().brightness, ui::Brightness::light);
  EXPECT_EQ(state().window().currentBrightness(), ui::Brightness::light);

  engine->setSystemSettings({.platformBrightness = ui::Brightness::dark});
  settle();
  EXPECT_EQ(state().window().currentBrightness(), ui::Brightness::dark);
  EXPECT_EQ(shownTheme().brightness, ui::Brightness::dark);
  // The app's own theme extension has to change along with the brightness, not just the toolkit's
  // theme.
  EXPECT_EQ(shownTheme().extension<ThemeEx>()->textColor, ui::Color(0xB3FFFFFF));

  engine->setSystemSettings({.platformBrightness = ui::Brightness::light});
  settle();
  EXPECT_EQ(shownTheme().brightness, ui::Brightness::light);
}

TEST_F(StartupTest, TheThemeModeOfThePreferencesOverridesThePlatform) {
  // Stored before start, so the first theme shown already comes from the preference.
  storedPrefs = ui::Json::object({{"themeMode", "dark"}});
  start();
  EXPECT_EQ(shownTheme().brightness, ui::Brightness::dark);
  // A platform change must not reach the theme while the preference names a mode.
  engine->setSystemSettings({.platformBrightness = ui::Brightness::light});
  settle();
  EXPECT_EQ(shownTheme().brightness, ui::Brightness::dark);

  inModule([] { prefs().setThemeMode(ThemeMode::light); });
  settle();
  EXPECT_EQ(shownTheme().brightness, ui::Brightness::light);
}

TEST_F(StartupTest, ArabicTurnsTheTitleBarRightToLeftOnce) {
  start();
  // Lists every direction sent since startup, oldest first, so a repeated request would show up as
  // an extra entry. A request without "rtl" reads as false.
  auto directions = [&] {
    std::vector<bool> out;
    for (const auto& r : host->requestsNamed("/Window.SetTitlebarLayoutDirection")) out.push_back(r["rtl"].boolOr(false));
    return out;
  };
  EXPECT_EQ(directions(), std::vector<bool>{false});

  inModule([] { prefs().setLocale(Locale("ar")); });
  settle();
  EXPECT_EQ(directions(), (std::vector<bool>{false, true}));
  auto scopes = findAll(ui::find::byType<ui::LocalizationsScope>());
  ASSERT_FALSE(scopes.empty());
  EXPECT_EQ(fromUiLocale(static_cast<const ui::LocalizationsScope&>(scopes.front()->widget()).locale), Locale("ar"));

  inModule([] { prefs().setThemeMode(ThemeMode::dark); });
  settle();
  // Changing the theme must not send the direction again.
  EXPECT_EQ(directions(), (std::vector<bool>{false, true}));
}

TEST_F(StartupTest, TheSystemLanguagesChooseTheTableWhenThePreferenceNamesNone) {
  // Set before start, so the first table is already the German one: de with region AT resolves to
  // plain de.
  engine->setLocales({{.languageCode = "de", .countryCode = "AT"}});
  start();
  auto scopes = findAll(ui::find::byType<ui::LocalizationsScope>());
  ASSERT_FALSE(scopes.empty());
  const auto& scope = static_cast<const ui::LocalizationsScope&>(scopes.front()->widget());
  EXPECT_EQ(fromUiLocale(scope.locale), Locale("de"));
  ASSERT_TRUE(scope.resources.count(typeid(AppLocalizations)));

  engine->setLocales({{.languageCode = "he"}});
  settle();
  // Looked up again, because the elements found before may have been replaced when the language
  // changed.
  scopes = findAll(ui::find::byType<ui::LocalizationsScope>());
  EXPECT_EQ(fromUiLocale(static_cast<const ui::LocalizationsScope&>(scopes.front()->widget()).locale), Locale("he"));
}

class RootViewTest : public StartupTest {
protected:
  RootViewTest() : StartupTest(startModuleWithParts) {}
  // Gives the place of the one match in global coordinates. No match is recorded as a failure and
  // gives an empty rectangle, because a gtest ASSERT cannot be used in a function that returns a
  // value.
  ui::Rect rectOf(const ui::Finder& finder) {
    auto found = findAll(finder);
    EXPECT_EQ(found.size(), 1u);
    if (found.empty()) return {};
    ui::RenderBox* box = found.front()->renderBox();
    const ui::Offset topLeft = box->localToGlobal({0, 0});
    return ui::Rect::fromOffsetSize(topLeft, box->size());
  }
};

TEST_F(RootViewTest, TheTopBandSitsAboveTheTabContents) {
  start();
  const ui::Rect band = rectOf(ui::find::text("Top band"));
  const ui::Rect tabs = rectOf(ui::find::text("Tab contents"));
  EXPECT_EQ(band.top, 0);
  // The band starts at 0 and is 40 high, so contents that start above 40 would lie under it.
  EXPECT_GE(tabs.top, 40);
}

TEST_F(RootViewTest, DraggingFilesOverTheWindowShowsTheDropTarget) {
  start();
  const auto overlays = [&] { return findAll(ui::find::byType<DraggingURLsOverlay>()).size(); };
  EXPECT_EQ(overlays(), 0u);

  inModule([] { win().handleDraggingIntent(DraggingKind::entered); });
  settle();
  EXPECT_EQ(overlays(), 1u);
  // The ripple's radius is half the window's width.
  EXPECT_EQ(rectOf(ui::find::byKey(ui::ValueKey(std::string("ripple")))).width(), 400);
  // An update while the overlay is up must not add a second one.
  inModule([] { win().handleDraggingIntent(DraggingKind::updated); });
  settle();
  EXPECT_EQ(overlays(), 1u);
  inModule([] { win().handleDraggingIntent(DraggingKind::exited); });
  settle();
  EXPECT_EQ(overlays(), 0u);

  inModule([] { win().handleDraggingIntent(DraggingKind::entered); });
  settle();
  EXPECT_EQ(overlays(), 1u);
  // A drop ends the drag like leaving does, even when it brings no files.
  inModule([] { win().handleDraggingIntent(DraggingKind::performed, {}); });
  settle();
  EXPECT_EQ(overlays(), 0u);
}

TEST(CrashReportingTest, OnlyTheEditionsIdentifiersHaveAnEndpoint) {
  // Endpoints are build settings (empty in tests); any other identifier never gets one.
  EXPECT_EQ(crashReportEndpointFor("someone.else"), "");
  EXPECT_EQ(crashReportEndpointFor(""), "");
  // The release text joins identifier, version and build number as identifier@version+build, so
  // "5.2.0" and "520" give "@5.2.0+520" after the identifier.
  const PackageInfo info{"Vellora", "5.2.0", "520", "app.vellora.Vellora"};
  EXPECT_EQ(crashReportRelease(info), "app.vellora.Vellora@5.2.0+520");
}

}  // namespace
}  // namespace vellora
