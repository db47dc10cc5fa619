// Input for the engine against the scripted engine: the "/Input" encoding of pointer events from
// the document view (click counting, buttons, hover, positions), the wheel that scrolls once and
// is not sent, keys and characters of a focused form field, and the cursor sent once per change.
#include <gtest/gtest.h>

#include <chrono>

#include "app/pdf/engine_input.h"
#include "app/tests/pdf/support/document_view_test.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using Key = ui::LogicalKeyboardKey;

// The fixture places one item with id 5 at x 100 to 300 and y 400 to 500. It is added to
// annotations before start() runs, and the focus test later selects it by that id.
class EditorInputTest : public testing::DocumentViewTest {
protected:
  EditorInputTest() : DocumentViewTest("input") {
    annotations.push_back(testing::plainItem(5, Rect::fromLTWH(100, 400, 200, 100)));
    start();
  }

  // The "/Input" messages sent since the last call.
  std::vector<ui::Json> inputs() { return sent("/Input"); }
  // The "/Input" messages of one input type since the last call.
  std::vector<ui::Json> inputsOfType(int type) {
    // Filtering happens on what inputs() returns, and inputs() hands out each message once.
    // Messages of the other types are therefore gone after this call. A test that needs two types
    // from the same action has to take inputs() once and filter it itself, as the tap check
    // further down does.
    std::vector<ui::Json> found;
    for (const ui::Json& m : inputs())
      if (m["inputType"] == ui::Json(type)) found.push_back(m);
    return found;
  }
  // Key code, input type and character of each message.
  static std::vector<std::string> keyTrail(const std::vector<ui::Json>& messages) {
    // An entry reads "type:code" or "type:code:character", so a carriage return sent as a
    // character becomes "9:0:\r". A missing number shows up as -1 in the trail instead of stopping
    // the test.
    std::vector<std::string> trail;
    for (const ui::Json& m : messages) {
      std::string entry = std::to_string(m["inputType"].intOr(-1)) + ":" + std::to_string(m["keyCode"].intOr(-1));
      if (m["character"].isString()) entry += ":" + m["character"].asString();
      trail.push_back(entry);
    }
    return trail;
  }
};

// The cases form one run, each press judged against the one before it. The limits themselves are
// outside: 1000 ms starts again at 1 while 999 ms still counts. (101, 101) is about 1.4 units from
// (100, 100) and gives the third click, but the last press is exactly 2 units below its
// predecessor and falls back to 1. Reordering or removing a case changes the counts after it.
TEST_F(EditorInputTest, PressesCountClicksWithinASecondAndTwoUnits) {
  struct Case {
    std::chrono::milliseconds after;  // since the previous press
    Offset at;
    int clickCount;
  } cases[] = {
      {5000ms, {100, 100}, 1}, {400ms, {100, 100}, 2}, {400ms, {101, 101}, 3}, {1000ms, {101, 101}, 1},
      {100ms, {104, 101}, 1},  {999ms, {104, 102.5}, 2}, {10ms, {104, 104.5}, 1},
  };
  for (const Case& c : cases) {
    tester.pump(c.after);
    tester.down(c.at);
    tester.up();
    // This also discards the release, so the next round starts with no old messages. The size
    // check then proves that one press sends one message.
    const auto presses = inputsOfType(0);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0]["clickCount"], ui::Json(c.clickCount)) << c.after.count() << " ms at " << c.at.dx;
    // The editor still holds the count after the button has been released.
    EXPECT_EQ(editor->clickCount(), c.clickCount);
  }
}

TEST_F(EditorInputTest, MouseEventsCarryTheirTypeButtonPositionAndTime) {
  tester.pump(1234ms);
  // Read after the pump and just before the press, because the press message must carry this very
  // time. It comes from the tester's loop clock, in seconds with the milliseconds as the fraction.
  const double pressSeconds = std::chrono::duration_cast<std::chrono::milliseconds>(tester.loop().now()).count() / 1000.0;
  tester.down({100.7, 50.9}, ui::PointerDeviceKind::mouse, ui::kSecondaryButton);
  tester.moveTo({110.2, 45.3});
  tester.up();
  // Entering the view and hovering before the press are not what is looked at here.
  std::vector<ui::Json> sent;
  for (const ui::Json& m : inputs())
    if (m["button"] != ui::Json(-1) && m["inputType"] != ui::Json(3)) sent.push_back(m);
  ASSERT_EQ(sent.size(), 3u);
  // Fractions are cut off toward zero, and the movement is computed before cutting. From 100.7 to
  // 110.2 is 9.5, sent as 9, although the sent positions 100 and 110 differ by 10. From 50.9 to
  // 45.3 is -5.6, sent as -5 and not -6. The release happens where the move ended, so its movement
  // is 0. The move and the release keep the button and click count of the press.
  struct Expected {
    int type, button, x, y, movementX, movementY, clickCount;
  } expected[] = {{0, 2, 100, 50, 0, 0, 1}, {2, 2, 110, 45, 9, -5, 1}, {1, 2, 110, 45, 0, 0, 1}};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const ui::Json& m = sent[i];
    const Expected& e = expected[i];
    EXPECT_EQ(m["inputClass"], ui::Json(1)) << i;
    EXPECT_EQ(m["inputType"], ui::Json(e.type)) << i;
    EXPECT_EQ(m["button"], ui::Json(e.button)) << i;
    EXPECT_EQ(m["positionX"], ui::Json(e.x)) << i;
    EXPECT_EQ(m["positionY"], ui::Json(e.y)) << i;
    EXPECT_EQ(m["movementX"], ui::Json(e.movementX)) << i;
    EXPECT_EQ(m["movementY"], ui::Json(e.movementY)) << i;
    EXPECT_EQ(m["clickCount"], ui::Json(e.clickCount)) << i;
    EXPECT_EQ(m["modifiers"], ui::Json(0)) << i;
    EXPECT_TRUE(m["debug"].isString()) << i;
  }
  EXPECT_DOUBLE_EQ(sent[0]["timeStamp"].asDouble(), pressSeconds);

  // A hover carries no button; a primary press and its release carry 0.
  tester.hover({200, 200});
  auto hovers = inputsOfType(2);
  // Without this stop, back() on an empty vector would be undefined behaviour.
  ASSERT_FALSE(hovers.empty());
  EXPECT_EQ(hovers.back()["button"], ui::Json(-1));
  tester.tapAt({300, 300});
  std::vector<ui::Json> taps;
  // Presses and releases are picked from a single inputs() call, since asking inputsOfType(0)
  // first would throw the releases away.
  for (const ui::Json& m : inputs())
    if (m["inputType"] == ui::Json(0) || m["inputType"] == ui::Json(1)) taps.push_back(m);
  ASSERT_EQ(taps.size(), 2u);
  EXPECT_EQ(taps[0]["button"], ui::Json(0));
  EXPECT_EQ(taps[1]["inputType"], ui::Json(1));
  EXPECT_EQ(taps[1]["button"], ui::Json(0));
}

TEST_F(EditorInputTest, EngineButtonsAndModifiersFollowTheirTables) {
  EXPECT_EQ(engineButton(ui::kPrimaryButton), 0);
  EXPECT_EQ(engineButton(ui::kSecondaryButton), 2);
  EXPECT_EQ(engineButton(ui::kMiddleButton), 1);
  EXPECT_EQ(engineButton(0), -1);
  // The argument is a mask of held buttons, and two at once have no single engine number, so they
  // give -1 just like no button at all.
  EXPECT_EQ(engineButton(ui::kPrimaryButton | ui::kSecondaryButton), -1);
  // The result is one value and not a sum of bits: control comes before shift, shift before alt,
  // and alt before meta. All four held give 2, shift with alt gives 1, and alt with meta gives 4.
  struct Case {
    bool control, shift, alt, meta;
    int modifiers;
  } cases[] = {{true, true, true, true, 2}, {false, true, true, false, 1}, {false, false, true, true, 4},
               {false, false, false, true, 8}, {false, false, false, false, 0}};
  for (const Case& c : cases) EXPECT_EQ(engineModifiers(c.control, c.shift, c.alt, c.meta), c.modifiers);
  // The number is a position in the field type table. 15 still finds an entry, while 16 and -1 lie
  // outside and give UNKNOWN.
  EXPECT_EQ(serverFormFieldTypeAt(6), ServerFormFieldType::TEXTFIELD);
  EXPECT_EQ(serverFormFieldTypeAt(15), ServerFormFieldType::XFA_TEXTFIELD);
  EXPECT_EQ(serverFormFieldTypeAt(16), ServerFormFieldType::UNKNOWN);
  EXPECT_EQ(serverFormFieldTypeAt(-1), ServerFormFieldType::UNKNOWN);
}

TEST_F(EditorInputTest, APressFocusesTheEditorAndClearsTheElementSelection) {
  select(5);
  ASSERT_NE(editor->selectedElement(), nullptr);
  // Focus is taken away first, so that finding it again afterwards can be credited to the press.
  editor->focusScope().unfocus();
  pump();
  EXPECT_FALSE(editor->focusScope().hasFocus());
  // The point lies left of and above the item's rectangle, which begins at (100, 400), so the
  // press does not pick the item again.
  tester.down({50, 60});
  tester.up();
  pump();
  EXPECT_TRUE(editor->focusScope().hasFocus());
  EXPECT_EQ(editor->selectedElement(), nullptr);
  // The engine's text selection goes with the element's.
  EXPECT_EQ(engine->requests("/Selection.Clear").size(), 1u);
}

TEST_F(EditorInputTest, TheWheelScrollsTheViewOnceAndIsNotSent) {
  PDFViewport& v = *editor->viewport();
  tester.scrollAt({400, 300}, {0, 120});
  EXPECT_TRUE(editor->scrolling().value());
  // Messages are searched by their debug text because the wheel may be accompanied by other
  // pointer messages, which are allowed.
  for (const ui::Json& m : inputs()) {
    EXPECT_EQ(m["debug"].stringOr("").find("scroll"), std::string::npos) << "a scroll signal was sent";
  }
  EXPECT_EQ(v.position(), (Offset{0, 120}));
  // The second signal comes 60 ms after the first. The check at 120 ms is only 60 ms after the
  // second and still finds scrolling on; 50 ms later, 110 ms after the second signal, it is off.
  // The end timer must therefore stay between 60 and 110 ms for these waits to work.
  tester.pump(60ms);
  tester.scrollAt({400, 300}, {0, 30});
  tester.pump(60ms);
  EXPECT_TRUE(editor->scrolling().value()) << "the second signal restarts the end timer";
  tester.pump(50ms);
  EXPECT_FALSE(editor->scrolling().value());
  EXPECT_EQ(v.position(), (Offset{0, 150}));
  // Two wheel signals close together are one scroll, so the log has one start line and one end
  // line. Each find() comparison adds 0 or 1.
  int starts = 0, ends = 0;
  for (const auto& line : printed) {
    starts += line.find("Scroll start...") != std::string::npos;
    ends += line.find("Scroll end") != std::string::npos;
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
}

TEST_F(EditorInputTest, KeysGoToTheEngineOnlyWhileAKnownFieldIsFocused) {
  tester.sendKey(Key::keyA);
  EXPECT_TRUE(inputs().empty());
  // A text field the engine names with an unknown kind forwards nothing.
  engine->emit(ui::Json::object({{"_name", "/Focus.OnChanged"}, {"focusType", 1}, {"focusedFormFieldType", 42}}));
  engine->emit(ui::Json::object({{"_name", "formFocusChange"}, {"focused", true}}));
  pump();
  // Two events work together here: formFocusChange sets the focused flag and /Focus.OnChanged
  // names the kind of field. The kind 42 is outside the table, so the flag alone does not let keys
  // through.
  EXPECT_TRUE(editor->formTextFieldFocused());
  EXPECT_EQ(editor->focusedFormFieldType(), ServerFormFieldType::UNKNOWN);
  tester.sendKey(Key::keyA);
  EXPECT_TRUE(inputs().empty());
  // Without an integer focus type the event is ignored.
  engine->emit(ui::Json::object({{"_name", "/Focus.OnChanged"}, {"focusType", "1"}, {"focusedFormFieldType", 6}}));
  pump();
  EXPECT_EQ(editor->focusedFormFieldType(), ServerFormFieldType::UNKNOWN);

  focusTextField();
  EXPECT_TRUE(editor->focusScope().hasFocus());
  // Types 7 and 8 are key down and key up, with the character, type 9, between them. Enter, numpad
  // enter and space produce a character; escape, arrows and backspace do not. Control+shift+A
  // sends code 97 without a character, and its modifier value is 2 because control outranks shift.
  // F1 goes out under its own key id.
  struct Case {
    Key key;
    ui::TestKeyModifiers modifiers;
    std::vector<std::string> trail;  // inputType:keyCode[:character]
    int modifierBits;
    bool used;  // the field keeps it from the document's shortcuts; other keys go on
  } cases[] = {
      {Key::enter, {}, {"7:13", "9:0:\r", "8:13"}, 0, true},
      {Key::numpadEnter, {}, {"7:13", "9:0:\r", "8:13"}, 0, true},
      {Key::space, {}, {"7:32", "9:0: ", "8:32"}, 0, true},
      {Key::escape, {}, {"7:27", "8:27"}, 0, true},
      {Key::f1, {}, {"7:" + std::to_string(Key::f1.keyId()), "8:" + std::to_string(Key::f1.keyId())}, 0, false},
      {Key::arrowLeft, {.shift = true}, {"7:37", "8:37"}, 1, true},
      {Key::keyA, {.control = true, .shift = true}, {"7:97", "8:97"}, 2, false},
      {Key::backspace, {.alt = true}, {"7:8", "8:8"}, 4, true},
  };
  for (const Case& c : cases) {
    const bool used = tester.sendKey(c.key, c.modifiers);
    std::vector<ui::Json> forKey;
    // Modifier keys are sent too; only the key's own messages are compared.
    for (const ui::Json& m : inputs()) {
      const auto code = m["keyCode"].intOr(-1);
      // With shift+left, for example, the shift key's own code 16 would otherwise stand in the
      // trail beside 7:37 and 8:37.
      if (code == 16 || code == 17 || code == 18 || code == 91) continue;
      forKey.push_back(m);
    }
    EXPECT_EQ(keyTrail(forKey), c.trail) << c.key.keyLabel();
    // The comparison above does not end the test when it fails, so an empty list must not be
    // indexed here.
    if (!forKey.empty()) {
      EXPECT_EQ(forKey[0]["modifiers"], ui::Json(c.modifierBits)) << c.key.keyLabel();
    }
    // Only a true value is checked. For F1 and control+shift+A the result of sendKey is left open.
    if (c.used) {
      EXPECT_TRUE(used) << c.key.keyLabel();
    }
  }

  // This event alone is enough to stop the keys; no new field kind is reported.
  engine->emit(ui::Json::object({{"_name", "formFocusChange"}, {"focused", false}}));
  pump();
  EXPECT_FALSE(editor->formTextFieldFocused());
  tester.sendKey(Key::enter);
  EXPECT_TRUE(inputs().empty());
}

// Left and right shift share code 16, while the two meta keys differ: 91 on the left, 92 on the
// right. The meta key without a side counts as the left one.
TEST_F(EditorInputTest, ModifierKeysMapToTheEngineCodes) {
  struct Case {
    Key key;
    std::int64_t code;
  } cases[] = {{Key::shiftLeft, 16}, {Key::shiftRight, 16}, {Key::controlLeft, 17}, {Key::altRight, 18},
               {Key::metaLeft, 91}, {Key::metaRight, 92}, {Key::meta, 91}, {Key::tab, 9}, {Key::del, 46},
               {Key::insert, 45}, {Key::home, 36}, {Key::end, 35}, {Key::arrowUp, 38}, {Key::arrowDown, 40},
               {Key::arrowRight, 39}};
  for (const Case& c : cases) EXPECT_EQ(PDFiumKeyCodes::convert(c.key), c.code) << c.key.keyLabel();
}

TEST_F(EditorInputTest, CharactersGoOnePerUserPerceivedCharacter) {
  // Splitting by bytes or code points would break these cases. The e with its accent is three
  // bytes and two code points but one message, and the joined emoji is 18 bytes and five code
  // points, also one message. The last mixed text gives three messages, and an empty text gives
  // none.
  struct Case {
    std::string text;
    std::vector<std::string> sent;
  } cases[] = {
      {"a", {"a"}},
      {"e\xCC\x81", {"e\xCC\x81"}},  // e and a combining acute accent
      // A family emoji: four people joined by zero-width joiners.
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
       {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"}},
      {"ab\xE4\xBD\xA0", {"a", "b", "\xE4\xBD\xA0"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // Called directly with no form field focused, and the messages still go out: the focus
    // condition applies to keys and not to this method.
    editor->handleCharacterInput(c.text);
    std::vector<std::string> characters;
    for (const ui::Json& m : inputs()) {
      EXPECT_EQ(m["inputType"], ui::Json(9));
      EXPECT_EQ(m["keyCode"], ui::Json(0));
      EXPECT_EQ(m["modifiers"], ui::Json(0));
      characters.push_back(m["character"].stringOr(""));
    }
    EXPECT_EQ(characters, c.sent);
  }
  // Key and character messages carry the wall-clock time in seconds.
  editor->handleCharacterInput("x");
  const auto sent = inputs();
  ASSERT_EQ(sent.size(), 1u);
  // The clock is read again after sending, so the times cannot match exactly; five seconds leaves
  // room for a slow machine. Pointer messages differ in that they follow the loop clock.
  EXPECT_NEAR(sent[0]["timeStamp"].asDouble(), wallClockSeconds(), 5.0);
}

// A name is compared with the last one sent and not with all earlier ones, so returning to Move
// after IBeam is sent again: five calls give three messages.
TEST_F(EditorInputTest, TheCursorIsSentOncePerChange) {
  editor->cursor("Move");
  editor->cursor("Move");
  editor->cursor("IBeam");
  editor->cursor("IBeam");
  editor->cursor("Move");
  pump();
  std::vector<std::string> names;
  for (const ui::Json& m : engine->requests("/Cursor.Update")) names.push_back(m["cursor"].stringOr(""));
  EXPECT_EQ(names, (std::vector<std::string>{"Move", "IBeam", "Move"}));
  EXPECT_EQ(editor->lastCursor(), std::optional<std::string>("Move"));
}

}  // namespace
}  // namespace vellora
