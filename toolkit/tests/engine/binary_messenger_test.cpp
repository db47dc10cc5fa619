/*
 * Checks how messages pass between a host loop and a module instance's loop through a
 * BinaryMessengerPair. A send posts the message to the other side's loop, the handler there
 * answers through a BinaryReply, and the answer travels back to the sender's loop, so nothing is
 * seen until the loops are pumped. A message that gets no answer yields nullopt, which is kept
 * distinct from empty Bytes. The last tests destroy the pair, the instance or a loop with messages
 * under way and expect the sender to hear exactly once all the same.
 */
#include "toolkit/engine/binary_messenger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "toolkit/base/instance.h"

using namespace std::chrono_literals;

namespace ui {
namespace {

// Wrapped in an optional so that literals compare directly with recorded replies, which may be
// nullopt.
std::optional<Bytes> text(std::string_view t) { return toBytes(t); }

class BinaryMessengerTest : public ::testing::Test {
protected:
  // The single | makes both loops take a turn in each round; with || the module's loop would wait
  // for as long as the host's had work. Both host and instance must still exist.
  void pump() {
    // Both sides until neither has anything left: a round trip takes several turns.
    while (host->runUntilIdle() | instance->loop().runUntilIdle()) {
    }
  }

  // Sends from the module side and records the reply.
  void sendFromModule(const std::string& channel, std::optional<Bytes> message) {
    // Both vectors grow together, so the same index in each belongs to the same reply. The
    // callback captures this, so the fixture must outlive any pending reply.
    pair->module().send(channel, std::move(message), [this](std::optional<Bytes> reply) {
      replies.push_back(std::move(reply));
      replyInstances.push_back(Instance::current());
    });
  }

  // Time on this loop moves only through advance, so a timer of 5 s costs no real waiting.
  std::unique_ptr<EventLoop> host = EventLoop::createVirtual();
  std::unique_ptr<Instance> instance = std::make_unique<Instance>(std::make_shared<VirtualClock>(), "window 1");
  // Declared after both loops because it is built from references to them, and so it is destroyed
  // before them.
  std::unique_ptr<BinaryMessengerPair> pair = std::make_unique<BinaryMessengerPair>(*host, instance->loop());
  std::vector<std::optional<Bytes>> replies;
  std::vector<Instance*> replyInstances;
};

TEST_F(BinaryMessengerTest, HandlerRunsOnItsOwnLoopAndItsReplyReachesTheSender) {
  std::vector<std::string> received;
  EventLoop* handlerLoop = nullptr;
  pair->host().setMessageHandler("//window", [&](std::optional<Bytes> message, BinaryReply reply) {
    // Dereferenced without a check because this test sends only a message that has a value.
    received.push_back(toText(*message));
    handlerLoop = EventLoop::current();
    reply(text("{}"));
  });

  sendFromModule("//window", text(R"({"_name":"/Test"})"));
  EXPECT_TRUE(received.empty()) << "the handler must not run inside send";
  pump();

  ASSERT_EQ(received, std::vector<std::string>{R"({"_name":"/Test"})"});
  EXPECT_EQ(handlerLoop, host.get());
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], text("{}"));
  // The reply callback is the module's work: its instance is marked as running.
  EXPECT_EQ(replyInstances[0], instance.get());
}

TEST_F(BinaryMessengerTest, AHandlerMayReplyLater) {
  BinaryReply kept;
  // The copy kept outside the handler holds the request open: while it exists the sender is not
  // told nullopt, even though the handler has returned.
  pair->host().setMessageHandler("//window", [&](std::optional<Bytes>, BinaryReply reply) { kept = reply; });
  sendFromModule("//window", text("open panel"));
  pump();
  EXPECT_TRUE(replies.empty());

  host->addTimer(5s, [&] { kept(text("chosen")); });
  // Moves time exactly to the moment the timer is due, which calls the kept reply from outside any
  // handler.
  host->advance(5s);
  pump();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], text("chosen"));
  EXPECT_TRUE(kept.replied());
}

TEST_F(BinaryMessengerTest, MissingRepliesArriveAsNothing) {
  // No handler on the channel.
  sendFromModule("//nobody", text("a"));
  // A handler that lets the reply go unanswered.
  pair->host().setMessageHandler("//drop", [](std::optional<Bytes>, BinaryReply) {});
  // The handler returns without keeping its BinaryReply. Letting go of the last copy counts as an
  // answer of nullopt, so the sender is not left waiting.
  sendFromModule("//drop", text("b"));
  pump();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], std::nullopt);
  EXPECT_EQ(replies[1], std::nullopt);
}

TEST_F(BinaryMessengerTest, OnlyTheFirstAnswerCounts) {
  pair->host().setMessageHandler("c", [](std::optional<Bytes>, BinaryReply reply) {
    reply(text("first"));
    // This and the nullopt after it come too late: the first call has used up the reply.
    reply(text("second"));
    reply(std::nullopt);
  });
  sendFromModule("c", std::nullopt);
  pump();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], text("first"));
}

TEST_F(BinaryMessengerTest, AnAbsentMessageAndAnEmptyReplyStayApart) {
  std::vector<std::optional<Bytes>> received;
  pair->host().setMessageHandler("c", [&](std::optional<Bytes> message, BinaryReply reply) {
    received.push_back(message);
    // Both messages get the same empty answer, so the difference between them shows in received
    // alone.
    reply(Bytes{});
  });
  sendFromModule("c", std::nullopt);
  sendFromModule("c", Bytes{});
  pump();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], std::nullopt);
  EXPECT_EQ(received[1], Bytes{});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], Bytes{});
  EXPECT_EQ(replies[1], Bytes{});
}

TEST_F(BinaryMessengerTest, HostMessagesReachModuleHandlersInOrderWithTheInstanceRunning) {
  std::vector<std::string> seen;
  Instance* running = nullptr;
  pair->module().setMessageHandler("//window", [&](std::optional<Bytes> message, BinaryReply reply) {
    seen.push_back(toText(*message));
    running = Instance::current();
    // Sending the message back lets one comparison of echoes with seen check the order in both
    // directions.
    reply(message);
  });
  std::vector<std::string> echoes;
  for (const char* m : {"one", "two", "three"}) {
    pair->host().send("//window", text(m), [&](std::optional<Bytes> r) { echoes.push_back(toText(*r)); });
  }
  pump();
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(echoes, seen);
  EXPECT_EQ(running, instance.get());
}

TEST_F(BinaryMessengerTest, HandlersCanBeReplacedAndRemoved) {
  pair->host().setMessageHandler("c", [](std::optional<Bytes>, BinaryReply reply) { reply(text("old")); });
  // A channel holds one handler. This one takes the place of the first, so the sender gets a
  // single reply, "new".
  pair->host().setMessageHandler("c", [](std::optional<Bytes>, BinaryReply reply) { reply(text("new")); });
  EXPECT_TRUE(pair->host().hasMessageHandler("c"));
  sendFromModule("c", text("x"));
  pump();
  // nullptr removes the handler; the channel then behaves like one that never had any and the next
  // reply is nullopt.
  pair->host().setMessageHandler("c", nullptr);
  EXPECT_FALSE(pair->host().hasMessageHandler("c"));
  sendFromModule("c", text("x"));
  pump();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], text("new"));
  EXPECT_EQ(replies[1], std::nullopt);
}

TEST_F(BinaryMessengerTest, TheFutureFormCompletesOnTheSendersLoop) {
  pair->host().setMessageHandler("c", [](std::optional<Bytes> m, BinaryReply reply) { reply(toBytes("re:" + toText(*m))); });
  // The outer optional tells whether the coroutine got its answer, the inner one is the answer
  // itself and could be nullopt.
  std::optional<std::optional<Bytes>> result;
  {
    Instance::Scope scope(*instance);
    // The state comes in as parameters, not captures: references passed as parameters stay with
    // the coroutine, whereas captures would live in the lambda, which is destroyed at the end of
    // this block, before the reply arrives.
    auto task = [](BinaryMessenger& messenger, std::optional<std::optional<Bytes>>& out) -> Future<void> {
      out = co_await messenger.send("c", toBytes("ping"));
    };
    unawaited(task(pair->module(), result));
  }
  pump();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, text("re:ping"));
}

TEST_F(BinaryMessengerTest, AMessageInFlightWhenThePairGoesGetsNothing) {
  int handled = 0;
  pair->host().setMessageHandler("c", [&](std::optional<Bytes>, BinaryReply reply) {
    ++handled;
    reply(text("late"));
  });
  sendFromModule("c", text("x"));
  // The message has been posted but the host's loop has not run yet. Without the pair the handler
  // is never called, and the sender gets its one nullopt at the next pump.
  pair.reset();
  pump();
  EXPECT_EQ(handled, 0);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], std::nullopt);
}

TEST_F(BinaryMessengerTest, WhenTheModuleIsGoneTheHostHearsNothing) {
  std::vector<BinaryReply> held;
  pair->module().setMessageHandler("c", [&](std::optional<Bytes>, BinaryReply reply) { held.push_back(reply); });
  std::vector<std::optional<Bytes>> hostReplies;
  auto record = [&](std::optional<Bytes> r) { hostReplies.push_back(std::move(r)); };
  pair->host().send("c", text("held"), record);
  pump();
  ASSERT_EQ(held.size(), 1u);

  // The module lets go of what it held (its instance ends), and later messages find no loop.
  held.clear();
  // The pair goes before the instance because it was built on that instance's loop.
  pair.reset();
  instance.reset();
  // The temporary unique_ptr ends with this declaration, so the module-side loop is destroyed
  // before the send below.
  BinaryMessengerPair orphan(*host, *std::make_unique<EventLoop>());  // a loop already gone
  orphan.host().send("c", text("lost"), record);
  // pump() would reach into the destroyed instance, so the host's loop is run alone.
  while (host->runUntilIdle()) {
  }
  // One entry comes from the reply that was held and let go, the other from the message sent to
  // the loop that had ended.
  ASSERT_EQ(hostReplies.size(), 2u);
  EXPECT_EQ(hostReplies[0], std::nullopt);
  EXPECT_EQ(hostReplies[1], std::nullopt);
}

TEST_F(BinaryMessengerTest, AHandlerMayDestroyThePairItRunsFrom) {
  pair->host().setMessageHandler("c", [&](std::optional<Bytes>, BinaryReply reply) {
    // Ends the messenger while its own handler is running. After this line the lambda uses only
    // its parameter reply and none of its captures, and the answer still gets through without the
    // pair.
    pair.reset();
    reply(text("still answered"));
  });
  sendFromModule("c", text("x"));
  pump();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], text("still answered"));
}

}  // namespace
}  // namespace ui
