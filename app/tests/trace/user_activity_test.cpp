// The tracer in the window's close sequence: a first-run user who leaves is reported, with a
// window snapshot when the user left within five minutes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/base/temp_path.h"
#include "app/tests/support/app_test.h"
#include "app/tests/support/fake_tab_model.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"

namespace vellora {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// Joins the tracer to a window with a fake tab model and a host that writes snapshot files. A test
// calls start(), then askToClose(), which runs as far as the question to the tabs, and then
// tabs->answerClose(), which lets the close go on or cancels it.
class UserActivityTest : public testing::AppTest {
protected:
  UserActivityTest() {
    app.host();
    WindowCollaborators c;
    c.createTabModel = [this](TabModelCallbacks callbacks, const ui::Json& states) {
      auto model = std::make_unique<testing::FakeTabModel>(std::move(callbacks), states);
      // The window owns the model, and this pointer just looks at it. It is null until init() has
      // called the factory, so tests use it after start().
      tabs = model.get();
      return model;
    };
    // Adds the tracer's hooks to the collaborators, so it has to run before they are moved into
    // the state.
    connectTracer(c);
    app.state().setWindowCollaborators(std::move(c));
    app.host().on("/Window.TakeSnapshot", [this](const ui::Json& request) {
      // Noted before the success check, so the list counts attempts and not finished snapshots.
      snapshotPaths.push_back(request["path"].asString());
      if (!snapshotWorks) return ui::Json::object({{"_success", false}});
      // The file has to exist under the requested path, because its bytes are read back for the
      // report. The escape \xD8 ends at "j", which is no hex digit.
      std::ofstream(snapshotPaths.back(), std::ios::binary) << "\xFF\xD8jpeg";
      return ui::Json::object();
    });
  }

  void start() {
    app.await(ensureGlobalDirectories());  // start-up makes the folder snapshots go to
    // Registered before init(), which asks for this reply.
    app.host().on("/Window.VeskInit", [](const ui::Json&) { return ui::Json::object({{"tabs", ui::Json::array()}}); });
    app.await(win().init());
    app.pump();
  }
  void askToClose() {
    app.host().sendEvent(ui::Json::object({{"_name", "/Window.OnShouldClose"}}));
    app.pump();
  }
  std::vector<std::string> crumbs() {
    std::vector<std::string> out;
    for (const auto& crumb : app.crashes().breadcrumbs()) out.push_back(crumb.message);
    return out;
  }
  // Month and day without leading zeros, as in the report's title: 4 March gives "3-4".
  static std::string today() {
    const DateTime now = DateTime::now();
    return std::to_string(now.month) + "-" + std::to_string(now.day);
  }

  testing::FakeTabModel* tabs = nullptr;
  std::vector<std::string> snapshotPaths;
  bool snapshotWorks = true;
};

TEST_F(UserActivityTest, ANewUserLeavingEarlyIsReportedWithASnapshot) {
  start();
  ASSERT_TRUE(tracer().isNewUser());
  // 150 s lies in the "5m" band of the title, while the breadcrumb counts whole minutes: 150 / 60
  // gives 2.
  app.loop().advance(150s);
  askToClose();
  ASSERT_EQ(snapshotPaths.size(), 1u);
  EXPECT_TRUE(tracer().hasCloseSnapshot());
  // The picture is held in memory by now and its file is already removed, before the tabs have
  // answered.
  EXPECT_FALSE(std::filesystem::exists(snapshotPaths[0]));
  tabs->answerClose(true);
  app.pump();

  ASSERT_EQ(app.crashes().events.size(), 1u);
  const CrashEvent& report = app.crashes().events[0];
  EXPECT_EQ(report.message, "[New] 5m " + today());
  EXPECT_EQ(report.scope.tags.at("tag"), "new");
  ASSERT_EQ(report.scope.attachments.size(), 1u);
  EXPECT_EQ(report.scope.attachments[0].filename, "screenshot.jpg");
  EXPECT_EQ(report.scope.attachments[0].contentType, "image/jpeg");
  EXPECT_EQ(report.scope.attachments[0].bytes, "\xFF\xD8jpeg");
  EXPECT_THAT(crumbs(), Contains("onShouldCloseWindow"));
  EXPECT_THAT(crumbs(), Contains("duration: 2 minutes"));
  // The per-event attachment stays with its event.
  EXPECT_THAT(app.crashes().scope().attachments, IsEmpty());
  // The report goes before the window hands its state to the host.
  EXPECT_EQ(app.host().requestsNamed("/Window.SaveAndHide").size(), 1u);
}

TEST_F(UserActivityTest, ACancelledCloseDropsTheSnapshot) {
  start();
  // Early enough for a snapshot, which the cancelled close then has to throw away.
  app.loop().advance(60s);
  askToClose();
  EXPECT_TRUE(tracer().hasCloseSnapshot());
  tabs->answerClose(false);
  app.pump();
  EXPECT_FALSE(tracer().hasCloseSnapshot());
  EXPECT_TRUE(app.crashes().events.empty());

  // Closed again after the five minutes: no new snapshot, a report without one.
  app.loop().advance(360s);
  // The clock stands at 60 + 360 = 420 s, past the 300 s limit for snapshots and in the "10m"
  // band. The cancelled attempt does not restart the count.
  askToClose();
  EXPECT_EQ(snapshotPaths.size(), 1u);
  tabs->answerClose(true);
  app.pump();
  ASSERT_EQ(app.crashes().events.size(), 1u);
  EXPECT_EQ(app.crashes().events[0].message, "[New] 10m " + today());
  EXPECT_TRUE(app.crashes().events[0].scope.attachments.empty());
}

TEST_F(UserActivityTest, AFailedSnapshotStillReports) {
  // The handler reads the flag at the time of the request and then answers with "_success" false,
  // without writing a file.
  snapshotWorks = false;
  start();
  askToClose();
  // One attempt and no retry. The report goes out all the same, without an attachment.
  EXPECT_EQ(snapshotPaths.size(), 1u);
  EXPECT_FALSE(tracer().hasCloseSnapshot());
  tabs->answerClose(true);
  app.pump();
  ASSERT_EQ(app.crashes().events.size(), 1u);
  EXPECT_EQ(app.crashes().events[0].message, "[New] 5m " + today());
  EXPECT_TRUE(app.crashes().events[0].scope.attachments.empty());
}

TEST_F(UserActivityTest, AReturningUserIsNotReported) {
  // The record has to be in place before start(), since the tracer looks for it when it starts.
  app.host().config["traces"] = ui::Json::object({{"appOpenedFirstTime", "2026-01-02 03:04:05.006"}});
  start();
  askToClose();
  tabs->answerClose(true);
  app.pump();
  EXPECT_TRUE(snapshotPaths.empty());
  EXPECT_TRUE(app.crashes().events.empty());
  // The close is still traced for a returning user. What is left out is the snapshot and the
  // report.
  EXPECT_THAT(crumbs(), Contains("onShouldCloseWindow"));
  EXPECT_EQ(app.host().requestsNamed("/Window.SaveAndHide").size(), 1u);
}

TEST_F(UserActivityTest, TheWindowsOwnEventsAreTraced) {
  start();
  // With no page or route set, the window's event stands directly under "/".
  win().toggleTitlebar();
  EXPECT_THAT(crumbs(), Contains("/toggle_titlebar"));
  EXPECT_EQ(crumbs().front(), "/session_start");
}

}  // namespace
}  // namespace vellora
