/*
 * Checks the search field's clear button and its colours. The tests put text into a controller, by
 * simulated typing or from the program, pump a frame and then ask whether the button is in the
 * tree. The widget listens to whichever controller it was given last, and its suffix mode decides
 * between text and no text. Controllers and the focus node must outlive the mounted tree, so tests
 * with a local controller unmount the field before they end.
 */
#include "app/controls/my_search_text_field.h"

#include <gtest/gtest.h>

#include "app/theme/svg_icon.h"
#include "app/theme/my_theme_manager.h"
#include "app/theme/theme_ex.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using K = ui::LogicalKeyboardKey;
using Mode = OverlayVisibilityMode;

// The title bar's search field on the searcher's query controller.
class MySearchTextFieldTest : public ::testing::Test {
protected:
  // Calling this again updates the field already on screen, which is how a test swaps the
  // controller. The tap handler clears the controller passed in here and not always `query`, and
  // it keeps a reference to it, so that controller must live as long as the field is mounted.
  void show(ui::TextEditingController& c, Mode mode = Mode::editing) {
    t.pumpWidget(ui::SizedBox({.width = 240,
                               .height = 28,
                               .child = ui::make<MySearchTextField>(MySearchTextFieldProps{
                                   .controller = &c,
                                   .placeholder = "Search",
                                   .backgroundColor = ui::Color(0xFFEEEEEE),
                                   .prefix = SimpleSVGIcon("search"),
                                   .suffixMode = mode,
                                   .onSuffixTap = [this, &c] {
                                     ++clears;
                                     c.clear();
                                   },
                                   .focusNode = &focus})}));
  }
  bool clearShown() {
    const bool shown = t.any(ui::find::byKey(MySearchTextField::clearButtonKey));
    // The tree and the state's own answer must agree, so every call of this helper also checks
    // suffixShown().
    EXPECT_EQ(shown, t.state<MySearchTextFieldState>(ui::find::byType<MySearchTextField>()).suffixShown());
    return shown;
  }
  // The text field the search field last built: a rebuild makes a new one.
  const ui::Widget* builtField() { return &t.element(ui::find::byType<ui::TextFieldWidget>()).widget(); }
  // Goes through the text input connection as a keyboard would, replacing the current selection or
  // inserting at the caret. The field needs the focus first, or there is no connection to receive
  // the value.
  void type(const std::string& character) {
    const ui::TextEditingValue v = query.value();
    t.textInput().updateEditingValue(v.replaced(v.selection.range(), ui::toUtf16(character)));
    t.pump();
  }

  ui::FocusNode focus{{.debugLabel = "search"}};
  ui::TextEditingController query;
  int clears = 0;
  ui::WidgetTester t{{.size = {300, 100}}};  // last, so that the tree goes before what it uses
};

TEST_F(MySearchTextFieldTest, TheClearButtonComesWithTheFirstCharacterAndGoesWithTheLast) {
  show(query);
  EXPECT_FALSE(clearShown());
  focus.requestFocus();
  t.pump();
  type("a");
  EXPECT_TRUE(clearShown());
  // Taken once the button is out. As long as the text stays non-empty, nothing the field shows
  // changes, so the same widget object must still be there after "b", "c" and one backspace.
  const ui::Widget* field = builtField();
  type("b");
  type("c");
  t.sendKey(K::backspace);
  EXPECT_EQ(builtField(), field);  // the characters in between rebuild nothing
  // The text goes from "ab" to "a" here, and one character is still enough to keep the button. The
  // next backspace empties the field and removes it.
  t.sendKey(K::backspace);
  t.pump();
  EXPECT_TRUE(clearShown());
  t.sendKey(K::backspace);
  t.pump();
  EXPECT_EQ(query.text(), "");
  EXPECT_FALSE(clearShown());
}

TEST_F(MySearchTextFieldTest, TextSetByTheProgramShowsAndHidesTheButtonLikeTyping) {
  show(query);
  // No focus is requested, so the change can reach the field only through the controller's
  // notification.
  query.setText("found");
  t.pump();
  EXPECT_TRUE(clearShown());
  query.clear();
  t.pump();
  EXPECT_FALSE(clearShown());
}

TEST_F(MySearchTextFieldTest, TheClearButtonRunsItsHandler) {
  // The text is set before the field is first built, so the button has to come from the initial
  // value and not from a change.
  query.setText("page");
  show(query);
  t.tap(ui::find::byKey(MySearchTextField::clearButtonKey));
  t.pump();
  // The count shows that one tap runs the handler once. The handler then clears the query, which
  // in turn hides the button that was tapped.
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(query.text(), "");
  EXPECT_FALSE(clearShown());
}

TEST_F(MySearchTextFieldTest, AnotherControllerThatHoldsTextShowsTheButtonAtOnce) {
  show(query);
  EXPECT_FALSE(clearShown());
  ui::TextEditingController other("held");
  show(other);
  EXPECT_TRUE(clearShown());
  // Leaves text in the old controller while the new one is emptied below. If the field still
  // looked at the old one, the button would stay.
  query.setText("old");  // the first controller is no longer heard
  t.pump();
  other.clear();
  t.pump();
  EXPECT_FALSE(clearShown());
  // `other` is a local and is destroyed before the fixture's tester, so the field has to be
  // unmounted while its controller still exists.
  t.pumpWidget(ui::SizedBox({}));
}

TEST_F(MySearchTextFieldTest, EachModeLooksAtTheTextAlone) {
  struct Case {
    Mode mode;
    bool withText, withoutText;
  };
  // With text "x" and then with none, editing gives shown then hidden, and notEditing gives the
  // reverse. The other two modes do not react to the text at all.
  for (const Case c : {Case{Mode::never, false, false}, Case{Mode::editing, true, false},
                       Case{Mode::notEditing, false, true}, Case{Mode::always, true, true}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ui::TextEditingController controller("x");
    show(controller, c.mode);
    focus.requestFocus();  // the focus plays no part
    t.pump();
    EXPECT_EQ(clearShown(), c.withText);
    controller.clear();
    t.pump();
    EXPECT_EQ(clearShown(), c.withoutText);
    focus.unfocus();
    // The controller belongs to this round of the loop, so the tree must let go of it before the
    // round ends.
    t.pumpWidget(ui::SizedBox({}));
  }
}

TEST_F(MySearchTextFieldTest, ItsLookFollowsTheWindowsBrightnessTextScaleAndTheEnabledFlag) {
  struct Case {
    ui::Brightness brightness;
    bool enabled;
    double textScale;
    ui::Color iconColor, background;
  };
  // The second row passes the same background colour as the first, yet expects the theme's
  // inactive colour: a disabled field ignores the one it was given. The icon size follows the text
  // scale, 20 * 1.5 = 30.
  for (const Case c : {Case{ui::Brightness::light, true, 1, ui::Color(0x993C3C43), ui::Color(0xFFEEEEEE)},
                       Case{ui::Brightness::dark, false, 1.5, ui::Color(0x99EBEBF5), ThemeEx::dark().inactiveFieldColor}}) {
    SCOPED_TRACE(c.enabled);
    t.setTextScaleFactor(c.textScale);
    auto theme = std::make_shared<const ThemeData>(c.brightness == ui::Brightness::dark ? MyThemeManager::dark()
                                                                                         : MyThemeManager::light());
    t.pumpWidget(ui::make<Theme>(theme, ui::SizedBox({.width = 240, .height = 28,
                                                      .child = ui::make<MySearchTextField>(MySearchTextFieldProps{
                                                          .controller = &query,
                                                          .backgroundColor = ui::Color(0xFFEEEEEE),
                                                          .prefix = SimpleSVGIcon("search"),
                                                          .enabled = c.enabled})})));
    const IconThemeData icons = t.widget<IconTheme>(ui::find::byType<IconTheme>()).data;
    EXPECT_EQ(icons.color, c.iconColor);
    EXPECT_EQ(icons.size, 20 * c.textScale);
    // Decorated boxes may occur elsewhere in the tree, so the field's own box is picked out by its
    // corner radius of 9.
    const auto box = ui::find::byWidgetPredicate("the rounded box", [](const ui::Widget& w) {
      auto* d = dynamic_cast<const ui::DecoratedBoxWidget*>(&w);
      return d && d->props.decoration.borderRadius == ui::BorderRadius::circular(9);
    });
    EXPECT_EQ(t.widget<ui::DecoratedBoxWidget>(box).props.decoration.color, c.background);
  }
}

// Disabled, the box shows the inactive field colour alone: the inner field's transparent border
// and fill must not turn into a dark veil.
TEST_F(MySearchTextFieldTest, ADisabledFieldShowsTheInactiveFieldColourEvenly) {
  for (const ui::Brightness brightness : {ui::Brightness::light, ui::Brightness::dark}) {
    const bool dark = brightness == ui::Brightness::dark;
    SCOPED_TRACE(dark);
    auto theme = std::make_shared<const ThemeData>(dark ? MyThemeManager::dark() : MyThemeManager::light());
    const ui::Color inactive = (dark ? ThemeEx::dark() : ThemeEx::light()).inactiveFieldColor;
    t.pumpWidget(ui::make<Theme>(theme, ui::Align({.alignment = ui::Alignment::topLeft(),
                                                   .child = ui::SizedBox({.width = 240, .height = 30,
                                                                          .child = ui::make<MySearchTextField>(MySearchTextFieldProps{
                                                                              .controller = &query,
                                                                              .backgroundColor = ui::Color(0xFFEEEEEE),
                                                                              .enabled = false})})})));
    const ui::Rect field = t.getRect(ui::find::byType<ui::TextFieldWidget>());
    const ui::Image image = t.renderImage();
    // The column lies 8 inside the right end of the inner field. The query is empty and there is
    // no placeholder, so no glyph can colour it.
    const int x = static_cast<int>(field.right) - 8;
    // Walks the full height, because a border would show in just the first and last rows, where a
    // single sample in the middle would miss it.
    for (int y = static_cast<int>(field.top); y < static_cast<int>(field.bottom); ++y) {
      EXPECT_EQ(image.pixel(x, y), inactive) << "row " << y << " shows " << std::hex << image.pixel(x, y).value;
    }
  }
}

}  // namespace
}  // namespace vellora
