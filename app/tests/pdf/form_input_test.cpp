// Form fields and the text input bridge against the scripted engine: what the platform's input
// commits (typed letters, input method compositions, deletions) becomes character input, the
// bridge opens while a form text field has the focus and follows the field's rectangle, the field
// is committed before a save, and undo and redo go to the field, the element or the undo manager.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "app/pdf/dummy_text_box.h"
#include "app/tests/pdf/support/document_view_test.h"
#include "toolkit/services/text_input_protocol.h"
#include "toolkit/testing/fake_text_services.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using Delta = ui::TextEditingDelta;

// Undoes its own editing.
class UndoTakingElement : public testing::PlainElement {
public:
  using PlainElement::PlainElement;
  bool handleUndo() override {
    // Returning true marks the undo as handled, so the editor stops here and the undo manager is
    // not asked.
    ++taken;
    return true;
  }
  // Shared by all instances because the decoder builds the elements and the tests hold no pointer
  // to them. It outlives a single test, so the fixture's constructor sets it back to zero.
  static inline int taken = 0;
};

// The decoder and the annotation list must be set before start(), which loads the document from
// them. The one annotation gets id 5, which the undo test selects.
class FormInputTest : public testing::DocumentViewTest {
protected:
  FormInputTest() : DocumentViewTest("forms") {
    UndoTakingElement::taken = 0;
    // Whatever the item says, it becomes an element that takes undo itself, so selecting it is
    // enough to test that step of the order.
    registry.annotationDecoder = [](Bucket& bucket, const ui::Json& item) -> std::unique_ptr<PDFElement> {
      return std::make_unique<UndoTakingElement>(testing::kSquare, bucket, item);
    };
    annotations.push_back(testing::plainItem(5, Rect::fromLTWH(100, 400, 200, 100)));
    start();
  }

  // The characters sent to the engine since the last call.
  std::vector<std::string> characters() {
    std::vector<std::string> found;
    // Reading through sent() also uses the requests up, so a second call returns only newer
    // characters. Requests with another inputType are left out of the result but are used up as
    // well.
    for (const ui::Json& m : sent("/Input"))
      if (m["inputType"] == ui::Json(9)) found.push_back(m["character"].stringOr(""));
    return found;
  }
  ui::TestTextInput& input() { return tester.textInput(); }
  static std::u16string u(const char* text) { return ui::toUtf16(text); }
};

TEST_F(FormInputTest, TheInsertedTextIsWhatTheNewTextAdds) {
  struct Case {
    const char* before;
    const char* after;
    std::optional<std::string> inserted;
  } cases[] = {{"abc", "abXc", "X"},  {"abc", "xyz", std::nullopt}, {"", "a", "a"},       {"ab", "ab", std::nullopt},
               {"abc", "ab", std::nullopt}, {"aa", "aaa", "a"},     {"ab", "XYab", "XY"}, {"ab", "abXY", "XY"}};
  for (const Case& c : cases) {
    // A result exists only when the old text survives whole around one added run: "abc" to "abXc"
    // gives "X", while "abc" to "xyz" gives nothing. For "aa" to "aaa" the position is ambiguous,
    // but each choice gives "a".
    const auto inserted = DummyTextBox::insertedText(u(c.before), u(c.after));
    // An absent result stays distinct from an empty string, so "ab" to "ab" must give no value at
    // all and not "".
    EXPECT_EQ(inserted ? std::optional<std::string>(ui::toUtf8(*inserted)) : std::nullopt, c.inserted)
        << c.before << " -> " << c.after;
  }
}

TEST_F(FormInputTest, TheBridgeOpensWithTheFieldsFocusAndClosesWithIt) {
  EXPECT_FALSE(input().hasClient());
  focusTextField();
  EXPECT_TRUE(input().hasClient());
  EXPECT_TRUE(input().isVisible());
  EXPECT_TRUE(editor->textBox().isOpen());
  EXPECT_TRUE(editor->focusScope().hasFocus());
  // The bridge closes on the engine's word that the field lost the focus, and the pump lets the
  // event arrive before the checks.
  engine->emit(ui::Json::object({{"_name", "formFocusChange"}, {"focused", false}}));
  pump();
  EXPECT_FALSE(input().hasClient());
  EXPECT_FALSE(editor->textBox().isOpen());
  // The platform may end the connection itself.
  focusTextField();
  // Here no formFocusChange is sent, so the box must notice the closed connection by itself.
  input().closeConnection();
  EXPECT_FALSE(editor->textBox().isOpen());
}

TEST_F(FormInputTest, WhatTheInputCommitsIsSentOncePerCharacter) {
  focusTextField();
  struct Case {
    const char* name;
    // Each delta is made by a function of the current text, because the cases share one text box
    // and the offsets depend on what earlier deltas left there.
    std::vector<std::function<Delta(const std::u16string& text)>> deltas;
    std::vector<std::string> sent;
  } cases[] = {
      {"a typed letter",
       {[](const std::u16string& t) { return Delta::insertion(t, int(t.size()), u"a", ui::TextSelection::collapsed(int(t.size()) + 1)); }},
       {"a"}},
      {"an input method's composition",
       {[](const std::u16string& t) {
          const int n = int(t.size());
          // The last argument is the composing range. While it covers the new "n", the letter is
          // provisional and must not be sent.
          return Delta::insertion(t, n, u"n", ui::TextSelection::collapsed(n + 1), {n, n + 1});
        },
        [](const std::u16string& t) {
          // The text now ends with the composed "n", so the start of the composition is one unit
          // back from the end.
          const int n = int(t.size()) - 1;
          return Delta::replacement(t, {n, n + 1}, u"ni", ui::TextSelection::collapsed(n + 2), {n, n + 2});
        },
        [](const std::u16string& t) {
          // "ni" is two units long, so the composition now starts two units before the end.
          const int n = int(t.size()) - 2;
          // The chosen character takes one UTF-16 unit, hence the composing range {n, n + 1}, but
          // three UTF-8 bytes in the expected string. It is still composing here and is sent only
          // when the next delta ends the composition.
          return Delta::replacement(t, {n, n + 2}, u"\u4f60", ui::TextSelection::collapsed(n + 1), {n, n + 1});
        },
        [](const std::u16string& t) { return Delta::nonText(t, ui::TextSelection::collapsed(int(t.size()))); }},
       {"\xE4\xBD\xA0"}},
      {"a composition committed by a replacement, then ended",
       {[](const std::u16string& t) {
          const int n = int(t.size());
          return Delta::insertion(t, n, u"e", ui::TextSelection::collapsed(n + 1), {n, n + 1});
        },
        [](const std::u16string& t) {
          const int n = int(t.size()) - 1;
          // No composing range is given, so this replacement already commits the character. The
          // nonText delta after it must not send it a second time.
          return Delta::replacement(t, {n, n + 1}, u"\u00e9", ui::TextSelection::collapsed(n + 1));
        },
        [](const std::u16string& t) { return Delta::nonText(t, ui::TextSelection::collapsed(int(t.size()))); }},
       {"\xC3\xA9"}},
      {"a deletion",
       {[](const std::u16string& t) {
          const int n = int(t.size());
          // The range {n - 1, n} needs at least one character in the box. The delta sends no
          // character, so the expected list is empty.
          return Delta::deletion(t, {n - 1, n}, ui::TextSelection::collapsed(n - 1));
        }},
       {}},
  };
  for (const Case& c : cases) {
    // Deltas go in one at a time, with the text read again before each, so every step builds on
    // the result of the one before.
    for (const auto& make : c.deltas) input().sendDeltas({make(editor->textBox().value().text)});
    // Reading the characters also empties the list, which keeps one case's output from counting in
    // the next.
    EXPECT_EQ(characters(), c.sent) << c.name;
  }
}

TEST_F(FormInputTest, AFullValueCommitsWhatItAddsOutsideAComposition) {
  focusTextField();
  ui::TextEditingValue value;
  value.text = u"ab";
  value.selection = ui::TextSelection::collapsed(2);
  input().updateEditingValue(value);
  // Two letters arriving in one value still become two requests, in text order.
  EXPECT_EQ(characters(), (std::vector<std::string>{"a", "b"}));
  value.text = u"abc";
  // The range {2, 3} covers the "c", so the addition is held back although the text did grow.
  value.composing = {2, 3};
  input().updateEditingValue(value);
  EXPECT_TRUE(characters().empty());
  // "xyz" does not contain the earlier text, so there is no single insertion to send, even with
  // the composition over.
  value.text = u"xyz";
  value.composing = {};
  input().updateEditingValue(value);
  EXPECT_TRUE(characters().empty());
}

TEST_F(FormInputTest, TheInputRectangleFollowsTheFieldEveryHalfSecond) {
  // The rectangle is left, top, right, bottom, so this field is 100 wide and 20 high. The page
  // index counts from zero, so 1 is the second page.
  engine->answer("/Form.GetFocusedAnnotationRect",
                 ui::Json::object({{"rect", ui::Json::array({10, 20, 110, 40})}, {"pageIndex", 1}}));
  focusTextField();
  // Gaining the focus alone reports no rectangle; the first one comes with the half-second
  // question.
  EXPECT_EQ(input().last(ui::textinput::kSetCaretRect), nullptr);
  pump(500ms);
  const ui::Json* caret = input().last(ui::textinput::kSetCaretRect);
  ASSERT_NE(caret, nullptr);
  // The second page starts 1016 down; the view is at the top, zoom 1.
  const Rect expected = Rect::fromLTWH(10, 1016 + 20, 100, 20);
  EXPECT_EQ(editor->textBox().inputRect(), expected);
  EXPECT_EQ((*caret)["x"], ui::Json(10.0));
  EXPECT_EQ((*caret)["y"], ui::Json(1036.0));
  EXPECT_EQ((*caret)["width"], ui::Json(100.0));
  ASSERT_NE(input().last(ui::textinput::kSetComposingRect), nullptr);
  ASSERT_NE(input().last(ui::textinput::kSetEditableSizeAndTransform), nullptr);
  // The height is that of the field, 40 - 20 = 20.
  EXPECT_EQ((*input().last(ui::textinput::kSetEditableSizeAndTransform))["height"], ui::Json(20.0));

  // Replies without a usable rectangle or page leave it where it was.
  for (const char* reply : {R"({"rect": [0, 0, 5, 5], "pageIndex": 7})", R"({"rect": [0, 0, 5, 5]})",
                            R"({"pageIndex": 0})", R"({"_success": false, "rect": [0, 0, 5, 5], "pageIndex": 0})",
                            R"({"rect": [0, 0, "x", 5], "pageIndex": 0})"}) {
    engine->answer("/Form.GetFocusedAnnotationRect", ui::Json::parse(reply));
    // A full period has to pass for the question to be asked again, otherwise the new reply would
    // never be read.
    pump(500ms);
    EXPECT_EQ(editor->textBox().inputRect(), expected) << reply;
  }
  // After the focus left, no more questions.
  engine->emit(ui::Json::object({{"_name", "formFocusChange"}, {"focused", false}}));
  // Called only to use up the questions asked so far, so that the check below sees new ones alone.
  sent("/Form.GetFocusedAnnotationRect");
  pump(1500ms);
  EXPECT_TRUE(sent("/Form.GetFocusedAnnotationRect").empty());
}

TEST_F(FormInputTest, AClosedEditorIsSilentThoughAFieldHadTheFocusAndTheViewWasScrolling) {
  engine->answer("/Form.GetFocusedAnnotationRect",
                 ui::Json::object({{"rect", ui::Json::array({10, 20, 110, 40})}, {"pageIndex", 1}}));
  focusTextField();
  tester.scrollAt({400, 300}, {0, 120});
  // Makes sure that the close really happens in the middle of a scroll, which is the situation
  // under test.
  ASSERT_TRUE(editor->scrolling().value());
  auto closing = editor->close();
  pump();
  ASSERT_TRUE(closing.isCompleted());
  // Both records are emptied after the close completes, so whatever the checks find was caused by
  // the closed editor.
  engine->clearRequests();
  printed.clear();
  pump(2s);
  // A second stretch of time catches a timer that was armed during the first.
  pump(2s);
  EXPECT_TRUE(sent("/Form.GetFocusedAnnotationRect").empty());
  EXPECT_FALSE(printedContains("DROP")) << ::testing::PrintToString(printed);
  EXPECT_FALSE(printedContains("Scroll end")) << ::testing::PrintToString(printed);
}

TEST_F(FormInputTest, WithoutABoundDocumentViewTheInputRectangleWaitsAndNothingIsReported) {
  engine->answer("/Form.GetFocusedAnnotationRect",
                 ui::Json::object({{"rect", ui::Json::array({10, 20, 110, 40})}, {"pageIndex", 1}}));
  focusTextField();
  // The view goes (the organizer shows) while the field keeps the focus, then comes back.
  unmount();
  // Without this the rest would prove nothing, since a view that is still bound would go on
  // asking.
  ASSERT_FALSE(editor->viewport()->contextBound().value());
  pump(500ms);
  pump(500ms);
  EXPECT_TRUE(sent("/Form.GetFocusedAnnotationRect").empty());
  // An empty rectangle shows that no position was worked out while there was no view to place the
  // field in.
  EXPECT_EQ(editor->textBox().inputRect(), Rect());
  // Turns each reported crash into a failure with its own type and message, so the log shows what
  // went wrong.
  for (const auto& e : crashes->events) ADD_FAILURE() << e.exceptionType << ": " << e.message;

  // Back in the view, the field's rectangle follows again.
  mount();
  pump(500ms);
  EXPECT_EQ(editor->textBox().inputRect(), Rect::fromLTWH(10, 1016 + 20, 100, 20));
}

TEST_F(FormInputTest, ANaNRectangleIsKeptButNotPassedOn) {
  focusTextField();
  const std::size_t before = input().calls().size();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  editor->textBox().updateTextInputRect(Rect::fromLTRB(0, nan, 10, 10));
  // No call of any kind may reach the platform, so the total count is compared and not one method.
  EXPECT_EQ(input().calls().size(), before);
  // NaN is not equal to itself, so the kept value has to be checked with isnan.
  EXPECT_TRUE(std::isnan(editor->textBox().inputRect().top));
}

TEST_F(FormInputTest, AFocusedFieldIsCommittedBeforeASaveAndNothingWaitsWithoutOne) {
  auto commit = editor->commitFocusedFormField();
  // With no field focused the future is complete without a pump, so a save does not lose time.
  EXPECT_TRUE(commit.isCompleted());
  EXPECT_TRUE(sent("/Form.KillFocus").empty());

  focusTextField();
  commit = editor->commitFocusedFormField();
  // This pump does not advance the clock by 300 ms, so the request goes out while the wait is
  // still running.
  pump();
  EXPECT_FALSE(commit.isCompleted()) << "it waits 300 ms for the engine";
  EXPECT_EQ(sent("/Form.KillFocus").size(), 1u);
  pump(300ms);
  EXPECT_TRUE(commit.isCompleted());
}

TEST_F(FormInputTest, UndoGoesToTheFieldThenTheElementThenTheUndoManager) {
  int undone = 0;
  // The entry only counts its calls, which shows exactly when the undo manager's turn comes.
  editor->undoManager().push("Change", [&](const std::string&) {
    ++undone;
    return ui::Future<void>::value();
  });
  focusTextField();
  ui::unawaited(editor->undo());
  EXPECT_EQ(sent("/Form.Undo").size(), 1u);
  ui::unawaited(editor->redo());
  EXPECT_EQ(sent("/Form.Redo").size(), 1u);
  EXPECT_EQ(undone, 0);
  // The field must lose the focus first, as it would otherwise take the next undo too.
  engine->emit(ui::Json::object({{"_name", "formFocusChange"}, {"focused", false}}));
  pump();

  // A selected element that undoes its own editing takes it.
  select(5);
  ui::unawaited(editor->undo());
  pump();
  EXPECT_EQ(UndoTakingElement::taken, 1);
  EXPECT_EQ(undone, 0);
  // Deselects the element, because it would answer every further undo and the manager would never
  // be reached.
  ui::unawaited(editor->clearSelection());
  pump();

  ui::unawaited(editor->undo());
  pump();
  EXPECT_EQ(undone, 1);
  // The earlier request was already used up above, so an empty list means that no later undo went
  // to the field.
  EXPECT_TRUE(sent("/Form.Undo").empty());
  EXPECT_FALSE(editor->canUndo());
  // Nothing left to undo: nothing happens.
  ui::unawaited(editor->undo());
  pump();
  EXPECT_EQ(undone, 1);
}

}  // namespace
}  // namespace vellora
