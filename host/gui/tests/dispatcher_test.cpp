/*
 * Feeds JSON requests to a fake window and checks what comes back: the reply, the calls recorded
 * by a fake platform, the operations recorded by the window and the contents of the config store.
 * Started() creates a window and sends its start request, and tests then use Request for JSON,
 * RequestText for raw text, or RequestLater when the reply waits for a platform callback that the
 * test fires by hand. Windows of one test share platform, app and config, so the order of creation
 * and of recorded calls matters. Answers queued for later show up only after
 * platform.RunMainQueue().
 */
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/gui/config.h"
#include "host/gui/facts.h"
#include "host/gui/tests/support/host_test.h"

namespace gui {
namespace {

using testing::FakeWindow;

class DispatcherTest : public testing::HostTest {
protected:
  // The cast is unchecked and relies on the fixture's platform building FakeWindow objects. The
  // reference does not own the window: once a close has been carried out by the main queue it
  // dangles, so a test that closes a window must copy what it needs first.
  FakeWindow& Started(const json& state = json::object()) {
    FakeWindow& window = static_cast<FakeWindow&>(*app->windows().CreateWindow(state, true));
    // Without a "testing" entry in prefs this leaves nothing in platform.calls, which lets later
    // tests compare the whole list without clearing it.
    Request(window, {{"_name", "/Window.VeskInit"}});
    return window;
  }
};

// Groups are matched as plain text prefixes, with no dot required: "/Windowless" and "/SentryX"
// get the empty reply of a known group. A name outside the groups gets "unhandled", and so does
// "Window.Zoom", because it lacks the leading slash.
TEST_F(DispatcherTest, UnknownNamesOutsideAndInsideTheGroups) {
  FakeWindow& window = Started();
  struct Case {
    const char* name;
    json reply;
  };
  const Case cases[] = {
      {"/No.Such", {{"_error", "unhandled"}}},
      {"/Debug.Crash", {{"_error", "unhandled"}}},
      {"Window.Zoom", {{"_error", "unhandled"}}},
      {"/Window.NoSuchThing", json::object()},
      {"/Windowless", json::object()},
      {"/Sentry.Other", json::object()},
      {"/SentryX", json::object()},
      {"/Test", json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison is exact, so it also proves that the "_id" of a request is not echoed in the
    // immediate reply.
    EXPECT_EQ(Request(window, {{"_name", c.name}, {"_id", 4}}), c.reply);
  }
}

// A bad request must fail alone: it gets a reply, leaves one record, performs no action and does
// not harm the window that sent it.
TEST_F(DispatcherTest, MalformedRequestsGetAnErrorReplyAndTheWindowStaysUsable) {
  FakeWindow& window = Started();
  // The texts fail at different stages. A bare NaN is not JSON and fails in the parser, while
  // "NaN" in quotes parses and fails as a string where a number is needed. 1e300 and -1.5 are
  // legal numbers that cannot be an item id. 4294967296 is 2^32, so cutting it to 32 bits would
  // give 0, a connection type that is accepted elsewhere; it has to be refused before any
  // narrowing.
  const char* texts[] = {
      "{",
      "[1, 2]",
      R"({"_id": 1})",
      R"({"_name": 5})",
      R"({"_name": "/Close"})",
      R"({"_name": "/Close", "_id": "seven"})",
      R"({"_name": "/Print"})",
      R"({"_name": "/OpenPanel.Open", "allowsMultipleSelection": true, "canChooseDirectories": false})",
      R"({"_name": "/Config.Load", "name": 3})",
      R"({"_name": "/Window.SaveAndHide"})",
      R"({"_name": "/Window.SaveAndHide", "state": [1]})",
      R"({"_name": "/Window.TakeSnapshot", "path": "/tmp/s.jpg", "quality": "high"})",
      R"({"_name": "/Menu.SetItemEnabled", "menuItemId": 3, "enabled": 1})",
      R"({"_name": "/Menu.SetItemEnabled", "menuItemId": 1e300, "enabled": true})",
      R"({"_name": "/Menu.SetItemEnabled", "menuItemId": -1.5, "enabled": true})",
      R"({"_name": "/Menu.SetItemEnabled", "menuItemId": NaN, "enabled": true})",
      R"({"_name": "/Menu.SetItemEnabled", "menuItemId": "NaN", "enabled": true})",
      R"({"_name": "/Connection.Create", "connectionType": 4294967296, "params": "{}"})",
      R"({"_name": "/Window.SetTitlebarHeight", "height": 1e300})",
      R"({"_name": "/Menu.SetApplicationMenus"})",
      R"({"_name": "/Menu.SetApplicationMenus", "menus": {"strId": "file"}})",
      R"({"_name": "/File.Open", "url": 12})",
      R"({"_name": "/PopupMenu", "menu": {}, "position": [1, "a"]})",
  };
  // Far deeper than any message may nest: refused while parsing, never copied or logged.
  const std::string deep = R"({"_name": "/Clipboard.Write", "data": )" + std::string(100000, '[') +
                           std::string(100000, ']') + "}";
  std::vector<std::string> all(std::begin(texts), std::end(texts));
  all.push_back(deep);
  for (const std::string& text : all) {
    // The cut keeps a failure message short for the deep text, which holds 200,000 brackets.
    SCOPED_TRACE(text.substr(0, 80));
    ::testing::internal::CaptureStderr();
    // Stderr is captured around the request so that the output of expected failures does not
    // clutter the test log. A reply that is not JSON makes this parse throw, which also fails the
    // test.
    const json reply = json::parse(RequestText(window, text));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(reply["_success"], false);
    EXPECT_TRUE(reply["error"].is_string());
    // Exactly two fields means that no "_id" and no further detail is added to a failure.
    EXPECT_EQ(reply.size(), 2u);
  }
  // Nothing reached the platform but the record of each failure as the last exception.
  EXPECT_EQ(platform.calls.size(), all.size());
  // The count alone would still match if one failure went unrecorded and another request reached
  // the platform, so the kind of each entry is checked too.
  for (const std::string& call : platform.calls) EXPECT_TRUE(call.starts_with("RecordCaughtException(")) << call;
  // The list contains "/Close" without a usable "_id", and such a request must not close the
  // window.
  EXPECT_EQ(app->windows().size(), 1u);
  EXPECT_EQ(Request(window, {{"_name", "/Test"}}), json::object());
  EXPECT_FALSE(window.closed());
}

TEST_F(DispatcherTest, AnExceptionFromAHandlerBecomesAFailureReply) {
  FakeWindow& window = Started();
  // Makes the fake's zoom operation throw, and the text of that exception has to appear unchanged
  // as "error" in the reply.
  window.zoom_throws = true;
  EXPECT_EQ(Request(window, {{"_name", "/Window.Zoom"}}), json({{"_success", false}, {"error", "zoom failed"}}));
  // Caught and answered for, and still kept as the last exception of the crash reports.
  EXPECT_TRUE(platform.Called("RecordCaughtException(zoom failed)"));
  RequestText(window, "{not json");
  RequestText(window, R"({"_name": 5})");
  // Counts by prefix because the messages of the two parsing and validation failures are not fixed
  // here; the zoom failure is the third.
  int recorded = 0;
  for (const std::string& call : platform.calls) recorded += call.starts_with("RecordCaughtException(") ? 1 : 0;
  EXPECT_EQ(recorded, 3) << "the parse error and the bad request are recorded too";
  window.zoom_throws = false;
  EXPECT_EQ(Request(window, {{"_name", "/Window.Zoom"}}), json::object());
  // One entry for two requests: the call that threw left no operation behind, and the handler
  // works again afterwards.
  EXPECT_EQ(window.operations, std::vector<std::string>{"Zoom"});
}

TEST_F(DispatcherTest, RepliesReplaceTextThatIsNotUtf8) {
  FakeWindow& window = Started();
  // The byte 0xFF cannot occur in valid UTF-8, and the JSON library's default dump throws on it.
  // The reply must instead carry U+FFFD, which is EF BF BD in UTF-8. Raw text is compared because
  // the bytes that are sent are what matters.
  platform.xattr_value = std::string("v\xFF");
  EXPECT_EQ(RequestText(window, R"({"_name":"/File.GetXAttr","url":"/a.pdf","key":"k"})"),
            "{\"value\":\"v\xEF\xBF\xBD\"}");
}

TEST_F(DispatcherTest, BroadcastGoesToEveryOtherWindowAsReceived) {
  FakeWindow& first = Started();
  // The sender is the middle of three windows, so windows created before and after it are both
  // covered.
  FakeWindow& sender = Started();
  FakeWindow& third = Started();
  const std::string text = R"({"_name":"/Config.Update","name":"recent","key":"x","value":1,"broadcast":true})";
  EXPECT_EQ(RequestText(sender, text), "{}");
  // The text is compared as received. Parsing and dumping it again would sort the keys and put
  // "broadcast" right after "_name", so this fails if the message is rebuilt on the way.
  EXPECT_EQ(first.sent, std::vector<std::string>{text});
  EXPECT_EQ(third.sent, std::vector<std::string>{text});
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_EQ(LoadConfig("recent"), json({{"x", 1}}));
}

// Three separate reasons keep a message from the other window: an unknown name, a handler that
// fails, and a "broadcast" that is not the boolean true. "/Test" succeeds, so in the last case
// only the string "yes" holds it back.
TEST_F(DispatcherTest, FailedOrUnknownRequestsAreNotBroadcast) {
  FakeWindow& other = Started();
  FakeWindow& sender = Started();
  EXPECT_EQ(RequestText(sender, R"({"_name":"/No.Such","broadcast":true})"), R"({"_error":"unhandled"})");
  EXPECT_EQ(json::parse(RequestText(sender, R"({"_name":"/Print","broadcast":true})"))["_success"], false);
  EXPECT_EQ(RequestText(sender, R"({"_name":"/Test","broadcast":"yes"})"), "{}");
  EXPECT_TRUE(other.sent.empty());
}

TEST_F(DispatcherTest, AClosedWindowAnswersEmpty) {
  Started();
  FakeWindow& window = Started();
  // Runs inside Close below, while the captured locals are still alive. The optional starts empty,
  // so finding "{}" in it proves that the reply callback was really called and not dropped.
  std::optional<std::string> reply;
  // A message that reaches the window while the platform closes it.
  window.on_closed = [&window, &reply] {
    window.OnMessage(R"({"_name":"/Config.Update","name":"late","values":1})", [&reply](std::string text) { reply = text; });
  };
  window.Close(1);
  EXPECT_EQ(reply, "{}");
  // The update is valid and would have created "late" in an open window; its absence shows that
  // the request was answered without being carried out.
  EXPECT_FALSE(ContainsConfig("late"));
}

TEST_F(DispatcherTest, CloseAnswersFirstThenSendsItsLaterAnswerOnce) {
  Started();
  FakeWindow& window = Started();
  // The index and the weak pointer are taken before closing because the window is destroyed when
  // the queue runs, and nothing may be read from it after that.
  const int index = window.window_index();
  const WeakPtr<Window> weak = window.weak_window();
  EXPECT_EQ(Request(window, {{"_name", "/Close"}, {"_id", 7}}), json::object());
  // A second close while the first is pending is answered like the first but earns no later answer
  // of its own: only id 7 shows up below, not 8.
  EXPECT_EQ(Request(window, {{"_name", "/Close"}, {"_id", 8}}), json::object());
  EXPECT_TRUE(weak);
  // Closing is deferred, so the immediate reply can be delivered while the window still exists.
  EXPECT_TRUE(window.sent.empty());
  platform.RunMainQueue();
  EXPECT_FALSE(weak);
  // Read from the platform's record, since window.sent is gone with the window. The later answer
  // puts "RE:" before the request's name and carries its "_id" as "_to".
  EXPECT_EQ(platform.DeliveredTo(index), std::vector<std::string>{R"({"_name":"RE:/Close","_to":7})"});
  EXPECT_EQ(app->windows().size(), 1u);
}

TEST_F(DispatcherTest, StartReplyCarriesTheModuleStateAndTheHostFacts) {
  UpdateConfig("prefs", json{{"theme", "dark"}});
  // The "stale" user name is planted to show that host facts overwrite saved state of the same
  // name. In the JSON library a braced list of string-keyed pairs becomes an object, so {{"type",
  // "home"}} is an object and one more pair of braces makes an array that holds it.
  FakeWindow& window = static_cast<FakeWindow&>(
      *app->windows().CreateWindow({{"vesk", {{"tabs", {{{"type", "home"}}}}, {"userName", "stale"}}}}, true));
  const json reply = Request(window, {{"_name", "/Window.VeskInit"}, {"_id", 1}});
  // Comparing the full set of keys catches an unexpected extra field as well as a missing one,
  // whatever their order.
  std::set<std::string> keys;
  for (const auto& item : reply.items()) keys.insert(item.key());
  EXPECT_EQ(keys, (std::set<std::string>{"tabs", "productIdentifier", "deviceSN", "appVersion", "windowIndex",
                                         "windowNumber", "isNonSandboxed", "prefs", "userName", "debugMode",
                                         "legacyV3"}));
  EXPECT_EQ(reply["tabs"], json({{{"type", "home"}}}));
  EXPECT_EQ(reply["productIdentifier"], GetProductIdentifier());
  EXPECT_EQ(reply["deviceSN"], GetDeviceSN());
  EXPECT_EQ(reply["appVersion"], GetAppVersion());
  EXPECT_EQ(reply["windowIndex"], 0);
  EXPECT_EQ(reply["windowNumber"], 1000);
  EXPECT_EQ(reply["isNonSandboxed"], true);
  EXPECT_EQ(reply["prefs"], json({{"theme", "dark"}}));
  EXPECT_EQ(reply["userName"], GetUserName());
  EXPECT_EQ(reply["debugMode"], false);
  EXPECT_EQ(reply["legacyV3"], json::object());
  EXPECT_TRUE(window.module_started());
  EXPECT_EQ(window.vesk_inited_calls, 1);
  EXPECT_FALSE(platform.Called("EngineSetTesting"));
}

// Sends the start request directly instead of through Started(), which discards the reply. Prefs
// that were never stored come back as an empty object, while state that does not exist is left out
// entirely.
TEST_F(DispatcherTest, StartReplyOfANewWindowWithoutPrefs) {
  const json reply = Request(*app->windows().CreateWindow(json::object(), true), {{"_name", "/Window.VeskInit"}});
  EXPECT_EQ(reply["prefs"], json::object());
  EXPECT_FALSE(reply.contains("tabs"));
  EXPECT_FALSE(reply.contains("openURLs"));
}

TEST_F(DispatcherTest, TestingPrefsSwitchTheEngineIntoTestingMode) {
  // The value is null on purpose: the presence of the key switches testing mode on, not its value.
  // Prefs must be stored before the window starts, because the start request is what reads them.
  UpdateConfig("prefs", json{{"testing", nullptr}});
  Started();
  EXPECT_TRUE(platform.Called("EngineSetTesting"));
}

// A second start request on the same window counts as a restart of its module. Connections of the
// previous run must then be destroyed at the platform too, not just forgotten, and the state last
// saved replaces the empty one the window was created with.
TEST_F(DispatcherTest, ARestartedModuleGetsItsSavedStateAndNoOldConnections) {
  FakeWindow& window = Started();
  // "params" is itself JSON text inside a string, so it is escaped once more than the rest of the
  // request.
  const json created = Request(window, {{"_name", "/Connection.Create"}, {"connectionType", 0}, {"params", "{\"url\":\"/a.pdf\"}"}});
  EXPECT_TRUE(created["connectionId"].is_number_integer());
  Request(window, {{"_name", "/Connection.Create"}, {"connectionType", 1}, {"params", "{}"}});
  EXPECT_EQ(window.connection_count(), 2u);
  EXPECT_EQ(Request(window, {{"_name", "/Window.SaveAndHide"}, {"state", {{"tabs", {{{"url", "/a.pdf"}}}}}}}),
            json::object());
  EXPECT_TRUE(window.hidden);
  const json reply = Request(window, {{"_name", "/Window.VeskInit"}});
  EXPECT_EQ(window.connection_count(), 0u);
  EXPECT_EQ(platform.destroyed_connections.size(), 2u);
  EXPECT_EQ(reply["tabs"], json({{{"url", "/a.pdf"}}}));
}

TEST_F(DispatcherTest, ConfigRequests) {
  FakeWindow& window = Started();
  EXPECT_EQ(Request(window, {{"_name", "/Config.Load"}, {"name", "prefs"}}), json({{"values", json::object()}}));
  Request(window, {{"_name", "/Config.Update"}, {"name", "prefs"}, {"key", "zoom"}, {"value", 2}});
  // 9007199254740993 is 2^53 + 1, the smallest positive integer that a double cannot hold. If it
  // passed through a double anywhere it would come back as 9007199254740992.
  Request(window, {{"_name", "/Config.Update"}, {"name", "prefs"}, {"key", "big"}, {"value", 9007199254740993LL}});
  EXPECT_EQ(Request(window, {{"_name", "/Config.Load"}, {"name", "prefs"}}),
            json({{"values", {{"zoom", 2}, {"big", 9007199254740993LL}}}}));
  // "values" replaces the whole entry, where "key" changes one field: "zoom" and "big" are gone
  // afterwards.
  Request(window, {{"_name", "/Config.Update"}, {"name", "prefs"}, {"values", {{"a", 1}}}});
  EXPECT_EQ(Request(window, {{"_name", "/Config.Load"}, {"name", "prefs"}}), json({{"values", {{"a", 1}}}}));
  ::testing::internal::CaptureStderr();
  // A key without a value removes that key, turning {"a": 1} into {}. The entry itself stays until
  // it is deleted.
  Request(window, {{"_name", "/Config.Update"}, {"name", "prefs"}, {"key", "a"}});
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(LoadConfig("prefs"), json::object());
  EXPECT_EQ(Request(window, {{"_name", "/Config.Delete"}, {"name", "prefs"}}), json::object());
  // Loading gives an empty object for a missing entry as well as for an empty one, so only
  // ContainsConfig can tell that the delete worked.
  EXPECT_FALSE(ContainsConfig("prefs"));
  // Written through: a new run sees the same store.
  Request(window, {{"_name", "/Config.Update"}, {"name", "kept"}, {"values", {1.5, 2}}});
  // A second store on the same path sees only what has been written out, not the memory of the
  // first. The entry is an array here, so a config value need not be an object.
  ConfigStore fresh(config.path());
  EXPECT_EQ(fresh.Load("kept"), json({1.5, 2}));
}

// A file request that lacks its path, or an attribute request that lacks its key, is answered with
// an empty object and never reaches the platform.
TEST_F(DispatcherTest, FileRequestsSkipEmptyPaths) {
  FakeWindow& window = Started();
  EXPECT_EQ(Request(window, {{"_name", "/File.IsWritableFile"}}), json::object());
  EXPECT_FALSE(platform.Called("IsWritableFile()"));
  platform.writable = false;
  EXPECT_EQ(Request(window, {{"_name", "/File.IsWritableFile"}, {"url", "/a.pdf"}}), json({{"writable", false}}));
  // Set before the request without a key, so that the empty reply can only come from skipping the
  // lookup and not from a missing attribute.
  platform.xattr_value = "state";
  EXPECT_EQ(Request(window, {{"_name", "/File.GetXAttr"}, {"url", "/a.pdf"}}), json::object());
  EXPECT_EQ(Request(window, {{"_name", "/File.GetXAttr"}, {"url", "/a.pdf"}, {"key", "k"}}), json({{"value", "state"}}));
  // A missing value is not skipped like a missing path: it is written as empty text, hence the
  // trailing comma in the expected call.
  Request(window, {{"_name", "/File.SetXAttr"}, {"url", "/a.pdf"}, {"key", "k"}});
  Request(window, {{"_name", "/File.SetXAttr"}, {"key", "k"}, {"value", "v"}});
  Request(window, {{"_name", "/File.RemoveXAttr"}, {"url", "/a.pdf"}, {"key", "k"}});
  Request(window, {{"_name", "/File.Open"}});
  Request(window, {{"_name", "/File.Open"}, {"url", "/b.pdf"}});
  Request(window, {{"_name", "/FileViewer.Open"}});
  Request(window, {{"_name", "/History.Add"}, {"url", ""}});
  Request(window, {{"_name", "/History.Add"}, {"url", "/c.pdf"}});
  // Comparing the complete list also proves the skips: the requests without a "url" and the
  // history item with an empty one left no entry. "/FileViewer.Open" needs no path and is passed
  // on.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"IsWritableFile(/a.pdf)", "GetFileXAttr(/a.pdf,k)",
                                                      "SetFileXAttr(/a.pdf,k,)", "RemoveFileXAttr(/a.pdf,k)",
                                                      "OpenFile(/b.pdf)", "ShowFileViewer()",
                                                      "AddHistoryItem(/c.pdf)"}));
}

TEST_F(DispatcherTest, ServiceRequestsReachThePlatform) {
  FakeWindow& window = Started();
  platform.calls.clear();
  platform.history = json::array({{{"url", "/a.pdf"}, {"visitedAt", 0}}});
  platform.font_families = json::array({"DejaVu Sans"});
  EXPECT_EQ(Request(window, {{"_name", "/History.Load"}}), json({{"items", platform.history}}));
  EXPECT_EQ(Request(window, {{"_name", "/GetAvailableFontFamilies"}}), json({{"families", {"DejaVu Sans"}}}));
  Request(window, {{"_name", "/History.Clear"}});
  Request(window, {{"_name", "/RequestReview"}});
  Request(window, {{"_name", "/Clipboard.Clear"}});
  // Missing data goes through as null instead of being refused. The empty document URL further
  // down is passed on in the same way, unlike the empty paths of file requests.
  Request(window, {{"_name", "/Clipboard.Write"}});
  Request(window, {{"_name", "/Clipboard.Write"}, {"data", {{{"format", "text"}, {"data", "x"}}}}});
  Request(window, {{"_name", "/Sentry.SetLastPDFDocumentURL"}, {"url", ""}});
  Request(window, {{"_name", "/Application.Terminate"}});
  // Loading history, listing fonts and terminating are absent because the fake does not record
  // them here; termination has its own counter.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"ClearHistory", "RequestReview", "ClearClipboard",
                                                      "WriteClipboard(null)",
                                                      R"(WriteClipboard([{"data":"x","format":"text"}]))",
                                                      "SetLastPDFDocumentURL()"}));
  EXPECT_EQ(platform.terminate_calls, 1);
}

TEST_F(DispatcherTest, WindowRequestsReachThePlatformWindow) {
  FakeWindow& window = Started();
  window.diagnostics = {{"kernel", "6.1"}};
  // A second window makes "windowCount" 2, which shows that the host adds the count to whatever
  // the platform window reports.
  Started();
  EXPECT_EQ(Request(window, {{"_name", "/Window.GetDiagnostics"}}),
            json({{"diagnostics", {{"kernel", "6.1"}, {"windowCount", 2}}}}));
  EXPECT_EQ(Request(window, {{"_name", "/Window.TakeSnapshot"}, {"path", "/tmp/s.jpg"}, {"quality", 0.5}}),
            json::object());
  // A snapshot that fails without an exception is answered with "_success" alone and no "error"
  // text. The operation is still recorded, so it appears twice in the list below.
  window.snapshot_ok = false;
  EXPECT_EQ(Request(window, {{"_name", "/Window.TakeSnapshot"}, {"path", "/tmp/s.jpg"}, {"quality", 0.5}}),
            json({{"_success", false}}));
  Request(window, {{"_name", "/Window.SetTitlebarHeight"}, {"height", 38}});
  Request(window, {{"_name", "/Window.SetTitlebarLayoutDirection"}, {"rtl", true}});
  // Only the boolean true means right to left; a string or a missing field counts as false and is
  // not an error.
  Request(window, {{"_name", "/Window.SetTitlebarLayoutDirection"}, {"rtl", "yes"}});
  Request(window, {{"_name", "/Window.SetTitlebarLayoutDirection"}});
  Request(window, {{"_name", "/Window.SetAppearance"}, {"dark", true}});
  Request(window, {{"_name", "/Window.SetAppearance"}, {"dark", false}});
  // 12.0 is accepted as item 12 because it is a whole number, in contrast to the refused -1.5. The
  // extra "intent" field does no harm.
  Request(window, {{"_name", "/Menu.SetItemEnabled"}, {"menuItemId", 12.0}, {"enabled", false}, {"intent", "x"}});
  Request(window, {{"_name", "/Menu.SetApplicationMenus"}, {"menus", json::array({{{"strId", "file"}}, {{"strId", "help"}}})}});
  Request(window, {{"_name", "/LookUpDictionary"}, {"text", "word"}, {"position", {3, 4}}, {"fontSize", 13}});
  // One bad coordinate discards the whole position: [3, "x"] becomes [0, 0], not [3, 0].
  // "/PopupMenu" is stricter and refuses such a position.
  Request(window, {{"_name", "/LookUpDictionary"}, {"text", "word"}, {"position", {3, "x"}}, {"fontSize", 13}});
  Request(window, {{"_name", "/Window.ToggleFullScreen"}});
  Request(window, {{"_name", "/Window.SetTitle"}, {"title", "a.pdf"}});
  Request(window, {{"_name", "/Window.Minimize"}});
  Request(window, {{"_name", "/Window.CheckForUpdates"}});
  Request(window, {{"_name", "/Window.ShowSystemMenu"}, {"atPointer", true}});
  // Setting the title, minimizing, checking for updates and showing the system menu leave no entry
  // in this list; the title is checked on its own.
  EXPECT_EQ(window.operations,
            (std::vector<std::string>{"TakeSnapshot(/tmp/s.jpg,0.500000)", "TakeSnapshot(/tmp/s.jpg,0.500000)",
                                      "SetTitlebarHeight(38.000000)", "SetTitlebarLayoutDirection(true)",
                                      "SetTitlebarLayoutDirection(false)", "SetTitlebarLayoutDirection(false)",
                                      "SetAppearance(dark)", "SetAppearance(light)",
                                      "SetMenuItemEnabled(12,false)", "SetApplicationMenus(2)",
                                      "LookUpDictionary(word,[3.0,4.0],13.000000)",
                                      "LookUpDictionary(word,[0.0,0.0],13.000000)", "ToggleFullScreen"}));
  EXPECT_EQ(window.title, "a.pdf");
  Request(window, {{"_name", "/Window.Hide"}});
  EXPECT_FALSE(window.visible());
  Request(window, {{"_name", "/Window.Show"}});
  EXPECT_TRUE(window.visible());
}

TEST_F(DispatcherTest, NewWindowStartsWithTheGivenState) {
  FakeWindow& window = Started();
  Request(window, {{"_name", "/Window.New"}, {"state", {{"tabs", {{{"url", "/moved.pdf"}}}}}}});
  // Must stop the test on failure: without a second window, back() would return the first one and
  // the checks below would mislead.
  ASSERT_EQ(app->windows().size(), 2u);
  FakeWindow& created = *platform.windows.back();
  EXPECT_TRUE(created.shown);
  EXPECT_EQ(created.window_index(), 1);
  // The given state is kept by the new window and handed out only when its own module sends the
  // start request.
  EXPECT_EQ(Request(created, {{"_name", "/Window.VeskInit"}})["tabs"], json({{{"url", "/moved.pdf"}}}));
}

TEST_F(DispatcherTest, ManualMoveFollowsThePointer) {
  FakeWindow& window = Started();
  // The pointer moves from (500, 500) to (530, 480), which is +30 in x and -20 in y. The window's
  // y grows downwards, so the y change is subtracted: 100 + 30 = 130 and 100 - (-20) = 120. The
  // size must not change.
  window.set_rect({100, 100, 1000, 800});
  platform.mouse = {500, 500};
  Request(window, {{"_name", "/Window.Move"}, {"phase", "start"}});
  platform.mouse = {530, 480};
  Request(window, {{"_name", "/Window.Move"}, {"phase", "update"}});
  // The screen's y grows upwards: the pointer went down by 20, so does the window.
  EXPECT_EQ(window.rect(), (Rect{130, 120, 1000, 800}));
  Request(window, {{"_name", "/Window.Move"}, {"phase", "end"}});
  // With a native drag the platform moves the window, so updates must not move it a second time.
  // Following the pointer to (0, 0) would otherwise put the window at (-400, 600).
  window.native_drag = true;
  Request(window, {{"_name", "/Window.Move"}, {"phase", "start"}});
  platform.mouse = {0, 0};
  Request(window, {{"_name", "/Window.Move"}, {"phase", "update"}});
  EXPECT_EQ(window.rect(), (Rect{130, 120, 1000, 800}));
}

TEST_F(DispatcherTest, PanelsAnswerWhenTheUserIsDone) {
  FakeWindow& window = Started();
  // The result holder stays empty until the platform's callback fires, which is how the test tells
  // a pending request from an answered one.
  auto open = RequestLater(window, {{"_name", "/OpenPanel.Open"}, {"allowsMultipleSelection", true},
                                    {"canChooseDirectories", false}, {"canChooseFiles", true},
                                    {"allowedFileTypes", {"pdf"}}, {"dir", "/home"}});
  // The three flags are recorded in the order multiple selection, directories, files.
  EXPECT_EQ(platform.calls.back(), R"(ShowOpenPanel(["pdf"],true,false,true,/home))");
  EXPECT_FALSE(open->has_value());
  platform.open_panel_done(json::array({"/home/a.pdf", "/home/b.pdf"}));
  EXPECT_EQ(*open, json({{"items", {"/home/a.pdf", "/home/b.pdf"}}}));

  auto save = RequestLater(window, {{"_name", "/SavePanel.Open"}, {"nameField", "a.pdf"}});
  EXPECT_EQ(platform.calls.back(), "ShowSavePanel(null,-,a.pdf)");
  // A null result is passed on as null "items", so the page can tell it from an empty list.
  platform.save_panel_done(nullptr);
  EXPECT_EQ(*save, json({{"items", nullptr}}));

  auto clipboard = RequestLater(window, {{"_name", "/Clipboard.Read"}, {"formatsOnly", true}});
  EXPECT_FALSE(clipboard->has_value());
  platform.clipboard_read_done(json::array({"text"}));
  EXPECT_EQ(*clipboard, json({{"data", {"text"}}}));

  auto print = RequestLater(window, {{"_name", "/Print"}, {"url", "/a.pdf"}});
  EXPECT_FALSE(print->has_value());
  platform.print_done();
  EXPECT_EQ(*print, json::object());
}

TEST_F(DispatcherTest, PopupMenuAnswersWithTheChosenIntent) {
  FakeWindow& window = Started();
  const json menu = {{"items", {{{"title", "Copy"}, {"intent", "CopyIntent"}}}}};
  auto chosen = RequestLater(window, {{"_name", "/PopupMenu"}, {"menu", menu}, {"position", {5, 6}}});
  EXPECT_EQ(platform.popup_menu, menu);
  // A given position is converted before the platform gets it: (5, 6) arrives shifted by (10, 20).
  // Without a position the pointer's place is used as it is, as the second menu below shows.
  EXPECT_EQ(platform.popup_position, (Point{15, 26}));
  platform.popup_done("CopyIntent");
  EXPECT_EQ(*chosen, json({{"intent", "CopyIntent"}}));

  platform.mouse = {700, 300};
  auto nothing = RequestLater(window, {{"_name", "/PopupMenu"}, {"menu", menu}});
  EXPECT_EQ(platform.popup_position, (Point{700, 300}));
  // Choosing nothing is a normal answer with an empty intent, not a failure.
  platform.popup_done("");
  EXPECT_EQ(*nothing, json({{"intent", ""}}));
}

TEST_F(DispatcherTest, ThumbnailRequestsGoToTheRunningService) {
  FakeWindow& window = Started();
  const json request = {{"_name", "/Thumb.Load"}, {"_id", 3}, {"url", "/a.pdf"}, {"pageIndex", 0}};
  // The immediate reply is empty whether or not the service runs; the outcome follows as a
  // separate message, matched to the request by "_to".
  EXPECT_EQ(Request(window, request), json::object());
  EXPECT_TRUE(platform.thumb_requests.empty());
  // Without a worker the request still gets its later answer, as a failure.
  EXPECT_TRUE(window.sent.empty());
  platform.RunMainQueue();
  // Compared as exact text, which works because the JSON library writes object keys in sorted
  // order.
  EXPECT_EQ(window.sent, std::vector<std::string>{R"({"_error":"the thumbnail service is not running",)"
                                                  R"("_name":"RE:/Thumb.Load","_success":false,"_to":3,"seconds":0.0})"});
  // Cleared so that the last check speaks only about the second request.
  window.sent.clear();
  platform.thumb_service_running = true;
  EXPECT_EQ(Request(window, request), json::object());
  // The request is handed over whole, with its "_name" and "_id".
  EXPECT_EQ(platform.thumb_requests, std::vector<json>{request});
  // Running the queue shows that the host queues no failure answer of its own once the service has
  // taken the request.
  platform.RunMainQueue();
  EXPECT_TRUE(window.sent.empty());
}

}  // namespace
}  // namespace gui
