// The editor's element side against the scripted engine: modes switching through None, selection
// with editing and hover, the hit test by mode and tool, the insert gate, and buckets loaded where
// scrolling paused.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/pdf/editor.h"
#include "app/pdf/viewport.h"
#include "app/tests/pdf/support/editor_fixture.h"
#include "app/tests/pdf/support/plain_element.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using testing::EditorTest;
using testing::FakeEngine;
using testing::PlainElement;
using testing::plainItem;

// Counts its selection and editing hooks; may run a step when selected.
class WatchedElement : public PlainElement {
public:
  using PlainElement::PlainElement;
  // The count goes up before the step runs, so a step that starts another selection already sees
  // this element as counted.
  void onSelected() override {
    ++selected;
    if (whenSelected) whenSelected();
  }
  void onUnselected() override { ++unselected; }
  void onStartEdit() override { ++editStarts; }
  // Completes at once, so ending an edit adds no wait of its own to the tests.
  ui::Future<void> onEndEdit() override {
    ++editEnds;
    return ui::Future<void>::value();
  }
  int selected = 0, unselected = 0, editStarts = 0, editEnds = 0;
  std::function<void()> whenSelected;
};

// Used for both the annotation and the content buckets, so every element they decode is a
// WatchedElement. The cast in element() depends on that.
std::unique_ptr<PDFElement> decodeWatched(Bucket& bucket, const ui::Json& item) {
  return std::make_unique<WatchedElement>(testing::plainKind(item["type"].stringOr(""), bucket.annotation), bucket,
                                          item);
}

// Tells when it becomes active and inactive.
class RecordingMode : public Mode {
public:
  // The log is kept by reference, so modes that are given the same one write into a single list
  // and the order of their changes can be compared.
  RecordingMode(Editor& editor, std::string domain, std::vector<std::string>& log)
      : Mode(editor), _domain(std::move(domain)), _log(log) {}
  std::string domain() const override { return _domain; }
  void onActive() override { _log.push_back("on " + _domain); }
  void onInactive() override { _log.push_back("off " + _domain); }

private:
  std::string _domain;
  std::vector<std::string>& _log;
};

// An insert session whose element is handed in from outside; null stands for a session that has
// drawn nothing yet.
class DrawingSession : public InsertSession {
public:
  DrawingSession(Bucket& bucket, PDFElement* drawn) : InsertSession(bucket), drawn(drawn) {}
  PDFElement* element() const override { return drawn; }
  PDFElement* drawn;
};

class ElementsTest : public EditorTest {
protected:
  // The decoders and mode factories are in place before a test makes its editor. The modes created
  // by them share one log, and the buckets get their contents from the items map.
  ElementsTest() {
    elements.annotationDecoder = decodeWatched;
    elements.contentDecoder = decodeWatched;
    elements.annotationMode = [this](Editor& e) { return std::make_unique<RecordingMode>(e, Mode::kAnnotation, log); };
    elements.contentMode = [this](Editor& e) { return std::make_unique<RecordingMode>(e, Mode::kContent, log); };
    engine.answer("/Update", ui::Json::object({{"data", ui::Json::object()}}));
    // The map is read when the request arrives, so a test must fill it before it calls open(). A
    // page without an entry gets an empty list, which still answers the load.
    engine.answerWith("/Load", [this](const ui::Json& request) {
      ui::Json list = ui::Json::array();
      auto it = items.find({request["pageId"].intOr(0), request["_handler"].stringOr("")});
      if (it != items.end()) list = ui::Json(it->second);
      return ui::Json::object({{"data", list}});
    });
  }

  // A loaded editor whose first frame has arrived, so that the first page's buckets load.
  Editor& open(std::size_t pages = 3) {
    Editor& editor = loaded(FakeEngine::pages(pages));
    frame(editor);
    app.pump();
    return editor;
  }
  // Looks through the page's annotation bucket first and its content bucket second. An id that
  // isn't there throws, so a wrong id or a bucket still waiting for its load ends the test with a
  // message instead of a bad reference.
  WatchedElement& element(Editor& editor, std::int64_t id, int page = 0) {
    for (Bucket* bucket : {editor.getPageAtIndex(page)->annotationBucket.get(),
                           editor.getPageAtIndex(page)->contentBucket.get()}) {
      for (PDFElement* e : bucket->elementsNow())
        if (e->id() == id) return static_cast<WatchedElement&>(*e);
    }
    throw std::runtime_error("no element #" + std::to_string(id));
  }
  // Switches through None at once, without the 200 ms wait.
  void enter(Editor& editor, Mode& mode, const ElementType* tool = nullptr) {
    // Resetting goes to None immediately and drops a switch that is still waiting. From None the
    // next mode is entered without a delay, and the tool is chosen last, null meaning no tool.
    editor.resetMode();
    editor.setMode(mode);
    mode.setActiveType(tool);
    app.pump();
  }
  // Keeps the order and the repeats of the requests, so a test can also see whether a page was
  // loaded twice.
  std::vector<std::int64_t> loadedPageIds(const std::string& handler) {
    std::vector<std::int64_t> ids;
    for (const ui::Json& r : engine.requests("/Load"))
      if (r["_handler"] == ui::Json(handler)) ids.push_back(r["pageId"].intOr(0));
    return ids;
  }
  // Moves the clock first and pumps afterwards, so that whatever the timers set off is done before
  // the test looks.
  void advance(std::chrono::milliseconds d) {
    app.loop().advance(d);
    app.pump();
  }

  std::vector<std::string> log;
  // The engine's items per page id and handler.
  std::map<std::pair<std::int64_t, std::string>, ui::Json::Array> items;
};

TEST_F(ElementsTest, LeavingAModePassesThroughNoneFor200ms) {
  Editor& editor = makeEditor();
  editor.setMode(editor.annotationMode());
  EXPECT_TRUE(editor.mode().isNone());  // not loaded yet

  Editor& ready = open();
  // From None there is nothing to leave, so the mode changes at once; the delay applies only
  // between two other modes.
  ready.setMode(ready.annotationMode());
  EXPECT_TRUE(ready.mode().isAnnotation());
  app.pump();
  engine.clearRequests();
  log.clear();
  // The old mode turns inactive and the engine's selection is cleared right away, while the new
  // mode becomes active only after the wait. The two checks at 199 and 200 ms pin the exact
  // moment.
  ready.setMode(ready.contentMode());
  app.pump();
  EXPECT_TRUE(ready.mode().isNone());
  EXPECT_EQ(engine.requests("/Selection.Clear").size(), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"off ANNOTATION"}));
  advance(199ms);
  EXPECT_TRUE(ready.mode().isNone());
  advance(1ms);
  EXPECT_TRUE(ready.mode().isContent());
  EXPECT_EQ(log, (std::vector<std::string>{"off ANNOTATION", "on CONTENT"}));

  // A later switch replaces the one still waiting, also when it asks for the mode shown now.
  struct Case {
    const char* name;
    Mode* second;
    const char* after;
  } cases[] = {{"to the annotation mode", &ready.annotationMode(), "ANNOTATION"},
               {"to None", &ready.noneMode(), "NONE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enter(ready, ready.contentMode());
    ready.setMode(ready.annotationMode());
    // Halfway through the wait the editor shows None, so the second request acts at once:
    // annotation is entered directly, and None simply remains.
    advance(100ms);
    ready.setMode(*c.second);
    EXPECT_EQ(ready.mode().domain(), c.after);
    // Together with the first 100 ms this passes the 200 ms of the replaced switch, which would
    // show up now if it were still waiting.
    advance(300ms);
    EXPECT_EQ(ready.mode().domain(), c.after);
  }
}

TEST_F(ElementsTest, ToggleLabelAndReset) {
  Editor& editor = open();
  EXPECT_EQ(&editor.toggleMode(editor.annotationMode()), &editor.annotationMode());
  EXPECT_TRUE(editor.mode().isAnnotation());
  // Toggling the mode that is already active leads to None, and the returned reference is the mode
  // that was reached.
  EXPECT_EQ(&editor.toggleMode(editor.annotationMode()), &editor.noneMode());
  EXPECT_TRUE(editor.mode().isNone());
  EXPECT_EQ(&editor.labelToMode(ModeLabel::annotation), &editor.annotationMode());
  EXPECT_EQ(&editor.labelToMode(ModeLabel::content), &editor.contentMode());
  EXPECT_EQ(&editor.labelToMode(ModeLabel::none), &editor.noneMode());
  EXPECT_EQ(editor.contentMode().label(), ModeLabel::content);
  EXPECT_EQ(modeLabelName(editor.contentMode().label(), editor.localizations()), "Edit");
  EXPECT_EQ(modeLabelName(editor.annotationMode().label(), editor.localizations()), "Annotate");
  EXPECT_EQ(modeLabelName(editor.noneMode().label(), editor.localizations()), "None");
  editor.setMode(editor.annotationMode());
  EXPECT_EQ(&editor.resetMode(), &editor.noneMode());
  EXPECT_TRUE(editor.mode().isNone());
  // Longer than the wait of a normal switch, to show that the reset left none behind.
  advance(300ms);
  EXPECT_TRUE(editor.mode().isNone());
}

TEST_F(ElementsTest, SelectionFollowsTheElementAndClearsHover) {
  items[{1, "ANNOTATION"}] = {plainItem(1, Rect::fromLTWH(0, 0, 50, 50)), plainItem(2, Rect::fromLTWH(60, 0, 50, 50)),
                              plainItem(3, Rect::fromLTWH(120, 0, 50, 50))};
  Editor& editor = open();
  WatchedElement& first = element(editor, 1);
  WatchedElement& second = element(editor, 2);
  editor.setHoveringElement(&second);
  // Hover was on the second element, so selecting the first must clear hover altogether, not just
  // hover on the selected element.
  app.await(editor.select(&first));
  EXPECT_EQ(editor.selectedElement(), &first);
  EXPECT_TRUE(first.isSelected());
  EXPECT_EQ(first.selected, 1);
  EXPECT_EQ(editor.hoveringElement(), nullptr);
  const std::int64_t version = editor.selectionVersion().value();

  // Again: nothing runs, the version stays.
  app.await(editor.select(&first));
  EXPECT_EQ(first.selected, 1);
  EXPECT_EQ(editor.selectionVersion().value(), version);

  // The element's own changes count as selection changes.
  first.attributes().setValue(Attribute::color, "#123456");
  // Listeners of this one version learn of a different selection and of a changed attribute in the
  // selected element alike.
  EXPECT_EQ(editor.selectionVersion().value(), version + 1);

  // A selection made while one runs is ignored.
  second.whenSelected = [&] { ui::unawaited(editor.select(&element(editor, 3))); };
  app.await(editor.select(&second));
  app.pump();
  EXPECT_EQ(editor.selectedElement(), &second);
  EXPECT_EQ(first.unselected, 1);
  EXPECT_EQ(element(editor, 3).selected, 0);

  // Going to the background clears the selection.
  engine.answer("/LifeCycle.Set", ui::Json::object());
  app.await(editor.switchToBackground());
  EXPECT_EQ(editor.selectedElement(), nullptr);
  EXPECT_EQ(second.unselected, 1);

  // Hover changes only when it differs.
  int hoverChanges = 0;
  // The listener refers to a local variable, so it has to be removed before the test body ends;
  // the editor lives on after it.
  editor.hoveringElementNotifier().addListener(this, [&] { ++hoverChanges; });
  editor.setHoveringElement(&first);
  editor.setHoveringElement(&first);
  EXPECT_EQ(hoverChanges, 1);
  editor.hoveringElementNotifier().removeListener(this);
}

TEST_F(ElementsTest, SelectingScrollsToTheElementExceptInTheContentMode) {
  // Far down the first page, below the view.
  items[{1, "ANNOTATION"}] = {plainItem(1, Rect::fromLTWH(10, 900, 50, 50))};
  items[{1, "CONTENT"}] = {plainItem(2, Rect::fromLTWH(10, 900, 50, 50), "Text")};
  struct Case {
    bool content;
    std::int64_t id;
    bool scrolls;
  } cases[] = {{false, 1, true}, {true, 2, false}};
  for (const Case& c : cases) {
    // Each case gets an editor of its own, so the scrolling in the first case can't influence the
    // position compared in the second.
    Editor& editor = open();
    if (c.content) enter(editor, editor.contentMode());
    PDFViewport& v = *editor.viewport();
    const Offset before = v.position();
    app.await(editor.select(&element(editor, c.id)));
    EXPECT_EQ(v.position() != before, c.scrolls) << "content " << c.content;
  }
}

TEST_F(ElementsTest, EditingKeepsItsOwnUndoAndEndsWithTheSelection) {
  items[{1, "ANNOTATION"}] = {plainItem(1, Rect::fromLTWH(0, 0, 50, 50)), plainItem(2, Rect::fromLTWH(60, 0, 50, 50))};
  Editor& editor = open();
  WatchedElement& first = element(editor, 1);
  app.await(editor.select(&first));
  first.attributes().setValue(Attribute::color, "#000001");
  // The size is taken after one undoable change, so the outer stack has something to lose if
  // editing were to touch it.
  const std::size_t undoBefore = editor.undoManager().undoStack().size();
  // Editing starts with an empty stack of its own. The second colour lands there, and that stack
  // is thrown away when editing ends, which leaves the outer one at its earlier size.
  editor.startEditSelectedElement();
  EXPECT_TRUE(first.isEditing());
  EXPECT_EQ(first.editStarts, 1);
  EXPECT_TRUE(editor.undoManager().undoStack().empty());  // the nested stack
  first.attributes().setValue(Attribute::color, "#000002");
  EXPECT_EQ(editor.undoManager().undoStack().size(), 1u);

  // Selecting another element ends the editing first; what was undoable while editing goes.
  app.await(editor.select(&element(editor, 2)));
  EXPECT_FALSE(editor.editingElement().value());
  EXPECT_EQ(first.editEnds, 1);
  EXPECT_FALSE(editor.undoManager().isNested());
  EXPECT_EQ(editor.undoManager().undoStack().size(), undoBefore);

  // Deleting the element being edited ends the editing too.
  WatchedElement& second = element(editor, 2);
  editor.startEditSelectedElement();
  engine.answer("/Delete", ui::Json::object());
  // The element is still being edited, so removal has to end the edit and drop the selection
  // before anything can refer to an element that is gone.
  app.await(second.remove());
  EXPECT_EQ(second.editEnds, 1);
  EXPECT_EQ(editor.selectedElement(), nullptr);
}

TEST_F(ElementsTest, TheHitTestFollowsTheModeAndTheTool) {
  items[{1, "ANNOTATION"}] = {plainItem(1, Rect::fromLTWH(0, 0, 100, 100)), plainItem(2, Rect::fromLTWH(20, 20, 10, 10)),
                              plainItem(3, Rect::fromLTWH(200, 0, 50, 50), "Link"),
                              plainItem(4, Rect::fromLTWH(300, 0, 50, 50), "Underline")};
  items[{1, "CONTENT"}] = {plainItem(10, Rect::fromLTWH(200, 0, 100, 100), "Text"),
                           plainItem(11, Rect::fromLTWH(400, 0, 50, 50), "Image")};
  Editor& editor = open();
  enum class In { none, annotation, content };
  // Points are relative to the page. At (25, 25) elements 1 and 2 overlap and the smaller one, 2,
  // wins. At (210, 10) link 3 lies over text block 10; with the text block tool the answer is
  // nothing, not 10, so the link still covers the block even when the tool rules it out. At (260,
  // 60) the link has ended and the block is hit.
  struct Case {
    In mode;
    const ElementType* tool;
    Offset pagePoint;
    std::int64_t id;  // 0: nothing
  } cases[] = {
      {In::none, nullptr, {25, 25}, 2},                       // the smaller of two
      {In::none, nullptr, {50, 50}, 1},
      {In::none, nullptr, {210, 10}, 0},                      // links only in the content mode
      {In::none, nullptr, {310, 10}, 4},
      {In::none, nullptr, {600, 600}, 0},
      {In::annotation, nullptr, {310, 10}, 4},
      {In::annotation, &testing::kUnderline, {310, 10}, 4},
      {In::annotation, &testing::kHighlight, {310, 10}, 0},   // not of the active tool
      {In::content, nullptr, {210, 10}, 3},                   // a link above a text block
      {In::content, nullptr, {260, 60}, 10},
      {In::content, nullptr, {410, 10}, 11},
      {In::content, nullptr, {25, 25}, 0},                    // other annotations are out of reach
      {In::content, &testing::kTextBlock, {210, 10}, 0},
      {In::content, &testing::kTextBlock, {260, 60}, 10},
      {In::content, &testing::kTextBlock, {410, 10}, 0},
      {In::content, &testing::kLink, {210, 10}, 3},
  };
  // The items use page coordinates while the hit test takes document ones, so the page's top left
  // is added to each point.
  const Offset pageOrigin = editor.getPageAtIndex(0)->rect.topLeft();
  for (const Case& c : cases) {
    Mode& mode = c.mode == In::none ? editor.noneMode() : c.mode == In::annotation ? editor.annotationMode() : editor.contentMode();
    // Entering the mode anew for every case also replaces the tool, so none carries over from the
    // row before.
    enter(editor, mode, c.tool);
    PDFElement* hit = editor.getElementAtDocumentPosition(c.pagePoint + pageOrigin);
    EXPECT_EQ(hit ? hit->id() : 0, c.id) << mode.domain() << " " << (c.tool ? c.tool->key : "-") << " at "
                                         << c.pagePoint.dx << "," << c.pagePoint.dy;
  }

  // A page whose bucket has not loaded yet: nothing, and a warning.
  PDFPage& second = *editor.getPageAtIndex(1);
  EXPECT_FALSE(second.annotationBucket->loaded());
  EXPECT_EQ(editor.getElementAtDocumentPosition(second.rect.topLeft() + Offset{5, 5}), nullptr);
  EXPECT_TRUE(printedContains("bucket#1 isn't loaded yet!"));
}

TEST_F(ElementsTest, ANewInsertSessionWaits600msAfterTheLastEvent) {
  items[{1, "ANNOTATION"}] = {plainItem(1, Rect::fromLTWH(0, 0, 50, 50))};
  Editor& editor = open();
  Bucket& bucket = *editor.getPageAtIndex(0)->annotationBucket;
  WatchedElement& drawn = element(editor, 1);
  enter(editor, editor.annotationMode(), &testing::kSquare);  // a session draws the chosen tool
  struct Case {
    std::chrono::milliseconds after;
    bool accepted;
  } cases[] = {{0ms, false}, {500ms, false}, {599ms, false}, {600ms, true}, {700ms, true}};
  // The wait counts from the last touch, not from the opening: in the 599 ms case the session has
  // been open for 849 ms and the new one is still refused, while at 600 ms after the touch it is
  // accepted.
  for (const Case& c : cases) {
    auto current = std::make_shared<DrawingSession>(bucket, &drawn);
    // A session accepted in the previous round is still the current one. Closing it lets the next
    // open at once, without any wait.
    if (InsertSession* previous = editor.currentInsertSession()) editor.closeInsertSession(*previous);
    ASSERT_TRUE(editor.openNewInsertSession(current));
    app.loop().advance(250ms);
    current->touch();  // an event renews the session
    app.loop().advance(c.after);
    auto next = std::make_shared<DrawingSession>(bucket, nullptr);
    EXPECT_EQ(editor.openNewInsertSession(next), c.accepted) << c.after.count();
    EXPECT_EQ(editor.currentInsertSession(), c.accepted ? next.get() : current.get());
    // After a refusal the old session is still current and is closed by hand; after an acceptance
    // the new one is left for the next round.
    if (!c.accepted) editor.closeInsertSession(*current);
  }

  // The element of the current session is being inserted: its small rect goes out as it is.
  auto session = std::make_shared<DrawingSession>(bucket, &drawn);
  // Dereferencing is fine only because the last case in the table is an accepted one and leaves a
  // session open.
  editor.closeInsertSession(*editor.currentInsertSession());  // the last accepted one
  ASSERT_TRUE(editor.openNewInsertSession(session));
  EXPECT_TRUE(drawn.isInserting());
  engine.clearRequests();
  // At 3 by 2 the rect is tiny, and it must reach the engine marked as part of an insertion.
  drawn.setRect(Rect::fromLTWH(0, 0, 3, 2));
  app.pump();
  ASSERT_EQ(engine.requests("/Update").size(), 1u);
  EXPECT_EQ(engine.requests("/Update")[0]["isInserting"], ui::Json(true));
  editor.closeInsertSession(*session);
  EXPECT_FALSE(drawn.isInserting());
}

TEST_F(ElementsTest, BucketsLoadWhereScrollingPaused) {
  Editor& editor = open(10);
  // The first frame loaded the first page at once.
  EXPECT_EQ(loadedPageIds("ANNOTATION"), (std::vector<std::int64_t>{1}));

  // Scrolling on, a page every 100 ms: nothing loads until the scrolling pauses.
  PDFViewport& v = *editor.viewport();
  // 1008 is the distance from one page's top to the next, so these six steps move on by one page
  // each and end at 6048. With only 100 ms between them, no step counts as a pause.
  for (double y = 1008; y <= 6048; y += 1008) {
    v.setPosition({0, y});
    frame(editor);
    advance(100ms);
  }
  EXPECT_EQ(loadedPageIds("ANNOTATION").size(), 1u);
  // Adds to the 100 ms after the last step, so the view has now rested for 300 ms and the loading
  // may begin.
  advance(200ms);
  // Page 1 was loaded by the first frame and remains in the request list, so it belongs to the
  // expected ids although it is out of view by now.
  std::set<std::int64_t> expected{1};
  for (PDFPage* page : v.visiblePages()) expected.insert(page->pageId);
  const auto ids = loadedPageIds("ANNOTATION");
  EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()), expected);
  EXPECT_EQ(ids.size(), expected.size());  // each once
  // The page at index 3 was scrolled past but was not in view when the scrolling paused, so it was
  // never asked for.
  EXPECT_FALSE(editor.getPageAtIndex(3)->annotationBucket->loaded());

  // A mode change loads the visible pages' buckets of the new mode at once.
  EXPECT_TRUE(loadedPageIds("CONTENT").empty());
  // The editor is in None, so the switch is immediate, and the content buckets don't wait for a
  // pause as scrolling does. Page 1 is not among them, because only visible pages count.
  editor.setMode(editor.contentMode());
  app.pump();
  std::set<std::int64_t> visible;
  for (PDFPage* page : v.visiblePages()) visible.insert(page->pageId);
  const auto contentIds = loadedPageIds("CONTENT");
  EXPECT_EQ(std::set<std::int64_t>(contentIds.begin(), contentIds.end()), visible);
}

TEST_F(ElementsTest, ADroppedPageTakesItsSelectedElementAlong) {
  items[{1, "ANNOTATION"}] = {plainItem(1, Rect::fromLTWH(0, 0, 50, 50))};
  Editor& editor = open();
  app.await(editor.select(&element(editor, 1)));
  // Hover is set after the selection because selecting clears it; both pointers now refer to the
  // same element.
  editor.setHoveringElement(&element(editor, 1));
  // The engine lays out pages 2 and 3 only.
  ui::Json dimensions = FakeEngine::dimensions(FakeEngine::pages(3));
  ui::Json pages = ui::Json::array();
  // Starting at 1 leaves out the entry of page id 1. Its bucket and elements go with the page, so
  // the selection and the hover must be cleared or they would point to a destroyed element.
  for (std::size_t i = 1; i < 3; ++i) pages.push_back(dimensions["pageDimensions"][i]);
  dimensions.set("pageDimensions", pages);
  emit(dimensions);
  EXPECT_EQ(editor.document().pages().size(), 2u);
  EXPECT_EQ(editor.selectedElement(), nullptr);
  EXPECT_EQ(editor.hoveringElement(), nullptr);
}

}  // namespace
}  // namespace vellora
