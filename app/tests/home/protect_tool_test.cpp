// The Protect page over the scripted engine: one "/SetPassword" per listed file, Encrypt only with
// two equal passwords, Remove Password, files whose password stays as it is copied unchanged, and
// a refused change that fails its item instead of claiming a protection the file lacks.
#include "app/home/protect_tool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app/controls/password_text_field.h"
#include "app/controls/set_password_widget.h"
#include "app/home/batch_tool.h"
#include "app/tests/home/home_tool_test.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/tooltip.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;

const ui::Key kRemove = ui::ValueKey(std::string("Security.removePassword"));

// Drives the page that SecurityContents builds against an engine whose "/SetPassword" reply writes
// a real output file, so the save steps of the tests move actual bytes that can be read back
// afterwards.
class ProtectToolTest : public testing::HomeToolTest {
protected:
  ProtectToolTest()
      : HomeToolTest("protect-tool-test", ui::ValueKey(std::string("SecurityContents")), [] { return SecurityContents(); }) {
    // The engine writes the rewritten file, unless it refuses the file.
    engine->answerWith("/SetPassword", [this](const ui::Json& request) {
      // The callback looks at `refused` when a request arrives, not when the fixture is built, so
      // a test may fill the set in its body as long as it does so before the run.
      const std::string url = request["url"].stringOr("");
      // A refusal returns before the output is opened, so a refused file leaves no rewritten copy
      // behind.
      if (refused.contains(url)) return ui::Json::object({{"_success", false}, {"_error", "cannot write"}});
      // The text carries the source's file name, so saved bytes show both that the file was
      // rewritten and from which input: "/x/a.pdf" gives "%PDF rewritten a.pdf". The temporary
      // stream closes at the end of this statement, so the file is complete before the reply goes
      // back.
      std::ofstream(request["output"].stringOr("")) << "%PDF rewritten " << std::filesystem::path(url).filename().string();
      return ui::Json::object();
    });
  }

  void typePasswords(const std::string& password, const std::string& verify) {
    tester.enterText(ui::find::byKey(SetPasswordWidget::passwordFieldKey), password);
    tester.enterText(ui::find::byKey(SetPasswordWidget::verifyFieldKey), verify);
    pump();
  }
  // Reads the value the animation is heading for, not the one it has reached, so the answer does
  // not depend on how long the test has pumped. The key must be in the tree; a row without the
  // widget has to be checked with `tester.any` instead.
  bool mark(const ui::Key& key) {
    return tester.widget<ui::TweenAnimationBuilderWidget<double>>(ui::find::byKey(key)).props.target == 1.0;
  }
  // Lock and check of each row.
  std::vector<std::pair<bool, bool>> marks() {
    std::vector<std::pair<bool, bool>> out;
    for (int i = 0; i < static_cast<int>(page().items().size()); ++i) {
      out.emplace_back(mark(BatchToolState::lockKey(i)), mark(BatchToolState::doneKey(i)));
    }
    return out;
  }
  std::vector<ui::Json> changes() { return engine->requests("/SetPassword"); }

  // Full paths as `file()` returns them, because they are compared with the request's "url".
  std::set<std::string> refused;
};

TEST_F(ProtectToolTest, EncryptSetsTheTypedPasswordOnTwoPlainFilesAndSavesThemInPlace) {
  const std::string a = file("a.pdf"), b = file("b.pdf");
  add({a, b});
  EXPECT_FALSE(startEnabled());  // no password yet
  EXPECT_TRUE(enabled(kRemove));
  typePasswords("pass-word-1", "pass-word-1");
  ASSERT_TRUE(startEnabled());
  startRun();
  pump(300ms);
  const auto sent = changes();
  ASSERT_EQ(sent.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(sent[i]["url"], ui::Json(i == 0 ? a : b));
    // A plain file has no current password, so the request carries an empty one beside the new
    // one.
    EXPECT_EQ(sent[i]["password"], ui::Json(""));
    EXPECT_EQ(sent[i]["newPassword"], ui::Json("pass-word-1"));
  }
  pump(900ms);
  EXPECT_EQ(marks(), (std::vector<std::pair<bool, bool>>{{true, true}, {true, true}}));
  ASSERT_TRUE(dialogShown());
  EXPECT_TRUE(tester.any(ui::find::text("Successfully Encrypt 2 Files!")));
  tester.tap(ui::find::byKey(dialogSave));
  pumpDialog();
  // Save puts the engine's output over the input: the path is the one that was added, but the
  // content is now the rewritten one.
  EXPECT_EQ(contentOf(a), "%PDF rewritten a.pdf");
  EXPECT_EQ(contentOf(b), "%PDF rewritten b.pdf");
  // Saved: the list and the password box are empty again.
  EXPECT_TRUE(urls().empty());
  EXPECT_EQ(tester.widget<PasswordTextField>(ui::find::byKey(SetPasswordWidget::passwordFieldKey)).props.controller->text(), "");
  // The password went to the engine only.
  EXPECT_EQ(logLineWith("pass-word-1"), std::nullopt);
}

TEST_F(ProtectToolTest, RemovePasswordRewritesProtectedFilesAndCopiesPlainOnesUnchanged) {
  const std::string locked = file("locked.pdf"), plain = file("plain.pdf", "%PDF plain as it was");
  // The password given while adding is the one that the change request must later carry as the
  // current password.
  passwords = {{locked, "bee"}};
  add({locked, plain}, {"bee"});
  ASSERT_EQ(urls().size(), 2u);
  typePasswords("half", "typed");  // not used: Remove Password clears the box
  // This tap starts the run by itself; there is no `startRun()` here.
  tester.tap(ui::find::byKey(kRemove));
  pump(300ms);
  const auto sent = changes();
  // Two files but one request: the plain file's password is empty before and after, so there is
  // nothing for the engine to change.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["url"], ui::Json(locked));
  EXPECT_EQ(sent[0]["password"], ui::Json("bee"));
  EXPECT_EQ(sent[0]["newPassword"], ui::Json(""));
  pump(900ms);
  // The lock tells the resulting protection and the check tells completion, so both rows are done
  // and unlocked, whether rewritten or copied.
  EXPECT_EQ(marks(), (std::vector<std::pair<bool, bool>>{{false, true}, {false, true}}));
  ASSERT_TRUE(dialogShown());
  const std::filesystem::path folder = directory / "open";
  panels = {{folder.string()}};
  tester.tap(ui::find::byKey(dialogSaveAs));
  pumpDialog();
  EXPECT_EQ(contentOf(folder / "locked.pdf"), "%PDF rewritten locked.pdf");
  // This input was given a text of its own, so a match proves a plain copy; a trip through the
  // engine would have left "%PDF rewritten plain.pdf".
  EXPECT_EQ(contentOf(folder / "plain.pdf"), "%PDF plain as it was");
  EXPECT_EQ(logLineWith("bee"), std::nullopt);
}

TEST_F(ProtectToolTest, AFileAlreadyUnderTheNewPasswordIsCopiedAndShowsTheLock) {
  const std::string locked = file("locked.pdf", "%PDF already locked");
  passwords = {{locked, "same"}};
  add({locked}, {"same"});
  typePasswords("same", "same");
  startRun();
  pump(900ms);
  // The current and the new password are both "same", so the engine is never asked, yet the item
  // still ends as done and the result is offered.
  EXPECT_TRUE(changes().empty());
  EXPECT_EQ(marks(), (std::vector<std::pair<bool, bool>>{{true, true}}));
  ASSERT_TRUE(dialogShown());
}

TEST_F(ProtectToolTest, EncryptFollowsTheMatchOfBothFields) {
  add({file("a.pdf")});
  // Equality alone is not enough: two empty fields match but keep the button disabled. A single
  // blank in both fields enables it, so the text is not trimmed.
  struct Case {
    std::string password, verify;
    bool enabled;
  } cases[] = {{"abc", "abd", false}, {"abc", "", false}, {"", "", false}, {"abc", "abc", true}, {" ", " ", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.password + "' / '" + c.verify + "'");
    typePasswords(c.password, c.verify);
    EXPECT_EQ(startEnabled(), c.enabled);
  }
  typePasswords("abc", "abd");
  startRun();  // a disabled button
  EXPECT_EQ(page().phase(), ModulePhase::none);
  EXPECT_TRUE(changes().empty());
}

TEST_F(ProtectToolTest, ARefusedChangeFailsItsItemWithAMessageAndOffersNothingToSave) {
  const std::string a = file("a.pdf"), b = file("b.pdf"), c = file("c.pdf");
  // The refused file stands in the middle, so the test can tell a run that stops there from one
  // that goes on to the third file.
  refused = {b};
  add({a, b, c});
  typePasswords("pw", "pw");
  startRun();
  pump(900ms);
  // Requests went out for a and b; the run ended at b's refusal, so c was never sent.
  EXPECT_EQ(changes().size(), 2u) << "the run went on after the refused file";
  EXPECT_EQ(page().phase(), ModulePhase::none);
  EXPECT_NE(page().error().find("b.pdf"), std::string::npos) << page().error();
  EXPECT_TRUE(tester.any(ui::find::byKey(HomeModeState::errorKey)));
  // The refused file shows its failure mark, neither the lock nor the check; no result dialog.
  EXPECT_FALSE(mark(BatchToolState::lockKey(1)));
  // The failed row has no check widget at all, so `mark()` would find nothing to read; its absence
  // is tested instead.
  EXPECT_FALSE(tester.any(ui::find::byKey(BatchToolState::doneKey(1))));
  EXPECT_TRUE(tester.any(ui::find::byType<ui::TooltipWidget>()));
  EXPECT_FALSE(page().items()[1]->done);
  EXPECT_FALSE(dialogShown());
  // The input still holds the default text that `file()` gave it, although a's change had already
  // succeeded.
  EXPECT_EQ(contentOf(b), "%PDF-1.7 b.pdf");
}

TEST_F(ProtectToolTest, CancelLetsTheCurrentChangeEndButStartsNoFurtherFile) {
  add({file("a.pdf"), file("b.pdf")});
  // The engine is still at the first file when the user cancels.
  engine->silence("/SetPassword");
  typePasswords("pw", "pw");
  startRun();
  // With no reply to the first request the second file is not sent, which shows that the files are
  // handled one after another.
  ASSERT_EQ(changes().size(), 1u);
  tester.tap(ui::find::byKey(HomeModeState::cancelKey));
  // Gives a wrongly continued run time to send its second request before the count is taken again.
  pump(300ms);
  EXPECT_EQ(page().phase(), ModulePhase::none);
  EXPECT_EQ(changes().size(), 1u);
  EXPECT_FALSE(dialogShown());
}

}  // namespace
}  // namespace vellora
