/*
 * Checks how a stream hands events to listeners and to waiters made with next. By default add only
 * queues an event and the loop delivers it later, so the tests run the loop before looking at
 * results; a sync stream delivers inside add. Closing or destroying a stream completes its waiters
 * with nullopt, so nothing is left waiting for an event that cannot come.
 */
#include "toolkit/base/stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

class StreamTest : public ::testing::Test {
protected:
  std::unique_ptr<EventLoop> loop = EventLoop::createVirtual();
  // Coroutines and queued delivery use the current loop. The scope comes after the loop so that it
  // is destroyed first.
  EventLoop::Scope scope{*loop};
};

// Takes the stream by reference, so the caller must keep it alive until the future completes.
Future<std::optional<int>> nextAfterSending(Stream<int>& s, int value) {
  // The waiter exists before this coroutine suspends, so the event cannot slip past it.
  auto next = s.next();
  s.add(value);
  co_return co_await next;
}

TEST_F(StreamTest, WaiterMadeBeforeSuspendingSeesTheEvent) {
  Stream<int> s;
  Future<std::optional<int>> f = nextAfterSending(s, 5);
  loop->runUntilIdle();
  EXPECT_EQ(f.get(), std::optional<int>(5));
}

TEST_F(StreamTest, ListenersPresentAtAddReceiveEventsInOrder) {
  Stream<int> s;
  std::vector<int> early, late;
  Subscription a = s.listen([&](const int& v) { early.push_back(v); });
  s.add(1);
  Subscription b = s.listen([&](const int& v) { late.push_back(v); });
  s.add(2);
  loop->runUntilIdle();
  EXPECT_EQ(early, (std::vector<int>{1, 2}));
  // Both events are delivered after b subscribed, yet b misses the 1: the recipients are settled
  // when add is called, not at delivery.
  EXPECT_EQ(late, (std::vector<int>{2}));
}

TEST_F(StreamTest, CancelledSubscriptionReceivesNothingMore) {
  Stream<int> s;
  std::vector<int> got;
  Subscription sub = s.listen([&](const int& v) { got.push_back(v); });
  s.add(1);
  loop->runUntilIdle();
  sub.cancel();
  s.add(2);
  { Subscription scoped = s.listen([&](const int& v) { got.push_back(v * 10); }); }
  s.add(3);
  loop->runUntilIdle();
  EXPECT_EQ(got, (std::vector<int>{1}));
  EXPECT_FALSE(s.hasListener());
}

TEST_F(StreamTest, ListenerRemovedByAnEarlierOneIsSkipped) {
  Stream<int> s;
  std::vector<std::string> log;
  // Declared before the first listener so that its lambda can capture the handle, which is filled
  // in afterwards.
  Subscription second;
  Subscription first = s.listen([&](const int&) {
    log.push_back("first");
    // Both listeners were present when the event was added, so a cancellation must also be checked
    // at the moment of delivery.
    second.cancel();
  });
  second = s.listen([&](const int&) { log.push_back("second"); });
  s.add(1);
  loop->runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST_F(StreamTest, CloseEndsWaitersAndListeners) {
  Stream<int> s;
  bool done = false;
  Subscription sub = s.listen([](const int&) {}, [&] { done = true; });
  Future<std::optional<int>> waiter = s.next();
  s.close();
  loop->runUntilIdle();
  EXPECT_TRUE(done);
  EXPECT_EQ(waiter.get(), std::nullopt);
  EXPECT_THROW(s.add(1), StateError);
  // After close, next returns a future that is already complete, so it can be read without running
  // the loop.
  EXPECT_EQ(s.next().get(), std::nullopt);
}

TEST_F(StreamTest, EventsAddedBeforeCloseAreStillDelivered) {
  Stream<int> s;
  std::vector<int> got;
  Subscription sub = s.listen([&](const int& v) { got.push_back(v); });
  s.add(1);
  s.add(2);
  // Closing lets the events queued ahead of it through and only ends what comes after.
  s.close();
  loop->runUntilIdle();
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
}

TEST_F(StreamTest, DestroyedStreamEndsItsWaiters) {
  Future<std::optional<int>> waiter;
  {
    Stream<int> s;
    waiter = s.next();
  }
  // The stream died before the loop ran, so the waiter's completion must not depend on the stream
  // object.
  loop->runUntilIdle();
  EXPECT_EQ(waiter.get(), std::nullopt);
}

TEST_F(StreamTest, SubscriptionMayOutliveTheStream) {
  Subscription sub;
  {
    Stream<int> s;
    sub = s.listen([](const int&) {});
  }
  sub.cancel();  // must not touch the dead stream
  SUCCEED();
}

TEST_F(StreamTest, SyncStreamDeliversInsideAdd) {
  Stream<std::string> s(/*sync=*/true);
  std::string got;
  Subscription sub = s.listen([&](const std::string& v) { got = v; });
  s.add("now");
  // The loop has not been run, so the value can only have arrived during add itself.
  EXPECT_EQ(got, "now");
}

}  // namespace
}  // namespace ui
