// The outline view over a loaded document's bookmarks on a real view and tree stage: expanding and
// collapsing, creating and renaming nodes, keys, the clipboard, drops onto collapsed nodes (and
// drops refused while rows move), and undo on the document's undo manager (whole subtrees,
// collapsed old parents, entries kept while rows move).
#include "app/controls/ui_outline_view.h"

#include <gtest/gtest.h>

#include "app/menu/intents.h"
#include "app/controls/container/theatre_drag_session.h"
#include "app/controls/container/theatre_stage.h"
#include "app/pdf/document.h"
#include "app/pdf/editor.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/shortcuts.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using testing::FakeEngine;
using theatre::Affinity;
using theatre::Phase;
using K = ui::LogicalKeyboardKey;

// The item builder boxes a row at this height, so the expected stage rectangles are whole
// multiples of it. With the tree collapsed, C is the third row and spans 60 to 90 from the top of
// the view.
constexpr double kRow = 30;
constexpr double kWidth = 300;
constexpr double kInset = 40;  // the view stands this far from the window's left edge

// A
//   A1
//     A1a
//   A2
// B
// C
//   C1
constexpr const char* kBookmarks = R"({"data": [
    {"title": "A", "page": 0, "children": [{"title": "A1", "children": [{"title": "A1a"}]}, {"title": "A2"}]},
    {"title": "B", "page": 1},
    {"title": "C", "page": 2, "children": [{"title": "C1"}]}]})";

// The application's keys for the edit commands, over the default ones, as the window has them.
ui::ShortcutMap windowKeys() {
  // Appending to a copy of the default map keeps its bindings, so the key test meets the default
  // keys and the four edit commands together, and the commands reach the outline as intents rather
  // than as direct calls.
  ui::ShortcutMap map = ui::defaultShortcuts();
  map.emplace_back(ui::single(K::del), std::make_shared<const DeleteIntent>());
  map.emplace_back(ui::single(K::keyC, {.control = true}), std::make_shared<const CopyIntent>());
  map.emplace_back(ui::single(K::keyX, {.control = true}), std::make_shared<const CutIntent>());
  map.emplace_back(ui::single(K::keyV, {.control = true}), std::make_shared<const PasteIntent>());
  return map;
}

// Objects of other kinds on the in-app clipboard, with and without a text form.
struct Figure final : UIClipboardObject {
  std::optional<std::string> textForm() const override { return "Figure 3"; }
};
// Overrides nothing, so it brings no text form of its own. Pasting it has to leave the rows and
// the undo stack as they were, where a Figure becomes a row titled Figure 3.
struct Shape final : UIClipboardObject {};

// Holds a whole chain for one test: a scripted engine, an editor loaded from it, the editor's
// outline manager, a controller over that manager and a mounted view. The undo manager handed to
// the controller is the one the editor was built with, so outline edits land in the document's own
// history.
class OutlineViewTest : public testing::EngineViewTest {
protected:
  // The order matters. The bookmark answer is registered before the load begins, the page
  // dimensions are emitted once the load is under way, and the outline is loaded before the
  // controller is built over it. The pumps let pending work run, since the futures themselves are
  // not awaited.
  OutlineViewTest() : EngineViewTest("outline-view") {
    engine->answer("/Load", ui::Json::parse(kBookmarks));
    undo = std::make_shared<UndoManager>(nullptr, nullptr, nullptr);
    editor = std::make_unique<Editor>(DocumentInitialParams::file(URI("/docs/a.pdf")), undo);
    ui::unawaited(editor->load({}));
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::threePages()));
    pump();
    ui::unawaited(editor->outlineManager()->ensureLoaded());
    pump();
    outline = std::make_unique<UIOutlineViewController>(*editor->outlineManager(), &scope, nullptr, *undo);
    show();
  }
  // Takes things down from the outside in. The mounted view holds a raw pointer to the controller,
  // and the controller was given references to the editor's outline manager and to the undo
  // manager, so the view goes first, then the controller, then the editor.
  ~OutlineViewTest() override {
    unmount();
    outline.reset();
    editor.reset();
  }

  // Mounts the view at a known place under the window's shortcuts. The builder swaps a row's text
  // for the title field while that row is edited and pads it by its indent. The empty Focus beside
  // the view puts `elsewhere` in the tree, so a test can move the focus out of the outline.
  void show() {
    auto view = UIOutlineView({
        .controller = outline.get(),
        .itemBuilder =
            [this](ui::BuildContext& context, const UIOutlineNodePtr& node, bool editing) -> ui::WidgetRef {
              ui::WidgetRef content = editing ? outline->buildEditor(context) : ui::Text(node->data->title);
              return ui::Padding({.padding = ui::EdgeInsets::fromLTRB(UIOutlineViewController::_getItemIndent(*node), 0, 0, 0),
                                  .child = ui::SizedBox({.height = kRow, .child = content})});
            },
    });
    tester.pumpWidget(ui::make<ui::Overlay>(ui::OverlayProps{.initialEntries = {ui::OverlayEntry::create({.builder = [this, view](ui::BuildContext&) {
      return ui::Shortcuts({.shortcuts = windowKeys(),
                            .child = ui::Stack({.children = {
                                                    ui::Focus({.focusNode = &elsewhere, .child = ui::SizedBox({})}),
                                                    ui::Positioned({.left = kInset, .top = 0, .width = kWidth,
                                                                    .height = 400, .child = view}),
                                                }})});
    }})}}));
    pump();
  }

  Theatre& theatre() { return tester.state<Theatre>(ui::find::byType<TheatreWidget>()); }
  Stage& stage() { return *theatre().stage(); }
  // Frames on the virtual clock until nothing animates or is on its way.
  void settle() {
    // The first pump lets a change that was just asked for begin. The loop then needs both an idle
    // controller and a stage without a phase, and gives up after 20 steps of 50 ms, one virtual
    // second, so a stuck animation shows up as a failed expectation and not as a hang. The last
    // pump lays out the final rows.
    pump();
    for (int i = 0; i < 20 && !(outline->idle() && stage().phase() == Phase::none); ++i) pump(50ms);
    pump();
  }
  // The titles of the shown rows.
  std::string rows() const {
    // Titles are joined by one space, and a title may hold spaces itself: "A B C Chapter 9" stands
    // for four rows.
    std::string out;
    for (const auto& node : outline->rows()) out += (out.empty() ? "" : " ") + node->data->title;
    return out;
  }
  // The titles of a node's children in the edited outline items.
  static std::string itemChildren(const OutlineItem& item) {
    // Reads the outline items rather than the view's nodes, and direct children only. Checking it
    // beside rows() shows that the model followed the change as well as the display.
    std::string out;
    for (const auto& child : item.children) out += (out.empty() ? "" : " ") + child->title;
    return out;
  }
  // Looks through hidden nodes too, so a node under a collapsed parent is found. The first match
  // wins, which is why tests with two nodes of the same title pick theirs from rows() by index.
  // Null means that no node has the title, which the rename checks rely on.
  UIOutlineNodePtr node(const std::string& title) const {
    for (const auto& n : outline->root()->descendants()) {
      if (n->data->title == title) return n;
    }
    return nullptr;
  }
  // In window coordinates, so it includes kInset, while the stage's own rectangles start at the
  // view's left edge. A node without a rectangle makes value() throw, so the row has to be shown
  // and laid out first.
  ui::Rect rowRect(const std::string& title) { return outline->getNodeGlobalRect(node(title)).value(); }
  // Oldest entry first: a paste followed by a deletion reads "Insert", "Remove".
  std::vector<std::string> undoLabels() const {
    std::vector<std::string> out;
    for (const auto& action : undo->undoStack()) out.push_back(action.label);
    return out;
  }
  // Drags the row of `title` to `fraction` of the row of `over`, still held.
  void dragOver(const std::string& title, const std::string& over, double fraction) {
    // The first move of 12 pixels gets the drag going before the pointer heads for its target. The
    // target is measured after that pump, in case the rows have moved since. On a row of 30, a
    // fraction of 0.5 points 15 below its top, the middle, and 0.9 points 27 below, close to its
    // end.
    const ui::Offset from = rowRect(title).center();
    tester.down(from);
    tester.moveTo(from + ui::Offset{0, 12});
    pump();
    const ui::Rect target = rowRect(over);
    tester.moveTo({target.left + 60, target.top + target.height() * fraction});
    pump();
  }
  // The same, and lets it land.
  void drag(const std::string& title, const std::string& over, double fraction) {
    dragOver(title, over, fraction);
    tester.up();
  }
  void untilFrame3() {
    // Sessions and shifted rows are checked in this phase, where their from and to rectangles are
    // known. A failed ASSERT in a helper leaves the helper and not the test, so the caller runs on
    // after it.
    for (int i = 0; i < 6 && stage().phase() != Phase::frame3; ++i) pump();
    ASSERT_EQ(stage().phase(), Phase::frame3);
  }
  std::vector<std::string> shiftedTitles() {
    std::vector<std::string> out;
    for (const auto& s : stage().shiftedItems()) out.push_back(s.item->data.as<UIOutlineNodePtr>()->data->title);
    return out;
  }

  // Members are destroyed in reverse order, so the controller, declared last, goes before the
  // focus nodes, the editor and the undo manager.
  std::shared_ptr<UndoManager> undo;
  std::unique_ptr<Editor> editor;
  ui::FocusScopeNode scope{{.debugLabel = "outline"}};
  ui::FocusNode elsewhere{{.debugLabel = "elsewhere"}};
  std::unique_ptr<UIOutlineViewController> outline;
};

TEST_F(OutlineViewTest, LoadsTheTopLevelCollapsedAndIndentsByLevel) {
  EXPECT_EQ(rows(), "A B C");
  EXPECT_FALSE(outline->isEmpty());
  // The number after L is the level, 0 for A and 2 for A1a. The count covers direct children: A
  // has three descendants but two kids.
  EXPECT_EQ(node("A")->toString(), "[L0-0][A][C](kids: 2)");
  EXPECT_EQ(node("A1a")->toString(), "[L2-0][A1a][C](kids: 0)");
  EXPECT_EQ(outline->find(node("A2")->data.get()), node("A2"));
  struct Case {
    const char* title;
    double indent;
  };
  // The steps are uneven: the first level below the root nodes adds 36, the next one 20, which
  // makes 56 for A1a.
  for (const Case& test : {Case{"A", 0}, Case{"A1", 36}, Case{"A1a", 56}}) {
    EXPECT_EQ(UIOutlineViewController::_getItemIndent(*node(test.title)), test.indent) << test.title;
  }
  EXPECT_EQ(dynamic_cast<TreeStage*>(&stage()) != nullptr, true);
  // Loading is no edit.
  EXPECT_FALSE(editor->outlineManager()->dirty());
  EXPECT_TRUE(undo->undoStack().empty());
}

// Covers both ways rows can appear. A has two children, which are there at once with the stage at
// rest; A1 has one, which opens through an animated drawer and keeps the controller busy until it
// ends.
TEST_F(OutlineViewTest, CollapsingRemovesShownDescendantsAtOnceAndExpandingOneChildAnimatesIt) {
  outline->expand(node("A"));
  EXPECT_EQ(rows(), "A A1 A2 B C");  // two rows appear at once
  EXPECT_EQ(stage().phase(), Phase::none);
  EXPECT_TRUE(outline->idle());

  // Lays out the new rows, so that A1 has a rectangle to measure before its own child opens.
  pump();
  const ui::Rect a1 = rowRect("A1");
  outline->expand(node("A1"));
  EXPECT_FALSE(outline->idle());
  outline->collapse(node("A"));  // refused while the row is on its way
  EXPECT_TRUE(node("A")->expanded());
  for (int i = 0; i < 4 && stage().phase() != Phase::frame3; ++i) pump();
  ASSERT_EQ(stage().phase(), Phase::frame3);
  EXPECT_EQ(rows(), "A A1 A1a A2 B C");
  // The drawer opens below A1, as wide as the stage, to one row's height; the rows below slide.
  const auto& drawer = stage().insertSession();
  ASSERT_TRUE(drawer.has_value());
  // Shifts the window rectangle into the stage's coordinates. A1 is the second row, so its bottom
  // is at 60, and the drawer grows there from height 0 to 30.
  const ui::Rect local = a1.shift({-kInset, 0});
  EXPECT_EQ(drawer->fromRect, ui::Rect::fromLTWH(0, local.bottom, kWidth, 0));
  EXPECT_EQ(drawer->toRect, ui::Rect::fromLTWH(0, local.bottom, kWidth, kRow));
  std::vector<std::string> shifted;
  for (const auto& s : stage().shiftedItems()) {
    shifted.push_back(s.item->data.as<UIOutlineNodePtr>()->data->title);
    EXPECT_EQ(s.toRect->top - s.fromRect.top, kRow);
  }
  EXPECT_EQ(shifted, (std::vector<std::string>{"A2", "B", "C"}));
  settle();

  outline->collapse(node("A"));
  EXPECT_EQ(rows(), "A B C");  // three rows go at once
  EXPECT_FALSE(node("A")->expanded());
  EXPECT_TRUE(node("A1")->expanded());
  outline->toggleExpanded(node("A"));
  EXPECT_EQ(rows(), "A A1 A1a A2 B C");  // A1 kept its state
  EXPECT_TRUE(undo->undoStack().empty());  // showing and hiding is no edit
}

// An untitled node needs a name, so creating one selects it and opens its field; a node created
// with a title is selected without one. The second half also checks where a new node goes: right
// after the selected B, as its sibling.
TEST_F(OutlineViewTest, ACreatedNodeWithoutTitleOpensItsTitleFieldAndATitledOneDoesNot) {
  outline->create();
  for (int i = 0; i < 4 && stage().phase() != Phase::frame3; ++i) pump();
  // Nothing selected: the first place under the root, a drawer opening at the stage's origin.
  ASSERT_TRUE(stage().insertSession().has_value());
  EXPECT_EQ(stage().insertSession()->fromRect, ui::Rect::fromLTWH(0, 0, kWidth, 0));
  settle();
  EXPECT_EQ(rows(), "Untitled A B C");
  EXPECT_EQ(outline->selected(), node("Untitled"));
  EXPECT_EQ(outline->editingNode(), node("Untitled"));
  ASSERT_TRUE(tester.any(ui::find::byType<ui::TextFieldWidget>()));
  const ui::TextSelection all = outline->editController()->selection();
  EXPECT_EQ(all.start(), 0);
  // "Untitled" has eight characters, so the selection from 0 to 8 covers the whole title and
  // typing replaces it.
  EXPECT_EQ(all.end(), 8);
  tester.sendKey(K::escape);
  pump();
  EXPECT_EQ(outline->editingNode(), nullptr);
  EXPECT_FALSE(tester.any(ui::find::byType<ui::TextFieldWidget>()));
  // Leaving the field with Escape adds no title change, so the insertion stays the single entry.
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Insert"}));

  outline->selectItem(node("B"));
  outline->create("Preface");
  settle();
  EXPECT_EQ(rows(), "Untitled A B Preface C");
  EXPECT_EQ(outline->selected(), node("Preface"));
  EXPECT_EQ(outline->editingNode(), nullptr);
  EXPECT_EQ(itemChildren(*editor->outlineManager()->editedRoot()), "Untitled A B Preface C");
  EXPECT_TRUE(editor->outlineManager()->dirty());
  EXPECT_TRUE(editor->document().dirty());
}

// Three ends of an edit: Enter with a new title, Enter with the old one, and the focus going
// elsewhere. The first and the last file an entry each, so two undos restore the titles.
TEST_F(OutlineViewTest, TitleEditsEndOnEnterAndOnLosingFocusAndFileUndoOnlyForAChange) {
  outline->startEditing(node("B"));
  pump();
  ASSERT_TRUE(tester.any(ui::find::byType<ui::TextFieldWidget>()));
  outline->editController()->setText("Bee");
  tester.sendKey(K::enter);
  pump();
  EXPECT_EQ(node("Bee"), outline->selected());
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Update Outline"}));

  // Unchanged: no entry.
  outline->startEditing(node("C"));
  pump();
  tester.sendKey(K::enter);
  pump();
  EXPECT_EQ(undoLabels().size(), 1u);

  // Focus elsewhere ends the edit with the text typed so far.
  outline->startEditing(node("A"));
  pump();
  outline->editController()->setText("Aye");
  elsewhere.requestFocus();
  pump();
  EXPECT_EQ(outline->editingNode(), nullptr);
  EXPECT_NE(node("Aye"), nullptr);

  // Both undos can be started in a row because a title change moves no rows. The single redo
  // afterwards replays the older of the two changes, so Bee returns while A keeps its first title.
  ui::unawaited(undo->undo());
  ui::unawaited(undo->undo());
  pump();
  EXPECT_EQ(rows(), "A B C");
  EXPECT_EQ(undo->redoStack().size(), 2u);
  ui::unawaited(undo->redo());
  pump();
  EXPECT_EQ(rows(), "A Bee C");
}

// Plain text on the system clipboard turns into a title, and the new node opens no field. A copied
// node comes back as a separate item without its children: A has two, its copy none.
TEST_F(OutlineViewTest, PastingTextMakesANodeOfThatTitleAndACopiedNodePastesACopy) {
  tester.clipboard().setText("Chapter 9");
  outline->selectItem(node("C"));
  ui::unawaited(outline->paste());
  settle();
  EXPECT_EQ(rows(), "A B C Chapter 9");
  EXPECT_EQ(outline->selected(), node("Chapter 9"));
  EXPECT_EQ(outline->editingNode(), nullptr);

  // Selecting B between copy and paste separates the source from the place of the paste, so the
  // copy of A lands after B and not after A.
  outline->selectItem(node("A"));
  outline->copy();
  outline->selectItem(node("B"));
  ui::unawaited(outline->paste());
  settle();
  EXPECT_EQ(rows(), "A B A C Chapter 9");
  const auto copies = outline->rows();
  EXPECT_NE(copies[0]->data, copies[2]->data);  // its own item, with the same target
  EXPECT_EQ(copies[2]->data->destination->page, 0);
  EXPECT_TRUE(copies[2]->children().empty());

  outline->selectItem(node("C"));
  outline->cut();
  settle();
  EXPECT_EQ(rows(), "A B A Chapter 9");
  outline->selectItem(node("Chapter 9"));
  ui::unawaited(outline->paste());
  settle();
  EXPECT_EQ(rows(), "A B A Chapter 9 C");
}

// A drop on the middle of a collapsed node makes the dragged node its first child and opens the
// node. Two things therefore animate together: the dragged row landing and the hidden children
// unfolding below it.
TEST_F(OutlineViewTest, DroppingOntoACollapsedNodeAppendsItsHiddenDescendantsBelowTheDroppedRow) {
  drag("C", "A", 0.5);
  for (int i = 0; i < 6 && stage().phase() != Phase::frame3; ++i) pump();
  ASSERT_EQ(stage().phase(), Phase::frame3);
  EXPECT_EQ(rows(), "A C A1 A2 B");
  // Moving up: the appended rows open right below the landed block, and B slides by both blocks.
  ASSERT_TRUE(stage().insertSession().has_value());
  // A keeps row 0 and C lands in row 1, so A1 and A2 open at 60 with a height of 60. B goes from
  // row 1 at 30 to row 4 at 120, which is 90 or three rows.
  EXPECT_EQ(stage().insertSession()->toRect, ui::Rect::fromLTWH(0, 2 * kRow, kWidth, 2 * kRow));
  ASSERT_EQ(stage().shiftedItems().size(), 1u);
  EXPECT_EQ(stage().shiftedItems()[0].toRect->top - stage().shiftedItems()[0].fromRect.top, 3 * kRow);
  settle();
  EXPECT_EQ(rows(), "A C A1 A2 B");
  EXPECT_TRUE(node("A")->expanded());
  EXPECT_EQ(node("C")->parent(), node("A"));
  EXPECT_EQ(node("C")->level(), 1);
  EXPECT_EQ(itemChildren(*node("A")->data), "C A1 A2");
  EXPECT_EQ(itemChildren(*editor->outlineManager()->editedRoot()), "A B");
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Reorder"}));

  // Undo returns C to the root but does not close A again, so A1 and A2 stay shown.
  ui::unawaited(undo->undo());
  settle();
  EXPECT_EQ(rows(), "A A1 A2 B C");
  EXPECT_EQ(node("C")->parent(), outline->root());
  EXPECT_EQ(itemChildren(*editor->outlineManager()->editedRoot()), "A B C");
  ui::unawaited(undo->redo());
  settle();
  EXPECT_EQ(rows(), "A C A1 A2 B");
}

// The undo has to put A2 back under a parent that no longer shows its children. The row leaves the
// list, while the item must still return to its old place behind A1.
TEST_F(OutlineViewTest, UndoingADragWhoseOldParentWasCollapsedSinceTakesTheRowsAway) {
  outline->expand(node("A"));
  pump();
  drag("A2", "C", 0.9);
  settle();
  EXPECT_EQ(rows(), "A A1 B C A2");
  EXPECT_EQ(node("A2")->parent(), outline->root());
  outline->collapse(node("A"));
  settle();
  EXPECT_EQ(rows(), "A B C A2");

  ui::unawaited(undo->undo());
  settle();
  EXPECT_EQ(rows(), "A B C");
  EXPECT_EQ(node("A2")->parent(), node("A"));
  EXPECT_EQ(itemChildren(*node("A")->data), "A1 A2");
  EXPECT_EQ(undo->redoStack().back().label, "Reorder");
}

TEST_F(OutlineViewTest, UndoingADeletionFindsEveryDescendantAgain) {
  // find() takes the item's address, so finding the same address after the undo proves that the
  // very same items return, not copies of them. A1a sits two levels below the deleted node, which
  // shows that the whole subtree is registered again.
  const OutlineItem* deep = node("A1a")->data.get();
  outline->expand(node("A"));
  pump();
  outline->selectItem(node("A"));
  outline->deleteNode(node("A"));
  EXPECT_EQ(outline->find(deep), nullptr);
  settle();
  EXPECT_EQ(rows(), "B C");
  EXPECT_EQ(itemChildren(*editor->outlineManager()->editedRoot()), "B C");

  ui::unawaited(undo->undo());
  settle();
  EXPECT_EQ(rows(), "A A1 A2 B C");
  ASSERT_NE(outline->find(deep), nullptr);
  EXPECT_EQ(outline->find(deep)->parent(), node("A1"));
  EXPECT_EQ(itemChildren(*editor->outlineManager()->editedRoot()), "A B C");
  ui::unawaited(undo->redo());
  settle();
  EXPECT_EQ(rows(), "B C");
}

// An undo asked for while rows are on their way is refused without losing its entry: the label is
// still there and the title unchanged. Once the rows rest, the same call goes through. A1 is used
// because its single child animates.
TEST_F(OutlineViewTest, AnUndoWhileRowsAnimateStaysOnTheStack) {
  outline->startEditing(node("B"));
  pump();
  outline->editController()->setText("Bee");
  outline->endEditing();
  outline->expand(node("A"));
  pump();
  outline->expand(node("A1"));  // one row: animates
  ASSERT_FALSE(outline->idle());
  ui::unawaited(undo->undo());
  pump();
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Update Outline"}));
  EXPECT_NE(node("Bee"), nullptr);
  settle();
  ui::unawaited(undo->undo());
  pump();
  EXPECT_NE(node("B"), nullptr);
  EXPECT_TRUE(undo->undoStack().empty());
}

// C is the last of three rows, so its delete session starts at 60 and no row below it has to close
// the gap.
TEST_F(OutlineViewTest, DeletingTheLastRowSlidesNothing) {
  outline->deleteNode(node("C"));
  for (int i = 0; i < 4 && stage().phase() != Phase::frame3; ++i) pump();
  ASSERT_TRUE(stage().deleteSession().has_value());
  EXPECT_EQ(stage().deleteSession()->fromRect, ui::Rect::fromLTWH(0, 2 * kRow, kWidth, kRow));
  EXPECT_TRUE(stage().shiftedItems().empty());
  settle();
  EXPECT_EQ(rows(), "A B");
}

TEST_F(OutlineViewTest, DropPositionsFollowDepthAndRunsAreNotDroppedNextToThemselves) {
  outline->expand(node("A"));
  pump();
  // Rows: A, A1 (36), A2 (36), B, C.
  auto& tree = dynamic_cast<TreeStage&>(stage());
  // onDragUpdate() takes the stage's own items for the dragged rows, so a title is looked up by
  // its index in the controller's list. That needs a row that is shown, which is why A is expanded
  // first.
  auto itemOf = [&](const std::string& title) {
    return outline->theatreController().internalItems()[outline->theatreController().indexOfItem(node(title))];
  };
  auto at = [&](const std::string& title, Affinity affinity) {
    return std::optional(theatre::Position{TheatreControllerBase::Data::of(node(title)), affinity});
  };
  const double left = kInset;
  struct Case {
    const char* name;
    double x;
    std::optional<theatre::Position> position;
    std::vector<std::string> dragged;
    std::optional<theatre::Position> expected;
  };
  // The pointer's x settles places that two depths share. A2 begins at 40 + 36 = 76: the pointer
  // at 50 is left of it, the one at 140 over it. An empty expected position means no drop there,
  // because the row would stay where it is. Dropping B at the end of A2 is still allowed, since it
  // changes B's parent although the order of the rows stays the same.
  const Case cases[] = {
      {"the end of an expanded node is its first child's start", left + 100, at("A", Affinity::end), {"C"},
       at("A1", Affinity::start)},
      {"the start of a shallower row, pointer left of the deeper row", left + 10, at("B", Affinity::start), {"C"},
       at("A2", Affinity::end)},
      {"the start of a shallower row, pointer over the deeper row", left + 100, at("B", Affinity::start), {"C"},
       at("B", Affinity::start)},
      {"the end of a deeper row, pointer left of it", left + 10, at("A2", Affinity::end), {"C"},
       at("B", Affinity::start)},
      {"onto a dragged row", left + 100, at("B", Affinity::center), {"B"}, std::nullopt},
      {"right after the run under the same parent", left + 100, at("C", Affinity::start), {"B"}, std::nullopt},
      {"right before the run at its depth", left + 100, at("B", Affinity::end), {"C"}, std::nullopt},
      {"right before the run, deeper than it", left + 100, at("A2", Affinity::end), {"B"}, at("A2", Affinity::end)},
      {"right after a deeper run, under another parent", left + 100, at("B", Affinity::start), {"A2"},
       at("B", Affinity::start)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    theatre::ItemList dragged;
    for (const auto& title : test.dragged) dragged.push_back(itemOf(title));
    EXPECT_EQ(tree.onDragUpdate({test.x, 0}, test.position, dragged), test.expected);
  }
}


// The counterpart of the upward drop. Here the dragged row leaves from above its target, so the
// rows it passed slide up instead of down.
TEST_F(OutlineViewTest, DroppingDownOntoACollapsedNodeOpensItsChildrenRightAboveTheRowsBelow) {
  drag("A", "C", 0.5);
  untilFrame3();
  EXPECT_EQ(rows(), "B C A C1");
  // Moving down: the rows between slide up by the dragged block, and the hidden child opens where
  // the target's row ended, which is right below the landed block.
  ASSERT_TRUE(stage().insertSession().has_value());
  // C ended at 90 before the drag. Afterwards B, C and A fill rows 0 to 2 and end at 90 as well,
  // so the drawer for C1 opens there and grows to one row.
  EXPECT_EQ(stage().insertSession()->fromRect, ui::Rect::fromLTWH(0, 3 * kRow, kWidth, 0));
  EXPECT_EQ(stage().insertSession()->toRect, ui::Rect::fromLTWH(0, 3 * kRow, kWidth, kRow));
  EXPECT_EQ(shiftedTitles(), (std::vector<std::string>{"B", "C"}));
  for (const auto& s : stage().shiftedItems()) EXPECT_EQ(s.toRect->top - s.fromRect.top, -kRow);
  settle();
  EXPECT_EQ(rows(), "B C A C1");
  EXPECT_EQ(rowRect("C1").top, 3 * kRow);
  EXPECT_EQ(node("A")->parent(), node("C"));
  EXPECT_TRUE(node("C")->expanded());
  EXPECT_EQ(itemChildren(*node("C")->data), "A C1");

  // Undo moves A back to the front, and C stays open over C1.
  ui::unawaited(undo->undo());
  settle();
  EXPECT_EQ(rows(), "A B C C1");
  EXPECT_EQ(node("A")->parent(), outline->root());
  EXPECT_EQ(itemChildren(*editor->outlineManager()->editedRoot()), "A B C");
}

TEST_F(OutlineViewTest, ADropRefusedWhileRowsAnimateLeavesTheTreeAsItWas) {
  // The order makes the case: the drag is held first, then the deletion of B sets rows in motion,
  // and the release comes while they move. A refused drop must neither open A nor file a
  // "Reorder", so "Remove" stays alone on the stack.
  dragOver("C", "A", 0.5);
  outline->deleteNode(node("B"));  // one row: animates
  ASSERT_FALSE(outline->idle());
  tester.up();
  pump();
  settle();
  EXPECT_EQ(rows(), "A C");
  EXPECT_FALSE(node("A")->expanded());
  EXPECT_EQ(node("C")->parent(), outline->root());
  EXPECT_EQ(itemChildren(*editor->outlineManager()->editedRoot()), "A C");
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Remove"}));

  // The same drop once the rows rest goes through and opens A.
  drag("C", "A", 0.5);
  settle();
  EXPECT_EQ(rows(), "A C A1 A2");  // C stays closed over C1
  EXPECT_EQ(node("C")->parent(), node("A"));
}

TEST_F(OutlineViewTest, KeysExpandCollapseRenameMoveAndRunTheEditCommands) {
  // A selection with the user as its cause brings the focus to the list, which the keys below
  // depend on.
  outline->selectItem(node("A"), UISelectionChangedCause::user);
  pump();
  ASSERT_TRUE(outline->hasFocus());
  tester.sendKey(K::arrowRight);
  pump();
  EXPECT_EQ(rows(), "A A1 A2 B C");
  tester.sendKey(K::arrowLeft);
  pump();
  EXPECT_EQ(rows(), "A B C");
  tester.sendKey(K::arrowDown);  // not the outline's: the selection moves
  pump();
  EXPECT_EQ(outline->selected(), node("B"));

  tester.sendKey(K::enter);
  pump();
  EXPECT_EQ(outline->editingNode(), node("B"));
  tester.sendKey(K::escape);
  pump();
  EXPECT_EQ(outline->editingNode(), nullptr);
  EXPECT_TRUE(outline->hasFocus());  // back on the list after the field closes

  tester.sendKey(K::keyC, {.control = true});
  outline->selectItem(node("C"), UISelectionChangedCause::user);
  pump();
  tester.sendKey(K::keyV, {.control = true});
  settle();
  EXPECT_EQ(rows(), "A B C B");
  // Two rows are titled B now, and node("B") returns the first match, so the pasted one is taken
  // by its index.
  EXPECT_EQ(outline->selected(), outline->rows()[3]);
  tester.sendKey(K::del);
  settle();
  EXPECT_EQ(rows(), "A B C");
  tester.sendKey(K::keyX, {.control = true});  // the selection went with the row: nothing to cut
  settle();
  EXPECT_EQ(rows(), "A B C");

  // The owner sees every command first and may keep it.
  int kept = 0;
  // Returning true keeps the command from the outline. The counter rises for a DeleteIntent alone,
  // and ++kept is then at least 1 and so true; other intents give false and go on as usual.
  outline->onIntent = [&](const ui::Intent& intent) { return dynamic_cast<const DeleteIntent*>(&intent) && ++kept; };
  outline->selectItem(node("A"), UISelectionChangedCause::user);
  pump();
  tester.sendKey(K::del);
  settle();
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(rows(), "A B C");
  // The paste and the first deletion are the edits that went through. The copy, the cut without a
  // selection and the deletion kept by the owner filed nothing.
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Insert", "Remove"}));
}

// A selection made through selectNoCallback() changes the selected node but neither reports to
// onWillSelect nor takes the focus. The second half shows that selecting another node ends an open
// title edit and keeps the text typed so far.
TEST_F(OutlineViewTest, OnlyCallbackSelectionsReachTheOwnerAndAnotherSelectionEndsATitleEdit) {
  std::vector<std::pair<std::string, UISelectionChangedCause>> seen;
  // The callback may get a null node, so the recorder writes "none" for it and does not read a
  // title.
  outline->onWillSelect = [&](const UIOutlineNodePtr& n, UISelectionChangedCause cause) {
    seen.emplace_back(n ? n->data->title : "none", cause);
  };
  outline->selectItem(node("B"), UISelectionChangedCause::user);
  pump();
  elsewhere.requestFocus();
  pump();
  outline->selectNoCallback(node("C"));
  pump();
  EXPECT_EQ(outline->selected(), node("C"));
  EXPECT_TRUE(elsewhere.hasFocus());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("B"), UISelectionChangedCause::user));

  outline->startEditing(node("A"));
  pump();
  outline->editController()->setText("Aye");
  outline->selectItem(node("B"));
  pump();
  EXPECT_EQ(outline->editingNode(), nullptr);
  EXPECT_NE(node("Aye"), nullptr);
  EXPECT_EQ(outline->selected(), node("B"));
}

TEST_F(OutlineViewTest, ObjectsOfOtherKindsPasteTheirTextFormOrNothing) {
  outline->selectItem(node("C"));
  // The object without a text form goes first, so the empty undo stack can be checked before the
  // second paste adds its row after the selected C.
  UIClipboard::setData(std::make_shared<UIClipboardData>(std::nullopt, std::make_shared<Shape>()));
  ui::unawaited(outline->paste());
  settle();
  EXPECT_EQ(rows(), "A B C");
  EXPECT_TRUE(undo->undoStack().empty());
  UIClipboard::setData(std::make_shared<UIClipboardData>(std::nullopt, std::make_shared<Figure>()));
  ui::unawaited(outline->paste());
  settle();
  EXPECT_EQ(rows(), "A B C Figure 3");
}

TEST_F(OutlineViewTest, TheDocumentsHistoryIsKeptWhenAnOutlineIsMade) {
  // Files an entry that has nothing to do with the outline, with an action that completes at once.
  // Building a second controller on the same undo manager must leave it there, since the stack
  // belongs to the whole document.
  undo->push("Move Annotation", [](const std::string&) { return ui::Future<void>::value(); });
  ui::FocusScopeNode otherScope{{.debugLabel = "other outline"}};
  UIOutlineViewController other(*editor->outlineManager(), &otherScope, nullptr, *undo);
  EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Move Annotation"}));
}

}  // namespace
}  // namespace vellora
