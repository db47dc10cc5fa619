// Content images and free text on the real engine stand-in, saved and drawn by another reader
// (mutool): an image turned, cropped and moved shows its visible part at its new place, and a
// two-line free text typed in a chosen family has every glyph where its field drew it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/base/json_ex.h"
#include "app/pdf/annotation/annotation_bucket.h"
#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_text.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/content/content_image.h"
#include "app/pdf/face_manager.h"
#include "app/pdf/processor.h"
#include "app/tests/pdf/support/engine_test.h"
#include "toolkit/painting/image.h"

namespace vellora {
namespace {

using orvane::testing::ReadPage;

// PDF points of the page, from its top-left corner, to page units and back.
Rect unitsOf(const Rect& points) {
  return Rect::fromLTRB(5 + points.left * 4 / 3, 3 + points.top * 4 / 3, 5 + points.right * 4 / 3, 3 + points.bottom * 4 / 3);
}
Rect pointsOf(const Rect& units) {
  return Rect::fromLTRB((units.left - 5) * 3 / 4, (units.top - 3) * 3 / 4, (units.right - 5) * 3 / 4, (units.bottom - 3) * 3 / 4);
}

void expectNear(const Rect& got, const Rect& want, double slack, const std::string& what) {
  EXPECT_NEAR(got.left, want.left, slack) << what;
  EXPECT_NEAR(got.top, want.top, slack) << what;
  EXPECT_NEAR(got.right, want.right, slack) << what;
  EXPECT_NEAR(got.bottom, want.bottom, slack) << what;
}

class EngineContentObjectsTest : public testing::EngineTest {
protected:
  // The content mode and the faces of free text need the processing connection.
  EngineContentObjectsTest() { processor().init(); }

  ContentImage* firstImage(Editor& e) {
    PDFPage& page = *e.getPageAtIndex(0);
    awaitEngine(page.contentBucket->load());
    for (PDFElement* element : page.contentBucket->elementsNow())
      if (auto* image = dynamic_cast<ContentImage*>(element)) return image;
    return nullptr;
  }
  template <class T>
  T done(ui::Future<T> future) {
    return awaitEngine(std::move(future));
  }
};

TEST_F(EngineContentObjectsTest, AnImageTurnedCroppedAndMovedIsDrawnInItsNewPlaceAndCrop) {
  const std::string path = dir.path("images.pdf");
  // A 100 x 50 point image at (320, 342) from the page's top-left corner.
  orvane::testing::writeContentPdf(path, {"q 100 0 0 50 320 400 cm /Im1 Do Q\n"});
  Editor& e = openWithKinds(path);
  e.setMode(e.contentMode());
  ContentImage* image = firstImage(e);
  ASSERT_NE(image, nullptr);
  expectNear(pointsOf(image->rect()), Rect::fromLTRB(320, 342, 420, 392), 0.1, "as loaded");
  done(e.select(image));

  // A quarter turn about its centre: 50 x 100 points.
  done(image->rotate(90));
  expectNear(pointsOf(image->rect()), Rect::fromLTRB(345, 317, 395, 417), 0.1, "turned");
  // The upper half kept, then moved to (100, 100).
  image->startCrop();
  image->setCroppingRect(unitsOf(Rect::fromLTRB(300, 300, 400, 367)));
  done(image->submitCrop());
  expectNear(pointsOf(image->rect()), Rect::fromLTRB(345, 317, 395, 367), 0.1, "cropped");
  image->setRect(unitsOf(Rect::fromLTRB(100, 100, 150, 150)));
  done(e.select(nullptr));
  const std::string copy = saveCopyAndClose(e, "images-copy.pdf");
  noCrashReports();

  Editor& again = openWithKinds(copy);
  again.setMode(again.contentMode());
  ContentImage* reopened = firstImage(again);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->rotation(), 90);
  ASSERT_TRUE(reopened->visibleRect().has_value());
  expectNear(pointsOf(reopened->rect()), Rect::fromLTRB(100, 100, 150, 150), 0.1, "visible part after reopening");
  expectNear(pointsOf(reopened->ContentElement::rect()), Rect::fromLTRB(100, 100, 150, 200), 0.1, "whole image after reopening");

  const ReadPage shown = orvane::testing::mutoolDraw(copy, 0);
  ASSERT_GT(shown.width, 0) << "mutool draw failed";
  const uint32_t white = 0xffffff;
  EXPECT_NE(shown.pixel(125, 125), white) << "the visible part";
  EXPECT_NE(shown.pixel(110, 140), white) << "the visible part";
  EXPECT_EQ(shown.pixel(125, 175), white) << "the part cropped away";
  EXPECT_EQ(shown.pixel(370, 367), white) << "where the image was";
  EXPECT_EQ(shown.pixel(330, 350), white) << "where the image was";
}

// Where the ink of a picture lies inside a window (pixels), as the centre of its darkness.
struct Ink {
  double x = 0, y = 0, weight = 0;
};
template <class Darkness>
Ink inkIn(const Rect& window, int width, int height, Darkness darkness) {
  Ink ink;
  const int x0 = std::max(0, static_cast<int>(std::floor(window.left))), x1 = std::min(width, static_cast<int>(std::ceil(window.right)));
  const int y0 = std::max(0, static_cast<int>(std::floor(window.top))), y1 = std::min(height, static_cast<int>(std::ceil(window.bottom)));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const double d = darkness(x, y);
      ink.x += (x + 0.5) * d;
      ink.y += (y + 0.5) * d;
      ink.weight += d;
    }
  }
  if (ink.weight > 0) ink.x /= ink.weight, ink.y /= ink.weight;
  return ink;
}

TEST_F(EngineContentObjectsTest, ATwoLineFreeTextIsDrawnByAnotherReaderWhereItsFieldDrewIt) {
  const std::string path = dir.path("free-text.pdf");
  // The box lies on white, below the page's red square and above its text.
  orvane::testing::writePdf(path, orvane::testing::letterPages(1));
  Editor& e = openWithKinds(path);
  PDFPage& page = *e.getPageAtIndex(0);
  ASSERT_TRUE(pumpUntil([&] { return annotationPrefs().ensureLoaded().isCompleted(); }));
  done(faceManager().ensureLoaded());
  ASSERT_NE(faceManager().findFace("DejaVu Sans"), nullptr);
  AnnotationBucket::CreateOptions options;
  options.initialProps = ui::Json::object({{"rect", JSONRect::toJSON(unitsOf(Rect::fromLTWH(250, 300, 220, 20)))}});
  Annotation* made = done(AnnotationBucket::createAndInsert(*page.annotationBucket, AnnotationTypes::text(), std::move(options)));
  auto* box = dynamic_cast<AnnotationText*>(made);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->inserted);
  done(e.select(box));
  e.startEditSelectedElement();
  box->textStorage().setFontFamily("DejaVu Sans");
  box->textStorage().setColor(ui::Color(0xFF000000));
  box->textStorage().setFontSize(16);
  box->controller().setText("Vellora writes\ngl yphs, 2 lines");
  ASSERT_TRUE(pumpUntil([&] { return !box->controller().rect().isEmpty(); }));
  const double zoom = e.viewport()->zoom();
  const double scale = zoom * 4 / 3;  // field pixels per point
  const ui::Json metrics = box->paragraphMetrics();
  const Rect field = box->textFieldContainerRect();
  const Rect placed = pointsOf(box->rect());
  done(e.endEditSelectedElement());
  done(box->submit());
  ASSERT_FALSE(box->modified());
  done(e.select(nullptr));

  // The field as it drew the text, alone on white.
  tester.pumpWidget(ui::Container({.alignment = ui::Alignment::topLeft(),
                                   .color = ui::Color(0xFFFFFFFF),
                                   .child = ui::SizedBox({.width = field.width(), .child = box->buildTextField(true)})}));
  tester.pump();
  ASSERT_DOUBLE_EQ(e.viewport()->zoom(), zoom);
  const auto fieldPng = std::filesystem::path(dir.path("field.png"));
  tester.renderToPng(fieldPng);
  const ui::Image drawn = ui::Image::fromPngFile(fieldPng);
  ASSERT_TRUE(drawn);
  const std::string copy = saveCopyAndClose(e, "free-text-copy.pdf");
  noCrashReports();

  // MuPDF's drawing at four pixels per point.
  constexpr double kReaderScale = 4;
  const std::string drawnPath = dir.path("free-text-copy.png");
  const std::string command = "mutool draw -q -r 288 -o '" + drawnPath + "' '" + copy + "' 1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const ui::Image shown = ui::Image::fromPngFile(drawnPath);
  ASSERT_TRUE(shown);
  const auto fieldDark = [&](int x, int y) { return 255.0 - drawn.pixel(x, y).green(); };
  const auto readerDark = [&](int x, int y) { return 255.0 - shown.pixel(x, y).green(); };
  const ui::Json& rects = metrics["rects"];
  ASSERT_EQ(rects.size(), metrics["unicodes"].size());
  ASSERT_EQ(rects.size(), 30u);  // the line break is left out
  int compared = 0;
  double worstX = 0, worstY = 0;  // field pixels
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const char16_t unit = static_cast<char16_t>(metrics["unicodes"][i].asInt());
    if (unit == u' ') continue;
    SCOPED_TRACE("glyph " + std::to_string(i));
    // The glyph's cell in points from the box's top-left corner: its advance, a line high.
    const double x = rects[i][0].asDouble(), width = rects[i][2].asDouble(), height = rects[i][3].asDouble();
    const double baselineFromTop = placed.height() - rects[i][1].asDouble();
    const Rect cell = Rect::fromLTRB(x, baselineFromTop - height * 0.8, x + width, baselineFromTop + height * 0.25);
    const Ink inField = inkIn(Rect::fromLTRB(cell.left * scale, cell.top * scale, cell.right * scale, cell.bottom * scale),
                              drawn.width(), drawn.height(), fieldDark);
    const Rect onPage = cell.shift({placed.left, placed.top});
    const Ink inReader = inkIn(Rect::fromLTRB(onPage.left * kReaderScale, onPage.top * kReaderScale, onPage.right * kReaderScale,
                                              onPage.bottom * kReaderScale),
                               shown.width(), shown.height(), readerDark);
    ASSERT_GT(inField.weight, 0);
    ASSERT_GT(inReader.weight, 0);
    // Each glyph's line within a pixel of the field's; along the line the field's rasteriser
    // fits stems to its pixels, which moves some glyphs' ink by up to two of them.
    EXPECT_NEAR(inReader.x / kReaderScale - placed.left, inField.x / scale, 2 / scale);
    EXPECT_NEAR(inReader.y / kReaderScale - placed.top, inField.y / scale, 1 / scale);
    worstX = std::max(worstX, std::abs(inReader.x / kReaderScale - placed.left - inField.x / scale) * scale);
    worstY = std::max(worstY, std::abs(inReader.y / kReaderScale - placed.top - inField.y / scale) * scale);
    ++compared;
  }
  EXPECT_EQ(compared, 26);
  std::printf("free text glyphs: furthest %.2f field pixels across, %.2f down (%.3f pixels per point)\n", worstX, worstY, scale);
}

}  // namespace
}  // namespace vellora
