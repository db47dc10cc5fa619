// The editable text of a block in editing with the toolkit's fake input method and clipboard:
// typing, compositions, Return, focus arriving and leaving, the caret's blink, the input method's
// actions; the key table as data, the commands it leads to, the Edit menu's commands and the
// context menu.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/menu/intents.h"
#include "app/tests/workspace/arena/para/para_view_fixture.h"
#include "app/workspace/arena/para/para_text_editing_actions.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_manager.h"
#include "toolkit/widgets/shortcuts.h"
#include "toolkit/widgets/text_editing_intents.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using K = ui::LogicalKeyboardKey;
using Cause = ParaSelectionCause;

// Drives the editable text block from three sides, the fake input method, key events and intents
// looked up from the focus, and compares the result with the paragraph, the scripted engine's text
// and the recorded selection changes. Most tests begin with show(), which leaves a focused block
// with empty records, act on it, pump, and then assert. The Edit menu test mounts a larger tree of
// its own, because it needs a document's shortcuts and actions around the block. Tests that loop
// over cases unmount after each one, so that the next show() builds a new tree. The key table is
// checked as data first and then through real key presses.
class ParaEditableTextTest : public testing::ParaViewTest {
protected:
  // The block in editing with its key table and actions, focused, its input method shown.
  void show(const std::u16string& text, ui::TextSelection selection = ui::TextSelection::collapsed(0)) {
    editing(text);
    // The selection has to be in place before the focus arrives: a block that gains focus with the
    // invalid selection -1, -1 puts its caret at the end of the text, which a test below checks.
    para->setSelection(selection);
    mount(ParaTextEditing(ui::make<ParaEditableText>(editableProps())));
    para->focusNode().requestFocus();
    pump();
    // Whatever was recorded during mounting and focusing is dropped here, so a test can assert
    // exact counts, such as a single selection change, for its own actions alone.
    engine->clearRequests();
    selectionChanges.clear();
  }
  // What the Edit menu does with a command: the nearest action from the primary focus, when enabled.
  bool invokeFromFocus(const ui::Intent& intent) {
    ui::FocusNode* focus = ui::FocusManager::maybeOf()->primaryFocus();
    // The search starts at the focused node's context, so the same intent reaches the block or the
    // document depending on where the focus is. With no focus, or a node without a context, the
    // action stays null and the function returns false after the pump.
    ui::Action* action = focus && focus->context() ? ui::ActionsWidget::maybeFindEnabled(*focus->context(), intent) : nullptr;
    if (action) action->invoke(intent, focus->context());
    pump();
    return action != nullptr;
  }
};

TEST_F(ParaEditableTextTest, EachTypedKeyIsOneInsertionAndTheCaretIsSolidThenBlinksAfterHalfASecond) {
  show(u"ab", ui::TextSelection::collapsed(2));
  ASSERT_TRUE(para->focusNode().hasFocus());
  ASSERT_TRUE(tester.textInput().isVisible());
  ASSERT_TRUE(state().hasInputConnection());
  // In the middle of a blink's dark half.
  pump(500ms);
  // The keys arrive 750 ms into the blink, while the caret is dark. If they did not restart the
  // cycle, the caret would be lit from 1000 to 1500 ms, and the check 500 ms after the keys, at
  // 1250, would find it on instead of off.
  pump(250ms);
  ASSERT_EQ(state().cursorOpacity(), 0);

  tester.typeString("cde");
  pump();
  EXPECT_EQ(text(), u"abcde");
  EXPECT_EQ(selection(), ui::TextSelection::collapsed(5));
  EXPECT_EQ(state().cursorOpacity(), 1) << "solid right after the keys";
  const std::vector<ui::Json> sent = edits();
  ASSERT_EQ(sent.size(), 3u) << "one insertion each";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i]["name"].stringOr(""), "INSERT");
    // Each insertion starts where the one before ended, at 2, 3 and 4. The fallback of -1 makes a
    // request without a start field fail rather than match by chance.
    EXPECT_EQ(sent[i]["start"].intOr(-1), 2 + i);
  }
  EXPECT_EQ(paragraph.state.text, u"abcde");
  pump(490ms);
  EXPECT_EQ(state().cursorOpacity(), 1);
  pump(10ms);
  EXPECT_EQ(state().cursorOpacity(), 0) << "blinks 500 ms after the last key";
  pump(500ms);
  EXPECT_EQ(state().cursorOpacity(), 1);
}

TEST_F(ParaEditableTextTest, ACompositionYieldsItsFinalTextOnce) {
  struct Case {
    const char* what;
    std::vector<std::u16string> preedits;  // what the input method shows, step by step
    std::u16string committed;
  };
  // The two cases produce different changes. In the Korean one each step swaps a single code unit,
  // so the composing range stays 1 to 2 and only its content differs. In the Japanese one the
  // range grows to 1 to 4, and the committed text is shorter than the last preedit.
  const Case cases[] = {
      {"Korean", {u"\u314e", u"\ud558", u"\ud55c"}, u"\ud55c"},
      {"Japanese", {u"k", u"\u304b", u"\u304b\u3093", u"\u304b\u3093\u3058"}, u"\u6f22\u5b57"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show(u"x", ui::TextSelection::collapsed(1));
    ui::TextEditingValue ime = para->value();
    for (const std::u16string& preedit : c.preedits) {
      // Offset 0 holds the x, so the composition starts at 1. A preedit of three code units gives
      // the caret 4 and the composing range 1 to 4.
      ui::TextEditingValue next{u"x" + preedit, ui::TextSelection::collapsed(1 + static_cast<int>(preedit.size())),
                                {1, 1 + static_cast<int>(preedit.size())}};
      tester.textInput().sendDeltas({ui::deltaBetween(ime, next)});
      // Each delta is computed against the value sent last, so this copy has to advance with every
      // step; otherwise the next delta would describe a change from a text the paragraph no longer
      // holds.
      ime = next;
      pump();
      EXPECT_EQ(para->value().composing, next.composing) << "the paragraph takes the composing range over";
    }
    ui::TextEditingValue done{u"x" + c.committed, ui::TextSelection::collapsed(1 + static_cast<int>(c.committed.size())),
                              ui::TextRange::empty()};
    // The commit replaces the whole last preedit. In the Japanese case three code units go and two
    // come in, which leaves the caret at 3. The empty composing range on the delta marks the
    // composition as finished.
    ui::TextEditingDelta commit = ui::deltaBetween(ime, done);
    commit.composing = ui::TextRange::empty();
    tester.textInput().sendDeltas({commit});
    pump();
    EXPECT_EQ(text(), u"x" + c.committed);
    EXPECT_FALSE(para->value().composing.isValid());
    EXPECT_EQ(paragraph.state.text, u"x" + c.committed) << "the engine holds the final text once";
    unmount();
  }
}

TEST_F(ParaEditableTextTest, ReturnArrivesAsADeltaAndTheNewlineActionChangesNothing) {
  show(u"ab", ui::TextSelection::collapsed(2));
  // The key itself goes on to the input method: the window does not use it.
  EXPECT_FALSE(tester.sendKey(K::enter));
  EXPECT_EQ(text(), u"ab");
  tester.textInput().sendDeltas({ui::TextEditingDelta::insertion(u"ab", 2, u"\n", ui::TextSelection::collapsed(3))});
  // Return can reach the block twice, as the delta that carries the newline and as this action.
  // Only the delta may change the text: if the action inserted a newline too, the result would
  // have two of them.
  tester.textInput().performAction(ui::TextInputAction::newline);
  pump();
  EXPECT_EQ(text(), u"ab\n");
  EXPECT_EQ(paragraph.state.text, u"ab\n");
  EXPECT_TRUE(para->focusNode().hasFocus());
  EXPECT_TRUE(state().hasInputConnection());
}

TEST_F(ParaEditableTextTest, FocusArrivingWithoutASelectionPutsTheCaretAtTheEnd) {
  show(u"hello");
  // The focus goes elsewhere first, so that the selection is already invalid when the focus comes
  // back. Clearing it on a focused block would not exercise the arrival.
  elsewhere.requestFocus();
  pump();
  para->setSelection({-1, -1});
  pump();
  ASSERT_EQ(selection(), (ui::TextSelection{-1, -1}));
  selectionChanges.clear();

  para->focusNode().requestFocus();
  pump();
  EXPECT_EQ(selection(), ui::TextSelection::collapsed(5));
  // The caret placed at 5, the length of the text, is reported like any other selection change,
  // and exactly once.
  ASSERT_EQ(selectionChanges.size(), 1u);
  EXPECT_EQ(selectionChanges[0].selection, ParaSelection::collapsed(5));
  EXPECT_FALSE(selectionChanges[0].cause.has_value()) << "no cause for the caret placed on arrival";
  EXPECT_TRUE(state().hasInputConnection());
}

TEST_F(ParaEditableTextTest, FocusLeavingEndsTheCompositionAndTheConnectionButKeepsTheSelection) {
  show(u"hello", {1, 3});
  // A delta without text leaves the characters alone and sets the selection and the composing
  // range, both to 1 to 3. That gives the block a composition in progress for the focus change to
  // end.
  tester.textInput().sendDeltas({ui::TextEditingDelta::nonText(u"hello", {1, 3}, {1, 3})});
  ASSERT_EQ(para->value().composing, (ui::TextRange{1, 3}));
  EXPECT_FALSE(state().cursorBlinking()) << "a range has no blinking caret";
  EXPECT_EQ(state().cursorOpacity(), 0);

  elsewhere.requestFocus();
  pump();
  EXPECT_FALSE(para->value().composing.isValid());
  EXPECT_EQ(selection(), (ui::TextSelection{1, 3}));
  // The connection is checked from both ends, here in the block's state and next in the input
  // method, so a connection dropped on one side only would show.
  EXPECT_FALSE(state().hasInputConnection());
  EXPECT_FALSE(tester.textInput().hasClient());
  EXPECT_FALSE(state().cursorBlinking());
  EXPECT_EQ(state().cursorOpacity(), 0);
}

TEST_F(ParaEditableTextTest, OnlySelectionsWithinTheTextAreTaken) {
  show(u"hello");
  // The text has five code units, so 5 is the last valid offset and 6 is one too many. The second
  // call uses 5 as its extent and is taken, which pins the limit from both sides.
  state().handleSelectionChanged({{0, 6}}, Cause::tap);
  pump();
  EXPECT_EQ(selection(), ui::TextSelection::collapsed(0));
  EXPECT_TRUE(selectionChanges.empty()) << "an out-of-range selection is dropped without notice";
  state().handleSelectionChanged({{2, 5}}, Cause::tap);
  pump();
  EXPECT_EQ(selection(), (ui::TextSelection{2, 5}));
  ASSERT_EQ(selectionChanges.size(), 1u);
  EXPECT_EQ(selectionChanges[0].cause, Cause::tap);
}

TEST_F(ParaEditableTextTest, NextAndPreviousMoveTheFocusAndTheClosedConnectionUnfocuses) {
  for (ui::TextInputAction action : {ui::TextInputAction::next, ui::TextInputAction::previous}) {
    SCOPED_TRACE(ui::textInputActionName(action));
    show(u"ab", ui::TextSelection::collapsed(1));
    // Both directions are expected to land on the other focus node, and the block gives up its
    // connection but keeps its caret at 1.
    tester.textInput().performAction(action);
    pump();
    EXPECT_TRUE(elsewhere.hasFocus());
    EXPECT_FALSE(state().hasInputConnection());
    EXPECT_EQ(selection(), ui::TextSelection::collapsed(1));
    unmount();
  }
  show(u"ab");
  // Here the input method ends the connection from its own side. The block has to let go of the
  // focus as well, or it would look ready for typing with nothing to deliver the text.
  tester.textInput().closeConnection();
  pump();
  EXPECT_FALSE(para->focusNode().hasFocus());
}

// --- Keys and commands ---

std::string describe(const ui::Intent& intent) {
  // The collapse flag is optional because deletions have only a direction: without it the result
  // is "(forward)", with true "(forward, move)", and with false "(forward, extend)".
  auto flags = [](bool forward, std::optional<bool> collapse = std::nullopt) {
    std::string s = forward ? "forward" : "backward";
    if (collapse) s += *collapse ? ", move" : ", extend";
    return "(" + s + ")";
  };
  // A pointer dynamic_cast gives null when the type does not match, so the checks fall through one
  // by one until an intent is recognised.
  if (auto* i = dynamic_cast<const ui::ExtendSelectionByCharacterIntent*>(&intent)) return "char" + flags(i->forward, i->collapse);
  if (auto* i = dynamic_cast<const ui::ExtendSelectionToNextWordBoundaryIntent*>(&intent))
    return "word" + flags(i->forward, i->collapse);
  if (auto* i = dynamic_cast<const ui::ExtendSelectionToLineBreakIntent*>(&intent)) return "line edge" + flags(i->forward, i->collapse);
  if (auto* i = dynamic_cast<const ui::ExtendSelectionToDocumentBoundaryIntent*>(&intent))
    return "text edge" + flags(i->forward, i->collapse);
  if (auto* i = dynamic_cast<const ui::ExtendSelectionVerticallyToAdjacentLineIntent*>(&intent))
    return "line" + flags(i->forward, i->collapse);
  if (auto* i = dynamic_cast<const ui::DeleteCharacterIntent*>(&intent)) return "delete char" + flags(i->forward);
  if (auto* i = dynamic_cast<const ui::DeleteToNextWordBoundaryIntent*>(&intent)) return "delete word" + flags(i->forward);
  if (auto* i = dynamic_cast<const ui::CopySelectionTextIntent*>(&intent)) return i->cut ? "cut" : "copy";
  if (dynamic_cast<const ui::SelectAllTextIntent*>(&intent)) return "select all";
  if (dynamic_cast<const ui::PasteTextIntent*>(&intent)) return "paste";
  if (dynamic_cast<const ui::UndoTextIntent*>(&intent)) return "undo";
  if (dynamic_cast<const ui::RedoTextIntent*>(&intent)) return "redo";
  if (dynamic_cast<const ui::DoNothingAndStopPropagationIntent*>(&intent)) return "to the input method";
  // An intent type with no branch above reads as a question mark. No expected row contains one, so
  // a new kind of binding fails the table test until it gets a description here.
  return "?";
}

TEST_F(ParaEditableTextTest, TheLinuxKeyTable) {
  std::vector<std::string> table;
  // Each binding becomes one line of text: the activator's label, a colon and the described
  // intent, such as "Left: char(backward, move)". The comparison below takes order into account,
  // so a binding that is moved, added or removed fails as surely as one with a changed intent.
  for (const auto& [activator, intent] : paraTextEditingShortcuts()) table.push_back(activator->label() + ": " + describe(*intent));
  EXPECT_THAT(table, ::testing::ElementsAreArray(std::vector<std::string>{
                         "Left: char(backward, move)",
                         "Shift+Left: char(backward, extend)",
                         "Right: char(forward, move)",
                         "Shift+Right: char(forward, extend)",
                         "Ctrl+Left: word(backward, move)",
                         "Ctrl+Shift+Left: word(backward, extend)",
                         "Ctrl+Right: word(forward, move)",
                         "Ctrl+Shift+Right: word(forward, extend)",
                         "Up: line(backward, move)",
                         "Shift+Up: line(backward, extend)",
                         "Down: line(forward, move)",
                         "Shift+Down: line(forward, extend)",
                         "Home: line edge(backward, move)",
                         "Shift+Home: line edge(backward, extend)",
                         "End: line edge(forward, move)",
                         "Shift+End: line edge(forward, extend)",
                         "Ctrl+Home: text edge(backward, move)",
                         "Ctrl+Shift+Home: text edge(backward, extend)",
                         "Ctrl+End: text edge(forward, move)",
                         "Ctrl+Shift+End: text edge(forward, extend)",
                         "Backspace: delete char(backward)",
                         "Shift+Backspace: delete char(backward)",
                         "Delete: delete char(forward)",
                         "Ctrl+Backspace: delete word(backward)",
                         "Ctrl+Delete: delete word(forward)",
                         "Ctrl+A: select all",
                         "Ctrl+C: copy",
                         "Ctrl+Insert: copy",
                         "Ctrl+X: cut",
                         "Shift+Delete: cut",
                         "Ctrl+V: paste",
                         "Shift+Insert: paste",
                         "Ctrl+Z: undo",
                         "Ctrl+Shift+Z: redo",
                         "Ctrl+Y: redo",
                         "Space: to the input method",
                         "Shift+Space: to the input method",
                         "Enter: to the input method",
                         "Shift+Enter: to the input method",
                         "Numpad Enter: to the input method",
                         "Shift+Numpad Enter: to the input method",
                     }));
}

TEST_F(ParaEditableTextTest, KeysEditTheBlock) {
  struct Case {
    const char* what;
    std::u16string text;
    ui::TextSelection before;
    K key;
    ui::TestKeyModifiers modifiers;
    std::u16string after;
    ui::TextSelection selection;
  };
  // Some results are easy to misread. Ctrl+Backspace at 7 in "one two" removes 4 to 7 and keeps
  // the space. Ctrl+Right from 0 stops at 3, the end of the word, not at 4 where the next one
  // starts. Ctrl+Shift+Home keeps the base at 4 and moves the extent from 5 to 0, so the selection
  // runs backward as 4, 0.
  const Case cases[] = {
      {"Backspace", u"abc", ui::TextSelection::collapsed(2), K::backspace, {}, u"ac", ui::TextSelection::collapsed(1)},
      {"Shift+Backspace is Backspace", u"abc", ui::TextSelection::collapsed(2), K::backspace, {.shift = true}, u"ac",
       ui::TextSelection::collapsed(1)},
      {"Delete", u"abc", ui::TextSelection::collapsed(0), K::del, {}, u"bc", ui::TextSelection::collapsed(0)},
      {"Ctrl+Backspace by word", u"one two", ui::TextSelection::collapsed(7), K::backspace, {.control = true}, u"one ",
       ui::TextSelection::collapsed(4)},
      {"Ctrl+X cuts", u"hello world", {0, 5}, K::keyX, {.control = true}, u" world", ui::TextSelection::collapsed(0)},
      {"Ctrl+A selects all", u"hello", ui::TextSelection::collapsed(1), K::keyA, {.control = true}, u"hello", {0, 5}},
      {"Shift+End extends to the line's end", u"ab cd", ui::TextSelection::collapsed(1), K::end, {.shift = true}, u"ab cd",
       {1, 5}},
      {"Home goes to the line's start", u"ab\ncd", ui::TextSelection::collapsed(4), K::home, {}, u"ab\ncd",
       ui::TextSelection::collapsed(3)},
      {"Ctrl+Shift+Home extends to the text's start", u"ab\ncd", {4, 5}, K::home, {.control = true, .shift = true},
       u"ab\ncd", {4, 0}},
      {"Ctrl+Right by word", u"one two", ui::TextSelection::collapsed(0), K::arrowRight, {.control = true}, u"one two",
       ui::TextSelection::collapsed(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show(c.text, c.before);
    // The clipboard is emptied for each case, so the "hello" checked after Ctrl+X can only come
    // from that case's own cut.
    tester.clipboard().contents.reset();
    // True means that the window used the key. Enter and Space, which are left to the input
    // method, return false in the other tests.
    EXPECT_TRUE(tester.sendKey(c.key, c.modifiers));
    pump();
    EXPECT_EQ(text(), c.after);
    EXPECT_EQ(selection(), c.selection);
    EXPECT_EQ(paragraph.state.text, c.after);
    if (c.key == K::keyX) {
      EXPECT_EQ(tester.clipboard().contents, std::optional<std::string>("hello"));
    }
    unmount();
  }
}

TEST_F(ParaEditableTextTest, TheEditMenuActsOnTheFocusedBlockAndOtherwiseOnTheDocument) {
  std::vector<std::string> document;
  // The pointer argument is never read: it only lets the compiler deduce the intent type T, which
  // is why the callers pass a null pointer cast to the type they want.
  auto record = [&document]<class T>(T*) {
    return ui::actionFor<T>(std::make_shared<ui::CallbackAction<T>>([&document](const T& i) {
      document.push_back(i.toString());
      return std::any();
    }));
  };
  // The block is mounted by hand because it has to sit below the document's shortcuts and actions.
  // Its own actions are nearer to its focus node, so they are found before the document's, while
  // the second focus node lies outside them.
  editing(u"hello world");
  para->setSelection({0, 5});
  // The document's own table: Ctrl+A selects the document's text, Space pages down.
  tester.pumpWidget(ui::Shortcuts(
      {.shortcuts = {{ui::single(K::keyA, {.control = true}), std::make_shared<SelectAllIntent>()},
                     {ui::single(K::space), std::make_shared<PageDownIntent>()}},
       .child = ui::Actions({.actions = {record(static_cast<SelectAllIntent*>(nullptr)),
                                         record(static_cast<CutIntent*>(nullptr)),
                                         record(static_cast<PageDownIntent*>(nullptr))},
                             .child = ui::Stack({.children = {
                                                     ui::Positioned({.left = kOrigin.dx,
                                                                     .top = kOrigin.dy,
                                                                     .child = ParaTextEditing(ui::make<ParaEditableText>(editableProps()))}),
                                                     ui::Positioned({.left = 0, .top = 500, .width = 20, .height = 20,
                                                                     .child = ui::Focus({.focusNode = &elsewhere,
                                                                                         .child = ui::SizedBox({})})}),
                                                 }})})}));
  para->focusNode().requestFocus();
  pump();

  // These steps build on each other. Cut puts "hello" on the clipboard and leaves the six code
  // units of " world", select all then covers 0 to 6, and paste replaces them with "hello".
  EXPECT_TRUE(invokeFromFocus(CutIntent()));
  EXPECT_EQ(text(), u" world");
  EXPECT_EQ(tester.clipboard().contents, std::optional<std::string>("hello"));
  EXPECT_TRUE(invokeFromFocus(SelectAllIntent()));
  EXPECT_EQ(selection(), (ui::TextSelection{0, 6}));
  EXPECT_TRUE(invokeFromFocus(PasteIntent()));
  EXPECT_EQ(text(), u"hello");
  EXPECT_TRUE(invokeFromFocus(CopyIntent()));
  // Space goes on to the input method, not to the document.
  EXPECT_FALSE(tester.sendKey(K::space));
  // Select all and cut have document actions as well, so an empty record proves that the block's
  // own actions took them.
  EXPECT_TRUE(document.empty());

  // With the focus elsewhere the block's actions are out of the way.
  elsewhere.requestFocus();
  pump();
  EXPECT_TRUE(tester.sendKey(K::keyA, {.control = true}));
  EXPECT_TRUE(invokeFromFocus(CutIntent()));
  EXPECT_TRUE(tester.sendKey(K::space));
  // The three entries follow the order of the calls: Ctrl+A through the document's shortcuts, cut
  // through the menu path, and Space paging down now that the block no longer holds it back.
  EXPECT_THAT(document, ::testing::ElementsAre("SelectAllIntent", "CutIntent", "PageDownIntent"));
  EXPECT_EQ(text(), u"hello");
  // Without a focused block there is no editing target, and the block's cut action reports itself
  // disabled even when it is asked directly and without a context.
  EXPECT_EQ(paraTextEditingTarget(), nullptr);
  EXPECT_FALSE(paraTextEditingActions().at(typeid(CutIntent))->isEnabled(CutIntent(), nullptr));
}

TEST_F(ParaEditableTextTest, TheContextMenuOffersCutAndCopyOnlyForARange) {
  struct Case {
    const char* what;
    ui::TextSelection selection;
    std::vector<bool> enabled;  // cut, copy, paste, select all
  };
  const Case cases[] = {
      {"a caret", ui::TextSelection::collapsed(2), {false, false, true, true}},
      {"a range", {1, 4}, {true, true, true, true}},
  };
  std::vector<ui::Json> menus;
  // The fake host answers every popup request as if the user had picked select all, which is why
  // each case ends with the selection 0 to 5 whatever it started with.
  host->on("/PopupMenu", [&menus](const ui::Json& request) {
    menus.push_back(request);
    return ui::Json::object({{"intent", "SelectAllIntent"}});
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show(u"hello", c.selection);
    menus.clear();
    EXPECT_TRUE(invokeFromFocus(ShowContextMenuIntent({120, 45})));
    pump();
    ASSERT_EQ(menus.size(), 1u);
    const ui::Json& items = menus[0]["menu"]["items"];
    std::vector<std::string> intents;
    std::vector<bool> enabled;
    for (const ui::Json& item : items.asArray()) {
      // A divider adds a mark to the list of intents but no flag to the list of enabled states, so
      // the five entries below go with four flags and the flags line up with the cases.
      if (item["isDivider"].boolOr(false)) {
        intents.push_back("-");
        continue;
      }
      intents.push_back(item["intent"].stringOr(""));
      // An entry that has no enabled field counts as enabled.
      enabled.push_back(item["enabled"].boolOr(true));
    }
    EXPECT_THAT(intents, ::testing::ElementsAre("CutIntent", "CopyIntent", "PasteIntent", "-", "SelectAllIntent"));
    EXPECT_EQ(enabled, c.enabled);
    // The menu is asked for at the same x and 8 below the given point: 45 becomes 53.
    EXPECT_EQ(menus[0]["position"], ui::Json::array({120.0, 53.0}));
    // The chosen entry runs on the focused block.
    EXPECT_EQ(selection(), (ui::TextSelection{0, 5}));
    unmount();
  }
}

}  // namespace
}  // namespace vellora
