/*
 * Opens dialogs from the page of a `RoutesTest` window and checks the route's name, the barrier,
 * the frame's size, the alert's layout and the value with which each future completes. `SetUp`
 * shows an empty page of 800 by 600, `open` pushes a dialog and waits for its transition, and the
 * test then looks at the window or closes the dialog. Tests that loop over cases take each dialog
 * away before the next one, since the top route and the finders would otherwise see the old one
 * too.
 */
#include "app/controls/my_dialog.h"

#include <gtest/gtest.h>

#include "app/theme/svg_icon.h"
#include "app/controls/my_button.h"
#include "app/tests/controls/controls_fixture.h"
#include "app/theme/my_theme_manager.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

using ui::Color;

// The name of this class is test data: the route name is derived from it, so renaming it changes
// the expected "dialog/exportimages".
class ExportImagesDialog final : public ui::StatelessWidget {
public:
  ui::WidgetRef build(ui::BuildContext&) const override { return ui::Text("export"); }
};
class GetPasswordDialog final : public ui::StatelessWidget {
public:
  ui::WidgetRef build(ui::BuildContext&) const override { return ui::Text("password"); }
};
// Has no "Dialog" at the end of its name, so the whole name goes into the route name.
class PlainContent final : public ui::StatelessWidget {
public:
  ui::WidgetRef build(ui::BuildContext&) const override { return ui::Text("plain"); }
};

// Has to match the light background that `show` paints, because the barrier's expected colour is
// mixed with it.
constexpr Color kDialogTestPage{0xFFFAFAFA};  // the fixture's light page

class MyDialogTest : public testing::RoutesTest {
protected:
  // Done here and not in a constructor because ASSERT_NE returns from the function, which a
  // constructor does not allow. Without a page context `open` would have nothing to dereference.
  void SetUp() override {
    showPage();
    ASSERT_NE(page, nullptr);
  }
  // `show` may be any callable that takes the page's context. The future it returns is passed on
  // and completes when the dialog closes, so a test can keep it or drop it.
  template <class F>
  ui::Future<std::any> open(F show) {
    ui::Future<std::any> closed = show(*page);
    t.pumpAndSettle();
    return closed;
  }
};

TEST_F(MyDialogTest, TheRouteIsNamedAfterTheLabelOrTheContentKind) {
  struct Case {
    ui::WidgetRef content;
    std::optional<std::string> label;
    std::string name;
  };
  // Without a label the name is the content's type in lower case, less a final "Dialog". The last
  // case has both and shows that the label wins.
  const Case cases[] = {
      {ui::make<ExportImagesDialog>(), std::nullopt, "dialog/exportimages"},
      {ui::make<GetPasswordDialog>(), std::nullopt, "dialog/getpassword"},
      {ui::make<PlainContent>(), std::nullopt, "dialog/plaincontent"},
      {ui::make<ExportImagesDialog>(), "feedback", "dialog/feedback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Future<std::any> closed = open([&](ui::BuildContext& at) { return showMyDialog(c.content, at, {.debugLabel = c.label}); });
    EXPECT_EQ(topRouteName(), c.name);
    nav().pop();
    t.pumpAndSettle();
    // A pop without a value completes the future as well.
    EXPECT_TRUE(closed.isCompleted());
  }
}

TEST_F(MyDialogTest, TheBarrierDimsThePageLighterUnderALightWindow) {
  EXPECT_EQ(dialogBarrierColor(ui::Brightness::light), Color(0x8A000000));
  EXPECT_EQ(dialogBarrierColor(ui::Brightness::dark), Color(0xDD000000));
  (void)open([&](ui::BuildContext& at) { return showMyDialog(ui::make<PlainContent>(), at); });
  // (5, 5) lies outside the dialog, whose default frame of 580 by 380 starts at (110, 110). Black
  // at 0x8A over 250 gives about 115, and the tolerance of 2 allows for rounding in the renderer.
  EXPECT_TRUE(testing::near(t.renderImage().pixel(5, 5), testing::over(Color(0x8A000000), kDialogTestPage), 2));
}

TEST_F(MyDialogTest, OnlyADismissibleDialogClosesOnTheBarrierOrEscape) {
  struct Case {
    bool dismissible;
    bool byEscape;
  };
  // Both ways of dismissing are tried with the flag on and off, as each could ignore the flag on
  // its own.
  for (Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
    SCOPED_TRACE(::testing::Message() << "dismissible " << c.dismissible << ", escape " << c.byEscape);
    ui::Future<std::any> closed =
        open([&](ui::BuildContext& at) { return showMyDialog(ui::make<PlainContent>(), at, {.barrierDismissible = c.dismissible}); });
    t.tap(ui::find::text("plain"));  // the content never closes it
    t.pumpAndSettle();
    ASSERT_FALSE(closed.isCompleted());
    if (c.byEscape) {
      t.sendKey(ui::LogicalKeyboardKey::escape);
    } else {
      // Near the bottom left corner, outside the centred frame, so the tap meets the barrier.
      t.tapAt({10, 590});
    }
    t.pumpAndSettle();
    EXPECT_EQ(closed.isCompleted(), c.dismissible);
    EXPECT_EQ(t.any(ui::find::text("plain")), !c.dismissible);
    if (closed.isCompleted()) {
      // Dismissing gives an empty value, which a caller can tell apart from a dialog closed with a
      // result.
      EXPECT_FALSE(closed.get().has_value());
    }
    // A dialog that cannot be dismissed is still open here and is popped by hand, so that the next
    // case starts from the bare page.
    if (!c.dismissible) nav().pop();
    t.pumpAndSettle();
  }
}

TEST_F(MyDialogTest, TheFrameHasItsOwnSizeWhateverTheContentNeeds) {
  struct Case {
    std::string what;
    std::function<ui::Future<std::any>(ui::BuildContext&)> show;
    ui::Size size;
  };
  // Each is larger than the window in one direction, so a frame that followed its content would
  // show it.
  auto tall = ui::SizedBox({.width = 100, .height = 2000});
  auto wide = ui::SizedBox({.width = 2000, .height = 10});
  const Case cases[] = {
      {"default", [](ui::BuildContext& at) { return showMyDialog(ui::make<PlainContent>(), at); }, {580, 380}},
      {"tall content", [&](ui::BuildContext& at) { return showMyDialog(tall, at, {.debugLabel = "tall"}); }, {580, 380}},
      {"wide content", [&](ui::BuildContext& at) { return showMyDialog(wide, at, {.debugLabel = "wide"}); }, {580, 380}},
      {"given size", [](ui::BuildContext& at) { return showMyDialog(ui::make<PlainContent>(), at, {.height = 200, .width = 300}); }, {300, 200}},
      {"alert", [](ui::BuildContext& at) { return showAlertDialog(at, "warn", "Title", "Message", {}); }, {560, 320}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)open(c.show);
    // Finds the frame by its own key, as the content can have a size that differs from it.
    const ui::Rect frame = t.getRect(ui::find::byKey(MyDialog::frameKey()));
    EXPECT_EQ(frame.size(), c.size);
    EXPECT_EQ(frame.center(), ui::Offset(400, 300)) << "centred in the window";
    nav().pop();
    t.pumpAndSettle();
  }
}

TEST_F(MyDialogTest, TheAlertShowsItsWarningBesideTitleMessageAndActions) {
  int pressed = 0;
  ui::Future<std::any> closed = open([&](ui::BuildContext& at) {
    return showAlertDialog(at, "locked", "The file is locked", "Save it elsewhere",
                           {ui::make<MyButton>(MyButtonProps{.onPressed = [&] { ++pressed; }, .label = "OK"})});
  });
  // The second argument of `showAlertDialog` is the label and becomes the route's name, as with
  // `showMyDialog`.
  EXPECT_EQ(topRouteName(), "dialog/locked");
  const ui::Rect frame = t.getRect(ui::find::byKey(MyDialog::frameKey()));
  const ui::Rect icon = t.getRect(ui::find::byType<SVGIcon>());
  EXPECT_EQ(icon.size(), ui::Size(64, 64));
  // The icon stands in the middle of the strip at the left of the frame; half a pixel is allowed
  // for centring on fractions.
  EXPECT_NEAR(icon.center().dx, frame.left + AlertDialog::kStripWidth / 2, 0.5);
  EXPECT_NEAR(icon.center().dy, frame.center().dy, 0.5);
  EXPECT_EQ(t.state<SVGIconState>(ui::find::byType<SVGIcon>()).targetColor(), AlertDialog::kWarnColor);
  const ui::Rect title = t.getRect(ui::find::text("The file is locked"));
  const ui::Rect message = t.getRect(ui::find::text("Save it elsewhere"));
  const ui::Rect ok = t.getRect(ui::find::byType<MyButton>());
  // The text starts to the right of the strip, and the two checks below order title, message and
  // actions from top to bottom without fixing the distances.
  EXPECT_GT(title.left, frame.left + AlertDialog::kStripWidth);
  EXPECT_LT(title.bottom, message.top);
  EXPECT_LT(message.bottom, ok.top);
  EXPECT_NEAR(ok.right, frame.right, 32) << "the actions stand on the right";
  EXPECT_EQ(*t.widget<ui::RichTextWidget>(ui::find::text("Save it elsewhere")).props.style.color, AlertDialog::kWarnColor);
  EXPECT_EQ(*t.widget<ui::RichTextWidget>(ui::find::text("The file is locked")).props.style.fontWeight, ui::FontWeight::w700);
  t.tap(ui::find::text("OK"));
  t.pumpAndSettle();
  EXPECT_EQ(pressed, 1);
  EXPECT_FALSE(closed.isCompleted()) << "an action closes the alert only with its own value";
}

TEST_F(MyDialogTest, ARequestAnswersWithTheChosenButton) {
  // The first text of each button is the caption that is tapped, the second the value that
  // `showAlertChoice` returns. The id becomes the route's name.
  const AlertDialogRequest request{.id = "save_prompt",
                                   .title = "Save?",
                                   .message = "Changes are not saved",
                                   .buttons = {{"CANCEL", "cancel", false, false}, {"SAVE", "save", true, true}}};
  struct Case {
    std::string tap;  // empty: dismissed by the barrier
    bool answer;
  };
  // Dismissing by the barrier answers false just like CANCEL, so a caller of `showAlertRequest`
  // cannot tell the two apart.
  for (const Case& c : {Case{"SAVE", true}, Case{"CANCEL", false}, Case{"", false}}) {
    SCOPED_TRACE(c.tap);
    // Called directly because `open` handles only futures of `std::any`, and this one gives a
    // bool; hence the separate `pumpAndSettle`.
    ui::Future<bool> answer = showAlertRequest(*page, request);
    t.pumpAndSettle();
    EXPECT_EQ(topRouteName(), "dialog/save_prompt");
    EXPECT_TRUE(t.any(ui::find::text("Changes are not saved")));
    if (c.tap.empty()) {
      t.tapAt({10, 590});
    } else {
      t.tap(ui::find::text(c.tap));
    }
    t.pumpAndSettle();
    ASSERT_TRUE(answer.isCompleted());
    EXPECT_EQ(answer.get(), c.answer);
    // Checks that each answer also closes the alert, which the next round relies on when it looks
    // for the same texts.
    EXPECT_FALSE(t.any(ui::find::byType<AlertDialog>()));
  }
  // The same request, answered with the value of the chosen button instead of a bool.
  ui::Future<std::string> chosen = showAlertChoice(*page, request);
  t.pumpAndSettle();
  // Each button can also be found by its value as key: "cancel" is the value, while the caption
  // reads "CANCEL".
  t.tap(ui::find::byKey(ui::ValueKey(std::string("cancel"))));
  t.pumpAndSettle();
  ASSERT_TRUE(chosen.isCompleted());
  EXPECT_EQ(chosen.get(), "cancel");
}

}  // namespace
}  // namespace vellora
