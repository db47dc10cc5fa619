// Elements and buckets against the scripted engine: the rect rules, attribute changes with their
// "/Update" and undo, moves, deletion and restoration, loading, hit tests and selection order.
#include <gtest/gtest.h>

#include "app/base/json_ex.h"
#include "app/pdf/pdf_element.h"
#include "app/tests/pdf/support/editor_fixture.h"
#include "app/tests/pdf/support/plain_element.h"

namespace vellora {
namespace {

using testing::EditorTest;
using testing::FakeEngine;
using testing::decodePlain;
using testing::kSquare;
using testing::PlainElement;
using testing::plainItem;

// Connects elements to a real editor: requests go through its channel and changes land in its undo
// manager. Selection, insertion and content mode are plain fields instead, so a test can set the
// state an element will see and read back what it did.
class TestHost : public ElementHost {
public:
  explicit TestHost(Editor& editor) : editor(editor) {}
  UndoManager& elementUndoManager() override { return editor.undoManager(); }
  ui::Future<NativeMessage> postElementRequest(ui::Json request, const std::string& handler,
                                               const ElementType* kind) override {
    PostOptions options;
    options.handler = handler;
    // The type route is added only when a kind is passed. Requests that carry it can be checked
    // for "_activeType" and "_handler", as the rect test does.
    if (kind) options.type = ElementTypeRoute{kind->key, kind->handler};
    return editor.channel()->post(std::move(request), options);
  }
  PDFElement* selectedElement() const override { return selected; }
  void selectElement(PDFElement* element) override { selected = element; }
  ui::Future<void> clearElementSelection() override {
    selected = nullptr;
    return ui::Future<void>::value();
  }
  bool isEditingSelection() const override { return false; }
  // Compares addresses, so a null field means that no element is being inserted.
  bool isInsertingElement(const PDFElement& element) const override { return &element == inserting; }
  bool contentModeIsCurrent() const override { return contentMode; }
  void onBucketChanged(PDFPage& page, bool annotationBucket) override {
    editor.document().onBucketChanged(page, annotationBucket);
    ++bucketChanges;
  }
  void onBucketDisposed(Bucket& bucket) override {
    // The selection is a raw pointer into a bucket, so it has to be dropped when that bucket goes
    // away. The check reads the selected element, which must therefore still be alive when this is
    // called.
    if (selected && &selected->bucket == &bucket) selected = nullptr;
  }
  // The returned pointer is not null even when no maker is assigned; callers have to test the
  // function itself for emptiness.
  const DraggableAreaFactory* draggableAreaFactory() const override { return &makeArea; }
  DraggableAreaFactory makeArea;

  Editor& editor;
  PDFElement* selected = nullptr;
  const PDFElement* inserting = nullptr;
  bool contentMode = false;
  int bucketChanges = 0;
};

class ElementTest : public EditorTest {
protected:
  ElementTest() : editor(loaded(FakeEngine::pages(1))), host(editor) {
    // The non-finite rect report is given only once until it is reset, so without this call an
    // earlier test in the same process could use it up.
    PDFElement::resetNaNReportForTesting();
    // None of these default replies has a "_success" key, which counts as success, and the empty
    // data leaves the element's properties alone. Tests replace them where they need another
    // outcome.
    engine.answer("/Update", ui::Json::object({{"data", ui::Json::object()}}));
    engine.answer("/Delete", ui::Json::object());
    engine.answer("/Undelete", ui::Json::object());
  }
  PDFPage& page() { return *editor.document().pages()[0]; }
  // A loaded annotation bucket over these engine items.
  Bucket& bucketWith(ui::Json::Array items) {
    engine.answer("/Load", ui::Json::object({{"data", ui::Json(std::move(items))}}));
    // Each bucket sits behind its own pointer, so the references returned here stay valid when a
    // later call makes the vector grow.
    buckets.push_back(std::make_unique<Bucket>(host, page(), true, decodePlain));
    app.await(buckets.back()->load());
    return *buckets.back();
  }
  PDFElement& only(Bucket& bucket) { return *bucket.elementsNow().at(0); }
  std::vector<ui::Json> sent(const std::string& name) {
    // Tests call setters without awaiting them, so pending work has to run before the requests are
    // read.
    app.pump();
    return engine.requests(name);
  }
  void undo() {
    app.await(editor.undoManager().undo());
    app.pump();
  }
  void redo() {
    app.await(editor.undoManager().redo());
    app.pump();
  }

  // The order of these members matters. The host is built from the editor, and the buckets refer
  // to the host; as members are destroyed in reverse, the buckets go first, while the host can
  // still be called.
  Editor& editor;
  TestHost host;
  std::vector<std::unique_ptr<Bucket>> buckets;
};

// Outside an insertion, a side below 8 is raised to 8 while the left and top edges stay: 3 by 20
// becomes 8 by 20, and 30 by 1 becomes 30 by 8. During an insertion the small rect, here 3 by 2,
// is sent as it is. An unchanged or non-finite rect is ignored.
TEST_F(ElementTest, RectRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Rect rect;
    bool inserting;
    std::optional<ui::Json> sentRect;  // none: nothing sent
    bool isInserting;
  } cases[] = {
      {"unchanged", Rect::fromLTWH(10, 10, 50, 40), false, std::nullopt, false},
      {"non-finite", Rect::fromLTRB(nan, 0, 5, 5), false, std::nullopt, false},
      {"infinite", Rect::fromLTRB(0, 0, INFINITY, 5), false, std::nullopt, false},
      {"narrow", Rect::fromLTWH(10, 10, 3, 20), false, JSONRect::toJSON(Rect::fromLTWH(10, 10, 8, 20)), false},
      {"flat", Rect::fromLTWH(10, 10, 30, 1), false, JSONRect::toJSON(Rect::fromLTWH(10, 10, 30, 8)), false},
      {"large", Rect::fromLTWH(20, 30, 60, 50), false, JSONRect::toJSON(Rect::fromLTWH(20, 30, 60, 50)), false},
      {"while inserting", Rect::fromLTWH(10, 10, 3, 2), true, JSONRect::toJSON(Rect::fromLTWH(10, 10, 3, 2)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a new element with the same starting rect, so one case cannot change what
    // counts as unchanged in the next.
    Bucket& bucket = bucketWith({plainItem(5, Rect::fromLTWH(10, 10, 50, 40))});
    PDFElement& element = only(bucket);
    host.inserting = c.inserting ? &element : nullptr;
    engine.clearRequests();
    // The undo stack is shared by all the cases, so an ignored rect is checked against the size it
    // had just before the call.
    const std::size_t undoBefore = editor.undoManager().undoStack().size();
    element.setRect(c.rect);
    const auto updates = sent("/Update");
    if (!c.sentRect) {
      EXPECT_TRUE(updates.empty());
      EXPECT_EQ(editor.undoManager().undoStack().size(), undoBefore);
      EXPECT_EQ(element.rect(), Rect::fromLTWH(10, 10, 50, 40));
      continue;
    }
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["props"]["rect"], *c.sentRect);
    // A default Json is what an absent key reads as, so the flag must be missing, not false,
    // outside an insertion.
    EXPECT_EQ(updates[0]["isInserting"], c.isInserting ? ui::Json(true) : ui::Json());
    EXPECT_EQ(updates[0]["_activeType"], ui::Json("Square"));
    EXPECT_EQ(updates[0]["_handler"], ui::Json("ANNOTATION"));
    EXPECT_EQ(updates[0]["pageId"], ui::Json(page().pageId));
    EXPECT_EQ(updates[0]["id"], ui::Json(5));
    EXPECT_EQ(editor.undoManager().undoStack().back().label, "Change PlainElement");
  }
  // Two non-finite rects, one report.
  std::size_t reports = 0;
  for (const CrashEvent& event : app.crashes().events)
    if (event.exceptionType == "RectHasNaNError") {
      ++reports;
      // Finding the prefix at position 0 when searching back from 0 is a starts-with test.
      EXPECT_EQ(event.message.rfind("rect: ", 0), 0u);
    }
  EXPECT_EQ(reports, 1u);
}

TEST_F(ElementTest, AnAttributeChangeSendsOneUpdateWithTheHookPropertiesAndTheInvalidRect) {
  PDFElement& element = only(bucketWith({plainItem(5, Rect::fromLTWH(10, 10, 50, 40))}));
  engine.clearRequests();
  int notified = 0;
  // The callback writes to a local, while the element lives on in the fixture's bucket. It
  // therefore has to be removed before this test returns.
  element.addListener(this, [&] { ++notified; });
  element.attributes().setThickness(3);
  auto updates = sent("/Update");
  ASSERT_EQ(updates.size(), 1u);
  // Only the thickness was set; the border style is added by the element's hook and has to travel
  // in the same update.
  EXPECT_EQ(updates[0]["props"], ui::Json::object({{"thickness", 3}, {"borderStyle", "solid"}}));
  // The area to repaint is the rect grown by 2 on each side: 10, 10, 50, 40 becomes 8, 8, 54, 44.
  EXPECT_EQ(updates[0]["invalidRect"], JSONRect::toJSON(Rect::fromLTWH(8, 8, 54, 44)));
  EXPECT_EQ(notified, 1);

  // A rect change invalidates the old and the new rect.
  engine.clearRequests();
  element.setRect(Rect::fromLTWH(100, 100, 20, 20));
  updates = sent("/Update");
  ASSERT_EQ(updates.size(), 1u);
  // The grown old rect runs from 8, 8 to 62, 52 and the grown new one from 98, 98 to 122, 122.
  // Their common bounds are 8, 8 to 122, 122, so one repaint covers both places.
  EXPECT_EQ(updates[0]["invalidRect"], JSONRect::toJSON(Rect::fromLTRB(8, 8, 122, 122)));
  element.removeListener(this);
}

TEST_F(ElementTest, TheReplyMergesItsPropertiesAndAFailureKeepsTheLocalValue) {
  PDFElement& element = only(bucketWith({plainItem(5, Rect::fromLTWH(10, 10, 50, 40))}));
  engine.answer("/Update", ui::Json::parse(R"({"data": {"props": {"appearance": "fresh", "color": "#ff0000"}}})"));
  element.attributes().setValue(Attribute::color, "#00ff00");
  app.pump();
  EXPECT_EQ(element.properties["appearance"], ui::Json("fresh"));
  // The engine has the last word: its red replaces the green that was set locally, and a property
  // the element did not send is added too.
  EXPECT_EQ(element.properties["color"], ui::Json("#ff0000"));

  engine.answer("/Update", ui::Json::parse(R"({"_success": false, "_error": "locked"})"));
  element.attributes().setValue(Attribute::color, "#0000ff");
  app.pump();
  // A failed update is not rolled back, so the element keeps blue although the engine refused it.
  EXPECT_EQ(element.properties["color"], ui::Json("#0000ff"));
  EXPECT_TRUE(printedContains("[Square] /Update 失败,跳过回复处理: "));
}

TEST_F(ElementTest, ElementsWithoutIdOrDeletedSendNothing) {
  // An id of 0 marks an element the engine does not know yet, so there is nothing an update could
  // address.
  Bucket& bucket = bucketWith({plainItem(0, Rect::fromLTWH(10, 10, 50, 40)), plainItem(6, Rect::fromLTWH(0, 0, 5, 5))});
  engine.clearRequests();
  bucket.elementsNow()[0]->attributes().setThickness(2);
  EXPECT_TRUE(printedContains("[element] 元素没有有效 id,跳过 /Update: Square"));
  // The reference is taken before the removal shortens the list and is used after it, which works
  // only because a removed element is kept alive.
  PDFElement& gone = *bucket.elementsNow()[1];
  app.await(gone.remove());
  app.await(gone.updateAndCommit(ui::Json::object({{"color", "red"}})));
  EXPECT_TRUE(printedContains("Element was deleted!\nPlainElement\n\n"));
  EXPECT_TRUE(sent("/Update").empty());
}

TEST_F(ElementTest, UndoAndRedoOfChangesAndMoves) {
  PDFElement& element = only(bucketWith({plainItem(5, Rect::fromLTWH(10, 10, 50, 40))}));
  element.attributes().setValue(Attribute::color, "#111111");
  app.pump();
  engine.clearRequests();
  undo();
  // The item had no colour before the change, so undo has to bring back the null value rather than
  // an earlier string.
  EXPECT_EQ(element.properties["color"], ui::Json());
  ASSERT_EQ(sent("/Update").size(), 1u);
  redo();
  EXPECT_EQ(element.properties["color"], ui::Json("#111111"));
  // The request log is not cleared between the two steps, so this counts one update from undo and
  // one from redo.
  EXPECT_EQ(sent("/Update").size(), 2u);

  struct Move {
    PDFElement::Direction direction;
    Offset offset;
  } moves[] = {{PDFElement::Direction::up, {0, -1}},
               {PDFElement::Direction::down, {0, 1}},
               {PDFElement::Direction::left, {-1, 0}},
               {PDFElement::Direction::right, {1, 0}}};
  for (const Move& m : moves) {
    // Read again in each round, because the redo leaves the element one unit away from where the
    // round began. Vertical values grow downwards, so up is -1.
    const Rect before = element.rect();
    element.move(m.direction);
    EXPECT_EQ(element.rect(), before.shift(m.offset));
    undo();
    EXPECT_EQ(element.rect(), before);
    redo();
    EXPECT_EQ(element.rect(), before.shift(m.offset));
  }
}

TEST_F(ElementTest, ADragPushesOneEntryUnlessItEndsWhereItStarted) {
  PDFElement& element = only(bucketWith({plainItem(5, Rect::fromLTWH(10, 10, 50, 40))}));
  // Clears earlier entries, so that the stack shows only what the drag itself records.
  editor.undoManager().reset();
  const Rect start = element.rect();
  // The element still has its starting rect, so this drag changed nothing and must not leave an
  // undo step.
  element.recordDragUndo(start, "move");
  EXPECT_TRUE(editor.undoManager().undoStack().empty());

  editor.undoManager().pause();  // the drag updates themselves are not undone one by one
  element.setRect(start.shift({30, 0}));
  // Both shifts are measured from the start, not added up: the left edge goes from 10 to 40 and
  // then to 50. A single undo must go straight back to 10, without stopping at 40.
  element.setRect(start.shift({40, 5}));
  editor.undoManager().resume();
  element.recordDragUndo(start, "move");
  ASSERT_EQ(editor.undoManager().undoStack().size(), 1u);
  EXPECT_EQ(editor.undoManager().undoStack()[0].label, "Move Annotation Square");
  undo();
  EXPECT_EQ(element.rect(), start);

  element.setRect(Rect::fromLTWH(10, 10, 80, 80));
  // The name of the dragged area picks the label: "move" gives a move, while the handle
  // "bottomRight" gives a resize.
  element.recordDragUndo(start, "bottomRight");
  EXPECT_EQ(editor.undoManager().undoStack().back().label, "Resize Annotation Square");
}

TEST_F(ElementTest, DeletionIsUndoneWithUndelete) {
  Bucket& bucket = bucketWith({plainItem(5, Rect::fromLTWH(10, 10, 50, 40)), plainItem(6, Rect::fromLTWH(0, 0, 5, 5))});
  PDFElement& element = *bucket.elementsNow()[0];
  host.selected = &element;
  engine.clearRequests();
  app.await(element.remove());
  // The second call finds the element already deleted, so exactly one request may reach the
  // engine.
  app.await(element.remove());
  // Deleting the selected element also clears the selection, which would otherwise point to
  // something no longer in the list.
  EXPECT_EQ(host.selected, nullptr);
  EXPECT_EQ(bucket.elementsNow().size(), 1u);
  auto deletes = sent("/Delete");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0]["id"], ui::Json(5));
  EXPECT_EQ(deletes[0]["pageId"], ui::Json(page().pageId));
  EXPECT_EQ(editor.undoManager().undoStack().back().label, "Delete Rectangle");

  undo();
  auto undeletes = sent("/Undelete");
  ASSERT_EQ(undeletes.size(), 1u);
  EXPECT_EQ(undeletes[0]["invalidRect"], JSONRect::toJSON(Rect::fromLTWH(8, 8, 54, 44)));
  // The same object comes back with its flag cleared; the reference taken before the deletion is
  // still the one in use.
  EXPECT_FALSE(element.deleted);
  EXPECT_EQ(bucket.elementsNow().size(), 2u);
  // Undoing a deletion leaves no redo step, unlike undoing an insertion, which does.
  EXPECT_FALSE(editor.undoManager().canRedo());

  // A failed restoration keeps the element out of the list.
  engine.answer("/Undelete", ui::Json::object({{"_success", false}}));
  app.await(element.remove());
  // With the refusal scripted, the list stays at the one element left by the deletion, so it does
  // not show something the engine has not restored.
  undo();
  EXPECT_EQ(bucket.elementsNow().size(), 1u);
  EXPECT_TRUE(printedContains("[bucket] /Undelete 失败: "));
}

TEST_F(ElementTest, InsertionAndItsUndo) {
  Bucket& bucket = bucketWith({});
  auto owned = std::make_unique<PlainElement>(kSquare, bucket, plainItem(0, Rect::fromLTWH(1, 2, 30, 30)));
  // The bucket takes ownership in the insert call, so the reference must be taken before the
  // pointer is moved.
  PDFElement& element = *owned;
  engine.answer("/Insert", ui::Json::parse(R"({"data": {"props": {"id": 42}}})"));
  EXPECT_TRUE(app.await(bucket.insert(std::move(owned))));
  EXPECT_TRUE(element.inserted);
  // The element starts with id 0 and gets 42 from the properties in the reply. The delete and
  // undelete requests that follow depend on that id.
  EXPECT_EQ(element.id(), 42);
  ASSERT_EQ(sent("/Insert").size(), 1u);
  EXPECT_EQ(editor.undoManager().undoStack().back().label, "Insert Rectangle");

  // An insertion is undone by a delete request and redone by an undelete, so the engine's element
  // is brought back rather than inserted a second time. That is why the redo entry carries the
  // label of a deletion.
  undo();
  EXPECT_EQ(sent("/Delete").size(), 1u);
  EXPECT_TRUE(bucket.elementsNow().empty());
  EXPECT_EQ(editor.undoManager().redoStack().back().label, "Delete Rectangle");
  redo();
  EXPECT_EQ(sent("/Undelete").size(), 1u);
  EXPECT_EQ(bucket.elementsNow().size(), 1u);

  // A refused insertion drops the local element again.
  engine.answer("/Insert", ui::Json::object({{"_success", false}, {"_error", "no room"}}));
  auto refused = std::make_unique<PlainElement>(kSquare, bucket, plainItem(0, Rect::fromLTWH(1, 2, 30, 30)));
  EXPECT_FALSE(app.await(bucket.insert(std::move(refused))));
  // The one element left is the first insertion; the refused one must not stay behind without an
  // id.
  EXPECT_EQ(bucket.elementsNow().size(), 1u);
  EXPECT_TRUE(printedContains("[bucket] /Insert 失败,丢掉本地元素: Square "));
}

TEST_F(ElementTest, LoadingSkipsWhatCannotBeDecoded) {
  ui::Json broken = plainItem(7, Rect::fromLTWH(0, 0, 5, 5));
  broken.set("broken", true);
  ui::Json reported = plainItem(8, Rect::fromLTWH(0, 0, 5, 5));
  reported.set("_error", "appearance stream missing");
  // One bad entry must not spoil the rest. The string and the item marked broken are skipped,
  // while item 8 is kept although it carries an error, and that error is reported separately. The
  // ids left are 5 and 8, in the engine's order.
  Bucket& bucket = bucketWith({plainItem(5, Rect::fromLTWH(0, 0, 5, 5)), "not a map", broken, reported});
  std::vector<std::int64_t> ids;
  for (PDFElement* e : bucket.elementsNow()) ids.push_back(e->id());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 8}));
  EXPECT_TRUE(page().hasAnnotations);
  app.pump();
  bool errorReported = false;
  for (const CrashEvent& event : app.crashes().events) errorReported |= event.message == "appearance stream missing";
  EXPECT_TRUE(errorReported);

  // Loaded once; later callers share it.
  engine.clearRequests();
  // The bucket is already loaded, so this has to finish without another request.
  app.await(bucket.load());
  EXPECT_TRUE(sent("/Load").empty());

  engine.answer("/Load", ui::Json::object({{"_success", false}}));
  Bucket empty(host, page(), false, decodePlain);
  // Both calls are made before either is awaited, so the second has to join the load already under
  // way. A failed load gives both an empty list instead of an error.
  auto first = empty.elements();
  auto second = empty.elements();
  EXPECT_TRUE(app.await(first).empty());
  EXPECT_TRUE(app.await(second).empty());
  EXPECT_EQ(sent("/Load").size(), 1u);
  // The false passed to the constructor makes this a content bucket, which shows in the handler of
  // its request.
  EXPECT_EQ(sent("/Load")[0]["_handler"], ui::Json("CONTENT"));
  EXPECT_TRUE(printedContains("[bucket] /Load 未返回 data: (无错误信息)"));
}

// The point 25, 25 lies in both element 1, 100 by 100, and element 2, 10 by 10, and the smaller
// wins; 50, 50 lies only in element 1. The link at 210, 10 is found only in content mode, and the
// popup at 310, 10 in neither mode.
TEST_F(ElementTest, TheSmallestHitWinsAndLinksShowOnlyInTheContentMode) {
  Bucket& bucket = bucketWith({plainItem(1, Rect::fromLTWH(0, 0, 100, 100)), plainItem(2, Rect::fromLTWH(20, 20, 10, 10)),
                               plainItem(3, Rect::fromLTWH(200, 0, 50, 50), "Link"),
                               plainItem(4, Rect::fromLTWH(300, 0, 50, 50), "Popup")});
  struct Case {
    Offset point;
    bool contentMode;
    std::int64_t id;  // 0: nothing
  } cases[] = {
      {{25, 25}, false, 2}, {{50, 50}, false, 1}, {{150, 50}, false, 0}, {{210, 10}, false, 0},
      {{210, 10}, true, 3}, {{310, 10}, false, 0}, {{310, 10}, true, 0},
  };
  for (const Case& c : cases) {
    host.contentMode = c.contentMode;
    PDFElement* hit = bucket.getElementAtPointNow(c.point);
    EXPECT_EQ(hit ? hit->id() : 0, c.id) << c.point.dx << "," << c.point.dy << " content " << c.contentMode;
  }
}

// With nothing selected the first call picks element 1, and the fourth goes from 3 back to 1. The
// rects are identical, so only the list order can decide.
TEST_F(ElementTest, SelectNextWraps) {
  Bucket& bucket = bucketWith({plainItem(1, Rect::fromLTWH(0, 0, 5, 5)), plainItem(2, Rect::fromLTWH(0, 0, 5, 5)),
                               plainItem(3, Rect::fromLTWH(0, 0, 5, 5))});
  std::vector<std::int64_t> order;
  for (int i = 0; i < 4; ++i) {
    bucket.selectNext();
    order.push_back(host.selected->id());
  }
  EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 3, 1}));
  Bucket& other = bucketWith({});
  other.selectNext();
  // An empty bucket has nothing to offer and must leave the selection in the other bucket
  // untouched.
  EXPECT_EQ(host.selected->id(), 1);
}

TEST_F(ElementTest, APastedElementIsLoadedAlone) {
  Bucket& bucket = bucketWith({});
  engine.answer("/Load", ui::Json::object({{"data", ui::Json::array({plainItem(9, Rect::fromLTWH(0, 0, 5, 5))})}}));
  PDFElement* pasted = app.await(bucket.didFinishPasting(9));
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->id(), 9);
  // The request names the pasted id, so the bucket asks for that one element rather than loading
  // everything again.
  EXPECT_EQ(sent("/Load").back()["id"], ui::Json(9));
  engine.answer("/Load", ui::Json::object({{"data", ui::Json::array({plainItem(9, Rect()), plainItem(10, Rect())})}}));
  // Exactly one item is expected for the id. Two make the reply unusable, even though 9 is among
  // them, and the caller gets null.
  EXPECT_EQ(app.await(bucket.didFinishPasting(9)), nullptr);
  EXPECT_TRUE(printedContains("[bucket] 粘贴后加载不到那个元素(id: 9): "));
}

// Remembers where it was put.
class RecordedArea : public DraggableArea {
public:
  RecordedArea(std::string name, Rect rect, double padding, PDFPage& page)
      : areaName(std::move(name)), rect(rect), padding(padding), onPage(page) {}
  const std::string& name() const override { return areaName; }
  PDFPage& page() const override { return onPage; }
  // The area reacts a little outside its rect: the padding widens it on every side.
  bool contains(Offset point) const override { return rect.inflate(padding).contains(point); }
  void setRect(const Rect& r) override {
    rect = r;
    // The constructor does not count, so a value of 1 means one move after the area was made.
    ++moves;
  }
  std::string areaName;
  Rect rect;
  double padding;
  PDFPage& onPage;
  int moves = 0;
};

// The names are public fields read on each request, so a test can change them between two builds
// of the areas.
class HandledElement : public PlainElement {
public:
  using PlainElement::PlainElement;
  std::string draggableBodyName() const override { return body; }
  std::vector<std::string> draggableHandleNames() const override { return handles; }
  std::string body = "move";
  std::vector<std::string> handles = {"topLeft", "bottomRight"};
};

TEST_F(ElementTest, DraggableAreasFollowTheRect) {
  std::vector<std::string> made;
  host.makeArea = [&](const std::string& name, const Rect& rect, PDFPage& on, double padding) {
    // Logging each name shows both how many areas were made and in what order.
    made.push_back(name);
    return std::make_unique<RecordedArea>(name, rect, padding, on);
  };
  Bucket& bucket = bucketWith({});
  const Rect start = Rect::fromLTWH(10, 10, 50, 40);
  HandledElement element(kSquare, bucket, plainItem(5, start));
  // The cast holds because the maker above returns nothing but this type.
  auto areaAt = [](DraggableArea* area) { return static_cast<RecordedArea*>(area); };

  // Asking for the body is what builds the areas, the body first and then the handles.
  ASSERT_NE(element.draggableBody(), nullptr);
  EXPECT_EQ(made, (std::vector<std::string>{"move", "topLeft", "bottomRight"}));
  EXPECT_EQ(areaAt(element.draggableBody())->rect, start);
  EXPECT_EQ(areaAt(element.draggableBody())->padding, 4);
  ASSERT_TRUE(element.draggableBody()->onClick);
  element.draggableBody()->onClick({0, 0});  // does nothing, and does not throw

  // A new rect moves the areas once the engine answered; none is made again.
  element.setRect(Rect::fromLTWH(30, 30, 50, 40));
  app.pump();
  // Still three names, so the existing areas were moved and not replaced.
  EXPECT_EQ(made.size(), 3u);
  EXPECT_EQ(areaAt(element.draggableBody())->rect, Rect::fromLTWH(30, 30, 50, 40));
  for (const auto& handle : element.handleAreas()) EXPECT_EQ(areaAt(handle.get())->moves, 1) << handle->name();

  // A size from the paragraph layout moves them too.
  element.onNativeRectUpdated(Rect::fromLTWH(30, 30, 80, 40));
  // This change is checked without pumping: the areas and the stored rect have to follow at once,
  // with no reply to wait for.
  EXPECT_EQ(areaAt(element.draggableBody())->rect, Rect::fromLTWH(30, 30, 80, 40));
  EXPECT_EQ(element.properties["rect"], JSONRect::toJSON(Rect::fromLTWH(30, 30, 80, 40)));

  // Reset, the areas are made again on demand; without a body there is none.
  element.resetDraggableAreas();
  // Reading the handles does not build them. They stay empty until the body is asked for below,
  // which makes both handles even though "none" gives no body.
  EXPECT_TRUE(element.handleAreas().empty());
  element.body = "none";
  EXPECT_EQ(element.draggableBody(), nullptr);
  EXPECT_EQ(element.handleAreas().size(), 2u);

  // A kind without names of its own is resized from its sides and corners.
  made.clear();
  PlainElement plain(kSquare, bucket, plainItem(7, start));
  ASSERT_NE(plain.draggableBody(), nullptr);
  // The default set is the body, then four sides, then four corners, nine areas in all.
  EXPECT_EQ(made, (std::vector<std::string>{"move", "left", "right", "top", "bottom", "topLeft", "topRight",
                                            "bottomLeft", "bottomRight"}));

  // Without a maker of areas, nothing is made.
  host.makeArea = nullptr;
  // The host still returns a pointer to its maker, but the function behind it is empty, so the
  // element must check for that before calling it.
  HandledElement bare(kSquare, bucket, plainItem(6, start));
  EXPECT_EQ(bare.draggableBody(), nullptr);
  EXPECT_TRUE(bare.handleAreas().empty());
}

}  // namespace
}  // namespace vellora
