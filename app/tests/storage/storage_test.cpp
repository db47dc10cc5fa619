/*
 * Checks a storage dictionary against the fake host: how it loads, how reads fall back and which
 * writes count as changes. A load asks with /Config.Load and lays the reply over the defaults; a
 * write that changes something notifies listeners and sends one /Config.Update, which the host
 * applies to its own config. The last test needs no host and runs a load-once object whose load
 * fails on a timer.
 */
#include "app/storage/storage.h"

#include <gtest/gtest.h>

#include "app/tests/support/window_channel_fixture.h"

namespace vellora {
namespace {

class StorageTest : public testing::WindowChannelTest {
protected:
  // Counts only what the host has already received, so a test that expects writes must pump before
  // calling it.
  std::size_t updates() { return app.host().requestsNamed("/Config.Update").size(); }
  std::size_t loads() { return app.host().requestsNamed("/Config.Load").size(); }
};

TEST_F(StorageTest, GivenValuesMeanLoadedAndNothingIsAsked) {
  Storage storage("prefs", {.values = ui::Json::object({{"a", 1}})});
  // False means there was nothing to wait for; a call that starts or joins a load gives true.
  EXPECT_FALSE(app.await(storage.ensureLoaded()));
  EXPECT_EQ(loads(), 0u);
  EXPECT_EQ(storage.get<std::int64_t>("a", 0), 1);
}

TEST_F(StorageTest, OverlappingLoadsAskOnceAndStoredValuesOverrideDefaults) {
  app.host().config["traces"] = ui::Json::object({{"a", 2}, {"b", "x"}});
  Storage storage("traces", {.defaults = ui::Json::object({{"a", 1}, {"c", true}})});
  int notified = 0;
  auto sub = storage.listen([&] { ++notified; });
  auto first = storage.ensureLoaded();
  auto second = storage.ensureLoaded();
  // The state changes inside the call, before any loop runs, which is what lets the second call
  // join the first load.
  EXPECT_EQ(storage.state(), LoadState::loading);
  EXPECT_TRUE(app.await(first));
  EXPECT_TRUE(app.await(second));
  EXPECT_EQ(loads(), 1u);
  EXPECT_EQ(notified, 1);
  // The stored 2 replaces the default 1 for a, c keeps its default, and b comes from the host
  // alone.
  EXPECT_EQ(storage.values(), ui::Json::object({{"a", 2}, {"c", true}, {"b", "x"}}));
  EXPECT_FALSE(app.await(storage.ensureLoaded()));
}

TEST_F(StorageTest, AReplyWithoutValuesKeepsTheDefaults) {
  app.host().on("/Config.Load", [](const ui::Json&) { return ui::Json::object({{"_error", "unhandled"}}); });
  Storage storage("telemetry", {.defaults = ui::Json::object({{"a", 1}})});
  // An error reply still ends the load as loaded, so it is not retried.
  EXPECT_TRUE(app.await(storage.ensureLoaded()));
  EXPECT_EQ(storage.state(), LoadState::loaded);
  EXPECT_EQ(storage.values(), ui::Json::object({{"a", 1}}));
}

TEST_F(StorageTest, WritesSendOneUpdateEachInOrder) {
  Storage storage("feedback", {.values = ui::Json::object({{"same", 1}})});
  int notified = 0;
  auto sub = storage.listen([&] { ++notified; });
  storage.set("same", 1.0);  // equal by value
  // Null stands for absence in a write, so setting it on a missing key changes nothing, just like
  // removing that key.
  storage.set("absent", nullptr);
  storage.remove("absent");
  storage.set("same", 1.0);
  EXPECT_FALSE(storage.contains("other"));
  app.pump();
  EXPECT_EQ(updates(), 0u);
  EXPECT_EQ(notified, 0);
  storage.set("k", "v");
  storage.set("list", ui::Json::array({1}));
  storage.set("list", ui::Json::array({1}));  // a new list always counts as a change
  storage.set("k", nullptr);
  app.pump();
  auto sent = app.host().requestsNamed("/Config.Update");
  // One each for k, the two lists and the null. Nothing is merged, although k ends up where it
  // began.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0]["key"], ui::Json("k"));
  EXPECT_EQ(sent[0]["value"], ui::Json("v"));
  EXPECT_EQ(sent[3]["key"], ui::Json("k"));
  EXPECT_TRUE(sent[3]["value"].isNull());
  // The null has to travel as an explicit value: the host erases k on seeing it, which leaves only
  // the list in its config.
  EXPECT_TRUE(sent[3].contains("value"));
  EXPECT_EQ(notified, 4);
  EXPECT_EQ(app.host().config["feedback"], ui::Json::object({{"list", ui::Json::array({1})}}));
}

TEST_F(StorageTest, ReadsOfAbsentAndNullKeys) {
  Storage storage("s", {.values = ui::Json::object({{"n", nullptr}, {"t", "x"}})});
  EXPECT_TRUE(storage["missing"].isNull());
  EXPECT_TRUE(storage.contains("n"));
  EXPECT_FALSE(storage.contains("missing"));
  // A string read as a bool gives the caller's default and does not throw; below, a stored null
  // does the same although contains says the key is there.
  EXPECT_EQ(storage.get<bool>("t", true), true);
  EXPECT_EQ(storage.get<std::string>("n", "d"), "d");
  EXPECT_EQ(storage.get<double>("missing", 2.5), 2.5);
}

TEST_F(StorageTest, KeyDidChangeResendsAValueChangedInPlace) {
  Storage storage("signatures", {.values = ui::Json::object({{"list", ui::Json::array()}})});
  // No set call compares values here: the current list is sent even though it looks unchanged.
  storage.keyDidChange("list");
  app.pump();
  ASSERT_EQ(updates(), 1u);
  EXPECT_EQ(app.host().requestsNamed("/Config.Update")[0]["value"], ui::Json::array());
}

TEST_F(StorageTest, AWriteDuringTheLoadIsNotLost) {
  app.host().config["searchHistory"] = ui::Json::object({{"q", "old"}, {"other", 1}});
  Storage storage("searchHistory");
  auto loading = storage.ensureLoaded();
  // Written after the load was asked for but before its reply is taken in. The reply's "old" must
  // not replace it, while keys that were not written, such as other, are still filled in.
  storage.set("q", "new");
  app.await(loading);
  EXPECT_EQ(storage["q"], ui::Json("new"));
  EXPECT_EQ(storage["other"], ui::Json(1));
  EXPECT_EQ(app.host().config["searchHistory"]["q"], ui::Json("new"));
}

// Waits 10 ms before it fails or succeeds, which leaves time for a second caller to join the same
// attempt.
class FailingLoad : public LoadOnce {
public:
  int attempts = 0;
  bool fail = true;

protected:
  ui::Future<void> loadImpl() override { return run(this); }

private:
  static ui::Future<void> run(FailingLoad* self) {
    ++self->attempts;
    co_await ui::delay(std::chrono::milliseconds(10));
    // Read after the wait, so the flag's value at that moment decides the outcome.
    if (self->fail) throw std::runtime_error("host went away");
  }
};

TEST_F(StorageTest, AFailedLoadReachesEveryWaiterAndCanBeRetried) {
  FailingLoad object;
  auto first = object.ensureLoaded();
  auto second = object.ensureLoaded();
  app.loop().advance(std::chrono::milliseconds(10));
  app.pump();
  ASSERT_TRUE(first.isCompleted());
  ASSERT_TRUE(second.isCompleted());
  EXPECT_THROW(first.get(), std::runtime_error);
  EXPECT_THROW(second.get(), std::runtime_error);
  // Back to none, not loaded, so the next call starts a fresh load. The two attempts are the
  // shared failure and this retry.
  EXPECT_EQ(object.state(), LoadState::none);
  object.fail = false;
  EXPECT_TRUE(app.await(object.ensureLoaded()));
  EXPECT_EQ(object.attempts, 2);
  EXPECT_EQ(object.state(), LoadState::loaded);
}

}  // namespace
}  // namespace vellora
