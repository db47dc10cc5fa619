/*
 * Checks the window's calls to the native host against a scripted host, in both directions: the
 * JSON request that goes out and the value made from the answer. A test scripts a reply under a
 * request name, makes the call, runs the test's loop until it ends and then looks up the recorded
 * request. A scripted reply stays in force until another is set for the same name, so the order of
 * replies and calls matters. The fixture also hands the window a pixel ratio that tests can change
 * and a list that records dispatched intents.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "app/menu/intents.h"
#include "app/base/temp_path.h"
#include "app/window/application_window.h"
#include "app/tests/support/app_test.h"

namespace vellora {
namespace {

class WindowServicesTest : public testing::AppTest {
protected:
  WindowServicesTest() {
    app.host();
    WindowCollaborators c;
    // Reads the member at the time of the call, so a test can change ratio after the collaborators
    // were moved into the app state.
    c.devicePixelRatio = [this] { return ratio; };
    c.dispatchIntentBy = [this](const std::string& intent, const ui::Json&) { dispatched.push_back(intent); };
    app.state().setWindowCollaborators(std::move(c));
    // Awaited before a test body runs, since the snapshot tests write real files at paths the
    // window picks.
    app.await(ensureGlobalDirectories());
  }
  // Pumps first so that requests still waiting in the loop reach the host. A null result means
  // nothing was sent under that name, which is why some tests check just for not null.
  ui::Json lastSent(const std::string& name) {
    app.pump();
    auto all = app.host().requestsNamed(name);
    return all.empty() ? ui::Json() : all.back();
  }
  // The handler keeps its own copy of the answer and gives it whatever the request holds. Calling
  // this again for the same name changes what later calls get.
  void reply(const std::string& name, ui::Json answer) {
    app.host().on(name, [answer](const ui::Json&) { return answer; });
  }
  double ratio = 1.0;
  std::vector<std::string> dispatched;
};

TEST_F(WindowServicesTest, FireAndForgetRequests) {
  win().zoomWindow();
  win().showSystemMenu();
  win().moveWindow(MoveWindowPhase::update);
  win().setTitlebarHeight(38);
  win().setTitlebarLayoutDirection(true);
  win().printDocument("/a.pdf");
  app.await(win().writeClipboard(ui::Json::array({ui::Json::object({{"format", "text"}, {"data", "x"}})})));
  EXPECT_FALSE(lastSent("/Window.Zoom").isNull());
  EXPECT_EQ(lastSent("/Window.ShowSystemMenu")["atPointer"], ui::Json(true));
  EXPECT_EQ(lastSent("/Window.Move")["phase"], ui::Json("update"));
  // The height went in as the integer 38 but has to travel as a floating-point number, so the type
  // is checked here.
  EXPECT_TRUE(lastSent("/Window.SetTitlebarHeight")["height"].isDouble());
  EXPECT_EQ(lastSent("/Window.SetTitlebarLayoutDirection")["rtl"], ui::Json(true));
  EXPECT_EQ(lastSent("/Print")["url"], ui::Json("/a.pdf"));
  const ui::Json written = lastSent("/Clipboard.Write");
  EXPECT_EQ(written["data"][0]["data"], ui::Json("x"));
}

TEST_F(WindowServicesTest, LookupDictionaryRefusesNaNBeforeSending) {
  app.await(win().lookupDictionary("word", {10, 20}, 12));
  EXPECT_EQ(lastSent("/LookUpDictionary")["position"], ui::Json::array({10.0, 20.0}));
  // The error is there before the loop is pumped, and the count of one below is the request of the
  // valid call above.
  auto bad = win().lookupDictionary("word", {NAN, 20}, 12);
  EXPECT_TRUE(bad.hasError());
  EXPECT_EQ(app.host().requestsNamed("/LookUpDictionary").size(), 1u);
}

TEST_F(WindowServicesTest, IsWritableFile) {
  // An empty path is answered with true without asking the host.
  EXPECT_TRUE(app.await(win().isWritableFile("")));
  EXPECT_TRUE(app.host().requestsNamed("/File.IsWritableFile").empty());
  // The number 1 does not count as true; the field must be a JSON boolean.
  reply("/File.IsWritableFile", ui::Json::object({{"writable", 1}}));
  EXPECT_FALSE(app.await(win().isWritableFile("/a.pdf")));
  reply("/File.IsWritableFile", ui::Json::object({{"writable", true}}));
  EXPECT_TRUE(app.await(win().isWritableFile("/a.pdf")));
  // A failed request outweighs its own writable field.
  reply("/File.IsWritableFile", ui::Json::object({{"writable", true}, {"_success", false}}));
  EXPECT_FALSE(app.await(win().isWritableFile("/a.pdf")));
}

TEST_F(WindowServicesTest, Panels) {
  // Null items, as well as an empty list, mean that nothing was chosen.
  reply("/OpenPanel.Open", ui::Json::object({{"items", nullptr}}));
  EXPECT_TRUE(app.await(win().showOpenPanel()).empty());
  // Compares the whole request with its defaults, so a new or renamed field must be added here
  // too. No dir appears because none was passed.
  EXPECT_EQ(lastSent("/OpenPanel.Open"),
            ui::Json::parse(R"({"_name": "/OpenPanel.Open", "allowedFileTypes": [], "allowsMultipleSelection": false,
                "canChooseDirectories": false, "canChooseFiles": true, "_id": 1})"));
  reply("/OpenPanel.Open", ui::Json::parse(R"({"items": ["/a.pdf", "/b.pdf"]})"));
  EXPECT_THAT(app.await(win().showOpenPanel({.dir = "/docs"})), ::testing::ElementsAre("/a.pdf", "/b.pdf"));
  EXPECT_EQ(lastSent("/OpenPanel.Open")["dir"], ui::Json("/docs"));
  reply("/SavePanel.Open", ui::Json::parse(R"({"items": []})"));
  EXPECT_FALSE(app.await(win().showSavePanel({"pdf"})));
  // A save panel yields one path: of two items the first is taken.
  reply("/SavePanel.Open", ui::Json::parse(R"({"items": ["/x.pdf", "/y.pdf"]})"));
  EXPECT_EQ(app.await(win().showSavePanel({"pdf"}, std::nullopt, "Doc")), "/x.pdf");
  EXPECT_EQ(lastSent("/SavePanel.Open")["nameField"], ui::Json("Doc"));
  EXPECT_FALSE(lastSent("/SavePanel.Open").contains("dir"));
}

TEST_F(WindowServicesTest, Clipboard) {
  // The entry 5 is not an object and is dropped, so one of two entries remains.
  reply("/Clipboard.Read", ui::Json::parse(R"({"data": [{"format": "text"}, 5]})"));
  EXPECT_EQ(app.await(win().readClipboard(false)).size(), 1u);
  EXPECT_FALSE(app.await(win().isClipboardEmpty()));
  EXPECT_EQ(lastSent("/Clipboard.Read")["formatsOnly"], ui::Json(true));
  // Data that is not a list is read as an empty clipboard instead of failing.
  reply("/Clipboard.Read", ui::Json::object({{"data", "nope"}}));
  EXPECT_TRUE(app.await(win().isClipboardEmpty()));
}

TEST_F(WindowServicesTest, SnapshotQualityAndFile) {
  // Quality falls as the pixel ratio rises: ratio 2 gives 0.2 and ratio 1 gives 0.4, as 0.4
  // divided by the ratio would.
  ratio = 2;
  app.host().on("/Window.TakeSnapshot", [](const ui::Json& request) {
    // The picture comes back through the file, not the reply. The temporary stream closes at the
    // end of this statement, so the bytes are on disk before the answer is given.
    std::ofstream(request["path"].asString(), std::ios::binary) << "JPEG";
    return ui::Json::object();
  });
  EXPECT_EQ(app.await(win().takeSnapshot()), "JPEG");
  EXPECT_EQ(lastSent("/Window.TakeSnapshot")["quality"], ui::Json(0.2));
  ratio = 1;
  reply("/Window.TakeSnapshot", ui::Json::object({{"_success", false}}));
  EXPECT_FALSE(app.await(win().takeSnapshot()));
  EXPECT_EQ(lastSent("/Window.TakeSnapshot")["quality"], ui::Json(0.4));
}

// The module owns the snapshot's path: once its bytes are read (or the host failed midway) the
// file is gone.
TEST_F(WindowServicesTest, SnapshotFilesAreRemoved) {
  std::vector<std::string> paths;
  bool succeed = true;
  app.host().on("/Window.TakeSnapshot", [&](const ui::Json& request) {
    paths.push_back(request["path"].asString());
    // Written in the failing run as well, so that run also leaves a file to be removed.
    std::ofstream(paths.back(), std::ios::binary) << "JPE";
    return succeed ? ui::Json::object() : ui::Json::object({{"_success", false}});
  });
  EXPECT_EQ(app.await(win().takeSnapshot()), "JPE");
  succeed = false;
  EXPECT_FALSE(app.await(win().takeSnapshot()));
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_NE(paths[0], paths[1]);
  for (const auto& path : paths) EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

TEST_F(WindowServicesTest, AMissingSnapshotFileFails) {
  reply("/Window.TakeSnapshot", ui::Json::object());
  auto snapshot = win().takeSnapshot();
  // Pumped by hand instead of awaited, so the test can first see that the future completed and
  // then catch what get rethrows.
  app.pump();
  ASSERT_TRUE(snapshot.isCompleted());
  EXPECT_THROW(snapshot.get(), std::filesystem::filesystem_error);
}

TEST_F(WindowServicesTest, DiagnosticsWithTimeOut) {
  reply("/Window.GetDiagnostics", ui::Json::parse(R"({"diagnostics": {"cpu": "x"}})"));
  EXPECT_EQ(app.await(win().diagnostics()), ui::Json::parse(R"({"cpu": "x"})"));
  reply("/Window.GetDiagnostics", ui::Json::parse(R"({"diagnostics": [1]})"));
  EXPECT_EQ(app.await(win().diagnostics()), ui::Json::object());
  // Leaves the request unanswered; moving the loop's clock by three seconds lets the time-out end
  // the call with an empty object and a log line.
  app.host().hold("/Window.GetDiagnostics");
  auto slow = win().diagnostics();
  app.pump();
  app.loop().advance(std::chrono::seconds(3));
  EXPECT_EQ(app.await(slow), ui::Json::object());
  EXPECT_THAT(Logger::recentLines().back(), ::testing::HasSubstr("[feedback] 原生环境信息没取到: "));
}

TEST_F(WindowServicesTest, CreateConnection) {
  reply("/Connection.Create", ui::Json::object({{"connectionId", 7}}));
  EXPECT_EQ(app.await(win().createConnection(1, ui::Json::object({{"password", "pw"}}))), 7);
  // The parameters travel as one string of JSON text, not as a nested object.
  EXPECT_EQ(lastSent("/Connection.Create")["params"], ui::Json(R"({"password":"pw"})"));
  // Without a connectionId the future fails with a type error instead of yielding a made-up id.
  reply("/Connection.Create", ui::Json::object());
  auto failed = win().createConnection(0, ui::Json::object());
  app.pump();
  EXPECT_THROW(failed.get(), ui::JsonTypeError);
}

TEST_F(WindowServicesTest, PopupNativeMenuRunsTheChosenEntry) {
  std::vector<std::string> invoked;
  ui::ActionMap actions{ui::actionFor<CopyIntent>(std::make_shared<ui::CallbackAction<CopyIntent>>([&](const CopyIntent& i) {
    invoked.push_back(i.toString());
    return std::any();
  }))};
  // This entry has a name but no intent object, so choosing it cannot run an action here.
  auto font = std::make_shared<NativeMenuData>(NativeMenuData{
      .strId = "font", .items = {{.label = "Serif", .labelFontName = "Serif", .intentName = "Serif"}}});
  auto copy = std::make_shared<CopyIntent>();
  // Two entries share the class CopyIntent and so the name the host answers with; the lookup has
  // to settle on the first.
  const NativeMenuData menu{.items = {{.label = "Copy", .intent = copy},
                                      {.label = "Copy again", .intent = std::make_shared<CopyIntent>()},
                                      {.submenu = font}}};

  reply("/PopupMenu", ui::Json::object({{"intent", ""}}));
  EXPECT_EQ(app.await(win().popupNativeMenu(nullptr, {100, 50}, menu, actions)), "");
  const ui::Json sent = lastSent("/PopupMenu");
  // The menu is placed 8 lower than asked: y goes from 50 to 58 while x stays 100.
  EXPECT_EQ(sent["position"], ui::Json::array({100.0, 58.0}));
  EXPECT_EQ(sent["menu"]["isContextMenu"], ui::Json(true));
  EXPECT_EQ(sent["menu"]["items"][2]["submenu"]["isContextMenu"], ui::Json(false));

  // The first entry of the class runs, with the caller's own action.
  reply("/PopupMenu", ui::Json::object({{"intent", "CopyIntent"}}));
  EXPECT_EQ(app.await(win().popupNativeMenu(nullptr, {0, 0}, menu, actions)), std::nullopt);
  EXPECT_THAT(invoked, ::testing::ElementsAre("CopyIntent"));
  EXPECT_EQ(menu.findIntent("CopyIntent"), copy);

  // An entry known only by its name goes back to the caller.
  reply("/PopupMenu", ui::Json::object({{"intent", "Serif"}}));
  EXPECT_EQ(app.await(win().popupNativeMenu(nullptr, {0, 0}, menu, actions)), "Serif");
  // A reply without an intent gives no value, unlike the empty name above, which is passed back as
  // it came.
  reply("/PopupMenu", ui::Json::object());
  EXPECT_EQ(app.await(win().popupNativeMenu(nullptr, {0, 0}, menu, actions)), std::nullopt);
  // Without the root view nothing is dispatched.
  reply("/PopupMenu", ui::Json::object({{"intent", "CopyIntent"}}));
  EXPECT_EQ(app.await(win().popupNativeMenu(nullptr, {0, 0}, menu)), std::nullopt);
  EXPECT_EQ(invoked.size(), 1u);
  EXPECT_TRUE(dispatched.empty());

  // The caller's map may be gone before the user chooses.
  reply("/PopupMenu", ui::Json::object({{"intent", "CopyIntent"}}));
  // The lambda runs at once, and its local map is gone before the await below turns the loop, so
  // the pending call must keep the actions alive itself.
  auto pending = [&] {
    ui::ActionMap scoped = actions;
    return win().popupNativeMenu(nullptr, {0, 0}, menu, std::move(scoped));
  }();
  EXPECT_EQ(app.await(std::move(pending)), std::nullopt);
  EXPECT_THAT(invoked, ::testing::ElementsAre("CopyIntent", "CopyIntent"));
}

TEST_F(WindowServicesTest, DebugHooks) {
  EXPECT_THROW(win().throwException(), std::runtime_error);
  win().crash();
  EXPECT_FALSE(lastSent("/Debug.Crash").isNull());
}

}  // namespace
}  // namespace vellora
