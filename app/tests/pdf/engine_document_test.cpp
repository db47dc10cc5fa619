// The first road on the real engine stand-in: a PDF made for the test opens (also behind a
// password), the document view shows the engine's frame in its texture, scrolling and zooming
// reach the engine and its next frame, and the document saves to a new path; its annotations load,
// are hit, moved, deleted and restored with undo, and the saved file holds the result.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/pdf/viewport.h"
#include "app/tests/pdf/support/engine_test.h"
#include "app/tests/pdf/support/plain_element.h"
#include "toolkit/services/logical_keys.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;

// 0xAARRGGBB of a pixel of the window's last frame.
std::uint32_t argb(const ui::Image& image, double x, double y) {
  return image.pixel(static_cast<int>(x), static_cast<int>(y)).value;
}

class EngineDocumentTest : public testing::EngineTest {};

TEST_F(EngineDocumentTest, TheDocumentOpensShowsScrollsZoomsAndSaves) {
  const std::string path = dir.path("letters.pdf");
  orvane::testing::writePdf(path, orvane::testing::letterPages(3));
  Editor& e = open(path);
  ASSERT_TRUE(pumpUntil([&] { return e.loaded(); }));
  ASSERT_TRUE(e.success()) << e.failureText();
  const auto& pages = e.document().pages();
  ASSERT_EQ(pages.size(), 3u);
  // 612 × 792 points at 4/3 units each, with the shadow margins.
  EXPECT_DOUBLE_EQ(pages[0]->width(), 612 * 4.0 / 3 + 10);
  EXPECT_DOUBLE_EQ(pages[0]->height(), 792 * 4.0 / 3 + 10);
  EXPECT_GT(e.document().documentId(), 0);

  // The view sizes the viewport, the engine renders, the texture shows it.
  show(e);
  ASSERT_TRUE(pumpUntil([&] { return e.viewport()->didReceiveFirstFrame() && textures.frame(e.connectionId()); }));
  ASSERT_FALSE(relay->sentNamed("/DidChangeView").empty());
  EXPECT_EQ(e.viewport()->viewSize(), (ui::Size{800, 600}));
  ASSERT_TRUE(pumpUntil([&] { return e.viewport()->frame().zoom == 1; }));
  tester.pump();
  ui::Image shot = tester.renderImage();
  const Rect paper = e.viewport()->getPageScreenRect(0);
  EXPECT_EQ(argb(shot, 2, 300), 0xFFE0E0E0u);  // the background left of the page
  // The red square of the first page: 100 points from the paper's corner, 100 points wide.
  const double square = 150 * 4.0 / 3;
  ASSERT_LT(paper.top + square, 600);
  EXPECT_EQ(argb(shot, paper.left + square, paper.top + square), 0xFFFF0000u);
  EXPECT_EQ(argb(shot, paper.left + 20, paper.top + 20), 0xFFFFFFFFu);

  // Page Down scrolls through the view's keys; the engine's next frame starts there.
  const int before = frames();
  EXPECT_TRUE(tester.sendKey(ui::LogicalKeyboardKey::pageDown));
  tester.pump();  // the key's glide starts at this frame and lands 150 ms later
  tester.pump(std::chrono::milliseconds(200));
  EXPECT_EQ(e.viewport()->position(), (Offset{0, 400}));
  ASSERT_TRUE(pumpUntil([&] { return framesBeyond(before) && e.viewport()->frame().origin.dy == 400; }));
  EXPECT_EQ(ui::Json::parse(relay->sentNamed("/DidChangeView").back())["y"], ui::Json(400.0));
  tester.pump();
  shot = tester.renderImage();
  // The square moved up out of the view; paper shows where it was.
  EXPECT_EQ(argb(shot, paper.left + square, paper.top + square), 0xFFFFFFFFu);

  // Zooming sends the viewport request; the next frame is at zoom 2.
  e.viewport()->setZoom(2);
  ASSERT_TRUE(pumpUntil([&] { return e.viewport()->frame().zoom == 2; }));
  EXPECT_EQ(ui::Json::parse(relay->sentNamed("viewport").back())["zoom"], ui::Json(2.0));
  EXPECT_EQ(e.viewport()->frame().origin, (Offset{0, 800}));

  // Saving to a new path goes through the engine and moves the document there.
  const std::string copy = dir.path("copy.pdf");
  auto saving = e.save(copy);
  ASSERT_TRUE(pumpUntil([&] { return saving.isCompleted(); }));
  EXPECT_TRUE(saving.get());
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(orvane::testing::readFile(copy).substr(0, 5), "%PDF-");
  ASSERT_TRUE(pumpUntil([&] { return e.document().uri().url == copy; }));
  EXPECT_FALSE(e.document().dirty());

  auto closing = e.close();
  ASSERT_TRUE(pumpUntil([&] { return closing.isCompleted(); }));
  EXPECT_TRUE(e.channel()->isClosed());
  for (const auto& event : crashReports->events) ADD_FAILURE() << event.message;
}

TEST_F(EngineDocumentTest, AnnotationsLoadWhenVisibleAndTheirChangesAreSaved) {
  const std::string path = dir.path("annotated.pdf");
  orvane::testing::writePdf(path, orvane::testing::letterPages(2));
  orvane::testing::addMuPdfAnnotations(path);
  const ElementRegistry elements{.annotationDecoder = testing::decodePlain};
  Editor& e = open(path, "", elements);
  ASSERT_TRUE(pumpUntil([&] { return e.loaded(); }));
  ASSERT_TRUE(e.success()) << e.failureText();
  PDFPage& first = *e.getPageAtIndex(0);
  EXPECT_EQ(first.annotationBucket->state(), LoadState::none);

  // Once the first page shows, its annotations load; the second page is out of sight.
  show(e);
  ASSERT_TRUE(pumpUntil([&] { return first.annotationBucket->loaded(); }));
  EXPECT_FALSE(e.getPageAtIndex(1)->annotationBucket->loaded());
  std::vector<std::string> kinds;
  for (PDFElement* element : first.annotationBucket->elementsNow()) kinds.push_back(element->kind.key);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "Link"), kinds.end());
  EXPECT_TRUE(first.hasAnnotations);

  // The red square: 100 points wide, 300 points from the left and 592 from the top, in page units
  // with the shadow margins.
  const double units = 4.0 / 3;
  const Rect square = Rect::fromLTRB(5 + 300 * units, 3 + 592 * units, 5 + 400 * units, 3 + 692 * units);
  PDFElement* hit = e.getElementAtDocumentPosition(e.viewport()->pageToDocument(square.center(), first));
  ASSERT_NE(hit, nullptr);
  PDFElement& element = *hit;
  EXPECT_EQ(element.kind.key, "Square");
  EXPECT_NEAR(element.rect().left, square.left, 0.01);
  EXPECT_NEAR(element.rect().top, square.top, 0.01);
  auto selecting = e.select(&element);
  ASSERT_TRUE(pumpUntil([&] { return selecting.isCompleted(); }));
  EXPECT_TRUE(element.isSelected());

  // One step down, undone and redone; each change reaches the engine.
  const Rect start = element.rect();
  const auto answered = [&](std::size_t count) {
    return pumpUntil([&] { return relay->receivedNamed("RE:/Update").size() == count; });
  };
  element.move(PDFElement::Direction::down);
  EXPECT_EQ(element.rect(), start.shift({0, 1}));
  ASSERT_TRUE(answered(1));
  ui::unawaited(e.undoManager().undo());
  ASSERT_TRUE(answered(2));
  // The engine's answers carry the rect at its own precision.
  EXPECT_NEAR(element.rect().top, start.top, 0.01);
  ui::unawaited(e.undoManager().redo());
  ASSERT_TRUE(answered(3));
  EXPECT_NEAR(element.rect().top, start.top + 1, 0.01);
  EXPECT_EQ(relay->sentNamed("/Update").size(), 3u);

  // Deleted, then restored by undo.
  const std::size_t count = first.annotationBucket->elementsNow().size();
  auto deleting = element.remove();
  ASSERT_TRUE(pumpUntil([&] { return deleting.isCompleted(); }));
  EXPECT_EQ(first.annotationBucket->elementsNow().size(), count - 1);
  EXPECT_EQ(e.selectedElement(), nullptr);
  auto restoring = e.undoManager().undo();
  ASSERT_TRUE(pumpUntil([&] { return restoring.isCompleted() && first.annotationBucket->elementsNow().size() == count; }));
  EXPECT_FALSE(element.deleted);

  // The saved file holds the moved square, and so does the document opened again.
  const std::string copy = dir.path("annotated-copy.pdf");
  auto saving = e.save(copy);
  ASSERT_TRUE(pumpUntil([&] { return saving.isCompleted(); }));
  ASSERT_TRUE(saving.get());
  int squares = 0;
  for (const auto& annotation : orvane::testing::readAnnotations(copy, 0)) {
    if (annotation.subtype != "Square") continue;
    ++squares;
    // PDF space, y up: one unit down is three quarters of a point lower.
    EXPECT_NEAR(annotation.rect[0], 300, 0.01);
    EXPECT_NEAR(annotation.rect[1], 100 - 0.75, 0.01);
    EXPECT_NEAR(annotation.rect[3], 200 - 0.75, 0.01);
  }
  EXPECT_EQ(squares, 1);
  auto closing = e.close();
  ASSERT_TRUE(pumpUntil([&] { return closing.isCompleted(); }));
  tester.pumpWidget(ui::SizedBox({}));

  Editor& again = open(copy, "", elements);
  ASSERT_TRUE(pumpUntil([&] { return again.loaded(); }));
  show(again);
  PDFPage& reopened = *again.getPageAtIndex(0);
  ASSERT_TRUE(pumpUntil([&] { return reopened.annotationBucket->loaded(); }));
  std::optional<Rect> saved;
  for (PDFElement* annotation : reopened.annotationBucket->elementsNow())
    if (annotation->kind.key == "Square") saved = annotation->rect();
  ASSERT_TRUE(saved);
  EXPECT_NEAR(saved->top, start.top + 1, 0.01);
  EXPECT_NEAR(saved->left, start.left, 0.01);
  for (const auto& event : crashReports->events) ADD_FAILURE() << event.message;
}

TEST_F(EngineDocumentTest, APasswordProtectedDocumentOpensAfterTheRightPassword) {
  const std::string path = dir.path("secret.pdf");
  orvane::testing::writePdf(path, orvane::testing::letterPages(1), "opensesame");
  Editor& e = open(path);
  ASSERT_TRUE(pumpUntil([&] { return e.gettingPassword(); }));
  EXPECT_TRUE(e.encrypted());
  e.submitPassword("wrong");
  ASSERT_TRUE(pumpUntil([&] { return e.passwordRequests() == 2; }));
  EXPECT_TRUE(e.loading());
  e.submitPassword("opensesame");
  ASSERT_TRUE(pumpUntil([&] { return e.loaded(); }));
  EXPECT_TRUE(e.success());
  EXPECT_EQ(e.document().pages().size(), 1u);
  for (const auto& line : printed) EXPECT_EQ(line.find("opensesame"), std::string::npos) << line;
}

TEST_F(EngineDocumentTest, AFileThatIsNoPDFFailsWithItsCode) {
  const std::string path = dir.path("notes.pdf");
  std::ofstream(path) << "just some text, no PDF at all";
  Editor& e = open(path);
  ASSERT_TRUE(pumpUntil([&] { return e.loaded(); }));
  EXPECT_TRUE(e.failed());
  EXPECT_EQ(e.failureCode(), 3);
}

}  // namespace
}  // namespace vellora
