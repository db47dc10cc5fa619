// The editing view of a text block and its selection gestures: double taps by time and distance,
// the throttle on mouse drags, long presses for touch only, the caret under a click, a word under
// a double click, the handles (never crossing, never for keyboard selections), the right-click
// context menu, and golden images of a word selected by a double click in both appearances.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/menu/intents.h"
#include "app/tests/workspace/arena/para/para_view_fixture.h"
#include "app/theme/my_theme_manager.h"
#include "app/workspace/arena/para/para_editing_view.h"
#include "app/workspace/arena/para/para_selection_gestures.h"
#include "app/workspace/arena/para/para_selection_overlay.h"
#include "toolkit/services/logical_keys.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using K = ui::LogicalKeyboardKey;

// Feeds pointer events to the selection gestures at two levels. With showDetector() a bare gesture
// detector writes its callbacks into a log, so timing and distance rules can be read as a sequence
// of names; with showView() the full editing view sits over a block, and the tests look at the
// selection, the handles and the toolbar instead. Time moves through pump(), so the pauses between
// presses are part of what is tested. The golden image test builds its own tree, with drawn glyph
// boxes under the view.
class ParaEditingViewTest : public testing::ParaViewTest {
protected:
  // A bare gesture detector over a 300 by 100 box at the block's place, writing down what it reports.
  void showDetector() {
    auto note = [this](std::string what) { events.push_back(std::move(what)); };
    mount(ui::make<TextSelectionGestureDetector>(TextSelectionGestureDetectorProps{
        .onTapDown = [note](const ui::TapDownDetails&) { note("down"); },
        .onSingleTapUp = [note](const ui::TapUpDetails&) { note("single up"); },
        .onDoubleTapDown = [note](const ui::TapDownDetails&) { note("double down"); },
        .onSingleLongTapStart = [note](const ui::LongPressStartDetails&) { note("long start"); },
        .onSingleLongTapMoveUpdate = [note](const ui::LongPressMoveUpdateDetails&) { note("long move"); },
        .onSingleLongTapEnd = [note](const ui::LongPressEndDetails&) { note("long end"); },
        .onDragSelectionStart = [note](const ui::DragStartDetails&) { note("drag start"); },
        .onDragSelectionUpdate =
            [this](const ui::DragStartDetails& start, const ui::DragUpdateDetails& update) {
              // Besides the time and the positions, the number of moves made so far is stored. It
              // lets the drag test tell which pointer position was the newest when the update was
              // delivered.
              dragUpdates.push_back({tester.loop().now(), start.globalPosition, update.globalPosition, moves.size()});
            },
        .child = ui::SizedBox({.width = 300, .height = 100})}));
  }
  // The block in editing under its editing view, focused.
  void showView(const std::u16string& text, ui::TextSelection selection = ui::TextSelection::collapsed(0)) {
    editing(text);
    para->setSelection(selection);
    mount(ui::make<ParaEditingView>(ParaEditingViewProps{.para = para.get()}));
    para->focusNode().requestFocus();
    pump();
  }
  ParaEditingViewState& view() { return tester.state<ParaEditingViewState>(ui::find::byType<ParaEditingView>()); }
  ParaTextSelectionOverlay* overlay() { return state().selectionOverlay(); }
  // A missing overlay counts as no handles. When there is one, the handles have to be both shown
  // and visible.
  bool handlesShowing() { return overlay() && overlay()->handlesShown() && overlay()->handlesVisible(); }
  void click(ui::Offset at, ui::PointerDeviceKind kind = ui::PointerDeviceKind::mouse) {
    tester.down(at, kind);
    tester.up();
    pump();
  }
  // The window point of a selection end's handle.
  ui::Offset handlePoint(bool start) {
    // The endpoints are in the render object's own coordinates and are converted to window points
    // for the tester. The first belongs to the start handle and the last to the end handle.
    const ParaSelection s = render().selection();
    const std::vector<ParaSelectionPoint> points = render().getEndpointsForSelection(s, s.affinity);
    return render().localToGlobal((start ? points.front() : points.back()).point);
  }

  struct DragUpdate {
    ui::Duration at;
    ui::Offset start, position;
    std::size_t movesBefore;  // how many moves the pointer had made by then
  };
  std::vector<ui::Offset> moves;
  std::vector<std::string> events;
  std::vector<DragUpdate> dragUpdates;
};

TEST_F(ParaEditingViewTest, ASecondPressIsADoubleTapWithin300MsAnd100Pixels) {
  struct Case {
    const char* what;
    ui::Duration gap;
    double distance;
    bool doubleTap;
  };
  // Each case crosses at most one limit. The 350 ms case stays at 30 px, so only time can reject
  // it, and the 101 px case waits just 100 ms, so only distance can. A distance of exactly 100
  // still counts as a double tap.
  const Case cases[] = {
      {"250 ms and 30 px", 250ms, 30, true},
      {"350 ms", 350ms, 30, false},
      {"exactly 100 px", 100ms, 100, true},
      {"101 px", 100ms, 101, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    showDetector();
    events.clear();
    const ui::Offset first = kOrigin + ui::Offset{10, 50};
    click(first);
    pump(c.gap);
    click(first + ui::Offset{c.distance, 0});
    // The second press reports "down" either way. A double tap then gives "double down" in place
    // of the second "single up", so the two are never both reported for one press.
    const std::vector<std::string> expected =
        c.doubleTap ? std::vector<std::string>{"down", "single up", "down", "double down"}
                    : std::vector<std::string>{"down", "single up", "down", "single up"};
    EXPECT_EQ(events, expected);
    unmount();
    // A full second is well over the 300 ms limit, which keeps the last click of one case apart
    // from the first click of the next.
    pump(1s);
  }
}

TEST_F(ParaEditingViewTest, MouseDragUpdatesComeAtMostEvery50MsAndTheNewestOnRelease) {
  showDetector();
  const ui::Offset start = kOrigin + ui::Offset{10, 50};
  tester.down(start);
  for (int i = 1; i <= 23; ++i) {
    pump(10ms);
    const ui::Offset to = start + ui::Offset{5.0 * i, 0};
    // The move is recorded before it is sent, so an update delivered from inside moveTo() already
    // counts it. The 23 moves cover 230 ms and 115 px, long enough for several updates 50 ms
    // apart.
    moves.push_back(to);
    tester.moveTo(to);
  }
  const std::size_t beforeRelease = dragUpdates.size();
  tester.up();
  pump();
  ASSERT_THAT(events, ::testing::Contains("drag start"));
  ASSERT_GE(beforeRelease, 3u);
  ASSERT_EQ(dragUpdates.size(), beforeRelease + 1) << "the pending update goes out on release";
  for (std::size_t i = 0; i < dragUpdates.size(); ++i) {
    const DragUpdate& u = dragUpdates[i];
    EXPECT_EQ(u.start, start);
    // The last update is left out of the spacing check, because the release sends it at once
    // without waiting for the 50 ms to pass.
    if (i > 0 && i < beforeRelease) {
      EXPECT_GE(u.at - dragUpdates[i - 1].at, 50ms);
    }
    // Always the newest position at the time of delivery.
    ASSERT_GT(u.movesBefore, 0u);
    // After n moves the newest position has the index n - 1. The assertion above rules out n = 0,
    // where the unsigned subtraction would wrap around.
    EXPECT_EQ(u.position, moves[u.movesBefore - 1]) << "update " << i;
  }
  EXPECT_EQ(dragUpdates.back().position, moves.back());
}

TEST_F(ParaEditingViewTest, LongPressesAreForTouchOnly) {
  showDetector();
  const ui::Offset at = kOrigin + ui::Offset{10, 50};
  tester.down(at);
  pump(800ms);
  tester.up();
  pump();
  EXPECT_THAT(events, ::testing::Not(::testing::Contains(::testing::HasSubstr("long"))));
  events.clear();
  // The pause keeps the touch, which lands on the same point, from being taken as the second press
  // of a double tap.
  pump(1s);
  tester.down(at, ui::PointerDeviceKind::touch);
  pump(800ms);
  tester.up();
  pump();
  // A long press ends with "long end" and reports no "single up", and since the finger stays in
  // place there is no "long move" either.
  EXPECT_THAT(events, ::testing::ElementsAre("down", "long start", "long end"));
}

TEST_F(ParaEditingViewTest, AClickPutsTheCaretUnderThePointerAndADoubleClickSelectsAWord) {
  showView(u"hello world");
  click(glyphPoint(3));
  EXPECT_EQ(selection(), ui::TextSelection::collapsed(3));
  EXPECT_TRUE(state().hasInputConnection());
  // Without this pause the next click could pair with the first one. The two clicks that follow
  // are 100 ms apart on neighbouring glyphs, so they do pair, and the word around them spans 6 to
  // 11.
  pump(1s);
  click(glyphPoint(7));
  pump(100ms);
  click(glyphPoint(8));
  EXPECT_EQ(selection(), (ui::TextSelection{6, 11}));
  EXPECT_FALSE(view().showToolbarOnGesture()) << "a mouse shows no toolbar";
  EXPECT_FALSE(handlesShowing()) << "nor handles";
}

TEST_F(ParaEditingViewTest, AMouseDragSelects) {
  showView(u"hello world");
  tester.down(glyphPoint(1));
  for (int offset : {2, 4, 6, 8}) {
    tester.moveTo(glyphPoint(offset));
    pump(20ms);
  }
  // The moves take only 80 ms in all, so the throttle may still be holding back the one to offset
  // 8. The release delivers it, and the base stays at 1, where the button went down.
  tester.up();
  pump();
  EXPECT_EQ(selection(), (ui::TextSelection{1, 8}));
}

TEST_F(ParaEditingViewTest, HandlesShowForTouchSelectionsNeverCrossAndHideForKeyboardSelections) {
  showView(u"hello world");
  click(glyphPoint(7), ui::PointerDeviceKind::touch);
  pump(100ms);
  click(glyphPoint(7), ui::PointerDeviceKind::touch);
  pump();
  ASSERT_EQ(selection(), (ui::TextSelection{6, 11}));
  ASSERT_TRUE(view().showSelectionHandles());
  ASSERT_TRUE(handlesShowing());

  // The start handle dragged onto and past the end: the ends never meet.
  std::vector<ui::TextSelection> seen;
  // The listener collects every selection along the way, since a crossing in the middle of the
  // drag would not show in the final one.
  para->addListener(&seen, [this, &seen] { seen.push_back(selection()); });
  const ui::Offset from = handlePoint(true);
  tester.down(from, ui::PointerDeviceKind::touch);
  for (double dx = 10; dx <= 80; dx += 10) {
    tester.moveTo(from + ui::Offset{dx, 0});
    pump();
  }
  tester.up();
  pump();
  para->removeListener(&seen);
  ASSERT_FALSE(seen.empty()) << "the handle moved the selection";
  for (const ui::TextSelection& s : seen) EXPECT_LT(s.baseOffset, s.extentOffset) << s.baseOffset << ".." << s.extentOffset;
  EXPECT_EQ(selection().extentOffset, 11);
  // The start handle stops one position short of the end at 11, however far the finger goes on.
  EXPECT_EQ(selection().baseOffset, 10);

  // A selection from the keyboard hides them.
  tester.sendKey(K::arrowLeft, {.shift = true});
  pump();
  // Shift+Left moves the extent from 11 to 10, onto the base. The rule that the ends never meet
  // holds for the handles, not for the keyboard.
  EXPECT_EQ(selection(), (ui::TextSelection{10, 10}));
  EXPECT_FALSE(view().showSelectionHandles());
  EXPECT_FALSE(handlesShowing());
}

TEST_F(ParaEditingViewTest, ARightClickAsksForTheContextMenuAtTheClickWhateverTheSelection) {
  std::vector<ui::Json> menus;
  host->on("/PopupMenu", [&menus](const ui::Json& request) {
    menus.push_back(request);
    // An empty reply names no intent, so no command runs afterwards that could change the
    // selection checked below.
    return ui::Json::object();
  });
  for (ui::TextSelection before : {ui::TextSelection::collapsed(2), ui::TextSelection{1, 4}}) {
    SCOPED_TRACE(before.extentOffset);
    showView(u"hello world", before);
    menus.clear();
    const ui::Offset at = glyphPoint(8);
    tester.tapAt(at, ui::kSecondaryButton);
    pump();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0]["position"], ui::Json::array({at.dx, at.dy + 8}));
    EXPECT_EQ(selection(), before) << "the right click leaves the selection";
    unmount();
  }
}

TEST_F(ParaEditingViewTest, GoldenImagesOfAWordSelectedByADoubleClick) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    editing(u"hello world");
    auto theme = std::make_shared<const ThemeData>(dark ? MyThemeManager::dark() : MyThemeManager::light());
    // The engine's glyphs, drawn as boxes under the view.
    std::vector<ui::WidgetRef> glyphs{ui::PositionedFill(ui::DecoratedBox({.decoration = {.color = theme->colorScheme.background}}))};
    for (int i = 0; i < static_cast<int>(text().size()); ++i) {
      for (const ui::TextBox& box : para->getBoxesForRange(i, i + 1)) {
        // Each box shrinks by one on every side, so the borders of neighbouring glyphs stay apart
        // in the image.
        const ui::Rect r = box.toRect().deflate(1);
        glyphs.push_back(ui::Positioned({.left = kOrigin.dx + r.left, .top = kOrigin.dy + r.top, .width = r.width(),
                                         .height = r.height(),
                                         .child = ui::DecoratedBox({.decoration = {.border = ui::Border::all(ui::Color(0xFF999999u))}})}));
      }
    }
    // The view comes last in the stack and is therefore painted over the background and the glyph
    // boxes.
    glyphs.push_back(ui::Positioned({.left = kOrigin.dx, .top = kOrigin.dy,
                                     .child = ui::make<ParaEditingView>(ParaEditingViewProps{.para = para.get()})}));
    tester.setSurfaceSize({200, 90});
    tester.pumpWidget(ui::make<Theme>(theme, ui::Stack({.children = std::move(glyphs)})));
    para->focusNode().requestFocus();
    pump();
    click(glyphPoint(7));
    pump(100ms);
    click(glyphPoint(7));
    ASSERT_EQ(selection(), (ui::TextSelection{6, 11}));
    const ui::GoldenResult golden = tester.matchesGolden(
        std::string("app/tests/workspace/arena/para/goldens/para_editing_view_") + (dark ? "dark" : "light") + ".png");
    EXPECT_TRUE(golden) << golden.message;
    // The view works on a raw pointer to the paragraph, so the tree has to go before the paragraph
    // is released. The dark pass then starts from a new one.
    unmount();
    para.reset();
    editor.reset();
  }
}

}  // namespace
}  // namespace vellora
