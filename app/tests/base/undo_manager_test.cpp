/*
 * Tests an undo history built from asynchronous operations that push their own inverse. The
 * manager decides where a push lands: during an undo it goes to the redo stack, during a redo back
 * to the undo stack, and a push outside both is a user change that clears the redo stack. The
 * fixture's model is a string that operations lengthen or shorten, with counters for two of the
 * callbacks. Further tests cover pausing, the guard, nested stacks and an operation that throws.
 */
#include "app/base/undo_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/tests/support/app_test.h"

namespace vellora {
namespace {

// A document whose history is a list of letters; each change pushes its own inverse.
struct Model {
  std::string text;
  int changes = 0;
  int afterRuns = 0;
};

class UndoManagerTest : public testing::AppTest {
protected:
  UndoManagerTest()
      : manager([this] { return guardAnswer; }, [this] { ++model.afterRuns; }, [this] { ++model.changes; }) {}

  // Appends `letter` and records how to take it away again.
  void append(char letter) {
    model.text += letter;
    manager.push("Insert", makeRemove(this, letter));
  }

  // The lambda only forwards to a static coroutine. That one takes its values as parameters, which
  // live in its own frame, so it does not depend on the lambda's captures after it suspends.
  static UndoOperation makeRemove(UndoManagerTest* self, char letter) {
    return [self, letter](const std::string&) -> ui::Future<void> { return remove(self, letter); };
  }
  static UndoOperation makeAppend(UndoManagerTest* self, char letter) {
    return [self, letter](const std::string&) -> ui::Future<void> { return add(self, letter); };
  }
  // Takes off the last letter whatever it is; the parameter only feeds the inverse. Operations
  // must therefore run in the reverse order of the changes.
  static ui::Future<void> remove(UndoManagerTest* self, char letter) {
    co_await ui::delay(std::chrono::milliseconds(1));  // operations are asynchronous
    self->model.text.pop_back();
    self->manager.push("Insert", makeAppend(self, letter));
  }
  static ui::Future<void> add(UndoManagerTest* self, char letter) {
    self->model.text += letter;
    self->manager.push("Insert", makeRemove(self, letter));
    co_return;
  }

  Model model;
  bool guardAnswer = true;
  // Declared last so that it is built after, and destroyed before, the members its callbacks use.
  UndoManager manager;
};

TEST_F(UndoManagerTest, UndoAndRedoMoveInversesBetweenStacks) {
  append('A');
  append('B');
  app.await(manager.undo());
  EXPECT_EQ(model.text, "A");
  EXPECT_EQ(manager.undoStack().size(), 1u);
  EXPECT_EQ(manager.redoStack().size(), 1u);
  EXPECT_FALSE(manager.isUndoing());
  app.await(manager.redo());
  EXPECT_EQ(model.text, "AB");
  EXPECT_EQ(manager.undoStack().size(), 2u);
  EXPECT_TRUE(manager.redoStack().empty());
  EXPECT_EQ(model.afterRuns, 2);
}

TEST_F(UndoManagerTest, RedoPushDoesNotClearTheRedoStack) {
  append('A');
  append('B');
  app.await(manager.undo());
  // Two undos leave A and B to redo. The first redo brings back A through a push, and the entry
  // for B has to survive it.
  app.await(manager.undo());
  EXPECT_EQ(manager.redoStack().size(), 2u);
  app.await(manager.redo());
  EXPECT_EQ(model.text, "A");
  EXPECT_EQ(manager.redoStack().size(), 1u);
}

TEST_F(UndoManagerTest, ANewChangeClearsTheRedoStack) {
  append('A');
  app.await(manager.undo());
  ASSERT_TRUE(manager.canRedo());
  append('C');
  EXPECT_FALSE(manager.canRedo());
}

TEST_F(UndoManagerTest, PausedPushesAreLostSilently) {
  manager.pause();
  const int before = model.changes;
  append('A');
  EXPECT_FALSE(manager.canUndo());
  EXPECT_EQ(model.changes, before);
  manager.resume();
  append('B');
  EXPECT_TRUE(manager.canUndo());
}

TEST_F(UndoManagerTest, NothingToUndoOrAGuardThatSaysNoChangesNothing) {
  app.await(manager.undo());
  EXPECT_EQ(model.changes, 0);
  append('A');
  guardAnswer = false;
  // Counted again here because the append itself reported a change.
  const int changes = model.changes;
  app.await(manager.undo());
  EXPECT_EQ(model.text, "A");
  EXPECT_TRUE(manager.canUndo());
  EXPECT_EQ(model.changes, changes);
  EXPECT_EQ(model.afterRuns, 0);
}

TEST_F(UndoManagerTest, NestedStacksAreSeparateAndDropped) {
  append('A');
  manager.startNestedUndoStack();
  EXPECT_FALSE(manager.canUndo());
  append('x');
  EXPECT_TRUE(manager.canUndo());
  auto nested = manager.endNestedUndoStack();
  EXPECT_EQ(nested.size(), 1u);
  EXPECT_FALSE(manager.isNested());
  EXPECT_EQ(manager.undoStack().size(), 1u);
  EXPECT_FALSE(manager.canRedo());
}

TEST_F(UndoManagerTest, ResetInNestedModeOnlyEmptiesTheNestedPair) {
  append('A');
  manager.startNestedUndoStack();
  append('x');
  manager.pause();
  // Also ends the pause, but leaves nested mode on and the outer entry for A in place.
  manager.reset();
  EXPECT_TRUE(manager.isNested());
  EXPECT_FALSE(manager.canUndo());
  EXPECT_FALSE(manager.isPaused());
  manager.endNestedUndoStack();
  EXPECT_EQ(manager.undoStack().size(), 1u);
}

ui::Future<void> failingOperation(const std::string&) {
  throw std::runtime_error("engine refused");
  // Makes the function a coroutine, so the throw is stored in the returned future instead of
  // leaving the call.
  co_return;
}

TEST_F(UndoManagerTest, AFailingStepReachesTheCallerAndClearsTheFlag) {
  manager.push("Broken", failingOperation);
  // Kept instead of awaited, so that the loop can finish the step before get() rethrows its error.
  auto step = manager.undo();
  app.loop().runUntilIdle();
  EXPECT_THROW(step.get(), std::runtime_error);
  EXPECT_FALSE(manager.isUndoing());
  EXPECT_FALSE(manager.canUndo());  // the entry was taken off
  append('A');
  EXPECT_TRUE(manager.canUndo());  // later pushes are user changes again
  EXPECT_FALSE(manager.canRedo());
}

TEST_F(UndoManagerTest, UndoActionRunsWithTheGivenLabel) {
  std::string seen;
  UndoAction action("Remove", [&seen](const std::string& label) {
    seen = label;
    return ui::Future<void>::value();
  });
  app.await(action.run("Other"));
  EXPECT_EQ(seen, "Other");
  EXPECT_EQ(action.label, "Remove");
}

}  // namespace
}  // namespace vellora
