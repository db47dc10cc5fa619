// The scene player in a window with the top band over real document tabs on the scripted engine:
// which files start a run, the steps it plays and logs, the targets found by position, page point,
// tool button and title-bar text, the eased synthetic pointer with its events, and the cursor.
#include "app/workspace/scene/store_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/base/logger.h"
#include "app/menu/intents.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/document.h"
#include "app/pdf/mode.h"
#include "app/pdf/viewport.h"
#include "app/base/json_ex.h"
#include "app/controls/container/ui_front_ends.h"
#include "app/controls/measure_size.h"
#include "app/pdf/content/content_text.h"
#include "app/pdf/para/para.h"
#include "app/pdf/pdf_page.h"
#include "app/pdf/processor.h"
#include "app/tests/pdf/para/para_fixture.h"
#include "app/tests/top_band/top_band_fixture.h"
#include "app/tests/workspace/export/page_pictures.h"
#include "app/workspace/arena/floatingbar/floatingbar.h"
#include "app/workspace/scene/fake_cursor.h"
#include "app/workspace/organizer/page_organizer.h"
#include "app/workspace/organizer/reorganize.h"
#include "app/workspace/workspace.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/navigator.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using testing::FakeEngine;

// Plays JSON scenes in a window of real tabs and checks what they log, ask of the engine and do
// with the pointer. Most tests write their steps with useScene before open(), since loading the
// document starts the run through the runScene hook, and then draw frames with frameUntilLogged
// until a mark or the closing "done" shows. Marks thus serve as meeting points at which a test
// looks at the state halfway through. An Event is one synthetic pointer event as ScenePointer's
// observer saw it, for checks of path and timing.
struct Event {
  ui::PointerChange change;
  ui::Offset position;
  int buttons;
  ui::Duration time;
};

class StoreSceneTest : public testing::TopBandTest {
protected:
  // The hook is what a loaded workspace calls to start its scene. The variable is cleared too, so
  // that one inherited from the environment cannot start a run.
  StoreSceneTest() {
    documentHooks.runScene = [](Workspace& workspace) { StoreScene::maybeRun(workspace); };
    unsetenv(StoreScene::kVariable);
  }
  // The variable belongs to the whole process and would otherwise carry the scene into the next
  // test.
  ~StoreSceneTest() override { unsetenv(StoreScene::kVariable); }

  // A scene file holding `text`, named by the variable.
  void useScene(const std::string& text) {
    const std::filesystem::path path = directory / "scene.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // variable names it.
    std::ofstream(path) << text;
    // setenv copies the value, so `path` may go out of scope; the 1 replaces a scene named earlier
    // in the same test.
    setenv(StoreScene::kVariable, path.c_str(), 1);
  }
  // A window with a document of three pages, loaded, and a second one behind it; the time of
  // the load is `loadedAt`.
  void open(std::size_t pageCount = 3) {
    savedTabs = documents({"/docs/a.pdf", "/docs/b.pdf"});
    start();
    // Set before the document loads, and so before any run can begin, to catch the very first
    // pointer event too.
    ScenePointer::current().observer = [this](const ui::PointerData& data) {
      events.push_back({data.change, {data.x, data.y}, data.buttons, data.timeStamp});
    };
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(pageCount)));
    pump();
    loadedAt = now();
    // A failing ASSERT leaves only open(), not the test that called it.
    ASSERT_TRUE(selectedWorkspace() && selectedWorkspace()->editorSucceeded());
  }
  // Time of the tester's loop, which the frames drive forward; waits of many seconds in a scene
  // cost frames and not real seconds.
  ui::Duration now() { return tester.loop().now(); }
  // The player's log lines from "[scene] " on.
  std::vector<std::string> sceneLines() {
    std::vector<std::string> lines;
    for (const std::string& line : Logger::recentLines()) {
      // The logger may put something before the tag, so each line is cut from the tag on and lines
      // without it are dropped.
      if (const auto at = line.find("[scene] "); at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
  }
  // Compares beginnings only, which lets callers leave out a message's end. A mark whose name
  // begins with another mark's name would satisfy the wait for the shorter one.
  bool logged(const std::string& line) {
    for (const std::string& each : sceneLines()) {
      if (each.starts_with(line)) return true;
    }
    return false;
  }
  // Frames `frame` apart until `line` is logged; the time it showed, none after `timeout`.
  std::optional<ui::Duration> frameUntilLogged(const std::string& line, ui::Duration timeout = 30s,
                                               ui::Duration frame = 16ms) {
    const ui::Duration end = now() + timeout;
    while (now() < end) {
      // Looks before it draws: a line that is already there returns the present time, not the time
      // it was written. The result can therefore be late by up to a frame.
      if (logged(line)) return now();
      pumpFrame(frame);
    }
    return std::nullopt;
  }
  std::vector<Event> eventsOf(ui::PointerChange change) {
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.change == change) out.push_back(e);
    }
    return out;
  }
  // Has no steps and is never run; it only gives access to target().
  StoreScene scene() { return StoreScene(selectedWorkspace(), ui::Json::array()); }

  // The engine behind text block 31 holding "Hi", on every page, with the fonts it offers.
  void scriptParagraph() {
    // The text is set before the engine is made to answer with it. Tests call this before open(),
    // so that the pages already find the block when they load.
    paragraph.setText(u"Hi");
    testing::answerAsParagraph(*engine, paragraph, 31);
    processor().init();
    pump();
  }
  // Lines after the first that starts with `from`.
  std::vector<std::string> linesAfter(const std::string& from) {
    // An empty result can mean either that nothing matched or that the match was the last line.
    const std::vector<std::string> lines = sceneLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].starts_with(from)) return {lines.begin() + std::ptrdiff_t(i) + 1, lines.end()};
    }
    return {};
  }
  // A failure's line without its stack.
  static std::string headOf(const std::string& line) { return line.substr(0, line.find('\n')); }

  // Everything the observer saw since open(), in order.
  std::vector<Event> events;
  ui::Duration loadedAt{0};
  testing::ScriptedParagraph paragraph;
};

TEST_F(StoreSceneTest, NoReadableSceneMeansNoRunAndOnlyAnUnreadableFileIsLogged) {
  // Unset, empty, not an object, no "steps", "steps" not an array: nothing at all.
  open();
  const std::vector<std::string> silent = {"", "[{\"op\": \"mark\"}]", "{\"stepz\": []}", "{\"steps\": {}}"};
  for (const std::string& text : silent) {
    // An empty entry stands for an empty variable, not for an empty file, which would be
    // undecodable and get a warning.
    if (text.empty()) {
      setenv(StoreScene::kVariable, "", 1);
    } else {
      useScene(text);
    }
    // The document loaded with no variable set, so the hook is called by hand for each scene.
    selectedWorkspace()->collaborators().runScene(*selectedWorkspace());
  }
  // Missing and undecodable files: one warning each, with the path.
  setenv(StoreScene::kVariable, (directory / "missing.json").c_str(), 1);
  selectedWorkspace()->collaborators().runScene(*selectedWorkspace());
  useScene("{\"steps\": [");
  selectedWorkspace()->collaborators().runScene(*selectedWorkspace());
  // 250 frames of 16 ms are 4 s, more than the 1.2 s before a start and the 1.5 s pause of a mark
  // together, so a run started by mistake would have shown itself.
  for (int i = 0; i < 250; ++i) pumpFrame(16ms);
  const std::vector<std::string> lines = sceneLines();
  // Two lines in all: the four silent texts add none, and each of the two bad files is reported
  // once.
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with("[scene] " + (directory / "missing.json").string() + ": ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("[scene] " + (directory / "scene.json").string() + ": ")) << lines[1];
  EXPECT_TRUE(events.empty());
}

TEST_F(StoreSceneTest, StepsThatAreNoObjectsAreSkippedAndAMarkPausesBeforeTheEnd) {
  // The number 1 is the step that is no object; the extra key "other" beside the steps must do no
  // harm.
  useScene(R"({"steps": [1, {"op": "mark", "name": "a"}], "other": true})");
  open();
  const std::optional<ui::Duration> marked = frameUntilLogged("[scene] mark a");
  ASSERT_TRUE(marked);
  // The run starts 1200 ms after the load.
  EXPECT_GE(*marked - loadedAt, 1200ms);
  EXPECT_LT(*marked - loadedAt, 1200ms + 100ms);
  EXPECT_FALSE(logged("[scene] done"));
  const std::optional<ui::Duration> done = frameUntilLogged("[scene] done");
  ASSERT_TRUE(done);
  // The mark's pause is 1500 ms unless its step names another. The margins allow for both log
  // lines being noticed only at a frame.
  EXPECT_GE(*done - *marked, 1500ms - 16ms);
  EXPECT_LE(*done - *marked, 1500ms + 32ms);
  // The skipped step leaves no line of its own, not even a warning.
  EXPECT_EQ(sceneLines(), (std::vector<std::string>{"[scene] mark a", "[scene] done"}));
}

TEST_F(StoreSceneTest, AFailingStepIsLoggedWithItsOpAndTheRunGoesOn) {
  useScene(R"({"steps": [{"op": "fly"}, {"op": "move", "to": {"l10n": "nowhere"}, "ms": 0},
                         {"op": "mark", "name": "b", "ms": 0}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  const std::vector<std::string> lines = sceneLines();
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  // A failure is logged as the op, then the message, then a line break and a stack, which is why
  // the newline is part of the expected start.
  EXPECT_TRUE(lines[0].starts_with("[scene] fly: op: fly\n")) << lines[0];
  // The target was tried 21 times, 100 ms apart, before the step gave up.
  EXPECT_TRUE(lines[1].starts_with("[scene] move: l10n: nowhere\n")) << lines[1];
  // The mark after both failures proves that a failing step does not end the run.
  EXPECT_EQ(lines[2], "[scene] mark b");
  // The move failed while looking for its target, so the pointer never appeared.
  EXPECT_TRUE(events.empty());
}

TEST_F(StoreSceneTest, TargetsArePositionsPagePointsToolButtonsAndTitleBarTexts) {
  open();
  // Fixes zoom, offset and margins of the view, so that points on a page map to known places in
  // the window.
  engine->emit(ui::Json::parse(R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 1, "x": 0, "y": 0,
                                   "extra": {"spaceLeft": 0, "spaceTop": 0}})"));
  settle();
  StoreScene player = scene();
  // dx and dy are added after the position is found: 100 + 10 gives 110, and a missing dy counts
  // as 0.
  EXPECT_EQ(player.target(ui::Json::parse(R"({"global": [100, 50], "dx": 10})")), ui::Offset(110, 50));
  // A "global" that is no pair of numbers falls back to the origin and does not fail; only dy
  // remains.
  EXPECT_EQ(player.target(ui::Json::parse(R"({"global": "x", "dy": -5})")), ui::Offset(0, -5));

  // A page point: PDF points are 4/3 of the module's page units, on the page given.
  PDFViewport& viewport = *selectedWorkspace()->editor().viewport();
  const auto& pages = selectedWorkspace()->editor().document().pages();
  // 72 points times 4/3 are 96 page units, both across and down.
  EXPECT_EQ(player.target(ui::Json::parse(R"({"page": 1, "pt": [72, 72]})")),
            viewport.pageToGlobal({96, 96}, *pages[1]));
  // Shows that the page number matters: if both pages mapped to the same place, the check above
  // could not tell them apart.
  EXPECT_NE(viewport.pageToGlobal({96, 96}, *pages[1]), viewport.pageToGlobal({96, 96}, *pages[0]));
  // A fractional page number is cut down, 1.9 to page 1, and a missing "pt" means the page's top
  // left corner.
  EXPECT_EQ(player.target(ui::Json::parse(R"({"page": 1.9})")), viewport.pageToGlobal({0, 0}, *pages[1]));

  // The title bar's mode text; the tool's button once the annotation bar shows.
  EXPECT_EQ(player.target(ui::Json::parse(R"({"mode": "annotation"})")),
            tester.getCenter(ui::find::text("Annotate")));
  EXPECT_EQ(player.target(ui::Json::parse(R"({"mode": "content"})")), tester.getCenter(ui::find::text("Edit")));
  // The l10n name is looked up as the text that it shows in the window, "Tools", and that text's
  // centre is the target.
  EXPECT_EQ(player.target(ui::Json::parse(R"({"l10n": "tools", "dx": 1})")),
            tester.getCenter(ui::find::text("Tools")) + ui::Offset(1, 0));
  // A tool's button exists only while its bar is shown, so the mode is switched on before the tool
  // is asked for.
  selectedWorkspace()->toggleModeWithIntent(AnnotateHighlightIntent());
  settle();
  const ui::Rect button = tester.getRect(ui::find::byKey(ui::ValueKey(std::string("dropdown/ANNOTATION_") +
                                                                        AnnotationTypes::highlight().label)));
  // The point lies 16 pixels in from the left edge and not at the centre, which keeps a click off
  // the drop-down arrow at the right end.
  EXPECT_EQ(player.target(ui::Json::parse(R"({"tool": "Highlight"})")),
            ui::Offset(button.left + 16, button.center().dy));

  // What no target names fails with the target.
  const std::vector<std::pair<const char*, std::string>> failures = {
      {R"(3)", "target: 3"},
      {R"({"dx": 4})", "target: {\"dx\":4}"},
      {R"({"page": 3})", "page: 3"},
      {R"({"l10n": "x"})", "l10n: x"},
      {R"({"tool": "Squiggly"})", "模式栏上没有 ANNOTATION_UN-SUPPORTED"},
      {R"({"thumbnail": 0})", "页面编辑器里没有第 0 个缩略图"},
  };
  // target() is called here outside a run and has to throw SceneError with the exact message. The
  // document has pages 0 to 2, so page 3 is the first that does not exist.
  for (const auto& [target, message] : failures) {
    try {
      player.target(ui::Json::parse(target));
      ADD_FAILURE() << target << " was found";
    } catch (const SceneError& error) {
      EXPECT_EQ(error.message(), message) << target;
    }
  }
}

TEST_F(StoreSceneTest, AMoveIsEasedOver600MsAndHoversFromAPointerAddedOnward) {
  useScene(R"({"steps": [{"op": "cursor", "at": {"global": [20, 300]}},
                         {"op": "move", "to": {"global": [620, 400]}, "ms": 600}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  // Guards the iterators below, which cut two events off the front and one off the back.
  ASSERT_GE(events.size(), 3u);
  // The window's first synthetic event adds the pointer where it first shows.
  EXPECT_EQ(events[0].change, ui::PointerChange::add);
  EXPECT_EQ(events[0].position, ui::Offset(20, 300));
  // The cursor, raised again at the end of the move, hovers there once more.
  EXPECT_EQ(events.back().change, ui::PointerChange::hover);
  EXPECT_EQ(events.back().position, ui::Offset(620, 400));
  // The first two events put the cursor in its place and the last one repeats the end point; what
  // remains are the steps of the move.
  std::vector<Event> moves(events.begin() + 2, events.end() - 1);
  for (const Event& e : moves) {
    EXPECT_EQ(e.change, ui::PointerChange::hover);
    EXPECT_EQ(e.buttons, 0);
  }
  // 16 ms apart; the target is reached in the step on which 600 ms have passed, not before.
  ASSERT_EQ(moves.size(), 38u);
  // The first step is logged one kStep after the move began, so the beginning is taken from it.
  const ui::Duration begin = moves.front().time - ScenePointer::kStep;
  // The last gap is left out because it is shorter: 37 steps reach 592 ms, and the 38th comes 8 ms
  // later at 600.
  for (std::size_t i = 1; i + 1 < moves.size(); ++i) EXPECT_EQ(moves[i].time - moves[i - 1].time, ScenePointer::kStep);
  EXPECT_EQ(moves.back().position, ui::Offset(620, 400));
  EXPECT_EQ(moves.back().time - begin, 600ms);
  // The step before the last must still be short of the target, so the arrival is neither early
  // nor repeated.
  EXPECT_NE(moves[moves.size() - 2].position, ui::Offset(620, 400));
  // Eased in and out: slow at both ends, fast in the middle.
  const double first = (moves[0].position - ui::Offset(20, 300)).distance();
  // Measures the step in the middle of the move, which has to be over five times as long as the
  // first and the last.
  const double middle = (moves[moves.size() / 2].position - moves[moves.size() / 2 - 1].position).distance();
  const double last = (moves.back().position - moves[moves.size() - 2].position).distance();
  EXPECT_LT(first, middle / 5);
  EXPECT_LT(last, middle / 5);
}

TEST_F(StoreSceneTest, ADragPressesAtTheFirstPointMovesAlongTheSecondAndReleasesAtTheThird) {
  // Both legs are 200 long. The hold of 50 ms belongs between the press and the first move.
  useScene(R"({"steps": [{"op": "drag", "path": [{"global": [100, 300]}, {"global": [300, 300]},
                                                 {"global": [300, 500]}], "ms": 400, "hold": 50}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  const std::vector<Event> downs = eventsOf(ui::PointerChange::down);
  const std::vector<Event> ups = eventsOf(ui::PointerChange::up);
  const std::vector<Event> moves = eventsOf(ui::PointerChange::move);
  ASSERT_EQ(downs.size(), 1u);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(downs[0].position, ui::Offset(100, 300));
  EXPECT_EQ(downs[0].buttons, ui::kPrimaryButton);
  // Released at the end of the path, not where the pointer was pressed.
  EXPECT_EQ(ups[0].position, ui::Offset(300, 500));
  // The approach: hovers from the start to the first point in 250 ms.
  const std::vector<Event> hovers = eventsOf(ui::PointerChange::hover);
  EXPECT_EQ(hovers.back().position, ui::Offset(100, 300));
  // (The second step of the approach is 32 ms in.)
  ASSERT_GE(hovers.size(), 2u);
  // The whole approach takes 250 ms and two steps of 16 ms have passed at hovers[1], so 218 ms
  // remain until the press.
  EXPECT_EQ(downs[0].time - hovers[1].time, 250ms - 2 * ScenePointer::kStep);
  // Held 50 ms, then every move lies on the path, through the corner, in order.
  EXPECT_GE(moves.front().time - downs[0].time, 50ms);
  // Turns true at the first move beyond the corner. From then on a move on the first leg would
  // mean that the pointer went back.
  bool pastCorner = false;
  for (const Event& e : moves) {
    EXPECT_EQ(e.buttons, ui::kPrimaryButton);
    const bool onFirst = e.position.dy == 300 && e.position.dx >= 100 && e.position.dx <= 300;
    const bool onSecond = e.position.dx == 300 && e.position.dy >= 300 && e.position.dy <= 500;
    EXPECT_TRUE(onFirst || onSecond) << e.position.dx << "," << e.position.dy;
    // The corner itself lies on both legs, so only a dy above 300 counts as past it.
    if (onSecond && e.position.dy > 300) pastCorner = true;
    if (pastCorner) {
      EXPECT_TRUE(onSecond);
    }
  }
  // Without this the order check could pass on a drag that never reached the second leg.
  EXPECT_TRUE(pastCorner);
  EXPECT_EQ(moves.back().position, ui::Offset(300, 500));
  // The pointer rests at least 60 ms at the end before it is released.
  EXPECT_GE(ups[0].time - moves.back().time, 60ms);
  EXPECT_EQ(ScenePointer::current().presses(), 1);
  EXPECT_FALSE(ScenePointer::current().pressed());
}

TEST_F(StoreSceneTest, PathsAreWalkedByDistance) {
  // The repeated point makes a leg of length zero, which must neither add to the length nor be
  // divided by.
  const std::vector<ui::Offset> path = {{0, 0}, {10, 0}, {10, 0}, {10, 20}};
  EXPECT_EQ(pathLength(path), 30);
  const std::vector<std::pair<double, ui::Offset>> cases = {
      {0, {0, 0}}, {5, {5, 0}}, {10, {10, 0}}, {15, {10, 5}}, {30, {10, 20}}, {45, {10, 20}}, {-3, {0, 0}}};
  // Distance 15 uses up the first leg's 10 and goes 5 down the last one, to (10, 5). Distances off
  // either end stay at that end: 45 gives the last point and -3 the first.
  for (const auto& [distance, expected] : cases) EXPECT_EQ(pointAlongPath(path, distance), expected) << distance;
  EXPECT_EQ(pointAlongPath({{4, 4}}, 3), ui::Offset(4, 4));
  // A path that has points but no length at all still has to give its point.
  EXPECT_EQ(pointAlongPath({{4, 4}, {4, 4}}, 0), ui::Offset(4, 4));
}

TEST_F(StoreSceneTest, TheSceneClicksTheTitleBarsAnnotateAndTheHighlightToolThroughHitTesting) {
  // The Highlight button is not there until the first click has opened the annotation bar, so the
  // steps depend on their order and on the search for a target being repeated.
  useScene(R"({"steps": [{"op": "cursor", "at": {"global": [400, 400]}},
                         {"op": "move", "to": {"mode": "annotation"}, "ms": 300}, {"op": "click"},
                         {"op": "move", "to": {"tool": "Highlight"}, "ms": 300}, {"op": "click"},
                         {"op": "click", "visual": true}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  settle();
  // No other line means that no step failed on the way.
  EXPECT_EQ(sceneLines(), std::vector<std::string>{"[scene] done"});
  Editor& editor = selectedWorkspace()->editor();
  // Only clicks that really reached the widgets can have changed the mode and the tool; the scene
  // has no "mode" step here.
  EXPECT_EQ(editor.mode().label(), ModeLabel::annotation);
  EXPECT_EQ(editor.mode().activeType(), &AnnotationTypes::highlight());
  // Two real clicks and a visual one: three rings, two presses.
  EXPECT_EQ(ScenePointer::current().rings().size(), 3u);
  // The visual click draws its ring but must send no press, or it would toggle the tool just
  // chosen.
  EXPECT_EQ(eventsOf(ui::PointerChange::down).size(), 2u);
}

TEST_F(StoreSceneTest, TheCursorDrawsAnArrowAndARingThatGrowsAndFadesOver420Ms) {
  ASSERT_FALSE(ringLook(-1ms));
  // The look is optional, so the value is taken only at ages at which a ring exists.
  const RingLook born = *ringLook(0ms);
  EXPECT_DOUBLE_EQ(born.radius, 7);
  EXPECT_EQ(born.color, ui::Color::fromRGBO(0x2F, 0x6B, 0xFF, 0.38));
  const RingLook half = *ringLook(210ms);
  // Half of the growth from 7 to 24 would be 15.5; the radius must already be beyond that.
  EXPECT_GT(half.radius, 7 + 17 * 0.5);  // eased out: more than half grown at half its life
  EXPECT_LT(half.radius, 24);
  // The opacity fades evenly, unlike the radius: 0.38 at birth and 0.19 at half the life.
  EXPECT_EQ(half.color, ui::Color::fromRGBO(0x2F, 0x6B, 0xFF, 0.19));
  // The last moment, 420 ms, still has a look, at full size and fully transparent; one millisecond
  // later there is none.
  const RingLook end = *ringLook(420ms);
  EXPECT_DOUBLE_EQ(end.radius, 24);
  EXPECT_EQ(end.color.alpha(), 0);
  EXPECT_FALSE(ringLook(421ms));

  // The long mark keeps the run going, so the cursor is still on the window when the picture is
  // taken.
  useScene(R"({"steps": [{"op": "cursor", "at": {"global": [300, 400]}}, {"op": "click", "visual": true},
                         {"op": "mark", "name": "shown", "ms": 5000}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] mark shown"));
  // One more frame, so that what is drawn includes the ring just made.
  pumpFrame(16ms);
  const ui::Image shot = tester.renderImage();
  // Black inside the arrow, white on its outline, and the ring's blue beside it.
  EXPECT_EQ(shot.pixel(300 + 3, 400 + 12), ui::Colors::black);
  // Only the colour counts here, so the alpha is set to full before comparing.
  EXPECT_EQ(shot.pixel(300, 400 - 1).withAlpha(255), ui::Colors::white);
  // Ten pixels to the left of the tip lies outside the arrow but inside the ring, whose radius
  // starts at 7 and grows. The test asks for a blue tint and not an exact colour, since the ring
  // is translucent.
  const ui::Color ring = shot.pixel(300 - 10, 400);
  EXPECT_GT(ring.blue(), ring.red() + 20);
  EXPECT_TRUE(ScenePointer::current().cursorShown());
}

TEST_F(StoreSceneTest, ATabClosedDuringARunEndsItWithALogLine) {
  useScene(R"({"steps": [{"op": "wait", "ms": 500}, {"op": "mark", "name": "late"}]})");
  open();
  // 90 frames are 1440 ms. The run starts at 1200, so the tab closes some 240 ms into the wait of
  // 500.
  for (int i = 0; i < 90; ++i) pumpFrame(16ms);  // into the wait
  ui::unawaited(tabs->closeTab(tabs->selectedOrNull()));
  ASSERT_TRUE(frameUntilLogged("[scene] the tab closed; the run ends"));
  // 3.2 s more, enough for the rest of the wait, the mark and its pause, had the run gone on.
  for (int i = 0; i < 200; ++i) pumpFrame(16ms);
  EXPECT_FALSE(logged("[scene] mark late"));
  EXPECT_FALSE(logged("[scene] done"));
}

TEST_F(StoreSceneTest, ToolsMenuAndOrganizerCommandsAndKeysAreNamedByTheirTables) {
  // The first step is the only one meant to work. Those after its mark each fail in a different
  // lookup, and the mark separates the two groups.
  useScene(R"({"steps": [{"op": "mode", "tool": "highlight"}, {"op": "mark", "name": "toggled", "ms": 0},
                         {"op": "mode", "tool": "eraser"}, {"op": "menuIntent", "name": "zoom"},
                         {"op": "organizerIntent", "name": "spin"}, {"op": "organizerIntent", "name": "done"},
                         {"op": "key", "down": "alt"}, {"op": "key", "up": 3}, {"op": "goPage", "index": 3},
                         {"op": "exportImages", "pages": [0]}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] mark toggled"));
  // Read at the mark, before the unknown tool is tried, so the later comparison has something to
  // hold on to.
  EXPECT_EQ(selectedWorkspace()->editor().mode().activeType(), &AnnotationTypes::highlight());
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  std::vector<std::string> failures;
  // The stacks are cut off, since they would differ from one build to the next.
  for (const std::string& line : linesAfter("[scene] mark toggled")) failures.push_back(headOf(line));
  // An unknown organizer command is refused by its name even though the organizer is closed;
  // "done" is known and gets as far as finding no organizer open. "alt" is no key name of the
  // scene's, and a key given as a number fails in the same way.
  EXPECT_EQ(failures, (std::vector<std::string>{
                          "[scene] mode: tool: eraser",
                          "[scene] menuIntent: menuIntent: zoom",
                          "[scene] organizerIntent: organizer: spin",
                          "[scene] organizerIntent: 页面编辑器没开",
                          "[scene] key: key: {\"op\":\"key\",\"down\":\"alt\"}",
                          "[scene] key: key: {\"op\":\"key\",\"up\":3}",
                          "[scene] goPage: page: 3",
                          "[scene] exportImages: exportImages: dir",
                          "[scene] done",
                      }));
  // An unknown tool leaves the mode as it was.
  EXPECT_EQ(selectedWorkspace()->editor().mode().activeType(), &AnnotationTypes::highlight());
}

TEST_F(StoreSceneTest, ModifierKeysStayHeldUntilTheirUpStep) {
  // The scene's command key is Ctrl here and its control key Alt.
  useScene(R"({"steps": [{"op": "key", "down": "shift"}, {"op": "key", "down": "meta"},
                         {"op": "key", "down": "control"}, {"op": "mark", "name": "held", "ms": 300},
                         {"op": "key", "up": "meta"}, {"op": "mark", "name": "one up", "ms": 300},
                         {"op": "key", "up": "shift"}, {"op": "key", "up": "control"}]})");
  open();
  ui::HardwareKeyboard& keyboard = ui::HardwareKeyboard::of();
  ASSERT_TRUE(frameUntilLogged("[scene] mark held"));
  // All three are down at once, though each was pressed by a step of its own.
  EXPECT_TRUE(keyboard.isShiftPressed());
  EXPECT_TRUE(keyboard.isControlPressed());
  EXPECT_TRUE(keyboard.isAltPressed());
  // The scene's "meta" must not reach the keyboard as the Meta key itself.
  EXPECT_FALSE(keyboard.isMetaPressed());
  ASSERT_TRUE(frameUntilLogged("[scene] mark one up"));
  // Only the key named by the "up" step is let go; shift stays held across it.
  EXPECT_FALSE(keyboard.isControlPressed());
  EXPECT_TRUE(keyboard.isShiftPressed());
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  // No key is left in the pressed set, so later input would not be read as a shortcut.
  EXPECT_TRUE(keyboard.physicalKeysPressed().empty());
}

TEST_F(StoreSceneTest, PopClosesTheDialogOnTopAndWithNoneLeavesTheDocumentsRoute) {
  useScene(R"({"steps": [{"op": "wait", "ms": 200}, {"op": "pop", "ms": 300},
                         {"op": "mark", "name": "popped", "ms": 0}, {"op": "pop", "ms": 0}]})");
  open();
  // The number of routes with no dialog open. Both pops are measured against it, as the second
  // must not take away the document's own route.
  const std::size_t routes = win().navigator().history().size();
  // The test opens the alert, not the scene, and does so before the run's start, so the first pop
  // finds it on top.
  ui::Future<std::string> answer = selectedWorkspace()->alert({.id = "scene_alert", .title = "Title", .message = "Body"});
  settle();
  ASSERT_EQ(win().navigator().history().size(), routes + 1);
  ASSERT_TRUE(frameUntilLogged("[scene] mark popped"));
  // Popping the alert also completes its future, so code waiting for an answer is not left
  // hanging.
  EXPECT_TRUE(answer.isCompleted());
  EXPECT_EQ(win().navigator().history().size(), routes);
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  // With nothing to close, the step only logs; the line has no stack because this is no failure.
  EXPECT_EQ(linesAfter("[scene] mark popped"),
            (std::vector<std::string>{"[scene] pop: no dialog is open", "[scene] done"}));
  EXPECT_EQ(win().navigator().history().size(), routes);
}

TEST_F(StoreSceneTest, WaitFileEndsWhenTheFileShowsAndGivesUpAfterAbout30sWithoutFailing) {
  const std::filesystem::path later = directory / "later.pdf";
  // The raw string is broken off to put the path in, as the folder differs from run to run.
  useScene(R"({"steps": [{"op": "waitFile", "path": ")" + later.string() + R"("},
                         {"op": "mark", "name": "found", "ms": 0},
                         {"op": "waitFile", "path": ")" + (directory / "never.pdf").string() + R"("}]})");
  open();
  // 2400 ms, half of it before the run's start, so about 1.2 s of waiting without a file.
  for (int i = 0; i < 150; ++i) pumpFrame(16ms);  // into the first wait
  EXPECT_FALSE(logged("[scene] mark found"));
  std::ofstream(later) << "x";
  const ui::Duration created = now();
  const std::optional<ui::Duration> found = frameUntilLogged("[scene] mark found");
  ASSERT_TRUE(found);
  // The file must be noticed within 100 ms, which limits how far apart the looks at the disk may
  // be.
  EXPECT_LE(*found - created, 100ms);
  std::optional<ui::Duration> done;
  // Uses coarser frames for the long wait and stops at 40 s, beyond the 30 s that the step may
  // take.
  for (const ui::Duration end = now() + 40s; !done && now() < end; pumpFrame(50ms)) {
    if (logged("[scene] done")) done = now();
  }
  ASSERT_TRUE(done);
  // The mark does not pause, so the second wait begins at once and the time counts from `found`.
  EXPECT_GE(*done - *found, 30s);
  EXPECT_LE(*done - *found, 31s);
  // Giving up leaves no line, so a scene cannot tell from the log that the file never came.
  EXPECT_EQ(linesAfter("[scene] mark found"), std::vector<std::string>{"[scene] done"});
}

TEST_F(StoreSceneTest, SaveWaitsForTheSaveUnlessToldNotTo) {
  engine->answer("/Document.Save", ui::Json::object());
  useScene(R"({"steps": [{"op": "save"}, {"op": "mark", "name": "clean", "ms": 300},
                         {"op": "save"}, {"op": "mark", "name": "saved", "ms": 300},
                         {"op": "save", "noWait": true}, {"op": "mark", "name": "after", "ms": 0}]})");
  open();
  const ui::Json changed = ui::Json::object({{"_name", "/Document.OnDirtyChanged"}, {"dirty", true}});
  ASSERT_TRUE(frameUntilLogged("[scene] mark clean"));
  // Sent during the pause of the "clean" mark, so the document is already modified when the second
  // save step runs.
  engine->emit(changed);
  ASSERT_TRUE(frameUntilLogged("[scene] mark saved"));
  engine->emit(changed);
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  // 320 ms more, for the save that nobody waited for to end and write its line.
  for (int i = 0; i < 20; ++i) pumpFrame(16ms);
  const std::vector<std::string> lines = sceneLines();
  // Four lines are read by their index below; with fewer the test has to stop here.
  ASSERT_GE(lines.size(), 4u);
  // Nothing to save is no save.
  EXPECT_EQ(lines[0], "[scene] save: false");
  EXPECT_EQ(lines[1], "[scene] mark clean");
  EXPECT_EQ(lines[2], "[scene] save: true");
  EXPECT_EQ(lines[3], "[scene] mark saved");
  // The last save is still on its way when the next step runs; it logs when it ends.
  std::vector<std::string> rest(lines.begin() + 4, lines.end());
  // The order of the last three lines depends on when the engine's answer arrives, so they are
  // compared sorted.
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"[scene] done", "[scene] mark after", "[scene] save: true"}));
  // Three save steps but two requests: the first found nothing changed and never reached the
  // engine.
  EXPECT_EQ(engine->requests("/Document.Save").size(), 2u);
}

TEST_F(StoreSceneTest, AStepTheEngineNeverAnswersFailsAfterItsDeadlineAndEndsTheRun) {
  // Nothing answers "/Document.Save". The long wait before it is the step's own time, no hang.
  useScene(R"({"steps": [{"op": "wait", "ms": 130000}, {"op": "mark", "name": "dirty", "ms": 300}, {"op": "save"},
                         {"op": "mark", "name": "late", "ms": 0}]})");
  open();
  // The wait of 130 s is longer than the step deadline, so getting past it shows that a step's own
  // time is not counted against it. Frames of 250 ms keep their number down.
  ASSERT_TRUE(frameUntilLogged("[scene] mark dirty", 140s, 250ms));
  engine->emit(ui::Json::object({{"_name", "/Document.OnDirtyChanged"}, {"dirty", true}}));
  ASSERT_TRUE(frameUntilLogged("[scene] mark dirty"));
  // The save step begins only after the mark's pause of 300 ms.
  const ui::Duration saving = now() + 300ms;
  // The search ends at 130 s, a little more than the 120 s deadline, so a missing deadline fails
  // the test and does not hang it.
  const std::optional<ui::Duration> failed = frameUntilLogged("[scene] save: ", 130s, 100ms);
  ASSERT_TRUE(failed) << ::testing::PrintToString(sceneLines());
  EXPECT_GE(*failed - saving, StoreScene::kStepDeadline);
  EXPECT_LE(*failed - saving, StoreScene::kStepDeadline + 1s);
  // The request is not repeated while the answer is missing.
  EXPECT_EQ(engine->requests("/Document.Save").size(), 1u);
  // Two more seconds, in which the "late" mark would appear if the run had gone on.
  for (int i = 0; i < 20; ++i) pumpFrame(100ms);
  const std::vector<std::string> lines = linesAfter("[scene] mark dirty");
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(headOf(lines[0]), "[scene] save: no answer within 120 s");
  // Unlike other failures this one stops the run, and the line says so in place of "done".
  EXPECT_EQ(lines[1], "[scene] a step got no answer; the run ends");
}

TEST_F(StoreSceneTest, EditTextSelectsAllAndTypeSpreadsItsTimeOverGraphemesIntoTheParagraphEditedAtAPoint) {
  scriptParagraph();
  // A thumbs-up with a skin tone is one character of four code units.
  useScene(R"({"steps": [{"op": "editText"}, {"op": "mark", "name": "all", "ms": 200},
                         {"op": "editPara", "at": {"pt": [90, 160]}}, {"op": "mark", "name": "editing", "ms": 200},
                         {"op": "type", "text": "a👍🏽b", "ms": 1000}, {"op": "type", "text": ""}]})");
  open();
  // The tall block near the top is opened with all its text selected.
  ASSERT_TRUE(frameUntilLogged("[scene] mark all"));
  Editor& editor = selectedWorkspace()->editor();
  EXPECT_TRUE(editor.mode().isContent());
  // at(0) throws if the page has no block, and the cast gives null for a block of another kind,
  // which the next line catches.
  auto* block = dynamic_cast<ContentText*>(editor.document().pages()[0]->contentBucket->elementsNow().at(0));
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(editor.editingElement().value());
  EXPECT_EQ(editor.selectedElement(), block);
  // "Hi" has two code units, so the range 0 to 2 is the whole text.
  EXPECT_EQ(block->para().value().selection, (ui::TextSelection{0, 2}));
  // Edited at a point, the caret is at the end.
  ASSERT_TRUE(frameUntilLogged("[scene] mark editing"));
  EXPECT_TRUE(editor.editingElement().value());
  EXPECT_EQ(block->para().value().selection, ui::TextSelection::collapsed(2));
  // Each character goes in at the caret as one input-method edit; the time is split three ways.
  std::vector<std::pair<ui::Duration, std::u16string>> texts;
  // Samples every 8 ms and keeps the first time each new text is seen, so every edit becomes one
  // entry however many frames show it.
  for (const ui::Duration end = now() + 3s; now() < end && !logged("[scene] done"); pumpFrame(8ms)) {
    const std::u16string& text = block->para().value().text;
    if (texts.empty() || texts.back().second != text) texts.push_back({now(), text});
  }
  std::vector<std::string> shown;
  for (const auto& [time, text] : texts) shown.push_back(ui::toUtf8(text));
  // The text before typing and one entry for each of the three characters. An emoji inserted in
  // pieces would add entries.
  ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(shown) << ::testing::PrintToString(sceneLines());
  EXPECT_EQ(texts[1].second, u"Hia");
  EXPECT_EQ(texts[2].second, u"Hia\U0001F44D\U0001F3FD");
  EXPECT_EQ(texts[3].second, u"Hia\U0001F44D\U0001F3FDb");
  // Starts at the third entry, because the time from the first sample to the first character is no
  // typing interval.
  for (std::size_t i = 2; i < texts.size(); ++i) {
    const auto apart = std::chrono::duration_cast<std::chrono::milliseconds>(texts[i].first - texts[i - 1].first);
    // 1000 ms over three characters are about 333 ms each; the 8 ms allowed are one sampling
    // frame.
    EXPECT_NEAR(double(apart.count()), 333, 8) << i;
  }
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  const std::vector<std::string> lines = linesAfter("[scene] mark editing");
  // The empty text fails as a step of its own, and the run still reaches its end.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(headOf(lines[0]), "[scene] type: type: nothing to type");
}

TEST_F(StoreSceneTest, CharactersTypedFasterThanTheEngineLaysThemOutStayInOrder) {
  // The paragraph holds its caret until the engine has laid each character out.
  scriptParagraph();
  // With "ms" at 0 the three characters follow one another without a pause, faster than the
  // replies come.
  useScene(R"({"steps": [{"op": "editPara", "at": [90, 160]}, {"op": "type", "text": "xyz", "ms": 0}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  settle();
  auto* block = dynamic_cast<ContentText*>(selectedWorkspace()->editor().document().pages()[0]->contentBucket->elementsNow().at(0));
  ASSERT_NE(block, nullptr);
  // A character inserted at an outdated caret would land among the others and change this order.
  EXPECT_EQ(ui::toUtf8(block->para().value().text), "Hixyz");
  // The caret ends behind all the text: two code units there before and three typed.
  EXPECT_EQ(block->para().value().selection, ui::TextSelection::collapsed(5));
}

TEST_F(StoreSceneTest, AShiftHeldThroughKeyStepsExtendsTheOrganizersSelectionByATap) {
  useScene(R"({"steps": [{"op": "organizer"}, {"op": "tapThumbnail", "index": 0}, {"op": "key", "down": "shift"},
                         {"op": "tapThumbnail", "index": 2}, {"op": "key", "up": "shift"},
                         {"op": "mark", "name": "picked", "ms": 300}, {"op": "tapThumbnail", "index": 7},
                         {"op": "organizerIntent", "name": "done"}]})");
  // The final "done" step needs an answer, or the organizer would never be left.
  engine->answer("/Document.ReorganizePages", ui::Json::object());
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] mark picked"));
  // Finds elements that meet the first condition inside an element that meets the second, which
  // leaves out grids elsewhere in the window.
  const std::vector<ui::Element*> theatres = StoreScene::find(
      [](const ui::Element& e) { return dynamic_cast<const TheatreWidget*>(&e.widget()) != nullptr; },
      [](const ui::Element& e) { return dynamic_cast<const PageOrganizer*>(&e.widget()) != nullptr; });
  ASSERT_EQ(theatres.size(), 1u);
  auto* controller = static_cast<const TheatreWidget&>(theatres[0]->widget()).props.controller;
  auto& grid = dynamic_cast<UICollectionViewController<PageItemRef>&>(*controller);
  std::vector<int> selected;
  for (const PageItemRef& item : grid.selectedItems()) selected.push_back(item->index);
  // The grid may list its selection in another order than the pages, so it is sorted first.
  std::sort(selected.begin(), selected.end());
  // Page 1 was never tapped; it is selected because the shift held by the key step made the second
  // tap extend the range from 0 to 2.
  EXPECT_EQ(selected, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(ui::HardwareKeyboard::of().isShiftPressed());
  // A missing thumbnail is searched for 5 s; "done" at the organizer's toolbar leaves it.
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  const std::vector<std::string> lines = linesAfter("[scene] mark picked");
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(headOf(lines[0]), "[scene] tapThumbnail: 页面编辑器里没有第 7 个缩略图");
  // The missing thumbnail did not stop the "done" step after it, which sent its one request.
  EXPECT_EQ(engine->requests("/Document.ReorganizePages").size(), 1u);
  EXPECT_FALSE(selectedWorkspace()->isEditingPages());
}

// Adds an engine that starts with no annotations and accepts every insert. It returns the
// properties it was sent with a fresh id, so that the new element can be told from the others.
class StoreSceneAnnotateTest : public StoreSceneTest {
protected:
  StoreSceneAnnotateTest() {
    engine->answer("/Load", ui::Json::object({{"data", ui::Json::array()}}));
    engine->answerWith("/Insert", [this](const ui::Json& request) {
      // Works on a copy because the request is constant.
      ui::Json props = request["props"];
      props.set("id", nextId++);
      return ui::Json::object({{"data", ui::Json::object({{"props", props}})}});
    });
  }
  // Counts on from one insert to the next, so no two elements share an id.
  std::int64_t nextId = 100;
};

TEST_F(StoreSceneAnnotateTest, TheHighlightToolAHighlightMadeWithItsRectangleAndThenSelected) {
  useScene(R"({"steps": [{"op": "mode", "tool": "highlight"},
                         {"op": "annotate", "type": "Highlight", "rect": [100, 100, 300, 130]},
                         {"op": "select"}, {"op": "pages"}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  Editor& editor = selectedWorkspace()->editor();
  EXPECT_EQ(editor.mode().activeType(), &AnnotationTypes::highlight());
  const std::vector<ui::Json> inserts = engine->requests("/Insert");
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(inserts[0]["props"]["type"], ui::Json("Highlight"));
  // A "select" without a "ref" takes the annotation made last.
  const PDFElement* selected = editor.selectedElement();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->kind.key, "Highlight");
  EXPECT_EQ(selected->rect(), Rect::fromLTRB(100, 100, 300, 130));
  // Every page with its rectangle (800 × 1000 from y = 8), then the selection in document coordinates.
  const std::vector<std::string> lines = sceneLines();
  // Three pages, the selection and "done" make five lines.
  ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "[scene] page 0 id=" + std::to_string(editor.document().pages()[0]->pageId) + " rect=0.0,8.0,800.0,1008.0");
  EXPECT_TRUE(lines[2].starts_with("[scene] page 2 ")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("[scene] selected: ")) << lines[3];
  // The first page starts 8 down in the document, so the rectangle's 100 and 130 become 108 and
  // 138 while the sides stay the same.
  EXPECT_TRUE(lines[3].ends_with(" page=0 rect=100.0,108.0,300.0,138.0")) << lines[3];
}

TEST_F(StoreSceneAnnotateTest, ASignatureIsTheActiveSavedOneFittedIntoItsRectangle) {
  // One saved signature: its colour, its line width, and one stroke whose points are written as
  // "x,y" strings. It is in the host's settings before the window opens.
  host->config["signatures"] = ui::Json::parse(R"({"data": [
      {"color": 4278190335, "thickness": 1.5, "pathList": [["0,0", "10,5"]]}]})");
  // Needed for the "after" part, which changes the annotation once the insert has gone through.
  engine->answer("/Update", ui::Json::object({{"data", ui::Json::object({{"props", ui::Json::object()}})}}));
  useScene(R"({"steps": [{"op": "annotate", "type": "VLSignature", "rect": [100, 100, 300, 160],
                          "after": {"@thickness": 4}}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  EXPECT_EQ(sceneLines(), std::vector<std::string>{"[scene] done"});
  const std::vector<ui::Json> inserts = engine->requests("/Insert");
  ASSERT_EQ(inserts.size(), 1u);
  const ui::Json& props = inserts[0]["props"];
  EXPECT_EQ(props["@type"], ui::Json("VLSignature"));
  // Colour and width come from the saved signature, not from the step, which names neither for the
  // insert.
  EXPECT_EQ(props["C"], ui::Json(4278190335LL));
  EXPECT_EQ(props["@thickness"], ui::Json(1.5));
  // Only the presence of strokes is checked; their coordinates are fitted into the rectangle and
  // differ from the saved ones.
  ASSERT_TRUE(props["InkList"].isArray());
  EXPECT_FALSE(props["InkList"].asArray().empty());
  // Its later change goes to the engine as an update.
  ASSERT_FALSE(engine->requests("/Update").empty());
  // The last update carries the width 4 from "after", while the insert above still had 1.5.
  EXPECT_EQ(engine->requests("/Update").back()["props"]["@thickness"], ui::Json(4));
}

TEST_F(StoreSceneAnnotateTest, TypeWithoutAParagraphWritesIntoTheSelectedNotesCommentAsShown) {
  engine->answer("/Update", ui::Json::object({{"data", ui::Json::object({{"props", ui::Json::object()}})}}));
  // No text is selected: the note stays where the step puts it.
  engine->answer("/Selection.GetDetails", ui::Json::object({{"details", ui::Json::object()}}));
  // Every character reaches the comment field of the bar shown beside the note.
  useScene(R"({"steps": [{"op": "annotate", "type": "Text", "rect": [500, 100, 532, 132]}, {"op": "select"},
                         {"op": "type", "text": "Hi there", "ms": 400}, {"op": "mark", "name": "typed", "ms": 300},
                         {"op": "annotate", "type": "Highlight", "rect": [100, 100, 300, 130]}, {"op": "select"}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] mark typed")) << ::testing::PrintToString(sceneLines());
  // Collects the text of each visible field of the note's bar; more than one entry would mean that
  // the comment was shown twice.
  std::vector<std::string> shown;
  for (ui::Element* view : StoreScene::find(
           [](const ui::Element& e) { return dynamic_cast<const ui::EditableTextWidget*>(&e.widget()) != nullptr; },
           [](const ui::Element& e) { return dynamic_cast<const AnnotationNoteFloatingbar*>(&e.widget()) != nullptr; })) {
    // Copies laid out only for measuring hold the same text and would count as further fields, so
    // they are skipped.
    if (!isMeasuring(*view)) shown.push_back(static_cast<const ui::EditableTextWidget&>(view->widget()).props.controller->value().textUtf8());
  }
  EXPECT_EQ(shown, std::vector<std::string>{"Hi there"});
  // Selecting another annotation hands the comment to the engine.
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  EXPECT_EQ(sceneLines(), (std::vector<std::string>{"[scene] mark typed", "[scene] done"}));
  bool sent = false;
  // Looks through all updates, as the comment need not be in any particular one of them.
  for (const ui::Json& update : engine->requests("/Update")) sent = sent || update.dump().find("Hi there") != std::string::npos;
  EXPECT_TRUE(sent);
}

TEST_F(StoreSceneAnnotateTest, SelectCountsFromTheFirstOrFromTheLastMade) {
  // The first select comes before anything is made and fails, with its missing "ref" shown as -1.
  // Of the three made, 0 is the first and -2 the second; 3 and -4 are the nearest values beyond
  // either end.
  useScene(R"({"steps": [{"op": "select"},
                         {"op": "annotate", "type": "Square", "rect": [10, 10, 50, 50]},
                         {"op": "annotate", "type": "Circle", "page": 1, "rect": [10, 10, 50, 50]},
                         {"op": "annotate", "type": "Highlight", "rect": "wide", "props": {"C": 255}},
                         {"op": "select", "ref": 0}, {"op": "mark", "name": "first", "ms": 300},
                         {"op": "select", "ref": -2}, {"op": "mark", "name": "second", "ms": 300},
                         {"op": "select", "ref": 3}, {"op": "select", "ref": -4},
                         {"op": "annotate", "type": "Squiggly"}, {"op": "annotate", "type": "Square", "page": 9}]})");
  open();
  Editor& editor = selectedWorkspace()->editor();
  // The marks pause 300 ms, which gives the test time to read each selection before the next step
  // replaces it.
  ASSERT_TRUE(frameUntilLogged("[scene] mark first"));
  ASSERT_NE(editor.selectedElement(), nullptr);
  EXPECT_EQ(editor.selectedElement()->kind.key, "Square");
  ASSERT_TRUE(frameUntilLogged("[scene] mark second"));
  ASSERT_NE(editor.selectedElement(), nullptr);
  EXPECT_EQ(editor.selectedElement()->kind.key, "Circle");
  // The circle was made on page 1, so choosing it also shows that the count runs over all pages.
  EXPECT_EQ(editor.selectedElement()->bucket.page.index(), 1);
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  // Properties from the step replace the kind's defaults; a rectangle that is no four numbers is empty.
  const std::vector<ui::Json> inserts = engine->requests("/Insert");
  // The unsupported kind and the page that does not exist fail before anything is sent.
  ASSERT_EQ(inserts.size(), 3u);
  EXPECT_EQ(inserts[2]["props"]["C"], ui::Json(255));
  EXPECT_EQ(inserts[2]["props"]["rect"], JSONRect::toJSON(Rect()));
  std::vector<std::string> failures;
  for (const std::string& line : sceneLines()) {
    // Leaves out the marks, so that the failures can be compared as one list in the order of their
    // steps.
    if (!line.starts_with("[scene] mark")) failures.push_back(headOf(line));
  }
  EXPECT_EQ(failures, (std::vector<std::string>{"[scene] select: ref: -1", "[scene] select: ref: 3",
                                                "[scene] select: ref: -4", "[scene] annotate: 没建出来: Squiggly",
                                                "[scene] annotate: page: 9", "[scene] done"}));
}

TEST_F(StoreSceneAnnotateTest, MenuCommandsGoWhereTheMenusWouldSendThemAndPagesAreJumpedTo) {
  // The undo takes the inserted square back through a delete request, which needs an answer.
  engine->answer("/Delete", ui::Json::object());
  useScene(R"({"steps": [{"op": "annotate", "type": "Square", "rect": [10, 10, 50, 50]},
                         {"op": "menuIntent", "name": "undo", "ms": 300}, {"op": "mark", "name": "undone", "ms": 300},
                         {"op": "goPage", "index": 2, "ms": 300}, {"op": "mark", "name": "jumped", "ms": 300}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] mark undone"));
  Bucket& bucket = *selectedWorkspace()->editor().document().pages()[0]->annotationBucket;
  // Empty again, so the undo reached the document's history although no menu was opened.
  EXPECT_TRUE(bucket.elementsNow().empty());
  // The view moves down to the third page's top.
  PDFViewport& viewport = *selectedWorkspace()->editor().viewport();
  const double before = viewport.position().dy;
  ASSERT_TRUE(frameUntilLogged("[scene] mark jumped"));
  EXPECT_EQ(viewport.mostVisiblePage(), 2);
  // A page is 1000 high, so going from the top to the third page has to move the view further than
  // that.
  EXPECT_GT(viewport.position().dy, before + 1000);
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
}

TEST_F(StoreSceneTest, PasteElementCopiesTheBlockAtThePointToAnotherPageThroughTheEngine) {
  scriptParagraph();
  // The id of the pasted copy, which appears again at the end of the step's log line.
  engine->answer("/Paste", ui::Json::object({{"id", 77}}));
  // Only the first page has a block.
  engine->answerWith("/Load", [this](const ui::Json& request) {
    ui::Json list = ui::Json::array();
    // The selected workspace is looked up when the request arrives, since no document is open yet
    // when this handler is set. Every other page gets an empty list.
    if (request["_handler"] == ui::Json("CONTENT") &&
        request["pageId"] == ui::Json(selectedWorkspace()->editor().document().pages()[0]->pageId)) {
      list.push_back(ui::Json::object({{"id", 31}, {"rect", JSONRect::toJSON(Rect::fromLTRB(100, 200, 400, 260))},
                                       {"type", "Text"}}));
    }
    return ui::Json::object({{"data", list}});
  });
  // The second step fails for want of a block on page 1, the third because its target page does
  // not exist.
  useScene(R"({"steps": [{"op": "pasteElement", "from": {"pt": [0, 0]}, "to": {"page": 2, "pt": [30, 60]}},
                         {"op": "pasteElement", "from": {"page": 1}, "to": {"page": 0}},
                         {"op": "pasteElement", "from": {"page": 0}, "to": {"page": 5}}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  const auto& pages = selectedWorkspace()->editor().document().pages();
  const std::vector<ui::Json> pastes = engine->requests("/Paste");
  // Both failing steps stop before the engine is asked to paste.
  ASSERT_EQ(pastes.size(), 1u);
  // The nearest block, by its centre, to the page's corner; the target point in page units.
  EXPECT_EQ(pastes[0]["_handler"], ui::Json("PASTE"));
  EXPECT_EQ(pastes[0]["domain"], ui::Json("CONTENT"));
  EXPECT_EQ(pastes[0]["pageId"], ui::Json(pages[2]->pageId));
  // The point is converted to page units by 4/3: 30 becomes 40 and 60 becomes 80.
  EXPECT_EQ(pastes[0]["topLeft"], ui::Json::array({40.0, 80.0}));
  // The block is named by document, page and id, so the paste request itself carries none of its
  // text.
  EXPECT_EQ(pastes[0]["data"], ui::Json::object({{"documentId", 1}, {"pageId", pages[0]->pageId}, {"id", 31},
                                                {"domain", "CONTENT"}}));
  std::vector<std::string> lines;
  for (const std::string& line : sceneLines()) lines.push_back(headOf(line));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("[scene] pasteElement \"")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("\" → page 2: 77")) << lines[0];
  // The first line quotes the block's text and was checked by its ends; the rest can be compared
  // exactly.
  lines.erase(lines.begin());
  EXPECT_EQ(lines, (std::vector<std::string>{"[scene] pasteElement: 源页面上没有段落",
                                             "[scene] pasteElement: page: 5", "[scene] done"}));
}

TEST_F(StoreSceneAnnotateTest, PastedTextBecomesAFreeTextOutsideTheContentModeAndIsSelected) {
  // No step enters a mode first, so the text is pasted with the content mode off.
  useScene(R"({"steps": [{"op": "pasteText", "text": "Hello", "page": 1, "pt": [30, 60]}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  const PDFElement* pasted = selectedWorkspace()->editor().selectedElement();
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->kind.key, "FreeText");
  EXPECT_EQ(pasted->bucket.page.index(), 1);
  const std::vector<std::string> lines = sceneLines();
  ASSERT_EQ(lines.size(), 2u);
  // The step logs the element that it made, which is also the one left selected.
  EXPECT_EQ(lines[0], "[scene] pasteText: " + pasted->toString());
}

TEST_F(StoreSceneTest, TapDropdownTapsTheArrowAtTheRightOfTheToolsButton) {
  // The highlight mode is there to bring up the bar with the button. The second drop-down names a
  // kind that has no button.
  useScene(R"({"steps": [{"op": "mode", "tool": "highlight"}, {"op": "tapDropdown", "type": "Highlight"},
                         {"op": "tapDropdown", "type": "Squiggly"}]})");
  open();
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  const ui::Rect button = tester.getRect(ui::find::byKey(ui::ValueKey(std::string("dropdown/ANNOTATION_") +
                                                                        AnnotationTypes::highlight().label)));
  const std::vector<Event> downs = eventsOf(ui::PointerChange::down);
  // One press only: the failing step must not click anywhere.
  ASSERT_EQ(downs.size(), 1u);
  // 11 pixels in from the right edge lies on the arrow, not on the part of the button that toggles
  // the tool.
  EXPECT_EQ(downs[0].position, ui::Offset(button.right - 11, button.center().dy));
  const std::vector<std::string> lines = sceneLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(headOf(lines[0]), "[scene] tapDropdown: 模式栏上没有 ANNOTATION_UN-SUPPORTED");
}

TEST_F(StoreSceneTest, PrintStartsWithoutWaitingAndTheExportDialogOpensForThePopToClose) {
  std::vector<std::string> printed;
  // Stands in for printing and only notes the path; set before open(), like the other hooks.
  documentHooks.printDocument = [&](const std::string& path) { printed.push_back(path); };
  documentHooks.hasRootContext = [] { return true; };
  useScene(R"({"steps": [{"op": "print", "ms": 0}, {"op": "exportDialog", "ms": 300},
                         {"op": "mark", "name": "open", "ms": 300}, {"op": "pop", "ms": 300}]})");
  open();
  const std::size_t routes = win().navigator().history().size();
  ASSERT_TRUE(frameUntilLogged("[scene] mark open"));
  EXPECT_EQ(printed, std::vector<std::string>{"/docs/a.pdf"});
  // The dialog is one route more, and the run reached its mark although nobody closed it, so the
  // step does not wait for it.
  EXPECT_EQ(win().navigator().history().size(), routes + 1);
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  EXPECT_EQ(win().navigator().history().size(), routes);
  // Neither starting the print nor opening the dialog leaves a line, so these two prove that
  // nothing failed.
  EXPECT_EQ(sceneLines(), (std::vector<std::string>{"[scene] mark open", "[scene] done"}));
}

TEST_F(StoreSceneTest, ExportImagesWritesTheListedPagesWithoutAnyPanel) {
  const std::filesystem::path out = directory / "out";
  std::filesystem::create_directories(out);
  engine->answerWith("/Thumb.Load", [](const ui::Json& request) {
    testing::drawPage(request);
    return ui::Json::object();
  });
  // The folder, the format and the pages all come from the step, so nothing has to be asked for.
  useScene(R"({"steps": [{"op": "exportImages", "dir": ")" + out.string() +
           R"(", "format": "png", "pages": [0, 2], "dpi": 72}]})");
  // With twelve pages the numbers in the names have two digits: page 0 becomes 01 and page 2
  // becomes 03.
  open(12);
  ASSERT_TRUE(frameUntilLogged("[scene] done"));
  EXPECT_EQ(sceneLines(), (std::vector<std::string>{"[scene] exportImages: " + (out / "export-01.png").string() +
                                                         ", " + (out / "export-03.png").string(),
                                                     "[scene] done"}));
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(out)) written.push_back(entry.path().filename());
  // The folder is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"export-01.png", "export-03.png"}));
  // A file that was created but never filled would pass the check of names, so its size is looked
  // at too.
  EXPECT_GT(std::filesystem::file_size(out / "export-01.png"), 0u);
}

}  // namespace
}  // namespace vellora
