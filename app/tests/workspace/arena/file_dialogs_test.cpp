// The change-password and compress dialogs of a document tab against the scripted engine: what
// they send, what they show, when they save and reload the tab, and what a refusal or a failed
// save leaves in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/controls/my_button.h"
#include "app/controls/my_dialog.h"
#include "app/controls/set_password_widget.h"
#include "app/base/temp_path.h"
#include "app/pdf/document.h"
#include "app/pdf/processor.h"
#include "app/system/system.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/dialogs/change_password_dialog.h"
#include "app/workspace/arena/dialogs/compress_dialog.h"
#include "app/workspace/workspace.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using namespace std::chrono_literals;

// Opens a real file in a tab under a navigator, with the engine and the host scripted, and records
// what a dialog does beyond its own widgets: the alerts it raises, the tabs it asks to replace and
// the requests it sends.
class FileDialogTest : public testing::EngineViewTest {
protected:
  FileDialogTest() : EngineViewTest("file-dialogs") {
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    // Reads the member at the time of the request, so a test can lock the file simply by setting
    // writable.
    host->on("/File.IsWritableFile", [this](const ui::Json&) { return ui::Json::object({{"writable", writable}}); });
    system().setup(ui::Json::object(), win().channel());
    collaborators.hasRootContext = [] { return true; };
    // Answers at once with alertAnswer, so a flow that waits for the user's choice goes on without
    // a real alert. The request is kept for the test to look at.
    collaborators.showAlert = [this](AlertDialogRequest request) {
      alerts.push_back(request);
      return ui::Future<std::string>::value(alertAnswer);
    };
    // Records the new workspace without swapping it in, so the fixture's own workspace stays the
    // open one after a reload.
    collaborators.replaceTab = [this](Workspace&, std::shared_ptr<Workspace> next) { replacements.push_back(next); };
    engine->answer("/Document.Save", ui::Json::object());
  }
  ~FileDialogTest() override {
    unmount();
    // Lets work set off by the unmounting finish while the workspaces still exist; they are
    // released right after, before the base fixture goes.
    pump();
    replacements.clear();
    workspace.reset();
  }

  // A file of `bytes` bytes open in a tab under a navigator; with a password when `password` is set.
  void open(std::int64_t bytes = 1000, std::optional<std::string> password = std::nullopt) {
    path = (directory / "doc.pdf").string();
    std::ofstream(path) << "%PDF";
    // Gives the file its size without writing that many bytes. The dialogs read the size from
    // disk, while the engine is scripted, so the content does not matter.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(bytes));
    workspace = Workspace::withURL(path, std::nullopt, collaborators);
    ui::unawaited(workspace->ensureLoaded());
    pump();
    // The newest connection is the one this document has just opened. In the compress tests the
    // processor has opened its own before it.
    documentConnection = engine->connections.size() - 1;
    // Follows the engine's order for an encrypted file: it asks for the password, the editor
    // submits it, and the page sizes come only after that.
    if (password) {
      engine->emit(ui::Json::object({{"_name", "getPassword"}}), document());
      pump();
      workspace->editor().submitPassword(*password);
      pump();
    }
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(2)), document());
    pump();
    // A failed assertion here leaves just this helper; the calling test goes on.
    ASSERT_TRUE(workspace->editor().success());
    tester.pumpWidget(ui::make<ui::Navigator>(ui::NavigatorProps{.routes = {{"/", [this](ui::BuildContext& context) {
                                                                               // Keeps the context of the home route, from which
                                                                               // the tests open their dialogs. It belongs to the
                                                                               // mounted tree and is good only until unmount.
                                                                               page = &context;
                                                                               return ui::SizedBox({});
                                                                             }}},
                                                                 .key = navKey}));
    pump();
  }
  // The first pump starts what is pending, the 400 ms let the route's transition run out, and the
  // last pump delivers what its end set off.
  void settle() {
    pump();
    tester.pump(400ms);
    pump();
  }
  void emitOnDocument(ui::Json event) {
    engine->emit(std::move(event), document());
    pump();
  }
  std::vector<ui::Json> sent(const FakeEngine::Connection& connection, const std::string& name) {
    std::vector<ui::Json> out;
    for (const ui::Json& r : connection.received)
      if (r["_name"] == ui::Json(name)) out.push_back(r);
    return out;
  }
  // The name is "/" when no dialog is open, since the home route is then on top.
  std::string topRoute() { return navKey.currentState<ui::NavigatorState>()->history().back()->settings().name; }
  bool enabled(const std::string& button) {
    return tester.widget<MyButton>(ui::find::byKey(ui::ValueKey(button))).enabled();
  }
  bool present(const std::string& button) { return tester.any(ui::find::byKey(ui::ValueKey(button))); }
  // Settles after the tap, so what the button sets off, up to the first unanswered request, is
  // done when this returns.
  void tapButton(const std::string& button) {
    tester.tap(ui::find::byKey(ui::ValueKey(button)));
    settle();
  }
  std::string textOf(const ui::Key& key) {
    return tester.widget<ui::RichTextWidget>(ui::find::byKey(key)).text.toPlainText();
  }
  // Searches the captured output, mainly to show that a password was not printed.
  bool printedContains(const std::string& text) {
    for (const std::string& line : printed)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  WorkspaceCollaborators collaborators;
  std::shared_ptr<Workspace> workspace;
  // Indices: the list of connections grows.
  std::size_t documentConnection = 0;
  FakeEngine::Connection& document() { return engine->connections.at(documentConnection); }
  std::string path;
  bool writable = true;
  std::vector<AlertDialogRequest> alerts;
  std::string alertAnswer;
  std::vector<std::shared_ptr<Workspace>> replacements;
  ui::BuildContext* page = nullptr;
  ui::GlobalKey navKey;
};

// Change password

class ChangePasswordDialogTest : public FileDialogTest {
protected:
  ChangePasswordDialogTest() {
    // The engine marks the document modified once a new password waits for the save.
    engine->answerWith("/Document.SetPassword", [this](const ui::Json&) {
      // Sent from inside the handler, ahead of the answer, so the document is already marked
      // modified when the dialog learns of the success and goes on to save.
      engine->emit(ui::Json::object({{"_name", "/Document.OnDirtyChanged"}, {"dirty", true}}), document());
      return ui::Json::object();
    });
  }
  void show() {
    ui::unawaited(showChangePasswordDialog(*page, *workspace));
    settle();
    ASSERT_EQ(topRoute(), "dialog/changepassword");
  }
  // Settles once both fields are filled, so the state of the submit button reflects the pair and
  // not the first field alone.
  void type(const std::string& password, const std::string& verify) {
    tester.enterText(ui::find::byKey(SetPasswordWidget::passwordFieldKey), password);
    tester.enterText(ui::find::byKey(SetPasswordWidget::verifyFieldKey), verify);
    settle();
  }
};

TEST_F(ChangePasswordDialogTest, TheTitleAndTheRemoveButtonFollowWhetherTheDocumentIsEncrypted) {
  struct Case {
    std::optional<std::string> password;
    const char* title;
    // The remove button is expected just for the file that was opened with a password.
    bool remove;
  } cases[] = {{std::nullopt, "Set Password", false}, {"old", "Change Password", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    open(1000, c.password);
    show();
    EXPECT_EQ(textOf(ChangePasswordDialog::titleKey), c.title);
    EXPECT_EQ(present("change_password_remove"), c.remove);
    EXPECT_EQ(tester.getSize(ui::find::byKey(MyDialog::frameKey())), (ui::Size{460, 300}));
    tapButton("change_password_cancel");
    EXPECT_EQ(topRoute(), "/");
    EXPECT_TRUE(sent(document(), "/Document.SetPassword").empty());
    // Takes the tree and the workspace down so that the next case opens its document afresh.
    unmount();
    pump();
    workspace.reset();
  }
}

TEST_F(ChangePasswordDialogTest, OkIsEnabledOnlyWhileBothFieldsHoldTheSamePassword) {
  open();
  show();
  struct Case {
    const char* password;
    const char* verify;
    // The pair "abcd" and "abc" comes after a matching one, so it shows the button turning off
    // again. A single space in both fields is accepted: the input is not trimmed.
    bool enabled;
  } cases[] = {{"", "", false}, {"abc", "", false}, {"abc", "abd", false}, {"abc", "abc", true},
               {"abcd", "abc", false}, {" ", " ", true}};
  EXPECT_FALSE(enabled("change_password_submit"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.password) + "/" + c.verify);
    type(c.password, c.verify);
    EXPECT_EQ(enabled("change_password_submit"), c.enabled);
  }
}

TEST_F(ChangePasswordDialogTest, ANewPasswordIsAppliedSavedInPlaceAndTheTabReloadedWithIt) {
  open();
  show();
  type("s3cret-pw", "s3cret-pw");
  // The engine answers at once, so this one tap carries the whole chain through: the password is
  // set, the file saved, the dialog closed and the tab reloaded.
  tapButton("change_password_submit");
  const auto requests = sent(document(), "/Document.SetPassword");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["password"], ui::Json("s3cret-pw"));
  const auto saves = sent(document(), "/Document.Save");
  ASSERT_EQ(saves.size(), 1u);
  // Saving in place means the document's own path is sent as the target.
  EXPECT_EQ(saves[0]["url"], ui::Json(path));
  EXPECT_EQ(topRoute(), "/");
  ASSERT_EQ(replacements.size(), 1u);
  EXPECT_EQ(replacements[0]->url(), path);
  EXPECT_FALSE(printedContains("s3cret-pw"));
}

TEST_F(ChangePasswordDialogTest, RemovingShowsDecryptingUntilSavedThenReloads) {
  open(1000, "old");
  // With no answer to the save, the dialog stays in its running state and can be looked at.
  engine->silence("/Document.Save");
  show();
  tapButton("change_password_remove");
  const auto requests = sent(document(), "/Document.SetPassword");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["password"], ui::Json(""));
  // The save has not answered: the dialog runs without buttons.
  EXPECT_EQ(textOf(ChangePasswordDialog::titleKey), "Decrypting...");
  EXPECT_TRUE(tester.any(ui::find::byKey(ChangePasswordDialog::progressKey)));
  EXPECT_FALSE(present("change_password_submit"));
  EXPECT_FALSE(present("change_password_cancel"));
  EXPECT_TRUE(replacements.empty());
  EXPECT_EQ(topRoute(), "dialog/changepassword");
}

// Nobody is told a file is protected when it is not: the dialog stays, the tab keeps its state.
TEST_F(ChangePasswordDialogTest, ARefusedPasswordOrASaveThatDidNotHappenKeepsTheDialogAndTheTab) {
  // A null setPassword keeps the fixture's handler, which accepts. The saves column tells how far
  // the flow got: 1 when the save was sent and failed, 0 when the refusal or the locked file
  // stopped it earlier.
  struct Case {
    const char* name;
    ui::Json setPassword;
    ui::Json save;
    bool writableFile;
    const char* alert;
    std::size_t saves;
  } cases[] = {
      {"refused", ui::Json::object({{"_success", false}, {"_error", "unsupported password"}}), ui::Json::object(), true,
       "change_password_error", 0},
      {"save failed", ui::Json(), ui::Json::object({{"_success", false}, {"_error", "disk full"}}), true,
       "save_failed_prompt", 1},
      {"locked file", ui::Json(), ui::Json::object(), false, "save_locked_prompt", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writable = c.writableFile;
    open();
    if (!c.setPassword.isNull()) engine->answer("/Document.SetPassword", c.setPassword);
    // Set anew for each case, so the failure of one does not carry over to the next.
    engine->answer("/Document.Save", c.save);
    alerts.clear();
    show();
    type("pw", "pw");
    tapButton("change_password_submit");
    EXPECT_EQ(sent(document(), "/Document.Save").size(), c.saves);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].id, c.alert);
    EXPECT_EQ(topRoute(), "dialog/changepassword");
    EXPECT_TRUE(replacements.empty());
    // Back to editing, ready for another try.
    EXPECT_TRUE(present("change_password_submit"));
    EXPECT_FALSE(tester.any(ui::find::byKey(ChangePasswordDialog::progressKey)));
    tapButton("change_password_cancel");
    unmount();
    pump();
    workspace.reset();
    // The refused case replaced this handler with a fixed answer. The later cases need the
    // accepting one back, with its event that marks the document modified.
    engine->answerWith("/Document.SetPassword", [this](const ui::Json&) {
      engine->emit(ui::Json::object({{"_name", "/Document.OnDirtyChanged"}, {"dirty", true}}), document());
      return ui::Json::object();
    });
  }
}

// Compress

class CompressDialogTest : public FileDialogTest {
protected:
  CompressDialogTest() {
    ui::unawaited(ensureGlobalDirectories());
    // The processor opens its own engine connection. The pump lets it appear, and its index is
    // taken now, before a document adds another.
    processor().init();
    pump();
    processingConnection = engine->connections.size() - 1;
    // Numbers the accepted tasks 41, 42, 43 in the order they start; finish relies on this.
    engine->answerWith("/Task.Start", [this](const ui::Json&) { return ui::Json::object({{"taskId", nextTask++}}); });
  }
  void show() {
    ui::unawaited(showCompressDialog(*page, *workspace));
    settle();
  }
  std::vector<ui::Json> starts() { return sent(processing(), "/Task.Start"); }
  // The engine writes `bytes` to the output of the `index`th compression and reports it done.
  void finish(std::size_t index, std::int64_t bytes) {
    const ui::Json start = starts().at(index);
    const std::string output = start["output"].stringOr("");
    std::ofstream(output) << "%PDF";
    std::filesystem::resize_file(output, static_cast<std::uintmax_t>(bytes));
    engine->emit(ui::Json::object({{"_name", "/Task.OnFinished"}, {"taskId", 41 + static_cast<std::int64_t>(index)},
                                   {"output", output}}),
                 processing());
    settle();
  }

  std::size_t processingConnection = 0;
  FakeEngine::Connection& processing() { return engine->connections.at(processingConnection); }
  std::int64_t nextTask = 41;
};

TEST_F(CompressDialogTest, SizeAndReductionTexts) {
  open();
  const AppLocalizations& texts = workspace->editor().localizations();
  // Units step by 1000 and show one decimal. The unit is picked before rounding, so 999999 bytes
  // read "1000.0 KB" and not "1.0 MB", and 999 bytes still read "1.0 KB".
  struct Case {
    std::optional<std::int64_t> input, compressed;
    const char* before;
    const char* after;
    const char* reduction;
  } cases[] = {
      {2500000, 900000, "2.5 MB", "900.0 KB", "64"}, {2500000, 1000000, "2.5 MB", "1.0 MB", "60"},
      {999999, 1200000, "1000.0 KB", "1.2 MB", "0"},  {1000, 999, "1.0 KB", "1.0 KB", "1"},
      {1000, std::nullopt, "1.0 KB", "Calculating...", "*"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompressDialog::sizeText(c.input, texts), c.before);
    EXPECT_EQ(CompressDialog::sizeText(c.compressed, texts), c.after);
    // From 2500000 to 900000 bytes saves 1600000, which is 64 percent. A saving of one byte in
    // 1000 shows as 1 rather than 0, a result larger than the input shows 0 instead of a negative
    // number, and an unknown result shows a star.
    EXPECT_EQ(CompressDialog::reductionText(c.input, c.compressed), c.reduction);
  }
}

TEST_F(CompressDialogTest, OpeningCompressesTheSavedFileAtMediumAndShowsTheSizes) {
  open(2500000, "pw");
  show();
  EXPECT_EQ(topRoute(), "dialog/compress");
  EXPECT_EQ(tester.getSize(ui::find::byKey(MyDialog::frameKey())), (ui::Size{420, 340}));
  // No quality has been chosen yet: opening the dialog starts the first run by itself, at 0.6 for
  // medium.
  ASSERT_EQ(starts().size(), 1u);
  const ui::Json start = starts()[0];
  EXPECT_EQ(start["taskType"], ui::Json("Compress"));
  EXPECT_EQ(start["url"], ui::Json(path));
  // The processor works on its own connection and opens the file from disk, so it needs the
  // password again.
  EXPECT_EQ(start["password"], ui::Json("pw"));
  EXPECT_EQ(start["quality"], ui::Json(0.6));
  // The result goes to another file, so the document stays untouched until the user saves.
  EXPECT_NE(start["output"].stringOr(""), path);
  EXPECT_EQ(textOf(CompressDialog::inputSizeKey), "2.5 MB");
  EXPECT_EQ(textOf(CompressDialog::compressedSizeKey), "Calculating...");
  // There is nothing to save until the result is in.
  EXPECT_FALSE(enabled("compress_save"));
  EXPECT_FALSE(enabled("compress_save_as"));
  finish(0, 900000);
  EXPECT_EQ(textOf(CompressDialog::compressedSizeKey), "900.0 KB");
  EXPECT_EQ(textOf(CompressDialog::reductionKey), "( reduced 64% )");
  EXPECT_TRUE(enabled("compress_save"));
  EXPECT_TRUE(enabled("compress_save_as"));
  // Looks for the password with its quotes, as it would stand in a printed request; the two bare
  // letters could turn up in other text.
  EXPECT_FALSE(printedContains("\"pw\""));
}

TEST_F(CompressDialogTest, OnlyTheLatestQualitysResultIsShownAndSaved) {
  open(2500000);
  show();
  tester.tap(ui::find::byKey(CompressDialog::qualityKey(CompressDialog::Quality::high)));
  settle();
  tester.tap(ui::find::byKey(CompressDialog::qualityKey(CompressDialog::Quality::low)));
  settle();
  // One run from opening the dialog and one for each quality tapped; the earlier runs are not
  // waited for.
  ASSERT_EQ(starts().size(), 3u);
  EXPECT_EQ(starts()[1]["quality"], ui::Json(0.8));
  EXPECT_EQ(starts()[2]["quality"], ui::Json(0.2));
  // Separate outputs keep a run that ends late from overwriting the file of the latest one.
  EXPECT_NE(starts()[1]["output"], starts()[2]["output"]);
  // The superseded runs end after the latest: their results are not shown.
  finish(2, 500000);
  finish(0, 900000);
  finish(1, 700000);
  EXPECT_EQ(textOf(CompressDialog::compressedSizeKey), "500.0 KB");
  tapButton("compress_save");
  EXPECT_EQ(topRoute(), "/");
  // The document now has the size of the latest result, 500000 bytes, though two other results
  // came in after it. The temporary output is gone as well.
  EXPECT_EQ(std::filesystem::file_size(path), 500000u);
  EXPECT_FALSE(std::filesystem::exists(starts()[2]["output"].stringOr("")));
  ASSERT_EQ(replacements.size(), 1u);
  EXPECT_EQ(replacements[0]->url(), path);
}

TEST_F(CompressDialogTest, AModifiedDocumentIsOfferedForSavingFirst) {
  open(2500000);
  emitOnDocument(ui::Json::object({{"_name", "/Document.OnDirtyChanged"}, {"dirty", true}}));
  collaborators.compress = [this](Workspace& w) { ui::unawaited(showCompressDialog(*page, w)); };
  // The workspace was opened before this hook existed, so it is set through the workspace too;
  // compress below opens the dialog by way of it.
  workspace->collaborators().compress = collaborators.compress;

  alertAnswer = "compress_save_prompt_cancel";
  // Declining leaves things as they were: no dialog, no task and no save.
  workspace->compress();
  settle();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].id, "compress_save_prompt");
  EXPECT_EQ(topRoute(), "/");
  EXPECT_TRUE(starts().empty());
  EXPECT_TRUE(sent(document(), "/Document.Save").empty());

  alertAnswer = "compress_save_prompt_save";
  workspace->compress();
  settle();
  // One save in total, which also confirms that the declined attempt sent none. The compression
  // starts after it, so it reads the saved file.
  EXPECT_EQ(sent(document(), "/Document.Save").size(), 1u);
  EXPECT_EQ(topRoute(), "dialog/compress");
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(CompressDialogTest, ALockedFileOffersOnlySaveAs) {
  writable = false;
  open(2500000);
  show();
  finish(0, 900000);
  EXPECT_FALSE(enabled("compress_save"));
  EXPECT_TRUE(enabled("compress_save_as"));
  const std::string output = starts()[0]["output"].stringOr("");
  // A cancelled panel keeps the dialog and its result.
  std::vector<ui::Json> panels;
  // While this is empty the panel answers with no items, which stands for a cancel. The handler
  // holds a reference, so setting it later changes the next answer.
  std::string chosen;
  host->on("/SavePanel.Open", [&](const ui::Json& request) {
    panels.push_back(request);
    ui::Json items = ui::Json::array();
    if (!chosen.empty()) items.push_back(chosen);
    return ui::Json::object({{"items", items}});
  });
  tapButton("compress_save_as");
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels[0]["allowedFileTypes"], ui::Json::array({"pdf"}));
  // The panel proposes the document's own folder and file name.
  EXPECT_EQ(panels[0]["dir"], ui::Json(directory.string()));
  EXPECT_EQ(panels[0]["nameField"], ui::Json("doc.pdf"));
  EXPECT_EQ(topRoute(), "dialog/compress");
  EXPECT_TRUE(std::filesystem::exists(output));

  chosen = (directory / "small.pdf").string();
  tapButton("compress_save_as");
  EXPECT_EQ(topRoute(), "/");
  EXPECT_EQ(std::filesystem::file_size(chosen), 900000u);
  // The original keeps its size and the tab is not reloaded, because the result went to a
  // different file.
  EXPECT_EQ(std::filesystem::file_size(path), 2500000u);
  EXPECT_TRUE(replacements.empty());
}

TEST_F(CompressDialogTest, ARefusedOrFailedCompressionShowsTheErrorAndKeepsTheSaveButtonsOff) {
  open(2500000);
  // The task is refused at its start, so no id is given out and no finish event will come.
  engine->answer("/Task.Start", ui::Json::object({{"_success", false}, {"_error", "the file is damaged"}}));
  show();
  tester.pump(300ms);
  pump();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].id, "compress_error");
  EXPECT_EQ(alerts[0].title, "Error");
  EXPECT_EQ(alerts[0].message, "Failed to compress " + path);
  EXPECT_EQ(textOf(CompressDialog::compressedSizeKey), "Calculating...");
  EXPECT_FALSE(enabled("compress_save"));

  alerts.clear();
  // The refusal did not go through this handler, so the counter still stands at 41 and the next
  // run gets that id, the one the failing event below names.
  engine->answerWith("/Task.Start", [this](const ui::Json&) { return ui::Json::object({{"taskId", nextTask++}}); });
  tester.tap(ui::find::byKey(CompressDialog::qualityKey(CompressDialog::Quality::high)));
  settle();
  // This time the task was accepted and fails later, through its finish event. The alerts were
  // cleared above, so the one counted next belongs to this failure.
  engine->emit(ui::Json::object({{"_name", "/Task.OnFinished"}, {"taskId", 41}, {"_success", false}, {"_error", "no memory"}}),
               processing());
  settle();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].id, "compress_error");
  EXPECT_FALSE(enabled("compress_save_as"));
}

TEST_F(CompressDialogTest, CancelStopsTheRunningTask) {
  open(2500000);
  show();
  tapButton("compress_cancel");
  EXPECT_EQ(topRoute(), "/");
  // The cancel goes out on the processor's connection, where the task was started, and names the
  // id given to that run.
  const auto cancels = sent(processing(), "/Task.Cancel");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0]["taskId"], ui::Json(41));
}

}  // namespace
}  // namespace vellora
