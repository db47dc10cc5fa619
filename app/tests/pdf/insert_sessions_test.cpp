// Insert sessions of the production kinds in the document view, fed real pointer events on the
// virtual clock against the scripted engine: thresholds and default sizes per kind, clicks with and
// without a selection, cancel, one undo entry per gesture, images fitted into the page, and the
// modes' link tint and shallow save.
#include <gtest/gtest.h>

#include <fstream>

#include "app/base/json_ex.h"
#include "app/pdf/annotation/annotation.h"
#include "app/pdf/annotation/annotation_bucket.h"
#include "app/pdf/annotation/annotation_mode.h"
#include "app/pdf/annotation/annotation_text.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/annotation/line_path.h"
#include "app/pdf/annotation/path_list.h"
#include "app/pdf/content/content_insert_session.h"
#include "app/pdf/content/content_types.h"
#include "app/pdf/processor.h"
#include "app/tests/pdf/support/document_view_test.h"

namespace vellora {
namespace {

using testing::plainItem;

// The first page's top-left corner in the window (pages start 8 units down at zoom 1).
const Offset kPageOrigin{0, 8};

class InsertSessionsTest : public testing::DocumentViewTest {
protected:
  InsertSessionsTest() : DocumentViewTest("inserts") {
    registry = elementKinds();
    engine->answerWith("/Insert", [this](const ui::Json& request) {
      if (refuseInserts) return ui::Json::object({{"_success", false}, {"_error", "refused"}});
      ui::Json props = request["props"];
      props.set("id", nextId++);
      return ui::Json::object({{"data", ui::Json::object({{"props", props}})}});
    });
    engine->answer("/Update", ui::Json::object({{"data", ui::Json::object()}}));
    engine->answer("/Delete", ui::Json::object({{"_success", true}}));
    engine->answer("/Undelete", ui::Json::object({{"_success", true}}));
    engine->answer("/ShallowSave", ui::Json::object({{"_success", true}}));
    // New text takes the engine's style of the defaults.
    engine->answer("/Style.Ensure", ui::Json::object({{"index", 4}}));
    // The content mode loads the font faces over the processing connection.
    processor().init();
    engine->answer("/IsAvailableFacesInited", ui::Json::object({{"inited", true}}));
    engine->answer("/LoadAvailableFaces", ui::Json::object({{"faces", ui::Json::array()}}));
    annotations = {plainItem(1, Rect::fromLTWH(600, 600, 40, 40), "Square")};
    start();
  }

  void tool(const ElementType& kind) {
    Mode& mode = kind.handler == "CONTENT" || &kind == &AnnotationTypes::link() ? editor->contentMode()
                                                                                  : editor->annotationMode();
    if (&editor->mode() != &mode) {
      editor->setMode(mode);
      pump(std::chrono::milliseconds(300));
    }
    mode.setActiveType(&kind);
    pump();
  }
  // A gesture on the first page from `from` through `to` (page points); no move for a click.
  void gesture(Offset from, std::optional<Offset> to, bool cancel = false) {
    tester.down(from + kPageOrigin);
    pump();
    if (to) {
      tester.moveTo((from + *to) / 2 + kPageOrigin);
      pump();
      tester.moveTo(*to + kPageOrigin);
      pump();
    }
    if (cancel) {
      // The view sends no cancel of its own: the session gets it as the pointer router would.
      ui::PointerEvent event;
      event.type = ui::PointerEventType::cancel;
      event.position = event.localPosition = (to ? *to : from) + kPageOrigin;
      ASSERT_NE(editor->currentInsertSession(), nullptr);
      editor->currentInsertSession()->push(event);
      pump();
    }
    tester.up();
    // The next-turn selection, and the gap before another session.
    pump(std::chrono::milliseconds(700));
  }
  // A gesture of its own: with or without a selection before it, no undo entry and no request yet.
  void freshGesture(Offset from, std::optional<Offset> to, bool selectedBefore) {
    if (selectedBefore) {
      ui::unawaited(editor->select(&annotation(1)));
      pump();
    }
    editor->undoManager().reset();
    engine->clearRequests();
    gesture(from, to);
  }
  std::vector<PDFElement*> made(Bucket& bucket) {
    std::vector<PDFElement*> out;
    for (PDFElement* element : bucket.elementsNow())
      if (element->id() >= 100) out.push_back(element);
    return out;
  }

  std::int64_t nextId = 100;
  bool refuseInserts = false;
};

TEST_F(InsertSessionsTest, EachKindsGestureInsertsOneElementAsOneUndoStep) {
  using namespace AnnotationTypes;
  struct Case {
    const ElementType* kind;
    Offset from;
    std::optional<Offset> to;  // none: a click
    bool selectedBefore;
    std::optional<Rect> rect;  // none: nothing inserted
  } cases[] = {
      {&square(), {100, 100}, Offset{200, 150}, false, Rect::fromLTRB(100, 100, 200, 150)},
      {&square(), {100, 100}, Offset{103, 103}, false, Rect::fromCenter({103, 103}, 100, 100)},
      {&square(), {300, 300}, std::nullopt, false, Rect::fromCenter({300, 300}, 100, 100)},
      {&square(), {300, 300}, std::nullopt, true, std::nullopt},
      {&circle(), {50, 60}, Offset{20, 10}, true, Rect::fromLTRB(20, 10, 50, 60)},
      {&highlight(), {100, 100}, Offset{150, 101}, false, std::nullopt},
      // A markup's rect is the engine's, which here keeps the one it was inserted with at the first move.
      {&highlight(), {100, 100}, Offset{150, 110}, false, Rect::fromLTRB(100, 100, 125, 105)},
      {&ink(), {100, 100}, std::nullopt, false, std::nullopt},
      {&link(), {100, 100}, std::nullopt, false, std::nullopt},
      {&link(), {100, 100}, Offset{180, 120}, false, Rect::fromLTRB(100, 100, 180, 120)},
      {&note(), {200, 200}, std::nullopt, false, Rect::fromCenter({200, 200}, 24, 24)},
      {&stamp(), {200, 200}, std::nullopt, false, Rect::fromCenter({200, 200}, 100, 60)},
      {&stamp(), {200, 200}, Offset{240, 240}, false, Rect::fromCenter({240, 240}, 100, 60)},
      // A line's rect is its outline's, which the line's width keeps above the threshold.
      {&line(), {10, 10}, Offset{10.05, 10.05}, false,
       LinePath({10.05, 10.05}, {10, 10}, 3 * 4.0 / 3, {.endArrow = true}).enclosedRect()},
      // Free text: the page is 800 wide, so the box is 200 wide with its left edge at the release,
      // as high as its field around the release's height.
      {&text(), {300, 400}, std::nullopt, false, Rect::fromLTWH(300, 396, 200, 8)},
      {&text(), {300, 400}, std::nullopt, true, std::nullopt},
      {&text(), {300, 400}, Offset{350, 420}, true, Rect::fromLTWH(350, 416, 200, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind->key + " from " + std::to_string(c.from.dx) + (c.to ? " drag" : " click") +
                 (c.selectedBefore ? " selected" : ""));
    tool(*c.kind);
    freshGesture(c.from, c.to, c.selectedBefore);
    Bucket& bucket = *page().annotationBucket;
    std::vector<PDFElement*> inserted = made(bucket);
    EXPECT_FALSE(editor->undoManager().isPaused());
    EXPECT_EQ(editor->currentInsertSession(), nullptr);
    if (!c.rect) {
      EXPECT_TRUE(inserted.empty());
      EXPECT_TRUE(editor->undoManager().undoStack().empty());
      continue;
    }
    ASSERT_EQ(inserted.size(), 1u);
    PDFElement& element = *inserted[0];
    EXPECT_EQ(&element.kind, c.kind);
    if (auto* box = dynamic_cast<AnnotationText*>(&element)) {
      const Rect r = element.rect();
      EXPECT_EQ(r.left, c.rect->left);
      EXPECT_EQ(r.width(), c.rect->width());
      EXPECT_NEAR(r.center().dy, c.rect->center().dy, 1e-9);
      EXPECT_NEAR(r.height(), box->measureTextFieldSize().height / editor->viewport()->zoom(), 1e-9);
      EXPECT_GT(r.height(), c.rect->height());
      // Typed into, it stays when its editing ends.
      box->controller().setText("x");
    } else {
      EXPECT_EQ(element.rect(), *c.rect);
    }
    // Selected on the next turn; a link (its location) and a free text (its text) are edited at
    // once, and the insertion is undoable once that editing ends.
    EXPECT_EQ(editor->selectedElement(), &element);
    const bool edited = c.kind == &link() || c.kind == &text();
    EXPECT_EQ(editor->editingElement().value(), edited);
    if (edited) {
      ui::unawaited(editor->endEditSelectedElement());
      pump();
    }
    ASSERT_EQ(editor->undoManager().undoStack().size(), 1u);
    EXPECT_EQ(editor->undoManager().undoStack()[0].label, "Insert Annotation");
    // One undo removes it, one redo brings it back.
    ui::unawaited(editor->undo());
    pump();
    EXPECT_TRUE(made(bucket).empty());
    EXPECT_EQ(sent("/Delete").size(), 1u);
    ui::unawaited(editor->redo());
    pump();
    EXPECT_EQ(made(bucket).size(), 1u);
    EXPECT_EQ(sent("/Undelete").size(), 1u);
    element.deleted = true;
    ui::unawaited(bucket.remove(element, false));
    ui::unawaited(editor->clearSelection());
    pump();
  }
  for (const auto& e : crashes->events) ADD_FAILURE() << e.message;
}

TEST_F(InsertSessionsTest, AnEmptyRectOfASessionBecomesTheDefaultSizeOrOnePixel) {
  using Action = AnnotationCreateEmptyRectAction;
  struct Case {
    Offset start, current;
    Action action;
    Rect rect;
  } cases[] = {
      {{300, 300}, {300, 300}, Action::useDefaultSize, Rect::fromCenter({300, 300}, 100, 100)},
      {{300, 300}, {300, 300}, Action::onePixel, Rect::fromLTWH(300, 300, 1, 1)},
      // No width: the top-left corner centres the default size, the centre holds the pixel.
      {{300, 350}, {300, 300}, Action::useDefaultSize, Rect::fromCenter({300, 300}, 100, 100)},
      {{300, 350}, {300, 300}, Action::onePixel, Rect::fromLTWH(300, 325, 1, 1)},
      {{310, 320}, {300, 300}, Action::onePixel, Rect::fromLTRB(300, 300, 310, 320)},
  };
  tool(AnnotationTypes::square());
  std::shared_ptr<InsertSession> session = AnnotationBucket::createInsertSession(*page().annotationBucket);
  for (const Case& c : cases) {
    session->startPosition = c.start;
    session->currentPosition = c.current;
    const ui::Json props =
        AnnotationBucket::buildProps(page(), AnnotationTypes::square(), {.session = session, .emptyRectAction = c.action});
    EXPECT_EQ(JSONRect::fromJSON(props["rect"]), c.rect) << c.start.dx << "," << c.start.dy;
  }
  // Without a session the rect is empty, to be set by whoever inserts it.
  EXPECT_EQ(JSONRect::fromJSON(AnnotationBucket::buildProps(page(), AnnotationTypes::square(), {})["rect"]), Rect());
}

TEST_F(InsertSessionsTest, AMarkupTooSmallIsDeletedWithAWarning) {
  tool(AnnotationTypes::underline());
  gesture({100, 100}, Offset{150, 101});
  EXPECT_TRUE(made(*page().annotationBucket).empty());
  EXPECT_TRUE(printedContains("DELETE ( too small ), rect: [Ann][Underline][100] rect: "));
  EXPECT_EQ(engine->requests("/Delete").size(), 1u);
  EXPECT_TRUE(editor->undoManager().undoStack().empty());
}

TEST_F(InsertSessionsTest, ACancelRemovesThePartlyDrawnAnnotationAndResumesUndo) {
  tool(AnnotationTypes::square());
  editor->undoManager().reset();
  gesture({100, 100}, Offset{200, 200}, true);
  EXPECT_TRUE(made(*page().annotationBucket).empty());
  EXPECT_EQ(engine->requests("/Delete").size(), 1u);
  EXPECT_FALSE(editor->undoManager().isPaused());
  EXPECT_TRUE(editor->undoManager().undoStack().empty());
}

TEST_F(InsertSessionsTest, ARefusedInsertLeavesNothingToUndoOrSelect) {
  refuseInserts = true;
  tool(AnnotationTypes::square());
  editor->undoManager().reset();
  gesture({100, 100}, Offset{200, 200});
  EXPECT_TRUE(page().annotationBucket->elementsNow().size() == 1u);
  EXPECT_TRUE(editor->undoManager().undoStack().empty());
  EXPECT_FALSE(editor->undoManager().isPaused());
  EXPECT_EQ(editor->selectedElement(), nullptr);
}

TEST_F(InsertSessionsTest, ANewAnnotationCarriesTheAuthorDateAndDefaults) {
  prefs().setAuthor("Ada");
  tool(AnnotationTypes::square());
  gesture({100, 100}, Offset{200, 200});
  const std::vector<ui::Json> inserts = engine->requests("/Insert");
  ASSERT_EQ(inserts.size(), 1u);
  const ui::Json& props = inserts[0]["props"];
  EXPECT_EQ(props["T"], ui::Json("Ada"));
  EXPECT_TRUE(props["M"].stringOr("").starts_with("D:"));
  EXPECT_EQ(props["C"], ui::Json(std::int64_t{0xFFF44336}));
  EXPECT_EQ(props["@thickness"], ui::Json(3.0));
  EXPECT_FALSE(props.contains("@setupEmptyAP"));
  // Inserted at the first move over the rect spanned so far, then reshaped while inserting.
  EXPECT_EQ(JSONRect::fromJSON(props["rect"]), Rect::fromLTRB(100, 100, 150, 150));
  const std::vector<ui::Json> updates = engine->requests("/Update");
  ASSERT_FALSE(updates.empty());
  for (const ui::Json& update : updates) EXPECT_EQ(update["isInserting"], ui::Json(true));
  EXPECT_EQ(JSONRect::fromJSON(updates.back()["props"]["rect"]), Rect::fromLTRB(100, 100, 200, 200));
}

TEST_F(InsertSessionsTest, ContentTextBlocksAreInsertedOnReleaseAsOneUndoStep) {
  struct Case {
    Offset from;
    std::optional<Offset> to;
    bool selectedBefore;
    std::optional<Rect> rect;
  } cases[] = {
      {{100, 100}, std::nullopt, false, Rect::fromLTWH(96, 96, 200, 0)},
      {{100, 100}, Offset{103, 103}, true, std::nullopt},
      {{100, 100}, Offset{150, 102}, true, Rect::fromLTRB(100, 100, 150, 102)},
  };
  tool(ContentTypes::text());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.dx) + (c.to ? " drag" : " click"));
    freshGesture(c.from, c.to, c.selectedBefore);
    std::vector<PDFElement*> inserted = made(*page().contentBucket);
    if (!c.rect) {
      EXPECT_TRUE(inserted.empty());
      EXPECT_TRUE(engine->requests("/Insert").empty());
      continue;
    }
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0]->rect(), *c.rect);
    EXPECT_EQ(engine->requests("/Insert").at(0)["props"]["codes"], ui::Json::array());
    EXPECT_EQ(editor->selectedElement(), inserted[0]);
    // The new block is edited at once; its insertion is undoable once that editing ends.
    EXPECT_TRUE(editor->editingElement().value());
    ui::unawaited(editor->endEditSelectedElement());
    pump();
    ASSERT_EQ(editor->undoManager().undoStack().size(), 1u);
    ui::unawaited(editor->undo());
    pump();
    EXPECT_TRUE(made(*page().contentBucket).empty());
    ui::unawaited(editor->clearSelection());
    pump();
  }
}

TEST_F(InsertSessionsTest, AnImageIsFittedIntoHalfThePageAwayFromItsEdges) {
  struct Case {
    Size pixels, page;
    Offset centre;
    Rect rect;
  } cases[] = {
      {{3000, 1000}, {600, 800}, {300, 400}, Rect::fromLTWH(150, 350, 300, 100)},
      {{3000, 1000}, {600, 800}, {10, 10}, Rect::fromLTWH(32, 32, 300, 100)},
      {{3000, 1000}, {600, 800}, {590, 790}, Rect::fromLTWH(268, 668, 300, 100)},
      {{100, 50}, {600, 800}, {300, 400}, Rect::fromLTWH(250, 375, 100, 50)},
      {{1000, 3000}, {600, 800}, {300, 400}, Rect::fromLTWH(300 - 400.0 / 6, 200, 400.0 / 3, 400)},
  };
  for (const Case& c : cases) {
    const Rect r = ContentInsertSession::fitImage(c.pixels, c.page, c.centre);
    EXPECT_NEAR(r.left, c.rect.left, 1e-9);
    EXPECT_NEAR(r.top, c.rect.top, 1e-9);
    EXPECT_NEAR(r.width(), c.rect.width(), 1e-9);
    EXPECT_NEAR(r.height(), c.rect.height(), 1e-9);
  }
}

TEST_F(InsertSessionsTest, AnImageToolClickAsksForAFileAndInsertsItFitted) {
  // A 2 x 1 pixel BMP header: width 2, height 1.
  const std::string path = (directory / "wide.bmp").string();
  {
    std::vector<std::uint8_t> bmp(54, 0);
    bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40, bmp[18] = 2, bmp[22] = 1, bmp[26] = 1, bmp[28] = 24;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), 54);
  }
  std::vector<ui::Json> panels;
  std::string chosen = path;
  host->on("/OpenPanel.Open", [&](const ui::Json& request) {
    panels.push_back(request);
    return ui::Json::object({{"items", ui::Json::array({chosen})}});
  });
  tool(ContentTypes::image());
  gesture({400, 500}, std::nullopt);
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels[0]["allowedFileTypes"], ui::Json::parse(R"(["jpeg","jpg","png","gif","jp2","bmp"])"));
  std::vector<ui::Json> inserts = sent("/Insert");
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(inserts[0]["props"]["filePath"], ui::Json(path));
  EXPECT_EQ(JSONRect::fromJSON(inserts[0]["props"]["rect"]), Rect::fromLTWH(399, 499.5, 2, 1));
  // A file that is no image: reported, nothing inserted.
  std::ofstream(directory / "notes.png") << "not an image";
  chosen = (directory / "notes.png").string();
  // Away from the image just inserted, which a press there would select.
  ui::unawaited(editor->clearSelection());
  pump();
  gesture({200, 300}, std::nullopt);
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_TRUE(sent("/Insert").empty());
  ASSERT_FALSE(crashes->events.empty());
  EXPECT_NE(crashes->events.back().message.find("image to insert cannot be read"), std::string::npos);
}

TEST_F(InsertSessionsTest, TheContentModeTintsLinksAndSavesItsPagesWhenLeft) {
  editor->setMode(editor->contentMode());
  pump();
  std::vector<ui::Json> tints = sent("/Paint.LinkOverlay");
  ASSERT_EQ(tints.size(), 1u);
  EXPECT_EQ(tints[0]["color"], ui::Json(std::int64_t{1142851813}));
  engine->emit(ui::Json::object({{"_name", "/Document.OnPageContentShallowDirty"}, {"pageIndex", 1}}));
  pump();
  editor->setMode(editor->annotationMode());
  pump(std::chrono::milliseconds(300));
  tints = engine->requests("/Paint.LinkOverlay");
  ASSERT_EQ(tints.size(), 1u);
  EXPECT_EQ(tints[0]["color"], ui::Json(std::int64_t{0}));
  const std::vector<ui::Json> saves = sent("/ShallowSave");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0]["pageId"], ui::Json(page(1).pageId));
  EXPECT_TRUE(editor->document().shallowDirtyPages().empty());
}

TEST_F(InsertSessionsTest, TheAddSignatureStepShowsTheDialogOfTheEditorsView) {
  auto& mode = static_cast<AnnotationMode&>(editor->annotationMode());
  mode.savedSignatureCount = [] { return ui::Future<std::size_t>::value(0); };
  int dialogs = 0;
  editor->setAddSignatureHook([&] {
    ++dialogs;
    return ui::Future<void>::value();
  });
  tool(AnnotationTypes::signature());
  tester.down(Offset{200, 200} + kPageOrigin);
  tester.up();
  pump(std::chrono::milliseconds(250));
  EXPECT_EQ(dialogs, 1);
  editor->setAddSignatureHook(nullptr);
}

TEST_F(InsertSessionsTest, WithoutSavedSignaturesThePressOpensTheAddSignatureStep) {
  auto& mode = static_cast<AnnotationMode&>(editor->annotationMode());
  std::size_t saved = 0;
  int dialogs = 0;
  mode.savedSignatureCount = [&] { return ui::Future<std::size_t>::value(saved); };
  mode.addSignature = [&] {
    ++dialogs;
    return ui::Future<void>::value();
  };
  tool(AnnotationTypes::signature());
  tester.down(Offset{200, 200} + kPageOrigin);
  pump(std::chrono::milliseconds(150));
  EXPECT_EQ(dialogs, 0);
  tester.up();
  pump(std::chrono::milliseconds(100));
  EXPECT_EQ(dialogs, 1);
  // The dialog was cancelled: nothing is inserted.
  EXPECT_TRUE(engine->requests("/Insert").empty());
  // Once a signature is saved in the dialog, the press inserts one at its default size.
  mode.addSignature = [&] {
    ++dialogs;
    saved = 1;
    return ui::Future<void>::value();
  };
  pump(std::chrono::milliseconds(700));
  tester.down(Offset{200, 200} + kPageOrigin);
  tester.up();
  pump(std::chrono::milliseconds(250));
  EXPECT_EQ(dialogs, 2);
  std::vector<PDFElement*> inserted = made(*page().annotationBucket);
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(&inserted[0]->kind, &AnnotationTypes::signature());
  EXPECT_EQ(inserted[0]->rect(), Rect::fromCenter({200, 200}, 100, 60));
  EXPECT_EQ(editor->selectedElement(), inserted[0]);
  EXPECT_EQ(engine->requests("/Insert").at(0)["props"]["@type"], ui::Json("VLSignature"));
}

// The signature goes to the engine as the active sample stretched over its rect, centred on the
// click; the gesture's later update carries the same rect and strokes, so what the engine draws
// and what it saves are one version of the ink.
TEST_F(InsertSessionsTest, AClickPlacesTheActiveSampleStretchedOverARectCentredOnIt) {
  host->config["signatures"] = ui::Json::parse(R"({"data": [
      {"color": 4278190080, "thickness": 2, "pathList": [["0,30", "50,0"], ["50,0", "100,30"]]}]})");
  tool(AnnotationTypes::signature());
  gesture({300, 250}, std::nullopt);
  const Rect placed = Rect::fromCenter({300, 250}, 100, 60);
  const std::vector<Stroke> strokes = {{{250, 280}, {300, 220}}, {{300, 220}, {350, 280}}};
  const auto inkOf = [](const ui::Json& list) {
    std::vector<Stroke> out;
    for (const ui::Json& stroke : list.asArray()) {
      Stroke& points = out.emplace_back();
      for (const ui::Json& p : stroke.asArray()) points.push_back({p[0].asDouble(), p[1].asDouble()});
    }
    return out;
  };
  const std::vector<ui::Json> inserts = engine->requests("/Insert");
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(JSONRect::fromJSON(inserts[0]["props"]["rect"]), placed);
  ASSERT_TRUE(inserts[0]["props"]["InkList"].isArray());
  EXPECT_EQ(inkOf(inserts[0]["props"]["InkList"]), strokes);
  for (const ui::Json& update : engine->requests("/Update")) {
    const ui::Json& props = update["props"];
    if (props.contains("rect")) {
      EXPECT_EQ(JSONRect::fromJSON(props["rect"]), placed);
    }
    if (props.contains("InkList")) {
      EXPECT_EQ(inkOf(props["InkList"]), strokes);
    }
  }
  std::vector<PDFElement*> inserted = made(*page().annotationBucket);
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0]->rect(), placed);
}

}  // namespace
}  // namespace vellora
