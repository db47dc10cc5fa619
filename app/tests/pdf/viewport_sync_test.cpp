// What the viewport tells the engine and takes back: scroll announcements and the position sync,
// resizes with their refit and debounce, layout changes, frames, pinches and two-up view.
#include <gtest/gtest.h>

#include <cmath>

#include "app/pdf/viewport.h"
#include "app/pdf/viewport_position_listener.h"
#include "app/tests/pdf/support/editor_fixture.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using testing::EditorTest;
using testing::FakeEngine;

// Adds two helpers over the editor fixture that combine running the app with reading the fake
// engine's requests. Requests and notifications go out on a later turn, so a check made without a
// pump could miss them.
class ViewportSyncTest : public EditorTest {
protected:
  // Pumps first, then lists every request since the last clearRequests() in the order sent. Tests
  // clear the list after loading so that setup messages do not count.
  std::vector<std::string> names() {
    app.pump();
    std::vector<std::string> out;
    for (const ui::Json& r : engine.requests()) out.push_back(r["_name"].stringOr("?"));
    return out;
  }
  // Moves the test clock and then pumps, so that work started by a timer that came due is finished
  // before the next check.
  void advance(std::chrono::milliseconds ms) {
    app.loop().advance(ms);
    app.pump();
  }
};

// Two scrolls in the same turn are not merged: each sends its own message and raises the position
// version by one. The message carries the plain position without a viewport object, unlike the one
// sent for a resize.
TEST_F(ViewportSyncTest, ScrollingAnnouncesEachMoveAndAdoptsTheEnginesViewLater) {
  Editor& editor = loaded(FakeEngine::threePages());
  PDFViewport& v = *editor.viewport();
  app.pump();
  engine.clearRequests();
  const auto versions = v.positionVersion().value();
  v.scrollBy({0, 100});
  v.scrollBy({0, 50});
  EXPECT_EQ(names(), (std::vector<std::string>{"/DidChangeView", "/DidChangeView"}));
  const ui::Json last = engine.requests("/DidChangeView").back();
  EXPECT_EQ(last["y"], ui::Json(150.0));
  EXPECT_FALSE(last.contains("viewport"));
  EXPECT_EQ(v.positionVersion().value(), versions + 2);

  // The frame comes after the scrolls, so it may correct the viewport. Its y of 140 plus 12 of
  // space gives 152, which is adopted only when the full 2000 ms have passed.
  emit(ui::Json::parse(R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 1, "x": 0, "y": 140,
                           "extra": {"spaceLeft": 0, "spaceTop": 12}})"));
  advance(1999ms);
  EXPECT_EQ(v.position(), (Offset{0, 150}));
  advance(1ms);
  EXPECT_EQ(v.position(), (Offset{0, 152}));  // origin plus space, unclamped and unannounced
  EXPECT_EQ(engine.requests("/DidChangeView").size(), 2u);
}

// A slow engine's frame for an earlier place does not take the view back; the sync waits for a
// frame that came after the last scroll was announced.
TEST_F(ViewportSyncTest, ThePositionSyncWaitsForAFrameNewerThanTheLastScroll) {
  Editor& editor = loaded(FakeEngine::threePages());
  PDFViewport& v = *editor.viewport();
  app.pump();
  emit(ui::Json::parse(R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 1, "x": 0, "y": 0,
                           "extra": {"spaceLeft": 0, "spaceTop": 0}})"));
  // Lets the clock move on so that this frame is clearly older than the scroll that follows.
  advance(10ms);
  v.scrollBy({0, 300});
  advance(2000ms);
  EXPECT_EQ(v.position(), (Offset{0, 300}));
  // Waiting longer changes nothing: without a newer frame the view stays at 300. Only the frame at
  // 296, sent after the scroll, lets the sync run.
  advance(3000ms);
  EXPECT_EQ(v.position(), (Offset{0, 300}));
  emit(ui::Json::parse(R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 1, "x": 0, "y": 296,
                           "extra": {"spaceLeft": 0, "spaceTop": 0}})"));
  advance(2000ms);
  EXPECT_EQ(v.position(), (Offset{0, 296}));
}

// The dimensions arrive before the view has a size, so the stored fit can only be worked out at
// the first resize. That resize is applied without a pause, and the ones after it wait for 50 ms
// of quiet.
TEST_F(ViewportSyncTest, TheFirstResizeRefitsAtOnceLaterOnesAfterAPause) {
  Editor& editor = makeEditor();
  load(editor, {.fit = FittingType::fitPage});
  emit(FakeEngine::dimensions(FakeEngine::threePages()));
  PDFViewport& v = *editor.viewport();
  app.pump();
  engine.clearRequests();
  EXPECT_EQ(v.sizeVersion().value(), 0);
  v.resize({800, 600}, 2);
  EXPECT_EQ(v.sizeVersion().value(), 0);  // on the next turn
  // names() pumps, and that turn also raises the size version, which is why the same check gives 0
  // before this line and 1 further down.
  EXPECT_EQ(names(), (std::vector<std::string>{"stopScrolling", "/DidChangeView"}));
  const ui::Json change = engine.requests("/DidChangeView")[0];
  EXPECT_EQ(change["width"], ui::Json(800.0));
  EXPECT_EQ(change["pixelRatio"], ui::Json(2.0));
  // Fitting a page of 800 × 1000 into 800 × 600 gives the smaller of 1 and 0.6. The fit is used up
  // by this and reads as none afterwards.
  EXPECT_EQ(change["viewport"]["zoom"], ui::Json(0.6));
  EXPECT_EQ(change["viewport"]["pinchPhase"], ui::Json(0));
  EXPECT_EQ(v.fittingType(), FittingType::none);
  EXPECT_EQ(v.sizeVersion().value(), 1);

  app.pump();
  engine.clearRequests();
  // The same size and pixel ratio again send nothing.
  v.resize({800, 600}, 2);
  EXPECT_TRUE(names().empty());

  v.resize({700, 500}, 2);
  advance(20ms);
  // The second size restarts the pause: nothing has gone out 49 ms later, though 69 ms have passed
  // since the first. One more millisecond sends a single message with 600, and the width of 700 is
  // skipped.
  v.resize({600, 500}, 2);
  advance(49ms);
  EXPECT_TRUE(names().empty());
  advance(1ms);
  ASSERT_EQ(engine.requests("/DidChangeView").size(), 1u);
  EXPECT_EQ(engine.requests("/DidChangeView")[0]["width"], ui::Json(600.0));
  EXPECT_EQ(v.viewSize(), (Size{600, 500}));

  // Back to the applied size within the pause: the pending size is dropped, not applied later.
  engine.clearRequests();
  v.resize({900, 700}, 2);
  advance(20ms);
  v.resize({600, 500}, 2);
  advance(100ms);
  EXPECT_TRUE(engine.requests("/DidChangeView").empty());
  EXPECT_EQ(v.viewSize(), (Size{600, 500}));
}

// Even a layout equal to the first one counts as a change: it asks for one repaint and raises the
// document size version.
TEST_F(ViewportSyncTest, ALaterLayoutInvalidatesTheFirstDoesNot) {
  Editor& editor = loaded(FakeEngine::threePages());
  EXPECT_TRUE(engine.requests("/Paint.Invalidate").empty());
  const auto sizes = editor.viewport()->documentSizeVersion().value();
  emit(FakeEngine::dimensions(FakeEngine::threePages()));
  EXPECT_EQ(engine.requests("/Paint.Invalidate").size(), 1u);
  EXPECT_EQ(editor.viewport()->documentSizeVersion().value(), sizes + 1);
}

// In turn the rows have a zoom that is a string, no y, an extra that is an array, and no pixel
// ratio. A refused frame must leave didReceiveFirstFrame() false, because conversions rely on the
// values of an accepted one.
TEST_F(ViewportSyncTest, FramesNeedFourNumbersAndAnExtraObject) {
  Editor& editor = loaded(FakeEngine::threePages());
  const char* refused[] = {
      R"({"_name": "/Frame", "pixelRatio": 1, "zoom": "1", "x": 0, "y": 0, "extra": {}})",
      R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 1, "x": 0, "extra": {}})",
      R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 1, "x": 0, "y": 0, "extra": []})",
      R"({"_name": "/Frame", "zoom": 1, "x": 0, "y": 0, "extra": {}})",
  };
  for (const char* text : refused) {
    // The direct call checks the return value, and emit sends the same text by the engine's route
    // to check that the state stays untouched.
    EXPECT_FALSE(editor.viewport()->handleMessage(ui::Json::parse(text))) << text;
    emit(ui::Json::parse(text));
    EXPECT_FALSE(editor.viewport()->didReceiveFirstFrame()) << text;
  }
  emit(ui::Json::parse(R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 1, "x": 3, "y": 4, "extra": {}})"));
  ASSERT_TRUE(editor.viewport()->didReceiveFirstFrame());
  // The extra object must be there, but its two space values may be missing and then read as 0.
  EXPECT_EQ(editor.viewport()->frame().space, (Offset{0, 0}));
}

TEST_F(ViewportSyncTest, EngineScrollRequests) {
  Editor& editor = loaded(FakeEngine::threePages());
  PDFViewport& v = *editor.viewport();
  emit(ui::Json::parse(R"({"_name": "goToPage", "page": 1})"));
  EXPECT_EQ(v.position(), (Offset{0, 1016}));
  emit(ui::Json::parse(R"({"_name": "goToPage", "page": "2"})"));
  EXPECT_EQ(v.position(), (Offset{0, 1016}));
  // A message with a page of the wrong type still counts as handled, although it moves nothing.
  EXPECT_TRUE(v.handleMessage(ui::Json::parse(R"({"_name": "goToPage", "page": "2"})")));
  // An unreadable x does not discard the y beside it. The document is as wide as the view, so x is
  // held at 0 here in any case.
  emit(ui::Json::parse(R"({"_name": "setScrollPosition", "x": "a", "y": 300})"));
  EXPECT_EQ(v.position(), (Offset{0, 300}));
  emit(ui::Json::parse(R"({"_name": "scrollBy", "y": 25})"));
  EXPECT_EQ(v.position(), (Offset{0, 325}));
}

// The start is held back until the first update, which then sends both phase 1 and phase 2. A
// pinch that ends with its scale at 1 leaves position and zoom exactly as they were, and the
// viewport's own phase returns to 0 after the last message.
TEST_F(ViewportSyncTest, APinchOfScaleOneSendsItsPhasesAndMovesNothing) {
  Editor& editor = loaded(FakeEngine::threePages());
  PDFViewport& v = *editor.viewport();
  v.setPosition({0, 200});
  app.pump();
  engine.clearRequests();
  v.onZoomStart({100, 100});
  EXPECT_TRUE(names().empty());
  v.onZoomUpdate({100, 100}, 1);
  v.onZoomUpdate({100, 100}, 1);
  v.onZoomEnd({100, 100}, 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"stopScrolling", "viewport", "viewport", "stopScrolling", "viewport",
                                               "stopScrolling", "viewport"}));
  const auto viewports = engine.requests("viewport");
  std::vector<std::int64_t> phases;
  for (const auto& m : viewports) phases.push_back(m["pinchPhase"].asInt());
  EXPECT_EQ(phases, (std::vector<std::int64_t>{1, 2, 2, 4}));
  EXPECT_EQ(v.position(), (Offset{0, 200}));
  EXPECT_DOUBLE_EQ(v.zoom(), 1);
  EXPECT_EQ(v.pinchPhase(), 0);
  // The document is not wider than the view: the pinch centres on the view.
  EXPECT_EQ(viewports[1]["pinchX"], ui::Json(400.0));
  EXPECT_EQ(viewports[1]["pinchY"], ui::Json(300.0));
  // The final message carries the real focal point, not the centre of the view used during the
  // updates.
  EXPECT_EQ(viewports[3]["pinchX"], ui::Json(100.0));
}

// The anchor is the document point under the focal point: ((200 + 400) / 2, (300 + 1000) / 2) =
// (300, 650). The scale is relative to the zoom at the start, so 1.5 gives 3, and the position
// must become (300 × 3 - 200, 650 × 3 - 300) = (700, 1650) to keep it in place.
TEST_F(ViewportSyncTest, APinchKeepsTheAnchorUnderTheFingers) {
  Editor& editor = loaded(FakeEngine::threePages());
  PDFViewport& v = *editor.viewport();
  v.setZoom(2);
  v.setPosition({400, 1000});
  app.pump();
  engine.clearRequests();
  const Offset focal{200, 300};
  const Offset anchor = (focal + v.position()) / v.zoom();
  v.onZoomStart(focal);
  v.onZoomUpdate(focal, 1.5);
  EXPECT_DOUBLE_EQ(v.zoom(), 3);
  EXPECT_EQ((focal + v.position()) / v.zoom(), anchor);
  v.onZoomUpdate(focal, NAN);  // ignored
  // A negative scale is refused like NaN, so the end falls back to 1.5 and the zoom stays at 3
  // instead of jumping back.
  v.onZoomEnd(focal, -1);      // the last valid scale
  app.pump();
  EXPECT_DOUBLE_EQ(v.zoom(), 3);
  EXPECT_EQ(engine.requests("viewport").back()["pinchPhase"], ui::Json(4));
  EXPECT_EQ(engine.requests("viewport").back()["pinchVectorX"], ui::Json(0.0));
  // This update changes the zoom and is sent as phase 3, where a pinch of scale 1 sends phase 2.
  EXPECT_EQ(engine.requests("viewport")[1]["pinchPhase"], ui::Json(3));
}

TEST_F(ViewportSyncTest, ANonFiniteViewIsNeverSentAndLoggedOnce) {
  Editor& editor = loaded(FakeEngine::threePages());
  PDFViewport& v = *editor.viewport();
  // At zoom 2 the document is wider than the view, so the focal point counts. At zoom 1 the pinch
  // would centre on the view and the NaN would not come into play.
  v.setZoom(2);
  app.pump();
  engine.clearRequests();
  v.onZoomStart({NAN, 10});
  v.onZoomUpdate({NAN, 10}, 1.5);
  v.onZoomUpdate({NAN, 10}, 1.6);
  app.pump();
  EXPECT_EQ(engine.requests("viewport").size(), 1u);  // only the start, before the focal point counted
  int logged = 0;
  // Each matching line adds one, so two bad updates with a single log line give 1.
  for (const auto& line : app.printed) logged += line.find("[viewport] non-finite viewport: zoom=") != std::string::npos;
  EXPECT_EQ(logged, 1);
}

// The first size sends the two-up state separately as well as inside the view message. After that
// only a real change is sent: setting true again is silent, while false sends the switch and then
// a full viewport.
TEST_F(ViewportSyncTest, TwoUpViewIsToldAtTheFirstSizeAndOnEveryChange) {
  Editor& editor = makeEditor();
  load(editor, {.twoUpView = true});
  emit(FakeEngine::dimensions(FakeEngine::threePages()));
  app.pump();
  engine.clearRequests();
  editor.viewport()->resize({800, 600}, 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"stopScrolling", "/DidChangeView", "setTwoUpView", "viewport"}));
  EXPECT_EQ(engine.requests("setTwoUpView")[0]["enableTwoUpView"], ui::Json(true));
  EXPECT_EQ(engine.requests("/DidChangeView")[0]["viewport"]["layoutOptions"]["twoUpViewEnabled"], ui::Json(true));

  app.pump();
  engine.clearRequests();
  editor.viewport()->setTwoUpView(true);
  EXPECT_TRUE(names().empty());
  editor.viewport()->setTwoUpView(false);
  EXPECT_EQ(names(), (std::vector<std::string>{"setTwoUpView", "viewport"}));
  // Comparing the whole text pins the key order and the number format. The id differs between runs
  // of the counter, so it is taken from the message itself.
  EXPECT_EQ(engine.requests("viewport")[0].dump(),
            R"({"_name":"viewport","userInitiated":true,"zoom":1.0,"layoutOptions":{"defaultPageOrientation":0,)"
            R"("twoUpViewEnabled":false},"xOffset":0.0,"yOffset":0.0,"pinchPhase":0,"pinchX":0.0,"pinchY":0.0,)"
            R"("pinchVectorX":0.0,"pinchVectorY":0.0,"_id":)" +
                std::to_string(engine.requests("viewport")[0]["_id"].asInt()) + "}");
}

}  // namespace
}  // namespace vellora

namespace vellora {
namespace {

// While its callback says inactive, a listener only remembers that something changed. Becoming
// active does not deliver that by itself: applyPendingChanges() has to be called.
TEST_F(ViewportSyncTest, PositionListenersHoldChangesWhileInactive) {
  Editor& editor = loaded(FakeEngine::threePages());
  bool active = false;
  int changes = 0;
  PDFViewportPositionListener listener(*editor.viewport(), "outline", [&] { return active; }, [&] { ++changes; });
  frame(editor);
  EXPECT_TRUE(listener.pendingChange());
  EXPECT_EQ(changes, 0);
  active = true;
  listener.applyPendingChanges();
  EXPECT_EQ(changes, 1);
  // The flag swallows one change and then clears itself, so the frame at y 10 is not counted and
  // the one at y 20 is.
  listener.ignoreNext = true;
  editor.viewport()->setPosition({0, 10});
  frame(editor);
  EXPECT_EQ(changes, 1);
  editor.viewport()->setPosition({0, 20});
  frame(editor);
  EXPECT_EQ(changes, 2);
  listener.dispose();
  editor.viewport()->setPosition({0, 30});
  frame(editor);
  EXPECT_EQ(changes, 2);

  int pages = 0;
  // A null activity callback counts as active, so changes are delivered directly. This listener
  // follows the most visible page, which a jump sets at once, so no frame is needed before the
  // count rises.
  PDFViewportPositionListener thumbnails(*editor.viewport(), "thumbnails", nullptr, [&] { ++pages; },
                                         PDFViewportPositionListenType::mostVisiblePage);
  editor.viewport()->goToPage(2);
  EXPECT_EQ(pages, 1);
}

}  // namespace
}  // namespace vellora
