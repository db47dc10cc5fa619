/*
 * Runs a WindowChannel against a fake host and checks both what the host receives and what the
 * caller's futures give. A send completes with the host's immediate reply, while a post stays open
 * until the host sends an event named "RE:" plus the request's name, whose "_to" picks the
 * request. Events such as /Window.OnResized go to the listeners and are echoed to the host. Each
 * side has its own message loop; where no future is awaited, the tests run the loops by hand
 * before they look at the result.
 */
#include "app/message/channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/tests/support/app_test.h"
#include "app/tests/support/fake_host.h"

namespace vellora {
namespace {

using ::testing::HasSubstr;

class ChannelTest : public testing::AppTest {
protected:
  // The channel talks through the module's end of the fake host, so what it sends turns up in the
  // host's received list.
  ChannelTest() : channel(app.host().moduleMessenger()) {}
  WindowChannel channel;
};

TEST_F(ChannelTest, SendNumbersRequestsAndReturnsTheImmediateReply) {
  app.host().on("/Window.GetDiagnostics", [](const ui::Json&) { return ui::Json::object({{"diagnostics", 1}}); });
  NativeMessage reply = app.await(channel.send(ui::Json::object({{"_name", "/Window.GetDiagnostics"}})));
  EXPECT_EQ(reply["diagnostics"], ui::Json(1));
  app.await(channel.send(ui::Json::object({{"_name", "/Window.Zoom"}, {"_id", 77}})));
  // A null id counts as none. The 77 before it did not move the counter, so the numbers on the
  // wire are 1, 77 and 2.
  app.await(channel.send(ui::Json::object({{"_name", "/Window.Zoom"}, {"_id", nullptr}})));
  ASSERT_EQ(app.host().received.size(), 3u);
  EXPECT_EQ(app.host().received[0]["_id"], ui::Json(1));
  EXPECT_EQ(app.host().received[1]["_id"], ui::Json(77));  // kept
  EXPECT_EQ(app.host().received[2]["_id"], ui::Json(2));
}

TEST_F(ChannelTest, RequestNumbersWrapToOne) {
  // This is 2^31 - 2, the last number given out before the counter starts again. It goes to 1 and
  // not to 0, since an answer addressed to 0 matches no request.
  channel.setNextRequestNumberForTesting(2147483646);
  app.await(channel.send(ui::Json::object({{"_name", "/A"}})));
  app.await(channel.send(ui::Json::object({{"_name", "/A"}})));
  EXPECT_EQ(app.host().received[0]["_id"], ui::Json(2147483646));
  EXPECT_EQ(app.host().received[1]["_id"], ui::Json(1));
}

TEST_F(ChannelTest, NoReplyGivesTheEmptyMessage) {
  app.host().ignore("/Window.Zoom");
  NativeMessage reply = app.await(channel.send(ui::Json::object({{"_name", "/Window.Zoom"}})));
  EXPECT_TRUE(reply.isEmpty());
}

TEST_F(ChannelTest, BadMapsFailBeforeSending) {
  // The call itself does not throw; the error sits in the returned future, which is complete at
  // once.
  auto noName = channel.send(ui::Json::object({{"x", 1}}));
  EXPECT_THROW(noName.get(), ui::JsonTypeError);
  // NaN has no form in JSON, so the message cannot be encoded.
  auto nan = channel.post(ui::Json::object({{"_name", "/X"}, {"v", NAN}}));
  EXPECT_THROW(nan.get(), ui::JsonTypeError);
  // Both loops run, so a message sent by mistake would have arrived by now.
  app.loop().runUntilIdle();
  app.host().loop().runUntilIdle();
  EXPECT_TRUE(app.host().received.empty());
}

TEST_F(ChannelTest, PostWaitsForItsAnswer) {
  auto answer = channel.post(ui::Json::object({{"_name", "/Thumb.Load"}}), {.handler = "thumb"});
  // The host has to take the message in before its id can be read for the answer.
  app.host().loop().runUntilIdle();
  ASSERT_EQ(app.host().received.size(), 1u);
  EXPECT_EQ(app.host().received[0]["_handler"], ui::Json("thumb"));
  const std::int64_t id = app.host().received[0]["_id"].asInt();
  app.host().sendEvent(ui::Json::object({{"_name", "RE:/Thumb.Load"}, {"_to", id}, {"seconds", 2}}));
  EXPECT_EQ(app.await(answer)["seconds"], ui::Json(2));
}

TEST_F(ChannelTest, PostAlwaysReplacesTheIdAndRoutesByType) {
  // A post needs a number of its own to match the answer, so 500 becomes 1, where send would have
  // kept it. The type route also wins over the handler: "_handler" is "annot", not "ignored".
  auto answer = channel.post(ui::Json::object({{"_name", "/Insert"}, {"_id", 500}}),
                             {.handler = "ignored", .type = ElementTypeRoute{"highlight", "annot"}});
  app.host().loop().runUntilIdle();
  const ui::Json& sent = app.host().received.at(0);
  EXPECT_EQ(sent["_id"], ui::Json(1));
  EXPECT_EQ(sent["_activeType"], ui::Json("highlight"));
  EXPECT_EQ(sent["_handler"], ui::Json("annot"));
}

// The three posts get the ids 1, 2 and 3. A "_to" of 0, the text "2" and a missing "_to" match
// nothing; the number 2 completes the second. A negative "_to" completes what still waits under
// that name, so the first ends and /Other stays open.
TEST_F(ChannelTest, AnswersMatchByToPositiveZeroAndNegative) {
  auto first = channel.post(ui::Json::object({{"_name", "/Task.Start"}}));
  auto second = channel.post(ui::Json::object({{"_name", "/Task.Start"}}));
  auto other = channel.post(ui::Json::object({{"_name", "/Other"}}));
  app.host().loop().runUntilIdle();
  app.host().sendEvent(ui::Json::object({{"_name", "RE:/Task.Start"}, {"_to", 0}}));
  app.host().sendEvent(ui::Json::object({{"_name", "RE:/Task.Start"}, {"_to", "2"}}));
  app.host().sendEvent(ui::Json::object({{"_name", "RE:/Task.Start"}}));
  app.host().sendEvent(ui::Json::object({{"_name", "RE:/Task.Start"}, {"_to", 2}, {"n", "two"}}));
  app.await(second);
  EXPECT_FALSE(first.isCompleted());
  EXPECT_EQ(second.get()["n"], ui::Json("two"));
  app.host().sendEvent(ui::Json::object({{"_name", "RE:/Task.Start"}, {"_to", -1}, {"n", "all"}}));
  app.await(first);
  EXPECT_EQ(first.get()["n"], ui::Json("all"));
  EXPECT_FALSE(other.isCompleted());
}

TEST_F(ChannelTest, AFailedAnswerIsAnErrorLineUnlessTurnedOffAndNeverACrashReport) {
  const auto failedLines = [] {
    const auto lines = Logger::recentLines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("********* FAILED *********\n") != std::string::npos; });
  };
  auto reported = channel.post(ui::Json::object({{"_name", "/A"}}));
  // Turning the report off silences the log line only; the caller still gets the failed answer.
  auto quiet = channel.post(ui::Json::object({{"_name", "/B"}}), {.reportFailure = false});
  app.host().loop().runUntilIdle();
  app.host().sendEvent(ui::Json::object({{"_name", "RE:/A"}, {"_to", 1}, {"_success", false}, {"_error", "refused"}}));
  app.host().sendEvent(ui::Json::object({{"_name", "RE:/B"}, {"_to", 2}, {"_success", false}}));
  // A refusal arrives as a normal message whose success is false, not as an exception, so callers
  // have to check it.
  EXPECT_FALSE(app.await(reported).success());
  EXPECT_FALSE(app.await(quiet).success());
  ASSERT_EQ(failedLines(), 1);
  const auto lines = Logger::recentLines();
  const auto line = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("FAILED") != std::string::npos; });
  EXPECT_THAT(*line, HasSubstr("ERROR"));
  EXPECT_THAT(*line, HasSubstr("refused"));

  // Many refusals stay log lines.
  for (int i = 0; i < 20; ++i) {
    auto refused = channel.post(ui::Json::object({{"_name", "/Update"}}));
    app.host().loop().runUntilIdle();
    // A negative "_to" answers the request without the test knowing its number.
    app.host().sendEvent(ui::Json::object({{"_name", "RE:/Update"}, {"_to", -1}, {"_success", false}}));
    app.await(refused);
  }
  // One line from the first part and 20 from the loop.
  EXPECT_EQ(failedLines(), 21);
  EXPECT_TRUE(app.crashes().events.empty());
}

TEST_F(ChannelTest, AnAnswerWithNobodyWaitingIsLost) {
  app.host().sendEvent(ui::Json::object({{"_name", "RE:/Late"}, {"_to", 9}}));
  app.host().loop().runUntilIdle();
  app.loop().runUntilIdle();
  auto later = channel.post(ui::Json::object({{"_name", "/Late"}}));
  app.host().loop().runUntilIdle();
  app.loop().runUntilIdle();
  // An earlier answer is not used for this post, so it stays open after both loops have run.
  EXPECT_FALSE(later.isCompleted());
}

TEST_F(ChannelTest, EventsReachListenersInRoundsAndAreEchoed) {
  std::vector<std::string> calls;
  int keyA = 0, keyB = 0;
  channel.addListener(&keyA, [&](const NativeMessage& m) {
    calls.push_back("A:" + m.name());
    channel.removeListener(&keyB);  // still called in this round
    // A listener added during a round is not called for the event being delivered, so "late" must
    // not appear.
    channel.addListener(&keyA, [&](const NativeMessage&) { calls.push_back("late"); });
  });
  channel.addListener(&keyB, [&](const NativeMessage& m) { calls.push_back("B:" + m.name()); });
  app.host().sendEvent(ui::Json::object({{"_name", "/Window.OnResized"}, {"maximized", true}}));
  app.host().loop().runUntilIdle();
  app.loop().runUntilIdle();
  // The echo travels back to the host, so the host's loop has to run again after the module's.
  app.host().loop().runUntilIdle();
  EXPECT_THAT(calls, ::testing::ElementsAre("A:/Window.OnResized", "B:/Window.OnResized"));
  ASSERT_EQ(app.host().replies.size(), 1u);
  EXPECT_EQ(app.host().replies[0]["maximized"], ui::Json(true));
}

TEST_F(ChannelTest, UnreadableEventsGetAFailureReplyAndReachNoListener) {
  std::vector<std::string> heard;
  int key = 0;
  channel.addListener(&key, [&](const NativeMessage& m) { heard.push_back(m.name()); });
  // The brackets balance, so this is well-formed JSON; it is the nesting of 100,000 levels that
  // makes it unreadable.
  const std::string deep = R"({"_name":"/Window.OnResized","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // The second text holds the byte 0xff, which UTF-8 does not allow, and the third is valid JSON
  // but not an object.
  for (const std::string& text : {deep, std::string("{\"_name\":\"/A\",\"a\":\"\xff\"}"), std::string("[1]")}) {
    app.host().sendBytes(ui::toBytes(text));
  }
  // A good event after the three bad ones shows that the channel goes on working.
  app.host().sendEvent(ui::Json::object({{"_name", "/Window.OnResized"}}));
  app.host().loop().runUntilIdle();
  app.loop().runUntilIdle();
  app.host().loop().runUntilIdle();
  EXPECT_THAT(heard, ::testing::ElementsAre("/Window.OnResized"));
  ASSERT_EQ(app.host().replies.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(app.host().replies[i]["_success"], ui::Json(false)) << i;
  EXPECT_EQ(app.host().replies[3]["_name"], ui::Json("/Window.OnResized"));
  // Unlike a failed answer, each unreadable event is reported as a crash event.
  EXPECT_EQ(app.crashes().events.size(), 3u);
}

TEST_F(ChannelTest, CloseEndsWaitingRequestsAndDropsLaterSends) {
  auto waiting = channel.post(ui::Json::object({{"_name", "/Task.Start"}}));
  // The channel counts as closed as soon as close is called, before its future completes, so the
  // send below is already dropped.
  auto closing = channel.close();
  EXPECT_TRUE(channel.isClosed());
  NativeMessage dropped = app.await(channel.send(ui::Json::object({{"_name", "/Window.Zoom"}})));
  EXPECT_TRUE(dropped.isEmpty());
  EXPECT_THAT(Logger::recentLines().back(), HasSubstr("Channel[[window]] is closed! DROP: "));
  app.await(closing);
  // A request still waiting at close ends with the empty message, so its caller is not left
  // hanging.
  EXPECT_TRUE(app.await(waiting).isEmpty());
  EXPECT_EQ(app.host().requestsNamed("/Close").size(), 1u);
  EXPECT_TRUE(app.host().requestsNamed("/Window.Zoom").empty());
  // The handler is gone from the messenger, so later host messages no longer reach this channel.
  EXPECT_FALSE(app.host().moduleMessenger().hasMessageHandler("//window"));
}

TEST_F(ChannelTest, SendTimeOfViewChanges) {
  EXPECT_FALSE(channel.getSendTime());
  // The loop's clock starts at zero, so the time noted for the view change is exactly these five
  // seconds.
  app.loop().advance(std::chrono::seconds(5));
  app.await(channel.send(ui::Json::object({{"_name", "/DidChangeView"}})));
  ASSERT_TRUE(channel.getSendTime());
  EXPECT_EQ(*channel.getSendTime(), std::chrono::seconds(5));
}

}  // namespace
}  // namespace vellora
