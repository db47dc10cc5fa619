// Deletion and clipboard commands of the paragraph's render object, each applied by the owner to
// the paragraph and sent to the scripted engine; and what it tells accessibility services.
#include <gtest/gtest.h>

#include "app/tests/workspace/arena/para/para_editing_fixture.h"

namespace vellora {
namespace {

using testing::FakeClipboard;
using testing::ParaEditingTest;
using Cause = ParaSelectionCause;

// The test framework builds a new fixture for each test, so each test starts with a clipboard that
// holds no text. CopyAndCut and Paste rely on that.
class ParaCommandsTest : public ParaEditingTest {
protected:
  FakeClipboard clipboard;
};

TEST_F(ParaCommandsTest, Deletions) {
  // After the leading "a" the sequence takes up offsets 1 to 9. Backspace at 9 and delete at 1
  // must therefore both leave "ab" with the caret at 1.
  const std::u16string emoji = u"\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 8 units, one cluster
  struct Case {
    const char* name;
    std::u16string text;
    // Start and end offsets of the soft-wrapped lines. {0,3} and {3,6} break "abcdef" after "c",
    // so deleting by line from 5 stops at 3 and leaves "abcf". An empty list keeps the layout as
    // it is.
    std::vector<std::pair<int, int>> wrap;
    ParaSelection selection;
    // A pointer to the member function lets a single table cover all the deletion commands.
    void (ParaRenderEditable::*command)();
    std::u16string expectedText;  // the text unchanged when nothing happens
    ui::TextSelection expectedSelection;
  } cases[] = {
      {"backspace removes a whole emoji sequence", u"a" + emoji + u"b", {}, ParaSelection::collapsed(9),
       &ParaRenderEditable::deleteBackward, u"ab", {1, 1}},
      {"backspace at the start does nothing", u"ab", {}, ParaSelection::collapsed(0),
       &ParaRenderEditable::deleteBackward, u"ab", {0, 0}},
      {"delete removes the cluster after the caret", u"a" + emoji + u"b", {}, ParaSelection::collapsed(1),
       &ParaRenderEditable::deleteForward, u"ab", {1, 1}},
      {"a range goes whatever the command", u"abcdef", {}, {{4, 1}}, &ParaRenderEditable::deleteForwardByLine, u"aef",
       {1, 1}},
      {"by word: the word before the caret, the space kept", u"one two", {}, ParaSelection::collapsed(7),
       &ParaRenderEditable::deleteByWord, u"one ", {4, 4}},
      {"by word after trailing blanks: just the blanks", u"one two   ", {}, ParaSelection::collapsed(10),
       &ParaRenderEditable::deleteByWord, u"one two", {7, 7}},
      {"by word after blanks between words: the blanks only", u"one two  x", {}, ParaSelection::collapsed(9),
       &ParaRenderEditable::deleteByWord, u"one twox", {7, 7}},
      {"forward by word", u"one two", {}, ParaSelection::collapsed(0), &ParaRenderEditable::deleteForwardByWord, u" two",
       {0, 0}},
      {"by line right after a line feed does nothing", u"abc\ndef", {}, ParaSelection::collapsed(4),
       &ParaRenderEditable::deleteByLine, u"abc\ndef", {4, 4}},
      {"by line back to a hard line's start", u"abc\ndef", {}, ParaSelection::collapsed(6),
       &ParaRenderEditable::deleteByLine, u"abc\nf", {4, 4}},
      {"by line in a soft-wrapped line: back to its start", u"abcdef", {{0, 3}, {3, 6}}, ParaSelection::collapsed(5),
       &ParaRenderEditable::deleteByLine, u"abcf", {3, 3}},
      {"forward by line up to the break, the caret kept", u"abc\ndef", {}, ParaSelection::collapsed(1),
       &ParaRenderEditable::deleteForwardByLine, u"a\ndef", {1, 1}},
      {"forward by line before a line feed does nothing", u"abc\ndef", {}, ParaSelection::collapsed(3),
       &ParaRenderEditable::deleteForwardByLine, u"abc\ndef", {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a clean paragraph, so an edit of the case before cannot pass for the result of
    // this one.
    paragraph = {};
    ParaRenderEditable& e = surface(c.text);
    if (!c.wrap.empty()) wrap(c.wrap);
    // The selection may run backwards: {4,1} has its base after its extent. The units from 1 to 4
    // go, which leaves "aef" with the caret at the lower end.
    place(c.selection);
    (e.*c.command)();
    app.pump();
    EXPECT_EQ(para->value().text, c.expectedText);
    EXPECT_EQ(para->value().selection, c.expectedSelection);
    // Equal texts mark the cases where nothing may happen. Such a command must not even send an
    // update that changes nothing.
    if (c.expectedText == c.text) {
      EXPECT_TRUE(updates.empty());
    } else {
      ASSERT_EQ(updates.size(), 1u);
      EXPECT_EQ(updates[0].cause, Cause::keyboard);
      // The check above reads the paragraph's value in the application, this one the text the
      // scripted engine ended up with. An edit that was never sent would pass the first and fail
      // here.
      EXPECT_EQ(paragraph.state.text, c.expectedText) << "the engine holds the edit";
    }
  }
}

TEST_F(ParaCommandsTest, CopyAndCut) {
  ParaRenderEditable& e = surface(u"hello world");
  place(ParaSelection::collapsed(3));
  app.await(e.copy());
  app.await(e.cut());
  EXPECT_FALSE(clipboard.contents->text.has_value()) << "a caret copies and cuts nothing";
  EXPECT_TRUE(updates.empty());

  // A backward selection from 11 to 6 still copies the text in reading order.
  place({{11, 6}});
  app.await(e.copy());
  EXPECT_EQ(clipboard.contents->text, "world");
  // Copying must leave the paragraph as it was.
  EXPECT_EQ(para->value().text, u"hello world");

  place({{0, 5}});
  app.await(e.cut());
  app.pump();
  EXPECT_EQ(clipboard.contents->text, "hello");
  EXPECT_EQ(para->value().text, u" world");
  EXPECT_EQ(para->value().selection, ui::TextSelection::collapsed(0));
  ASSERT_EQ(updates.size(), 1u);
  // Clipboard edits are reported as coming from the toolbar, unlike the deletions above, which
  // count as keyboard edits.
  EXPECT_EQ(updates[0].cause, Cause::toolbar);
  EXPECT_EQ(paragraph.state.text, u" world");
}

TEST_F(ParaCommandsTest, Paste) {
  ParaRenderEditable& e = surface(u"hello world");

  // An empty clipboard changes nothing.
  place({{0, 5}});
  // The clipboard has no text at all here, and an empty text in the second try. Neither may delete
  // the selected "hello".
  app.await(e.paste());
  clipboard.contents->text = "";
  app.await(e.paste());
  EXPECT_TRUE(updates.empty());
  EXPECT_EQ(para->value().text, u"hello world");

  // Over a range: replaced, the caret after the pasted text.
  clipboard.contents->text = "bye \xF0\x9F\x98\x80";  // with an emoji: two code units
  app.await(e.paste());
  app.pump();
  EXPECT_EQ(para->value().text, u"bye \U0001F600 world");
  // "bye " is four units and the emoji two, so the caret lands on 6. The clipboard holds UTF-8 and
  // the paragraph UTF-16, so counting bytes would give 8.
  EXPECT_EQ(para->value().selection, ui::TextSelection::collapsed(6));
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].cause, Cause::toolbar);

  // A key typed while the clipboard is read is kept: the text goes over the selection as it stands
  // when the clipboard answers.
  clipboard.contents->text = "X";
  place(ParaSelection::collapsed(0));
  // The future is kept and not awaited, so that the next line can edit the paragraph while the
  // paste is still under way.
  ui::Future<void> pasting = e.paste();
  para->updateWithTextEditingDelta(ui::TextEditingDelta::insertion(para->value().text, 0, u"!", ui::TextSelection::collapsed(1)),
                                   TextEditingDeltaSource::action);
  app.await(pasting);
  app.pump();
  EXPECT_EQ(para->value().text, u"!Xbye \U0001F600 world");
  // The "!" went in at 0 and moved the caret to 1. The "X" then went in at 1, which leaves the
  // caret at 2. Had the paste used the caret from when it began, the text would start with "X!".
  EXPECT_EQ(para->value().selection, ui::TextSelection::collapsed(2));
}

TEST_F(ParaCommandsTest, AccessibilityDescription) {
  using Action = ParaSemantics::Action;
  ParaRenderEditable& e = surface(u"ab cd");
  place(ParaSelection::collapsed(0));
  ParaSemantics semantics = e.describeSemanticsConfiguration();
  EXPECT_EQ(semantics.value, u"ab cd");
  EXPECT_TRUE(semantics.focused);
  EXPECT_TRUE(semantics.multiline);
  EXPECT_EQ(semantics.selection, ui::TextSelection::collapsed(0));
  // The whole set is compared, so an action offered without need fails the test as well.
  EXPECT_EQ(semantics.actions, (std::set<Action>{Action::setSelection, Action::moveCursorForwardByCharacter,
                                                 Action::moveCursorForwardByWord}))
      << "no backward moves at the start";

  place(ParaSelection::collapsed(5));
  semantics = e.describeSemanticsConfiguration();
  EXPECT_FALSE(semantics.actions.contains(Action::moveCursorForwardByCharacter)) << "no forward moves at the end";
  EXPECT_TRUE(semantics.actions.contains(Action::moveCursorBackwardByWord));

  // The flag says whether the selection is extended: false moves a bare caret, true leaves the
  // base where it is.
  e.handleMoveCursorBackwardByCharacter(false);
  EXPECT_EQ(current(), ParaSelection::collapsed(4));
  // The base stays at 4 and only the extent moves, to 0.
  e.handleMoveCursorBackwardByWord(true);
  EXPECT_EQ(static_cast<ui::TextSelection>(current()), (ui::TextSelection{4, 0})) << "the word before the blank";
  // The move starts from the extent at 0, and without extending it drops the selection, so a bare
  // caret is left at 3.
  e.handleMoveCursorForwardByWord(false);
  EXPECT_EQ(current(), ParaSelection::collapsed(3)) << "the next word's start";
  e.handleSetSelection({1, 2});
  EXPECT_EQ(static_cast<ui::TextSelection>(current()), (ui::TextSelection{1, 2}));

  // Without the focus the paragraph must no longer offer to set a selection.
  e.setHasFocus(false);
  EXPECT_FALSE(e.describeSemanticsConfiguration().actions.contains(Action::setSelection));
}

}  // namespace
}  // namespace vellora
