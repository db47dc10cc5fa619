/*
 * Checks the app's buttons, tiles, labels and section headers by showing them through the fixture
 * and reading back sizes, widget styles, rendered pixels and traced breadcrumbs. Surfaces are
 * judged by pixels, label colours by the style of the built text, and icon colours by the icon's
 * state. `show` puts the content at the top left of the window, which is why some tests can name
 * pixels by fixed coordinates. A null `onPressed` is what makes a button disabled throughout.
 */
#include "app/controls/my_button.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/theme/svg_icon.h"
#include "app/tests/controls/controls_fixture.h"
#include "app/theme/colors.h"
#include "app/theme/my_theme_manager.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_manager.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

using ui::Brightness;
using ui::Color;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// `button` puts this key on what it makes, so `buttonRect` finds the button whatever its label or
// icon.
const ui::Key kButton = ui::ValueKey(std::string("button"));

class MyButtonTest : public testing::ControlsTest {
protected:
  // Any key already in `p` is replaced.
  ui::WidgetRef button(MyButtonProps p) {
    p.key = kButton;
    return ui::make<MyButton>(std::move(p));
  }
  ui::Rect buttonRect() { return t.getRect(ui::find::byKey(kButton)); }
  // The surface just inside its left edge, half way down (clear of icon and label).
  Color surfaceColor() {
    const ui::Rect r = buttonRect();
    // The keyed rectangle includes the outer margin, which is 4 on the left by default. Adding 3
    // more lands inside the surface: with the button at the window's left edge the pixel read is x
    // = 7.
    return t.renderImage().pixel(static_cast<int>(r.left) + 4 + 3, static_cast<int>(r.center().dy));
  }
  Color labelColor(const std::string& text) {
    // Reads the style instead of pixels, because the smoothed edges of glyphs blend with the
    // surface. The colour is dereferenced, so the text has to carry one.
    return *t.widget<ui::RichTextWidget>(ui::find::text(text)).props.style.color;
  }
  // Asks the icon's state for its colour; the tests using it show one icon at a time.
  Color iconColor() { return t.state<SVGIconState>(ui::find::byType<SVGIcon>()).targetColor(); }

  int presses = 0;
  // Shared by the tests that only need an enabled button or a count of its runs.
  std::function<void()> press = [this] { ++presses; };
};

TEST_F(MyButtonTest, ColoursOfEachStateInLightAndDark) {
  struct Case {
    const char* name;
    Brightness brightness;
    bool enabled, active;
    Color surface, label;
  };
  const Case cases[] = {
      {"light", Brightness::light, true, false, Color(0xFFFFFFFF), Color(0xFF616161)},
      {"light disabled", Brightness::light, false, false, Color(0xFFF5F5F5), Color(0xFFBDBDBD)},
      {"light active", Brightness::light, true, true, Color(0xFF3069FE), Color(0xFFFFFFFF)},
      {"dark", Brightness::dark, true, false, Color(0xFF424242), Translucent::white70},
      {"dark disabled", Brightness::dark, false, false, Color(0xFF303030), Translucent::white12},
      {"dark active", Brightness::dark, true, true, Color(0xFF3069FE), Color(0xFFFFFFFF)},
  };
  // Each case goes through `show`, which builds a new overlay, so no state of the previous button
  // carries over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A disabled case passes an empty handler; there is no separate flag for it.
    show(button({.onPressed = c.enabled ? press : nullptr, .active = c.active, .label = "Save"}), c.brightness);
    t.pumpAndSettle();
    EXPECT_EQ(surfaceColor(), c.surface);
    // Compared with its alpha, since it comes from the style: the dark labels stay translucent
    // here, whereas the surface above is an opaque pixel.
    EXPECT_EQ(labelColor("Save"), c.label);
  }
}

TEST_F(MyButtonTest, IconIsHalfTransparentWhenDisabledAndWhiteWhenActive) {
  show(button({.onPressed = press, .icon = "check-1"}));
  const Color normal = iconColor();
  EXPECT_EQ(normal.alpha(), 255);
  show(button({.icon = "check-1"}));
  t.pumpAndSettle();
  // Half of 255 is 127.5, so the tolerance accepts 127 to 129 and the rounding does not matter.
  EXPECT_NEAR(iconColor().alpha(), 128, 1);
  // With the alpha put back the colour equals the enabled one, so disabling changes the
  // transparency and nothing else.
  EXPECT_EQ(iconColor().withAlpha(255), normal);
  show(button({.onPressed = press, .active = true, .icon = "check-1"}));
  t.pumpAndSettle();
  EXPECT_EQ(iconColor(), ui::Colors::white);
}

TEST_F(MyButtonTest, ADisabledButtonNeitherRipplesNorTracesNorRuns) {
  show(button({.debugLabel = "save", .label = "Save"}));
  t.pumpAndSettle();
  // Taken once everything has settled, so that a difference in the later picture can only come
  // from the press.
  const ui::Image before = t.renderImage();
  t.down(buttonRect().center());
  t.pump(100ms);
  // The test of the enabled button waits the same 100 ms and does find a difference, which shows
  // that the wait is long enough to reveal a ripple.
  EXPECT_TRUE(testing::sameArea(before, t.renderImage(), buttonRect()));
  t.up();
  t.pumpAndSettle();
  // The button has a debug label, so the missing trace is due to its being disabled.
  EXPECT_TRUE(tracedButtons().empty());
  EXPECT_EQ(presses, 0);
}

TEST_F(MyButtonTest, AnEnabledButtonRipplesAndTracesBeforeItRuns) {
  std::vector<std::string> tracedWhenRun;
  // The handler copies the trace while it runs, so the button's own breadcrumb appears in the copy
  // only if it was recorded before the handler was called.
  show(button({.onPressed = [&] { tracedWhenRun = tracedButtons(); }, .debugLabel = "Save.Doc", .label = "Save"}));
  t.pumpAndSettle();
  const ui::Image before = t.renderImage();
  t.down(buttonRect().center());
  t.pump(100ms);
  EXPECT_FALSE(testing::sameArea(before, t.renderImage(), buttonRect()));
  t.up();
  t.pumpAndSettle();
  // The label is put in lower case and its dot is kept: "Save.Doc" gives "/btn_save.doc".
  EXPECT_THAT(tracedWhenRun, ElementsAre("/btn_save.doc"));
  // Without a debug label nothing is traced.
  show(button({.onPressed = press, .label = "Plain"}));
  t.tap(ui::find::byKey(kButton));
  EXPECT_EQ(presses, 1);
  // Still the one breadcrumb of the first button: the record lasts across `show`, and the press of
  // "Plain" added nothing.
  EXPECT_THAT(tracedButtons(), ElementsAre("/btn_save.doc"));
}

TEST_F(MyButtonTest, AWidthReplacesThePaddingAndTheMarginSurroundsAll) {
  show(button({.onPressed = press, .height = 36, .label = "Go", .width = 96}));
  // The given size is that of the surface, and the margin adds 4 on each side: 104 by 44 in all.
  // The label's own size plays no part.
  EXPECT_EQ(t.getSize(ui::find::byKey(kButton)), (ui::Size{96 + 8, 36 + 8}));
  // Kept for the two checks below, which use the same label and font and so the same text size.
  const ui::Size text = t.getSize(ui::find::text("Go"));
  show(button({.onPressed = press, .label = "Go"}));
  // Without a given size the button wraps its text: 32 of padding across, 24 down, and 8 of margin
  // each way.
  EXPECT_EQ(t.getSize(ui::find::byKey(kButton)), (ui::Size{text.width + 32 + 8, text.height + 24 + 8}));
  show(button({.onPressed = press, .innerPadding = ui::EdgeInsets::all(2), .label = "Go", .outerMargin = {}}));
  // Padding of 2 on each side adds 4, and the empty margin removes the 8 seen before.
  EXPECT_EQ(t.getSize(ui::find::byKey(kButton)), (ui::Size{text.width + 4, text.height + 4}));
}

TEST_F(MyButtonTest, IconAndLabelAreEightApartInEitherDirection) {
  // `vertical` is turned off here to place the label to the right of the icon; the second half of
  // the test leaves it at its default, which places the label below.
  show(button({.onPressed = press, .icon = "check-1", .label = "Done", .vertical = false}));
  ui::Rect icon = t.getRect(ui::find::byType<SVGIcon>()), label = t.getRect(ui::find::text("Done"));
  EXPECT_EQ(label.left - icon.right, MyButton::kGap);
  // Equal centres across the direction of the layout show that the smaller of the two is centred
  // against the other.
  EXPECT_DOUBLE_EQ(icon.center().dy, label.center().dy);
  show(button({.onPressed = press, .icon = "check-1", .iconSize = 20, .label = "Done"}));
  icon = t.getRect(ui::find::byType<SVGIcon>()), label = t.getRect(ui::find::text("Done"));
  EXPECT_EQ(icon.size(), (ui::Size{20, 20}));
  EXPECT_EQ(label.top - icon.bottom, MyButton::kGap);
  EXPECT_DOUBLE_EQ(icon.center().dx, label.center().dx);
}

TEST_F(MyButtonTest, ATooltipShowsWhenTheMouseRestsOnTheButton) {
  show(button({.onPressed = press, .label = "Save", .tooltip = "Save the document"}));
  EXPECT_FALSE(t.any(ui::find::text("Save the document")));
  t.hover(buttonRect().center());
  // Has to be longer than the tooltip's delay. The check before the hover makes sure that the text
  // was not there from the start.
  t.pump(600ms);
  EXPECT_TRUE(t.any(ui::find::text("Save the document")));
}

TEST_F(MyButtonTest, TheLabelSizeIsTheGivenOne) {
  show(button({.onPressed = press, .fontSize = 20, .label = "Big"}));
  EXPECT_EQ(*t.widget<ui::RichTextWidget>(ui::find::text("Big")).props.style.fontSize, 20);
}

TEST_F(MyButtonTest, FlatButtonsRunTracedAndNeverTakeTheFocus) {
  std::vector<std::string> order;
  show(ui::Row({.children = {ui::make<MyIconButton>(MyIconButtonProps{.icon = SimpleSVGIcon("check-1"),
                                                                      .onPressed = [&] { order.push_back("icon"); },
                                                                      .debugLabel = "Icon"}),
                             ui::make<MyTextButton>(MyTextButtonProps{.text = ui::Text("More"),
                                                                      .onPressed = [&] { order.push_back("text"); },
                                                                      .debugLabel = "More"})}}));
  // The size of an icon button given neither padding nor constraints.
  EXPECT_EQ(t.getSize(ui::find::byType<MyIconButton>()), (ui::Size{24, 24}));
  t.tap(ui::find::byType<MyIconButton>());
  t.tap(ui::find::text("More"));
  EXPECT_THAT(order, ElementsAre("icon", "text"));
  // Both kinds trace like `MyButton`, with the label in lower case and in the order of the taps.
  EXPECT_THAT(tracedButtons(), ElementsAre("/btn_icon", "/btn_more"));
  // Checked right after both buttons were tapped, as a tap could also have moved the focus.
  EXPECT_EQ(ui::FocusManager::of().primaryFocus(), nullptr);
  t.sendKey(ui::LogicalKeyboardKey::tab);
  EXPECT_EQ(ui::FocusManager::of().primaryFocus(), nullptr);
}

TEST_F(MyButtonTest, AnIconButtonHoldsItsIconInTwentyFourWithinItsPadding) {
  show(ui::make<MyIconButton>(MyIconButtonProps{.icon = SimpleSVGIcon("check-1", 16), .padding = ui::EdgeInsets::all(4)}));
  // The icon of 16 sits in a box of 24, and the padding adds 4 on each side: 24 + 8 = 32.
  EXPECT_EQ(t.getSize(ui::find::byType<MyIconButton>()), (ui::Size{32, 32}));
  EXPECT_EQ(t.getCenter(ui::find::byType<SVGIcon>()), t.getCenter(ui::find::byType<MyIconButton>()));
  show(ui::make<MyIconButton>(MyIconButtonProps{.icon = SimpleSVGIcon("check-1", 16),
                                                .constraints = ui::BoxConstraints{.minWidth = 40, .minHeight = 30}}));
  // Given constraints decide the size: the button takes their minimum of 40 by 30.
  EXPECT_EQ(t.getSize(ui::find::byType<MyIconButton>()), (ui::Size{40, 30}));
}

TEST_F(MyButtonTest, ASelectedTileIsFramedAndIgnoresTaps) {
  int taps = 0;
  auto tile = [&](bool selected) {
    // The handler is passed in both states, so when a tap on the selected tile does nothing, the
    // selection is the reason.
    return ui::make<SelectableButton>(SelectableButtonProps{.children = {ui::Text("A4")}, .selected = selected, .onTap = [&] { ++taps; }});
  };
  show(tile(false));
  // A tile of 72 by 76 with 8 around it on each side, 88 by 92 in all.
  EXPECT_EQ(t.getSize(ui::find::byType<SelectableButton>()), (ui::Size{72 + 16, 76 + 16}));
  t.tap(ui::find::byType<SelectableButton>());
  EXPECT_EQ(taps, 1);
  show(tile(true));
  t.pumpAndSettle();
  t.tap(ui::find::byType<SelectableButton>());
  EXPECT_EQ(taps, 1);
  const ThemeData light = MyThemeManager::light();
  const ui::Image frame = t.renderImage();
  // The tile begins at (8, 8) inside its surround. 36 is half its width, and 70 of its 76 in
  // height lies under the text, so the pixel shows plain background.
  EXPECT_EQ(frame.pixel(8 + 36, 8 + 70), light.primaryColorLight);  // inside, below the text
  EXPECT_EQ(frame.pixel(8 + 36, 8), toggleableActiveColor(light));   // the frame's top edge
}

TEST_F(MyButtonTest, LabelAndSectionHeaderLooks) {
  show(ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::start,
                   .children = {ui::make<MyLabel>(MyLabelProps{.text = "Beta", .textColor = ui::Colors::white, .backgroundColor = Color(0xFF4CAF50)}),
                                ui::SizedBox({.width = 200,
                                              .child = ui::make<UISectionHeader>(UISectionHeaderProps{
                                                  .title = "Colour", .accessory = ui::Text("Reset"), .margin = ui::EdgeInsets::all(10)})})}}));
  const ui::Rect label = t.getRect(ui::find::byType<MyLabel>());
  EXPECT_EQ(label.height(), 24);
  // The label adds 8 on each side of its text.
  EXPECT_EQ(label.width(), t.getSize(ui::find::text("Beta")).width + 16);
  // x lies within those 8 before the text, and y = 12 is half of the height of 24, the label being
  // at the top of the window.
  EXPECT_EQ(t.renderImage().pixel(static_cast<int>(label.left) + 3, 12), Color(0xFF4CAF50));
  const ui::Rect header = t.getRect(ui::find::byType<UISectionHeader>());
  const ui::Rect title = t.getRect(ui::find::text("Colour"));
  // The margin of 10 is inside the header's own rectangle, so the title starts 10 in from the left
  // and the accessory ends 10 before the right.
  EXPECT_EQ(title.left, header.left + 10);
  EXPECT_EQ(t.getRect(ui::find::text("Reset")).right, header.right - 10);
  // The accessory's larger text sets the row's height; the line lies inside the padding below it.
  EXPECT_EQ(header.bottom - 10 - t.getRect(ui::find::text("Reset")).bottom, 8);
  EXPECT_EQ(*t.widget<ui::RichTextWidget>(ui::find::text("Colour")).props.style.fontSize, 12);
  EXPECT_EQ(*t.widget<ui::RichTextWidget>(ui::find::text("Colour")).props.style.color, Grey::g600);
}

TEST_F(MyButtonTest, Pictures) {
  // Called twice by `snapshot`, once per brightness. The pictures are only checked to exist;
  // judging the looks is left to a person.
  snapshot("buttons", [this] {
    return ui::Padding({.padding = ui::EdgeInsets::all(8),
                        .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::start,
                                             .children = {
                                                 ui::Row({.children = {button({.onPressed = press, .icon = "check-1", .label = "Normal"}),
                                                                       button({.icon = "check-1", .label = "Disabled"}),
                                                                       button({.onPressed = press, .active = true, .icon = "check-1", .label = "Active"}),
                                                                       button({.onPressed = press, .icon = "check-1", .label = "Row", .vertical = false})}}),
                                                 ui::Row({.children = {
                                                              ui::make<MyIconButton>(MyIconButtonProps{.icon = SimpleSVGIcon("check-1"), .onPressed = press}),
                                                              ui::make<MyTextButton>(MyTextButtonProps{.text = ui::Text("Text button"), .onPressed = press}),
                                                              ui::make<MyLabel>(MyLabelProps{.text = "Label", .textColor = ui::Colors::white, .backgroundColor = Color(0xFF4CAF50)}),
                                                          }}),
                                                 ui::Row({.children = {ui::make<SelectableButton>(SelectableButtonProps{.children = {ui::Text("Tile")}, .onTap = press}),
                                                                       ui::make<SelectableButton>(SelectableButtonProps{.children = {ui::Text("Chosen")}, .selected = true})}}),
                                                 ui::SizedBox({.width = 300,
                                                               .child = ui::make<UISectionHeader>(UISectionHeaderProps{.title = "Section", .accessory = ui::Text("More")})}),
                                             }})});
  });
}

}  // namespace
}  // namespace vellora
