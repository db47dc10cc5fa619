// The document view's root layer against the scripted engine: which presses the module takes and
// which go to the engine, the queue's order across the first frame and across a failing event,
// clicks and drags on text markups, the gate of insert sessions, hover, and the draggable areas'
// views with their cursors; and the areas' geometry per handle name.
#include "app/workspace/arena/layers/root_layer.h"

#include <gtest/gtest.h>

#include <map>

#include "app/menu/intents.h"
#include "app/base/json_ex.h"
#include "app/pdf/document.h"
#include "app/pdf/document_scroll_view.h"
#include "app/pdf/drag_session.h"
#include "app/pdf/draggable_area.h"
#include "app/pdf/editor.h"
#include "app/pdf/insert_session.h"
#include "app/pdf/viewport.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/tests/pdf/support/plain_element.h"
#include "app/workspace/arena/draggable_area_widget.h"
#include "toolkit/services/logical_keys.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/shortcuts.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using testing::PlainElement;
using testing::plainItem;
using namespace std::chrono_literals;

const std::vector<std::string> kHandleNames = {"left",    "right",    "top",        "bottom",
                                               "topLeft", "topRight", "bottomLeft", "bottomRight"};

class HandledSquare : public PlainElement {
public:
  using PlainElement::PlainElement;
  std::vector<std::string> draggableHandleNames() const override { return kHandleNames; }
};

// Writes down what its queue hands it.
class RecordingInsert : public InsertSession {
public:
  RecordingInsert(Bucket& bucket, std::vector<std::string>& log) : InsertSession(bucket), _log(log) {}
  std::optional<ui::Completer<bool>> startGate;

protected:
  ui::Future<bool> onStart() override {
    _log.push_back(std::string("start") + (insertOnClick ? " onClick" : ""));
    if (startGate) return startGate->future();
    return ui::Future<bool>::value(true);
  }
  ui::Future<void> onMove() override { return note("move"); }
  ui::Future<void> onEnd() override { return note("end"); }
  ui::Future<void> onCancel() override { return note("cancel"); }

private:
  ui::Future<void> note(const char* step) {
    _log.push_back(step);
    return ui::Future<void>::value();
  }
  std::vector<std::string>& _log;
};

// A square at (100, 100, 300, 200) and a highlight at (100, 400, 500, 430) on the first page, and a
// text block at (400, 250, 700, 350); at zoom 1 from the top, the first page's point p is the window
// point p + (0, 8). The window is 800 by 600.
const Rect kSquareRect = Rect::fromLTWH(100, 100, 200, 100);
const Rect kMarkupRect = Rect::fromLTWH(100, 400, 400, 30);

class RootLayerTest : public testing::EngineViewTest {
protected:
  RootLayerTest() : EngineViewTest("root-layer") {
    registry.annotationDecoder = [](Bucket& bucket, const ui::Json& item) -> std::unique_ptr<PDFElement> {
      const ElementType& kind = testing::plainKind(item["type"].stringOr(""), bucket.annotation);
      return std::make_unique<HandledSquare>(kind, bucket, item);
    };
    registry.contentDecoder = testing::decodePlain;
    registry.createDraggableArea = [](const std::string& name, const Rect& rect, PDFPage& page, double padding) {
      return DraggableArea::create(name, rect, page, padding);
    };
    registry.createInsertSession = [this](Bucket& bucket) -> std::shared_ptr<InsertSession> {
      if (failNextInsert) {
        failNextInsert = false;
        auto session = std::make_shared<RecordingInsert>(bucket, log);
        sessions.push_back(session);
        editor->openNewInsertSession(session);
        throw std::runtime_error("no session today");
      }
      auto session = std::make_shared<RecordingInsert>(bucket, log);
      if (gateStarts) session->startGate.emplace();
      sessions.push_back(session);
      return session;
    };
    engine->answerWith("/Load", [this](const ui::Json& request) {
      ui::Json list = ui::Json::array();
      if (request["pageId"].intOr(0) != 1) return ui::Json::object({{"data", list}});
      if (request["_handler"] == ui::Json("ANNOTATION")) {
        list.push_back(plainItem(5, kSquareRect));
        list.push_back(plainItem(6, kMarkupRect, "Highlight"));
      } else {
        list.push_back(plainItem(7, Rect::fromLTWH(400, 250, 300, 100), "Text"));
      }
      return ui::Json::object({{"data", list}});
    });
    engine->answer("/Update", ui::Json::object({{"data", ui::Json::object()}}));
    engine->answer("/Delete", ui::Json::object({{"data", ui::Json::object()}}));
  }
  ~RootLayerTest() override {
    unmount();
    sessions.clear();
    editor.reset();
  }

  // Loads the document and shows it with the root layer; the first frame comes unless told not to.
  void start(bool firstFrame = true) {
    editor = std::make_unique<Editor>(DocumentInitialParams::file(URI("/docs/a.pdf")),
                                      std::make_shared<UndoManager>(nullptr, nullptr, nullptr), EditorCollaborators{},
                                      registry);
    ui::unawaited(editor->load({}));
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(2)));
    pump();
    show();
    if (firstFrame) frame();
    engine->clearRequests();
  }
  void show() {
    // The window binds Delete to the delete intent.
    tester.pumpWidget(ui::Shortcuts(
        {.shortcuts = {{ui::single(ui::LogicalKeyboardKey::del), std::make_shared<DeleteIntent>()}},
         .child = ui::make<DocumentScrollView>(DocumentScrollView::Props{
             .editor = editor.get(),
             .layers = {ui::make<DocumentScrollViewRootLayer>(DocumentScrollViewRootLayer::Props{.editor = editor.get()})}})}));
    pump();
  }
  void frame() {
    engine->emit(ui::Json::parse(R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 1, "x": 0, "y": 0,
                                     "extra": {"spaceLeft": 0, "spaceTop": 0}})"));
    pump(300ms);
  }

  PDFPage& firstPage() { return *editor->getPageAtIndex(0); }
  Offset onPage(Offset pagePoint) { return editor->viewport()->pageToGlobal(pagePoint, firstPage()); }
  PDFElement& annotation(std::int64_t id) {
    for (PDFElement* element : firstPage().annotationBucket->elementsNow())
      if (element->id() == id) return *element;
    throw std::runtime_error("no annotation " + std::to_string(id));
  }
  PDFElement& square() { return annotation(5); }
  PDFElement& markup() { return annotation(6); }
  void tool(Mode& mode, const ElementType* kind) {
    editor->setMode(mode);
    tester.loop().advance(Editor::kModeSwitchDelay);
    pump();
    mode.setActiveType(kind);
    pump();
    ASSERT_EQ(&editor->mode(), &mode);
  }
  void click(Offset window, Offset travel = {}) {
    tester.down(window);
    if (travel != Offset{}) tester.moveTo(window + travel);
    tester.up();
    pump();
  }
  // The engine's presses and releases (and moves when asked) since the last call, then forgotten.
  std::vector<std::string> input(bool moves = false) {
    pump();
    std::vector<std::string> kinds;
    for (const ui::Json& r : engine->requests("/Input")) {
      if (r["inputClass"] != ui::Json(1)) continue;
      static const char* names[] = {"press", "release", "move", "enter", "exit"};
      const std::string kind = names[r["inputType"].intOr(0)];
      if (moves || kind == "press" || kind == "release") kinds.push_back(kind);
    }
    engine->clearRequests();
    return kinds;
  }
  std::vector<std::string> cursors() {
    std::vector<std::string> names;
    for (const ui::Json& r : engine->requests("/Cursor.Update")) names.push_back(r["cursor"].stringOr(""));
    return names;
  }

  ElementRegistry registry;
  std::vector<std::string> log;
  std::vector<std::shared_ptr<RecordingInsert>> sessions;
  bool gateStarts = false;
  bool failNextInsert = false;
  std::unique_ptr<Editor> editor;
};

TEST_F(RootLayerTest, EachPressGoesToTheModuleOrToTheEngineByModeToolAndElement) {
  start();
  enum Where { empty, onSquare, onText };
  struct Case {
    const char* what;
    ModeLabel mode;
    const ElementType* tool;
    Where where;
    bool engine;
    std::int64_t selects;  // the id selected after the click, 0 for none
    std::size_t sessions;  // insert sessions made
  } cases[] = {
      {"reading, empty page", ModeLabel::none, nullptr, empty, true, 0, 0},
      {"reading, on an element", ModeLabel::none, nullptr, onSquare, false, 5, 0},
      {"annotating without a tool, empty page", ModeLabel::annotation, nullptr, empty, true, 0, 0},
      {"annotating without a tool, on an element", ModeLabel::annotation, nullptr, onSquare, false, 5, 0},
      {"annotating with a tool, empty page", ModeLabel::annotation, &testing::kSquare, empty, false, 0, 1},
      {"annotating with a tool, on its kind", ModeLabel::annotation, &testing::kSquare, onSquare, false, 5, 0},
      // Elements of other kinds than the tool's are out of reach: the tool draws over them.
      {"annotating with another tool, on an element", ModeLabel::annotation, &testing::kLink, onSquare, false, 0, 1},
      {"editing content, empty page", ModeLabel::content, nullptr, empty, false, 0, 0},
      {"editing content, on a text block", ModeLabel::content, nullptr, onText, false, 7, 0},
  };
  for (const Case& c : cases) {
    Mode& mode = editor->labelToMode(c.mode);
    tool(mode, c.tool);
    tester.loop().advance(Editor::kInsertSessionGap);
    input();
    const Offset at = c.where == onSquare ? onPage(kSquareRect.center())
                      : c.where == onText ? onPage({550, 300})
                                          : onPage({600, 500});
    const std::size_t before = sessions.size();
    tester.down(at);
    tester.up();
    pump();
    const std::vector<std::string> sent = input();
    EXPECT_EQ(sent, (c.engine ? std::vector<std::string>{"press", "release"} : std::vector<std::string>{})) << c.what;
    EXPECT_EQ(editor->selectedElement() ? editor->selectedElement()->id() : 0, c.selects) << c.what;
    EXPECT_EQ(sessions.size() - before, c.sessions) << c.what;
    ui::unawaited(editor->clearSelection());
    pump();
  }
  for (const auto& e : crashes->events) ADD_FAILURE() << e.message;
}

TEST_F(RootLayerTest, APressOnAnElementSelectsItAndDragsItInTheSameGesture) {
  start();
  const Offset grip = onPage(kSquareRect.center());
  tester.down(grip);
  pump();
  EXPECT_EQ(editor->selectedElement(), &square());
  ASSERT_NE(editor->currentDragSession(), nullptr);
  tester.moveTo(grip + Offset{30, 10});
  tester.moveTo(grip + Offset{40, 12});
  tester.up();
  pump();
  EXPECT_EQ(square().rect(), kSquareRect.shift({40, 12}));
  EXPECT_EQ(editor->currentDragSession(), nullptr);
  EXPECT_TRUE(input().empty());
  // The selected element now shows its move area and its eight handles, each where it belongs.
  for (const std::string& name : std::vector<std::string>{"move", "topLeft", "bottomRight"}) {
    ASSERT_TRUE(tester.any(ui::find::byKey(ui::ValueKey("DraggableArea-" + name)))) << name;
  }
  const Rect topLeft = tester.getRect(ui::find::byKey(ui::ValueKey("DraggableArea-topLeft")));
  const Rect moved = kSquareRect.shift({40, 12});
  EXPECT_EQ(topLeft, Rect::fromCenter(onPage(moved.topLeft() - Offset{4, 4}), 8, 8));
  EXPECT_EQ(tester.getRect(ui::find::byKey(ui::ValueKey("DraggableArea-move"))),
            Rect::fromPoints(onPage(moved.topLeft()), onPage(moved.bottomRight())).inflate(4));
  // Ctrl+Z puts it back.
  ui::unawaited(editor->undo());
  pump();
  EXPECT_EQ(square().rect(), kSquareRect);
}

TEST_F(RootLayerTest, EventsBeforeTheFirstFrameWaitAndAreHandledInOrderAfterIt) {
  start(/*firstFrame=*/false);
  const Offset at{600, 508};
  tester.down(at);
  tester.moveTo(at + Offset{20, 0});
  tester.up();
  pump();
  EXPECT_TRUE(input().empty());
  frame();
  EXPECT_TRUE(input().empty());
  // The next event starts the loop, which takes the waiting ones first.
  tester.hover(at + Offset{40, 0});
  pump();
  EXPECT_EQ(input(true), (std::vector<std::string>{"press", "move", "release", "move"}));
}

TEST_F(RootLayerTest, EventsStillWaitingAreDroppedWhenTheLayerGoes) {
  start(/*firstFrame=*/false);
  tester.down({600, 508});
  tester.up();
  pump();
  unmount();
  frame();
  EXPECT_TRUE(input().empty());
  for (const auto& e : crashes->events) ADD_FAILURE() << e.message;
}

TEST_F(RootLayerTest, AClickOnAHighlightSelectsItWhileADragThatSelectsTextDoesNot) {
  start();
  const Offset on = onPage({200, 415});
  // A click, even one that wobbles by up to 4 units.
  click(on, {4, -4});
  EXPECT_EQ(editor->selectedElement(), &markup());
  EXPECT_EQ(input(), (std::vector<std::string>{"press", "release"}));
  ui::unawaited(editor->clearSelection());
  pump();

  // A drag across it that selected text leaves it alone.
  tester.down(on);
  tester.moveTo(on + Offset{60, 0});
  pump();
  engine->selectText("marked words");
  tester.up();
  pump();
  EXPECT_EQ(editor->selectedElement(), nullptr);
  EXPECT_EQ(engine->selectedText(), "marked words");

  // A drag that selected nothing selects it after all.
  tester.down(on);
  tester.moveTo(on + Offset{5, 0});
  tester.up();
  pump();
  EXPECT_EQ(editor->selectedElement(), &markup());
  ui::unawaited(editor->clearSelection());
  pump();

  // A press elsewhere forgets the highlight's press: its release near that old press, over the
  // highlight, is a text drag like any other.
  tester.down(on);
  tester.moveTo(on + Offset{80, 0});
  pump();
  engine->selectText("more words");
  tester.up();
  pump();
  tester.down(onPage({200, 380}));
  tester.moveTo(on + Offset{2, 2});
  pump();
  engine->selectText("words across");
  tester.up();
  pump();
  EXPECT_EQ(editor->selectedElement(), nullptr);
  for (const auto& e : crashes->events) ADD_FAILURE() << e.message;
}

TEST_F(RootLayerTest, APressWhileTheLastSessionIsFinishingInsertsNothingFor600ms) {
  start();
  tool(editor->annotationMode(), &testing::kSquare);
  gateStarts = true;
  click(onPage({600, 480}), {30, 30});
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"start onClick"}));
  // The first session still waits for its start, so it stays current; a press soon after its last
  // event starts nothing and leaves the waiting session's flag as it was.
  gateStarts = false;
  ui::unawaited(editor->select(&square()));
  pump();
  tester.loop().advance(599ms);
  click(onPage({650, 520}));
  EXPECT_EQ(sessions.size(), 1u);
  EXPECT_EQ(editor->currentInsertSession(), sessions[0].get());
  EXPECT_TRUE(sessions[0]->insertOnClick);
  EXPECT_EQ(editor->selectedElement(), nullptr);
  tester.loop().advance(1ms);
  click(onPage({650, 520}));
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(log, (std::vector<std::string>{"start onClick", "start onClick", "end"}));
  EXPECT_EQ(editor->currentInsertSession(), nullptr);
  // The first one finishes later on its own.
  sessions[0]->startGate->complete(true);
  pump();
  EXPECT_EQ(log, (std::vector<std::string>{"start onClick", "start onClick", "end", "move", "end"}));
  EXPECT_TRUE(input().empty());
}

TEST_F(RootLayerTest, AFailingPressIsReportedAndItsMovesAndReleaseAreStillHandled) {
  start();
  tool(editor->annotationMode(), &testing::kSquare);
  failNextInsert = true;
  const Offset at = onPage({600, 480});
  tester.down(at);
  tester.moveTo(at + Offset{20, 20});
  tester.up();
  pump();
  ASSERT_EQ(crashes->events.size(), 1u);
  EXPECT_NE(crashes->events[0].message.find("no session today"), std::string::npos);
  // The session the failing step had opened received the rest of the gesture: its release ended it.
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_TRUE(sessions[0]->ended());
  EXPECT_EQ(editor->currentInsertSession(), nullptr);
  // And the next gesture is handled as usual.
  tester.loop().advance(Editor::kInsertSessionGap);
  click(at + Offset{0, 50}, {10, 10});
  EXPECT_EQ(sessions.size(), 2u);
  EXPECT_EQ(log, (std::vector<std::string>{"start onClick", "move", "end"}));
}

TEST_F(RootLayerTest, HoverFollowsThePointerKeepsTheSelectedElementAndClearsOnExit) {
  start();
  tester.hover(onPage(kSquareRect.center()));
  pump();
  EXPECT_EQ(editor->hoveringElement(), &square());
  EXPECT_EQ(input(true), (std::vector<std::string>{"move"}));
  // The hover box: the element grown by 4 with a 1-unit border.
  const ui::Finder box = ui::find::byWidgetPredicate("hover box", [](const ui::Widget& w) {
    auto* decorated = dynamic_cast<const ui::DecoratedBoxWidget*>(&w);
    return decorated && decorated->props.decoration.border && decorated->props.decoration.border->top->width == 1;
  });
  ASSERT_EQ(tester.findAll(box).size(), 1u);
  EXPECT_EQ(tester.getRect(box),
            Rect::fromPoints(onPage(kSquareRect.topLeft()), onPage(kSquareRect.bottomRight())).inflate(4));

  tester.hover(onPage({200, 415}));
  pump();
  EXPECT_EQ(editor->hoveringElement(), &markup());
  ui::unawaited(editor->select(&markup()));
  pump();
  EXPECT_EQ(editor->hoveringElement(), nullptr);  // selecting clears it
  tester.hover(onPage({210, 415}));
  pump();
  EXPECT_EQ(editor->hoveringElement(), nullptr);  // over the selected element it stays as it was
  tester.hover(onPage(kSquareRect.center()));
  pump();
  EXPECT_EQ(editor->hoveringElement(), &square());
  tester.hover({-50, -50});  // out of the window
  pump();
  EXPECT_EQ(editor->hoveringElement(), nullptr);

  // In the content mode, and with a tool, hovering stays in the module.
  for (auto [mode, kind] : {std::pair<Mode*, const ElementType*>{&editor->contentMode(), nullptr},
                            std::pair<Mode*, const ElementType*>{&editor->annotationMode(), &testing::kSquare}}) {
    tool(*mode, kind);
    input();
    tester.hover(onPage({550, 300}));
    tester.hover(onPage({560, 310}));
    pump();
    EXPECT_TRUE(input(true).empty()) << mode->domain();
    PDFElement* hovering = editor->hoveringElement();
    EXPECT_EQ(hovering ? hovering->id() : 0, mode->isContent() ? 7 : 0) << mode->domain();
  }
}

TEST_F(RootLayerTest, AHandleAsksForItsCursorAndLeavingItAsksForThePointerEvenMidDrag) {
  start();
  ui::unawaited(editor->select(&square()));
  pump();
  const Offset corner = onPage(kSquareRect.bottomRight() + Offset{4, 4});
  tester.hover(corner - Offset{20, 20});
  tester.hover(corner);
  pump();
  // Leaving the move area for the handle on its corner asks for the pointer in between.
  EXPECT_EQ(cursors(), (std::vector<std::string>{"Move", "Pointer", "SouthEastResize"}));
  engine->clearRequests();
  tester.down(corner);
  ASSERT_NE(editor->currentDragSession(), nullptr);
  EXPECT_EQ(editor->currentDragSession()->areaName(), "bottomRight");
  tester.moveTo(corner + Offset{40, 30});
  pump();
  // The pointer left the handle before the handle followed it to the new corner.
  EXPECT_EQ(cursors(), (std::vector<std::string>{"Pointer", "SouthEastResize"}));
  EXPECT_NE(editor->currentDragSession(), nullptr);
  tester.up();
  pump();
  EXPECT_EQ(square().rect(), Rect::fromLTRB(100, 100, 340, 230));
  EXPECT_TRUE(input().empty());
}

TEST_F(RootLayerTest, TheDocumentViewKeysActOnTheSelectedElement) {
  start();
  PDFElement& element = square();
  ui::unawaited(editor->select(&element));
  pump();
  tester.sendKey(ui::LogicalKeyboardKey::arrowRight);
  tester.sendKey(ui::LogicalKeyboardKey::arrowDown);
  pump();
  EXPECT_EQ(element.rect(), kSquareRect.shift({1, 1}));
  tester.sendKey(ui::LogicalKeyboardKey::tab);
  pump();
  EXPECT_EQ(editor->selectedElement(), &markup());
  tool(editor->annotationMode(), &testing::kSquare);
  ui::unawaited(editor->select(&element));
  pump();
  tester.sendKey(ui::LogicalKeyboardKey::escape);
  pump();
  EXPECT_EQ(editor->selectedElement(), nullptr);
  EXPECT_EQ(editor->mode().activeType(), nullptr);
  ui::unawaited(editor->select(&element));
  pump();
  engine->clearRequests();
  tester.sendKey(ui::LogicalKeyboardKey::del);
  pump();
  EXPECT_EQ(engine->requests("/Delete").size(), 1u);
  EXPECT_TRUE(element.deleted);
  EXPECT_EQ(editor->selectedElement(), nullptr);
  // Without a selection the arrows scroll.
  const double y = editor->viewport()->position().dy;
  tester.sendKey(ui::LogicalKeyboardKey::arrowDown);
  pump();  // the key's glide starts at this frame
  pump(300ms);
  EXPECT_GT(editor->viewport()->position().dy, y);
}

TEST_F(RootLayerTest, CreateGivesEachAreaNameItsRectCursorAndStyle) {
  start();
  PDFPage& page = firstPage();
  const Rect element = Rect::fromLTRB(10, 20, 110, 70);
  const std::map<std::string, std::pair<Offset, std::string>> spots = {
      {"left", {{0, 0.5}, "WestResize"}},           {"right", {{1, 0.5}, "EastResize"}},
      {"top", {{0.5, 0}, "NorthResize"}},           {"bottom", {{0.5, 1}, "SouthResize"}},
      {"topLeft", {{0, 0}, "NorthWestResize"}},     {"topRight", {{1, 0}, "NorthEastResize"}},
      {"bottomLeft", {{0, 1}, "SouthWestResize"}},  {"bottomRight", {{1, 1}, "SouthEastResize"}}};
  for (double padding : {4.0, 12.0}) {
    const Rect r = element.inflate(padding);
    for (double radius : {4.0, 6.0}) {
      for (const auto& [name, spot] : spots) {
        auto area = DraggableArea::create(name, element, page, padding, radius);
        const Offset point{r.left + r.width() * spot.first.dx, r.top + r.height() * spot.first.dy};
        EXPECT_EQ(area->rect(), Rect::fromCenter(point, 2 * radius, 2 * radius)) << name << " " << padding;
        EXPECT_EQ(area->cursor(), spot.second) << name;
        EXPECT_EQ(area->style(), DraggableAreaStyle::circleHandle) << name;
        EXPECT_TRUE(area->isHandle()) << name;
        EXPECT_FALSE(area->onClick) << name;
      }
    }
    auto move = DraggableArea::create("move", element, page, padding);
    EXPECT_EQ(move->rect(), r);
    EXPECT_EQ(move->cursor(), "Move");
    EXPECT_EQ(move->style(), DraggableAreaStyle::dashedRectangleBox);
    EXPECT_FALSE(move->isHandle());
    auto none = DraggableArea::create("none", element, page, padding);
    EXPECT_EQ(none->rect(), r);
    EXPECT_EQ(none->cursor(), "Pointer");
    EXPECT_EQ(none->style(), DraggableAreaStyle::none);
    EXPECT_FALSE(none->isHandle());
  }
  // The worked example: the top-left handle of (10, 20, 110, 70) padded by 4.
  auto topLeft = DraggableArea::create("topLeft", element, page, 4);
  EXPECT_EQ(topLeft->rect(), Rect::fromLTRB(2, 12, 10, 20));
  EXPECT_EQ(topLeft->toString(), "topLeft-(" + rectToString(Rect::fromLTRB(2, 12, 10, 20)) + ")");
  // Owners move it with the element.
  topLeft->setRect(element.shift({5, 5}));
  EXPECT_EQ(topLeft->rect(), Rect::fromLTRB(7, 17, 15, 25));
  EXPECT_TRUE(topLeft->contains({8, 18}));
  EXPECT_FALSE(topLeft->contains({30, 30}));
  EXPECT_THROW(DraggableArea::create("diagonal", element, page, 4), std::invalid_argument);
  EXPECT_EQ(toString(DraggableAreaStyle::dashedRectangleBox), "DraggableAreaStyle.dashedRectangleBox");
  // On screen it follows the view: at zoom 2 it doubles and the page's offset comes in.
  engine->emit(ui::Json::parse(R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 2, "x": 0, "y": 0,
                                   "extra": {"spaceLeft": 0, "spaceTop": 0}})"));
  pump(300ms);
  EXPECT_EQ(topLeft->screenRect(), Rect::fromLTRB(14, 34 + 16, 30, 50 + 16));
}

}  // namespace
}  // namespace vellora
