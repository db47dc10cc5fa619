/*
 * Covers futures and the coroutines built on them: completion, errors passing through co_await,
 * waits on the virtual clock, and what becomes of a coroutine whose loop goes away. A coroutine
 * runs at once up to its first co_await and resumes from the event loop, so tests call
 * runUntilIdle or advance between completing something and checking the outcome. A failure that
 * nobody observes goes to the loop's error handler, which the fixture records in errors.
 */
#include "toolkit/base/future.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/base/instance.h"

using namespace std::chrono_literals;

namespace ui {
namespace {

// The future is taken by value so that it lives in the coroutine frame; a reference could dangle
// once the caller has moved on.
Future<int> addLater(Future<int> a, int b) {
  int value = co_await a;
  co_return value + b;
}

Future<int> failing() {
  // Suspends once before throwing, so the failure arrives on a later turn of the loop and not
  // during the call.
  co_await Future<void>::value();
  throw std::runtime_error("boom");
}

Future<std::string> catchesFailure() {
  try {
    co_await failing();
    co_return "not reached";
  } catch (const std::runtime_error& e) {
    co_return std::string("caught ") + e.what();
  }
}

class FutureTest : public ::testing::Test {
protected:
  std::unique_ptr<EventLoop> loop = EventLoop::createVirtual();
  // Makes the loop current for the whole test, which co_await depends on. It is declared after the
  // loop so that it is destroyed before it.
  EventLoop::Scope scope{*loop};
  std::vector<std::string> errors;

  void SetUp() override {
    loop->setErrorHandler([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        errors.push_back(ex.what());
      }
    });
  }
};

TEST_F(FutureTest, AwaitsACompleterAndReturnsAValue) {
  Completer<int> c;
  Future<int> f = addLater(c.future(), 2);
  loop->runUntilIdle();
  EXPECT_FALSE(f.isCompleted());
  c.complete(40);
  loop->runUntilIdle();
  ASSERT_TRUE(f.isCompleted());
  EXPECT_EQ(f.get(), 42);
}

TEST_F(FutureTest, ExceptionsTravelThroughAwait) {
  Future<std::string> caught = catchesFailure();
  Future<int> raw = failing();
  loop->runUntilIdle();
  EXPECT_EQ(caught.get(), "caught boom");
  EXPECT_TRUE(raw.hasError());
  EXPECT_THROW(raw.get(), std::runtime_error);
}

TEST_F(FutureTest, CompletingTwiceIsAStateError) {
  Completer<int> c;
  c.complete(1);
  // The first result stands: later attempts throw, whether with a value or an error, and the
  // future still holds 1.
  EXPECT_THROW(c.complete(2), StateError);
  EXPECT_THROW(c.completeError(std::runtime_error("x")), StateError);
  EXPECT_EQ(c.future().get(), 1);
}

TEST_F(FutureTest, PendingFutureHasNoValue) {
  Completer<int> c;
  EXPECT_THROW(c.future().get(), StateError);
}

TEST_F(FutureTest, AwaitOfACompletedFutureStillYieldsATurn) {
  std::vector<std::string> log;
  // The log is a parameter, not a capture: parameters are copied into the coroutine frame, while
  // captures stay in the lambda object and die with it.
  auto body = [](std::vector<std::string>& log) -> Future<void> {
    log.push_back("before");
    co_await Future<int>::value(1);
    log.push_back("after");
  };
  Future<void> f = body(log);
  log.push_back("caller");
  loop->runUntilIdle();
  // Awaiting a finished future still suspends, so the caller goes on before the rest of the body.
  // Code can rely on this order whether or not the result was ready.
  EXPECT_EQ(log, (std::vector<std::string>{"before", "caller", "after"}));
  EXPECT_TRUE(f.isCompleted());
}

TEST_F(FutureTest, SeveralAwaitersOfOneFutureAllResume) {
  Completer<int> c;
  Future<int> a = addLater(c.future(), 1);
  Future<int> b = addLater(c.future(), 2);
  c.complete(10);
  loop->runUntilIdle();
  EXPECT_EQ(a.get(), 11);
  EXPECT_EQ(b.get(), 12);
}

TEST_F(FutureTest, DelayCompletesOnTheVirtualClock) {
  auto body = []() -> Future<Duration> {
    co_await delay(300s);
    // Read after resuming, so it records the moment the coroutine woke: 300s of virtual time, with
    // no real waiting.
    co_return EventLoop::require().now();
  };
  Future<Duration> f = body();
  loop->advance(299s);
  EXPECT_FALSE(f.isCompleted());
  loop->advance(1s);
  EXPECT_EQ(f.get(), Duration(300s));
}

TEST_F(FutureTest, UnawaitedFailureGoesToTheErrorHandler) {
  unawaited(failing());
  loop->runUntilIdle();
  EXPECT_EQ(errors, (std::vector<std::string>{"boom"}));
}

// A future destroyed with an unseen error must report it, and just once, although both the
// coroutine and the future have ended.
TEST_F(FutureTest, DroppedFailureIsReportedOnce) {
  { (void)failing(); }
  loop->runUntilIdle();
  EXPECT_EQ(errors, (std::vector<std::string>{"boom"}));
}

TEST_F(FutureTest, ObservedFailureIsNotReportedAgain) {
  Future<std::string> caught = catchesFailure();
  loop->runUntilIdle();
  EXPECT_TRUE(errors.empty());
}

TEST(FutureNoLoopTest, AwaitWithoutARunningLoopFailsTheCoroutine) {
  ASSERT_EQ(EventLoop::current(), nullptr);
  Completer<int> c;
  Future<int> f = addLater(c.future(), 1);
  // This test has no fixture and so no current loop. The co_await fails inside the coroutine, and
  // the call returns a future holding the error instead of throwing.
  ASSERT_TRUE(f.hasError());
  EXPECT_THROW(f.get(), StateError);
}

// Records that its coroutine frame was destroyed. It writes through the pointer, so the bool has
// to outlive the frame.
struct Flag {
  bool* destroyed;
  ~Flag() { *destroyed = true; }
};

TEST(FutureLifetimeTest, SuspendedCoroutineIsDestroyedWithItsLoop) {
  bool destroyed = false;
  Completer<int> never;
  Future<int> f;
  {
    Instance instance(std::make_shared<VirtualClock>());
    Instance::Scope scope(instance);
    auto body = [](Future<int> wait, bool* destroyed) -> Future<int> {
      Flag flag{destroyed};
      co_return co_await wait;
    };
    f = body(never.future(), &destroyed);
    instance.loop().runUntilIdle();
    // The coroutine is still suspended on a future that has not completed. Leaving this block
    // destroys the instance, which has to destroy the frame with it.
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
  // Completing later must not touch the dead frame or loop.
  never.complete(1);
  EXPECT_FALSE(f.isCompleted());
}

TEST(FutureInstanceTest, ResumesOnTheLoopAndInstanceThatSuspended) {
  Instance a(std::make_shared<VirtualClock>(), "a");
  Instance b(std::make_shared<VirtualClock>(), "b");
  Completer<int> c;
  std::string resumedIn;
  Future<void> f;
  {
    Instance::Scope scope(a);
    auto body = [](Future<int> wait, std::string* resumedIn) -> Future<void> {
      co_await wait;
      *resumedIn = Instance::require().name();
    };
    f = body(c.future(), &resumedIn);
  }
  // Completed from b's work: a's coroutine must wait for a's loop.
  b.loop().post([&] { c.complete(7); });
  b.loop().runUntilIdle();
  EXPECT_EQ(resumedIn, "");
  a.loop().runUntilIdle();
  // The scope on a ended long ago, so running a's loop must itself make a current.
  EXPECT_EQ(resumedIn, "a");
  EXPECT_TRUE(f.isCompleted());
}

}  // namespace
}  // namespace ui
