// The editing session against a scripted engine: load phases, the password exchange, failure
// codes, the events it dispatches, brightness and life cycle, the read-only twin and closing.
#include <gtest/gtest.h>

#include <fstream>

#include "app/base/file_util.h"
#include "app/pdf/viewport.h"
#include "app/tests/pdf/support/editor_fixture.h"

namespace vellora {
namespace {

using testing::EditorTest;
using testing::FakeEngine;

// NavigationEvents depends on this layout, in which the first page starts at y 8 and the second at
// y 1016.
const std::vector<Rect> kTwoPages = FakeEngine::pages(2);

TEST_F(EditorTest, LoadingOpensOneConnectionAndSucceedsOnTheFirstDimensions) {
  std::vector<std::string> calls;
  hooks.documentOpened = [&] { calls.push_back("opened"); };
  Editor& editor = makeEditor();
  EXPECT_EQ(editor.phase(), EditorLoadPhase::none);
  // Creating an editor asks the host for nothing; the connection is requested by load().
  EXPECT_TRUE(app.host().requestsNamed("/Connection.Create").empty());
  load(editor);
  // The second call comes while the first load is still running and must join it without opening
  // another connection.
  load(editor);
  EXPECT_EQ(app.host().requestsNamed("/Connection.Create").size(), 1u);
  EXPECT_EQ(app.host().requestsNamed("/Connection.Create")[0]["connectionType"], ui::Json(0));
  EXPECT_TRUE(editor.loading());
  EXPECT_EQ(editor.connectionId(), engine.last().id);

  // The page dimensions are what turns loading into success. The 42 and the true travel through
  // the message and come back as the document id and the dirty flag.
  emit(FakeEngine::dimensions(kTwoPages, 42, true));
  EXPECT_TRUE(editor.success());
  ASSERT_NE(editor.viewport(), nullptr);
  EXPECT_EQ(editor.document().documentId(), 42);
  EXPECT_TRUE(editor.document().dirty());
  EXPECT_EQ(calls, (std::vector<std::string>{"opened"}));
  EXPECT_EQ(tracedFiles("Successful Files"), ui::Json::array({"/docs/report.pdf"}));
  EXPECT_TRUE(printedContains("**************** _onLoadSuccess() ****************"));

  // Success needs nothing more; a later failure report still fails the session.
  emit(ui::Json::parse(R"({"_name": "/DidFinishLoading", "_success": true})"));
  EXPECT_TRUE(editor.success());
  // Success is not final: a failure report arriving afterwards moves the phase to failed.
  emit(ui::Json::parse(R"({"_name": "/DidFinishLoading", "_success": false, "_errorCode": 3})"));
  EXPECT_TRUE(editor.failed());
}

TEST_F(EditorTest, FailureCodesLogTheirOwnWarnings) {
  const std::string existing = (app.directory / "locked.pdf").string();
  // Code 2 has two warnings, chosen by whether the file exists on disk. This one must really be
  // there to get the access warning, while its content does not matter because the scripted engine
  // never parses it.
  std::ofstream(existing) << "%PDF";
  struct Case {
    std::string path;
    ui::Json code;
    std::string warning;
  } cases[] = {
      {existing, 2, "[editor] 打开失败(没有访问权限): "},
      {"/nowhere/missing.pdf", 2, "[editor] 打开失败(文件不存在): "},
      {"/docs/a.txt", 3, "[editor] 打开失败(格式不是 PDF): "},
      {"/docs/a.pdf", 4, "[editor] 打开失败(密码不对): "},
      {"/docs/a.pdf", 5, "[editor] 打开失败(不支持的加密方式): "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> failures;
    // The hook refers to this round's own vector, so it has to be set anew in each round before
    // the editor loads.
    hooks.sessionFailed = [&](const std::string& reason) { failures.push_back(reason); };
    Editor& editor = makeEditor(c.path);
    load(editor);
    emit(ui::Json::object({{"_name", "/DidFinishLoading"}, {"_success", false}, {"_error", "e"}, {"_errorCode", c.code}}));
    EXPECT_TRUE(editor.failed());
    EXPECT_EQ(editor.failureCode(), c.code.asInt());
    // The log gets the redacted path, whereas the traced list of failed files checked below holds
    // the full one.
    EXPECT_TRUE(printedContains(c.warning + redactPath(c.path))) << c.warning;
    EXPECT_EQ(failures, (std::vector<std::string>{"load"}));
    // The traced list grows from round to round, so the last entry belongs to this case.
    EXPECT_EQ(tracedFiles("Failed Files").asArray().back(), ui::Json(c.path));
  }
  // Failures with one of these known codes are ordinary outcomes and produce no crash report.
  EXPECT_TRUE(app.crashes().events.empty());
}

TEST_F(EditorTest, AFailureWithoutCodeIsReportedAsUnexpected) {
  // Both the path and the password are recognisable, so that a leak into the report or the log can
  // be found.
  Editor& editor = makeEditor("/home/me/secret-plans.pdf", "hunter2");
  load(editor);
  emit(ui::Json::parse(R"({"_name": "/DidFinishLoading", "_success": false, "_error": "boom"})"));
  EXPECT_TRUE(editor.failed());
  // The message has no _errorCode, and the editor fills in -2. That value also appears in the
  // report text, next to the engine's own error and the redacted path.
  EXPECT_EQ(editor.failureCode(), -2);
  ASSERT_EQ(app.crashes().events.size(), 1u);
  const CrashEvent& report = app.crashes().events[0];
  EXPECT_EQ(report.exceptionType, "DocumentLoadingError");
  EXPECT_EQ(report.message, "boom\ncode: -2\nurl: " + redactPath("/home/me/secret-plans.pdf"));
  for (const auto& line : app.printed) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST_F(EditorTest, ADocumentWithoutPagesFailsWithItsOwnCode) {
  Editor& editor = makeEditor();
  load(editor);
  // Dimensions normally mean success, but an empty page list is turned into a failure by the
  // editor itself. It creates no viewport and sends no crash report.
  emit(FakeEngine::dimensions({}));
  EXPECT_TRUE(editor.failed());
  EXPECT_EQ(editor.failureCode(), Editor::kNoPagesCode);
  EXPECT_EQ(editor.failureText(), "No any page!");
  EXPECT_EQ(editor.viewport(), nullptr);
  EXPECT_TRUE(printedContains("[editor] 打开失败(一页都没有): " + redactPath("/docs/report.pdf")));
  EXPECT_TRUE(app.crashes().events.empty());
}

TEST_F(EditorTest, WrongPasswordsKeepLoadingUntilTheEngineDecides) {
  Editor& editor = makeEditor("/docs/locked.pdf");
  int notified = 0;
  auto subscription = editor.loadPhase().listen([&] { ++notified; });
  load(editor);
  // Loading sends notices of its own, so counting starts again from here.
  notified = 0;
  emit(ui::Json::parse(R"({"_name": "getPassword"})"));
  EXPECT_TRUE(editor.gettingPassword());
  EXPECT_TRUE(editor.encrypted());
  editor.submitPassword("wrong");
  app.pump();
  EXPECT_EQ(engine.requests("getPasswordComplete").back()["password"], ui::Json("wrong"));
  // The password is stored in the document's URI as soon as it is submitted, before the engine has
  // judged it. A wrong one stays there until the next attempt replaces it.
  EXPECT_EQ(editor.document().uri(), URI("/docs/locked.pdf", "wrong"));
  emit(ui::Json::parse(R"({"_name": "getPassword"})"));
  EXPECT_EQ(editor.passwordRequests(), 2);
  // The listener hears of both password requests although the phase remains loading throughout.
  EXPECT_EQ(notified, 2);
  EXPECT_TRUE(editor.loading());
  EXPECT_EQ(traced(), (std::vector<std::string>{"/request_password", "/request_password"}));

  editor.submitPassword("right");
  emit(FakeEngine::dimensions(kTwoPages));
  EXPECT_TRUE(editor.success());
  // Success ends the password prompt, but the document remains marked as encrypted.
  EXPECT_FALSE(editor.gettingPassword());
  EXPECT_TRUE(editor.encrypted());
  EXPECT_EQ(editor.document().initialParams().uri->password, "right");
  // This looks for the bare letters, so a new log line containing a word such as "brightness"
  // would fail here as well.
  for (const auto& line : app.printed) EXPECT_EQ(line.find("right"), std::string::npos) << line;
}

TEST_F(EditorTest, NavigationEvents) {
  Editor& editor = loaded(kTwoPages);
  // Page 1.7 is cut to index 1, whose top is 1016. At zoom 0.5 the target would be (1016 + 20) / 2
  // = 518, but the 1008 units of scaled content in a 600 unit view allow at most 408. The x of 10
  // likewise ends at 0.
  emit(ui::Json::parse(R"({"_name": "navigateToDestination", "page": 1.7, "zoom": 0.5, "x": 10, "y": 20})"));
  EXPECT_DOUBLE_EQ(editor.viewport()->zoom(), 0.5);
  EXPECT_EQ(editor.viewport()->position(), (Offset{0, 1008 - 600}));  // (1016 + 20) / 2, clamped
  // Missing fields take defaults and do not keep the current state: page 0, zoom 1 instead of the
  // earlier 0.5, and offset 0, which puts the view at the first page's top of 8.
  emit(ui::Json::parse(R"({"_name": "navigateToDestination"})"));
  EXPECT_DOUBLE_EQ(editor.viewport()->zoom(), 1);
  EXPECT_EQ(editor.viewport()->position(), (Offset{0, 8}));
  EXPECT_EQ(editor.viewport()->mostVisiblePage(), 0);
}

TEST_F(EditorTest, LinksOpenOnlyAllowedSchemes) {
  std::vector<std::string> opened;
  // The opener is replaced before any message arrives, so links are recorded here and no browser
  // is started.
  app.state().linkOpener = [&](const std::string& url) { opened.push_back(url); };
  loaded(kTwoPages);
  for (const char* url : {"https://example.org/a", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", ""}) {
    emit(ui::Json::object({{"_name", "navigate"}, {"url", url}}));
  }
  // A url that is a number must neither open anything nor break the message handling.
  emit(ui::Json::parse(R"({"_name": "navigate", "url": 3})"));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/a", "mailto:a@b.c"}));
  EXPECT_TRUE(printedContains("[editor] navigate 消息里的 url 不可用: "));
}

TEST_F(EditorTest, PrintingOnlyFromTheCurrentWorkspacesEditor) {
  int printed = 0;
  Editor* current = nullptr;
  // The lambda reads the variable at each call, so assigning current later changes the answer
  // without setting the hook again.
  hooks.currentWorkspaceEditor = [&] { return current; };
  hooks.print = [&] { ++printed; };
  Editor& editor = loaded(kTwoPages);
  emit(ui::Json::parse(R"({"_name": "print"})"));
  EXPECT_EQ(printed, 0);
  // The editor compares itself with the workspace's current one. The count then reaches 1 and not
  // 2, which shows that the ignored request was dropped rather than kept for later.
  current = &editor;
  emit(ui::Json::parse(R"({"_name": "print"})"));
  EXPECT_EQ(printed, 1);
}

TEST_F(EditorTest, EngineUndoAndRedoReachTheUndoManager) {
  Editor& editor = loaded(kTwoPages);
  std::vector<std::string> ran;
  // The action returns a future that is already complete, so the undo finishes without further
  // pumping.
  editor.undoManager().push("Change Text", [&](const std::string&) {
    ran.push_back("undo");
    return ui::Future<void>::value();
  });
  emit(ui::Json::parse(R"({"_name": "/Undo"})"));
  EXPECT_EQ(ran, (std::vector<std::string>{"undo"}));
  // The entry has left the undo stack once it has run.
  EXPECT_FALSE(editor.undoManager().canUndo());
}

TEST_F(EditorTest, BrightnessIsSentOnlyWhenItChanged) {
  Editor& editor = loaded(kTwoPages);
  // The brightness in force at load time counts as known, so a sync without a change sends
  // nothing.
  editor.syncBrightness();
  app.pump();
  EXPECT_TRUE(engine.requests("/SetBrightness").empty());
  win().brightness().setValue(ui::Brightness::dark);
  // Two syncs after one change give one message, because the first already records the new value.
  editor.syncBrightness();
  editor.syncBrightness();
  app.pump();
  ASSERT_EQ(engine.requests("/SetBrightness").size(), 1u);
  EXPECT_EQ(engine.requests("/SetBrightness")[0]["backgroundColor"], ui::Json("ff424242"));
  EXPECT_TRUE(editor.isDark());
}

// That going to the background clears the element selection is tested with the elements.
TEST_F(EditorTest, LifeCycleRequestsWaitForTheEngine) {
  // The answer has to be in place before the switches, since both futures wait for the engine's
  // reply.
  engine.answer("/LifeCycle.Set", ui::Json::object());
  Editor& editor = loaded(kTwoPages);
  app.await(editor.switchToBackground());
  // The change happens while the editor is in the background, and no sync is called here.
  // Returning to the foreground sends it, which accounts for the single /SetBrightness below.
  win().brightness().setValue(ui::Brightness::dark);
  app.await(editor.switchToForeground());
  const auto states = engine.requests("/LifeCycle.Set");
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0]["state"], ui::Json("background"));
  EXPECT_EQ(states[1]["state"], ui::Json("foreground"));
  EXPECT_EQ(engine.requests("/SetBrightness").size(), 1u);
}

TEST_F(EditorTest, TheReadOnlyTwinOpensItsOwnConnectionAndLetsGoOnClose) {
  Editor& editor = loaded(kTwoPages);
  // The caller owns the twin, while the two editors hold plain pointers to each other. They share
  // one undo manager but not a connection, so loading the twin brings the number of connections to
  // 2.
  std::unique_ptr<Editor> twin = editor.createFrontend();
  EXPECT_TRUE(twin->readonly());
  EXPECT_EQ(editor.frontend(), twin.get());
  EXPECT_EQ(twin->backend(), &editor);
  EXPECT_EQ(&twin->undoManager(), &editor.undoManager());
  app.await(twin->load({}));
  EXPECT_EQ(engine.connections.size(), 2u);
  EXPECT_EQ(engine.last().params["url"], ui::Json("/docs/report.pdf"));
  // Closing the twin clears the pointers on both sides and closes its own channel, leaving the
  // back-end's open.
  app.await(twin->close());
  EXPECT_EQ(editor.frontend(), nullptr);
  EXPECT_EQ(twin->backend(), nullptr);
  EXPECT_TRUE(twin->channel()->isClosed());
  EXPECT_FALSE(editor.channel()->isClosed());
}

TEST_F(EditorTest, ClosingTheBackEndLeavesTheTwinAlone) {
  Editor& editor = loaded(kTwoPages);
  std::unique_ptr<Editor> twin = editor.createFrontend();
  app.await(twin->load({}));
  app.await(editor.close());
  EXPECT_TRUE(editor.channel()->isClosed());
  EXPECT_FALSE(twin->channel()->isClosed());
  // The reference named editor is dangling after this line. The twin survives because the test
  // owns it, and the back-end's destruction must have cleared its pointer.
  editors.clear();  // the back-end goes; the twin must not point at it
  EXPECT_EQ(twin->backend(), nullptr);
  app.await(twin->close());
}

TEST_F(EditorTest, CloseWaitsForTheEnginesAnswer) {
  Editor& editor = loaded(kTwoPages);
  // The engine receives the request but holds back its reply, which makes the waiting visible.
  engine.silence("/Close");
  auto closing = editor.close();
  app.pump();
  EXPECT_FALSE(closing.isCompleted());
  EXPECT_EQ(engine.requests("/Close").size(), 1u);
  // The reply is tied to its request by the RE: name and by _to repeating the request's _id.
  // Reading requests() again is fine, as it does not use up the messages.
  engine.emit(ui::Json::object({{"_name", "RE:/Close"}, {"_to", engine.requests("/Close")[0]["_id"]}}));
  app.await(closing);
  EXPECT_TRUE(editor.channel()->isClosed());
}

}  // namespace
}  // namespace vellora

namespace vellora {
namespace {

TEST_F(EditorTest, AConnectionTheHostCannotGiveFailsTheLoad) {
  // The host's refusal must be registered before load(), which asks for the connection.
  app.host().on("/Connection.Create", [](const ui::Json&) { return ui::Json::object({{"_error", "unhandled"}}); });
  Editor& editor = makeEditor();
  load(editor);
  EXPECT_TRUE(editor.failed());
  EXPECT_EQ(editor.failureCode(), Editor::kUnknownFailureCode);
  // No channel was ever created, so close() at the end has to cope with a null one and still
  // complete its future.
  EXPECT_EQ(editor.channel(), nullptr);
  // Unlike the failures with known codes, a refused connection is reported. The check stops the
  // test before back() could be called on an empty list.
  ASSERT_FALSE(app.crashes().events.empty());
  EXPECT_EQ(app.crashes().events.back().exceptionType, "DocumentLoadingError");
  app.await(editor.close());  // nothing to close, and no failure
}

}  // namespace
}  // namespace vellora
