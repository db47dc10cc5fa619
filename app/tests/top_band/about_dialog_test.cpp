// The About dialog over the window: the application's name, version and maker, the link that opens
// the maker's home page, and the Close button.
#include "app/about/about_dialog.h"

#include <gtest/gtest.h>

#include "app/actions/intent_dispatch.h"
#include "app/menu/intents.h"
#include "app/actions/shell_state.h"
#include "app/controls/my_dialog.h"
#include "app/tests/top_band/top_band_fixture.h"
#include "toolkit/widgets/focus_manager.h"

namespace vellora {
namespace {

class AboutDialogTest : public testing::TopBandTest {
protected:
  void SetUp() override {
    // The command's hook, as the module's start-up sets it before the action table is made.
    appState().shell().setCollaborators({.showAboutAppDialog = [] { showAboutAppDialog(); }});
    start({800, 600});
  }
};

TEST_F(AboutDialogTest, ShowsNameAndVersionWithoutTheMakerLinesWhileTheyAreNotSet) {
  ui::FocusNode* focused = tester.input().focusManager().primaryFocus();
  showAboutAppDialog();
  settle();
  EXPECT_EQ(topRouteName(), "dialog/aboutapp");
  EXPECT_TRUE(shows("About Vellora"));
  EXPECT_TRUE(shows("Vellora"));
  EXPECT_TRUE(shows("1.2.3"));
  EXPECT_FALSE(tester.any(ui::find::byKey(ui::ValueKey(std::string("AboutLink")))));
  EXPECT_EQ(tester.getSize(ui::find::byKey(MyDialog::frameKey())), (ui::Size{320, 290}));
  EXPECT_EQ(tester.input().focusManager().primaryFocus(), focused);  // the focus stays where it was

  tester.tap(ui::find::text("Close"));
  settle();
  EXPECT_EQ(topRouteName(), "/");
}

TEST_F(AboutDialogTest, TheMakersLinkOpensItsHomePage) {
  std::vector<std::string> opened;
  appState().linkOpener = [&](const std::string& url) { opened.push_back(url); };
  ui::unawaited(showMyDialog(ui::make<AboutAppDialog>(AboutAppDialogFacts{.version = "2.0",
                                                                          .makerName = "Maker Ltd",
                                                                          .makerWebAddress = "maker.example",
                                                                          .makerHomePage = "https://maker.example/home"}),
                             win().overlay().context(), {.canAutoFocus = false, .height = 290, .width = 320}));
  settle();
  EXPECT_TRUE(shows("Maker Ltd"));
  tester.tap(ui::find::text("maker.example"));
  settle();
  EXPECT_EQ(opened, std::vector<std::string>{"https://maker.example/home"});
}

TEST_F(AboutDialogTest, TheAboutCommandOpensTheDialog) {
  dispatchIntent(std::make_shared<AboutIntent>(), &win().context());
  settle();
  EXPECT_EQ(topRouteName(), "dialog/aboutapp");
}

}  // namespace
}  // namespace vellora
