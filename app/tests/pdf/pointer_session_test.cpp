// Drag and insert sessions in the document view against the scripted engine: the rectangle per
// handle with and without the aspect ratio, the 4-unit threshold, clicks, the undo manager paused
// for a gesture and handed back on failure, and the insert session's queue; the view's session
// layer starts both from real pointer events.
#include <gtest/gtest.h>

#include <map>

#include "app/base/json_ex.h"
#include "app/pdf/document_scroll_view.h"
#include "app/pdf/document_session_layer.h"
#include "app/pdf/drag_session.h"
#include "app/pdf/editor.h"
#include "app/pdf/insert_session.h"
#include "app/pdf/viewport.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/tests/pdf/support/plain_element.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using testing::PlainElement;
using testing::plainItem;

// Areas as the document view makes them: the body is the padded rect, a handle the 8-unit square
// around its edge centre or corner.
class SquareArea : public DraggableArea {
public:
  // The base class takes no rect, so the body calls setRect once all fields are set. The
  // constructor and later updates then apply the padding in the same way.
  SquareArea(std::string name, const Rect& rect, PDFPage& page, double padding)
      : _name(std::move(name)), _page(page), _padding(padding) {
    setRect(rect);
  }
  const std::string& name() const override { return _name; }
  PDFPage& page() const override { return _page; }
  // Takes the bare element rect and stores the padded one: 100,100 to 300,200 with padding 4
  // becomes 96,96 to 304,204. Passing an already padded rect would add the padding twice.
  void setRect(const Rect& rect) override { _box = rect.inflate(_padding); }
  // The body hits anywhere in the padded box, while a handle hits only near its own anchor. The
  // anchors are worked out from the current box on each call, so they follow setRect.
  bool contains(Offset point) const override {
    if (_name == "move") return _box.contains(point);
    const Offset c = _box.center();
    const std::map<std::string, Offset> anchors = {
        {"left", {_box.left, c.dy}},       {"right", {_box.right, c.dy}},        {"top", {c.dx, _box.top}},
        {"bottom", {c.dx, _box.bottom}},   {"topLeft", _box.topLeft()},          {"topRight", {_box.right, _box.top}},
        {"bottomLeft", {_box.left, _box.bottom}}, {"bottomRight", _box.bottomRight()}};
    auto anchor = anchors.find(_name);
    // The square reaches 4 units to each side of the anchor. A name outside the map, such as
    // "none", finds no anchor and contains no point.
    return anchor != anchors.end() && Rect::fromCenter(anchor->second, 8, 8).contains(point);
  }

private:
  std::string _name;
  PDFPage& _page;
  double _padding;
  Rect _box;
};

// An element that offers all eight handles, so a test can grab any side or corner. The order of
// the names matters: the click test takes the first handle area and expects it to resize as
// "left".
class HandledSquare : public PlainElement {
public:
  using PlainElement::PlainElement;
  std::vector<std::string> draggableHandleNames() const override {
    return {"left", "right", "top", "bottom", "topLeft", "topRight", "bottomLeft", "bottomRight"};
  }
  // Read from the properties on each call, so a test can switch the ratio on after the element was
  // decoded. A missing "keep" counts as false.
  bool keepAspectRatio() const override { return properties["keep"].boolOr(false); }
};

// Writes down what the processing loop hands it; its start may wait for the test.
class RecordingInsert : public InsertSession {
public:
  // Keeps a reference to the caller's log, so several sessions write into one list in the order
  // they are processed. The log has to outlive the session.
  RecordingInsert(Bucket& bucket, std::vector<std::string>& log) : InsertSession(bucket), _log(log) {}
  // Empty means the start is answered at once with acceptStart. When filled, onStart returns this
  // completer's future and the loop waits until the test completes it.
  std::optional<ui::Completer<bool>> startGate;
  bool acceptStart = true;

protected:
  ui::Future<bool> onStart() override {
    _log.push_back("start " + point(startPosition) + (insertOnClick ? " onClick" : ""));
    // With a gate the value given to complete() is the answer, and acceptStart is not looked at.
    if (startGate) return startGate->future();
    return ui::Future<bool>::value(acceptStart);
  }
  ui::Future<void> onMove() override { return note("move"); }
  ui::Future<void> onEnd() override { return note("end"); }
  ui::Future<void> onCancel() override { return note("cancel"); }

private:
  // Cuts fractions off, so the log shows whole units only. Tests that need exact positions compare
  // the session's own fields instead.
  static std::string point(Offset p) { return std::to_string(int(p.dx)) + "," + std::to_string(int(p.dy)); }
  ui::Future<void> note(const std::string& step) {
    // Runs only from the move, end and cancel hooks, where the loop has a current event to
    // dereference. It logs the position as the session sees it while handling that event, not the
    // last one pushed.
    _log.push_back(step + " " + point(currentPosition) + " " + ui::toString(currentEvent()->type));
    return ui::Future<void>::value();
  }
  std::vector<std::string>& _log;
};

// Right is 300, bottom 200 and the centre 200,150. The expected rects and grip points in the tests
// follow from these numbers.
const Rect kSquareRect = Rect::fromLTWH(100, 100, 200, 100);

// Mounts a document view over two scripted pages, with one square on the first, and offers helpers
// to select it, switch a tool on and build events. The constructor gives the engine its answers
// before the editor loads, sends the page sizes before the view is built, and sends the frame
// last, once there is a view to place.
class PointerSessionTest : public testing::EngineViewTest {
protected:
  PointerSessionTest() : EngineViewTest("sessions") {
    ElementRegistry registry;
    // Decodes each item as a HandledSquare, whatever it contains. The static_cast in selectSquare
    // relies on this.
    registry.annotationDecoder = [](Bucket& bucket, const ui::Json& item) -> std::unique_ptr<PDFElement> {
      return std::make_unique<HandledSquare>(testing::kSquare, bucket, item);
    };
    registry.createDraggableArea = [](const std::string& name, const Rect& rect, PDFPage& page, double padding) {
      return std::make_unique<SquareArea>(name, rect, page, padding);
    };
    // The factory reads gateStarts when a session is made. Changing the flag later affects only
    // sessions created afterwards, and one that already has a gate keeps it.
    registry.createInsertSession = [this](Bucket& bucket) -> std::shared_ptr<InsertSession> {
      auto session = std::make_shared<RecordingInsert>(bucket, log);
      if (gateStarts) session->startGate.emplace();
      // The shared pointer kept here lets a test inspect a session after the editor has dropped it
      // as current.
      sessions.push_back(session);
      return session;
    };
    // Only the annotation request for page 1 gets the square; other loads get an empty list. The
    // second page therefore has nothing on it that could catch a press.
    engine->answerWith("/Load", [this](const ui::Json& request) {
      ui::Json list = ui::Json::array();
      if (request["pageId"].intOr(0) == 1 && request["_handler"] == ui::Json("ANNOTATION")) list.push_back(square);
      return ui::Json::object({{"data", list}});
    });
    engine->answer("/Update", ui::Json::object({{"data", ui::Json::object()}}));
    editor = std::make_unique<Editor>(DocumentInitialParams::file(URI("/docs/a.pdf")),
                                      std::make_shared<UndoManager>(nullptr, nullptr, nullptr), EditorCollaborators{},
                                      registry);
    ui::unawaited(editor->load({}));
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(2)));
    pump();
    // The listener comes first and lies under the session layer. It is opaque, so it counts a
    // press anywhere in its area, but only if the session layer has let that press through.
    tester.pumpWidget(ui::make<DocumentScrollView>(DocumentScrollView::Props{
        .editor = editor.get(),
        .layers = {ui::Listener({.onPointerDown = [this](const ui::PointerEvent&) { ++pressesBelow; },
                                 .behavior = ui::HitTestBehavior::opaque}),
                   ui::make<DocumentSessionLayer>(DocumentSessionLayer::Props{.editor = editor.get()})}}));
    pump();
    // At zoom 1 from the top, window points are document points.
    engine->emit(ui::Json::parse(R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 1, "x": 0, "y": 0,
                                     "extra": {"spaceLeft": 0, "spaceTop": 0}})"));
    pump(std::chrono::milliseconds(300));
  }
  // The order matters. The mounted view holds a raw pointer to the editor, and the recorded
  // sessions refer to buckets that belong to its pages, so both have to go before the editor does.
  ~PointerSessionTest() override {
    unmount();
    sessions.clear();
    editor.reset();
  }

  PDFPage& firstPage() { return *editor->getPageAtIndex(0); }
  // The window point of a point of the first page.
  Offset onPage(Offset pagePoint) { return editor->viewport()->pageToGlobal(pagePoint, firstPage()); }
  // Selects the only element of the first page, which gives it its body and handle areas. The
  // bucket must have loaded already, as at(0) throws on an empty one.
  HandledSquare& selectSquare(bool keepAspectRatio = false) {
    Bucket& bucket = *firstPage().annotationBucket;
    EXPECT_TRUE(bucket.loaded());
    auto& element = static_cast<HandledSquare&>(*bucket.elementsNow().at(0));
    element.properties.set("keep", keepAspectRatio);
    ui::unawaited(editor->select(&element));
    pump();
    // Starts the undo manager afresh, so the stack sizes checked later count only what the gesture
    // itself adds.
    editor->undoManager().reset();
    return element;
  }
  // Sets both the annotation mode and an active type. Without a tool, creating an insert session
  // throws, as the last test of this fixture shows.
  void toolOn() {
    editor->setMode(editor->annotationMode());
    editor->annotationMode().setActiveType(&testing::kSquare);
    pump();
  }
  // A pointer event in window coordinates for sessions fed by hand.
  static ui::PointerEvent event(ui::PointerEventType type, Offset window, int buttons = ui::kPrimaryButton) {
    // The events share one pointer id, so a session sees them as a single gesture. Position and
    // local position are equal because these events skip the widget tree.
    ui::PointerEvent e;
    e.type = type;
    e.pointer = 41;
    e.position = e.localPosition = window;
    // A release reports no pressed buttons. A session can therefore tell a primary from a
    // secondary click only by what the earlier events carried.
    e.buttons = type == ui::PointerEventType::up ? 0 : buttons;
    return e;
  }

  ui::Json square = plainItem(5, kSquareRect);
  std::vector<std::string> log;
  bool gateStarts = false;
  // Presses that reached the layer below the sessions' one.
  int pressesBelow = 0;
  std::vector<std::shared_ptr<RecordingInsert>> sessions;
  std::unique_ptr<Editor> editor;
};

// Checks rectForDelta as plain arithmetic, with no editor or events. Names that are no handle,
// "none" and "diagonal" here, give an empty rect.
TEST(DragRectangleTest, EachHandleChangesItsSidesAndKeepsTheRatioWhenAsked) {
  const Rect start = Rect::fromLTRB(0, 0, 200, 100);  // width / height = 2
  struct Case {
    const char* area;
    Offset delta;
    // Only the sides named by the handle move, and an edge handle ignores travel along the edge:
    // "right" by 20,7 changes the right side alone.
    Rect free;  // without keeping the aspect ratio
    // An edge handle derives the other dimension and spreads the change evenly: "left" by 20
    // leaves width 180, so height 90, from 5 to 95. In these corner rows the axis with the larger
    // signed delta sets the size and the opposite corner stays put: "bottomLeft" by 10,-40 takes
    // width 190, so height 95, while "bottomRight" by 10,30 takes height 130, so width 260.
    Rect kept;
  } cases[] = {
      {"move", {10, 20}, Rect::fromLTRB(10, 20, 210, 120), Rect::fromLTRB(10, 20, 210, 120)},
      {"left", {20, 0}, Rect::fromLTRB(20, 0, 200, 100), Rect::fromLTRB(20, 5, 200, 95)},
      {"right", {20, 7}, Rect::fromLTRB(0, 0, 220, 100), Rect::fromLTRB(0, -5, 220, 105)},
      {"top", {3, 10}, Rect::fromLTRB(0, 10, 200, 100), Rect::fromLTRB(10, 10, 190, 100)},
      {"bottom", {0, 10}, Rect::fromLTRB(0, 0, 200, 110), Rect::fromLTRB(-10, 0, 210, 110)},
      {"topLeft", {10, 30}, Rect::fromLTRB(10, 30, 200, 100), Rect::fromLTRB(60, 30, 200, 100)},
      {"topLeft", {40, 10}, Rect::fromLTRB(40, 10, 200, 100), Rect::fromLTRB(40, 20, 200, 100)},
      {"topRight", {10, -30}, Rect::fromLTRB(0, -30, 210, 100), Rect::fromLTRB(0, -5, 210, 100)},
      {"topRight", {-10, 20}, Rect::fromLTRB(0, 20, 190, 100), Rect::fromLTRB(0, 20, 160, 100)},
      {"bottomLeft", {-20, 5}, Rect::fromLTRB(-20, 0, 200, 105), Rect::fromLTRB(-10, 0, 200, 105)},
      {"bottomLeft", {10, -40}, Rect::fromLTRB(10, 0, 200, 60), Rect::fromLTRB(10, 0, 200, 95)},
      {"bottomRight", {10, 30}, Rect::fromLTRB(0, 0, 210, 130), Rect::fromLTRB(0, 0, 260, 130)},
      {"none", {10, 30}, Rect{}, Rect{}},
      {"diagonal", {10, 30}, Rect{}, Rect{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DragSession::rectForDelta(c.area, start, c.delta, false), c.free) << c.area << " " << c.delta.dx;
    EXPECT_EQ(DragSession::rectForDelta(c.area, start, c.delta, true), c.kept) << c.area << " " << c.delta.dx;
  }
  // Without a finite positive ratio there is nothing to keep.
  for (const Rect& flat : {Rect::fromLTRB(0, 0, 200, 0), Rect::fromLTRB(0, 0, 0, 100)}) {
    // Here width / height is infinite for the first rect and 0 for the second, so the call acts as
    // if the ratio were off. Sides are not put back in order either: the zero-width rect ends with
    // left 20 and right 0.
    EXPECT_EQ(DragSession::rectForDelta("left", flat, {20, 0}, true), Rect::fromLTRB(20, flat.top, flat.right, flat.bottom));
    EXPECT_EQ(DragSession::rectForDelta("bottom", flat, {0, 20}, true), Rect::fromLTRB(0, 0, flat.right, flat.bottom + 20));
  }
}

// Follows a body drag through the real view: press, a move under the threshold, two real moves,
// release, undo. The element changes while the drag runs, but the undo step appears only after the
// release.
TEST_F(PointerSessionTest, DraggingTheBodyMovesTheElementAsOneUndoStep) {
  HandledSquare& element = selectSquare();
  const Offset grip = onPage(kSquareRect.center());
  tester.down(grip);
  // The session exists from the press on, before any movement, and the undo manager is paused at
  // the same moment.
  ASSERT_NE(editor->currentDragSession(), nullptr);
  EXPECT_TRUE(editor->undoManager().isPaused());
  // Under 4 units in both directions nothing moves yet.
  tester.moveTo(grip + Offset{3, -3});
  pump();
  EXPECT_EQ(element.rect(), kSquareRect);
  tester.moveTo(grip + Offset{30, 10});
  tester.moveTo(grip + Offset{40, 12});
  pump();
  // The delta runs from the press to the latest point. Adding up the two moves would give 70,22
  // instead of 40,12.
  EXPECT_EQ(element.rect(), kSquareRect.shift({40, 12}));
  EXPECT_TRUE(editor->undoManager().undoStack().empty());
  tester.up();
  pump();
  EXPECT_EQ(editor->currentDragSession(), nullptr);
  EXPECT_FALSE(editor->undoManager().isPaused());
  ASSERT_EQ(editor->undoManager().undoStack().size(), 1u);
  EXPECT_EQ(editor->undoManager().undoStack()[0].label, "Move Annotation Square");
  // The updates reached the engine.
  EXPECT_EQ(engine->requests("/Update").size(), 2u);
  // One undo goes back to the rect before the press, not to the place of an intermediate move.
  ui::unawaited(editor->undoManager().undo());
  pump();
  EXPECT_EQ(element.rect(), kSquareRect);
  // Errors thrown inside a gesture are collected in crashes instead of reaching the test, so each
  // one has to be turned into a failure here.
  for (const auto& e : crashes->events) ADD_FAILURE() << e.message;
}

TEST_F(PointerSessionTest, AHandleResizesWithTheElementsAspectRatio) {
  HandledSquare& element = selectSquare(true);
  // The bottom-right handle sits on the corner of the rect padded by 4.
  const Offset corner = onPage(kSquareRect.bottomRight() + Offset{4, 4});
  tester.down(corner);
  ASSERT_NE(editor->currentDragSession(), nullptr);
  EXPECT_EQ(editor->currentDragSession()->areaName(), "bottomRight");
  tester.moveTo(corner + Offset{10, 30});
  tester.up();
  pump();
  // The padding only decides where the handle is grabbed; the delta applies to the bare rect.
  // Height 100 + 30 = 130 gives width 260 at ratio 2, so the right side lands at 360 and the
  // bottom at 230.
  EXPECT_EQ(element.rect(), Rect::fromLTRB(100, 100, 360, 230));
  ASSERT_EQ(editor->undoManager().undoStack().size(), 1u);
  EXPECT_EQ(editor->undoManager().undoStack()[0].label, "Resize Annotation Square");

  // The press on the handle was taken by the session layer and did not reach the listener under
  // it.
  EXPECT_EQ(pressesBelow, 0);
  // Away from the element and its handles the layer takes nothing: the press goes below it.
  tester.down(onPage({600, 400}));
  EXPECT_EQ(editor->currentDragSession(), nullptr);
  EXPECT_EQ(pressesBelow, 1);
  tester.up();
}

// Feeds sessions by hand to separate clicks from drags. Travel of less than 4 units on both axes
// makes a click and sends no update; reaching the threshold on one axis makes a drag, and then
// neither click callback runs.
TEST_F(PointerSessionTest, PressAndReleaseInPlaceIsAClickOnTheArea) {
  HandledSquare& element = selectSquare();
  ASSERT_NE(element.draggableBody(), nullptr);
  // This is the "left" handle, which is why the expected rect below is computed for "left".
  DraggableArea& area = *element.handleAreas().at(0);
  struct Case {
    const char* what;
    int buttons;
    Offset travel;
    bool clicked, secondary;
    int updates;
  } cases[] = {
      {"primary in place", ui::kPrimaryButton, {0, 0}, true, false, 0},
      {"3 units is still in place", ui::kPrimaryButton, {3, 3}, true, false, 0},
      {"secondary in place", ui::kSecondaryButton, {0, 0}, false, true, 0},
      // The move, then the release's own update.
      {"a real drag", ui::kPrimaryButton, {5, 0}, false, false, 2},
      {"a secondary drag", ui::kSecondaryButton, {0, -6}, false, false, 2},
  };
  // This point is well away from the handle. A session fed directly does no hit test and works
  // from the travel alone.
  const Offset at = onPage({50, 50});
  for (const Case& c : cases) {
    std::vector<Offset> clicks, secondaryClicks;
    // The callbacks are set again in each pass because they capture lists that live only for that
    // pass.
    area.onClick = [&](Offset p) { clicks.push_back(p); };
    area.onSecondaryClick = [&](Offset p) { secondaryClicks.push_back(p); };
    int updates = 0;
    // Stays empty if onDragEnd never runs, so a missed end cannot pass for a travel of 0,0.
    std::optional<Offset> endDelta;
    auto session = DragSession::create({.area = &area,
                                        .onDragEnd = [&](DragSession& s) { endDelta = s.delta; },
                                        .onDragUpdate = [&](DragSession&) { ++updates; },
                                        .rect = kSquareRect});
    // create() already makes the session the editor's current one, before it has seen the press.
    EXPECT_EQ(editor->currentDragSession(), session.get()) << c.what;
    session->handlePointerEvent(event(ui::PointerEventType::down, at, c.buttons));
    session->handlePointerEvent(event(ui::PointerEventType::move, at + c.travel, c.buttons));
    session->handlePointerEvent(event(ui::PointerEventType::up, at + c.travel));
    EXPECT_EQ(updates, c.updates) << c.what;
    // The end sees the whole travel, threshold or not.
    EXPECT_EQ(endDelta, c.travel) << c.what;
    // The release applies the travel even below the threshold. For 3,3 the left side ends at 103
    // although no update was sent, and the vertical part has no effect on this handle.
    EXPECT_EQ(session->rect, DragSession::rectForDelta("left", kSquareRect, c.travel, false)) << c.what;
    // A click reports the point of release, not of the press, and in document coordinates rather
    // than those of the page.
    const Offset documentPoint = editor->viewport()->globalToDocument(at + c.travel);
    EXPECT_EQ(clicks, c.clicked ? std::vector<Offset>{documentPoint} : std::vector<Offset>{}) << c.what;
    EXPECT_EQ(secondaryClicks, c.secondary ? std::vector<Offset>{documentPoint} : std::vector<Offset>{}) << c.what;
    EXPECT_EQ(editor->currentDragSession(), nullptr) << c.what;
    EXPECT_FALSE(editor->undoManager().isPaused()) << c.what;
  }
}

// An area named "none" never starts a drag: no callback runs and the undo manager is not paused,
// even though the pointer travels 50 units. The release still has to clear the current session.
TEST_F(PointerSessionTest, TheNoneAreaDragsNothingButItsReleaseStillEndsTheSession) {
  HandledSquare& element = selectSquare();
  struct NoArea : SquareArea {
    NoArea(PDFPage& page) : SquareArea("none", kSquareRect, page, 0) {}
  } none(firstPage());
  none.onClick = [](Offset) { FAIL() << "no click on the none area"; };
  // One counter serves all three callbacks, so a single check for 0 covers start, update and end.
  int calls = 0;
  auto session = DragSession::create({.area = &none,
                                      .onDragEnd = [&](DragSession&) { ++calls; },
                                      .onDragStart = [&](DragSession&) { ++calls; },
                                      .onDragUpdate = [&](DragSession&) { ++calls; },
                                      .rect = element.rect()});
  session->handlePointerEvent(event(ui::PointerEventType::down, onPage({10, 10})));
  EXPECT_FALSE(editor->undoManager().isPaused());
  session->handlePointerEvent(event(ui::PointerEventType::move, onPage({60, 60})));
  session->handlePointerEvent(event(ui::PointerEventType::up, onPage({60, 60})));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(editor->currentDragSession(), nullptr);
}

// An exception from a drag callback must not leave the undo manager paused or the session current,
// as no later event would put that right.
TEST_F(PointerSessionTest, AFailingDragIsReportedOnceAndHandsBackTheUndoManager) {
  HandledSquare& element = selectSquare();
  int ends = 0;
  auto session = DragSession::create({.area = element.draggableBody(),
                                      .onDragEnd = [&](DragSession&) { ++ends; },
                                      .onDragUpdate = [](DragSession&) { throw std::runtime_error("cannot follow"); },
                                      .rect = element.rect()});
  session->handlePointerEvent(event(ui::PointerEventType::down, onPage(kSquareRect.center())));
  EXPECT_TRUE(editor->undoManager().isPaused());
  // Moving 20 units passes the threshold and calls the throwing update. The exception is caught
  // inside handlePointerEvent, so the next line is reached.
  session->handlePointerEvent(event(ui::PointerEventType::move, onPage(kSquareRect.center() + Offset{20, 0})));
  EXPECT_TRUE(session->failed);
  EXPECT_FALSE(editor->undoManager().isPaused());
  EXPECT_EQ(editor->currentDragSession(), nullptr);
  // Once failed, the session ignores the rest of the gesture. Otherwise this move would report a
  // second error and the release would call onDragEnd.
  session->handlePointerEvent(event(ui::PointerEventType::move, onPage(kSquareRect.center() + Offset{40, 0})));
  session->handlePointerEvent(event(ui::PointerEventType::up, onPage(kSquareRect.center() + Offset{40, 0})));
  EXPECT_EQ(ends, 0);
  ASSERT_EQ(crashes->events.size(), 1u);
  EXPECT_NE(crashes->events[0].message.find("cannot follow"), std::string::npos);
}

TEST_F(PointerSessionTest, ADragWhosePageGoesEndsAsFailedAndResumesUndo) {
  HandledSquare& element = selectSquare();
  tester.down(onPage(kSquareRect.center()));
  tester.moveTo(onPage(kSquareRect.center() + Offset{20, 20}));
  pump();
  // The raw pointer is only good until the new layout arrives. After that the test asks the editor
  // again and does not touch it.
  DragSession* session = editor->currentDragSession();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(editor->undoManager().isPaused());
  (void)element;
  // A new layout without the first page drops it and its elements.
  ui::Json dimensions = FakeEngine::dimensions(FakeEngine::pages(2));
  dimensions["pageDimensions"].asArray().erase(dimensions["pageDimensions"].asArray().begin());
  engine->emit(dimensions);
  pump();
  EXPECT_EQ(editor->currentDragSession(), nullptr);
  EXPECT_FALSE(editor->undoManager().isPaused());
  // The rest of the gesture goes nowhere.
  tester.moveTo(onPage({700, 700}));
  tester.up();
  pump();
  // A drag cut off like this leaves no undo step, although the element had already been moved.
  EXPECT_TRUE(editor->undoManager().undoStack().empty());
  for (const auto& e : crashes->events) ADD_FAILURE() << e.message;
}

// Follows one insert gesture from the press to the release. Each event gets its own log entry, and
// two moves made without a pump between them are not merged into one.
TEST_F(PointerSessionTest, AnInsertSessionTakesItsEventsOneAtATimeInOrder) {
  toolOn();
  const Offset press = onPage({400, 500});
  tester.down(press);
  // The press creates the session straight away, before anything is pumped.
  ASSERT_EQ(sessions.size(), 1u);
  RecordingInsert& session = *sessions[0];
  EXPECT_EQ(editor->currentInsertSession(), &session);
  EXPECT_TRUE(session.insertOnClick);  // nothing was selected
  EXPECT_EQ(&session.type, &testing::kSquare);
  EXPECT_EQ(&session.bucket, firstPage().annotationBucket.get());
  pump();
  EXPECT_EQ(log, (std::vector<std::string>{"start 400,500 onClick"}));
  // After the press alone, the placeholder has its corner at the start point and no size.
  EXPECT_EQ(session.placeholderRect(), Rect::fromLTWH(400, 500, 0, 0));
  tester.moveTo(press + Offset{50, 20});
  tester.moveTo(press + Offset{80, 40});
  tester.up();
  pump();
  EXPECT_EQ(log, (std::vector<std::string>{"start 400,500 onClick", "move 450,520 move", "move 480,540 move",
                                           "end 480,540 up"}));
  EXPECT_EQ(session.placeholderRect(), Rect::fromLTRB(400, 500, 480, 540));
  // placeholderRect is in page units, while the screen rect covers the same area in window
  // coordinates and so starts at the pressed window point.
  EXPECT_EQ(session.placeholderScreenRect(), Rect::fromPoints(press, press + Offset{80, 40}));
  EXPECT_EQ(editor->currentInsertSession(), nullptr);
  // After its release the session takes nothing more.
  session.push(event(ui::PointerEventType::down, press));
  pump();
  EXPECT_EQ(log.size(), 4u);
  EXPECT_TRUE(session.idle());
}

// Draws the same 10-unit stroke at different zooms and scroll offsets. The session has to store
// page points and pick the page under the press.
TEST_F(PointerSessionTest, InsertPositionsArePagePointsWhereverTheViewShows) {
  toolOn();
  struct Case {
    // A page point is (window + frame offset) / zoom, less the page's top, which is 8 for the
    // first page and 1016 for the second. In the last row y is (100 + 2100) / 2 - 1016 = 84 and x
    // is (100 + 100) / 2 = 100.
    double zoom, x, y;  // the engine's frame
    Offset window;
    int page;
    Offset pagePoint;
  } cases[] = {
      {1, 0, 0, {400, 300}, 0, {400, 292}},
      {1, 0, 900, {400, 300}, 1, {400, 184}},  // the second page starts at 1016
      {2, 0, 0, {100, 500}, 0, {50, 242}},
      {2, 100, 2100, {100, 100}, 1, {100, 84}},
  };
  for (const Case& c : cases) {
    engine->emit(ui::Json::object({{"_name", "/Frame"}, {"pixelRatio", 1}, {"zoom", c.zoom}, {"x", c.x}, {"y", c.y},
                                   {"extra", ui::Json::object({{"spaceLeft", 0}, {"spaceTop", 0}})}}));
    pump(std::chrono::milliseconds(300));
    // By 600 ms after the last event the editor's gate no longer refuses a press, so one case
    // cannot block the next.
    tester.loop().advance(std::chrono::milliseconds(600));
    const std::size_t before = sessions.size();
    tester.down(c.window);
    // Travel is scaled by the zoom, so it comes to 10 page units in each case: at zoom 2 the
    // pointer moves 20 window units.
    tester.moveTo(c.window + Offset{10 * c.zoom, 0});
    tester.up();
    pump();
    ASSERT_EQ(sessions.size(), before + 1) << c.zoom << " " << c.y;
    RecordingInsert& session = *sessions.back();
    EXPECT_EQ(&session.bucket.page, editor->getPageAtIndex(c.page)) << c.zoom << " " << c.y;
    EXPECT_EQ(session.startPosition, c.pagePoint) << c.zoom << " " << c.y;
    EXPECT_EQ(session.currentPosition, c.pagePoint + Offset(10, 0)) << c.zoom << " " << c.y;
    EXPECT_EQ(session.placeholderScreenRect(), Rect::fromLTWH(c.window.dx, c.window.dy, 10 * c.zoom, 0));
  }
}

TEST_F(PointerSessionTest, EventsWaitWhileTheStartIsAwaited) {
  toolOn();
  auto session = std::make_shared<RecordingInsert>(*firstPage().annotationBucket, log);
  // The gate has to be in place before the press is processed, as onStart looks for it only once.
  session->startGate.emplace();
  ASSERT_TRUE(editor->openNewInsertSession(session));
  const Offset press = onPage({100, 300});
  session->push(event(ui::PointerEventType::down, press));
  session->push(event(ui::PointerEventType::move, press + Offset{10, 10}));
  session->push(event(ui::PointerEventType::cancel, press + Offset{20, 20}));
  pump();
  EXPECT_EQ(log, (std::vector<std::string>{"start 100,300"}));
  // The press has left the queue and is being handled in onStart, so only the move and the cancel
  // are still waiting.
  EXPECT_EQ(session->queued(), 2u);
  // ended() turns true as soon as the cancel is pushed, well before onCancel runs. idle() stays
  // false until the queue has been worked off.
  EXPECT_TRUE(session->ended());
  EXPECT_FALSE(session->idle());
  session->startGate->complete(true);
  pump();
  // Each entry carries its own event's position, although later events had been pushed before the
  // move was handled.
  EXPECT_EQ(log, (std::vector<std::string>{"start 100,300", "move 110,310 move", "cancel 120,320 cancel"}));
  EXPECT_EQ(editor->currentInsertSession(), nullptr);
  EXPECT_TRUE(session->idle());
}

// When onStart answers false, the hooks for the move and the release are skipped. The release is
// still processed, as it is what clears the editor's current session.
TEST_F(PointerSessionTest, ARefusedStartSkipsMovesAndEndButTheReleaseStillCloses) {
  toolOn();
  auto session = std::make_shared<RecordingInsert>(*firstPage().annotationBucket, log);
  session->acceptStart = false;
  ASSERT_TRUE(editor->openNewInsertSession(session));
  const Offset press = onPage({10, 10});
  for (auto type : {ui::PointerEventType::down, ui::PointerEventType::move, ui::PointerEventType::up})
    session->push(event(type, press));
  pump();
  EXPECT_EQ(log, (std::vector<std::string>{"start 10,10"}));
  EXPECT_FALSE(session->startAccepted());
  EXPECT_EQ(editor->currentInsertSession(), nullptr);
}

TEST_F(PointerSessionTest, InsertSessionsNeedATool_AFreeSpot_AndTheGate) {
  // No tool: no session, and the layer lets the press through.
  tester.down(onPage({400, 500}));
  tester.up();
  EXPECT_TRUE(sessions.empty());
  EXPECT_EQ(pressesBelow, 1);
  // Building a session with no active tool throws from the constructor, so code that makes one
  // directly needs a tool first.
  EXPECT_THROW(RecordingInsert(*firstPage().annotationBucket, log), InsertSessionError);

  toolOn();
  // On an element there is nothing to draw.
  tester.down(onPage(kSquareRect.center()));
  tester.up();
  EXPECT_TRUE(sessions.empty());
  // While a session's start is still awaited it stays current, and a press soon after its last
  // event is refused by the editor's gate.
  gateStarts = true;
  tester.down(onPage({400, 500}));
  tester.up();
  pump();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(editor->currentInsertSession(), sessions[0].get());
  // Only later sessions start ungated; the one just made still waits on its own gate.
  gateStarts = false;
  // One millisecond short of the limit, so the next press is refused and the waiting session stays
  // current.
  tester.loop().advance(std::chrono::milliseconds(599));
  tester.down(onPage({400, 520}));
  tester.up();
  pump();
  EXPECT_EQ(sessions.size(), 1u);
  EXPECT_EQ(editor->currentInsertSession(), sessions[0].get());
  // Just the first session's start is logged. Its release is queued behind the gate, and the
  // refused press created no session.
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(pressesBelow, 3);  // the refused press, like the one on the element, went below
  // Makes 600 ms since the first session's last event. The refused press did not restart the wait,
  // and now a new session may replace the one still waiting.
  tester.loop().advance(std::chrono::milliseconds(1));
  tester.down(onPage({400, 540}));
  tester.up();
  pump();
  EXPECT_EQ(sessions.size(), 2u);
  EXPECT_EQ(log.back(), "end 400,540 up");
  EXPECT_EQ(editor->currentInsertSession(), nullptr);
  // The stuck session finishes later without disturbing anything.
  sessions[0]->startGate->complete(true);
  pump();
  // The old session still works off its queued release, with its own position, after another
  // session has come and gone.
  EXPECT_EQ(log.back(), "end 400,500 up");
}

}  // namespace
}  // namespace vellora
