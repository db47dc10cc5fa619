// The view options: the zoom steps and the typed percentage, the checked zoom and layout items,
// the title bar switch and the theme tiles, on a document tab against the scripted engine.
#include <gtest/gtest.h>

#include "app/controls/my_popup_menu.h"
#include "app/prefs/prefs.h"
#include "app/tests/top_band/top_band_fixture.h"
#include "app/top_band/view_options.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

// Checks the zoom arithmetic as plain functions first, then the menu that uses it on an open
// document. The fixture class opens one document at 100 percent, so the percentages in the menu
// tests follow from a known start. A test opens the menu, acts on an item or the zoom field, and
// looks at the top route to tell whether the menu closed, next to the zoom, theme or title bar
// state that should have changed.
TEST(ZoomStepTest, StepsAreTruncatedPercentagesWithoutBinaryNoise) {
  struct Case {
    int from;
    double factor;
    int expected;
  };
  // The product is cut off, not rounded: 81 x 0.9 = 72.9 gives 72, 25 x 0.9 = 22.5 gives 22, and
  // 121 x 1.1 = 133.1 gives 133.
  for (const Case& c : {Case{100, 0.9, 90}, Case{90, 0.9, 81}, Case{81, 0.9, 72}, Case{100, 1.1, 110}, Case{110, 1.1, 121},
                        Case{121, 1.1, 133}, Case{10, 1.1, 11}, Case{25, 0.9, 22}}) {
    EXPECT_EQ(zoomStepPercent(c.from, c.factor), c.expected) << c.from << " x " << c.factor;
  }
  struct Shown {
    double zoom;
    int percent;
  };
  // 0.29 x 100 comes out slightly under 29 in binary, so cutting it off directly would give 28.
  // Real fractions are still dropped: 0.755 shows as 75 and 0.999 as 99.
  for (const Shown& c : {Shown{1.0, 100}, Shown{0.29, 29}, Shown{1.1 * 1.1, 121}, Shown{0.755, 75}, Shown{1.5, 150},
                         Shown{0.999, 99}}) {
    EXPECT_EQ(zoomPercent(c.zoom), c.percent) << c.zoom;
  }
}

TEST(ZoomStepTest, OnlyAWholeNumberIsAPercentage) {
  EXPECT_EQ(parsePercent("150"), 150);
  EXPECT_EQ(parsePercent(" 75 "), 75);
  // Trailing letters, a decimal point and a number too large for an `int` are refused outright,
  // not read in part. Outer spaces are accepted, as " 75 " shows.
  for (const char* text : {"abc", "", "15x", "1.5", "99999999999999", "%"}) EXPECT_FALSE(parsePercent(text)) << text;
}

class ViewOptionsTest : public testing::TopBandTest {
protected:
  // The zoom is set after the document has opened, because it needs the editor, and it replaces
  // whatever zoom the opening chose.
  void SetUp() override {
    savedTabs = documents({"/docs/a.pdf"});
    start();
    openSelectedDocument();
    selectedWorkspace()->setZoom(1.0);
    settle();
  }
  // Taps the button that shows (the title bar's slides out of sight while it is hidden).
  void openMenu() {
    // Two buttons can share the key, so the tap goes to a position and not to the key. A button
    // above the top edge is passed over, and 12 units in from the corner lands inside the visible
    // one.
    std::optional<ui::Offset> shown;
    for (ui::Element* button : tester.findAll(ui::find::byKey(ui::ValueKey(std::string("ViewOptions"))))) {
      const ui::Offset at = button->renderBox()->localToGlobal({});
      if (at.dy >= 0) shown = at + ui::Offset{12, 12};
    }
    ASSERT_TRUE(shown);
    tester.tapAt(*shown);
    settle();
    ASSERT_EQ(topRouteName(), "popupmenu/view_options");
  }
  std::string field() {
    return tester.widget<ui::TextFieldWidget>(ui::find::byKey(ui::ValueKey(std::string("ZoomPercent")))).props.controller->text();
  }
  // Empty means there is no such item, which differs from an unchecked one. The pointer form of
  // `any_cast` gives null for an item whose value is not a string, so such items are skipped
  // without an exception.
  std::optional<bool> checked(const std::string& label) {
    auto finder = ui::find::byWidgetPredicate("menu item " + label, [label](const ui::Widget& widget) {
      const auto* item = dynamic_cast<const MyPopupMenuItem*>(&widget);
      const auto* value = item ? std::any_cast<std::string>(&item->props.value) : nullptr;
      return value && *value == label;
    });
    if (!tester.any(finder)) return std::nullopt;
    return tester.widget<MyPopupMenuItem>(finder).props.checked;
  }
  // Entering the text alone does not submit it; the Enter key does.
  void type(const std::string& text) {
    tester.enterText(ui::find::byKey(ui::ValueKey(std::string("ZoomPercent"))), text);
    tester.sendKey(ui::LogicalKeyboardKey::enter);
    settle();
  }
  double zoom() { return selectedWorkspace()->zoom(); }
};

TEST_F(ViewOptionsTest, TheFieldShowsTheZoomAndTheStepButtonsMoveItByATenth) {
  openMenu();
  // The menu is as wide as its rows (the zoom row's 250 and the theme tiles), not the widest allowed.
  const double width = tester.findAll(ui::find::byType<MyPopupMenuItem>())[0]->renderBox()->size().width;
  EXPECT_GE(width, ViewOptionsButton::kZoomRowWidth);
  EXPECT_LT(width, 400);
  EXPECT_EQ(field(), "100");
  EXPECT_EQ(checked("100%"), true);
  EXPECT_EQ(checked("75%"), false);
  EXPECT_EQ(checked("Single Page"), true);
  EXPECT_EQ(checked("Two Pages"), false);
  // A step starts from the whole percentage shown, not from the exact product. Three steps down
  // end at 0.72, where 0.9 x 0.9 x 0.9 would be 0.729.
  for (const char* expected : {"90", "81", "72"}) {
    tester.tap(ui::find::byKey(ui::ValueKey(std::string("zoom_sub"))));
    settle();
    EXPECT_EQ(field(), expected);
  }
  EXPECT_DOUBLE_EQ(zoom(), 0.72);
  EXPECT_EQ(topRouteName(), "popupmenu/view_options");  // the menu stays open
  // Changes the zoom behind the open menu. The next step must give 110, so the buttons work from
  // the document's current zoom and not from the last number in the field.
  selectedWorkspace()->setZoom(1.0);
  for (const char* expected : {"110", "121", "133"}) {
    tester.tap(ui::find::byKey(ui::ValueKey(std::string("zoom_add"))));
    settle();
    EXPECT_EQ(field(), expected);
  }
  EXPECT_DOUBLE_EQ(zoom(), 1.33);
}

TEST_F(ViewOptionsTest, ATypedPercentageZoomsAndClosesTheMenuAndAnythingElseKeepsIt) {
  openMenu();
  // The menu stays open after a refused entry, so the next value can be typed without opening it
  // again.
  type("abc");
  EXPECT_EQ(topRouteName(), "popupmenu/view_options");
  EXPECT_DOUBLE_EQ(zoom(), 1.0);
  type("150");
  EXPECT_EQ(topRouteName(), "/");
  EXPECT_DOUBLE_EQ(zoom(), 1.5);
}

TEST_F(ViewOptionsTest, AFittingModeUnchecksTheFixedLevelsEvenAtTheSameZoom) {
  openMenu();
  tester.tap(ui::find::text("Fit Width"));
  settle();
  EXPECT_EQ(topRouteName(), "/");
  ASSERT_TRUE(selectedWorkspace()->fitToWidthActive());
  tester.loop().advance(std::chrono::milliseconds(400));
  settle();
  openMenu();
  EXPECT_EQ(checked("Fit Width"), true);
  EXPECT_EQ(checked("Fit Page"), false);
  // While a fitting mode is active no fixed level is checked, so the check marks follow the mode
  // and not the number.
  EXPECT_EQ(checked("100%"), false);
  EXPECT_EQ(checked("75%"), false);
}

TEST_F(ViewOptionsTest, TheToolbarSwitchHidesTheTitleBarAndATileChangesTheTheme) {
  openMenu();
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("Theme-dark"))));
  settle();
  EXPECT_EQ(topRouteName(), "/");
  EXPECT_EQ(prefs().themeMode(), ThemeMode::dark);

  tester.loop().advance(std::chrono::milliseconds(400));
  openMenu();
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("ToolbarSwitch"))));
  settle();
  EXPECT_EQ(topRouteName(), "/");
  // The switch closes the menu and hides the title bar in one step, so the last `openMenu` has to
  // find the button in the tab bar.
  EXPECT_FALSE(win().titlebarVisible().value());
  // The button now sits in the tab bar and still opens the menu.
  openMenu();
}

TEST_F(ViewOptionsTest, OnTheHomeTabTheButtonOpensNothing) {
  tabs->openHome();
  settle();
  // The button is still there on the home tab, but the tap must leave the route at "/".
  tester.tap(ui::find::byKey(ui::ValueKey(std::string("ViewOptions"))));
  settle();
  EXPECT_EQ(topRouteName(), "/");
}

}  // namespace
}  // namespace vellora
