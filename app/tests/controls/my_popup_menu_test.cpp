/*
 * Checks how the popup menu is placed, unfolds, looks and answers. The first two tests call the
 * placement and unfolding arithmetic directly, with no widget tree. The fixture tests build a page
 * with one button, open the menu from that button's build context and then read rectangles,
 * colours and the top route's name from the settled tree. A chosen value travels back through the
 * future that open() returns, which stays incomplete while the menu is up. SetUp must have built
 * the page before open() runs, because building is what records the button's context.
 */
#include "app/controls/my_popup_menu.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/actions/application_shortcuts.h"
#include "app/menu/intents.h"
#include "app/theme/svg_icon.h"
#include "app/tests/controls/controls_fixture.h"
#include "app/theme/my_theme_manager.h"
#include "app/theme/theme_ex.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using ui::Offset;
using ui::Rect;
using ui::Size;

TEST(PopupMenuPlacement, AtAPositionOrBesideTheAnchor) {
  const Size space{800, 600};
  const Size child{200, 100};
  const Rect anchor = Rect::fromLTWH(300, 50, 40, 20);
  using A = MyPopupMenuPositionAlignment;
  struct Case {
    std::string what;
    PositionSettings settings;
    ui::TextDirection direction;
    Offset at;
  };
  // Without a position, the anchor decides: bottomCenter gives x = 320 - 100 = 220 and y = 50 + 20
  // = 70, while rightCenter gives x = 340 and y = 60 - 50 = 10. At the window edges x is held
  // between 4 and 800 - 200 - 8 = 592. A position wins over the anchor and holds distances from
  // the left, top, right and bottom. The nearer side is kept, so a right distance of 100 gives x =
  // 800 - 100 - 200 = 500.
  const Case cases[] = {
      {"below, left-aligned", {.anchor = anchor}, ui::TextDirection::ltr, {300, 70}},
      {"bottomCenter", {.anchor = anchor, .alignment = A::bottomCenter}, ui::TextDirection::ltr, {220, 70}},
      {"bottomRight", {.anchor = anchor, .alignment = A::bottomRight}, ui::TextDirection::ltr, {140, 70}},
      {"rightCenter", {.anchor = anchor, .alignment = A::rightCenter}, ui::TextDirection::ltr, {340, 10}},
      {"bottomCenter at the left edge", {.anchor = Rect::fromLTWH(0, 50, 40, 20), .alignment = A::bottomCenter},
       ui::TextDirection::ltr, {4, 70}},
      {"bottomCenter at the right edge", {.anchor = Rect::fromLTWH(780, 50, 20, 20), .alignment = A::bottomCenter},
       ui::TextDirection::ltr, {592, 70}},
      {"rightCenter near the top: y not adjusted", {.anchor = Rect::fromLTWH(300, 0, 40, 20), .alignment = A::rightCenter},
       ui::TextDirection::ltr, {340, -40}},
      {"position nearer the left", {.position = MenuPosition{100, 200, 500, 300}, .anchor = anchor}, ui::TextDirection::ltr, {100, 200}},
      {"position nearer the right: grows left", {.position = MenuPosition{500, 200, 100, 300}, .anchor = anchor},
       ui::TextDirection::ltr, {500, 200}},
      {"equal distances, left to right", {.position = MenuPosition{300, 200, 300, 300}, .anchor = anchor}, ui::TextDirection::ltr, {300, 200}},
      {"equal distances, right to left", {.position = MenuPosition{300, 200, 300, 300}, .anchor = anchor}, ui::TextDirection::rtl, {300, 200}},
      {"position kept 8 inside", {.position = MenuPosition{2, 560, 798, 40}, .anchor = anchor}, ui::TextDirection::ltr, {8, 492}},
  };
  // A 200 wide child with distances of 300 on both sides lands at 300 in either text direction, so
  // these rows cannot tell the directions apart. The narrower child after the loop does: 800 - 300
  // - 100 = 400.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(popupMenuPosition(space, child, c.settings, c.direction), c.at);
  }
  // Right to left with equal distances: x = space - right - width.
  EXPECT_EQ(popupMenuPosition(space, {100, 100}, {.position = MenuPosition{300, 200, 300, 300}}, ui::TextDirection::rtl).dx, 400);
  // Wider than the window: pinned 8 before the right edge, even left of 4.
  EXPECT_EQ(popupMenuPosition(space, {796, 100}, {.anchor = anchor, .alignment = A::bottomCenter}).dx, -4);
  EXPECT_EQ(toString(A::rightCenter), "MyPopupMenuPositionAlignment.rightCenter");
}

TEST(PopupMenuUnfolding, ItemsAppearOneAfterAnother) {
  // Times run from 0 to 1 and are measured in units. With one item a unit is 0.4: the width grows
  // during that first unit, so it is half done at 0.2. The item stays invisible until 0.4 and then
  // fades in over the remaining 0.6, which makes 0.7 the halfway point.
  const MenuUnfolding one{1};
  EXPECT_DOUBLE_EQ(one.unit(), 0.4);
  EXPECT_DOUBLE_EQ(one.itemOpacity(0, 0.4), 0);
  EXPECT_DOUBLE_EQ(one.itemOpacity(0, 0.7), 0.5);
  EXPECT_DOUBLE_EQ(one.itemOpacity(0, 1.0), 1);
  EXPECT_DOUBLE_EQ(one.widthFactor(0.2), 0.5);
  EXPECT_DOUBLE_EQ(one.widthFactor(0.4), 1);
  EXPECT_DOUBLE_EQ(one.heightFactor(0.4), 1);
  // With three items the width is still complete after one unit, but the height needs three, so at
  // two units the menu is full width and not yet full height. At that moment the first item must
  // be more opaque than the second, which proves the staggered start.
  const MenuUnfolding three{3};
  EXPECT_DOUBLE_EQ(three.widthFactor(three.unit()), 1);
  EXPECT_LT(three.heightFactor(2 * three.unit()), 1);
  EXPECT_DOUBLE_EQ(three.heightFactor(3 * three.unit()), 1);
  EXPECT_GT(three.itemOpacity(0, 2 * three.unit()), three.itemOpacity(1, 2 * three.unit()));
}

const ui::Key kMenuButton = ui::ValueKey(std::string("menu button"));

// The label doubles as the item's value, so a test can compare the menu's answer with the text it
// tapped. `checked` has three states: no value leaves out the check column, while false keeps the
// column but draws no mark.
MyPopupMenuEntryRef item(std::string text, std::optional<bool> checked = std::nullopt, bool enabled = true,
                         ui::IntentRef intent = nullptr) {
  return std::make_shared<MyPopupMenuItem>(MyPopupMenuItemProps{
      .child = ui::Text(text), .value = text, .checked = checked, .enabled = enabled, .intent = std::move(intent)});
}

class MyPopupMenuTest : public testing::RoutesTest {
protected:
  void SetUp() override {
    // The padding puts the 60 by 30 button at (100, 20), so its bottom edge is at 50, the number
    // the placement check below relies on.
    showPage([this](ui::BuildContext&) {
      return ui::Align({.alignment = ui::Alignment::topLeft(),
                        .child = ui::Padding({.padding = ui::EdgeInsets::fromLTRB(100, 20, 0, 0),
                                              .child = ui::Builder({.builder = [this](ui::BuildContext& at) {
                                                // The context is recorded from inside the Builder,
                                                // so it belongs to the spot where the button sits
                                                // rather than to the whole page. The pointer is
                                                // valid only while that page stays mounted.
                                                button = &at;
                                                return ui::SizedBox({.width = 60, .height = 30, .key = kMenuButton});
                                              }})})});
    });
  }
  // Settling runs the unfolding to its end, so callers can measure and tap at once. The returned
  // future completes when the menu closes, not when this helper returns.
  ui::Future<std::any> open(std::vector<MyPopupMenuEntryRef> entries, MyPopupMenuOptions options = {}) {
    ui::Future<std::any> chosen = MyPopupMenu::show(*button, std::move(entries), "tools", options);
    t.pumpAndSettle();
    return chosen;
  }
  // The colour the item gives its text.
  ui::Color textColor(const std::string& text) {
    // Reads the inherited style at the text's own element, so it also gives the in-between colour
    // while a hover fade is running. The colour must be set, since the optional is dereferenced
    // unchecked.
    return *ui::DefaultTextStyle::of(t.element(ui::find::text(text))).color;
  }
  ui::BuildContext* button = nullptr;
};

TEST_F(MyPopupMenuTest, ChoosingAnItemClosesTheMenuWithItsValue) {
  ui::Future<std::any> chosen = open({item("Rotate"), std::make_shared<MyPopupMenuDivider>(), item("Crop")});
  EXPECT_EQ(topRouteName(), "popupmenu/tools");
  const Rect rotate = t.getRect(ui::find::text("Rotate"));
  EXPECT_GE(rotate.top, 50) << "below the button";
  // The gap must exceed 16 because the divider alone takes that height between the two entries.
  EXPECT_GT(t.getRect(ui::find::text("Crop")).top, rotate.bottom + 16) << "the divider between";
  t.tap(ui::find::text("Crop"));
  t.pumpAndSettle();
  ASSERT_TRUE(chosen.isCompleted());
  EXPECT_EQ(std::any_cast<std::string>(chosen.get()), "Crop");
  EXPECT_FALSE(t.any(ui::find::text("Rotate")));

  // A click away from the menu also completes the future, but with an empty std::any. Callers can
  // therefore tell a dismissal from a choice by has_value().
  ui::Future<std::any> dismissed = open({item("Rotate")});
  t.tapAt({700, 500});
  t.pumpAndSettle();
  ASSERT_TRUE(dismissed.isCompleted());
  EXPECT_FALSE(dismissed.get().has_value());
}

TEST_F(MyPopupMenuTest, ADisabledItemIsGreyAndCannotBeChosen) {
  ui::Future<std::any> chosen = open({item("Undo", std::nullopt, false), item("Redo")});
  EXPECT_EQ(textColor("Undo"), MyThemeManager::light().disabledColor);
  EXPECT_EQ(textColor("Redo"), ThemeEx::light().textColor);
  // The tap must neither choose nor dismiss: the menu has to stay open, as the hover step that
  // follows still needs its items.
  t.tap(ui::find::text("Undo"));
  t.pumpAndSettle();
  EXPECT_FALSE(chosen.isCompleted());
  t.hover(t.getCenter(ui::find::text("Redo")));
  t.pumpAndSettle();
  auto items = t.findAll(ui::find::byType<MyPopupMenuItem>());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(dynamic_cast<MyPopupMenuItemState&>(*items[1]->stateOrNull()).hovered());
  EXPECT_EQ(textColor("Redo"), ui::Colors::white);
}

TEST_F(MyPopupMenuTest, CheckedAndUncheckedItemsLineUpAndTheMenuIsAMultipleOf8Wide) {
  (void)open({item("Light", true), item("Dark", false), item("System")});
  // "Dark" is unchecked and "System" has no checked state, so a second icon would mean that one of
  // them drew a mark.
  EXPECT_EQ(t.findAll(ui::find::byType<SVGIcon>()).size(), 1u) << "only the checked item draws its mark";
  EXPECT_EQ(t.getRect(ui::find::text("Light")).left, t.getRect(ui::find::text("Dark")).left);
  EXPECT_LT(t.getRect(ui::find::text("System")).left, t.getRect(ui::find::text("Dark")).left) << "no check column";
  const double width = t.findAll(ui::find::byType<MyPopupMenuItem>())[0]->renderBox()->size().width;
  EXPECT_EQ(std::fmod(width, 8), 0) << "the list is its intrinsic width rounded up to a multiple of 8";
}

TEST_F(MyPopupMenuTest, AnItemShowsTheShortcutOfItsIntentInTheLinuxForm) {
  const ui::LogicalKeySet* keys = getApplicationShortcut(typeid(TabNewIntent));
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->label(), "Ctrl+T");
  (void)open({item("New tab", std::nullopt, true, std::make_shared<TabNewIntent>()),
              item("Edit", std::nullopt, true, std::make_shared<AboutIntent>())});
  ASSERT_TRUE(t.any(ui::find::text("Ctrl+T")));
  EXPECT_GT(t.getRect(ui::find::text("Ctrl+T")).left, t.getRect(ui::find::text("New tab")).right + 16);
  // Three rich texts are the two labels plus "Ctrl+T". A fourth would mean that AboutIntent had
  // produced a shortcut text of its own.
  EXPECT_EQ(t.findAll(ui::find::byType<ui::RichTextWidget>()).size(), 3u) << "an intent without a shortcut shows none";
}

// Hovering fades an item's text to white and back over 200 ms, not in one step.
TEST_F(MyPopupMenuTest, AnItemsHoverStyleFadesInAndOut) {
  (void)open({item("Rotate"), item("Crop")});
  const ui::Color rest = ThemeEx::light().textColor;
  t.hover(t.getCenter(ui::find::text("Crop")));
  // The first pump lets the hover take effect and starts the fade without moving the clock. The
  // next one goes 100 ms into the 200 ms, where the colour must be neither end value. Another 120
  // ms makes 220 in all, just past the end.
  t.pump();
  t.pump(std::chrono::milliseconds(100));
  const ui::Color halfway = textColor("Crop");
  EXPECT_NE(halfway, rest);
  EXPECT_NE(halfway, ui::Colors::white);
  EXPECT_GT(halfway.red(), rest.red());
  t.pump(std::chrono::milliseconds(120));
  EXPECT_EQ(textColor("Crop"), ui::Colors::white);

  t.hover(t.getCenter(ui::find::text("Rotate")));
  t.pump();
  t.pump(std::chrono::milliseconds(100));
  EXPECT_NE(textColor("Crop"), ui::Colors::white);
  EXPECT_NE(textColor("Crop"), rest);
  t.pumpAndSettle();
  EXPECT_EQ(textColor("Crop"), rest);
  EXPECT_EQ(textColor("Rotate"), ui::Colors::white);
}

// The menu's route keeps one size per entry as the entries are laid out.
TEST_F(MyPopupMenuTest, TheRouteKeepsTheSizeOfEveryEntry) {
  // The route is built and pushed by hand, not through show(), so that the test keeps a pointer to
  // it and can read its sizes before and after layout.
  auto route = std::make_shared<MyPopupMenuRoute>(
      *button, std::vector<MyPopupMenuEntryRef>{item("Rotate"), std::make_shared<MyPopupMenuDivider>(), item("Crop")},
      "tools", MyPopupMenuOptions{});
  EXPECT_EQ(route->itemSizes(), (std::vector<std::optional<ui::Size>>(3))) << "empty before the first layout";
  (void)nav().push(route);
  t.pumpAndSettle();
  EXPECT_EQ(topRouteName(), "popupmenu/tools");
  const auto& sizes = route->itemSizes();
  ASSERT_EQ(sizes.size(), 3u);
  // An entry that was never laid out would still be empty here, so this stops the test before the
  // sizes are dereferenced.
  for (const auto& size : sizes) ASSERT_TRUE(size.has_value());
  const double width = t.findAll(ui::find::byType<MyPopupMenuItem>())[0]->renderBox()->size().width;
  EXPECT_EQ(*sizes[0], (ui::Size{width, MyPopupMenuItem::kHeight}));
  // The divider is stretched to the same width as the items but keeps its own height of 16.
  EXPECT_EQ(*sizes[1], (ui::Size{width, 16}));
  EXPECT_EQ(*sizes[2], (ui::Size{width, MyPopupMenuItem::kHeight}));
}

}  // namespace
}  // namespace vellora
