// The feedback dialog against the fake host's settings store and a loopback feedback service.
#include "app/feedback/feedback_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/tests/support/loopback_http_server.h"
#include "app/tests/support/scoped_env.h"
#include "app/window/application_window.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using ::testing::HasSubstr;
using testing::LoopbackAnswer;
using testing::LoopbackHttpServer;
using testing::RecordedRequest;
using testing::ScopedEnv;

// The table fixes a shape, not deliverability. One character before the @, one after it and one
// after a dot are enough. A second @, a space anywhere, an empty part before the @, or a dot with
// nothing on one side fails. The row with a dot straight after the @ matters most: a later dot
// there has text on both sides, yet the address must still be refused.
TEST(FeedbackEmail, TheAddressPattern) {
  const struct {
    const char* address;
    bool valid;
  } cases[] = {
      {"a@b.c", true},       {"anna.berg@mail.example.org", true}, {"a@b", false},  {"a@.b.c", false},
      {"a@b.", false},       {"a b@c.d", false},                   {"a@b@c.d", false}, {"@b.c", false},
      {"a@b .c", false},     {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidFeedbackEmail(c.address), c.valid) << c.address;
}

// Each test gets a page with a Navigator, opens the dialog over it with open(), drives it by
// widget keys and reads the saved draft back from the host's config. Tests that send set the
// service address before open().
class FeedbackDialogTest : public testing::EngineViewTest {
protected:
  FeedbackDialogTest() : EngineViewTest("feedback-dialog") {
    win();  // the settings go over the window's channel
    // The one route exists to hand out a BuildContext that lies below the Navigator; showMyDialog
    // is given that context in open().
    tester.pumpWidget(ui::make<ui::Navigator>(ui::NavigatorProps{
        .routes = {{"/", [this](ui::BuildContext& context) {
                      // Written again on each build of the route, so it follows the latest build.
                      // It is null until the first one, and open() dereferences it without a
                      // check.
                      page = &context;
                      return ui::SizedBox({});
                    }}},
        .key = navKey}));
    pump();
  }
  ~FeedbackDialogTest() override {
    // The tree goes first because the route's builder captures this and writes to page; the
    // members it reaches are destroyed right after this body.
    unmount();
    pump();
  }

  // The dialog over the page, its draft loaded first as the command does.
  void open() {
    // The dialog's fields start from the draft, so it has to be in memory before the dialog is
    // built. An ASSERT that fails here leaves only open(), not the test that called it.
    ui::Future<bool> loaded = feedbackDraft().storage().ensureLoaded();
    pump();
    ASSERT_TRUE(loaded.isCompleted());
    FeedbackContext context;
    // These values come back as text in the request body that the sending test inspects, so the
    // two must change together.
    context.values = ui::Json::object({{"schema", 1}, {"window", ui::Json::object({{"dark", false}})}});
    // Six bytes play the screenshot: two escaped ones and "jpeg". The second escape ends at the j,
    // which is not a hex digit. The returned future is kept so that a test can tell the dialog
    // route has finished, not merely vanished from the tree.
    closed = showMyDialog(ui::make<FeedbackDialog>(FeedbackDialogProps{std::string("\xFF\xD8jpeg"), context}), *page,
                          {.barrierDismissible = false, .debugLabel = "feedback", .height = 560, .width = FeedbackDialog::kWidth});
    settle();
    ASSERT_TRUE(shown());
  }
  // Use this once a state should be final. send() only pumps, which leaves the short-lived sending
  // state there to be looked at.
  void settle() {
    pump();
    tester.pumpAndSettle();
    pump();
  }
  bool shown() { return tester.any(ui::find::byType<FeedbackDialog>()); }
  std::string fieldText(const ui::Key& key) {
    // Reads the controller, so it gives the field's real content even when nothing is painted for
    // it. The key must match a field that is on screen.
    return tester.widget<ui::TextFieldWidget>(ui::find::byKey(key)).props.controller->text();
  }
  void type(const ui::Key& key, const std::string& text) {
    tester.enterText(ui::find::byKey(key), text);
    settle();
  }
  // Replaces all three fields: leaving out the name types an empty one over whatever the draft had
  // put there.
  void fill(const std::string& message, const std::string& email, const std::string& name = "") {
    type(FeedbackDialog::messageKey, message);
    type(FeedbackDialog::emailKey, email);
    type(FeedbackDialog::nameKey, name);
  }
  void send() {
    tester.tap(ui::find::byKey(FeedbackDialog::sendKey));
    pump();
  }
  // nullopt means that no error widget is in the tree, which differs from an error with empty
  // text. The tests compare against it to prove that a message went away.
  std::optional<std::string> error() {
    if (!tester.any(ui::find::byKey(FeedbackDialog::errorKey))) return std::nullopt;
    return tester.widget<ui::RichTextWidget>(ui::find::byKey(FeedbackDialog::errorKey)).text.toPlainText();
  }
  // Runs the loop until `done` holds; the service answers on its own thread, so real time passes.
  template <class F>
  bool waitFor(F done) {
    // The minute is a ceiling for a stuck run, not an expected time; the loop ends as soon as the
    // condition holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      pump();
      // Asked again after the pump, so no time is slept away once that pump has made it true.
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One more turn lets follow-up work run before the caller looks. The condition is then
    // evaluated afresh, so a state that has already passed by now gives false.
    pump();
    return done();
  }
  // What has reached the host's store, as opposed to what the dialog holds in memory.
  ui::Json draft() { return host->config["feedback"]; }

  ui::GlobalKey navKey;
  ui::BuildContext* page = nullptr;
  // Empty until open() has run, and replaced by each later open(), so it refers to the latest
  // dialog.
  std::optional<ui::Future<std::any>> closed;
};

TEST_F(FeedbackDialogTest, InputIsCheckedInOrderAndTypingClearsTheError) {
  LoopbackHttpServer server(200);
  // Set before the dialog opens, and declared after the server, so the variable is restored before
  // the server it points to goes away.
  ScopedEnv url("VELLORA_FEEDBACK_URL", server.url("/feedback").c_str());
  open();
  const struct {
    std::string message, email, error;
  } cases[] = {
      {"", "", "Content is required."},
      {"   ", "a@b.c", "Content is required."},
      {"It froze", "  ", "Email is required."},
      {"It froze", "a@b", "Please enter a valid email address."},
      {"It froze", "a@.b.c", "Please enter a valid email address."},
  };
  // The rows pin the order of the checks: with both fields empty only the message is complained
  // about. Blanks count as empty, so an email of two spaces is "required" and not "invalid".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + " / " + c.email);
    fill(c.message, c.email);
    send();
    settle();
    EXPECT_EQ(error(), c.error);
  }
  // Only the email is retyped and Send is not pressed, so the error can only have gone because of
  // the typing.
  type(FeedbackDialog::emailKey, "a@b.c");
  EXPECT_EQ(error(), std::nullopt);
  // None of the refused attempts reached the service; the checks run before anything is sent.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(FeedbackDialogTest, ASentReportThanksClearsTheMessageAndClosesAfterFiveSeconds) {
  std::mutex gate;
  LoopbackHttpServer server([&](const RecordedRequest&) {
    std::lock_guard<std::mutex> wait(gate);  // the answer waits until the test has seen the sending state
    return LoopbackAnswer{200, R"({"id":"r1"})"};
  });
  // Taken before Send is tapped, so the handler blocks on the server's thread and the sending
  // state lasts as long as the checks below need.
  std::unique_lock<std::mutex> held(gate);  // let go before the server stops
  ScopedEnv url("VELLORA_FEEDBACK_URL", server.url("/feedback").c_str());
  open();
  fill("  The page went blank  ", " anna@example.org ", " Anna ");
  send();
  // Either sign ends the wait; the progress itself is then demanded separately.
  ASSERT_TRUE(waitFor([&] { return !server.requests().empty() || tester.any(ui::find::byKey(FeedbackDialog::progressKey)); }));
  // Sending: read-only fields, Send disabled, the progress shown.
  EXPECT_TRUE(tester.any(ui::find::byKey(FeedbackDialog::progressKey)));
  EXPECT_TRUE(tester.widget<ui::TextFieldWidget>(ui::find::byKey(FeedbackDialog::messageKey)).props.readOnly);
  EXPECT_FALSE(tester.widget<ui::TextFieldWidget>(ui::find::byKey(FeedbackDialog::emailKey)).props.enabled);
  EXPECT_FALSE(tester.widget<MyButton>(ui::find::byKey(FeedbackDialog::sendKey)).enabled());
  // The typed blanks around the message survive in the draft, while the email next to it is stored
  // without them.
  EXPECT_EQ(draft()["content"], ui::Json("  The page went blank  "));  // saved before sending, as typed
  EXPECT_EQ(draft()["email"], ui::Json("anna@example.org"));
  held.unlock();

  ASSERT_TRUE(waitFor([&] { return tester.any(ui::find::byKey(FeedbackDialog::sentKey)); }));
  settle();
  EXPECT_TRUE(tester.any(ui::find::textContaining("anna@example.org")));
  const std::vector<RecordedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The line break directly after the last word shows that the trailing blanks were cut from the
  // message that was sent, unlike in the draft above.
  EXPECT_THAT(requests[0].body, HasSubstr("The page went blank\r\n"));
  EXPECT_THAT(requests[0].body, HasSubstr("anna@example.org\r\n"));
  EXPECT_THAT(requests[0].body, HasSubstr(R"({"schema":1,"window":{"dark":false}})"));
  EXPECT_THAT(requests[0].body, HasSubstr("Content-Type: image/jpeg\r\n\r\n\xFF\xD8jpeg\r\n"));
  // Success empties the message alone; email and name stay for the next report.
  EXPECT_EQ(draft()["content"], ui::Json(""));
  EXPECT_EQ(draft()["email"], ui::Json("anna@example.org"));
  EXPECT_EQ(draft()["username"], ui::Json("Anna"));

  // The test's clock is moved in two steps around the five seconds: 4900 ms still shows the
  // dialog, and 200 ms more, 5100 ms in all, is past the limit.
  tester.pump(std::chrono::milliseconds(4900));
  EXPECT_TRUE(shown());
  tester.pump(std::chrono::milliseconds(200));
  settle();
  EXPECT_FALSE(shown());
  EXPECT_TRUE(closed->isCompleted());

  open();  // the message is gone, the rest stays
  EXPECT_EQ(fieldText(FeedbackDialog::messageKey), "");
  EXPECT_EQ(fieldText(FeedbackDialog::emailKey), "anna@example.org");
  EXPECT_EQ(fieldText(FeedbackDialog::nameKey), "Anna");
}

TEST_F(FeedbackDialogTest, FailuresShowTheirTextAndKeepTheDraft) {
  int status = 400;
  std::string reply = R"({"error":"Message too short"})";
  // The handler reads both variables by reference at each request. They are changed only between
  // rounds, after the previous answer has arrived.
  LoopbackHttpServer server([&](const RecordedRequest&) { return LoopbackAnswer{status, reply}; });
  ScopedEnv url("VELLORA_FEEDBACK_URL", server.url("/feedback").c_str());
  open();
  fill("Hi", "a@b.c", "Bo");
  const struct {
    int status;
    std::string reply, error;
  } cases[] = {
      {400, R"({"error":"Message too short"})", "Message too short"},
      {400, "", "We couldn’t send that."},
      {429, "", "You’ve sent us several messages in the last hour. Please try again a little later."},
      {500, "", "We couldn’t send that."},
  };
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    status = c.status;
    reply = c.reply;
    send();
    // The request count must grow as well, because an error from the row before could otherwise
    // end the wait on its own.
    ASSERT_TRUE(waitFor([&] { return server.requests().size() > sent && error().has_value(); }));
    sent = server.requests().size();
    EXPECT_THAT(*error(), HasSubstr(c.error));
    // The fields are editable again after a failure, which is why the next round can simply tap
    // Send without filling anything in.
    EXPECT_FALSE(tester.widget<ui::TextFieldWidget>(ui::find::byKey(FeedbackDialog::messageKey)).props.readOnly);
  }
  EXPECT_EQ(fieldText(FeedbackDialog::messageKey), "Hi");

  tester.sendKey(ui::LogicalKeyboardKey::escape);  // Escape closes it, a click outside does not
  settle();
  EXPECT_FALSE(shown());
  open();
  EXPECT_EQ(fieldText(FeedbackDialog::messageKey), "Hi");
  EXPECT_EQ(fieldText(FeedbackDialog::emailKey), "a@b.c");
  EXPECT_EQ(fieldText(FeedbackDialog::nameKey), "Bo");
  // A point near the window's corner, outside the dialog; open() passes barrierDismissible =
  // false.
  tester.tapAt({5, 5});
  settle();
  EXPECT_TRUE(shown());
}

TEST_F(FeedbackDialogTest, WithoutAServiceSendSaysWhyAndTheDraftStays) {
  // An address inherited from the environment would make this test send a request to it.
  unsetenv("VELLORA_FEEDBACK_URL");
  open();
  fill("Crash on save", "a@b.c");
  send();
  ASSERT_TRUE(waitFor([&] { return error().has_value(); }));
  // The specific reason comes first and the general sentence follows it, so the start of the text
  // is what counts.
  EXPECT_THAT(*error(), ::testing::StartsWith("No feedback address is set. We couldn’t send that."));
  tester.tap(ui::find::byKey(FeedbackDialog::cancelKey));
  settle();
  EXPECT_FALSE(shown());
  EXPECT_EQ(draft()["content"], ui::Json("Crash on save"));
  open();
  EXPECT_EQ(fieldText(FeedbackDialog::messageKey), "Crash on save");
}

TEST_F(FeedbackDialogTest, ClosingWhileSendingCancelsAndKeepsTheDraft) {
  std::mutex gate;
  LoopbackHttpServer server([&](const RecordedRequest&) {
    std::lock_guard<std::mutex> wait(gate);
    return LoopbackAnswer{200, R"({"id":"r1"})"};
  });
  std::unique_lock<std::mutex> held(gate);
  ScopedEnv url("VELLORA_FEEDBACK_URL", server.url("/feedback").c_str());
  open();
  fill("Slow", "a@b.c");
  send();
  ASSERT_TRUE(waitFor([&] { return tester.any(ui::find::byKey(FeedbackDialog::progressKey)); }));
  // The gate is still held, so no answer can have arrived and the dialog closes because of the
  // key, not because of a finished report.
  tester.sendKey(ui::LogicalKeyboardKey::escape);
  settle();
  EXPECT_FALSE(shown());
  held.unlock();
  // A report taken as sent would have emptied the message; finding it here shows that the closed
  // dialog did not count it as sent.
  EXPECT_EQ(draft()["content"], ui::Json("Slow"));
}

}  // namespace
}  // namespace vellora
