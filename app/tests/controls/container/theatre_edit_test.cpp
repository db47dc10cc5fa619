/*
 * Drives a controller of string items through inserts, deletes, replaces, reorders, undo and
 * reloads, then compares the joined item names, the selection, the recorded events and the printed
 * log with expected text. make() builds the controller and its fake view as a fresh pair. With
 * landAfter left alone a single edit has landed by the time the call returns; setting it to 210 ms
 * keeps the controller immutable until advance() has moved the clock that far. What happens to
 * edits made in between, whether they are queued, refused or dropped, is what many of the tests
 * pin down.
 */
#include <gtest/gtest.h>

#include "app/tests/controls/container/theatre_test_support.h"

namespace vellora::testing {
namespace {

using Affinity = theatre::Affinity;

class TheatreEditTest : public TheatreTest {};

// One row of the table: the edit runs on the items A B C D with B selected, so an insert without
// an index goes in after B.
struct EditCase {
  const char* name;
  // Also decides the undo entry of an edit that skips the stage: such rows with false expect no
  // label, those with true expect one.
  bool multiple;
  std::function<void(LetterController&)> edit;
  const char* items;
  std::vector<std::string> undoLabels;
  std::vector<std::string> stageCalls;  // single edits go through the stage, bulk edits do not
};

TEST_F(TheatreEditTest, BulkEditsLandAtOnceAndSingleEditsThroughTheStage) {
  // Whether an edit counts as single is decided after the data has been matched to items: C given
  // twice, or C beside the unknown Q, leaves one item and goes through the stage. The stage call
  // names a position, not an index: with B selected the default index is 2, C stands there, hence
  // "insert [start] C".
  const EditCase cases[] = {
      {"single insert", false, [](auto& c) { c.insert({"X"}); }, "ABXCD", {"Insert"}, {"insert [start] C"}},
      {"bulk insert, tab bar", false, [](auto& c) { c.insert({"X", "Y"}); }, "ABXYCD", {}, {}},
      {"bulk insert, organizer", true, [](auto& c) { c.insert({"X", "Y"}); }, "ABXYCD", {"Insert"}, {}},
      {"skipped animation, tab bar", false, [](auto& c) { c.insert({"X"}, {.skipAnimation = true}); }, "ABXCD", {}, {}},
      {"skipped animation, organizer", true, [](auto& c) { c.insert({"X"}, {.skipAnimation = true}); }, "ABXCD",
       {"Insert"}, {}},
      {"single delete", false, [](auto& c) { c.deleteItems({"C"}); }, "ABD", {"Remove"}, {"delete C"}},
      {"bulk delete, tab bar", false, [](auto& c) { c.deleteItems({"A", "C"}); }, "BD", {}, {}},
      {"bulk delete, organizer", true, [](auto& c) { c.deleteItems({"A", "C"}); }, "BD", {"Remove"}, {}},
      {"repeated data is one item", false, [](auto& c) { c.deleteItems({"C", "C"}); }, "ABD", {"Remove"}, {"delete C"}},
      {"absent data is ignored", false, [](auto& c) { c.deleteItems({"Q", "C"}); }, "ABD", {"Remove"}, {"delete C"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    make({"A", "B", "C", "D"}, test.multiple, nullptr, {.selectedItem = "B"});
    test.edit(*controller);
    EXPECT_EQ(items(), test.items);
    EXPECT_EQ(undoLabels(), test.undoLabels);
    EXPECT_EQ(view->stageCalls, test.stageCalls);
    EXPECT_FALSE(controller->immutable());
  }
}

TEST_F(TheatreEditTest, UndoOfABulkEditRestoresSequenceAndSelection) {
  make({"A", "B", "C", "D"}, true, nullptr, {.selectedItem = "B"});
  controller->selectAll();
  controller->deleteItems({"B", "C"});
  EXPECT_EQ(items(), "AD");
  // The deleted B was the primary; D, the last item still selected, takes over.
  EXPECT_EQ(selection(), "AD");
  EXPECT_EQ(primary(), "D");

  app.await(controller->undoManager().undo());
  EXPECT_EQ(items(), "ABCD");
  EXPECT_EQ(selection(), "ABCD");
  EXPECT_EQ(primary(), "B");
  ASSERT_EQ(controller->undoManager().redoStack().size(), 1u);
  EXPECT_EQ(controller->undoManager().redoStack().back().label, "Restore");

  app.await(controller->undoManager().redo());
  EXPECT_EQ(items(), "AD");
  EXPECT_EQ(selection(), "AD");
  EXPECT_EQ(primary(), "D");
}

TEST_F(TheatreEditTest, UndoAndRedoOfSingleEdits) {
  make({"A", "B", "C"});
  controller->insert({"X"}, {.index = 3});
  controller->deleteItems({"A"});
  EXPECT_EQ(items(), "BCX");
  // Entries are undone last first: A returns to the front, then X goes.
  app.await(controller->undoManager().undo());
  EXPECT_EQ(items(), "ABCX");
  app.await(controller->undoManager().undo());
  EXPECT_EQ(items(), "ABC");
  app.await(controller->undoManager().redo());
  EXPECT_EQ(items(), "ABCX");
  EXPECT_EQ(events.back(), "insert 3 X");
}

TEST_F(TheatreEditTest, EditsDuringAnAnimationAreQueuedAndReplayedInOrder) {
  make({"A", "B", "C"}, false, nullptr, {.selectedItem = "A"});
  // An animation takes 210 ms on the test clock, and the queue moves on at ticks 300 ms apart. X
  // lands at 210, Y starts at 300 and lands at 510, the delete of B starts at 600 and lands at
  // 810; the steps below stop at those moments.
  view->landAfter = std::chrono::milliseconds(210);
  controller->insert({"X"}, {.index = 3});
  EXPECT_TRUE(controller->immutable());
  controller->insert({"Y"}, {.index = 0});  // replayed with select at the default index
  controller->deleteItems({"B"});
  controller->insert({"Z", "W"});
  ASSERT_EQ(controller->postponedOperations().size(), 3u);
  EXPECT_EQ(items(), "ABC");

  advance(100);  // the stage still plays
  EXPECT_EQ(controller->postponedOperations().size(), 3u);
  advance(110);  // X lands
  EXPECT_EQ(items(), "ABCX");
  advance(90);  // tick at 300 ms: Y starts
  EXPECT_EQ(controller->postponedOperations().size(), 2u);
  EXPECT_TRUE(controller->immutable());
  advance(210);
  // A is selected, so the default index is 1 and Y lands after A although 0 was asked for. Being
  // selected now, Y decides where Z and W go.
  EXPECT_EQ(items(), "AYBCX");
  EXPECT_EQ(primary(), "Y");
  advance(300);
  EXPECT_EQ(items(), "AYCX");
  // At 1210 ms the bulk insert has landed: it needs no playing time and goes in after Y, with W,
  // its last item, as primary.
  advance(400);
  EXPECT_EQ(items(), "AYZWCX");
  EXPECT_TRUE(controller->postponedOperations().empty());
  EXPECT_EQ(primary(), "W");
}

TEST_F(TheatreEditTest, LengthIncludePendingCountsWhatTheOwnerWillSee) {
  make({"A", "B", "C", "D", "E"});
  view->landAfter = std::chrono::milliseconds(210);
  controller->insert({"X"});
  controller->insert({"Y", "Z"});
  controller->deleteItems({"A"});
  EXPECT_EQ(controller->length(), 5);
  EXPECT_EQ(controller->pendingInserts().size(), 1u);
  EXPECT_EQ(controller->postponedOperations().size(), 2u);
  // 5 landed items, plus X still playing, plus the queued Y and Z, minus the queued delete of A: 5
  // + 1 + 2 - 1 = 7.
  EXPECT_EQ(controller->lengthIncludePending(), 7);
  advance(2000);
  EXPECT_EQ(controller->length(), 7);
  EXPECT_EQ(controller->lengthIncludePending(), 7);
}

TEST_F(TheatreEditTest, DeletesOfItemsBeingDeletedOrQueuedAreDropped) {
  make({"A", "B", "C", "D"});
  view->landAfter = std::chrono::milliseconds(210);
  controller->deleteItems({"A"});
  controller->deleteItems({"A"});
  EXPECT_TRUE(logged("[DELETE] A is being deleted! skip"));
  controller->deleteItems({"B"});
  // One item that is already queued drops the whole call: the queue stays at one entry and C is
  // still there at the end.
  controller->deleteItems({"C", "B"});
  EXPECT_TRUE(logged("[DELETE] B is already postponed list! skip"));
  ASSERT_EQ(controller->postponedOperations().size(), 1u);
  advance(2000);
  EXPECT_EQ(items(), "CD");
}

TEST_F(TheatreEditTest, DefaultInsertIndexFollowsTheSelection) {
  struct Case {
    const char* name;
    bool multiple;
    Letters selected;
    // No value lets the controller choose; valid indexes run from 0 to the length, here 4, both
    // included.
    std::optional<int> index;
    const char* items;
  };
  const Case cases[] = {
      {"nothing selected: the end", false, {}, std::nullopt, "ABCDX"},
      {"after the selected item", false, {"B"}, std::nullopt, "ABXCD"},
      {"after the last selected in display order", true, {"C", "A"}, std::nullopt, "ABCXD"},
      {"an explicit index", false, {"B"}, 0, "XABCD"},
      {"the end as explicit index", false, {"B"}, 4, "ABCDX"},
      {"an index past the end changes nothing", false, {"B"}, 5, "ABCD"},
      {"a negative index changes nothing", false, {"B"}, -1, "ABCD"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    make({"A", "B", "C", "D"}, test.multiple);
    for (const auto& s : test.selected) {
      // Selecting by program would replace the selection, so several items are gathered with
      // Ctrl-clicks.
      if (test.multiple) {
        auto control = holding(ui::LogicalKeyboardKey::controlLeft);
        controller->selectItemByUser(s);
      } else {
        controller->selectItem(s);
      }
    }
    controller->insert({"X"}, {.index = test.index});
    // For C then A the last selected item in display order is C at index 2, so X goes to index 3:
    // ABCXD.
    EXPECT_EQ(items(), test.items);
  }
  EXPECT_TRUE(logged("[theatre] insert: index 5 is outside 0..4, ignored"));
}

TEST_F(TheatreEditTest, InsertWithSelectSelectsWhatLanded) {
  make({"A", "B"}, true, nullptr, {.selectedItem = "A"});
  controller->insert({"X"}, {.select = true});
  EXPECT_EQ(primary(), "X");
  controller->insert({"Y", "Z"}, {.select = true});
  // Y and Z follow X, which the first insert had made primary. The new selection runs from the
  // anchor Y, the first one inserted, to the primary Z, the last.
  EXPECT_EQ(items(), "AXYZB");
  EXPECT_EQ(selection(), "YZ");
  EXPECT_EQ(primary(), "Z");
  EXPECT_EQ(controller->anchorData(), theatre::Data::of(std::string("Y")));
}

TEST_F(TheatreEditTest, AnInsertWhoseAnchorVanishedLandsAtTheEnd) {
  make({"A", "B", "C"});
  view->landAfter = std::chrono::milliseconds(210);
  // Index 1 is turned into a position before B when the animation starts; the number itself is not
  // used again when X lands.
  controller->insert({"X"}, {.index = 1});
  EXPECT_EQ(view->stageCalls.back(), "insert [start] B");
  controller->replace("B", "B2");  // replacing is not held back by an animation
  advance(210);
  EXPECT_EQ(items(), "AB2CX");
  EXPECT_TRUE(logged("[theatre] 锚点 B 已经不在列表里,改为接在末尾"));
}

TEST_F(TheatreEditTest, ReplaceCarriesSelectionAndAnchorOver) {
  make({"A", "B", "C", "D"}, true);
  controller->selectItem("A");
  {
    auto control = holding(ui::LogicalKeyboardKey::controlLeft);
    controller->selectItemByUser("C");
  }
  ASSERT_EQ(selection(), "AC");
  events.clear();

  controller->replace("A", "A2");
  EXPECT_EQ(items(), "A2BCD");
  EXPECT_EQ(selection(), "A2C");
  EXPECT_EQ(primary(), "C");
  EXPECT_EQ(controller->anchorData(), theatre::Data::of(std::string("C")));
  // No willSelect or didSelect: A was selected but not primary, and the primary C did not change.
  EXPECT_EQ(events, (Letters{"selectionChanged", "replace A A2"}));

  controller->replace("C", "C2");
  EXPECT_EQ(selection(), "A2C2");
  EXPECT_EQ(primary(), "C2");
  EXPECT_EQ(controller->anchorData(), theatre::Data::of(std::string("C2")));

  controller->replace("Q", "R");
  EXPECT_TRUE(logged("[theatre] replace: Q 已经不在列表里,忽略"));
  EXPECT_EQ(items(), "A2BC2D");
}

TEST_F(TheatreEditTest, ReorderMovesItemsAndUndoMovesThemBack) {
  make({"A", "B", "C", "D"});
  auto move = [&](const Letters& moved, const std::string& anchor, Affinity affinity) {
    controller->_reorderInternal({theatre::Data::of(anchor), affinity},
                                 controller->itemsLoaderForData(LetterController::wrap(moved)));
  };
  move({"B"}, "D", Affinity::end);
  EXPECT_EQ(items(), "ACDB");
  app.await(controller->undoManager().undo());
  EXPECT_EQ(items(), "ABCD");
  app.await(controller->undoManager().redo());
  EXPECT_EQ(items(), "ACDB");

  move({"A"}, "D", Affinity::start);  // undo puts the first item back before its follower
  EXPECT_EQ(items(), "CADB");
  app.await(controller->undoManager().undo());
  EXPECT_EQ(items(), "ACDB");

  move({"C"}, "C", Affinity::end);  // onto itself: the stage is asked, the model does not change
  EXPECT_EQ(items(), "ACDB");
  move({"C"}, "Q", Affinity::end);
  EXPECT_TRUE(logged("[theatre] 重排的项或锚点已经不在列表里,忽略"));
}

TEST_F(TheatreEditTest, ReorderAppendsItemsAfterTheMovedOnes) {
  make({"A", "B", "C", "D", "E"}, false, nullptr, {.tree = true});
  auto items_ = controller->internalItems();
  auto hidden = std::make_shared<theatre::Item>(*controller, theatre::Data::of(std::string("Y")));
  // The last list holds items that are not in the controller yet: Y is put right after the moved
  // A, and the center of D counts as after it.
  controller->_doReorder({theatre::Data::of(std::string("D")), Affinity::center}, {items_[0]}, {hidden});
  EXPECT_EQ(items(), "BCDAYE");
}

TEST_F(TheatreEditTest, EverythingIsRefusedWhileImmutable) {
  // A manager from outside: the controller's own one would hold the undo back while immutable, and
  // the refused restore below would not be reached.
  UndoManager shared({}, {}, {});
  make({"A", "B", "C"}, true, &shared);
  controller->deleteItems({"A", "B"});  // files a restore entry
  view->holdStage = true;
  ASSERT_TRUE(controller->immutable());

  auto items_ = controller->internalItems();
  controller->_insertInternal(std::nullopt, {items_[0]});
  EXPECT_TRUE(logged("Ignore INSERT during immutable!"));
  controller->_deleteInternal({items_[0]});
  EXPECT_TRUE(logged("Ignore DELETE during immutable!"));
  controller->_reorderInternal({theatre::Data::of(std::string("C")), Affinity::end}, {items_[0]});
  EXPECT_TRUE(logged("Ignore REORDER during immutable!"));
  controller->_delete(0, 1);
  EXPECT_TRUE(logged("Ignore DELETE during immutable state [0, 1)!"));
  app.pump();
  EXPECT_FALSE(app.crashes().events.empty()) << "the index delete is reported as an error";

  app.await(shared.undo());  // the restore entry of the bulk delete
  EXPECT_TRUE(logged("Ignore RESTORE during immutable!"));
  EXPECT_EQ(items(), "C");
  // The refused restore has still used up its entry, unlike with the controller's own manager.
  EXPECT_FALSE(shared.canUndo());
}

TEST_F(TheatreEditTest, TheOwnUndoManagerWaitsWhileImmutable) {
  make({"A", "B"});
  controller->deleteItems({"A"});
  view->landAfter = std::chrono::milliseconds(210);
  controller->insert({"X"});
  app.await(controller->undoManager().undo());
  EXPECT_EQ(items(), "B");
  // Two entries although X has not landed: an insert files its entry when it starts, not when it
  // lands.
  EXPECT_EQ(controller->undoManager().undoStack().size(), 2u) << "nothing was taken off the stack";
}

TEST_F(TheatreEditTest, TreeControllersNeitherPostponeNorFileUndoEntries) {
  UndoManager shared({}, {}, {});
  make({"A", "B"}, false, &shared, {.tree = true});
  view->landAfter = std::chrono::milliseconds(210);
  controller->insert({"X"});
  // A tree has no queue, so Y is dropped for good while X plays.
  controller->insert({"Y"});
  EXPECT_TRUE(logged("Can't postpone operation for (tree: true)!"));
  EXPECT_TRUE(controller->postponedOperations().empty());
  advance(210);
  EXPECT_EQ(items(), "ABX");
  EXPECT_FALSE(shared.canUndo());
}

TEST_F(TheatreEditTest, AHandedUndoManagerKeepsItsHistory) {
  UndoManager shared({}, {}, {});
  shared.push("Update Outline", [](const std::string&) { return ui::Future<void>::value(); });
  make({"A", "B"}, false, &shared);
  controller->reload({"C", "D"}, "C");
  EXPECT_TRUE(controller->canUndo());
  EXPECT_EQ(shared.undoStack().front().label, "Update Outline");

  make({"A", "B"});
  controller->deleteItems({"A"});
  ASSERT_TRUE(controller->canUndo());
  controller->reload({"C", "D"});
  EXPECT_FALSE(controller->canUndo()) << "its own manager starts afresh";
}

TEST_F(TheatreEditTest, WithoutAViewSingleEditsLandAtOnce) {
  make({"A", "B"});
  // Destroying the view detaches the controller, so there is no stage to play on and the second
  // edit need not wait for the first.
  view.reset();
  ASSERT_FALSE(controller->attached());
  controller->insert({"X"});
  controller->deleteItems({"A"});
  EXPECT_EQ(items(), "BX");
  EXPECT_FALSE(controller->immutable());
}

TEST_F(TheatreEditTest, ADetachedViewStopsTheQueue) {
  make({"A", "B"});
  view->landAfter = std::chrono::milliseconds(210);
  controller->insert({"X"});
  controller->insert({"Y"});
  ASSERT_EQ(controller->postponedOperations().size(), 1u);
  FakeTheatreView other(*controller);  // a later view takes the controller over
  // The controller now belongs to `other`, so destroying the earlier view must neither detach it
  // nor touch the queue.
  view.reset();
  EXPECT_EQ(controller->postponedOperations().size(), 1u) << "only the attached view detaches";
  EXPECT_TRUE(controller->attached());
}

TEST_F(TheatreEditTest, UndoEntriesOutliveTheirController) {
  UndoManager shared({}, {}, {});
  make({"A", "B"}, false, &shared);
  controller->insert({"X"});
  view.reset();
  controller.reset();
  // The entry has to cope with its controller being gone; it is used up all the same.
  app.await(shared.undo());
  EXPECT_FALSE(shared.canUndo());
}

TEST_F(TheatreEditTest, UndoOfAnInsertSkipsAReplacedItem) {
  make({"A", "B"});
  controller->insert({"X"});
  controller->replace("X", "Y");
  // X is no longer in the list, so the undo finds nothing to remove; Y must not be taken in its
  // place.
  app.await(controller->undoManager().undo());
  EXPECT_EQ(items(), "ABY");
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& e) { return e.rfind("delete", 0) == 0; }), 0);
}

TEST(TheatrePosition, EqualityHashAndIndex) {
  using theatre::Data;
  using theatre::Position;
  const Position a{Data::of(std::string("A")), Affinity::end};
  EXPECT_EQ(a, (Position{Data::of(std::string("A")), Affinity::end}));
  EXPECT_EQ(a.hash(), (Position{Data::of(std::string("A")), Affinity::end}).hash());
  EXPECT_NE(a, (Position{Data::of(std::string("A")), Affinity::start}));
  EXPECT_NE(a, (Position{Data::of(1), Affinity::end})) << "different data types never match";
  EXPECT_EQ(a.toString(), "[end] A");
}

TEST_F(TheatreEditTest, CenterAndEndGiveTheSameIndex) {
  make({"A", "B", "C"});
  const auto b = theatre::Data::of(std::string("B"));
  // B has index 1: before it is 1, after it is 2, and no position at all means 0.
  EXPECT_EQ(controller->_positionToIndex(theatre::Position{b, Affinity::center}), 2);
  EXPECT_EQ(controller->_positionToIndex(theatre::Position{b, Affinity::end}), 2);
  EXPECT_EQ(controller->_positionToIndex(theatre::Position{b, Affinity::start}), 1);
  EXPECT_EQ(controller->_positionToIndex(std::nullopt), 0);
}

TEST_F(TheatreEditTest, IntrinsicRectIsIndentedInTreeMode) {
  make({"A", "B"}, false, nullptr, {.getItemIndent = [](const std::string&) { return 20.0; }, .tree = true});
  auto item = controller->internalItems()[1];
  // The indent moves the left edge only, from 0 to 20; the right edge stays at 100. Without the
  // tree flag the same getItemIndent has no effect.
  EXPECT_EQ(item->intrinsicRect(), ui::Rect::fromLTRB(20, 60, 100, 110));
  make({"A", "B"}, false, nullptr, {.getItemIndent = [](const std::string&) { return 20.0; }});
  EXPECT_EQ(controller->internalItems()[1]->intrinsicRect(), ui::Rect::fromLTRB(0, 60, 100, 110));
}

TEST_F(TheatreEditTest, CanScrollComesBackAfterOneAnimation) {
  make({"A"});
  controller->setCanScroll(false);
  advance(100);
  controller->setCanScroll(false);
  // 100 + 60 = 160 ms since the first call but only 60 since the second: the later call does not
  // prolong the pause.
  advance(60);
  EXPECT_TRUE(controller->canScroll()) << "the first timer to fire sets it back";
}

}  // namespace
}  // namespace vellora::testing
