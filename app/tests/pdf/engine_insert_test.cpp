// Kinds drawn with their tools on the real engine stand-in, through the document view's pointer
// road: each gesture inserts one element as one undo step, which undo removes from the engine and
// redo restores, and the saved file opens again with the props the session gave each of them.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/mode.h"
#include "app/pdf/viewport.h"
#include "app/tests/pdf/support/engine_test.h"

namespace vellora {
namespace {

class EngineInsertTest : public testing::EngineTest {
protected:
  bool holds(const Bucket& bucket, const PDFElement* element) {
    for (PDFElement* e : bucket.elementsNow())
      if (e == element) return true;
    return false;
  }
};

TEST_F(EngineInsertTest, EachDrawnKindIsOneUndoStepAndOpensAgainWithItsProps) {
  using namespace AnnotationTypes;
  const std::string path = dir.path("drawn.pdf");
  orvane::testing::writePdf(path, orvane::testing::letterPages(1));
  Editor& e = openWithKinds(path);
  PDFPage& page = *e.getPageAtIndex(0);
  const std::size_t before = page.annotationBucket->elementsNow().size();
  struct Case {
    const ElementType* kind;
    Offset from;               // PDF points from the paper's corner
    std::optional<Offset> to;  // none: a click
    Rect rect;                 // page units
  } cases[] = {
      // All within the 800 x 600 view at zoom 1.
      {&square(), {60, 300}, Offset{160, 360}, Rect::fromPoints(pagePoint({60, 300}), pagePoint({160, 360}))},
      {&circle(), {260, 300}, Offset{200, 380}, Rect::fromPoints(pagePoint({200, 300}), pagePoint({260, 380}))},
      // A click: the default size, centred on it.
      {&square(), {400, 200}, std::nullopt, Rect::fromCenter(pagePoint({400, 200}), 100, 100)},
      {&note(), {500, 60}, std::nullopt, Rect::fromCenter(pagePoint({500, 60}), 24, 24)},
  };
  struct Drawn {
    const ElementType* kind;
    ui::Json props;
  };
  std::vector<Drawn> drawn;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind->key + (c.to ? " drag" : " click"));
    e.setMode(e.annotationMode());
    e.annotationMode().setActiveType(c.kind);
    ASSERT_TRUE(pumpUntil([&] { return annotationPrefs().loaded() && e.selectedElement() == nullptr; }));
    e.undoManager().reset();
    const std::size_t count = page.annotationBucket->elementsNow().size();

    tester.down(global(e, c.from));
    tester.pump();
    if (c.to) {
      tester.moveTo(global(e, (c.from + *c.to) / 2));
      tester.pump();
      tester.moveTo(global(e, *c.to));
      tester.pump();
    }
    tester.up();
    // Inserted and reshaped by the engine, then selected on the next turn.
    ASSERT_TRUE(pumpUntil([&] { return e.selectedElement() && !e.currentInsertSession(); }));
    PDFElement& element = *e.selectedElement();
    EXPECT_EQ(&element.kind, c.kind);
    EXPECT_GT(element.id(), 0);
    EXPECT_EQ(page.annotationBucket->elementsNow().size(), count + 1);
    EXPECT_NEAR(element.rect().left, c.rect.left, 0.01);
    EXPECT_NEAR(element.rect().top, c.rect.top, 0.01);
    EXPECT_NEAR(element.rect().right, c.rect.right, 0.01);
    EXPECT_NEAR(element.rect().bottom, c.rect.bottom, 0.01);
    ASSERT_EQ(e.undoManager().undoStack().size(), 1u);
    EXPECT_EQ(e.undoManager().undoStack()[0].label, "Insert Annotation");

    // One undo takes it out of the engine, one redo brings it back.
    const std::size_t deletes = relay->receivedNamed("RE:/Delete").size();
    ui::unawaited(e.undoManager().undo());
    ASSERT_TRUE(pumpUntil([&] {
      return !holds(*page.annotationBucket, &element) && relay->receivedNamed("RE:/Delete").size() == deletes + 1;
    }));
    EXPECT_TRUE(e.undoManager().undoStack().empty());
    ui::unawaited(e.undoManager().redo());
    ASSERT_TRUE(pumpUntil([&] { return holds(*page.annotationBucket, &element) && !element.deleted; }));
    drawn.push_back({c.kind, element.properties});
    auto clearing = e.clearSelection();
    ASSERT_TRUE(pumpUntil([&] { return clearing.isCompleted(); }));
  }

  const std::string copy = dir.path("drawn-copy.pdf");
  auto saving = e.save(copy);
  ASSERT_TRUE(pumpUntil([&] { return saving.isCompleted(); }));
  ASSERT_TRUE(saving.get());
  auto closing = e.close();
  ASSERT_TRUE(pumpUntil([&] { return closing.isCompleted(); }));
  tester.pumpWidget(ui::SizedBox({}));

  Editor& again = openWithKinds(copy);
  const std::vector<PDFElement*> loaded = again.getPageAtIndex(0)->annotationBucket->elementsNow();
  ASSERT_EQ(loaded.size(), before + drawn.size());
  for (const Drawn& d : drawn) {
    SCOPED_TRACE(d.kind->key + " " + d.props.dump());
    const Rect rect = JSONRect::fromJSON(d.props["rect"]);
    const PDFElement* found = nullptr;
    for (const PDFElement* element : loaded) {
      const Rect r = element->rect();
      if (&element->kind == d.kind && std::abs(r.left - rect.left) < 0.01 && std::abs(r.top - rect.top) < 0.01 &&
          std::abs(r.right - rect.right) < 0.01 && std::abs(r.bottom - rect.bottom) < 0.01) {
        found = element;
      }
    }
    ASSERT_NE(found, nullptr);
    // Kind, rect, colour, thickness, author and date: everything the session gave it; the engine
    // numbers the elements of a file it opens afresh.
    ui::Json reopened = found->properties, made = d.props;
    reopened.erase("id");
    made.erase("id");
    EXPECT_EQ(reopened, made);
  }
  noCrashReports();
}

}  // namespace
}  // namespace vellora
