/*
 * Runs the application through start, window closing and quit on a fake platform, and checks what
 * lastWindows holds for the next start. A module closes its window in two steps: it hands over its
 * state, then closes its channel, and the window goes when the main queue runs. Outside a quit, a
 * closing window is stored alone. During a quit the states are collected in the order of closing
 * and written when the last window is gone, after which the thumbnail service and then the engine
 * are shut down. CanTerminateApplicationNow both asks the question and starts the quit.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/gui/config.h"
#include "host/gui/tests/support/host_test.h"

namespace gui {
namespace {

using testing::FakeWindow;

class WindowManagerTest : public testing::HostTest {
protected:
  // What a module does when asked to close: save its state, then close its channel.
  void ModuleCloses(FakeWindow& window, const json& state, std::int64_t id = 9) {
    Request(window, {{"_name", "/Window.SaveAndHide"}, {"state", state}});
    Request(window, {{"_name", "/Close"}, {"_id", id}});
    // The window leaves the list while the queue runs. Callers must not use their reference
    // afterwards, and window(0) may then be a different window.
    platform.RunMainQueue();
  }
  bool AskedToClose(int index) const { return Count(index, R"({"_name":"/Window.OnShouldClose"})") > 0; }
  // The index is the window's own, which stays the same when others close, while window(i) is a
  // position in the list. After the first window has closed, Count(0, ...) still counts the
  // messages that window received.
  int Count(int index, const std::string& text) const {
    int n = 0;
    for (const auto& sent : platform.DeliveredTo(index)) n += sent == text;
    return n;
  }
};

TEST_F(WindowManagerTest, FirstStartOpensOneCenteredEmptyWindow) {
  StartApplication();
  EXPECT_TRUE(app->started());
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"EngineStart()", "ThumbService::Start"}));
  ASSERT_EQ(app->windows().size(), 1u);
  // The centre is at 220 + 1000 / 2 = 720 and 90 + 720 / 2 = 450, the middle of an area of 1440 by
  // 900.
  EXPECT_EQ(window(0).rect(), (Rect{220, 90, 1000, 720}));
  EXPECT_TRUE(window(0).shown);
  EXPECT_EQ(window(0).GetVeskState(), json::object());
}

TEST_F(WindowManagerTest, LastWindowsAreRestoredInOrder) {
  UpdateConfig("lastWindows", json::array({{{"rect", {10, 20, 1100, 700}}, {"vesk", {{"tabs", {1}}}}},
                                           {{"rect", {30, 40, 900, 650}}, {"vesk", {{"tabs", {2}}}}}}));
  StartWithModules();
  ASSERT_EQ(app->windows().size(), 2u);
  EXPECT_EQ(window(0).rect(), (Rect{10, 20, 1100, 700}));
  EXPECT_EQ(window(1).rect(), (Rect{30, 40, 900, 650}));
  // The reply to the start request carries the stored vesk state, with windowIndex added to it.
  EXPECT_EQ(Request(window(0), {{"_name", "/Window.VeskInit"}})["tabs"], json({1}));
  EXPECT_EQ(Request(window(1), {{"_name", "/Window.VeskInit"}})["windowIndex"], 1);
}

TEST_F(WindowManagerTest, WhatPreventsARestore) {
  const json stored = json::array({{{"rect", {10, 20, 1100, 700}}, {"vesk", {{"tabs", {1}}}}}});
  struct Case {
    const char* name;
    json prefs;
    json last_windows;
  };
  // The last element decides for the whole list: with 5 at the end, the valid window before it is
  // not restored either.
  const Case cases[] = {
      {"startupWithLastWindows false", {{"startupWithLastWindows", false}}, stored},
      {"last element not an object", json::object(), json::array({stored[0], 5})},
      {"empty list", json::object(), json::array()},
      {"not a list", json::object(), {{"rect", {1, 2, 3, 4}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The config outlives Restart(), so each case writes both keys and inherits nothing from the
    // one before.
    UpdateConfig("prefs", c.prefs);
    UpdateConfig("lastWindows", c.last_windows);
    StartApplication();
    ASSERT_EQ(app->windows().size(), 1u);
    EXPECT_EQ(window(0).GetVeskState(), json::object());
    Restart();
  }
}

TEST_F(WindowManagerTest, ElementsOtherThanTheLastThatAreNotObjectsOpenEmptyWindows) {
  // The last element is an object, so the restore goes ahead, and the 7 still takes its place as a
  // window with an empty state.
  UpdateConfig("lastWindows", json::array({7, {{"vesk", {{"tabs", {2}}}}}}));
  StartApplication();
  ASSERT_EQ(app->windows().size(), 2u);
  EXPECT_EQ(window(0).GetVeskState(), json::object());
  EXPECT_EQ(window(1).GetVeskState(), json({{"tabs", {2}}}));
}

TEST_F(WindowManagerTest, FilesOpenedBeforeTheStartReachTheLastWindow) {
  UpdateConfig("lastWindows", json::array({{{"vesk", json::object()}}, {{"vesk", json::object()}}}));
  // There is no window yet to take the paths. They are held until the start and then given, in the
  // order of the calls, to the last window restored.
  OpenURLs({"/a.pdf"});
  OpenURLs({"/b.pdf"});
  StartApplication();
  EXPECT_FALSE(Request(window(0), {{"_name", "/Window.VeskInit"}}).contains("openURLs"));
  EXPECT_EQ(Request(window(1), {{"_name", "/Window.VeskInit"}})["openURLs"], json({"/a.pdf", "/b.pdf"}));
  // The paths went out in the reply to the start request, not as a message.
  EXPECT_TRUE(platform.deliveries.empty());
  // Waiting paths must not reach the config, or the next start would open the same files again.
  EXPECT_FALSE(LoadConfig("lastWindows")[1].contains("openURLs"));
}

TEST_F(WindowManagerTest, FilesOpenedAfterTheStartGoToTheFrontmostWindow) {
  UpdateConfig("lastWindows", json::array({json::object(), json::object()}));
  StartWithModules();
  // Brings the first window to the front, so that the frontmost window is not simply the one
  // opened last.
  window(0).Show();
  OpenURLs({"/c.pdf"});
  EXPECT_EQ(platform.deliveries.back().window_index, 0);
  EXPECT_EQ(platform.deliveries.back().text,
            R"({"_name":"/InvokeAction","intent":"DocumentOpenIntent","urls":["/c.pdf"]})");
}

TEST_F(WindowManagerTest, ClosingOneOfThreeWindowsStoresThatWindowAlone) {
  StartWithModules();
  // The start opened one window, so the two requests make three.
  Request(window(0), {{"_name", "/Window.New"}, {"state", json::object()}});
  Request(window(0), {{"_name", "/Window.New"}, {"state", json::object()}});
  ASSERT_EQ(app->windows().size(), 3u);
  FakeWindow& middle = window(1);
  Request(middle, {{"_name", "/Window.VeskInit"}});
  middle.set_rect({50, 60, 1234, 777});
  ModuleCloses(middle, {{"tabs", {{{"type", "home"}}}}});
  EXPECT_EQ(app->windows().size(), 2u);
  // Two windows are still open, yet the list holds just the closed one: a single close replaces
  // the whole list. The size of that window also becomes the default size.
  EXPECT_EQ(LoadConfig("lastWindows"),
            json::array({{{"rect", {50.0, 60.0, 1234.0, 777.0}}, {"vesk", {{"tabs", {{{"type", "home"}}}}}}}}));
  EXPECT_EQ(LoadConfig("windowDefaultSize"), json({1234.0, 777.0}));
  EXPECT_FALSE(app->terminating());
}

TEST_F(WindowManagerTest, QuitAsksEveryWindowAndEndsWhenTheLastOneClosed) {
  UpdateConfig("lastWindows", json::array({json::object(), json::object(), json::object()}));
  StartWithModules();
  // The answer is no because the windows must be asked first; this call is what asks them.
  EXPECT_FALSE(CanTerminateApplicationNow());
  EXPECT_TRUE(app->windows().quitting());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(AskedToClose(i));
  // Asking again while quitting changes nothing.
  EXPECT_FALSE(CanTerminateApplicationNow());
  EXPECT_EQ(Count(0, R"({"_name":"/Window.OnShouldClose"})"), 1);

  // The windows close in the order 2, 0, 1. Each close shortens the list, so the last window(0) is
  // the one that began as window(1).
  ModuleCloses(window(2), {{"n", 2}});
  ModuleCloses(window(0), {{"n", 0}});
  // These three are still the empty objects written at the top of the test; the two states
  // collected so far are held in memory.
  EXPECT_EQ(LoadConfig("lastWindows").size(), 3u);  // nothing stored while the quit runs
  EXPECT_FALSE(platform.Called("EngineShutdown"));
  ModuleCloses(window(0), {{"n", 1}});

  const json stored = LoadConfig("lastWindows");
  ASSERT_EQ(stored.size(), 3u);
  // The stored order is the order of closing, not that of opening.
  EXPECT_EQ(stored[0]["vesk"], json({{"n", 2}}));
  EXPECT_EQ(stored[1]["vesk"], json({{"n", 0}}));
  EXPECT_EQ(stored[2]["vesk"], json({{"n", 1}}));
  EXPECT_TRUE(app->terminating());
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"EngineStart()", "ThumbService::Start", "ThumbService::Shutdown",
                                                      "EngineShutdown"}));
  // The engine shuts down asynchronously. Until its completion runs the answer stays no, even
  // though no window is left.
  EXPECT_FALSE(CanTerminateApplicationNow());
  EXPECT_EQ(platform.terminate_calls, 0);
  // The completion is what asks the platform to terminate, once, and from then on the answer is
  // yes.
  platform.engine_shutdown_completion();
  EXPECT_EQ(platform.terminate_calls, 1);
  EXPECT_TRUE(CanTerminateApplicationNow());
}

TEST_F(WindowManagerTest, ARefusalEndsTheQuitAndALaterQuitStartsAfresh) {
  UpdateConfig("lastWindows", json::array({json::object(), json::object(), json::object()}));
  StartWithModules();
  const json before = LoadConfig("lastWindows");
  EXPECT_FALSE(CanTerminateApplicationNow());
  ModuleCloses(window(0), {{"n", 0}});
  // The second window refuses (a document with unsaved changes).
  FakeWindow& refusing = window(0);
  // The first window has closed, so positions and window indices no longer agree; the counts below
  // need the indices.
  const int refusing_index = refusing.window_index();
  const int other_index = window(1).window_index();
  Request(refusing, {{"_name", "/Window.VeskDidCancelClosing"}});
  EXPECT_FALSE(app->windows().quitting());
  // One refusal calls off the quit for all windows still open: each is told, the refusing one
  // included, and the closed one hears nothing.
  EXPECT_EQ(Count(refusing_index, R"({"_name":"/Window.OnCancelClosing"})"), 1);
  EXPECT_EQ(Count(other_index, R"({"_name":"/Window.OnCancelClosing"})"), 1);
  EXPECT_EQ(Count(0, R"({"_name":"/Window.OnCancelClosing"})"), 0);
  // The state collected from the window that did close is discarded, and the config stays as it
  // was before the quit.
  EXPECT_EQ(LoadConfig("lastWindows"), before);
  EXPECT_FALSE(app->terminating());

  EXPECT_FALSE(CanTerminateApplicationNow());
  // One request from the quit that was called off and one from this quit.
  EXPECT_EQ(Count(refusing_index, R"({"_name":"/Window.OnShouldClose"})"), 2);
  ModuleCloses(window(0), {{"n", 1}});
  ModuleCloses(window(0), {{"n", 2}});
  const json stored = LoadConfig("lastWindows");
  // Two, not three: the state with n = 0 belonged to the first quit and is not carried over.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["vesk"], json({{"n", 1}}));
  EXPECT_EQ(stored[1]["vesk"], json({{"n", 2}}));
  EXPECT_TRUE(app->terminating());
}

TEST_F(WindowManagerTest, ARefusedCloseOutsideAQuitChangesNothing) {
  StartWithModules();
  window(0).ShouldClose();
  // With no quit running there is nothing to call off, so the refusal is not echoed to the window
  // as OnCancelClosing.
  Request(window(0), {{"_name", "/Window.VeskDidCancelClosing"}});
  EXPECT_EQ(Count(0, R"({"_name":"/Window.OnCancelClosing"})"), 0);
  EXPECT_EQ(app->windows().size(), 1u);
}

// A module that neither answers nor shows any sign of life is closed after the time-out; one that
// answered or drew (a prompt about unsaved changes) is waited for; one that agreed but never
// finished is closed.
TEST_F(WindowManagerTest, AQuitIsNotHeldUpForeverByAModuleThatNeverAnswers) {
  using std::chrono::milliseconds;
  UpdateConfig("lastWindows", json::array({json::object(), json::object(), json::object(), json::object()}));
  StartWithModules();
  FakeWindow& silent = window(0);
  FakeWindow& prompting = window(1);
  FakeWindow& drawing = window(2);
  FakeWindow& stuck = window(3);
  // Two of these windows are destroyed while the clock advances, after which the references to
  // them must not be used; the weak handles can still be tested.
  const std::vector<WeakPtr<Window>> weak = {silent.weak_window(), prompting.weak_window(), drawing.weak_window(),
                                             stuck.weak_window()};
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(CanTerminateApplicationNow());
  // The path cannot be written, but that does not matter here: the request alone shows that the
  // module is alive.
  Request(prompting, {{"_name", "/Window.TakeSnapshot"}, {"path", "/nonexistent/x.png"}, {"quality", 1}});
  drawing.ModuleDidDraw();
  // This module hands over its state but does not send the /Close that should follow, so agreeing
  // does not exempt it from the time-out.
  Request(stuck, {{"_name", "/Window.SaveAndHide"}, {"state", {{"n", 3}}}});
  // One millisecond short of the limit nothing has been closed; the next step reaches it exactly.
  platform.main_loop->advance(milliseconds(Window::kCloseTimeoutMs - 1));
  EXPECT_TRUE(weak[0] && weak[3]);
  platform.main_loop->advance(milliseconds(1));
  EXPECT_FALSE(weak[0]);  // never answered
  EXPECT_FALSE(weak[3]);  // agreed, then never closed its channel
  platform.main_loop->advance(milliseconds(10 * Window::kCloseTimeoutMs));
  EXPECT_TRUE(weak[1] && weak[2]);  // alive: perhaps asking the user
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("the module did not answer the close request within 10 s; closing it"), std::string::npos) << log;
  EXPECT_NE(log.find("the module agreed to close but did not finish within 10 s; closing it"), std::string::npos) << log;

  // Both references are still good, since these windows outlived the time-out.
  ModuleCloses(prompting, {{"n", 1}});
  ModuleCloses(drawing, {{"n", 2}});
  EXPECT_TRUE(app->terminating());
  const json stored = LoadConfig("lastWindows");
  // The two windows closed by force count as well. The order in which they were closed is not
  // checked, so the state is searched for in the whole list.
  ASSERT_EQ(stored.size(), 4u);
  // The state the stuck one handed over is kept.
  EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const json& w) { return w["vesk"] == json({{"n", 3}}); }))
      << stored.dump();
}

TEST_F(WindowManagerTest, AnAnsweredOrCancelledCloseIsNotForcedLater) {
  StartWithModules();
  window(0).ShouldClose();
  Request(window(0), {{"_name", "/Window.VeskDidCancelClosing"}});
  // Waits for twice the limit, to show that the refusal also ended the time-out started by
  // ShouldClose.
  platform.main_loop->advance(std::chrono::milliseconds(2 * Window::kCloseTimeoutMs));
  EXPECT_EQ(app->windows().size(), 1u);
  // A quit cancelled by the host: the window is back in its normal state.
  window(0).ShouldClose();
  window(0).CancelClosing();
  platform.main_loop->advance(std::chrono::milliseconds(2 * Window::kCloseTimeoutMs));
  EXPECT_EQ(app->windows().size(), 1u);
}

TEST_F(WindowManagerTest, AQuitCompletesWhenAWindowsModuleNeverStarted) {
  UpdateConfig("lastWindows", json::array({{{"vesk", {{"tabs", {0}}}}}, {{"vesk", {{"tabs", {1}}}}}}));
  StartApplication();
  // Only the first window's module starts; the second window has nobody who could answer a close
  // request.
  Request(window(0), {{"_name", "/Window.VeskInit"}});
  EXPECT_FALSE(CanTerminateApplicationNow());
  // The second window closes here without an answer, while the quit goes on waiting for the first.
  platform.RunMainQueue();
  ASSERT_EQ(app->windows().size(), 1u);
  ModuleCloses(window(0), {{"tabs", {0}}});
  EXPECT_TRUE(app->terminating());
  const json stored = LoadConfig("lastWindows");
  ASSERT_EQ(stored.size(), 2u);
  // The window without a module closed first, so its state from creation comes first and the order
  // is the reverse of that at the start.
  EXPECT_EQ(stored[0]["vesk"], json({{"tabs", {1}}}));
  EXPECT_EQ(stored[1]["vesk"], json({{"tabs", {0}}}));
}

TEST_F(WindowManagerTest, WindowsComeBackAtTheNextStart) {
  StartWithModules();
  Request(window(0), {{"_name", "/Window.New"}, {"state", json::object()}});
  Request(window(1), {{"_name", "/Window.VeskInit"}});
  window(0).set_rect({100, 50, 1200, 850});
  window(1).set_rect({140, 90, 1100, 820});
  EXPECT_FALSE(CanTerminateApplicationNow());
  // Closing the windows in the order they were opened keeps that order in the stored list and so
  // at the next start.
  ModuleCloses(window(0), {{"tabs", {{{"url", "/a.pdf"}}}}});
  ModuleCloses(window(0), {{"tabs", {{{"url", "/b.pdf"}}}}});
  // Finishes the shutdown, so that the restart follows a quit that ran to its end.
  platform.engine_shutdown_completion();
  ASSERT_TRUE(CanTerminateApplicationNow());

  Restart();
  StartApplication();
  ASSERT_EQ(app->windows().size(), 2u);
  EXPECT_EQ(window(0).rect(), (Rect{100, 50, 1200, 850}));
  EXPECT_EQ(window(1).rect(), (Rect{140, 90, 1100, 820}));
  EXPECT_EQ(Request(window(0), {{"_name", "/Window.VeskInit"}})["tabs"], json({{{"url", "/a.pdf"}}}));
  EXPECT_EQ(Request(window(1), {{"_name", "/Window.VeskInit"}})["tabs"], json({{{"url", "/b.pdf"}}}));
}

TEST_F(WindowManagerTest, NoWindowsMeansTerminateNow) {
  // The application has not been started, so there is no window to ask and no quit to wait for.
  EXPECT_TRUE(CanTerminateApplicationNow());
}

TEST_F(WindowManagerTest, FilesOpenedWithNoWindowLeftAreDropped) {
  StartWithModules();
  // Closing the only window outside a quit leaves the application running without windows.
  ModuleCloses(window(0), json::object());
  ASSERT_EQ(app->windows().size(), 0u);
  // Compared as a count, because the start and the close may have delivered messages already.
  const size_t delivered = platform.deliveries.size();
  OpenURLs({"/late.pdf"});
  EXPECT_EQ(platform.deliveries.size(), delivered);
}

}  // namespace
}  // namespace gui
