/*
 * Moves the loop's clock by hand and checks which events the usage tracker passes to its sender.
 * The tracker adds up foreground seconds and sends them as "usage_time". Leaving the foreground
 * and the 300 s timer send the sum once it has reached 60, while detaching and stop() send
 * whatever is left. The last test swaps the recorder for real telemetry and a loopback server.
 */
#include "app/trace/usage_tracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/base/http_client.h"
#include "app/tests/support/loopback_http_server.h"
#include "app/tests/support/scoped_env.h"
#include "app/tests/support/window_channel_fixture.h"
#include "toolkit/engine/platform_dispatcher.h"

namespace vellora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;
using ui::AppLifecycleState;

class UsageTrackerTest : public testing::AppTest {
protected:
  // Notes each event as "name" or "name=value".
  UsageTracker::Sender recorder() {
    // Captures the fixture by pointer, so a tracker built with this sender must not outlive the
    // test.
    return [this](TelemetryEvent event, std::optional<std::string> value) {
      sent.push_back(std::string(telemetryWireName(event)) + (value ? "=" + *value : ""));
    };
  }

  void advance(ui::Duration by) { app.loop().advance(by); }

  // Declared before the tracker, so it is built first and destroyed last. The tracker's sender
  // writes into it.
  std::vector<std::string> sent;
  UsageTracker tracker{recorder()};
};

TEST_F(UsageTrackerTest, StartSendsTheLaunchOnce) {
  tracker.start();
  tracker.start();
  EXPECT_THAT(sent, ElementsAre("app_launched"));
}

// One foreground stretch: its length, the state that ends it, the events then sent and the seconds
// still held back.
struct StretchCase {
  ui::Duration stretch;
  AppLifecycleState leaving;
  std::vector<std::string> expected;
  std::int64_t left;  // counted and not yet sent
};

// One foreground stretch, ended by a lifecycle change (detached forces the flush).
TEST_F(UsageTrackerTest, ForegroundStretches) {
  // Stretches under 5 s are dropped, and fractions are cut, so 5900 ms counts as 5. A stretch of a
  // day or more is dropped too, which makes 86399 s the longest that counts. With hidden, inactive
  // or paused the sum must reach 60 to be sent: 59 stays in the tracker, 60 goes out and leaves 0.
  const std::vector<StretchCase> cases = {
      {0s, AppLifecycleState::detached, {}, 0},
      {4s, AppLifecycleState::detached, {}, 0},
      {5s, AppLifecycleState::detached, {"usage_time=5"}, 0},
      {5900ms, AppLifecycleState::detached, {"usage_time=5"}, 0},
      {5s, AppLifecycleState::hidden, {}, 5},
      {59s, AppLifecycleState::inactive, {}, 59},
      {60s, AppLifecycleState::paused, {"usage_time=60"}, 0},
      {86399s, AppLifecycleState::detached, {"usage_time=86399"}, 0},
      {86400s, AppLifecycleState::detached, {}, 0},
  };
  for (const auto& c : cases) {
    sent.clear();
    // A separate tracker for each row, without start(), so neither a launch event nor a periodic
    // flush mixes into the result.
    UsageTracker one(recorder());
    one.didChangeAppLifecycleState(AppLifecycleState::resumed);
    advance(c.stretch);
    one.didChangeAppLifecycleState(c.leaving);
    EXPECT_EQ(sent, c.expected) << c.stretch.count();
    EXPECT_EQ(one.accumulatedSeconds(), c.left) << c.stretch.count();
  }
}

TEST_F(UsageTrackerTest, ThePeriodicFlushWaitsForAMinute) {
  tracker.start();
  // 50 s in front, 241 s hidden and 9 s in front bring the clock to 300 s with 50 + 9 = 59 seconds
  // counted, one short of the limit.
  advance(50s);
  tracker.didChangeAppLifecycleState(AppLifecycleState::hidden);
  advance(241s);
  tracker.didChangeAppLifecycleState(AppLifecycleState::resumed);
  advance(9s);  // the flush at 300 s finds 59 counted seconds: they stay
  EXPECT_THAT(sent, ElementsAre("app_launched"));
  EXPECT_EQ(tracker.accumulatedSeconds(), 59);
  // The seconds kept back are added to the next period: 59 + 300 = 359. The flush also takes in
  // the stretch still running and counts on from there, so the one after it sends 300 and not
  // more.
  advance(300s);
  EXPECT_THAT(sent, ElementsAre("app_launched", "usage_time=359"));
  EXPECT_EQ(tracker.accumulatedSeconds(), 0);
  advance(300s);
  EXPECT_THAT(sent, ElementsAre("app_launched", "usage_time=359", "usage_time=300"));
}

TEST_F(UsageTrackerTest, StopSendsWhatIsLeftAndEndsTheTimer) {
  tracker.start();
  advance(7s);
  tracker.stop();
  EXPECT_THAT(sent, ElementsAre("app_launched", "usage_time=7"));
  // Long enough for three more periods, so a timer still running would show up in the list.
  advance(900s);
  tracker.stop();
  EXPECT_THAT(sent, ElementsAre("app_launched", "usage_time=7"));
}

TEST_F(UsageTrackerTest, ZeroSecondsAreNeverSent) {
  tracker.start();
  // Detaching and stop() both flush without the one-minute limit, yet a sum of 0 gives no
  // "usage_time=0".
  tracker.didChangeAppLifecycleState(AppLifecycleState::detached);
  tracker.stop();
  EXPECT_THAT(sent, ElementsAre("app_launched"));
}

// The tracker follows the engine's lifecycle state while it runs.
TEST_F(UsageTrackerTest, ListensToTheWindowsLifecycle) {
  ui::TextureRegistry textures(app.loop());
  ui::PlatformDispatcher dispatcher(app.host().moduleMessenger(), textures, nullptr);
  // Attached before start(), so that the tracker finds the lifecycle state it is to follow.
  app.instance().attach(&dispatcher);
  auto& lifecycle = dispatcher.lifecycleState();
  tracker.start();
  advance(10s);
  // The 100 s that follow are not counted, which leaves 10 + 60 = 70.
  lifecycle.setValue(AppLifecycleState::hidden);
  advance(100s);
  lifecycle.setValue(AppLifecycleState::resumed);
  advance(60s);
  lifecycle.setValue(AppLifecycleState::detached);
  EXPECT_THAT(sent, ElementsAre("app_launched", "usage_time=70"));
  // The same changes after stop() must add nothing, which shows that the tracker no longer
  // listens.
  tracker.stop();
  lifecycle.setValue(AppLifecycleState::resumed);
  advance(60s);
  lifecycle.setValue(AppLifecycleState::detached);
  EXPECT_THAT(sent, ElementsAre("app_launched", "usage_time=70"));
  // The dispatcher is a local of this test, so the instance has to let go of it before it is
  // destroyed.
  app.instance().attach<ui::PlatformDispatcher>(nullptr);
}

// Without a sender of its own, the instance's tracker goes through telemetry.
class UsageTelemetryTest : public testing::WindowChannelTest {};

TEST_F(UsageTelemetryTest, EventsReachTheService) {
  testing::LoopbackHttpServer server;
  testing::ScopedEnv url("VELLORA_TELEMETRY_URL", server.url("/api/events").c_str());
  app.state().packageInfo = PackageInfo{"Vellora", "5.2.0", "520", "vellora.mac"};
  usageTracker().start();
  app.loop().advance(30s);
  // 30 s is below the one-minute limit, so it is this stop() that sends them.
  usageTracker().stop();
  for (int i = 0; i < 5; ++i) {
    app.pump();
    app.state().http().waitUntilIdle();
    app.pump();
  }
  std::vector<std::string> events;
  for (const auto& request : server.requests()) {
    const ui::Json body = ui::Json::parse(request.body);
    // The value travels as text in the body, like every event noted by the recorder above.
    events.push_back(body["event"].asString() + (body.contains("value") ? "=" + body["value"].asString() : ""));
  }
  std::sort(events.begin(), events.end());  // independent posts arrive in any order
  EXPECT_THAT(events, ElementsAre("app_launched", "usage_time=30"));
}

}  // namespace
}  // namespace vellora
