/*
 * Exercises window placement, stored module state, connections, message delivery and closing
 * against a fake platform. A test creates windows through the application's window manager, drives
 * them directly or with requests, and then reads back the fake window's fields or what the
 * platform recorded. Order matters: events are dropped until the module has started, and a
 * reference to a window dies with Close.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/gui/config.h"
#include "host/gui/tests/support/host_test.h"

namespace gui {
namespace {

using testing::FakeConnection;
using testing::FakeWindow;

class WindowTest : public testing::HostTest {
protected:
  // The cast relies on the manager building FakeWindow in these tests. The reference is borrowed:
  // the manager destroys the window at the end of Close, so it must not be used after that.
  FakeWindow& Create(const json& state) {
    return static_cast<FakeWindow&>(*app->windows().CreateWindow(state, true));
  }
};

TEST_F(WindowTest, AStateThatIsNotAnObjectBecomesAnEmptyOne) {
  FakeWindow& window = Create(json::array({1, 2}));
  EXPECT_EQ(window.state(), json({{"vesk", json::object()}}));
  EXPECT_EQ(window.init_calls, 1);
  EXPECT_TRUE(window.shown);
  EXPECT_EQ(window.window_index(), 0);
}

// Init raises each side to at least 800 x 600, limits it to 80 % of the screen and centres the
// result. On 1440 x 900 the height limit is 720, so 1000 x 720 lands at ((1440 - 1000) / 2, (900 -
// 720) / 2) = (220, 90). On 900 x 700 the limit is 720 x 560, under the minimum, so the fixed
// fallback rectangle is used.
TEST_F(WindowTest, PlacementOfAWindowWithoutAStoredRectangle) {
  struct Case {
    const char* name;
    Size screen;
    json default_size;  // null: none stored
    Rect expected;
  };
  const Case cases[] = {
      {"first window, height clamped to 80 %", {1440, 900}, nullptr, {220, 90, 1000, 720}},
      {"large screen keeps 1000 x 800", {2560, 1440}, nullptr, {780, 320, 1000, 800}},
      {"stored default size", {2560, 1440}, json::array({1200.0, 700.0}), {680, 370, 1200, 700}},
      {"stored default size below the minimum", {2560, 1440}, json::array({300.0, 200.0}), {880, 420, 800, 600}},
      {"stored default size with no width is ignored", {2560, 1440}, json::array({0, 500}), {780, 320, 1000, 800}},
      {"malformed default size is ignored", {2560, 1440}, "big", {780, 320, 1000, 800}},
      {"screen too small for 800 x 600", {900, 700}, nullptr, {200, 100, 1000, 800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.screen = c.screen;
    if (c.default_size.is_null()) {
      DeleteConfig("windowDefaultSize");
    } else {
      UpdateConfig("windowDefaultSize", c.default_size);
    }
    FakeWindow& window = Create(json::object());
    EXPECT_EQ(window.rect(), c.expected);
    // The next case needs a lone window again; with others open Init would shift it instead of
    // centring it.
    window.Close(0);
    Restart();
  }
}

// A stored rectangle is neither clamped nor shifted, even with other windows open, but 640 x 480
// is under 800 x 600 and falls back.
TEST_F(WindowTest, AStoredRectangleIsUsedUnlessTooSmall) {
  EXPECT_EQ(Create({{"rect", {10, 20, 1200, 900}}}).rect(), (Rect{10, 20, 1200, 900}));
  EXPECT_EQ(Create({{"rect", {0, 0, 640, 480}}}).rect(), (Rect{200, 100, 1000, 800}));
  EXPECT_EQ(Create({{"rect", "nonsense"}}).rect(), (Rect{200, 100, 1000, 800}));
}

TEST_F(WindowTest, ASecondWindowIsShiftedAwayFromTheFrontmostOne) {
  platform.screen = {2560, 1440};
  FakeWindow& first = Create(json::object());
  for (int i = 0; i < 20; ++i) {
    FakeWindow& front = static_cast<FakeWindow&>(*app->windows().topmost());
    // Taken before Create, because Init places the new window relative to the one that is topmost
    // at that moment.
    const Point reference = front.rect().origin();
    FakeWindow& next = Create(json::object());
    const double dx = std::fabs(next.rect().x - reference.x);
    const double dy = std::fabs(next.rect().y - reference.y);
    EXPECT_LT(dx, 100);
    EXPECT_LT(dy, 100);
    EXPECT_EQ(next.rect().size(), (Size{1000, 800}));
  }
  EXPECT_EQ(first.rect(), (Rect{780, 320, 1000, 800}));
}

TEST_F(WindowTest, ModuleStateIsKeptOnlyWhenItIsAnObject) {
  FakeWindow& window = Create({{"vesk", {{"tabs", json::array()}}}});
  EXPECT_EQ(window.GetVeskState(), json({{"tabs", json::array()}}));
  window.SetVeskState(json::array({1}));
  EXPECT_EQ(window.GetVeskState(), json({{"tabs", json::array()}}));
  // The innermost braces make one object and the pair around it an array, so "tabs" is
  // [{"type":"home"}].
  window.SetVeskState({{"tabs", {{{"type", "home"}}}}});
  EXPECT_EQ(window.GetVeskState(), json({{"tabs", {{{"type", "home"}}}}}));
}

TEST_F(WindowTest, ConnectionsAreOwnedAndDestroyedLastFirst) {
  FakeWindow& window = Create(json::object());
  const std::int64_t a = window.CreateConnection(0, "{}");
  const std::int64_t b = window.CreateConnection(1, "{}");
  const std::int64_t c = window.CreateConnection(0, "{}");
  EXPECT_EQ(window.connection_count(), 3u);
  EXPECT_NE(a, b);
  window.ClearConnections();
  EXPECT_EQ(platform.destroyed_connections, (std::vector<std::int64_t>{c, b, a}));
  EXPECT_EQ(window.connection_count(), 0u);
}

TEST_F(WindowTest, AClosedConnectionLeavesTheList) {
  FakeWindow& window = Create(json::object());
  window.CreateConnection(0, "{}");
  const std::int64_t second = window.CreateConnection(1, "{}");
  FakeConnection* closing = platform.connections.at(1);
  EXPECT_EQ(closing->connection_type(), 1);
  {
    // A connection the window does not own must be ignored: the search finds nothing and both
    // entries stay.
    FakeConnection stranger(99);
    window.OnConnectionClosed(&stranger);
    EXPECT_EQ(window.connection_count(), 2u);
  }
  // Emptied so that the final check sees only what Close destroys; `closing` dangles after that
  // call.
  platform.destroyed_connections.clear();
  closing->Close();
  EXPECT_EQ(window.connection_count(), 1u);
  EXPECT_EQ(platform.destroyed_connections, std::vector<std::int64_t>{second});
}

TEST_F(WindowTest, AConnectionsCursorGoesToItsOwnWindowNotTheActiveOne) {
  FakeWindow& first = Create(json::object());
  FakeWindow& second = Create(json::object());
  first.CreateConnection(0, "{}");
  second.CreateConnection(0, "{}");
  second.Show();  // the newest, frontmost window
  first.OnConnectionSetCursor(platform.connections.at(0), "IBeam");
  EXPECT_TRUE(platform.Called("SetCursor(" + std::to_string(first.window_index()) + ", IBeam)"));
  EXPECT_FALSE(platform.Called("SetCursor(" + std::to_string(second.window_index()) + ", IBeam)"));
}

TEST_F(WindowTest, NothingReachesTheModuleBeforeItStarted) {
  FakeWindow& window = Create(json::object());
  window.DidResize();
  window.OnThumbTaskFinished(R"({"_name":"RE:/Thumb.Load","_to":3,"seconds":0.5})");
  EXPECT_TRUE(window.sent.empty());
  // What came before this request was dropped, not queued, so only the answer sent afterwards
  // shows up.
  Request(window, {{"_name", "/Window.VeskInit"}});
  window.OnThumbTaskFinished(R"({"_name":"RE:/Thumb.Load","_to":3,"seconds":0.5})");
  EXPECT_EQ(window.sent, (std::vector<std::string>{R"({"_name":"RE:/Thumb.Load","_to":3,"seconds":0.5})"}));
}

TEST_F(WindowTest, AnEventWithTextThatIsNotUtf8IsDroppedNotFatal) {
  FakeWindow& window = Create(json::object());
  Request(window, {{"_name", "/Window.VeskInit"}});
  ::testing::internal::CaptureStderr();
  // 0xC3 opens a two-byte UTF-8 sequence that `(` cannot continue, so strict serialization throws.
  window.InvokeVeskAction(std::string("Bad\xC3("));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(window.sent.empty());
  EXPECT_NE(log.find("[window] event not sent"), std::string::npos) << log;
  window.InvokeVeskAction("CopyIntent");
  EXPECT_EQ(window.sent.size(), 1u);
}

TEST_F(WindowTest, CloseDestroysConnectionsBeforeAnsweringAndHappensOnce) {
  Create(json::object());
  FakeWindow& window = Create(json::object());
  Request(window, {{"_name", "/Window.VeskInit"}});
  window.CreateConnection(0, "{}");
  window.CreateConnection(1, "{}");
  // Taken before Close, since the window itself can no longer be asked afterwards.
  const WeakPtr<Window> weak = window.weak_window();
  window.Close(5);
  EXPECT_FALSE(weak);
  EXPECT_EQ(app->windows().size(), 1u);
  ASSERT_EQ(platform.deliveries.size(), 1u);
  EXPECT_EQ(platform.deliveries[0].text, R"({"_name":"RE:/Close","_to":5})");
  // The count was recorded with the delivery, so 2 proves both connections were gone before the
  // answer went out.
  EXPECT_EQ(platform.deliveries[0].destroyed_connections, 2u);
}

}  // namespace
}  // namespace gui
