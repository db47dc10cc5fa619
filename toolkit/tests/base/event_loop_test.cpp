/*
 * Describes the scheduling contract of the event loop: the order of microtasks, tasks and timers,
 * error reporting, posting from other threads, and when a loop counts as current. Nearly all tests
 * use a virtual clock, so time moves only through advance and the results do not depend on the
 * speed of the machine. Work runs inside runUntilIdle or advance, on the thread that calls them;
 * merely queueing it runs nothing.
 */
#include "toolkit/base/event_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/base/errors.h"

using namespace std::chrono_literals;

namespace ui {
namespace {

TEST(EventLoopTest, TasksMicrotasksAndTimersRunInOrder) {
  auto loop = EventLoop::createVirtual();
  std::vector<std::string> log;
  loop->addTimer(0ms, [&] { log.push_back("timer0"); });
  loop->post([&] {
    log.push_back("task1");
    loop->scheduleMicrotask([&] { log.push_back("micro-of-task1"); });
    loop->post([&] { log.push_back("task3"); });
  });
  loop->post([&] { log.push_back("task2"); });
  loop->scheduleMicrotask([&] { log.push_back("micro0"); });
  loop->runUntilIdle();
  // Microtasks are drained before the first task and again after each one, so micro-of-task1
  // precedes task2. The due timer runs after the tasks already queued but before task3, which was
  // posted while they were running.
  EXPECT_EQ(log, (std::vector<std::string>{"micro0", "task1", "micro-of-task1", "task2", "timer0", "task3"}));
}

TEST(EventLoopTest, TimersFireByDueTimeThenBySetOrder) {
  auto loop = EventLoop::createVirtual();
  std::vector<std::string> log;
  // Dividing the count by 1000 turns the loop's microseconds into milliseconds for the log.
  loop->addTimer(300ms, [&] { log.push_back("c@" + std::to_string(loop->now().count() / 1000)); });
  loop->addTimer(100ms, [&] { log.push_back("a@" + std::to_string(loop->now().count() / 1000)); });
  loop->addTimer(100ms, [&] { log.push_back("b@" + std::to_string(loop->now().count() / 1000)); });
  loop->advance(99ms);
  EXPECT_TRUE(log.empty());
  loop->advance(101ms);
  // The clock now stands at 200ms, yet both timers saw 100: advance stops the clock at each due
  // time before it runs the callback. Equal due times keep the order in which they were set.
  EXPECT_EQ(log, (std::vector<std::string>{"a@100", "b@100"}));
  loop->advance(150ms);
  EXPECT_EQ(log.back(), "c@300");
  EXPECT_EQ(loop->now(), 350ms);
}

TEST(EventLoopTest, PeriodicTimerTicksUntilCancelled) {
  auto loop = EventLoop::createVirtual();
  int ticks = 0;
  TimerId id = loop->addTimer(100ms, [&] { ++ticks; }, 100ms);
  loop->advance(350ms);
  // The last argument is the repeat period, so ticks fall at 100, 200 and 300ms. The next would
  // come at 400, past the 350 reached here.
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(loop->isTimerActive(id));
  loop->cancelTimer(id);
  EXPECT_FALSE(loop->isTimerActive(id));
  loop->advance(1000ms);
  EXPECT_EQ(ticks, 3);
}

TEST(EventLoopTest, TimerCancelledByEarlierTimerDoesNotFire) {
  auto loop = EventLoop::createVirtual();
  bool fired = false;
  TimerId later = loop->addTimer(20ms, [&] { fired = true; });
  // The cancelled timer is already queued and falls inside the same advance, so the loop must not
  // work from a list of due timers fixed beforehand.
  loop->addTimer(10ms, [&] { loop->cancelTimer(later); });
  loop->advance(50ms);
  EXPECT_FALSE(fired);
}

TEST(EventLoopTest, ZeroDelayTimerChainDoesNotStarveTasks) {
  auto loop = EventLoop::createVirtual();
  int timerRuns = 0;
  bool taskRan = false;
  std::function<void()> again = [&] {
    // The chain ends after 50 runs, or runUntilIdle would not return. The lambda refers to itself
    // by reference, so the variable must stay alive until the last timer has run.
    if (++timerRuns < 50) loop->addTimer(0ms, again);
  };
  loop->addTimer(0ms, again);
  loop->post([&] { loop->post([&] { taskRan = true; }); });
  loop->runUntilIdle();
  EXPECT_TRUE(taskRan);
  EXPECT_EQ(timerRuns, 50);
}

TEST(EventLoopTest, FailingTaskIsReportedAndLoopGoesOn) {
  auto loop = EventLoop::createVirtual();
  std::vector<std::string> errors;
  loop->setErrorHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      errors.push_back(ex.what());
    }
  });
  bool after = false;
  loop->post([] { throw std::runtime_error("task failed"); });
  loop->addTimer(5ms, [] { throw std::runtime_error("timer failed"); });
  loop->post([&] { after = true; });
  // The first failure must not stop the task queued behind it or the later timer. Errors reach the
  // handler in the order they were thrown.
  loop->advance(10ms);
  EXPECT_TRUE(after);
  EXPECT_EQ(errors, (std::vector<std::string>{"task failed", "timer failed"}));
}

TEST(EventLoopTest, AdvanceNeedsVirtualClock) {
  EventLoop loop;  // real clock
  EXPECT_THROW(loop.advance(1ms), StateError);
}

TEST(EventLoopTest, WorkFromAnotherThreadRunsOnTheLoop) {
  auto loop = EventLoop::createVirtual();
  std::thread::id ranOn;
  std::thread worker([&] { loop->postFromAnyThread([&] { ranOn = std::this_thread::get_id(); }); });
  // Joining first guarantees that the post has happened before the pending work is checked. The
  // task then runs on the test's thread, not the worker's.
  worker.join();
  EXPECT_TRUE(loop->hasPendingWork());
  loop->runUntilIdle();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(EventLoopTest, CurrentIsSetOnlyWhileTheLoopRuns) {
  auto loop = EventLoop::createVirtual();
  EventLoop* seen = nullptr;
  loop->post([&] { seen = EventLoop::current(); });
  // Creating a loop does not make it current; running it does, and the earlier state comes back
  // afterwards.
  EXPECT_EQ(EventLoop::current(), nullptr);
  loop->runUntilIdle();
  EXPECT_EQ(seen, loop.get());
  EXPECT_EQ(EventLoop::current(), nullptr);
  EXPECT_THROW(EventLoop::require(), StateError);
}

}  // namespace
}  // namespace ui
