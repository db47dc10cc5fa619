/*
 * Checks the animation controller and its ticker against exact values at chosen moments of virtual
 * time. The pattern is to start a run, pump once with no duration so that the first frame sets the
 * run's time origin, then pump by known steps and compare. Listeners in the fixture record
 * statuses and count notifications, and the returned futures show whether a run finished or was
 * interrupted.
 */
#include <gtest/gtest.h>

#include "toolkit/animation/animation_controller.h"
#include "toolkit/testing/widget_tester.h"

namespace ui {
namespace {

// A controller on the tester's window, so frames and virtual time drive it.
struct ControllerTest : ::testing::Test {
  WidgetTester t;
  // Declared after the tester because it uses the tester's binding: members are built in order and
  // destroyed in reverse.
  AnimationController c{{.duration = 100ms, .vsync = &t.binding()}};
  std::vector<AnimationStatus> statuses;
  int notified = 0;
  void SetUp() override {
    c.addListener(this, [this] { ++notified; });
    c.addStatusListener(this, [this](AnimationStatus s) { statuses.push_back(s); });
  }
  void TearDown() override { c.dispose(); }
};

TEST_F(ControllerTest, ForwardSamplesLinearlyOverVirtualTime) {
  Future<void> done = c.forward();
  EXPECT_EQ(c.status(), AnimationStatus::forward);
  t.pump();  // the first frame starts the clock
  EXPECT_EQ(c.value(), 0);
  t.pump(25ms);
  EXPECT_NEAR(c.value(), 0.25, 1e-9);
  t.pump(50ms);
  EXPECT_NEAR(c.value(), 0.75, 1e-9);
  EXPECT_FALSE(done.isCompleted());
  t.pump(25ms);
  EXPECT_EQ(c.value(), 1);
  EXPECT_EQ(c.status(), AnimationStatus::completed);
  EXPECT_TRUE(done.isCompleted());
  EXPECT_FALSE(c.isAnimating());
  EXPECT_EQ(statuses, (std::vector{AnimationStatus::forward, AnimationStatus::completed}));
  // A lower bound, so additional notifications do not break the test.
  EXPECT_GE(notified, 4);
  // One more frame shows that a finished run no longer asks for frames.
  t.pump();
  EXPECT_FALSE(t.binding().hasScheduledFrame());
}

TEST_F(ControllerTest, AnimateToWithACurveSamplesTheCurve) {
  for (const Curve* curve : {&Curves::easeIn, &Curves::easeInOutCubic, &Curves::decelerate}) {
    // Returns to 0, so that the expected value is simply 0.8 times the curve: at 50ms that is 0.8
    // * transform(0.25).
    c.reset();
    (void)c.animateTo(0.8, 200ms, *curve);
    t.pump();
    for (int ms : {50, 100, 150}) {
      t.pump(50ms);
      EXPECT_NEAR(c.value(), 0.8 * curve->transform(ms / 200.0), 1e-9) << ms;
    }
    t.pump(50ms);
    EXPECT_EQ(c.value(), 0.8);
  }
}

TEST_F(ControllerTest, ReverseFromTheMiddleTakesItsShareOfTheReverseDuration) {
  c.reverseDuration = 400ms;
  c.setValue(0.5);
  Future<void> done = c.reverse();
  EXPECT_EQ(c.status(), AnimationStatus::reverse);
  t.pump();
  t.pump(100ms);
  // A full reverse takes 400ms, so 100ms covers a quarter of the range: 0.5 - 0.25 = 0.25.
  EXPECT_NEAR(c.value(), 0.25, 1e-9);
  t.pump(100ms);  // half of 400ms is all it takes from 0.5
  EXPECT_EQ(c.value(), 0);
  EXPECT_EQ(c.status(), AnimationStatus::dismissed);
  EXPECT_TRUE(done.isCompleted());
}

TEST_F(ControllerTest, StopLeavesTheValueAndTheFutureOpen) {
  Future<void> done = c.forward();
  t.pump();
  t.pump(40ms);
  c.stop();
  t.pump(100ms);
  EXPECT_NEAR(c.value(), 0.4, 1e-9);
  EXPECT_FALSE(c.isAnimating());
  EXPECT_FALSE(done.isCompleted());
  // A new run replaces the old one the same way.
  Future<void> second = c.forward();
  t.pump();
  Future<void> third = c.reverse();
  t.pump();
  // The reverse starts from 0.4 and needs about 40ms of the 100ms duration, so this pump is enough
  // to end it.
  t.pump(100ms);
  EXPECT_FALSE(second.isCompleted());
  EXPECT_TRUE(third.isCompleted());
}

TEST_F(ControllerTest, RepeatWrapsAndBouncesOverARange) {
  (void)c.repeat({.min = 0.2, .max = 0.6, .period = 100ms});
  t.pump();
  t.pump(50ms);
  // Half a period over 0.2..0.6 is 0.2 + 0.4 * 0.5 = 0.4; at 125ms the wrapped quarter gives 0.2 +
  // 0.4 * 0.25 = 0.3.
  EXPECT_NEAR(c.value(), 0.4, 1e-9);
  t.pump(75ms);  // a quarter into the second period
  EXPECT_NEAR(c.value(), 0.3, 1e-9);
  c.stop();
  c.reset();
  (void)c.repeat({.reverse = true});
  t.pump();
  t.pump(150ms);  // half way back
  EXPECT_NEAR(c.value(), 0.5, 1e-9);
  EXPECT_EQ(c.status(), AnimationStatus::reverse);
  // Now at 250ms, halfway through the third pass, which runs forward again; the value matches the
  // previous check and the status tells the two apart.
  t.pump(100ms);
  EXPECT_NEAR(c.value(), 0.5, 1e-9);
  EXPECT_EQ(c.status(), AnimationStatus::forward);
  EXPECT_TRUE(c.isAnimating());
}

TEST_F(ControllerTest, DisabledAnimationsJumpToTheEndAtOnce) {
  t.binding().setAnimationsDisabled(true);
  // No pump follows: the runs must complete inside the calls themselves.
  Future<void> done = c.forward();
  EXPECT_TRUE(done.isCompleted());
  EXPECT_EQ(c.value(), 1);
  EXPECT_EQ(c.status(), AnimationStatus::completed);
  EXPECT_TRUE(c.animateBack(0.3).isCompleted());
  EXPECT_EQ(c.value(), 0.3);
  // The status follows the direction of the run, so it is dismissed even though 0.3 is above the
  // lower bound.
  EXPECT_EQ(c.status(), AnimationStatus::dismissed);
  EXPECT_FALSE(c.isAnimating());
}

TEST_F(ControllerTest, ValueIsClampedAndBoundsSetTheStatus) {
  c.setValue(7);
  EXPECT_EQ(c.value(), 1);
  EXPECT_EQ(c.status(), AnimationStatus::completed);
  c.setValue(-1);
  EXPECT_EQ(c.status(), AnimationStatus::dismissed);
  AnimationController wide({.duration = 1s, .value = 50, .lowerBound = 0, .upperBound = 100, .vsync = &t.binding()});
  // An initial value between the bounds reports forward before a run has started.
  EXPECT_EQ(wide.status(), AnimationStatus::forward);
  (void)wide.forward();
  t.pump();
  t.pump(250ms);  // a full second spans 0..100, so half of it remains
  EXPECT_NEAR(wide.value(), 75, 1e-9);
}

TEST_F(ControllerTest, DisposeStopsTicksAndRefusesNewRuns) {
  (void)c.forward();
  t.pump();
  // TearDown disposes the controller again, so a second dispose() has to be accepted.
  c.dispose();
  // Counted after dispose(), so a notification sent by the call itself would not matter.
  int before = notified;
  t.pump(50ms);
  EXPECT_EQ(notified, before);
  EXPECT_THROW((void)c.forward(), StateError);
  AnimationController noVsync({.duration = 1s});
  EXPECT_THROW((void)noVsync.forward(), StateError);
  AnimationController noDuration({.vsync = &t.binding()});
  EXPECT_THROW((void)noDuration.forward(), StateError);
}

TEST(Ticker, ADestroyedTickerIsSkippedInTheFrameThatAlreadyTookItsCallback) {
  WidgetTester t;
  std::unique_ptr<Ticker> second;
  int secondTicks = 0;
  // The first ticker destroys the second while the frame's callbacks are running; the second must
  // then neither tick nor be touched.
  Ticker first(t.binding(), [&](Duration) { second.reset(); });
  second = std::make_unique<Ticker>(t.binding(), [&](Duration) { ++secondTicks; });
  first.start();
  second->start();
  t.pump();
  EXPECT_EQ(secondTicks, 0);
  first.stop();
}

TEST(Ticker, ReportsElapsedTimeFromItsFirstFrame) {
  WidgetTester t;
  std::vector<Duration> ticks;
  Ticker ticker(t.binding(), [&](Duration e) { ticks.push_back(e); });
  // Time before start() must not show up in the elapsed values.
  t.pump(1s);
  ticker.start();
  EXPECT_TRUE(t.binding().hasScheduledFrame());
  t.pump(10ms);
  t.pump(16ms);
  ticker.setMuted(true);
  t.pump(16ms);
  ticker.setMuted(false);
  t.pump(16ms);
  ticker.stop();
  t.pump(16ms);
  // The first frame reports 0ms whatever the pump's length. Muting suppresses the tick at 32ms but
  // time keeps running, so the next one reports 48ms; nothing arrives after stop().
  EXPECT_EQ(ticks, (std::vector<Duration>{0ms, 16ms, 48ms}));
  // The first start() is valid; the second throws because the ticker is already running.
  EXPECT_THROW((ticker.start(), ticker.start()), StateError);
}

}  // namespace
}  // namespace ui
