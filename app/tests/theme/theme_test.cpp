/*
 * Checks the colours each theme carries, how widgets look them up, and which theme a window ends
 * up with. Some tests read ThemeData from MyThemeManager directly; others put a ThemeProbe below a
 * Theme or AnimatedTheme and read what it stored, which needs a pump first. The WindowThemeTest
 * cases call the manager's functions without a brightness, so the answer comes from the window's
 * mode and the platform, or is light when no window was started.
 */
#include <gtest/gtest.h>

#include "app/prefs/prefs.h"
#include "app/tests/support/app_test.h"
#include "app/theme/colors.h"
#include "app/theme/my_theme_manager.h"
#include "app/window/application_window.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

using ui::Color;

// Reads the theme where a view would.
struct ThemeProbe {
  // Empty until the first build, so a set value also shows that the builder ran.
  std::optional<ThemeEx> ex;
  std::optional<Color> active;
  std::optional<IconThemeData> icons;

  // The builder captures this and overwrites the fields at each build, so they hold what the
  // latest frame saw. The probe must stay in place while the tree can still build.
  ui::WidgetRef view() {
    return ui::Builder({.builder = [this](ui::BuildContext& context) {
      ex = ThemeEx::of(context);
      active = toggleableActiveColor(Theme::of(context));
      icons = IconTheme::of(context);
      return ui::SizedBox({});
    }});
  }
};

TEST(ThemeTest, EachThemeCarriesItsNamedColours) {
  struct Case {
    ThemeData theme;
    Color text, searchHighlight, thumbnail;
    ui::Brightness brightness;
  };
  for (const Case& c : {Case{MyThemeManager::light(), Grey::g700, Color(0xFFFFEB3B), ui::Colors::white, ui::Brightness::light},
                        Case{MyThemeManager::dark(), Color(0xB3FFFFFF), Color(0xFF2962FF), Color(0xDD000000),
                             ui::Brightness::dark}}) {
    // A new tester for each theme, so nothing from the previous tree carries over.
    ui::WidgetTester t;
    ThemeProbe probe;
    t.pumpWidget(ui::make<Theme>(std::make_shared<const ThemeData>(c.theme), probe.view()));
    ASSERT_TRUE(probe.ex);
    EXPECT_EQ(probe.ex->textColor, c.text);
    EXPECT_EQ(probe.ex->searchHighlightColor, c.searchHighlight);
    EXPECT_EQ(probe.ex->thumbnailColor, c.thumbnail);
    EXPECT_EQ(c.theme.brightness, c.brightness);
    // There is no IconTheme above the probe, so the size comes from the Theme's own icon theme.
    EXPECT_EQ(probe.icons->size, 18);
  }
}

TEST(ThemeTest, TheAccentMarksSelectedControlsInEveryTheme) {
  for (const ThemeData& theme : {MyThemeManager::light(), MyThemeManager::dark(),
                                 MyThemeManager::overlay(ui::Brightness::light),
                                 MyThemeManager::overlay(ui::Brightness::dark)}) {
    EXPECT_EQ(toggleableActiveColor(theme), Color(0xFF3069FE));
    // The track keeps the accent's 3069FE and changes only the leading byte, from FF to 80.
    EXPECT_EQ(theme.toggleableTheme.switchTrackSelected, Color(0x803069FE));
  }
  ThemeData without = MyThemeManager::light();
  // Without a checkbox fill the active colour falls back to the scheme's secondary. That is set to
  // a colour unlike the accent, so the result shows which source was used.
  without.toggleableTheme.checkboxFillSelected.reset();
  without.colorScheme.secondary = Color(0xFF00FF00);
  EXPECT_EQ(toggleableActiveColor(without), Color(0xFF00FF00));
}

TEST(ThemeTest, TheOverlayIsDarkAndALittleLighterInADarkWindow) {
  // The argument is the brightness of the window, not of the overlay: light still gives a dark
  // theme.
  const ThemeData inLight = MyThemeManager::overlay(ui::Brightness::light);
  EXPECT_EQ(inLight.brightness, ui::Brightness::dark);
  ASSERT_NE(inLight.extension<ThemeEx>(), nullptr);
  EXPECT_EQ(*inLight.extension<ThemeEx>(), ThemeEx::dark());
  ASSERT_NE(inLight.extension<MyOverlayTheme>(), nullptr);
  EXPECT_EQ(*inLight.extension<MyOverlayTheme>(), MyOverlayTheme(Grey::g900, Grey::g800));
  EXPECT_EQ(inLight.iconTheme.color, Grey::g200);

  const ThemeData inDark = MyThemeManager::overlay(ui::Brightness::dark);
  // Each grey is one step lighter than in a light window: 900 and 800 become 800 and 700.
  EXPECT_EQ(*inDark.extension<MyOverlayTheme>(), MyOverlayTheme(Grey::g800, Grey::g700));
  EXPECT_EQ(inDark.iconTheme.color, Color(0xB3FFFFFF));
  EXPECT_EQ(inDark.sliderTheme.primaryColor, kAccentColor);
  EXPECT_EQ(inDark.sliderTheme.valueIndicatorTextColor, ui::Colors::white);

  // A theme without the extension gives null, which is why the overlay's pointers are asserted
  // before they are dereferenced.
  EXPECT_EQ(MyThemeManager::light().extension<MyOverlayTheme>(), nullptr);
}

TEST(ThemeTest, AnIconThemeBelowTheThemeWins) {
  ui::WidgetTester t;
  ThemeProbe probe;
  t.pumpWidget(ui::make<Theme>(std::make_shared<const ThemeData>(MyThemeManager::light()),
                               ui::make<IconTheme>(IconThemeData{.color = Color(0xFF123456)}, probe.view())));
  EXPECT_EQ(probe.icons->color, Color(0xFF123456));
  // The nearest icon theme is taken whole and not merged with the one above: the light theme's
  // size of 18 does not fill the gap.
  EXPECT_EQ(probe.icons->size, std::nullopt);
}

TEST(ThemeTest, AThemeChangeMovesOverTwoHundredMilliseconds) {
  ui::WidgetTester t;
  ThemeProbe probe;
  // Both calls pump the same kind of widget at the root, so the second updates the first and
  // starts a transition. The first has nothing to move from and shows its colours at once.
  auto show = [&](ThemeData theme) {
    t.pumpWidget(AnimatedTheme({.data = std::make_shared<const ThemeData>(std::move(theme)), .child = probe.view()}));
  };
  show(MyThemeManager::light());
  EXPECT_EQ(probe.ex->textColor, Grey::g700);
  show(MyThemeManager::dark());
  // Halfway through, the text colour must equal neither end.
  t.pump(std::chrono::milliseconds(100));
  EXPECT_NE(probe.ex->textColor, Grey::g700);
  EXPECT_NE(probe.ex->textColor, Color(0xB3FFFFFF));
  // 100 ms are already spent, and the other 100 ms at 16 ms a frame take about 7 frames, which is
  // under 10.
  EXPECT_LT(t.pumpAndSettle(), 10);  // about 200 ms of 16 ms frames
  EXPECT_EQ(probe.ex->textColor, Color(0xB3FFFFFF));
  EXPECT_EQ(probe.ex->searchHighlightColor, Color(0xFF2962FF));
}

class WindowThemeTest : public testing::AppTest {
protected:
  // The platform check and the reply to "/Window.VeskInit" are set up before init(), so that the
  // window starts with the wanted mode. The handler copies the name pointer, which stays valid
  // because it points to a string literal.
  void start(ThemeMode mode, bool platformDark) {
    app.host();
    WindowCollaborators c;
    c.platformIsDark = [platformDark] { return platformDark; };
    app.state().setWindowCollaborators(std::move(c));
    const char* name = mode == ThemeMode::dark ? "dark" : mode == ThemeMode::light ? "light" : "system";
    app.host().on("/Window.VeskInit", [name](const ui::Json&) {
      return ui::Json::object({{"prefs", ui::Json::object({{"themeMode", name}})}});
    });
    app.await(win().init());
  }
};

TEST_F(WindowThemeTest, AnUnknownWindowCountsAsLight) {
  // start() is not called here, so no mode or platform has been set.
  EXPECT_EQ(MyThemeManager::editorBackgroundColor(), Color(0xFFE0E0E0));
  EXPECT_EQ(MyThemeManager::editorPageBorderColor(), Color(0xFFBDBDBD));
  EXPECT_EQ(MyThemeManager::defaultTextStyle().color, Grey::g700);
  EXPECT_EQ(*MyThemeManager::overlay().extension<MyOverlayTheme>(), MyOverlayTheme(Grey::g900, Grey::g800));
}

TEST_F(WindowThemeTest, TheSystemModeFollowsADarkPlatform) {
  start(ThemeMode::system, true);
  EXPECT_EQ(MyThemeManager::editorBackgroundColor(), Color(0xFF424242));
  EXPECT_EQ(MyThemeManager::editorPageBorderColor(), Color(0xFF000000));
  EXPECT_EQ(MyThemeManager::defaultTextStyle().color, Color(0xB3FFFFFF));
  EXPECT_EQ(*MyThemeManager::overlay().extension<MyOverlayTheme>(), MyOverlayTheme(Grey::g800, Grey::g700));
}

TEST_F(WindowThemeTest, ALightModeIgnoresADarkPlatform) {
  // The platform is dark as in the test above and only the mode differs, so the light result comes
  // from the mode.
  start(ThemeMode::light, true);
  EXPECT_EQ(MyThemeManager::editorBackgroundColor(), Color(0xFFE0E0E0));
}

}  // namespace
}  // namespace vellora
