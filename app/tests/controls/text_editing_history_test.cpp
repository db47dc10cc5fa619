/*
 * Checks the undo history of a text controller that also carries layout values such as rectangle,
 * font size and colour. Text arrives through the tester's input method and the focused field,
 * while layout is set on the controller directly. The history view around the field records a
 * state half a second after the first change, and undo or redo hands a recorded state back to the
 * controller. The history exists only while that view is mounted, and most tests first let half a
 * second pass so that the starting state is recorded before anything changes.
 */
#include "app/base/text_editing_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using K = ui::LogicalKeyboardKey;

// The layout every controller here starts from, with edges 10, 20, 210 and 60. Tests compare
// against it after an undo, and no callback is involved in setting it.
const AdditionalTextEditingValue kBox{.rect = ui::Rect::fromLTWH(10, 20, 200, 40),
                                      .align = ui::TextAlign::start,
                                      .fontFamily = "Helvetica",
                                      .fontSize = 12,
                                      .color = ui::Color(0xFF000000)};

// A free-text annotation's field as the annotation builds it: a text field on the controller,
// wrapped in the history view whose restore callback sets the controller's value.
class TextEditingHistoryTest : public ::testing::Test {
protected:
  void show(const std::string& text = {}) {
    // Call this once per test: assigning a new controller destroys the old one while a mounted
    // field would still point to it.
    controller = std::make_unique<AdvancedTextEditingController>(kBox, [this] { ++changes; }, text);
    t.pumpWidget(view(*controller));
    // The field has to be in the tree before it can take the focus, and it needs the focus, plus a
    // frame, before `type` can reach it through the input method.
    focus.requestFocus();
    t.pump();
  }
  // The field and the restore callback both refer to `c` without owning it, so it must outlive the
  // mounted view.
  ui::WidgetRef view(AdvancedTextEditingController& c) {
    return buildAdvancedTextEditingHitoryWidget(
        ui::SizedBox({.width = 300, .child = ui::TextField({.controller = &c, .focusNode = &focus})}), &c,
        [&c](const ui::TextEditingValue& v) { c.setValue(v); });
  }
  // Types each character `gap` after the previous one, as the input method commits it.
  void type(const std::string& text, ui::Duration gap = 50ms) {
    // No wait comes before the first character: "abc" with a gap of 100 ms takes 200 ms, not 300.
    // The value is read again for each one, so a character replaces the current selection or goes
    // in at the caret. The text is cut byte by byte, so only ASCII works.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (i) t.pump(gap);
      const ui::TextEditingValue v = controller->value();
      t.textInput().updateEditingValue(v.replaced(v.selection.range(), ui::toUtf16(text.substr(i, 1))));
    }
  }
  // Exactly the recording delay, so a change made just before has become a state on return.
  void settle() { t.pump(500ms); }
  std::string text() const { return controller->text(); }
  // The texts met undoing until the oldest state.
  std::vector<std::string> undoAll() {
    // Stops at the first step that leaves the text as it was, so a state differing only in layout
    // would end the walk early. The first step is listed even if it changes nothing, and the bound
    // of 20 keeps a faulty history from looping without end.
    std::vector<std::string> out;
    for (int i = 0; i < 20; ++i) {
      const std::string before = text();
      controller->undo();
      t.pump();
      if (text() == before && i > 0) break;
      out.push_back(text());
    }
    return out;
  }

  ui::FocusNode focus{{.debugLabel = "free text"}};
  std::unique_ptr<AdvancedTextEditingController> controller;
  int changes = 0;
  ui::WidgetTester t{{.size = {400, 200}}};  // last, so that the tree goes before what it uses
};

// The delay runs from the first key and later keys do not restart it: 200 ms of typing plus 299 is
// 499, one short, and the next millisecond records "abc".
TEST_F(TextEditingHistoryTest, AQuickBurstIsOneStateRecordedHalfASecondAfterItsFirstKey) {
  show();
  settle();  // the starting state
  EXPECT_FALSE(controller->canUndo());
  type("abc", 100ms);  // 200 ms from the first key to the last
  t.pump(299ms);
  EXPECT_FALSE(controller->canUndo());
  t.pump(1ms);
  EXPECT_TRUE(controller->canUndo());

  controller->undo();
  EXPECT_EQ(text(), "");
  controller->undo();  // the oldest state stays
  EXPECT_EQ(text(), "");
  // The history now stands at its oldest state and canUndo is still true. It must not be read as a
  // promise that another undo would change something.
  EXPECT_TRUE(controller->canUndo());
  controller->redo();
  EXPECT_EQ(text(), "abc");
  controller->redo();
  EXPECT_EQ(text(), "abc");
}

TEST_F(TextEditingHistoryTest, TypingWithoutPauseRecordsTheTextEveryHalfSecond) {
  show();
  settle();
  // Keys fall at 0, 100, 200 ms and so on. The recording at 500 ms runs before the sixth key is
  // typed, so it holds "abcde". That sixth key starts the next half second, which ends with
  // "abcdefghij".
  type("abcdefghijklmnopqrst", 100ms);  // a key every 100 ms for two seconds
  settle();
  EXPECT_EQ(undoAll(), (std::vector<std::string>{"abcdefghijklmno", "abcdefghij", "abcde", ""}));
}

TEST_F(TextEditingHistoryTest, AChangeWithinHalfASecondOfSetUpLosesTheStartingText) {
  show("start");
  // There is no settle before this, so the starting state is still waiting to be recorded. When
  // the delay ends the text is already "startx", which becomes the first and only state.
  type("x");
  settle();
  EXPECT_FALSE(controller->canUndo());
  controller->undo();
  EXPECT_EQ(text(), "startx");
}

TEST_F(TextEditingHistoryTest, MovingTheCaretOnlyMovesTheCurrentStatesSelection) {
  show();
  settle();
  type("hello");
  settle();
  // The caret goes from 5 to 3. This is written into the state already recorded for "hello", which
  // is why the redo below brings back 3 and not the 5 that typing left.
  t.sendKey(K::arrowLeft);
  t.sendKey(K::arrowLeft);
  settle();
  EXPECT_EQ(controller->selection().extentOffset, 3);

  controller->undo();  // straight back to the start: the caret made no state
  EXPECT_EQ(text(), "");
  controller->redo();
  EXPECT_EQ(text(), "hello");
  EXPECT_EQ(controller->selection().baseOffset, 3);
  EXPECT_EQ(controller->selection().extentOffset, 3);
}

TEST_F(TextEditingHistoryTest, SizeAndColourChangedWithinHalfASecondAreOneStateAndLeaveTheTextAlone) {
  show("note");
  settle();
  controller->setFontSize(20);
  t.pump(100ms);
  // 100 ms after the size change and so within its half second: one state holds both, and one undo
  // takes both back. The callback still runs for each setter, hence two changes.
  controller->setColor(ui::Color(0xFFFF0000));
  settle();
  EXPECT_EQ(changes, 2);

  controller->undo();
  EXPECT_EQ(controller->fontSize(), 12);
  EXPECT_EQ(controller->color(), ui::Color(0xFF000000));
  EXPECT_EQ(text(), "note");
  // Already at the oldest state, so this must not move the position either. Otherwise the single
  // redo below would not reach the size of 20.
  controller->undo();
  EXPECT_EQ(controller->fontSize(), 12);
  controller->redo();
  EXPECT_EQ(controller->fontSize(), 20);
  EXPECT_EQ(controller->color(), ui::Color(0xFFFF0000));
  EXPECT_EQ(text(), "note");
}

TEST_F(TextEditingHistoryTest, NothingIsRecordedWhileComposing) {
  show();
  settle();
  // A composing range of 0 to 2 marks the whole text as unfinished input. The controller takes the
  // text at once, but no state is made however long the wait.
  ui::TextEditingValue composing{.text = u"ni", .selection = ui::TextSelection::collapsed(2), .composing = {0, 2}};
  t.textInput().updateEditingValue(composing);
  settle();
  EXPECT_EQ(text(), "ni");
  EXPECT_FALSE(controller->canUndo());

  t.textInput().updateEditingValue({.text = u"你", .selection = ui::TextSelection::collapsed(1)});
  settle();
  EXPECT_TRUE(controller->canUndo());
  // One step leads from the committed character to the empty start. The intermediate "ni" must not
  // turn up as a state.
  controller->undo();
  EXPECT_EQ(text(), "");
}

TEST_F(TextEditingHistoryTest, NothingIsRecordedDuringADragAndTheFirstChangeAfterItIs) {
  show();
  settle();
  // While this is set, changes reach the controller but are not recorded, so a drag does not leave
  // a trail of states.
  controller->suspendHistory = true;
  controller->setRect(ui::Rect::fromLTWH(50, 60, 200, 40));
  type("ab");
  settle();
  EXPECT_FALSE(controller->canUndo());

  controller->suspendHistory = false;
  // The state recorded here is a full copy of the controller: the moved rectangle, the "ab" typed
  // meanwhile and the new alignment. One undo therefore returns all of it to the start.
  controller->setAlign(ui::TextAlign::center);
  settle();
  EXPECT_TRUE(controller->canUndo());
  controller->undo();
  EXPECT_EQ(controller->rect(), kBox.rect);
  EXPECT_EQ(text(), "");
}

TEST_F(TextEditingHistoryTest, AHeightAdjustmentIsNeitherRecordedNorReported) {
  show("note");
  settle();
  changes = 0;
  // Only the bottom edge moves, to 20 + 100 = 120. The flag that marks such an update is down
  // again once the call has returned.
  controller->setLayoutHeight(100);
  settle();
  EXPECT_EQ(controller->rect(), ui::Rect::fromLTRB(10, 20, 210, 120));
  EXPECT_FALSE(controller->isUpdatingLayoutHeight());
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(controller->canUndo());
}

TEST_F(TextEditingHistoryTest, ANewChangeAfterUndoDropsWhatWasUndone) {
  show();
  settle();
  type("a");
  settle();
  type("b");
  settle();
  controller->undo();
  EXPECT_EQ(text(), "a");
  // Undo brought the caret back along with the text, so "c" lands after "a". The states become "",
  // "a", "ac", and "ab" can no longer be reached by redo.
  type("c");
  settle();
  controller->redo();
  EXPECT_EQ(text(), "ac");
  EXPECT_EQ(undoAll(), (std::vector<std::string>{"a", ""}));
  controller->redo();
  controller->redo();
  EXPECT_EQ(text(), "ac");
}

TEST_F(TextEditingHistoryTest, TheFieldsUndoAndRedoKeysStepThisHistory) {
  show();
  settle();
  type("a");
  settle();
  type("b");  // the field's own history would join this typing with the "a"
  settle();
  // The keys go to the focused field, and the true result means that the shortcut was handled.
  // Redo answers to both Ctrl+Shift+Z and Ctrl+Y.
  EXPECT_TRUE(t.sendKey(K::keyZ, {.control = true}));
  EXPECT_EQ(text(), "a");
  t.sendKey(K::keyZ, {.control = true});
  EXPECT_EQ(text(), "");
  t.sendKey(K::keyZ, {.control = true, .shift = true});
  EXPECT_EQ(text(), "a");
  t.sendKey(K::keyY, {.control = true});
  EXPECT_EQ(text(), "ab");
}

TEST_F(TextEditingHistoryTest, WithoutTheViewThereIsNoHistory) {
  show();
  settle();
  type("ab");
  // The recording for "ab" is still waiting when the view leaves the tree, and must not happen
  // later. Undo and redo then find no history and leave the text as it is.
  t.pumpWidget(ui::SizedBox({}));  // the field goes while a state waits
  settle();
  EXPECT_FALSE(controller->canUndo());
  controller->undo();
  controller->redo();
  EXPECT_EQ(text(), "ab");
}

TEST_F(TextEditingHistoryTest, AnotherControllerStartsAnEmptyHistory) {
  show("first");
  settle();
  type("1");
  settle();
  EXPECT_TRUE(controller->canUndo());
  AdvancedTextEditingController other(kBox, nullptr, "second");
  // Left unsettled on purpose: its recording must not land in the history of the controller that
  // takes over.
  type("2");  // waiting when the controller changes: it belongs to the first text
  t.pumpWidget(view(other));
  settle();
  EXPECT_FALSE(controller->canUndo());
  EXPECT_FALSE(other.canUndo());
  // Unlike after `show`, the text "second" was not recorded as a starting state. The size of 30
  // becomes the first state, and undo has nothing earlier to go to.
  other.setFontSize(30);
  settle();
  other.undo();
  EXPECT_EQ(other.text(), "second");
  EXPECT_EQ(other.fontSize(), 30);
  // `other` is local and would be destroyed before the fixture's tree, which still refers to it.
  t.pumpWidget(ui::SizedBox({}));
}

TEST(AdvancedTextEditingController, ReportsTextAndLayoutChangesButNotTheCaret) {
  int changes = 0;
  AdvancedTextEditingController c(kBox, [&] { ++changes; }, "abc");
  // Building the controller runs no callback. From the first notice on, a notice is passed on only
  // if the text or the layout differs, so plain caret moves stay silent.
  c.setSelection(ui::TextSelection::collapsed(1));
  EXPECT_EQ(changes, 1);  // the first notice finds no text reported yet
  c.setSelection(ui::TextSelection::collapsed(2));
  EXPECT_EQ(changes, 1);
  c.setText("abcd");
  EXPECT_EQ(changes, 2);
  c.setFontFamily("Courier");
  c.setFontFamily("Courier");  // the same value is no change
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(c.fontFamily(), "Courier");
  EXPECT_FALSE(c.canUndo());
}

TEST(AdditionalTextEditingValue, EqualityCopyAndTextForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN is unequal to itself, so a value holding one differs even from its own copy. A setter that
  // skips equal values therefore reports it each time.
  const auto noSize = kBox.copyWith({.fontSize = nan});
  EXPECT_NE(noSize, noSize);
  EXPECT_EQ(kBox.copyWith({}), kBox);
  EXPECT_NE(kBox.copyWith({.rect = ui::Rect::fromLTWH(10, 20, 200, 41)}), kBox);
  EXPECT_NE(kBox.copyWith({.align = ui::TextAlign::right}), kBox);
  EXPECT_EQ(kBox.copyWith({.color = ui::Color(0xFF00FF00)}).fontFamily, "Helvetica");
  // The rectangle is printed by its edges, not its size: 10 + 200 = 210 and 20 + 40 = 60.
  EXPECT_EQ(kBox.toString(), "Rect.fromLTRB(10, 20, 210, 60), TextAlign.start, Helvetica, 12, Color(0xff000000)");

  int notices = 0;
  AdvancedTextEditingController c(kBox, [&] { ++notices; });
  c.setFontSize(nan);
  c.setFontSize(nan);  // never equal, so never "unchanged"
  EXPECT_EQ(notices, 2);
}

}  // namespace
}  // namespace vellora
