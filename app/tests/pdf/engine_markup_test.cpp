// Text markups, notes and links on the real engine stand-in, made as the text context menu makes
// them from a line selected by dragging, and a link set to go to the third page: the saved file
// opens again with them, and MuPDF's own tools draw the highlight's colour over the marked words
// and the note's icon, and read the link's destination.
#include <regex>
#include <string>
#include <vector>

#include "app/base/json_ex.h"
#include "app/pdf/annotation/annotation_bucket.h"
#include "app/pdf/annotation/annotation_link.h"
#include "app/pdf/annotation/annotation_note.h"
#include "app/pdf/annotation/annotation_text_markup.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/tests/pdf/support/engine_test.h"

namespace vellora {
namespace {

using orvane::testing::kTextBaseline;
using orvane::testing::kTextLeft;
using orvane::testing::kTextSize;

constexpr double kPageUnitsPerPoint = 4.0 / 3;

// The first extra line of body text: 9 points, its baseline 20 points below the title's.
constexpr double kBodyLeft = 54, kBodyBaseline = kTextBaseline + 20, kBodySize = 9;

// Page units back to PDF points from the paper's top-left corner.
Rect toPoints(const Rect& r) {
  const double k = kPageUnitsPerPoint;
  return Rect::fromLTRB((r.left - 5) / k, (r.top - 3) / k, (r.right - 5) / k, (r.bottom - 3) / k);
}

// A rect in points as a box of `mutool draw`'s pixels, which are points.
orvane::testing::Box pixelBox(const Rect& points) {
  return {static_cast<float>(points.left), static_cast<float>(points.top), static_cast<float>(points.right),
          static_cast<float>(points.bottom)};
}

class EngineMarkupTest : public testing::EngineTest {
protected:
  // Selects a line by dragging across it from just before its start, as a hand does, and answers
  // the engine's selection.
  TextSelectionDetails selectLine(Editor& e, double left, double baseline, double size) {
    const double middle = baseline - size / 3;
    tester.down(global(e, {left - 4, middle}));
    tester.moveTo(global(e, {300, middle}));
    tester.moveTo(global(e, {560, middle}));
    tester.up();
    return awaitEngine(e.currentTextSelectionDetails());
  }
  template <class T>
  T* made(ui::Future<PDFElement*> future) {
    PDFElement* element = awaitEngine(std::move(future));
    EXPECT_NE(element, nullptr);
    auto* typed = dynamic_cast<T*>(element);
    EXPECT_NE(typed, nullptr);
    if (typed) {
      EXPECT_TRUE(pumpUntil([&] { return typed->id() > 0; }));
    }
    return typed;
  }
  template <class T>
  T* loadedOfKind(Editor& e, const ElementType& kind) {
    for (PDFElement* element : e.getPageAtIndex(0)->annotationBucket->elementsNow())
      if (&element->kind == &kind) return dynamic_cast<T*>(element);
    return nullptr;
  }
};

TEST_F(EngineMarkupTest, AHighlightANoteAndALinkAreSavedAsMuPdfDrawsAndReadsThem) {
  const std::string path = dir.path("marked.pdf");
  std::vector<orvane::testing::PageSpec> pages = orvane::testing::letterPages(3);
  pages[0].text = "Hello";
  pages[0].extraLines = 2;
  orvane::testing::writePdf(path, pages);
  Editor& e = openWithKinds(path);

  // The title selected and highlighted from the selection: the engine marks the word's box.
  const TextSelectionDetails title = selectLine(e, kTextLeft, kTextBaseline, kTextSize);
  ASSERT_EQ(title.text, "Hello");
  auto* highlight = made<AnnotationTextMarkup>(e.highlight(title));
  ASSERT_NE(highlight, nullptr);
  ASSERT_FALSE(highlight->textRects().empty()) << highlight->properties.dump();
  const Rect word = toPoints(highlight->textRects()[0]);
  EXPECT_NEAR(word.left, kTextLeft, 2);
  EXPECT_LT(word.top, kTextBaseline - kTextSize / 2);
  EXPECT_GT(word.bottom, kTextBaseline);
  // Hit on the word, missed beside it; its context is the page's text around it.
  EXPECT_TRUE(highlight->hitTest(highlight->textRects()[0].center()));
  EXPECT_FALSE(highlight->hitTest(highlight->textRects()[0].center() + Offset{0, 60}));
  ui::unawaited(highlight->ensureContextSnippetsLoaded());
  ASSERT_TRUE(pumpUntil([&] { return highlight->contextSnippets().has_value(); }));
  EXPECT_EQ(highlight->contextSnippets()->marked, "Hello");
  EXPECT_NE(highlight->contextSnippets()->after.find("The quick brown fox"), std::string::npos);

  // A note made from the first body line sits at the middle of the line with its text.
  const TextSelectionDetails body = selectLine(e, kBodyLeft, kBodyBaseline, kBodySize);
  ASSERT_NE(body.text.find("The quick brown fox"), std::string::npos) << body.text;
  auto* note = made<AnnotationNote>(e.addNote(body));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->contents(), std::optional<std::string>(body.text));
  // The note asked for 18 x 18 from the line's middle; MuPDF gives a note's icon its own size
  // about the same centre.
  const Offset middle = body.enclosedRect().center();
  const double half = AnnotationNote::kDefaultSizeInPoints / 2;
  EXPECT_NEAR(note->rect().center().dx, middle.dx + half, 0.01);
  EXPECT_NEAR(note->rect().center().dy, middle.dy + half, 0.01);

  // A link drawn over the square, then set to go to the third page.
  AnnotationBucket::CreateOptions options;
  options.initialProps = ui::Json::object({{"rect", JSONRect::toJSON(Rect::fromLTWH(140, 140, 120, 60))}});
  Annotation* drawn = awaitEngine(AnnotationBucket::createAndInsert(*e.getPageAtIndex(0)->annotationBucket,
                                                                    AnnotationTypes::link(), std::move(options)));
  auto* link = dynamic_cast<AnnotationLink*>(drawn);
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return link->id() > 0; }));
  const Destination third{.page = 2, .offset = {5, 3 + 72 * kPageUnitsPerPoint}, .zoom = 1, .fit = false};
  const std::size_t updates = relay->receivedNamed("RE:/Update").size();
  link->setDestination(third);
  ASSERT_TRUE(pumpUntil([&] { return relay->receivedNamed("RE:/Update").size() == updates + 1; }));

  const std::string copy = saveCopyAndClose(e, "marked-copy.pdf");

  // MuPDF draws the highlight's yellow over the marked word (the paper around the glyphs), none
  // above it, and the note's yellow icon where the note is.
  const orvane::testing::ReadPage drawnPage = orvane::testing::mutoolDraw(copy, 0);
  ASSERT_GT(drawnPage.width, 0);
  const Rect wordArea = word.deflate(1);
  const double area = wordArea.width() * wordArea.height();
  // The highlight multiplies the white paper by its colour, 0xFDD835.
  EXPECT_GT(drawnPage.pixelsNear(pixelBox(wordArea), 0xFDD835), area * 0.4);
  EXPECT_EQ(drawnPage.pixelsNear(pixelBox(wordArea.shift({0, -wordArea.height() - 4})), 0xFDD835), 0);
  const Rect noteArea = toPoints(note->rect());
  EXPECT_GT(drawnPage.pixelsNear(pixelBox(noteArea), 0xFDD835), 10);
  // MuPDF reads the link as going to the third page.
  const std::string annots = orvane::testing::mutoolShow(copy, "pages/1/Annots/*/A");
  const std::string thirdPage = orvane::testing::mutoolShow(copy, "pages/3");
  std::smatch number;
  ASSERT_TRUE(std::regex_search(thirdPage, number, std::regex(R"(^(\d+) 0 obj)"))) << thirdPage;
  EXPECT_TRUE(std::regex_search(annots, std::regex("/S */GoTo.*/D *\\[ *" + number[1].str() + " 0 R")))
      << annots << "\nthird page: " << thirdPage;

  // Opened again, each is of its class with what it was given.
  Editor& again = openWithKinds(copy);
  auto* reopenedLink = loadedOfKind<AnnotationLink>(again, AnnotationTypes::link());
  ASSERT_NE(reopenedLink, nullptr);
  ASSERT_TRUE(reopenedLink->destination());
  EXPECT_EQ(reopenedLink->destination()->page, 2);
  EXPECT_FALSE(reopenedLink->isWebLink());
  auto* reopenedHighlight = loadedOfKind<AnnotationTextMarkup>(again, AnnotationTypes::highlight());
  ASSERT_NE(reopenedHighlight, nullptr);
  EXPECT_TRUE(reopenedHighlight->hitTest(reopenedHighlight->textRects().at(0).center()));
  auto* reopenedNote = loadedOfKind<AnnotationNote>(again, AnnotationTypes::note());
  ASSERT_NE(reopenedNote, nullptr);
  EXPECT_EQ(reopenedNote->contents(), std::optional<std::string>(body.text));
  EXPECT_EQ(reopenedNote->properties["Name"], ui::Json("Comment"));
  noCrashReports();
}

}  // namespace
}  // namespace vellora
