/*
 * Drives a text field from input to painted pixels and checks what each step does to its
 * controller's text, selection and composing range. A shared fixture owns the controller, the
 * focus node and the logs of callbacks, pumps the field with them and reaches down to the render
 * object for caret positions and paint settings. Input arrives as hardware keys, as deltas and
 * actions from the input method, as mouse clicks and drags, or as direct changes to the
 * controller. The usual order is to pump the field, focus it, send input and pump once more before
 * reading what a frame brings up to date. Text offsets count UTF-16 code units, while the logged
 * strings are UTF-8.
 */
#include <gtest/gtest.h>

#include "toolkit/base/errors.h"
#include "toolkit/rendering/editable.h"
#include "toolkit/services/text_input_protocol.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/actions.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text_editing_intents.h"
#include "toolkit/widgets/text_field.h"

namespace ui {
namespace {

using K = LogicalKeyboardKey;

class EditableTextTest : public testing::Test {
protected:
  TextEditingController controller;
  FocusNode focus{{.debugLabel = "field"}};
  std::vector<std::string> changes;
  std::vector<std::string> submitted;
  int taps = 0;
  WidgetTester t{{.size = {400, 300}}};  // after what the tree uses, so that the tree goes first
  // These two refer to objects reached through the tester, so they have to be declared after it.
  FakeClipboard& clipboard = t.clipboard();
  TestTextInput& ime = t.textInput();

  // The controller, the node and the callbacks given in props are overwritten with the fixture's
  // own; the other settings pass through. A second call updates the same field unless its key
  // differs, since the tree around it has the same shape.
  void pumpField(TextFieldProps props = {}) {
    props.controller = &controller;
    props.focusNode = &focus;
    props.onChanged = [this](const std::string& text) { changes.push_back(text); };
    props.onSubmitted = [this](const std::string& text) { submitted.push_back(text); };
    props.onTap = [this] { ++taps; };
    t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                        .child = SizedBox({.width = 300, .child = TextField(std::move(props))})}));
  }

  RenderEditable& editable() {
    // Starts at the widget's own render box and follows first children down to the editable. A
    // chain that ends without one throws, so a changed tree shows up as a clear error and not as a
    // null reference.
    RenderObject* r = &t.renderBox(find::byType<EditableTextWidget>());
    while (r && !dynamic_cast<RenderEditable*>(r)) r = r->childCount() ? r->children()[0] : nullptr;
    if (!r) throw StateError("no editable below the editable text");
    // The loop ended on a successful dynamic_cast, so the type is already known.
    return static_cast<RenderEditable&>(*r);
  }
  Rect editableRect() {
    RenderEditable& r = editable();
    return r.getTransformTo().transformRect(Rect::fromOffsetSize({}, r.size()));
  }
  // The window position of the caret before `offset`, halfway down the line.
  Offset at(int offset) {
    // The caret rectangle is local to the editable and has to be moved by its window position.
    // Taking the vertical middle puts a click inside the line, also when there are several.
    const Rect caret = editable().getLocalRectForCaret(offset);
    return editableRect().topLeft() + Offset{caret.left, caret.center().dy};
  }
  std::u16string text() const { return controller.value().text; }
  TextSelection selection() const { return controller.value().selection; }

  // Types printable ASCII as keys with their characters, as the host sends keys nothing else took.
  void type(const std::string& chars) {
    for (char c : chars) {
      // Both cases of a letter share one key, so 'H' becomes the key for 'h' and only the
      // character string keeps the capital. No Shift press is sent.
      const auto key = LogicalKeyboardKey(static_cast<std::uint64_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
      // The character travels with the press alone; the release carries none, so a letter goes in
      // once.
      t.sendKeyEvent(key, KeyEventType::down, std::string(1, c));
      t.sendKeyEvent(key, KeyEventType::up);
    }
    // One frame for the whole string, so its letters arrive with no time passing between them.
    t.pump();
  }
  void focusField() {
    // A real tap on the field and not a call on the node, so it also places the caret and adds to
    // taps.
    t.tap(find::byType<EditableTextWidget>());
    t.pump();
  }
};

TEST_F(EditableTextTest, TypingWithKeysEditsTheText) {
  pumpField();
  focusField();
  EXPECT_TRUE(focus.hasPrimaryFocus());
  type("Hello wrld");
  EXPECT_EQ(controller.text(), "Hello wrld");
  EXPECT_EQ(changes.back(), "Hello wrld");
  // One callback for each key: "Hello wrld" has ten characters.
  EXPECT_EQ(changes.size(), 10u);

  // Back over "rld" and insert the missing letter.
  for (int i = 0; i < 3; ++i) t.sendKey(K::arrowLeft);
  type("o");
  EXPECT_EQ(controller.text(), "Hello world");
  // Three steps back from 10 put the caret at 7, and the inserted letter leaves it at 8.
  EXPECT_EQ(selection(), TextSelection::collapsed(8));

  t.sendKey(K::end);
  t.sendKey(K::backspace);
  EXPECT_EQ(controller.text(), "Hello worl");
  t.sendKey(K::home);
  t.sendKey(K::del);
  EXPECT_EQ(controller.text(), "ello worl");
  t.sendKey(K::arrowRight, {.control = true});  // to the end of "ello"
  EXPECT_EQ(selection(), TextSelection::collapsed(4));
  t.sendKey(K::arrowRight, {.control = true, .shift = true});  // select " worl"
  EXPECT_EQ(selection(), (TextSelection{4, 9}));
  t.sendKey(K::arrowLeft, {.shift = true});
  // Shift moves only the far end: the selection keeps its base at 4 and shrinks from 9 to 8.
  EXPECT_EQ(selection(), (TextSelection{4, 8}));
  t.sendKey(K::arrowLeft);  // a selection collapses to its start
  EXPECT_EQ(selection(), TextSelection::collapsed(4));
  t.sendKey(K::end);
  t.sendKey(K::backspace, {.control = true});  // the word before the caret
  // Only the four letters of "worl" go; the space before them stays, which gives the length of 5
  // selected next.
  EXPECT_EQ(controller.text(), "ello ");
  t.sendKey(K::keyA, {.control = true});
  EXPECT_EQ(selection(), (TextSelection{0, 5}));
  type("x");
  EXPECT_EQ(controller.text(), "x");
}

TEST_F(EditableTextTest, EnterTextReplacesTheTextAsTheInputMethodWould) {
  controller.setText("old");
  pumpField({.padding = EdgeInsets::all(20)});
  // A press in the field's padding focuses it too.
  t.tapAt(t.getTopLeft(find::byType<TextFieldWidget>()) + Offset{5, 5});
  EXPECT_TRUE(focus.hasPrimaryFocus());
  // Takes the focus away again so that enterText has to bring it back by itself.
  focus.unfocus();
  t.pump();
  t.enterText(find::byType<EditableTextWidget>(), "new text");
  EXPECT_EQ(controller.text(), "new text");
  EXPECT_EQ(changes.back(), "new text");
  EXPECT_TRUE(focus.hasPrimaryFocus());
}

// The field's view rebuilt under a new key while its node keeps the focus: the new field takes the
// keyboard, and the old one, going after it, leaves it there.
TEST_F(EditableTextTest, AFieldShownAnewForItsFocusedNodeTakesTheKeyboard) {
  pumpField({.key = ValueKey("first")});
  focusField();
  ASSERT_TRUE(ime.hasClient());
  // A different key makes the framework replace the field, where the same key would only update
  // it. The node belongs to the fixture and survives the change.
  pumpField({.key = ValueKey("second")});
  EXPECT_TRUE(focus.hasPrimaryFocus());
  EXPECT_TRUE(ime.hasClient());
  EXPECT_TRUE(ime.isVisible());
  // The text arrives only if the connection to the input method belongs to the new field and the
  // old one has not closed it on its way out.
  t.typeString("Hi");
  EXPECT_EQ(controller.text(), "Hi");
}

TEST_F(EditableTextTest, CaretAndDeletionMoveByWholeCharacters) {
  // Five code units: the letter, its combining accent, two for the emoji and the x. The caret may
  // stand at 0, 2, 4 and 5, but not at 1 or 3.
  controller.setValue({u"e\u0301\U0001F600x", TextSelection::collapsed(5), {}});
  pumpField();
  focus.requestFocus();
  t.pump();
  t.sendKey(K::arrowLeft);
  EXPECT_EQ(selection(), TextSelection::collapsed(4));
  t.sendKey(K::arrowLeft);  // over the emoji's two code units
  EXPECT_EQ(selection(), TextSelection::collapsed(2));
  t.sendKey(K::backspace);  // e and its combining accent go together
  EXPECT_EQ(text(), u"\U0001F600x");
  // The caret is at 0 after the backspace, so this removes the emoji in front of it, again both
  // units at once.
  t.sendKey(K::del);
  EXPECT_EQ(text(), u"x");
}

TEST_F(EditableTextTest, InputMethodPreeditIsComposingTextUntilCommitted) {
  pumpField();
  // Showing the field is not enough: the connection opens when the field gains the focus.
  EXPECT_FALSE(ime.hasClient());
  focusField();
  type("ab");
  // Puts the caret between the two letters, so the pre-edit text below has something on both
  // sides.
  t.sendKey(K::arrowLeft);
  t.pump();
  ASSERT_TRUE(ime.hasClient());
  EXPECT_TRUE(ime.isVisible());
  const Json* client = ime.last(textinput::kSetClient);
  ASSERT_TRUE(client);
  EXPECT_EQ((*client)["inputType"].asString(), "text");
  EXPECT_EQ((*client)["inputAction"].asString(), "done");
  ASSERT_TRUE(ime.editingState());
  EXPECT_EQ(*ime.editingState(), controller.value()) << "the input method knows the text and the caret";
  const Json* caret = ime.last(textinput::kSetCaretRect);
  ASSERT_TRUE(caret);
  // The rectangle is in the editable's own coordinates, for the caret at offset 1.
  EXPECT_NEAR((*caret)["x"].asDouble(), editable().getLocalRectForCaret(1).left, 0.01);

  // Pre-edit "に" at the caret, then "にほ", then commit "日本".
  ime.sendDeltas({TextEditingDelta::insertion(u"ab", 1, u"\u306B", TextSelection::collapsed(2), {1, 2})});
  t.pump();
  EXPECT_EQ(text(), u"a\u306Bb");
  EXPECT_EQ(controller.value().composing, (TextRange{1, 2}));
  EXPECT_EQ(editable().config().value.composing, (TextRange{1, 2})) << "shown underlined";
  // Each delta names the text it starts from, and the composing range grows from 1–2 to 1–3 along
  // with the pre-edit text.
  ime.sendDeltas({TextEditingDelta::replacement(u"a\u306Bb", {1, 2}, u"\u306B\u307B", TextSelection::collapsed(3), {1, 3})});
  const Json* composingRect = ime.last(textinput::kSetComposingRect);
  t.pump();
  // Fetched again after the pump, so that the rectangle belongs to the two letters now laid out.
  composingRect = ime.last(textinput::kSetComposingRect);
  ASSERT_TRUE(composingRect);
  EXPECT_GT((*composingRect)["width"].asDouble(), 0);
  // No composing range is passed here, and that is what ends the composition and makes the text
  // final.
  ime.sendDeltas({TextEditingDelta::replacement(u"a\u306B\u307Bb", {1, 3}, u"\u65E5\u672C", TextSelection::collapsed(3))});
  t.pump();
  EXPECT_EQ(text(), u"a\u65E5\u672Cb");
  EXPECT_FALSE(controller.value().composing.isValid());
  // The literal is split before the b because a hex escape takes in every hex digit that follows
  // and would swallow the letter.
  EXPECT_EQ(changes.back(), "a\xE6\x97\xA5\xE6\x9C\xAC" "b");

  // One undo takes the committed text back out; the pre-edit states were never steps.
  t.pump(std::chrono::seconds(2));
  t.sendKey(K::keyZ, {.control = true});
  EXPECT_EQ(text(), u"ab");
}

TEST_F(EditableTextTest, InputMethodEditsOfAnOlderTextAreRefused) {
  pumpField();
  focusField();
  type("abc");
  const std::size_t before = ime.calls().size();
  // The delta starts from "ab" while the field holds "abc". Applying it would lose the c, so the
  // field keeps its own text.
  ime.sendDeltas({TextEditingDelta::insertion(u"ab", 2, u"x", TextSelection::collapsed(3))});
  EXPECT_EQ(controller.text(), "abc");
  // The count taken before makes sure that the state read next was sent in answer to the refused
  // delta.
  ASSERT_GT(ime.calls().size(), before);
  EXPECT_EQ(ime.editingState()->text, u"abc") << "the client sends its text again";
}

TEST_F(EditableTextTest, MouseSelectsByDragDoubleAndTripleClick) {
  controller.setText("alpha beta gamma");
  pumpField();
  // A click places the caret and counts as a tap.
  t.tapAt(at(3));
  EXPECT_TRUE(focus.hasPrimaryFocus());
  EXPECT_EQ(selection(), TextSelection::collapsed(3));
  EXPECT_EQ(taps, 1);

  // A drag selects from where it started.
  t.pump(std::chrono::seconds(1));
  // The second that has just passed keeps this press from counting as a double click with the tap
  // before it.
  t.down(at(6));
  t.moveTo(at(8));
  t.moveTo(at(10));
  t.up();
  EXPECT_EQ(selection(), (TextSelection{6, 10}));
  EXPECT_EQ(taps, 1) << "a drag is no tap";

  // Double click: the word; triple click: everything (one line).
  t.pump(std::chrono::seconds(1));
  t.tapAt(at(13));
  // Short enough for the next tap to join the last one as a double click, and the one after as a
  // triple.
  t.pump(std::chrono::milliseconds(100));
  t.tapAt(at(13));
  // Offset 13 lies inside "gamma", which runs from 11 to 16.
  EXPECT_EQ(selection(), (TextSelection{11, 16}));
  t.pump(std::chrono::milliseconds(100));
  t.tapAt(at(13));
  EXPECT_EQ(selection(), (TextSelection{0, 16}));

  // Shift+click extends the selection.
  t.pump(std::chrono::seconds(1));
  t.tapAt(at(2));
  // Sent as a separate press and release because Shift has to stay down while the mouse clicks.
  t.sendKeyEvent(K::shiftLeft, KeyEventType::down);
  t.tapAt(at(5));
  t.sendKeyEvent(K::shiftLeft, KeyEventType::up);
  // The plain click at 2 is the fixed end and the Shift click only moves the other one.
  EXPECT_EQ(selection(), (TextSelection{2, 5}));
  EXPECT_EQ(t.cursorRequests().empty() ? "" : t.cursorRequests().back(), "text");
}

TEST_F(EditableTextTest, TripleClickInMultilineSelectsTheParagraph) {
  controller.setText("first line\nsecond line\nthird");
  pumpField({.maxLines = std::nullopt});
  t.tapAt(at(14));
  t.tapAt(at(14));
  t.tapAt(at(14));
  // The first line takes offsets 0 to 9 and its break is at 10, so the second starts at 11. Its
  // eleven characters end at 22, and the break after them is not selected.
  EXPECT_EQ(selection(), (TextSelection{11, 22}));
}

TEST_F(EditableTextTest, CutCopyAndPasteThroughTheClipboard) {
  controller.setText("copy me");
  pumpField();
  focusField();
  t.sendKey(K::keyA, {.control = true});
  t.sendKey(K::keyC, {.control = true});
  EXPECT_EQ(clipboard.contents, "copy me");

  t.sendKey(K::home);
  // Extends from the start to the end of the first word only, so the space stays behind when the
  // selection is cut.
  t.sendKey(K::arrowRight, {.control = true, .shift = true});
  t.sendKey(K::keyX, {.control = true});
  EXPECT_EQ(clipboard.contents, "copy");
  EXPECT_EQ(controller.text(), " me");

  t.sendKey(K::end);
  t.sendKey(K::keyV, {.control = true});
  t.pump();
  EXPECT_EQ(controller.text(), " mecopy");
  // Three characters were left and four were pasted, so the caret ends up behind them at 7.
  EXPECT_EQ(selection(), TextSelection::collapsed(7));

  // One line stays one line.
  clipboard.contents = "two\nlines";
  t.sendKey(K::insert, {.shift = true});
  t.pump();
  // The line break is dropped and no space takes its place, which joins the two words.
  EXPECT_EQ(controller.text(), " mecopytwolines");
}

TEST_F(EditableTextTest, PasswordsNeverReachTheClipboard) {
  controller.setText("secret");
  pumpField({.obscureText = true});
  focusField();
  t.sendKey(K::keyA, {.control = true});
  t.sendKey(K::keyC, {.control = true});
  t.sendKey(K::keyX, {.control = true});
  // The clipboard was never written: it has no contents at all, not an empty text. The cut leaves
  // the field's text alone as well.
  EXPECT_FALSE(clipboard.contents);
  EXPECT_EQ(controller.text(), "secret");
  // Nor do its words show: word-wise moves and double clicks take it whole.
  controller.setText("two words");
  t.pump();
  t.sendKey(K::arrowLeft, {.control = true});
  // The move goes to the very start, as though the text were one word, and so does not give away
  // the space at 3.
  EXPECT_EQ(selection(), TextSelection::collapsed(0));
  t.pump(std::chrono::seconds(1));
  t.tapAt(at(1));
  t.tapAt(at(1));
  EXPECT_EQ(selection(), (TextSelection{0, 9}));
  EXPECT_TRUE(editable().config().obscureText);
  const Json* client = ime.last(textinput::kSetClient);
  ASSERT_TRUE(client);
  // The input method is told as well, so that it can treat the text as a password.
  EXPECT_TRUE((*client)["obscureText"].asBool());
}

TEST_F(EditableTextTest, UndoAndRedoFollowTheHistory) {
  pumpField();
  focusField();
  type("one");
  // The pause closes the undo step. Letters typed without one belong together, which is why a
  // single undo later removes the whole of " two".
  t.pump(std::chrono::seconds(2));
  type(" two");
  t.pump(std::chrono::seconds(2));
  t.sendKey(K::backspace);
  EXPECT_EQ(controller.text(), "one tw");
  t.sendKey(K::keyZ, {.control = true});
  EXPECT_EQ(controller.text(), "one two");
  t.sendKey(K::keyZ, {.control = true});
  EXPECT_EQ(controller.text(), "one");
  // Undo reports through onChanged like typing, so the owner's copy of the text stays in step.
  EXPECT_EQ(changes.back(), "one");
  t.sendKey(K::keyZ, {.control = true, .shift = true});
  EXPECT_EQ(controller.text(), "one two");
  // Control+Y and Control+Shift+Z are two shortcuts for the same redo and carry on along the same
  // history.
  t.sendKey(K::keyY, {.control = true});
  EXPECT_EQ(controller.text(), "one tw");
  t.sendKey(K::keyY, {.control = true});  // nothing left to redo
  EXPECT_EQ(controller.text(), "one tw");
  // A new edit after undoing forgets what was undone.
  t.sendKey(K::keyZ, {.control = true});
  // The undo has gone back to "one two". Typing here discards the step towards "one tw", so the
  // redo that follows finds nothing.
  type("!");
  t.sendKey(K::keyY, {.control = true});
  EXPECT_EQ(controller.text(), "one two!");
  // Text the owner sets has no history to go back to.
  controller.setText("fresh");
  t.pump();
  t.sendKey(K::keyZ, {.control = true});
  EXPECT_EQ(controller.text(), "fresh");
}

TEST_F(EditableTextTest, AnEnclosingActionsMapTakesOverUndo) {
  int undos = 0;
  controller.setText("keep");
  // Pumped without the fixture's helper because the actions have to sit above the field. The
  // shortcut still comes from the field, but the action found for its intent is the one given
  // here.
  t.pumpWidget(Actions({.actions = {actionFor<UndoTextIntent>(std::make_shared<CallbackAction<UndoTextIntent>>(
                            [&](const UndoTextIntent&) {
                              ++undos;
                              return std::any();
                            }))},
                        .child = TextField({.controller = &controller, .focusNode = &focus})}));
  focus.requestFocus();
  t.pump();
  type("s");
  t.sendKey(K::keyZ, {.control = true});
  EXPECT_EQ(undos, 1);
  // The letter typed is still there, so the field's own undo did not run alongside the
  // replacement.
  EXPECT_EQ(controller.text(), "keeps");
}

TEST_F(EditableTextTest, TheCaretBlinksWhileFocused) {
  pumpField();
  EXPECT_FALSE(editable().config().showCursor);
  focusField();
  EXPECT_TRUE(editable().config().showCursor);
  // The caret changes between shown and hidden every half second, counted from when the focus
  // arrived.
  t.pump(std::chrono::milliseconds(500));
  EXPECT_FALSE(editable().config().showCursor);
  t.pump(std::chrono::milliseconds(500));
  EXPECT_TRUE(editable().config().showCursor);
  // A third half second hides the caret again, so the next check can pass only if typing brings it
  // back.
  t.pump(std::chrono::milliseconds(500));
  type("a");  // typing shows the caret at once
  EXPECT_TRUE(editable().config().showCursor);
  focus.unfocus();
  t.pump();
  EXPECT_FALSE(editable().config().showCursor);
  EXPECT_FALSE(ime.hasClient()) << "the input method lets go when focus leaves";
}

TEST_F(EditableTextTest, EnterSubmitsOneLineAndBreaksMultipleLines) {
  pumpField();
  focusField();
  type("query");
  t.sendKey(K::enter);
  EXPECT_EQ(submitted, std::vector<std::string>{"query"});
  EXPECT_EQ(controller.text(), "query");
  // The input method's own action key takes the same way out as the Enter key.
  ime.performAction(TextInputAction::done);
  EXPECT_EQ(submitted.size(), 2u);

  // Changes the field in place, keeping its text. From here on Enter inserts a break and submitted
  // stays at two entries.
  pumpField({.maxLines = 4});
  focusField();
  t.sendKey(K::end);
  t.sendKey(K::enter);
  type("next");
  EXPECT_EQ(controller.text(), "query\nnext");
  EXPECT_EQ(submitted.size(), 2u);
  t.sendKey(K::arrowUp);
  // The first line covers offsets 0 to 5 and the second 6 to 10. The caret at the end of the
  // second line moves up from column 4 to column 4.
  EXPECT_EQ(selection(), TextSelection::collapsed(4));
  t.sendKey(K::arrowDown, {.shift = true});
  // Going down with Shift returns to 10 and keeps 4 as the base, so the selection spans the line
  // break.
  EXPECT_EQ(selection(), (TextSelection{4, 10}));
}

TEST_F(EditableTextTest, HintShowsWhileEmpty) {
  pumpField({.hintText = "Search"});
  EXPECT_TRUE(t.any(find::text("Search")));
  focusField();
  type("x");
  EXPECT_FALSE(t.any(find::text("Search")));
  t.sendKey(K::backspace);
  t.pump();
  EXPECT_TRUE(t.any(find::text("Search")));
}

TEST_F(EditableTextTest, ADisabledFieldTakesNoFocusAndNoKeys) {
  controller.setText("fixed");
  pumpField({.enabled = false});
  t.tap(find::byType<EditableTextWidget>());
  EXPECT_FALSE(focus.hasFocus());
  // Asks for the focus directly as well, since ignoring the tap alone would not prove that the
  // field refuses it.
  focus.requestFocus();
  t.pump();
  type("x");
  EXPECT_EQ(controller.text(), "fixed");
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(ime.hasClient());
}

// A disabled field fades its own border and fill: a transparent one stays unseen.
TEST_F(EditableTextTest, ADisabledFieldFadesItsColoursWithoutDarkeningTransparentOnes) {
  constexpr Color kBackground{0xFF336699};
  // In the second case the border is fully transparent, so the fill shows at the edge too. The
  // fill's alpha of 0x80 is 128, and 0.6 of that rounds to the 77 used for the expected mix with
  // white.
  struct Case {
    Color border, fill;
    Color borderShown, fillShown;  // over the background
  } cases[] = {
      {Colors::transparent, Colors::transparent, kBackground, kBackground},
      {Color(0x00FFFFFF), Color(0x80FFFFFF), Color::lerp(kBackground, Colors::white, 77 / 255.0),
       Color::lerp(kBackground, Colors::white, 77 / 255.0)},
  };
  for (const Case& c : cases) {
    t.pumpWidget(Container({.color = kBackground,
                             .child = Align({.alignment = Alignment::topLeft(),
                                             .child = Padding({.padding = EdgeInsets::all(10),
                                                               .child = SizedBox({.width = 200,
                                                                                  .child = TextField({.controller = &controller,
                                                                                                      .enabled = false,
                                                                                                      .borderColor = c.border,
                                                                                                      .fillColor = c.fill,
                                                                                                      .borderRadius = 0})})})})}));
    const Rect box = t.getRect(find::byType<TextFieldWidget>());
    const Image image = t.renderImage();
    // Allows one level in each channel for rounding when the colours are blended.
    const auto near = [](Color a, Color b) {
      return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 && std::abs(a.blue() - b.blue()) <= 1;
    };
    const int middle = static_cast<int>(box.center().dx);
    // The bottom edge is exclusive, so the last painted row is the one before it.
    for (int y : {static_cast<int>(box.top), static_cast<int>(box.bottom) - 1}) {
      EXPECT_TRUE(near(image.pixel(middle, y), c.borderShown))
          << std::hex << c.border.value << ": border shows " << image.pixel(middle, y).value;
    }
    // Six pixels in from the right is past the border, and the field is empty, so only the fill
    // over the background is seen.
    const Color inside = image.pixel(static_cast<int>(box.right) - 6, static_cast<int>(box.center().dy));
    EXPECT_TRUE(near(inside, c.fillShown)) << std::hex << c.fill.value << ": fill shows " << inside.value;
  }
}

TEST_F(EditableTextTest, AutofocusAndReadOnly) {
  controller.setText("read me");
  pumpField({.autofocus = true, .readOnly = true});
  // No tap comes before this: the focus is there after the first pump.
  EXPECT_TRUE(focus.hasPrimaryFocus());
  type("x");
  t.sendKey(K::backspace);
  EXPECT_EQ(controller.text(), "read me");
  t.sendKey(K::keyA, {.control = true});
  t.sendKey(K::keyC, {.control = true});
  EXPECT_EQ(clipboard.contents, "read me") << "read-only text can still be copied";
  // The field has the focus but accepts no edits, so it opens no connection for them.
  EXPECT_FALSE(ime.hasClient());
}

TEST_F(EditableTextTest, ComposingTextIsUnderlined) {
  // Left without the focus, so that no caret adds dark pixels to the counts.
  pumpField();
  auto inkUnder = [&](TextRange range) {
    Image image = t.renderImage();
    // The box is local to the editable and is shifted to window coordinates before the pixels are
    // read.
    const Rect box = editable().getBoxesForRange(range.start, range.end).front().shift(editableRect().topLeft());
    int ink = 0;
    for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom); ++y) {
      // The comparison adds 1 for each dark pixel, so the sum is a count and not a brightness.
      for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right); ++x) ink += image.pixel(x, y).red() < 128;
    }
    return ink;
  };
  controller.setValue({u"ab cd", TextSelection::collapsed(5), {3, 5}});
  t.pump();
  const int composing = inkUnder({3, 5});
  // Measured in the same frame, over letters outside the composing range, as a control for the
  // comparison at the end.
  const int plainBefore = inkUnder({0, 2});
  controller.setValue({u"ab cd", TextSelection::collapsed(5), {}});
  t.pump();
  // The same two letters are counted with and without composing, so what they share cancels out
  // and at least six more pixels must come from the underline.
  EXPECT_GT(composing, inkUnder({3, 5}) + 5) << "the underline adds ink below the composing letters";
  EXPECT_EQ(plainBefore, inkUnder({0, 2}));
}

TEST_F(EditableTextTest, PaintsTextSelectionAndCaret) {
  controller.setValue({u"MMMM", {0, 2}, {}});
  pumpField({.fillColor = Colors::white});
  focus.requestFocus();
  t.pump();
  Image image = t.renderImage();
  const Rect selected = editable().getBoxesForRange(0, 2).front().shift(editableRect().topLeft());
  const Rect plain = editable().getBoxesForRange(2, 4).front().shift(editableRect().topLeft());
  // The selection's colour lies behind the first two letters only (sampled at a box's top edge).
  const Color in = image.pixel(static_cast<int>(selected.left + 1), static_cast<int>(selected.top + 1));
  const Color out = image.pixel(static_cast<int>(plain.right - 1), static_cast<int>(plain.top + 1));
  // A white ground would read 255 in red. The bounds ask for a visible tint that leans towards
  // blue without fixing its exact shade.
  EXPECT_LT(in.red(), 230);
  EXPECT_GT(in.blue(), in.red());
  EXPECT_EQ(out, Colors::white);

  // Collapsing at the end takes the highlight away and puts the caret behind the last letter,
  // where no glyph covers it.
  controller.setSelection(TextSelection::collapsed(4));
  t.pump();
  const Rect caret = editable().getLocalRectForCaret(4).shift(editableRect().topLeft());
  // The caret is only a thin line, so its centre is rounded to the nearest column to hit it.
  const Color c = t.renderImage().pixel(static_cast<int>(std::round(caret.center().dx)), static_cast<int>(caret.center().dy));
  EXPECT_EQ(c, Color(0xFF1A73E8));
}

TEST_F(EditableTextTest, TheFocusNodesOwnKeyHandlerRunsFirstAndTheFieldStillEdits) {
  std::vector<std::string> ownerSaw;
  // Set on the node before the field is attached to it, so the field has to add its own key
  // handling without replacing this.
  focus.onKeyEvent = [&](FocusNode&, const KeyEvent& e) {
    // Leaves releases out, so each key appears once in the list.
    if (!e.isDown()) return KeyEventResult::ignored;
    ownerSaw.push_back(e.logicalKey.keyLabel());
    // The owner takes Escape and the letter x; everything else goes on to the field.
    return e.logicalKey == K::escape || e.logicalKey == K::keyX ? KeyEventResult::handled : KeyEventResult::ignored;
  };
  pumpField();
  focusField();
  type("axb");
  // The x was handled by the owner and therefore never reached the field, though the owner's list
  // below still has it.
  EXPECT_EQ(controller.text(), "ab");
  EXPECT_TRUE(t.sendKey(K::escape));
  EXPECT_EQ(ownerSaw, (std::vector<std::string>{"A", "X", "B", "Escape"}));
  t.sendKey(K::arrowLeft);
  EXPECT_EQ(selection(), TextSelection::collapsed(1));

  // The field gone, the node keeps its owner's handler and no longer edits anything.
  t.pumpWidget(Focus({.focusNode = &focus, .child = SizedBox({})}));
  focus.requestFocus();
  t.pump();
  ownerSaw.clear();
  EXPECT_TRUE(t.sendKey(K::escape));
  // The handler is still on the node and runs once for the key, so the field took away only what
  // it had added.
  EXPECT_EQ(ownerSaw, (std::vector<std::string>{"Escape"}));
}

}  // namespace
}  // namespace ui
