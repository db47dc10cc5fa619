/*
 * Checks that instances sharing a thread stay apart, each with its own loop, clock and module
 * data. Code finds its instance through Instance::require, which works while that instance's loop
 * is running or a Scope is open. The last test fixes the order of teardown: suspended coroutines
 * go first, then the data they may still use.
 */
#include "toolkit/base/instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "toolkit/base/future.h"

using namespace std::chrono_literals;

namespace ui {
namespace {

// What a module would keep per instance.
struct Counter : InstanceData {
  int count = 0;
  std::vector<std::string>* teardown = nullptr;
  ~Counter() override {
    if (teardown) teardown->push_back("data");
  }
};

// Counts in whichever instance is current, so the same call changes a different Counter depending
// on the loop it runs from.
int bump() { return ++Instance::require().data<Counter>().count; }

TEST(InstanceTest, TwoInstancesOnOneThreadShareNothing) {
  Instance a(std::make_shared<VirtualClock>(), "a");
  Instance b(std::make_shared<VirtualClock>(), "b");
  a.setData(std::make_unique<Counter>());
  b.setData(std::make_unique<Counter>());

  std::vector<std::string> seen;
  a.loop().post([&] { seen.push_back(Instance::require().name() + std::to_string(bump())); });
  a.loop().addTimer(10ms, [&] { seen.push_back(Instance::require().name() + std::to_string(bump())); });
  b.loop().post([&] { seen.push_back(Instance::require().name() + std::to_string(bump())); });

  b.loop().advance(20ms);  // only b's work runs
  EXPECT_EQ(seen, (std::vector<std::string>{"b1"}));
  a.loop().advance(20ms);
  // Advancing b left a's clock and queue alone. Now a runs its task and then its 10ms timer, and
  // its own count goes from 1 to 2.
  EXPECT_EQ(seen, (std::vector<std::string>{"b1", "a1", "a2"}));
  EXPECT_EQ(a.data<Counter>().count, 2);
  EXPECT_EQ(b.data<Counter>().count, 1);
  EXPECT_EQ(Instance::current(), nullptr);
}

TEST(InstanceTest, DataOfAnotherTypeIsRefused) {
  Instance a(std::make_shared<VirtualClock>());
  // An instance without the requested data throws instead of handing back an empty Counter.
  EXPECT_THROW(a.data<Counter>(), StateError);
  EXPECT_THROW(Instance::require(), StateError);
}

TEST(InstanceTest, SuspendedWorkEndsBeforeTheDataGoes) {
  std::vector<std::string> teardown;
  Completer<void> never;
  {
    Instance a(std::make_shared<VirtualClock>());
    auto counter = std::make_unique<Counter>();
    counter->teardown = &teardown;
    a.setData(std::move(counter));
    struct Guard {
      std::vector<std::string>* log;
      ~Guard() {
        // Still able to reach its instance's data while being torn down.
        log->push_back("coroutine:" + std::to_string(Instance::require().data<Counter>().count));
      }
    };
    Instance::Scope scope(a);
    auto body = [](Future<void> wait, std::vector<std::string>* log) -> Future<void> {
      Guard guard{log};
      // This future does not complete, so the guard's destructor runs only when the instance
      // destroys the suspended frame. By then the Scope, declared after the instance, is already
      // gone, so teardown itself must make the instance current for require to succeed.
      co_await wait;
    };
    unawaited(body(never.future(), &teardown));
  }
  EXPECT_EQ(teardown, (std::vector<std::string>{"coroutine:0", "data"}));
}

}  // namespace
}  // namespace ui
