// The preferences in the running module: the menu's Preferences command opens the dialog, and a
// language chosen there switches the window's texts at once (the dialog's own and the menu bar the
// host shows).
#include <gtest/gtest.h>

#include "app/main/startup.h"
#include "app/prefs/dialog/prefs_dialog.h"
#include "app/tests/support/module_test.h"
#include "toolkit/gestures/pointer_data.h"
#include "toolkit/widgets/introspection.h"

namespace vellora {
namespace {

void startModule() { vellora::main(); }

class PrefsModuleTest : public testing::ModuleTest {
protected:
  PrefsModuleTest() : ModuleTest(startModule) {}

  void tapAt(ui::Offset at) {
    for (ui::PointerChange change : {ui::PointerChange::down, ui::PointerChange::up}) {
      engine->dispatchPointer({.change = change, .x = at.dx, .y = at.dy, .buttons = change == ui::PointerChange::down ? 1 : 0});
      settle();
    }
  }
  void tap(const ui::Finder& finder) {
    const auto found = findAll(finder);
    ASSERT_EQ(found.size(), 1u) << finder.description;
    const std::optional<ui::Rect> rect = ui::viewRect(*found.front());
    ASSERT_TRUE(rect);
    tapAt(rect->center());
  }
  bool shows(const std::string& text) { return !findAll(ui::find::text(text)).empty(); }
  // The menu bar's titles as the host was last told.
  std::vector<std::string> menuTitles() {
    const auto sent = host->requestsNamed("/Menu.SetApplicationMenus");
    std::vector<std::string> titles;
    if (sent.empty()) return titles;
    for (const ui::Json& menu : sent.back()["menus"].asArray()) titles.push_back(menu["label"].stringOr(""));
    return titles;
  }
};

TEST_F(PrefsModuleTest, TheMenusPreferencesOpenTheDialogAndAChosenLanguageSwitchesTheWindowAtOnce) {
  start();
  ASSERT_FALSE(menuTitles().empty());
  EXPECT_EQ(menuTitles().front(), "File");
  host->sendEvent(ui::Json::object({{"_name", "/InvokeAction"}, {"intent", "PrefsIntent"}}));
  settle();
  ASSERT_EQ(findAll(ui::find::byType<PrefsDialog>()).size(), 1u);
  EXPECT_TRUE(shows("Author:"));
  EXPECT_TRUE(shows("DONE"));

  tap(ui::find::byKey(PrefsDialog::languageKey));
  tap(ui::find::text("Français"));
  EXPECT_EQ(findAll(ui::find::byType<PrefsDialog>()).size(), 1u);  // the dialog stays open
  EXPECT_TRUE(shows("Auteur:"));
  EXPECT_TRUE(shows("TERMINÉ"));
  EXPECT_EQ(menuTitles().front(), "Fichier");
  const auto writes = host->requestsNamed("/Config.Update");
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back()["key"], ui::Json("locale"));
  EXPECT_EQ(writes.back()["value"], ui::Json::parse(R"({"language": "fr"})"));
  EXPECT_TRUE(reporter->events.empty());
}

}  // namespace
}  // namespace vellora
