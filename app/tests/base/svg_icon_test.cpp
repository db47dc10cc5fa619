/*
 * Checks the SVG icon: where its size and colour come from, how a colour change fades and what is
 * painted, also for a name without a drawing. `show` builds the icon under a theme, and the tests
 * then read its state or the rendered pixels. The state survives from one `show` to the next,
 * which the fade needs; a test that wants a fresh icon pumps an empty box in between. The last
 * test covers the light button, which shows such an icon as its check mark.
 */
#include "app/theme/svg_icon.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/controls/light_button.h"
#include "app/theme/colors.h"
#include "app/theme/my_theme_manager.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using ui::Color;

const ui::Key kIcon = ui::ValueKey(std::string("icon"));

class SVGIconTest : public ::testing::Test {
protected:
  SVGIconTest() {
    // The tester's instance needs the app's state as its data. The log output is redirected here,
    // so warnings about icons land in `printed`.
    auto state = std::make_unique<AppState>();
    state->logOutput = [this](std::string_view line) { printed.emplace_back(line); };
    t.instance().setData(std::move(state));
  }

  // The icon alone at the top left, under the light theme and `icons`.
  void show(SVGIconProps props, IconThemeData icons = {}) {
    // The same key in the same place lets the tester update the existing icon instead of making a
    // new one, so its state and its running fade carry over.
    props.key = kIcon;
    t.pumpWidget(ui::make<Theme>(
        std::make_shared<const ThemeData>(MyThemeManager::light()),
        ui::make<IconTheme>(icons, ui::Align({.alignment = ui::Alignment::topLeft(),
                                              .child = std::make_shared<const SVGIcon>(std::move(props))}))));
  }
  // Looked up afresh at each call, because the state is another object after the icon has been
  // replaced.
  SVGIconState& icon() { return t.state<SVGIconState>(ui::find::byKey(kIcon)); }

  ui::WidgetTester t{{.size = {100, 100}}};
  std::vector<std::string> printed;
};

// The icon's own size wins over the theme's, and 16 applies when neither is given.
TEST_F(SVGIconTest, TheSizeComesFromTheIconThemeElseSixteen) {
  show({.name = "check-1"});
  EXPECT_EQ(t.getSize(ui::find::byKey(kIcon)), (ui::Size{16, 16}));
  show({.name = "check-1"}, {.size = 24});
  EXPECT_EQ(t.getSize(ui::find::byKey(kIcon)), (ui::Size{24, 24}));
  show({.name = "check-1", .size = 40}, {.size = 24});
  EXPECT_EQ(t.getSize(ui::find::byKey(kIcon)), (ui::Size{40, 40}));
}

// The opacity multiplies the colour's alpha: half of 255 is rounded to 128, dimming gives 0.8 *
// 255 = 204, and a given 0.2 replaces the dimming and gives 51. A colour with alpha 0x80 = 128
// comes to 64 when disabled.
TEST_F(SVGIconTest, OpacityOfTheLooks) {
  struct Case {
    const char* look;
    SVGIconProps props;
    IconThemeData icons;
    int alpha;
  };
  const Color grey = Grey::g700;
  const Case cases[] = {
      {"enabled", {.color = grey}, {}, 255},
      {"disabled: half", {.color = grey, .enabled = false}, {.opacity = 1}, 128},
      {"disabled, given 0: invisible", {.color = grey, .enabled = false, .disabledOpacity = 0}, {}, 0},
      {"dimmed", {.color = grey, .dimmed = true}, {}, 204},
      {"enabled opacity replaces", {.color = grey, .enabledOpacity = 0.2, .dimmed = true}, {}, 51},
      {"the theme's opacity", {.color = grey}, {.opacity = 0.6}, 153},
      {"a translucent colour keeps its own", {.color = Color(0x80616161), .enabled = false}, {}, 64},
  };
  for (const Case& c : cases) {
    show(c.props, c.icons);
    // The target colour is read and not the current one, since the cases share one icon and a
    // change between them would still be fading.
    EXPECT_EQ(icon().targetColor().alpha(), c.alpha) << c.look;
    EXPECT_EQ(icon().targetColor().withAlpha(255), grey) << c.look;
  }
}

TEST_F(SVGIconTest, TheColourFallsBackToTheIconThemeThenBlack) {
  show({.name = "check-1"}, {.color = Color(0xFF123456)});
  EXPECT_EQ(icon().targetColor(), Color(0xFF123456));
  t.pumpWidget(ui::SizedBox({}));  // a new icon, without any icon colour
  show({.name = "check-1"}, {});
  EXPECT_EQ(icon().targetColor(), ui::Colors::black);
}

TEST_F(SVGIconTest, AnActiveIconTakesTheActiveColourOnlyWhileEnabled) {
  show({.color = Grey::g700, .enabledOpacity = 0.5, .active = true});
  // The accent colour comes at full strength: the opacity of 0.5 applies to the normal colour.
  // Dimming is ignored in the same way below.
  EXPECT_EQ(icon().targetColor(), kAccentColor);
  t.pumpWidget(ui::SizedBox({}));
  show({.color = Grey::g700, .active = true, .activeColor = Color(0xFFFF0000), .dimmed = true});
  EXPECT_EQ(icon().targetColor(), Color(0xFFFF0000));
  t.pumpWidget(ui::SizedBox({}));
  show({.color = Grey::g700, .enabled = false, .active = true});
  // A disabled icon drops the active colour and falls back to its own at half opacity.
  EXPECT_EQ(icon().targetColor(), Grey::g700.withAlpha(128));
}

TEST_F(SVGIconTest, AColourChangeFadesOverTheDuration) {
  show({.name = "check-1", .color = Grey::g700});
  EXPECT_EQ(icon().currentColor(), Grey::g700);  // nothing animates at first
  show({.name = "check-1", .color = kAccentColor});
  // The fade starts from the colour shown before the change.
  EXPECT_EQ(icon().startColor(), Grey::g700);
  t.pump(400ms);
  const Color halfway = icon().currentColor();
  EXPECT_NE(halfway, Grey::g700);
  EXPECT_NE(halfway, kAccentColor);
  t.pump(400ms);
  t.pump(16ms);
  EXPECT_EQ(icon().currentColor(), kAccentColor);

  // The same colour again restarts nothing.
  show({.name = "check-1", .color = kAccentColor});
  // The start colour is still the grey of the earlier fade. A restart would have replaced it with
  // the accent colour.
  EXPECT_EQ(icon().startColor(), Grey::g700);
  EXPECT_EQ(icon().currentColor(), kAccentColor);
  t.pump(16ms);
  EXPECT_EQ(icon().currentColor(), kAccentColor);
}

TEST_F(SVGIconTest, DrawsTheIconInItsColour) {
  show({.name = "check-1", .color = Color(0xFFFF0000), .size = 40});
  const ui::Image image = t.renderImage();
  // Over the window's background, only red ink: no black or grey of the drawing's own.
  int red = 0, dark = 0;
  for (int x = 0; x < 40; ++x) {
    for (int y = 0; y < 40; ++y) {
      const Color c = image.pixel(x, y);
      // The limits leave some room for smoothing, and pixels blended with the background may fall
      // into neither count.
      if (c.red() > 240 && c.green() < 16 && c.blue() < 16) ++red;
      if (c.red() < 100 && c.green() < 100 && c.blue() < 100) ++dark;
    }
  }
  // A low bound: it shows that the drawing is there without fixing its exact shape.
  EXPECT_GT(red, 20);
  EXPECT_EQ(dark, 0);
  EXPECT_TRUE(printed.empty());
}

TEST_F(SVGIconTest, AMissingIconWarnsAndLeavesAnEmptySquare) {
  show({.name = "no-such-icon", .color = Color(0xFFFF0000), .size = 24});
  EXPECT_EQ(t.getSize(ui::find::byKey(kIcon)), (ui::Size{24, 24}));
  const ui::Image image = t.renderImage();
  // The point (60, 60) lies well outside the 24 x 24 icon, so it gives the bare background to
  // compare with.
  const Color background = image.pixel(60, 60);
  for (int x = 0; x < 24; ++x)
    for (int y = 0; y < 24; ++y) ASSERT_EQ(image.pixel(x, y), background) << x << "," << y;
  // One line, although the icon has been through both a pump and a rendering by now.
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_NE(printed[0].find("[SVGIcon] 图标缺失: no-such-icon ("), std::string::npos) << printed[0];
  t.pump();  // painting again reports nothing new
  EXPECT_EQ(printed.size(), 1u);
}

TEST_F(SVGIconTest, AnInvisibleIconIsNotAMissingOne) {
  show({.name = "check-1", .color = Grey::g700, .enabled = false, .disabledOpacity = 0});
  // Rendering forces a paint. With an alpha of 0 nothing shows, and that must not be logged as a
  // missing drawing.
  t.renderImage();
  EXPECT_TRUE(printed.empty());
}

TEST_F(SVGIconTest, ALightButtonShowsItsCheckWhenChosenAndPressesOnlyWithACallback) {
  int presses = 0;
  // An empty function as `onPressed` makes the button one that cannot be pressed. The key stays
  // the same, so the calls update one button.
  auto swatch = [&](bool selected, bool pressable) {
    t.pumpWidget(ui::Align({.alignment = ui::Alignment::topLeft(),
                            .child = LightButton({.size = 16,
                                                  .color = Color(0xFF00AA00),
                                                  .selected = selected,
                                                  .onPressed = pressable ? std::function<void()>([&] { ++presses; })
                                                                         : std::function<void()>(),
                                                  .key = kIcon})}));
  };
  swatch(false, true);
  // 16 + 2 * 8 = 32, which puts the centre of the swatch at (16, 16), the pixel read below.
  EXPECT_EQ(t.getSize(ui::find::byKey(kIcon)), (ui::Size{32, 32}));  // 8 on each side
  EXPECT_FALSE(t.any(ui::find::byType<SVGIcon>()));
  EXPECT_EQ(t.renderImage().pixel(16, 16), Color(0xFF00AA00));
  t.tap(ui::find::byKey(kIcon));
  EXPECT_EQ(presses, 1);

  swatch(true, false);
  ASSERT_TRUE(t.any(ui::find::byType<SVGIcon>()));
  // The check is half as wide as the swatch.
  EXPECT_EQ(t.getSize(ui::find::byType<SVGIcon>()), (ui::Size{8, 8}));
  EXPECT_EQ(t.state<SVGIconState>(ui::find::byType<SVGIcon>()).targetColor(), ui::Colors::white);
  // Without a callback the tap must pass without effect, so the count stays at 1.
  t.tap(ui::find::byKey(kIcon));
  EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace vellora
