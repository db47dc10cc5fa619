// The annotation and content layers of the document view over the root layer, against the
// scripted engine: free texts shown in their own fields once their page's annotations load and
// reachable only while selected, the outlines of a selected highlight, the second tap that opens
// a text block for typing at the tapped character, the crop box with its hidden handles, and the
// layers' modes.
#include "app/workspace/arena/layers/element_layers.h"

#include <gtest/gtest.h>

#include "app/base/json_ex.h"
#include "app/controls/crop_box.h"
#include "app/pdf/annotation/annotation_text.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/content/content_image.h"
#include "app/pdf/content/content_text.h"
#include "app/pdf/document_scroll_view.h"
#include "app/pdf/drag_session.h"
#include "app/pdf/mode.h"
#include "app/tests/workspace/arena/para/para_view_fixture.h"
#include "app/workspace/arena/layers/root_layer.h"
#include "app/workspace/arena/para/para_editing_view.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/overlay.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using testing::ScriptedParagraph;

// Two text blocks, A above B, an image below them; a free text at the top of the page.
const Rect kBlockA = Rect::fromLTRB(100, 200, 400, 260);
const Rect kBlockB = Rect::fromLTRB(100, 300, 400, 360);
const Rect kImage = Rect::fromLTRB(100, 400, 300, 500);
const Rect kFreeText = Rect::fromLTWH(100, 60, 200, 30);
constexpr std::int64_t kA = 31, kB = 32, kPicture = 33, kNote = 40;

class ElementLayersTest : public testing::ParaViewTest {
protected:
  ElementLayersTest() {
    registry = elementKinds();
    engine->answerWith("/Load", loadReply);
    // Both blocks hold the same text, each at its own place.
    engine->answerWith("/LoadData", [this](const ui::Json& request) {
      ui::Json reply = paragraph.reply();
      const Rect& rect = request["id"].intOr(0) == kB ? kBlockB : kBlockA;
      reply.set("props", ui::Json::object({{"rect", JSONRect::toJSON(rect)}}));
      return ui::Json::object({{"data", reply}});
    });
    engine->answerWith("/Update", [](const ui::Json& request) {
      return ui::Json::object({{"data", ui::Json::object({{"props", request["props"]}})}});
    });
    paragraph.setText(u"Hello world");
  }

  // The page's annotations or content, as the engine lists them.
  static ui::Json loadReply(const ui::Json& request) {
    ui::Json list = ui::Json::array();
    if (request["pageId"].intOr(0) != 1) return ui::Json::object({{"data", list}});
    if (request["_handler"] == ui::Json("ANNOTATION")) {
      list.push_back(ui::Json::object(
          {{"id", kNote}, {"type", "FreeText"}, {"rect", JSONRect::toJSON(kFreeText)}, {"Contents", "Hi"}}));
    } else {
      list.push_back(ui::Json::object({{"id", kA}, {"rect", JSONRect::toJSON(kBlockA)}, {"type", "Text"}}));
      list.push_back(ui::Json::object({{"id", kB}, {"rect", JSONRect::toJSON(kBlockB)}, {"type", "Text"}}));
      list.push_back(ui::Json::object({{"id", kPicture}, {"rect", JSONRect::toJSON(kImage)}, {"type", "Image"}}));
    }
    return ui::Json::object({{"data", list}});
  }

  void start() {
    editor = std::make_unique<Editor>(DocumentInitialParams::file(URI("/docs/a.pdf")),
                                      std::make_shared<UndoManager>(nullptr, nullptr, nullptr), EditorCollaborators{},
                                      registry);
    ui::unawaited(editor->load({}));
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(2)));
    pump();
    Editor* e = editor.get();
    ui::WidgetRef view = ui::make<DocumentScrollView>(DocumentScrollView::Props{
        .editor = e,
        .layers = {ui::make<DocumentScrollViewRootLayer>(DocumentScrollViewRootLayer::Props{.editor = e}),
                   ui::make<DocumentScrollViewAnnotationLayer>(DocumentLayerProps{.editor = e}),
                   ui::make<DocumentScrollViewContentLayer>(DocumentLayerProps{.editor = e})}});
    tester.pumpWidget(ui::make<ui::Overlay>(
        ui::OverlayProps{.initialEntries = {ui::OverlayEntry::create({.builder = [view](ui::BuildContext&) { return view; }})}}));
    pump();
    engine->emit(ui::Json::parse(R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 1, "x": 0, "y": 0,
                                     "extra": {"spaceLeft": 0, "spaceTop": 0}})"));
    pump(std::chrono::milliseconds(300));
    engine->clearRequests();
  }

  PDFPage& firstPage() { return *editor->getPageAtIndex(0); }
  Offset onPage(Offset pagePoint) { return editor->viewport()->pageToGlobal(pagePoint, firstPage()); }
  PDFElement& element(Bucket& bucket, std::int64_t id) {
    for (PDFElement* e : bucket.elementsNow())
      if (e->id() == id) return *e;
    throw std::runtime_error("no element " + std::to_string(id));
  }
  ContentText& block(std::int64_t id) { return dynamic_cast<ContentText&>(element(*firstPage().contentBucket, id)); }
  AnnotationText& note() { return dynamic_cast<AnnotationText&>(element(*firstPage().annotationBucket, kNote)); }
  void enter(ModeLabel label) {
    editor->setMode(editor->labelToMode(label));
    tester.loop().advance(Editor::kModeSwitchDelay);
    pump();
    ASSERT_EQ(&editor->mode(), &editor->labelToMode(label));
  }
  void click(Offset window) {
    tester.down(window);
    tester.up();
    pump();
  }
  // A point in the left half of the glyph at `offset` of a block's first line.
  Offset glyphOf(const Rect& block, int offset) {
    return onPage({block.left + offset * ScriptedParagraph::kAdvance + 3, block.top + 10});
  }
  bool editingView() { return tester.any(ui::find::byType<ParaEditingView>()); }
};

TEST_F(ElementLayersTest, TheSecondTapOnTheSameBlockOpensItWithTheCaretAtTheTappedCharacter) {
  start();
  enter(ModeLabel::content);
  click(glyphOf(kBlockA, 4));
  EXPECT_EQ(editor->selectedElement(), &block(kA));
  EXPECT_FALSE(editor->isEditingSelection());
  EXPECT_FALSE(editingView());

  click(glyphOf(kBlockA, 3));
  ASSERT_TRUE(editor->isEditingSelection());
  ASSERT_TRUE(editingView());
  EXPECT_EQ(block(kA).para().value().selection, ui::TextSelection::collapsed(3));
  EXPECT_EQ(tester.getRect(ui::find::byType<ParaEditingView>()),
            editor->viewport()->pageToViewportRect(kBlockA, firstPage()));
}

// The engine may list a page's blocks after the layer last drew, with no frame between: the
// click that selects a block still counts as its first tap.
TEST_F(ElementLayersTest, ABlockListedAfterTheLastFrameOpensOnTheSecondTap) {
  start();
  engine->silence("/Load");
  enter(ModeLabel::content);
  const std::vector<ui::Json> asked = engine->requests("/Load");
  ASSERT_FALSE(asked.empty());
  ui::Json answer = loadReply(asked.back());
  answer.set("_name", "RE:/Load");
  answer.set("_to", asked.back()["_id"]);
  engine->emit(answer);
  tester.loop().runUntilIdle();
  ASSERT_TRUE(firstPage().contentBucket->loaded());

  click(glyphOf(kBlockA, 4));
  ASSERT_EQ(editor->selectedElement(), &block(kA));
  click(glyphOf(kBlockA, 2));
  EXPECT_TRUE(editor->isEditingSelection());
  EXPECT_TRUE(editingView());
}

TEST_F(ElementLayersTest, OnlyTwoTapsInARowOnOneBlockOpenIt) {
  struct Case {
    const char* what;
    bool paperBetween;
    bool edits;
  } cases[] = {
      // B becomes the remembered block.
      {"A, B, A", false, false},
      // Empty paper does not forget A.
      {"A, paper, A", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    enter(ModeLabel::content);
    click(glyphOf(kBlockA, 1));
    if (c.paperBetween) {
      click(onPage({500, 150}));
      EXPECT_EQ(editor->selectedElement(), nullptr);
    } else {
      click(glyphOf(kBlockB, 1));
      EXPECT_EQ(editor->selectedElement(), &block(kB));
    }
    click(glyphOf(kBlockA, 2));
    EXPECT_EQ(editor->selectedElement(), &block(kA));
    EXPECT_EQ(editor->isEditingSelection(), c.edits);
    EXPECT_EQ(editingView(), c.edits);
    unmount();
    editor.reset();
  }
}

TEST_F(ElementLayersTest, AFreeTextShowsItsFieldOnceItsPageLoadsAndTakesThePointerOnlyWhenSelected) {
  start();
  // Shown without any scrolling once the page's annotations came in.
  ASSERT_TRUE(tester.any(ui::find::byKey(ui::ValueKey(std::string("FreeText-40")))));
  const Rect field = tester.getRect(ui::find::byKey(ui::ValueKey(std::string("FreeText-40"))));
  const Rect box = note().viewportRect();
  EXPECT_EQ(field.topLeft(), box.topLeft());
  EXPECT_EQ(field.width(), box.width() + AnnotationText::kFieldExtraWidth);

  enter(ModeLabel::annotation);
  // Unselected, the press reaches the root layer, which selects the free text.
  const Offset inText = onPage({kFreeText.left + 2, kFreeText.center().dy});
  click(inText);
  EXPECT_EQ(editor->selectedElement(), &note());
  // Selected, the field takes the press: the caret goes where it was pressed.
  note().controller().setSelection(ui::TextSelection::collapsed(2));
  click(inText);
  EXPECT_TRUE(note().focusNode().hasFocus());
  EXPECT_EQ(note().controller().selection(), ui::TextSelection::collapsed(0));

  // In content mode the annotation layer shows nothing, in annotation mode the content layer.
  enter(ModeLabel::content);
  EXPECT_FALSE(tester.any(ui::find::byKey(ui::ValueKey(std::string("FreeText-40")))));
}

// A click with the free-text tool places a box in editing: it takes the keyboard at once, and
// the words typed key by key show in its field.
TEST_F(ElementLayersTest, AFreeTextPlacedByAClickTakesTheKeyboard) {
  constexpr std::int64_t kMade = 50;
  engine->answerWith("/Insert", [](const ui::Json& request) {
    ui::Json props = request["props"];
    props.set("id", kMade);
    return ui::Json::object({{"data", ui::Json::object({{"props", props}})}});
  });
  // A new box takes the engine's style of the defaults.
  engine->answer("/Style.Ensure", ui::Json::object({{"index", 4}}));
  start();
  enter(ModeLabel::annotation);
  editor->annotationMode().setActiveType(&AnnotationTypes::text());
  pump();
  click(onPage({300, 400}));
  // The selection waits for the next turn, and another session for a short gap.
  pump(std::chrono::milliseconds(700));
  auto& made = dynamic_cast<AnnotationText&>(element(*firstPage().annotationBucket, kMade));
  ASSERT_EQ(editor->selectedElement(), &made);
  ASSERT_TRUE(editor->isEditingSelection());
  EXPECT_TRUE(made.focusNode().hasPrimaryFocus());
  EXPECT_TRUE(tester.textInput().hasClient());
  tester.typeString("Hi there");
  EXPECT_EQ(made.controller().text(), "Hi there");
}

TEST_F(ElementLayersTest, AnImageBeingCroppedShowsItsCropBoxAndHiddenHandlesThatStartTheCropDrag) {
  start();
  enter(ModeLabel::content);
  auto& image = dynamic_cast<ContentImage&>(element(*firstPage().contentBucket, kPicture));
  ui::unawaited(editor->select(&image));
  pump();
  EXPECT_FALSE(tester.any(ui::find::byType<CropBox>()));
  image.startCrop();
  pump();
  ASSERT_TRUE(tester.any(ui::find::byType<CropBox>()));
  EXPECT_EQ(tester.getRect(ui::find::byType<CropBox>()), image.viewportRect().inflate(1));
  for (const char* name : {"none", "topLeft", "topRight", "bottomLeft", "bottomRight"})
    EXPECT_TRUE(tester.any(ui::find::byKey(ui::ValueKey("CropDraggableHandle-" + std::string(name))))) << name;

  // Dragging the hidden top-left handle inwards shrinks the pending crop.
  const Offset corner = onPage(kImage.topLeft());
  tester.down(corner);
  tester.moveTo(corner + Offset{20, 10});
  tester.moveTo(corner + Offset{40, 20});
  tester.up();
  pump();
  EXPECT_EQ(image.croppingRect(), Rect::fromLTRB(140, 420, 300, 500));
  EXPECT_TRUE(editor->isEditingSelection());
}

}  // namespace
}  // namespace vellora
