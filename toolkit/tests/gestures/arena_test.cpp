/*
 * Checks how competing members settle who wins a pointer, here always pointer 1. Members join
 * while the arena is open; closing it, a member's own accept or reject, or a sweep then decides
 * the outcome. Some wins arrive through the event loop and others within the call, so where a test
 * runs the loop matters. Every outcome lands in one shared log, which fixes the order of losses
 * and wins too.
 */
#include "toolkit/gestures/arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/base/event_loop.h"

namespace ui {
namespace {

struct Member : GestureArenaMember {
  explicit Member(std::string n, std::vector<std::string>& log) : name(std::move(n)), log(log) {}
  void acceptGesture(int) override { log.push_back(name + " won"); }
  void rejectGesture(int) override { log.push_back(name + " lost"); }
  std::string name;
  std::vector<std::string>& log;
};

class ArenaTest : public testing::Test {
protected:
  // The order of the fields matters: the scope refers to the loop, and the members below keep a
  // reference to the log, so each comes after what it uses.
  std::unique_ptr<EventLoop> loop = EventLoop::createVirtual();
  EventLoop::Scope scope{*loop};
  GestureArenaManager arena;
  std::vector<std::string> log;
  Member a{"a", log}, b{"b", log};
};

TEST_F(ArenaTest, ALoneMemberWinsSoonAfterTheArenaCloses) {
  arena.add(1, &a);
  arena.close(1);
  // Closing does not call the only member back at once; the win is delivered when the loop runs.
  EXPECT_TRUE(log.empty());
  loop->runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"a won"}));
  EXPECT_FALSE(arena.hasArena(1));
}

TEST_F(ArenaTest, SweepGivesTheWinToTheFirstMemberLeft) {
  arena.add(1, &a);
  arena.add(1, &b);
  arena.close(1);
  arena.sweep(1);
  // The loop has not run: a sweep tells the winner and then the losers before it returns.
  EXPECT_EQ(log, (std::vector<std::string>{"a won", "b lost"}));
}

TEST_F(ArenaTest, AcceptingInAnOpenArenaWinsWhenItCloses) {
  arena.add(1, &a);
  auto entry = arena.add(1, &b);
  // Accepting early only marks b as the one to win, since others may still join until the arena
  // closes.
  entry.resolve(GestureDisposition::accepted);
  EXPECT_TRUE(log.empty());
  arena.close(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a lost", "b won"}));
}

TEST_F(ArenaTest, TheLastMemberAfterRejectionsWins) {
  auto ea = arena.add(1, &a);
  arena.add(1, &b);
  arena.close(1);
  ea.resolve(GestureDisposition::rejected);
  loop->runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"a lost", "b won"}));
}

TEST_F(ArenaTest, AHeldArenaSweepsOnlyWhenReleased) {
  arena.add(1, &a);
  arena.add(1, &b);
  arena.close(1);
  arena.hold(1);
  // The hold puts this sweep off instead of cancelling it, and release carries it out.
  arena.sweep(1);
  EXPECT_TRUE(log.empty());
  arena.release(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a won", "b lost"}));
}

TEST_F(ArenaTest, AMemberThatGoesAwayLeavesQuietly) {
  arena.add(1, &a);
  arena.add(1, &b);
  arena.close(1);
  arena.remove(1, &a);
  loop->runUntilIdle();
  // The removed member is not told that it lost, which matters when it is about to be destroyed.
  EXPECT_EQ(log, (std::vector<std::string>{"b won"}));
}

}  // namespace
}  // namespace ui
