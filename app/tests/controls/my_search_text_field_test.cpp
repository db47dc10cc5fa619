#include "app/controls/my_search_text_field.h"

#include <gtest/gtest.h>

#include "app/base/svg_icon.h"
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
    EXPECT_EQ(shown, t.state<MySearchTextFieldState>(ui::find::byType<MySearchTextField>()).suffixShown());
    return shown;
  }
  // The text field the search field last built: a rebuild makes a new one.
  const ui::Widget* builtField() { return &t.element(ui::find::byType<ui::TextFieldWidget>()).widget(); }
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
  const ui::Widget* field = builtField();
  type("b");
  type("c");
  t.sendKey(K::backspace);
  EXPECT_EQ(builtField(), field);  // the characters in between rebuild nothing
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
  query.setText("found");
  t.pump();
  EXPECT_TRUE(clearShown());
  query.clear();
  t.pump();
  EXPECT_FALSE(clearShown());
}

TEST_F(MySearchTextFieldTest, TheClearButtonRunsItsHandler) {
  query.setText("page");
  show(query);
  t.tap(ui::find::byKey(MySearchTextField::clearButtonKey));
  t.pump();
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
  query.setText("old");  // the first controller is no longer heard
  t.pump();
  other.clear();
  t.pump();
  EXPECT_FALSE(clearShown());
  t.pumpWidget(ui::SizedBox({}));
}

TEST_F(MySearchTextFieldTest, EachModeLooksAtTheTextAlone) {
  struct Case {
    Mode mode;
    bool withText, withoutText;
  };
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
    t.pumpWidget(ui::SizedBox({}));
  }
}

}  // namespace
}  // namespace vellora
