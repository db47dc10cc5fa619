/*
 * Exercises the widget test harness itself: a tester is built for a window, a tree is pumped into
 * it, and setters or input are followed by reads of the resulting state. What the tester sets is
 * read back through the platform dispatcher, the binding and rendered pixels. Typed text takes one
 * of two routes, plain key events or the input method, depending on whether a text field has the
 * focus. The golden tests compare a small rendered window with PNG files in a directory of their
 * own and then read the failure images written under the working directory.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "toolkit/engine/input_injector.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/text_field.h"

namespace ui {
namespace {

using K = LogicalKeyboardKey;
namespace fs = std::filesystem;

TEST(WidgetTester, RunsTheProgramsBindingBehindAnEngine) {
  WidgetTester t;
  t.pumpWidget(SizedBox({.width = 10, .height = 10}));
  PlatformDispatcher& dispatcher = PlatformDispatcher::of();
  EXPECT_EQ(&dispatcher, &t.dispatcher());
  EXPECT_EQ(dispatcher.app(), &t.app());
  EXPECT_EQ(windowRootElement(), t.binding().rootElement());
  EXPECT_TRUE(t.engine().lastFrame());  // the frame went to the host
}

TEST(WidgetTester, WindowStateReachesThePlatformDispatcher) {
  WidgetTester t({.size = {300, 200},
                  .devicePixelRatio = 2,
                  .platformBrightness = Brightness::dark,
                  .textScaleFactor = 1.5,
                  .locales = {Locale{.languageCode = "de", .countryCode = "CH"}}});
  PlatformDispatcher& d = t.dispatcher();
  EXPECT_EQ(d.metrics().value(), (WindowMetrics{.width = 300, .height = 200, .devicePixelRatio = 2}));
  EXPECT_EQ(d.platformBrightness().value(), Brightness::dark);
  EXPECT_EQ(d.textScaleFactor().value(), 1.5);
  ASSERT_EQ(d.locales().value().size(), 1u);
  EXPECT_EQ(d.locales().value()[0].toLanguageTag(), "de-CH");

  t.pumpWidget(SizedBox({}));
  // The image is in device pixels: 300 logical units at a ratio of 2 give 600. After the resize to
  // 100 at a ratio of 1 the two widths agree.
  EXPECT_EQ(t.renderImage().width(), 600);
  t.setSurfaceSize({100, 50}, 1);
  t.setPlatformBrightness(Brightness::light);
  t.setTextScaleFactor(1);
  t.setLocales({Locale{.languageCode = "fr"}, Locale{.languageCode = "en", .countryCode = "GB"}});
  t.setLifecycleState(AppLifecycleState::resumed);
  t.pump();
  EXPECT_EQ(t.binding().configuration().size, (Size{100, 50}));
  EXPECT_EQ(t.renderImage().width(), 100);
  EXPECT_EQ(d.platformBrightness().value(), Brightness::light);
  EXPECT_EQ(d.textScaleFactor().value(), 1);
  EXPECT_EQ(d.locales().value().size(), 2u);
  EXPECT_EQ(d.lifecycleState().value(), AppLifecycleState::resumed);
}

// A focused box that records the keys reaching it, with their characters.
struct KeyRecorder {
  FocusNode node{{.debugLabel = "recorder"}};
  std::vector<std::string> keys;
  WidgetRef widget() {
    return Focus({.focusNode = &node,
                  .onKeyEvent =
                      [this](FocusNode&, const KeyEvent& e) {
                        // Releases and modifier presses are left out, so the Shift needed for a
                        // capital shows up only as the "shift " prefix of the letter's entry.
                        if (e.isDown() && !e.logicalKey.isModifier()) {
                          std::string shift = HardwareKeyboard::of().isShiftPressed() ? "shift " : "";
                          keys.push_back(shift + e.logicalKey.keyLabel() + ":" + e.character.value_or(""));
                        }
                        // Reported as handled for skipped events too, so that nothing passes
                        // beyond this node and sendKey returns true.
                        return KeyEventResult::handled;
                      },
                  .child = SizedBox({.width = 10, .height = 10})});
  }
};

TEST(WidgetTester, TypingWithoutATextClientSendsKeysCarryingTheirCharacters) {
  // Declared before the tester, so the focus node is destroyed only after the tree that points to
  // it.
  KeyRecorder recorder;
  WidgetTester t;
  t.pumpWidget(recorder.widget());
  recorder.node.requestFocus();
  t.pump();
  t.typeString("aB1\t");
  // The key label is a capital in both cases and only the character after the colon tells them
  // apart. Tab carries no character, so its part is empty.
  EXPECT_EQ(recorder.keys, (std::vector<std::string>{"A:a", "shift B:B", "1:1", "Tab:"}));
  recorder.keys.clear();
  EXPECT_TRUE(t.sendKey(K::keyS, {.control = true}));
  EXPECT_TRUE(t.sendKey(K::keyS, {.shift = true}));
  // With Control held the key carries no character, with Shift it carries the capital.
  EXPECT_EQ(recorder.keys, (std::vector<std::string>{"S:", "shift S:S"}));
}

TEST(WidgetTester, TypingIntoAFieldGoesThroughTheInputMethodAndTabMovesOn) {
  TextEditingController first, second;
  WidgetTester t;
  t.pumpWidget(Shortcuts(
      {.shortcuts = defaultShortcuts(),
       .child = Actions({.actions = defaultActions(),
                         .child = Column({.children = {TextField({.controller = &first, .key = ValueKey(1)}),
                                                       TextField({.controller = &second, .key = ValueKey(2)})}})})}));
  t.tap(find::byKey(ValueKey(1)));
  t.typeString("h\xC3\xA9llo \xF0\x9F\x98\x80");  // an accent and a character outside the BMP
  EXPECT_EQ(first.text(), "h\xC3\xA9llo \xF0\x9F\x98\x80");
  // Offsets count UTF-16 code units: six for the letters and the space, two for the emoji, which
  // makes 8.
  EXPECT_EQ(first.selection(), TextSelection::collapsed(8));
  EXPECT_NE(t.textInput().last("TextInput.setEditingState"), nullptr);

  first.setSelection({1, 6});  // typing replaces the selection
  t.pump();
  t.typeString("i\tok");
  // The range 1 to 6 covers the accented letter through the space, so "h", the typed "i" and the
  // emoji remain. The Tab then sends "ok" to the second field.
  EXPECT_EQ(first.text(), "hi\xF0\x9F\x98\x80");
  EXPECT_EQ(second.text(), "ok");

  t.enterText(find::byKey(ValueKey(1)), "new");
  EXPECT_EQ(first.text(), "new");
}

class GoldenTest : public testing::Test {
protected:
  // The process id keeps test processes running at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("vellora-golden-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override {
    fs::remove_all(dir);
    // Failure images go below the working directory and not into dir, so they need a removal of
    // their own.
    fs::remove_all(fs::current_path() / "golden_failures");
  }
  // A 40 by 20 window: red on the left half, blue on the right.
  static WidgetRef halves() {
    return Row({.children = {Container({.color = Color(0xFFFF0000), .width = 20, .height = 20}),
                             Container({.color = Color(0xFF0000FF), .width = 20, .height = 20})}});
  }
};

TEST_F(GoldenTest, MatchesWithinTheToleranceAndWritesADiffOtherwise) {
  WidgetTester t({.size = {40, 20}});
  t.pumpWidget(halves());
  Image rendered = t.renderImage();

  rendered.writePng(dir / "same.png");
  EXPECT_TRUE(t.matchesGolden(dir / "same.png"));

  Image nearly = Image::blank(40, 20, Color(0xFFFA0505));  // a few levels off everywhere...
  nearly.writePng(dir / "nearly.png");
  GoldenResult off = t.matchesGolden(dir / "nearly.png");
  EXPECT_FALSE(off);  // ...but the right half is blue
  // The left half is 5 levels off in each channel and passes the default tolerance. The right half
  // is 250 off in red and blue, and its 20 by 20 pixels are the 400 reported.
  EXPECT_NE(off.message.find("400 pixels"), std::string::npos) << off.message;
  Image diff = Image::fromPngFile(fs::current_path() / "golden_failures" / "nearly.diff.png");
  ASSERT_TRUE(diff);
  EXPECT_EQ(diff.pixel(30, 10), Color(0xFFFF0000));  // marked
  EXPECT_NE(diff.pixel(5, 10), Color(0xFFFF0000));   // within the tolerance
  EXPECT_TRUE(Image::fromPngFile(fs::current_path() / "golden_failures" / "nearly.actual.png"));

  // A channel tolerance of 8 covers the left half, and the 400 failing pixels of 800 are exactly
  // the allowed share of 0.5, so the limit itself still passes.
  EXPECT_TRUE(t.matchesGolden(dir / "nearly.png", {.channelTolerance = 8, .pixelTolerance = 0.5}));
  EXPECT_FALSE(t.matchesGolden(dir / "missing.png"));
  Image::blank(20, 20).writePng(dir / "small.png");
  GoldenResult small = t.matchesGolden(dir / "small.png");
  EXPECT_NE(small.message.find("size"), std::string::npos) << small.message;
}

}  // namespace
}  // namespace ui
