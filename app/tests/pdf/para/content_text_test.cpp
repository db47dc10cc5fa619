// A text block as a page object on the scripted paragraph engine: its paragraph loads when it is
// selected, a drag of its frame goes through the paragraph's resize with the paragraph's own undo
// step, a copy gives its text, and a block emptied by the user no longer takes the pointer.
#include <gtest/gtest.h>

#include "app/pdf/content/content_bucket.h"
#include "app/pdf/content/content_text.h"
#include "app/pdf/content/content_types.h"
#include "app/pdf/drag_session.h"
#include "app/pdf/para/para.h"
#include "app/tests/pdf/para/para_fixture.h"

namespace vellora {
namespace {

class ContentTextTest : public testing::ParaTest {
protected:
  // The decoder has to be in place before a bucket loads, since it turns the engine's items into
  // elements such as ContentText.
  ContentTextTest() { elements.contentDecoder = ContentBucket::decode; }

  // Opens a one-page document whose single paragraph holds the given text and returns its element.
  // The text goes into the scripted paragraph before the editor loads, and the bucket's load is
  // awaited because elementsNow() gives just what is there at the moment. It also sets the
  // fixture's editor and block, so a second call replaces the first one's.
  ContentText& textBlock(const std::u16string& text) {
    paragraph.setText(text);
    editor = &loaded(testing::FakeEngine::pages(1));
    frame(*editor);
    app.pump();
    Bucket& bucket = *editor->getPageAtIndex(0)->contentBucket;
    app.await(bucket.load());
    auto* found = dynamic_cast<ContentText*>(bucket.elementsNow().at(0));
    EXPECT_NE(found, nullptr);
    block = found;
    return *found;
  }
};

TEST_F(ContentTextTest, ARedactionItemIsATextBlockAndSelectingItLoadsItsParagraph) {
  ContentText& text = textBlock(u"Hello");
  // Kinds are compared by address: ContentTypes::text() gives one shared object.
  EXPECT_EQ(&text.kind, &ContentTypes::text());
  EXPECT_EQ(text.itemPaddingForDragging(), 12);
  // Loading the bucket creates the element but does not load its paragraph; that takes the
  // selection below.
  EXPECT_FALSE(text.para().inited());
  int notified = 0;
  text.addListener(&notified, [&] { ++notified; });
  app.await(editor->select(&text));
  app.pump();
  EXPECT_TRUE(text.para().inited());
  EXPECT_GT(notified, 0);  // the paragraph's changes are the element's
  EXPECT_EQ(engine.requests("/LoadData").size(), 1u);
  // The fourth bracket is "-" for a block in use and "D" for a disabled one, as the test of the
  // emptied block shows. The 5 equals the length of "Hello".
  EXPECT_EQ(text.logText(), "[Para][31][I][-][5] " + rectToString(paragraph.rect));
  text.removeListener(&notified);

  // The factory is asked for the redact kind and still returns a ContentText, whose own kind is
  // text.
  std::unique_ptr<PDFElement> redaction = ContentBucket::createInternal(
      ContentTypes::redact(), *editor->getPageAtIndex(0)->contentBucket, ui::Json::object({{"type", "Redact"}}));
  ASSERT_NE(dynamic_cast<ContentText*>(redaction.get()), nullptr);
  EXPECT_EQ(&redaction->kind, &ContentTypes::text());
}

TEST_F(ContentTextTest, CopyingGivesTheWholeText) {
  ContentText& text = textBlock(u"two\nlines");
  // The block has not been selected, so its paragraph is not loaded when the copy is asked for.
  // The future completes after the pump, and the line feed is kept.
  auto copied = text.copy();
  app.pump();
  ASSERT_TRUE(copied.isCompleted());
  EXPECT_EQ(copied.get(), "two\nlines");
}

TEST_F(ContentTextTest, AnEmptiedBlockIsNoLongerHit) {
  ContentText& text = textBlock(u"a");
  // The point is copied before the edit, so the hit tests before and after ask about the same
  // place even if the paragraph's rectangle changes.
  const Offset inside = paragraph.rect.center();
  EXPECT_TRUE(text.hitTest(inside));
  app.await(editor->select(&text));
  editor->startEditSelectedElement();
  app.pump();
  Para& p = text.para();
  // The selection covers the one letter, and the deletion then removes it as typing would, leaving
  // the paragraph empty and the caret at 0.
  p.setSelection(ui::TextSelection{0, 1});
  p.updateWithTextEditingDelta(ui::TextEditingDelta::deletion(u"a", {0, 1}, ui::TextSelection::collapsed(0)),
                               TextEditingDeltaSource::action);
  app.pump();
  // The block is checked after editing has ended, since a block may be empty for a while as the
  // user retypes it.
  app.await(editor->endEditSelectedElement());
  EXPECT_TRUE(p.disabled);
  EXPECT_FALSE(text.hitTest(inside));
  // The bucket's lookup skips the disabled block too, so a click there finds no element.
  EXPECT_EQ(editor->getPageAtIndex(0)->contentBucket->getElementAtPointNow(inside), nullptr);
  EXPECT_EQ(text.logText().substr(0, 16), "[Para][31][I][D]");
}

TEST_F(ContentTextTest, DraggingTheFrameResizesThroughTheParagraphAndItsUndo) {
  // The engine's "generatedNewUndo" decides whether the drag leaves an undo step: true gives one
  // "Para/EndResize", false gives none.
  struct Case {
    const char* what;
    bool generatedNewUndo;
    std::vector<std::string> undo;
  } cases[] = {
      {"the engine made an undo step", true, {"Para/EndResize"}},
      {"the engine made none", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContentText& text = textBlock(u"abc");
    app.await(editor->select(&text));
    app.pump();
    // Opening and selecting the block send requests of their own, and the previous case may have
    // left an undo step. Both are cleared so that the counts below belong to this drag.
    engine.clearRequests();
    undo().reset();
    // The reply carries the rectangle moved by 30, matching the drag, so the block's final
    // position agrees with the engine's answer.
    engine.answer("/EndResize", ui::Json::object({{"generatedNewUndo", c.generatedNewUndo},
                                                  {"data", ui::Json::object({{"props", ui::Json::object({{"rect", JSONRect::toJSON(paragraph.rect.shift({30, 0}))}})}})}}));
    engine.answer("/Update", ui::Json::object());
    // The body dragged 30 units to the right.
    std::unique_ptr<DraggableArea> body = DraggableArea::create("move", text.rect(), text.page(), 12);
    std::shared_ptr<DragSession> session = text.createDragSession(*body);
    // The test sets the session's rectangle itself in place of pointer moves. The three handlers
    // must then run as start, update, end, the order of a real drag.
    session->rect = paragraph.rect.shift({30, 0});
    text.onDragStart(*session);
    text.onDragUpdate(*session);
    text.onDragEnd(*session);
    app.pump();
    EXPECT_EQ(engine.requests("/StartResize").size(), 1u);
    EXPECT_EQ(engine.requests("/EndResize").size(), 1u);
    // The number of "/Update" requests is left open; what matters is that the last one carries the
    // final rectangle.
    ASSERT_FALSE(engine.requests("/Update").empty());
    EXPECT_EQ(engine.requests("/Update").back()["props"]["rect"], JSONRect::toJSON(paragraph.rect.shift({30, 0})));
    EXPECT_EQ(text.rect(), paragraph.rect.shift({30, 0}));
    // No step of the frame's own: only the paragraph's.
    EXPECT_EQ(undoLabels(), c.undo);
  }
}

}  // namespace
}  // namespace vellora
