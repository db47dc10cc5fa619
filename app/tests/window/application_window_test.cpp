#include "app/window/application_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/prefs/prefs.h"
#include "app/system/system.h"
#include "app/tests/support/app_test.h"
#include "app/tests/support/fake_tab_model.h"
#include "toolkit/base/errors.h"
#include "toolkit/base/instance_attachment.h"
#include "toolkit/engine/platform_dispatcher.h"
#include "toolkit/engine/texture_registry.h"

namespace vellora {
namespace {

using ::testing::ElementsAre;
using testing::FakeTabModel;

class ApplicationWindowTest : public testing::AppTest {
protected:
  // The collaborators are handed over before any test calls start(), because init() uses them.
  // Most of them just note their call in events, so tests can check the order.
  ApplicationWindowTest() {
    app.host();  // the messenger
    WindowCollaborators c;
    c.createTabModel = [this](TabModelCallbacks callbacks, const ui::Json& states) {
      auto model = std::make_unique<FakeTabModel>(std::move(callbacks), states);
      // A view of the model that the window owns, null until init() has created it.
      tabs = model.get();
      return model;
    };
    c.processorInit = [this] { events.push_back("processor.init"); };
    c.processorClose = [this] {
      events.push_back("processor.close");
      // Already completed, so disposal goes on without waiting.
      return ui::Future<void>::value();
    };
    c.tracerStart = [this] { events.push_back("tracer.start"); };
    // Gives three kinds of answer: no state at all for a name that does not end in "Intent",
    // enabled for "SaveIntent", disabled for other intents.
    c.isIntentEnabled = [](const std::string& intent, const ui::Json&) -> std::optional<IntentState> {
      if (!intent.ends_with("Intent")) return std::nullopt;
      return IntentState{.enabled = intent == "SaveIntent", .text = intent + " ( Menubar )"};
    };
    c.dispatchIntentBy = [this](const std::string& intent, const ui::Json&) { events.push_back("dispatch " + intent); };
    // Reads the member at each call, so a test can change the platform's look while the window
    // runs.
    c.platformIsDark = [this] { return platformDark; };
    app.state().setWindowCollaborators(std::move(c));
  }

  void start(ui::Json reply) {
    // The reply is copied into the handler, which stays registered after this method has returned.
    app.host().on("/Window.VeskInit", [reply](const ui::Json&) { return reply; });
    app.await(win().init());
  }
  void event(ui::Json message) {
    app.host().sendEvent(std::move(message));
    app.pump();
  }
  std::vector<ui::Json> sent(const std::string& name) {
    // Delivers messages still waiting in the loop, so that they are counted too.
    app.pump();
    return app.host().requestsNamed(name);
  }

  FakeTabModel* tabs = nullptr;
  std::vector<std::string> events;
  bool platformDark = false;
};

TEST_F(ApplicationWindowTest, StartTakesTheReply) {
  // Covers a full reply. The 5 among the URLs is not text and is skipped, and the empty "legacyV3"
  // leaves the reply's own tabs in place.
  start(ui::Json::parse(R"({"isNonSandboxed": true, "productIdentifier": "app.vellora", "appVersion": "2.1",
      "prefs": {"themeMode": "dark", "author": "Ann"}, "userName": "ann", "tabs": [{"type": "home"}],
      "openURLs": ["/a.pdf", 5, "/b.pdf"], "legacyV3": {}})"));
  EXPECT_EQ(win().state(), InternalState::inited);
  EXPECT_TRUE(system().isNonSandboxed());
  EXPECT_EQ(system().productIdentifier(), "app.vellora");
  EXPECT_EQ(system().appVersion(), "2.1");
  EXPECT_EQ(prefs().author(), "Ann");
  EXPECT_EQ(win().currentBrightness(), ui::Brightness::dark);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->states, ui::Json::parse(R"([{"type": "home"}])"));
  EXPECT_THAT(events, ElementsAre("processor.init", "tracer.start"));
  // The URLs are not opened during init() but from a timer, so they appear after the loop has
  // moved on by 100 ms.
  EXPECT_TRUE(tabs->opened.empty());
  app.loop().advance(std::chrono::milliseconds(100));
  EXPECT_THAT(tabs->opened, ElementsAre("/a.pdf", "/b.pdf"));
  EXPECT_NE(win().historyManager(), nullptr);
}

TEST_F(ApplicationWindowTest, NoReplyStartsWithDefaults) {
  // The host gives no reply here, and init() still has to finish, with an empty list of tabs
  // instead of a null.
  app.host().ignore("/Window.VeskInit");
  app.await(win().init());
  EXPECT_EQ(win().state(), InternalState::inited);
  EXPECT_FALSE(system().isNonSandboxed());
  EXPECT_EQ(prefs().author(), "");
  EXPECT_EQ(tabs->states, ui::Json::array());
}

TEST_F(ApplicationWindowTest, PrefsThatAreNotAMapGiveDefaults) {
  // Without a usable author in the preferences, the user name takes its place. In the full reply
  // above, "Ann" from the preferences wins over "ann".
  start(ui::Json::parse(R"({"prefs": [1], "userName": "ann"})"));
  EXPECT_EQ(prefs().author(), "ann");
  EXPECT_EQ(prefs().themeMode(), ThemeMode::system);
}

TEST_F(ApplicationWindowTest, LegacyMigrationOnce) {
  // The old data wins over the reply: its tabs replace the "home" tab, and isDark becomes the dark
  // theme mode. The migration is then marked as done.
  start(ui::Json::parse(R"({"tabs": [{"type": "home"}], "legacyV3": {"isDark": true, "tabs": [{"type": "old"}]}})"));
  EXPECT_EQ(prefs().themeMode(), ThemeMode::dark);
  EXPECT_EQ(tabs->states, ui::Json::parse(R"([{"type": "old"}])"));
  EXPECT_TRUE(prefs().hasMigratedLegacyV3());
}

TEST_F(ApplicationWindowTest, LegacyTextStaysPendingWithTwoWarnings) {
  start(ui::Json::parse(R"({"legacyV3": "v3"})"));
  // Text instead of an object cannot be migrated, so the mark stays unset and a later start can
  // try again.
  EXPECT_FALSE(prefs().hasMigratedLegacyV3());
  auto lines = Logger::recentLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::HasSubstr("[ApplicationWindow][WARN] Migrate V3 prefs ..."));
  // The Chinese text says that legacyV3 is not a dictionary and the migration is skipped. The
  // value follows.
  EXPECT_THAT(lines[1], ::testing::HasSubstr("legacyV3 不是字典,跳过迁移: v3"));
}

TEST_F(ApplicationWindowTest, BrightnessAndLocaleFollowThePlatformFromTheStartOnAndThePreferences) {
  // The engine's side of the platform, without any view: the start sequence listens to it.
  ui::TextureRegistry textures(app.loop());
  ui::PlatformDispatcher dispatcher(app.host().moduleMessenger(), textures, [] {});
  // Declared after the dispatcher, so it is destroyed first and never refers to one that is gone.
  ui::InstanceAttachment<ui::PlatformDispatcher> attached(&dispatcher, &app.instance());
  start(ui::Json::object());
  // No view exists in this test, so the window has no context: navigator() and overlay() throw,
  // while workspace() returns null.
  EXPECT_FALSE(win().isContextReady());
  EXPECT_THROW(win().navigator(), ui::StateError);
  EXPECT_THROW(win().overlay(), ui::StateError);
  EXPECT_EQ(win().workspace(), nullptr);
  EXPECT_EQ(win().currentBrightness(), ui::Brightness::light);
  // Changed before the notifier, so that a listener called by setValue() already finds the new
  // answer.
  platformDark = true;
  dispatcher.platformBrightness().setValue(ui::Brightness::dark);
  EXPECT_EQ(win().currentBrightness(), ui::Brightness::dark);
  prefs().setLocale(Locale("fr"));
  // The platform's new language must not replace the one chosen in the preferences, so "fr" stays.
  dispatcher.locales().setValue({ui::Locale{.languageCode = "de"}});
  EXPECT_EQ(win().locale().value(), Locale("fr"));
  prefs().setThemeMode(ThemeMode::light);
  EXPECT_EQ(win().currentBrightness(), ui::Brightness::light);
  // Setting the same mode again changes nothing and must not send another message.
  prefs().setThemeMode(ThemeMode::light);
  prefs().setLocale(Locale("de"));
  EXPECT_EQ(win().locale().value(), Locale("de"));
  // The host hears each change of the window's look once, for its own window controls.
  std::vector<bool> dark;
  // Three messages: light at the start, dark from the platform, light from the preference. The
  // repeated light mode and the locale changes add none.
  for (const ui::Json& request : sent("/Window.SetAppearance")) dark.push_back(request["dark"] == ui::Json(true));
  EXPECT_THAT(dark, ElementsAre(false, true, false));
}

TEST_F(ApplicationWindowTest, FullScreenMenuValidationAndActions) {
  start(ui::Json::object());
  event(ui::Json::object({{"_name", "/Window.OnEnterFullScreen"}}));
  EXPECT_TRUE(win().isFullScreen());
  event(ui::Json::object({{"_name", "/Window.OnExitFullScreen"}}));
  EXPECT_FALSE(win().isFullScreen());
  // Three questions but two answers: "PrintIntent" is disabled, "SaveIntent" enabled, and "Bogus"
  // has no state, so the host hears nothing about item 44. The id is sent back so the host can
  // match the answer to its menu item.
  event(ui::Json::object({{"_name", "/Menu.OnValidateItem"}, {"intent", "PrintIntent"}, {"menuItemId", 42}}));
  event(ui::Json::object({{"_name", "/Menu.OnValidateItem"}, {"intent", "SaveIntent"}, {"menuItemId", 43}}));
  event(ui::Json::object({{"_name", "/Menu.OnValidateItem"}, {"intent", "Bogus"}, {"menuItemId", 44}}));
  auto answers = sent("/Menu.SetItemEnabled");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["enabled"], ui::Json(false));
  EXPECT_EQ(answers[0]["menuItemId"], ui::Json(42));
  EXPECT_EQ(answers[0]["intent"], ui::Json("PrintIntent ( Menubar )"));
  EXPECT_EQ(answers[1]["enabled"], ui::Json(true));
  event(ui::Json::object({{"_name", "/InvokeAction"}, {"intent", "AboutIntent"}}));
  // An intent that is not text is ignored, so the last entry is still the one for "AboutIntent".
  event(ui::Json::object({{"_name", "/InvokeAction"}, {"intent", 3}}));
  EXPECT_EQ(events.back(), "dispatch AboutIntent");
}

TEST_F(ApplicationWindowTest, CloseProtocol) {
  // The tab given here is what must be saved at the end, although the list is emptied while the
  // tabs close.
  start(ui::Json::parse(R"({"tabs": [{"type": "workspace", "url": "/a.pdf"}]})"));
  event(ui::Json::object({{"_name", "/Window.OnShouldClose"}}));
  EXPECT_EQ(win().state(), InternalState::closing);
  event(ui::Json::object({{"_name", "/Window.OnShouldClose"}}));  // ignored while asking
  // The second request from the host did not ask the tabs again.
  EXPECT_EQ(tabs->closeRequests, 1);
  tabs->states = ui::Json::array();  // tabs close one by one; the states of the start are kept
  tabs->answerClose(true);
  app.pump();
  EXPECT_EQ(win().state(), InternalState::closed);
  auto saved = sent("/Window.SaveAndHide");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["state"], ui::Json::parse(R"({"tabs": [{"type": "workspace", "url": "/a.pdf"}]})"));
  // The tabs report that they are gone, and this starts the last part: the processor is closed,
  // the window is disposed and "/Close" goes to the host.
  tabs->callbacks.didFinishDisposingAllTabs();
  // Awaiting a short delay runs the loop, which lets the chain of futures behind the callback
  // finish.
  app.await(ui::delay(std::chrono::milliseconds(1)));
  EXPECT_EQ(win().state(), InternalState::disposed);
  EXPECT_EQ(events.back(), "processor.close");
  EXPECT_EQ(sent("/Close").size(), 1u);
}

TEST_F(ApplicationWindowTest, AWindowWithoutTabsClosesAllTheWay) {
  WindowCollaborators c;
  c.processorClose = [this] {
    events.push_back("processor.close");
    return ui::Future<void>::value();
  };
  // Replaces the fixture's collaborators, and has to do so before start(). No tab factory is set,
  // so the window gets no tab model.
  app.state().setWindowCollaborators(std::move(c));
  start(ui::Json::object());
  ASSERT_EQ(win().tabModel(), nullptr);
  // There are no tabs to ask or to report their end, so the window has to take each closing step
  // by itself.
  event(ui::Json::object({{"_name", "/Window.OnShouldClose"}}));
  app.await(ui::delay(std::chrono::milliseconds(1)));
  EXPECT_EQ(sent("/Window.SaveAndHide").size(), 1u);
  EXPECT_EQ(win().state(), InternalState::disposed);
  EXPECT_EQ(events.back(), "processor.close");
  EXPECT_EQ(sent("/Close").size(), 1u) << "the host closes the window only on \"/Close\"";
}

TEST_F(ApplicationWindowTest, ARefusingTabCancelsTheClose) {
  start(ui::Json::object());
  event(ui::Json::object({{"_name", "/Window.OnShouldClose"}}));
  // One refusal brings the window back to inited. The host is told of the cancel, and nothing is
  // saved or hidden.
  tabs->answerClose(false);
  app.pump();
  EXPECT_EQ(win().state(), InternalState::inited);
  EXPECT_EQ(sent("/Window.VeskDidCancelClosing").size(), 1u);
  EXPECT_TRUE(sent("/Window.SaveAndHide").empty());
}

TEST_F(ApplicationWindowTest, TheHostsCancelStopsAClosingWindow) {
  start(ui::Json::object());
  event(ui::Json::object({{"_name", "/Window.OnShouldClose"}}));
  // Arrives while the tabs have not yet answered and takes the window out of closing at once.
  event(ui::Json::object({{"_name", "/Window.OnCancelClosing"}}));
  EXPECT_EQ(win().state(), InternalState::inited);
  event(ui::Json::object({{"_name", "/Window.OnCancelClosing"}}));  // not closing: ignored
  EXPECT_EQ(win().state(), InternalState::inited);
}

TEST_F(ApplicationWindowTest, ClosingTheLastTabByHandSavesTheStatesOfThatMoment) {
  start(ui::Json::object());
  // No close request came before, so no earlier states were kept. What the tabs hold when the
  // callback runs is what gets saved, unlike in CloseProtocol.
  tabs->states = ui::Json::parse(R"([{"type": "home"}])");
  tabs->callbacks.didFinishClosingAllTabs();
  auto saved = sent("/Window.SaveAndHide");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["state"]["tabs"], tabs->states);
}

TEST_F(ApplicationWindowTest, FileDragsAndOpenDocumentInNewWindow) {
  // With this preference off, a dropped file opens as a tab in this window.
  start(ui::Json::parse(R"({"prefs": {"openDocumentInNewWindow": false}})"));
  int notified = 0;
  auto sub = win().listen([&] { ++notified; });
  // Entering creates the dragging session, and performing ends it and opens the files. Together
  // with the update in between, that makes the three notifications counted below.
  win().handleDraggingIntent(DraggingKind::entered);
  EXPECT_NE(win().urlDraggingSession(), nullptr);
  win().handleDraggingIntent(DraggingKind::updated);
  win().handleDraggingIntent(DraggingKind::performed, {"/c.pdf"});
  EXPECT_EQ(win().urlDraggingSession(), nullptr);
  EXPECT_THAT(tabs->opened, ElementsAre("/c.pdf"));
  EXPECT_EQ(notified, 3);
  // The preference takes effect at the next drop, with no restart: "/d.pdf" does not reach this
  // window's tabs.
  prefs().storage().set("openDocumentInNewWindow", true);
  win().handleDraggingIntent(DraggingKind::performed, {"/d.pdf"});
  EXPECT_THAT(tabs->opened, ElementsAre("/c.pdf"));
}

}  // namespace
}  // namespace vellora
