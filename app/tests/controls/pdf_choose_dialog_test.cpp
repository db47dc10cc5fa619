// Choosing PDF files with the scripted engine: the open panel, one prompt per password (an
// accepted one also tried on the files still waiting, last to first), a refusal asking again with
// the invalid line, and every way the choice is given up.
#include "app/controls/pdf_choose_dialog.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/controls/get_password_dialog.h"
#include "app/pdf/processor.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/theme/my_theme_manager.h"
#include "app/window/application_window.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"

namespace vellora {
namespace {

// What the user does at a prompt: type a password and press Return, or cancel.
struct Answer {
  // An empty string still counts as a password here and is typed and submitted; only nullopt takes
  // the cancel branch in choose().
  std::optional<std::string> password;  // none: Cancel
};

// A prompt as the user saw it.
struct Prompt {
  std::string path;
  bool invalid;
  // Lets a test compare whole prompt lists, so a wrong order, a wrong file and a wrong invalid
  // flag all fail the same check.
  bool operator==(const Prompt&) const = default;
};
// gtest prints failed comparisons through this, giving for example "/d/a.pdf (invalid)".
std::ostream& operator<<(std::ostream& out, const Prompt& p) { return out << p.path << (p.invalid ? " (invalid)" : ""); }

class PDFChooseDialogTest : public testing::EngineViewTest {
protected:
  // The handlers read `chosen` and `passwords` when a request arrives, not when they are
  // registered, so a test may fill or change both after construction and between calls of
  // choose().
  PDFChooseDialogTest() : EngineViewTest("chooser-test") {
    host->on("/OpenPanel.Open", [this](const ui::Json& request) {
      panelRequests.push_back(request);
      ui::Json items = ui::Json::array();
      for (const std::string& path : chosen) items.push_back(path);
      return ui::Json::object({{"items", std::move(items)}});
    });
    // A file counts as encrypted exactly when `passwords` has an entry for it; its path is the
    // key.
    engine->answerWith("/GetProperties", [this](const ui::Json& request) {
      const bool encrypted = passwords.contains(request["url"].stringOr(""));
      return ui::Json::object({{"data", ui::Json::object({{"encrypted", encrypted}})}});
    });
    // A file without an entry is refused whatever the password, the empty one included, because
    // the lookup must succeed before the passwords are compared.
    engine->answerWith("/VerifyPassword", [this](const ui::Json& request) {
      const auto it = passwords.find(request["url"].stringOr(""));
      if (it != passwords.end() && it->second == request["password"].stringOr("")) return ui::Json::object();
      return ui::Json::object({{"_success", false}, {"_error", "wrong password"}});
    });
    processor().init();
    showWindow();
  }
  // The tree is taken down while this fixture's members still exist; by the time the base
  // destructor runs they are gone.
  ~PDFChooseDialogTest() override { unmount(); }

  // The window's root navigator, as the root view provides it.
  void showWindow() {
    // The navigator has to carry the window's own key: once it is unmounted the window's context
    // is no longer ready and no prompt can appear.
    tester.pumpWidget(ui::make<Theme>(std::make_shared<const ThemeData>(MyThemeManager::light()),
                                      ui::make<ui::Navigator>(ui::NavigatorProps{
                                          .routes = {{"/", [](ui::BuildContext&) { return ui::SizedBox({}); }}},
                                          .key = win().navigatorKey()})));
    pump();
  }

  // Runs the chooser, answering its prompts in order; what it yields.
  std::vector<URI> choose(std::vector<Answer> answers, bool multiple = true) {
    // Each answer is spent on one prompt. Answers left over once the result is complete are
    // dropped without a failure, so a test that cares how often the user was asked must compare
    // `prompts` as well.
    ui::Future<std::vector<URI>> result = showPDFChooseDialog(multiple);
    pump();
    for (const Answer& answer : answers) {
      if (result.isCompleted()) break;
      const auto dialogs = tester.findAll(ui::find::byType<GetPasswordDialog>());
      if (dialogs.empty()) {
        ADD_FAILURE() << "no prompt for the answer " << answer.password.value_or("(cancel)");
        break;
      }
      const auto& dialog = static_cast<const GetPasswordDialog&>(dialogs.front()->widget());
      // The path and the flag are copied before the answer is sent, since answering can take this
      // dialog and its widget out of the tree.
      prompts.push_back({dialog.props.path, dialog.props.invalid});
      if (answer.password) {
        tester.enterText(ui::find::byKey(GetPasswordDialog::fieldKey), *answer.password);
        tester.sendKey(ui::LogicalKeyboardKey::enter);
      } else {
        tester.tap(ui::find::byKey(GetPasswordDialog::cancelKey));
      }
      // Leaves time for the answered prompt to close and the next one to open. The next round
      // reads the first dialog it finds, so a lingering one would be recorded twice.
      pump(std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(result.isCompleted()) << "the chooser still waits";
    EXPECT_FALSE(tester.any(ui::find::byType<GetPasswordDialog>())) << "a prompt is left open";
    // The future is read only when complete; a chooser still waiting has already failed above and
    // yields an empty list.
    return result.isCompleted() ? result.get() : std::vector<URI>{};
  }
  // The files the engine was asked to unlock, with the password tried.
  std::vector<std::string> verified() {
    std::vector<std::string> out;
    // Entries look like "/d/a.pdf:p1" and keep the order of the requests, which the last-to-first
    // test relies on.
    for (const ui::Json& r : engine->requests("/VerifyPassword")) out.push_back(r["url"].stringOr("") + ":" + r["password"].stringOr(""));
    return out;
  }

  // What the open panel returns; left empty, it stands for a cancelled panel.
  std::vector<std::string> chosen;
  std::map<std::string, std::string> passwords;  // the encrypted files
  std::vector<ui::Json> panelRequests;
  // Grows over successive calls of choose(), so tests that call it in a loop clear it before each
  // round.
  std::vector<Prompt> prompts;
};

TEST_F(PDFChooseDialogTest, ThePanelOffersPDFFilesAndItsCancelChoosesNothing) {
  // `chosen` stays empty, so both rounds get a panel without items, and no file may be looked up
  // afterwards.
  for (bool multiple : {false, true}) {
    EXPECT_TRUE(choose({}, multiple).empty());
    ASSERT_FALSE(panelRequests.empty());
    EXPECT_EQ(panelRequests.back()["allowedFileTypes"], ui::Json::parse(R"(["pdf"])"));
    EXPECT_EQ(panelRequests.back()["allowsMultipleSelection"], ui::Json(multiple));
  }
  EXPECT_TRUE(engine->requests("/GetProperties").empty());
}

TEST_F(PDFChooseDialogTest, EachPasswordIsAskedOnceAndGoesToEveryFileItOpens) {
  struct Case {
    std::string what;
    std::vector<std::string> files;
    std::map<std::string, std::string> passwords;
    std::vector<Answer> answers;
    std::vector<Prompt> prompts;
    std::vector<URI> result;
  };
  // In the first case "pw" opens a.pdf and is then tried on the other two, which it also opens:
  // one prompt for three files. In the refusal case the flag belongs to the last try on the same
  // file, so b.pdf starts with it false.
  const Case cases[] = {
      {"three files sharing a password",
       {"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"},
       {{"/d/a.pdf", "pw"}, {"/d/b.pdf", "pw"}, {"/d/c.pdf", "pw"}},
       {{"pw"}},
       {{"/d/a.pdf", false}},
       {URI("/d/a.pdf", "pw"), URI("/d/b.pdf", "pw"), URI("/d/c.pdf", "pw")}},
      {"two files with different passwords",
       {"/d/a.pdf", "/d/b.pdf"},
       {{"/d/a.pdf", "one"}, {"/d/b.pdf", "two"}},
       {{"one"}, {"two"}},
       {{"/d/a.pdf", false}, {"/d/b.pdf", false}},
       {URI("/d/a.pdf", "one"), URI("/d/b.pdf", "two")}},
      {"only the second of three encrypted",
       {"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"},
       {{"/d/b.pdf", "pw"}},
       {{"pw"}},
       {{"/d/b.pdf", false}},
       {URI("/d/a.pdf"), URI("/d/b.pdf", "pw"), URI("/d/c.pdf")}},
      {"a refusal asks the same file again with the invalid line, the next file without",
       {"/d/a.pdf", "/d/b.pdf"},
       {{"/d/a.pdf", "right"}, {"/d/b.pdf", "other"}},
       {{"wrong"}, {"right"}, {"other"}},
       {{"/d/a.pdf", false}, {"/d/a.pdf", true}, {"/d/b.pdf", false}},
       {URI("/d/a.pdf", "right"), URI("/d/b.pdf", "other")}},
      {"an empty password is an answer like any other",
       {"/d/a.pdf"},
       {{"/d/a.pdf", "pw"}},
       {{""}, {"pw"}},
       {{"/d/a.pdf", false}, {"/d/a.pdf", true}},
       {URI("/d/a.pdf", "pw")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chosen = c.files;
    passwords = c.passwords;
    prompts.clear();
    EXPECT_EQ(choose(c.answers), c.result);
    EXPECT_EQ(prompts, c.prompts);
  }
}

TEST_F(PDFChooseDialogTest, AnAcceptedPasswordIsTriedOnTheWaitingFilesFromLastToFirst) {
  chosen = {"/d/a.pdf", "/d/b.pdf", "/d/c.pdf", "/d/d.pdf"};
  passwords = {{"/d/a.pdf", "p1"}, {"/d/b.pdf", "p2"}, {"/d/c.pdf", "p1"}, {"/d/d.pdf", "p2"}};
  // The result follows the order of the choice, although d.pdf is unlocked last and c.pdf before
  // b.pdf.
  EXPECT_EQ(choose({{"p1"}, {"p2"}}),
            (std::vector<URI>{URI("/d/a.pdf", "p1"), URI("/d/b.pdf", "p2"), URI("/d/c.pdf", "p1"), URI("/d/d.pdf", "p2")}));
  // p1 opens a.pdf and is tried on d, c and b, of which only c opens. The prompt for b.pdf then
  // brings p2, which is tried on d.pdf alone, as c.pdf no longer waits.
  EXPECT_EQ(verified(), (std::vector<std::string>{"/d/a.pdf:p1", "/d/d.pdf:p1", "/d/c.pdf:p1", "/d/b.pdf:p1",
                                                  "/d/b.pdf:p2", "/d/d.pdf:p2"}));
  // The silent tries of p1 on b.pdf and d.pdf failed, yet b.pdf is first shown without the invalid
  // line: only a refused answer to its own prompt sets it.
  EXPECT_EQ(prompts, (std::vector<Prompt>{{"/d/a.pdf", false}, {"/d/b.pdf", false}}));
}

TEST_F(PDFChooseDialogTest, CancellingAnyPromptGivesUpTheWholeChoice) {
  chosen = {"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"};
  passwords = {{"/d/a.pdf", "one"}, {"/d/c.pdf", "two"}};
  // Cancelled at the first prompt, at the second file's prompt after the first was unlocked, and
  // at the repeated prompt after a refusal. Neither the unlocked a.pdf nor the unencrypted b.pdf
  // is returned.
  for (const auto& answers : {std::vector<Answer>{{std::nullopt}}, std::vector<Answer>{{"one"}, {std::nullopt}},
                              std::vector<Answer>{{"bad"}, {std::nullopt}}}) {
    SCOPED_TRACE(answers.size());
    prompts.clear();
    EXPECT_TRUE(choose(answers).empty());
    EXPECT_EQ(prompts.size(), answers.size());
  }
}

TEST_F(PDFChooseDialogTest, AWindowWithoutItsNavigatorAsksNothingAndChoosesNothing) {
  chosen = {"/d/a.pdf"};
  passwords = {{"/d/a.pdf", "pw"}};
  unmount();
  ASSERT_FALSE(win().isContextReady());
  EXPECT_TRUE(choose({}).empty());
  EXPECT_TRUE(prompts.empty());
  // Encryption is looked up before a prompt is needed, so this one request is still made; without
  // a navigator the choice then ends empty instead of waiting.
  EXPECT_EQ(engine->requests("/GetProperties").size(), 1u);
  EXPECT_TRUE(engine->requests("/VerifyPassword").empty());
}

TEST_F(PDFChooseDialogTest, AnEngineThatCannotTellCountsAFileAsNotEncrypted) {
  chosen = {"/d/a.pdf", "/d/b.pdf"};
  // Replaces the scripted handler with a failure for both files; they come back without a password
  // and without a prompt.
  engine->answer("/GetProperties", ui::Json::object({{"_success", false}, {"_error", "unreadable"}}));
  EXPECT_EQ(choose({}), (std::vector<URI>{URI("/d/a.pdf"), URI("/d/b.pdf")}));
  EXPECT_TRUE(prompts.empty());
}

TEST_F(PDFChooseDialogTest, NoPasswordReachesALogLine) {
  chosen = {"/d/a.pdf"};
  passwords = {{"/d/a.pdf", "Tr0ub4dor"}};
  EXPECT_EQ(choose({{"correct-horse"}, {"Tr0ub4dor"}}), std::vector<URI>{URI("/d/a.pdf", "Tr0ub4dor")});
  // Both the refused and the accepted password are looked for, as either path could print what was
  // typed.
  for (const std::string& line : printed) {
    EXPECT_EQ(line.find("Tr0ub4dor"), std::string::npos) << line;
    EXPECT_EQ(line.find("correct-horse"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace vellora
