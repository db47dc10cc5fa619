/*
 * Raises events on a FakeWindow and compares the JSON sent to the module as exact text. The module
 * counts as started once its /Window.VeskInit request has arrived. Before that, ordinary events
 * are dropped, while file paths wait in the window's state under openURLs and leave with the reply
 * to that request. A window whose module never started closes by itself through the main queue.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/gui/tests/support/host_test.h"

namespace gui {
namespace {

using testing::FakeWindow;

class WindowEventsTest : public testing::HostTest {
protected:
  // Creates a window and sends the request that marks its module as started, so events raised on
  // the result are delivered. The cast relies on the test host creating FakeWindow objects.
  FakeWindow& Started() {
    FakeWindow& window = static_cast<FakeWindow&>(*app->windows().CreateWindow(json::object(), true));
    Request(window, {{"_name", "/Window.VeskInit"}});
    return window;
  }
};

TEST_F(WindowEventsTest, EachEventHasItsExactText) {
  FakeWindow& window = Started();
  struct Case {
    std::function<void(Window&)> raise;
    const char* text;
  };
  // The menu item id is 2^53 + 1, which a double cannot hold, so the expected text also shows that
  // ids stay integers. Positions are doubles, hence 1.0 for 1.
  const Case cases[] = {
      {[](Window& w) { w.ShouldClose(); }, R"({"_name":"/Window.OnShouldClose"})"},
      {[](Window& w) { w.CancelClosing(); }, R"({"_name":"/Window.OnCancelClosing"})"},
      {[](Window& w) { w.DidResize(); }, R"({"_name":"/Window.OnResized","maximized":false})"},
      {[](Window& w) { w.DidEnterFullScreen(); }, R"({"_name":"/Window.OnEnterFullScreen"})"},
      {[](Window& w) { w.DidExitFullScreen(); }, R"({"_name":"/Window.OnExitFullScreen"})"},
      {[](Window& w) { w.InvokeVeskAction("PasteIntent"); }, R"({"_name":"/InvokeAction","intent":"PasteIntent"})"},
      {[](Window& w) { w.OnValidateMenuItem("SaveIntent", 9007199254740993LL, true); },
       R"({"_name":"/Menu.OnValidateItem","enabled":true,"intent":"SaveIntent","menuItemId":9007199254740993})"},
      {[](Window& w) { w.OpenURLs({"/tmp/a b.pdf", "/tmp/é.pdf"}); },
       R"({"_name":"/InvokeAction","intent":"DocumentOpenIntent","urls":["/tmp/a b.pdf","/tmp/é.pdf"]})"},
      {[](Window& w) { w.DraggingEntered({1, 2}); },
       R"({"_name":"/InvokeAction","intent":"DraggingEnteredIntent","position":[1.0,2.0]})"},
      {[](Window& w) { w.DraggingUpdated({3.5, 4}); },
       R"({"_name":"/InvokeAction","intent":"DraggingUpdatedIntent","position":[3.5,4.0]})"},
      {[](Window& w) { w.DraggingExited(); }, R"({"_name":"/InvokeAction","intent":"DraggingExitedIntent"})"},
      {[](Window& w) { w.PerformDragOperation({5, 6}, {"/x.pdf"}); },
       R"({"_name":"/InvokeAction","intent":"PerformDragOperationIntent","position":[5.0,6.0],"urls":["/x.pdf"]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The cases share one window. Starting each from an empty list lets the comparison also prove
    // that an event sends exactly one message.
    window.sent.clear();
    c.raise(window);
    EXPECT_EQ(window.sent, std::vector<std::string>{c.text});
  }
}

TEST_F(WindowEventsTest, EventsBeforeTheModuleStartedAreDropped) {
  FakeWindow& window = static_cast<FakeWindow&>(*app->windows().CreateWindow(json::object(), true));
  window.CancelClosing();
  window.DidResize();
  window.InvokeVeskAction("CopyIntent");
  window.DraggingEntered({1, 1});
  EXPECT_TRUE(window.sent.empty());
}

TEST_F(WindowEventsTest, FilesBeforeTheStartWaitForTheStartReply) {
  FakeWindow& window = static_cast<FakeWindow&>(*app->windows().CreateWindow(json::object(), true));
  window.OpenURLs({"/a.pdf"});
  // A second call before the start adds to the waiting list, and the order of the calls is kept.
  window.OpenURLs({"/b.pdf", "/c.pdf"});
  EXPECT_TRUE(window.sent.empty());
  const json reply = Request(window, {{"_name", "/Window.VeskInit"}});
  EXPECT_EQ(reply["openURLs"], json({"/a.pdf", "/b.pdf", "/c.pdf"}));
  // The paths travel in the reply alone; a DocumentOpenIntent as well would open each file twice.
  EXPECT_TRUE(window.sent.empty());
  EXPECT_FALSE(window.state().contains("openURLs"));
  // A restarted module does not get them twice.
  EXPECT_FALSE(Request(window, {{"_name", "/Window.VeskInit"}}).contains("openURLs"));
}

TEST_F(WindowEventsTest, AWaitingListThatIsNotAnArrayIsReplaced) {
  FakeWindow& window =
      static_cast<FakeWindow&>(*app->windows().CreateWindow({{"openURLs", "/stray.pdf"}}, true));
  // The state given at creation holds a string under openURLs, and a JSON string cannot be
  // appended to. A new array takes its place, and the stray value is lost.
  window.OpenURLs({"/a.pdf"});
  EXPECT_EQ(Request(window, {{"_name", "/Window.VeskInit"}})["openURLs"], json({"/a.pdf"}));
}

TEST_F(WindowEventsTest, FileNamesThatAreNotUtf8AreRefusedWithAMessage) {
  FakeWindow& window = Started();
  ::testing::internal::CaptureStderr();
  // The bytes FF and FE cannot occur in UTF-8, and by default the JSON library throws when it
  // writes such a string. Only the bad name is left out here; the second call has no name left and
  // sends nothing.
  window.OpenURLs({std::string("/tmp/bad\xFF.pdf"), "/tmp/good.pdf"});
  window.OpenURLs({std::string("/tmp/only\xFE.pdf")});
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(window.sent,
            std::vector<std::string>{R"({"_name":"/InvokeAction","intent":"DocumentOpenIntent","urls":["/tmp/good.pdf"]})"});
  EXPECT_NE(log.find("[window] refusing a file whose name is not valid UTF-8"), std::string::npos) << log;
}

TEST_F(WindowEventsTest, AWindowWhoseModuleNeverStartedClosesWhenAsked) {
  app->windows().CreateWindow(json::object(), true);
  FakeWindow& silent = static_cast<FakeWindow&>(*app->windows().CreateWindow({{"vesk", {{"tabs", {1}}}}}, true));
  const WeakPtr<Window> weak = silent.weak_window();
  silent.ShouldClose();
  // ShouldClose does not destroy the window within the call, so the caller may still use it; the
  // main queue removes it later.
  EXPECT_TRUE(weak);
  platform.RunMainQueue();
  EXPECT_FALSE(weak);
  EXPECT_EQ(app->windows().size(), 1u);
  // The module reported no state, so the one given at creation is stored.
  EXPECT_EQ(LoadConfig("lastWindows")[0]["vesk"], json({{"tabs", {1}}}));
}

}  // namespace
}  // namespace gui
