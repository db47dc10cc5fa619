// The password controls: the obscured field, the pair of fields with their live match message,
// and the dialog that asks for one file's password.
#include <gtest/gtest.h>

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/get_password_dialog.h"
#include "app/controls/my_dialog.h"
#include "app/controls/password_text_field.h"
#include "app/controls/set_password_widget.h"
#include "app/controls/url_widget.h"
#include "app/tests/controls/controls_fixture.h"
#include "app/theme/my_theme_manager.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/introspection.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using ui::Color;

// What an obscured field shows for `text`.
std::string bullets(std::size_t count) {
  std::string out;
  // The bullet takes several bytes in UTF-8, so it is appended as a string; the std::string
  // constructor that repeats a char could not build this.
  for (std::size_t i = 0; i < count; ++i) out += "•";
  return out;
}

class PasswordTextFieldTest : public testing::ControlsTest {
protected:
  // The tester belongs to the base class and so outlives this class's members. Without the empty
  // page, the mounted field would still refer to a controller that is already destroyed.
  ~PasswordTextFieldTest() override { t.pumpWidget(ui::SizedBox({})); }  // before the controller goes
  void showField(bool enabled) {
    // The padding moves the box away from the window's edge, and the red border is a colour that
    // differs from both fills, so single pixels can tell border from fill.
    show(ui::Padding({.padding = ui::EdgeInsets::all(20),
                      .child = ui::make<PasswordTextField>(PasswordTextFieldProps{
                          .enabled = enabled,
                          .borderColor = Color(0xFFFF0000),
                          .width = 200,
                          .controller = &controller,
                          .onSubmitted = [this](const std::string& text) { submitted.push_back(text); },
                          .onChanged = [this](const std::string& text) { changed.push_back(text); }})}));
  }
  ui::TextEditingController controller;
  std::vector<std::string> submitted, changed;
};

TEST_F(PasswordTextFieldTest, TheBoxIsFilledByTheActiveFlagAndBorderedUnderALightWindow) {
  const ThemeEx colors = ThemeEx::light();
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "active" : "inactive");
    showField(enabled);
    const ui::Rect box = t.getRect(ui::find::byType<PasswordTextField>());
    EXPECT_EQ(box.size(), ui::Size(200, PasswordTextField::kHeight));
    const ui::Image image = t.renderImage();
    const int middle = static_cast<int>(box.center().dy);
    // The leftmost column at half height is the border. Six pixels in from the right is past the
    // border and, with the field empty, clear of text.
    EXPECT_EQ(image.pixel(static_cast<int>(box.left), middle), Color(0xFFFF0000));
    EXPECT_EQ(image.pixel(static_cast<int>(box.right) - 6, middle), enabled ? colors.fieldColor : colors.inactiveFieldColor);
    // The fill alone would not prove that typing is blocked, so the flag must also have reached
    // the inner text field.
    EXPECT_EQ(t.widget<ui::TextFieldWidget>(ui::find::byType<ui::TextFieldWidget>()).props.enabled, enabled);
  }
}

TEST_F(PasswordTextFieldTest, EveryCharacterShowsAsABulletAndTheTextReachesOnlyTheCallbacks) {
  showField(true);
  t.enterText(ui::find::byType<PasswordTextField>(), "s3cret pw");
  EXPECT_EQ(controller.text(), "s3cret pw");
  // "s3cret pw" has nine characters, and the space counts as one, so it is hidden behind a bullet
  // as well.
  EXPECT_EQ(ui::viewText(t.element(ui::find::byType<ui::EditableTextWidget>())), bullets(9));
  EXPECT_FALSE(t.any(ui::find::textContaining("s3cret")));
  t.sendKey(ui::LogicalKeyboardKey::enter);
  t.pump();
  // The text is entered in one step, so onChanged is called once with the whole string and not
  // once per character.
  EXPECT_EQ(changed, std::vector<std::string>{"s3cret pw"});
  EXPECT_EQ(submitted, std::vector<std::string>{"s3cret pw"});
  // The printed lines are searched as well, since a password must not end up in the output.
  for (const std::string& line : printed) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

class SetPasswordWidgetTest : public testing::ControlsTest {
protected:
  ~SetPasswordWidgetTest() override { t.pumpWidget(ui::SizedBox({})); }  // before the controller goes
  // Called again after `running` changes: the widget asks the controller while it builds, so a
  // flipped flag shows only after another build. The typed texts survive this.
  void showBox() {
    showInPlace(ui::SizedBox({.width = 360,
                              .height = 200,
                              .child = ui::make<SetPasswordWidget>(SetPasswordWidgetProps{
                                  .controller = &controller, .padding = ui::EdgeInsets::all(16)})}));
  }
  void type(const ui::Key& field, const std::string& text) {
    t.enterText(ui::find::byKey(field), text);
    t.pump();
  }
  std::string message() { return ui::viewText(t.element(ui::find::byKey(SetPasswordWidget::messageKey))); }
  Color messageColor() {
    // A message without a colour gives the default Color here, so the comparison fails with a
    // readable result instead of an empty optional being dereferenced.
    return t.widget<ui::RichTextWidget>(ui::find::byKey(SetPasswordWidget::messageKey)).props.style.color.value_or(Color());
  }
  // Gives the flags in the order in which the fields are found in the tree, one entry per field,
  // so a missing field also makes the comparison fail.
  std::vector<bool> fieldsEnabled() {
    std::vector<bool> out;
    for (ui::Element* e : t.findAll(ui::find::byType<ui::TextFieldWidget>())) {
      out.push_back(static_cast<const ui::TextFieldWidget&>(e->widget()).props.enabled);
    }
    return out;
  }
  std::string verifyText() {
    // The controller exposes just the password's text, so the second field is read from the
    // screen. at() throws if that field is not there.
    return ui::viewText(*t.findAll(ui::find::byType<ui::EditableTextWidget>()).at(1));
  }

  bool running = false;
  int changes = 0;
  // The first callback tells the widget whether its owner is busy, and the second is called after
  // an edit. Both read members of the fixture, which are declared before the controller.
  SetPasswordController controller{[this] { return running; }, [this] { ++changes; }};
};

TEST_F(SetPasswordWidgetTest, EachEditChecksTheFieldsAndColoursTheMessage) {
  showBox();
  EXPECT_EQ(message(), "( password is empty )");
  EXPECT_EQ(messageColor(), SetPasswordWidget::kNoMatchColor);
  struct Case {
    const ui::Key& field;
    std::string text;
    std::string message;
    bool matched;
  };
  // The rows build on one another and must stay in this order. The two fields go through a/empty,
  // a/a, a/ab, ab/ab, empty/ab and empty/empty. The last pair is equal but does not count as a
  // match, because an empty password is never accepted as one.
  const Case cases[] = {
      {SetPasswordWidget::passwordFieldKey, "a", "( passwords do not match )", false},
      {SetPasswordWidget::verifyFieldKey, "a", "( passwords match )", true},
      {SetPasswordWidget::verifyFieldKey, "ab", "( passwords do not match )", false},
      {SetPasswordWidget::passwordFieldKey, "ab", "( passwords match )", true},
      {SetPasswordWidget::passwordFieldKey, "", "( passwords do not match )", false},
      {SetPasswordWidget::verifyFieldKey, "", "( password is empty )", false},
  };
  int edits = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + " after \"" + c.text + "\"");
    type(c.field, c.text);
    // Exactly one notification per edit is expected, whichever of the two fields was changed.
    EXPECT_EQ(changes, ++edits);
    EXPECT_EQ(message(), c.message);
    EXPECT_EQ(controller.matched, c.matched);
    EXPECT_EQ(messageColor(), c.matched ? SetPasswordWidget::kMatchColor : SetPasswordWidget::kNoMatchColor);
  }
  EXPECT_EQ(controller.controller.text(), "");
}

TEST_F(SetPasswordWidgetTest, WhileTheOwnerRunsTheFieldsAreDisabledAndTheMessageLighter) {
  showBox();
  type(SetPasswordWidget::passwordFieldKey, "pw");
  for (bool matched : {false, true}) {
    SCOPED_TRACE(matched ? "matched" : "not matched");
    // Typed while `running` is still false, since the fields take no input once they are disabled.
    // The password from before the loop is still in place, so this makes the pair equal.
    if (matched) type(SetPasswordWidget::verifyFieldKey, "pw");
    running = true;
    showBox();
    EXPECT_EQ(fieldsEnabled(), (std::vector<bool>{false, false}));
    // The lighter shades are written out as values, and the result of the match still decides
    // between green and red while the owner runs.
    EXPECT_EQ(messageColor(), matched ? ui::Color(0xFFC8E6C9) : ui::Color(0xFFFFCDD2));
    running = false;
    showBox();
    EXPECT_EQ(fieldsEnabled(), (std::vector<bool>{true, true}));
    EXPECT_EQ(messageColor(), matched ? ui::Color(0xFF81C784) : ui::Color(0xFFE57373));
  }
}

TEST_F(SetPasswordWidgetTest, TheOwnersResetEmptiesBothFieldsAndOnlyWhileTheViewIsShown) {
  showBox();
  type(SetPasswordWidget::passwordFieldKey, "pw");
  type(SetPasswordWidget::verifyFieldKey, "pw");
  ASSERT_TRUE(controller.matched);
  // reset() is called on the controller, yet it also has to empty the verify field, which is
  // reached through the mounted view. The match result and the message must follow, or an emptied
  // pair would still count as matched.
  controller.reset();
  t.pump();
  EXPECT_EQ(controller.controller.text(), "");
  EXPECT_EQ(verifyText(), "");
  EXPECT_FALSE(controller.matched);
  EXPECT_EQ(message(), "( password is empty )");
  EXPECT_EQ(messageColor(), SetPasswordWidget::kNoMatchColor);

  // Once the view is unmounted, reset() must leave even the password's text alone, so "kept"
  // survives.
  t.pumpWidget(ui::SizedBox({}));
  controller.controller.setText("kept");
  controller.reset();  // the view has gone: nothing to clear
  EXPECT_EQ(controller.controller.text(), "kept");
}

class GetPasswordDialogTest : public testing::RoutesTest {
protected:
  void SetUp() override {
    showPage();
    // open() dereferences the page's context, so a page that failed to build stops the test here.
    ASSERT_NE(page, nullptr);
  }
  ui::Future<std::optional<std::string>> open(bool invalid = false) {
    // The future carries an optional string: no value means that no password was given, which is
    // different from an empty password.
    auto answer = GetPasswordDialog::show({.path = "/docs/q3/secret.pdf", .invalid = invalid}, *page);
    t.pumpAndSettle();
    return answer;
  }
  Color invalidColor() {
    // The line is in the tree even when nothing is wrong, merely with a transparent colour, so it
    // can be looked up in both states.
    return t.widget<ui::RichTextWidget>(ui::find::byKey(GetPasswordDialog::invalidKey)).props.style.color.value_or(Color());
  }
  // Where the controls below the invalid line sit.
  std::vector<ui::Rect> layout() {
    return {t.getRect(ui::find::byKey(GetPasswordDialog::fieldKey)), t.getRect(ui::find::byKey(GetPasswordDialog::invalidKey)),
            t.getRect(ui::find::byKey(GetPasswordDialog::cancelKey)), t.getRect(ui::find::byKey(GetPasswordDialog::okKey))};
  }
};

TEST_F(GetPasswordDialogTest, AFixedDialogThatOnlyItsButtonsOrReturnClose) {
  auto answer = open();
  EXPECT_EQ(topRouteName(), "dialog/getpassword");
  EXPECT_EQ(t.getSize(ui::find::byKey(MyDialog::frameKey())), ui::Size(GetPasswordDialog::kWidth, GetPasswordDialog::kHeight));
  EXPECT_TRUE(t.any(ui::find::text("secret.pdf")));
  EXPECT_TRUE(t.any(ui::find::text("/docs/q3")));
  EXPECT_TRUE(t.any(ui::find::text("This document is password protected:")));
  EXPECT_TRUE(t.any(ui::find::text("Enter Password")));
  // A click near the window's lower left corner, outside the dialog, must not dismiss it, unlike
  // the popups, which close on such a click.
  t.tapAt({10, 590});
  t.pumpAndSettle();
  EXPECT_FALSE(answer.isCompleted());
  EXPECT_EQ(topRouteName(), "dialog/getpassword");
  // Closes the route by hand, so the dialog does not stay open when the test ends.
  nav().pop();
  t.pumpAndSettle();
}

TEST_F(GetPasswordDialogTest, ReturnOrOKCloseWithTheTypedTextAndCancelWithNone) {
  struct Case {
    std::string what;
    std::string typed;
    std::optional<ui::Key> button;  // none: Return in the field
    std::optional<std::string> answer;
  };
  // Return on an empty field still answers, with an empty string. Cancel drops the text that was
  // typed and gives no value.
  const Case cases[] = {
      {"Return", "hunter2", std::nullopt, "hunter2"},
      {"Return on an empty field", "", std::nullopt, ""},
      {"OK", "hunter2", GetPasswordDialog::okKey, "hunter2"},
      {"Cancel", "hunter2", GetPasswordDialog::cancelKey, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = open();
    // The dialog does not take the focus by itself: a click in the field gives it the keys.
    t.enterText(ui::find::byKey(GetPasswordDialog::fieldKey), c.typed);
    if (c.button) {
      t.tap(ui::find::byKey(*c.button));
    } else {
      t.sendKey(ui::LogicalKeyboardKey::enter);
    }
    t.pumpAndSettle();
    ASSERT_TRUE(answer.isCompleted());
    EXPECT_EQ(answer.get(), c.answer);
    EXPECT_FALSE(t.any(ui::find::byType<GetPasswordDialog>()));
  }
  // The rounds contain two Returns, one OK and one Cancel, and together they leave a single traced
  // name. Submitting with Return is therefore not recorded as a button.
  EXPECT_EQ(tracedButtons(), std::vector<std::string>{"/btn_get_password_submit"});
  for (const std::string& line : printed) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST_F(GetPasswordDialogTest, TheInvalidLineKeepsItsPlaceAndShowsInRedOnlyWhenAsked) {
  auto first = open(false);
  EXPECT_EQ(invalidColor().alpha(), 0);
  // Taken with the line hidden and compared later with the line shown. The rectangles must be
  // identical, so an error message never shifts the field or the buttons.
  const std::vector<ui::Rect> before = layout();
  nav().pop();
  t.pumpAndSettle();
  auto again = open(true);
  EXPECT_EQ(invalidColor(), GetPasswordDialog::kInvalidColor);
  EXPECT_EQ(layout(), before);
  nav().pop();
  t.pumpAndSettle();
  // Popping the route without a result completes the future with no value, the same answer as
  // Cancel gives.
  EXPECT_FALSE(first.get().has_value());
  EXPECT_FALSE(again.get().has_value());
}

}  // namespace
}  // namespace vellora
