/*
 * Fixes what a notifier must do when its listeners change it in the middle of a round: removing,
 * adding, disposing, even destroying the notifier. Listeners are identified by a key address,
 * which is why the tests declare otherwise unused int variables. Subscriptions wrap the same
 * registration behind a handle that can be cancelled, and ValueNotifier adds a comparison before
 * it notifies.
 */
#include "toolkit/base/change_notifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

TEST(ChangeNotifierTest, DuplicatesAreCalledAndRemovalTakesTheFirst) {
  ChangeNotifier n;
  std::vector<std::string> log;
  int keyA, keyB;
  n.addListener(&keyA, [&] { log.push_back("a1"); });
  n.addListener(&keyB, [&] { log.push_back("b"); });
  n.addListener(&keyA, [&] { log.push_back("a2"); });
  n.notifyListeners();
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b", "a2"}));
  log.clear();
  // One key may hold several registrations, and a removal takes out just the oldest: a1 goes, a2
  // stays.
  n.removeListener(&keyA);
  n.notifyListeners();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a2"}));
}

TEST(ChangeNotifierTest, ChangesDuringARound) {
  ChangeNotifier n;
  std::vector<std::string> log;
  int first, second, added;
  n.addListener(&first, [&] {
    log.push_back("first");
    n.removeListener(&second);
    n.addListener(&added, [&] { log.push_back("added"); });
  });
  n.addListener(&second, [&] { log.push_back("second"); });
  n.notifyListeners();
  // The removed listener is skipped; the added one waits for the next round.
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
  log.clear();
  n.notifyListeners();
  // In this round the first listener registers added once more, but that second registration again
  // has to wait, so the log holds a single added.
  EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
}

TEST(ChangeNotifierTest, ListenerMayRemoveItself) {
  ChangeNotifier n;
  int calls = 0;
  int key;
  n.addListener(&key, [&] {
    ++calls;
    // The callback unregisters itself while it is running, so the notifier must not destroy the
    // function object it is still executing.
    n.removeListener(&key);
  });
  n.notifyListeners();
  n.notifyListeners();
  EXPECT_EQ(calls, 1);
}

TEST(ChangeNotifierTest, ListenerMayDestroyTheNotifier) {
  auto n = std::make_unique<ChangeNotifier>();
  bool laterCalled = false;
  int k1, k2;
  // Deletes the notifier from inside its own notifyListeners. After this callback returns, the
  // round must end without touching any member, and k2 is not called.
  n->addListener(&k1, [&] { n.reset(); });
  n->addListener(&k2, [&] { laterCalled = true; });
  n->notifyListeners();
  EXPECT_EQ(n, nullptr);
  EXPECT_FALSE(laterCalled);
}

TEST(ChangeNotifierTest, DisposeStopsNotification) {
  ChangeNotifier n;
  int calls = 0;
  int k1, k2;
  n.addListener(&k1, [&] {
    ++calls;
    n.dispose();
  });
  n.addListener(&k2, [&] { ++calls; });
  n.notifyListeners();
  // Notifying a disposed notifier does nothing rather than fail; the count stays at the one call
  // made before dispose.
  n.notifyListeners();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(n.hasListeners());
}

TEST(ChangeNotifierTest, SubscriptionUnsubscribesAndMayOutliveTheNotifier) {
  int calls = 0;
  Subscription outliving;
  {
    ChangeNotifier n;
    Subscription sub = n.listen([&] { ++calls; });
    n.notifyListeners();
    sub.cancel();
    n.notifyListeners();
    outliving = n.listen([&] { ++calls; });
  }
  // The notifier is already gone here, so cancelling must detect that and do nothing.
  outliving.cancel();
  EXPECT_EQ(calls, 1);
}

TEST(ValueNotifierTest, NotifiesOnlyOnChange) {
  ValueNotifier<std::string> v("a");
  int calls = 0;
  Subscription sub = v.listen([&] { ++calls; });
  // Setting an equal value is not a change, so no listener runs.
  v.setValue("a");
  EXPECT_EQ(calls, 0);
  v.setValue("b");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(v.value(), "b");
}

}  // namespace
}  // namespace ui
