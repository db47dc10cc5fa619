// The document tab's body against the scripted engine: empty while loading, the password view with
// its error line and pause, the failure view, and the pager once the document is open.
#include "app/workspace/workspace_contents.h"

#include <gtest/gtest.h>

#include "app/pdf/document_scroll_view.h"
#include "app/system/system.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/window/application_window.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "app/controls/my_button.h"
#include "app/controls/password_text_field.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using testing::FakeHost;
using namespace std::chrono_literals;

// The fixture makes one workspace for each test but leaves it unloaded. Building the body in
// show() begins the load, and the events a test then emits decide which view appears.
class WorkspaceContentsTest : public testing::EngineViewTest {
protected:
  WorkspaceContentsTest() : EngineViewTest("contents-test") {
    // An empty attribute value means no stored viewport takes part in these tests.
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    system().setup(ui::Json::object(), win().channel());
    // Without a root context a changed document would close unasked, so the prompt tests below
    // depend on this answer.
    collaborators.hasRootContext = [] { return true; };
    workspace = Workspace::withURL("/docs/secret.pdf", std::nullopt, collaborators);
  }
  // The order matters: the widget tree goes down first, while the workspace it was built from is
  // still held here, and both happen before the base fixture is destroyed.
  ~WorkspaceContentsTest() override {
    unmount();
    workspace.reset();
  }

  void show() {
    tester.pumpWidget(ui::make<WorkspaceContents>(workspace));
    pump();
  }
  // The pump after the event lets the tree rebuild, so callers can check the result at once.
  void emit(const char* event) {
    engine->emit(ui::Json::parse(event));
    pump();
  }
  void askPassword() { emit(R"({"_name": "getPassword"})"); }
  bool shows(const std::string& text) { return tester.any(ui::find::text(text)); }
  // The error line is always laid out; only its colour tells whether it shows.
  bool errorShown() {
    // The lookup needs the password view on screen; it is no way to ask whether that view exists.
    // A style without a colour counts as hidden, just like one with zero alpha.
    auto& text = tester.widget<ui::RichTextWidget>(ui::find::text("Invalid Password"));
    return text.props.style.color && text.props.style.color->alpha() > 0;
  }
  bool unlockEnabled() {
    return tester.widget<MyButton>(ui::find::byKey(ui::ValueKey("workspace_password_unlock"))).enabled();
  }
  bool fieldEnabled() { return tester.widget<ui::TextFieldWidget>(ui::find::byType<ui::TextFieldWidget>()).props.enabled; }
  // The text replaces what the field held, so typing "guess2" and then "guess" leaves "guess".
  void typeInField(const std::string& text) {
    tester.enterText(ui::find::byType<ui::TextFieldWidget>(), text);
    pump();
  }
  // Passwords come back in the order they were sent. A request without a string password still
  // takes a place in the list, as an empty entry.
  std::vector<std::string> submitted() {
    std::vector<std::string> out;
    for (const ui::Json& r : engine->requests("getPasswordComplete")) out.push_back(r["password"].stringOr(""));
    return out;
  }

  WorkspaceCollaborators collaborators;
  std::shared_ptr<Workspace> workspace;
};

TEST_F(WorkspaceContentsTest, BuildingTheBodyStartsTheLoadAndShowsNothingUntilTheEngineAnswers) {
  EXPECT_FALSE(workspace->isLoaded());
  show();
  EXPECT_TRUE(workspace->isLoaded());
  // One connection request shows that the load began with the build and was not started twice.
  EXPECT_EQ(host->requestsNamed("/Connection.Create").size(), 1u);
  EXPECT_FALSE(tester.any(ui::find::byType<ui::TextFieldWidget>()));
  EXPECT_FALSE(shows("Can't open this file"));
  EXPECT_FALSE(tester.any(ui::find::byType<DocumentScrollView>()));
}

// Nothing is tapped here, so the field must take the keyboard by itself, both at first and after
// the refusal.
TEST_F(WorkspaceContentsTest, TheKeyboardAloneEntersAPasswordAgainAfterAWrongOne) {
  show();
  askPassword();
  tester.typeString("guess");
  tester.sendKey(ui::LogicalKeyboardKey::enter);
  // The pause has to run out before the next typing, because the field is disabled until then.
  pump(200ms);
  askPassword();  // the engine refused it
  ASSERT_TRUE(errorShown());
  // The refused text stays in the field, so its five letters are deleted one by one before the new
  // password is typed.
  for (int i = 0; i < 5; ++i) tester.sendKey(ui::LogicalKeyboardKey::backspace);
  tester.typeString("open sesame");
  tester.sendKey(ui::LogicalKeyboardKey::enter);
  pump(200ms);
  EXPECT_EQ(submitted(), (std::vector<std::string>{"guess", "open sesame"}));
}

// As in the program, the engine refuses at once, while the field still pauses after the submission;
// the field takes the keyboard back when the pause ends.
TEST_F(WorkspaceContentsTest, TheFieldHasTheKeyboardAgainWhenThePauseAfterARefusalEnds) {
  show();
  askPassword();
  tester.typeString("guess");
  tester.sendKey(ui::LogicalKeyboardKey::enter);
  askPassword();  // the engine refused it
  ASSERT_TRUE(errorShown());
  // The error already shows while the field is still disabled: the refusal does not cut the pause
  // short.
  EXPECT_FALSE(fieldEnabled());
  pump(200ms);
  EXPECT_TRUE(fieldEnabled());
  for (int i = 0; i < 5; ++i) tester.sendKey(ui::LogicalKeyboardKey::backspace);
  tester.typeString("open sesame");
  tester.sendKey(ui::LogicalKeyboardKey::enter);
  pump(200ms);
  EXPECT_EQ(submitted(), (std::vector<std::string>{"guess", "open sesame"}));
}

TEST_F(WorkspaceContentsTest, AWrongPasswordShowsTheErrorUntilTheFieldChanges) {
  show();
  askPassword();
  EXPECT_TRUE(shows("This document is password protected:"));
  EXPECT_TRUE(shows("/docs/secret.pdf"));
  EXPECT_EQ(tester.findAll(ui::find::byType<PasswordTextField>()).size(), 1u);
  // The first request shows no error, whatever the field holds.
  typeInField("guess");
  EXPECT_FALSE(errorShown());
  EXPECT_TRUE(unlockEnabled());

  // The tap starts a pause of 200 ms. The field is still disabled after 199 ms and usable again 1
  // ms later, and the button follows it.
  tester.tap(ui::find::byKey(ui::ValueKey("workspace_password_unlock")));
  pump();
  EXPECT_EQ(submitted(), (std::vector<std::string>{"guess"}));
  EXPECT_FALSE(fieldEnabled());
  EXPECT_FALSE(unlockEnabled());
  pump(199ms);
  EXPECT_FALSE(fieldEnabled());
  pump(1ms);
  EXPECT_TRUE(fieldEnabled());
  EXPECT_TRUE(unlockEnabled());

  askPassword();  // the engine refused it
  // The field still holds the refused "guess", which both shows the error and disables the button.
  EXPECT_TRUE(errorShown());
  EXPECT_FALSE(unlockEnabled());
  // Return still submits the same text again.
  tester.sendKey(ui::LogicalKeyboardKey::enter);
  pump(200ms);
  EXPECT_EQ(submitted(), (std::vector<std::string>{"guess", "guess"}));

  // The error depends on comparing the field with the refused text, not on a flag cleared by the
  // first edit: "guess2" hides it and going back to "guess" shows it again.
  typeInField("guess2");
  EXPECT_FALSE(errorShown());
  EXPECT_TRUE(unlockEnabled());
  typeInField("guess");
  EXPECT_TRUE(errorShown());

  typeInField("right");
  tester.tap(ui::find::byKey(ui::ValueKey("workspace_password_unlock")));
  pump(200ms);
  // The page dimensions are the event that opens the document and replaces the password view with
  // the pager.
  engine->emit(FakeEngine::dimensions(FakeEngine::pages(2)));
  pump();
  EXPECT_FALSE(tester.any(ui::find::byType<ui::TextFieldWidget>()));
  EXPECT_TRUE(tester.any(ui::find::byType<DocumentScrollView>()));
  // The accepted password stays with the document's parameters, from which a reload can take it.
  EXPECT_EQ(workspace->editor().document().initialParams().uri->password, "right");
  // A submitted password must not reach the printed log. Searching for "guess" would also find
  // "guess2".
  for (const std::string& line : printed) EXPECT_EQ(line.find("guess"), std::string::npos) << line;
}

TEST_F(WorkspaceContentsTest, ADocumentThatCannotOpenShowsTheFailureViewWithItsPath) {
  show();
  askPassword();
  // The failure arrives while the password view is up, so this also checks that the view gives
  // way.
  emit(R"({"_name": "/DidFinishLoading", "_success": false, "_errorCode": 4})");
  EXPECT_TRUE(shows("Can't open this file"));
  EXPECT_TRUE(shows("\"/docs/secret.pdf\""));
  EXPECT_FALSE(tester.any(ui::find::byType<ui::TextFieldWidget>()));
}

TEST_F(WorkspaceContentsTest, AnOpenDocumentShowsTheArenaAndTheOrganizerFlagMovesThePager) {
  show();
  engine->emit(FakeEngine::dimensions(FakeEngine::pages(3)));
  pump();
  EXPECT_FALSE(tester.any(ui::find::byType<ui::TextFieldWidget>()));
  EXPECT_TRUE(tester.any(ui::find::byKey(ui::ValueKey("ArenaView"))));
  // The scroll state is looked up once and read through the whole animation, so the pager must
  // keep the same state object when the flag changes.
  auto& scrollable = tester.state<ui::ScrollableState>(ui::find::byKey(ui::ValueKey("WorkspacePager")));
  EXPECT_DOUBLE_EQ(scrollable.position().pixels(), 0);

  workspace->toggleOrganizer();
  pump();
  // The move is sampled at 150, 290 and 310 ms. It is under way at the first two and has reached
  // 600 at the third, so it takes roughly 300 ms.
  tester.pump(150ms);
  const double halfway = scrollable.position().pixels();
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 600);
  tester.pump(140ms);
  EXPECT_LT(scrollable.position().pixels(), 600);
  tester.pump(20ms);
  EXPECT_DOUBLE_EQ(scrollable.position().pixels(), 600);
  workspace->activeArena();
  pump();
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(scrollable.position().pixels(), 0);
  EXPECT_TRUE(tester.any(ui::find::byKey(ui::ValueKey("ArenaView"))));
}

}  // namespace
}  // namespace vellora

namespace vellora {
namespace {

// The tab's body inside the window's root navigator, where the prompts open.
class WorkspacePromptTest : public WorkspaceContentsTest {
protected:
  void showInWindow() {
    // The route builder captures its own shared pointer, so it does not reach back into the
    // fixture when the navigator calls it.
    auto tab = workspace;
    tester.pumpWidget(ui::make<ui::Navigator>(ui::NavigatorProps{
        .routes = {{"/", [tab](ui::BuildContext&) { return ui::make<WorkspaceContents>(tab); }}},
        .key = ui::Key(win().navigatorKey())}));
    pump();
  }
};

TEST_F(WorkspacePromptTest, TheSavePromptOpensOverTheWindowAndAnswersWithTheChosenButton) {
  showInWindow();
  engine->emit(FakeEngine::dimensions(FakeEngine::pages(2)));
  pump();
  // A clean document would close without a question, so the dirty flag has to be set first.
  engine->emit(ui::Json::parse(R"({"_name": "/Document.OnDirtyChanged", "dirty": true})"));
  pump();
  // One workspace serves all three rounds, since shouldClose() just reports the choice and leaves
  // the closing to its caller.
  struct Case {
    const char* button;
    TabCloseDisposition answer;
  } cases[] = {{"save_prompt_cancel", TabCloseDisposition::cancel},
               {"save_prompt_not_save", TabCloseDisposition::discardChanges},
               {"save_prompt_save", TabCloseDisposition::save}};
  for (const Case& c : cases) {
    // The future stays open until a button is tapped, so it is kept rather than waited for. No
    // showAlert is set in this fixture, which means the real dialog has to appear.
    ui::Future<TabCloseDisposition> answer = workspace->shouldClose();
    tester.pumpAndSettle();
    pump();
    EXPECT_TRUE(shows("Do you want to save the changes made to the document \"secret.pdf\"?")) << c.button;
    EXPECT_TRUE(shows("DON'T SAVE"));
    tester.tap(ui::find::byKey(ui::ValueKey(c.button)));
    tester.pumpAndSettle();
    pump();
    ASSERT_TRUE(answer.isCompleted()) << c.button;
    EXPECT_EQ(answer.get(), c.answer);
    // The dialog must be gone before the next round, or its buttons would be found twice.
    EXPECT_FALSE(shows("DON'T SAVE"));
  }
}

}  // namespace
}  // namespace vellora
