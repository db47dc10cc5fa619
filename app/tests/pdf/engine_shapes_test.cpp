// Lines with arrows, ink, a signature and every built-in stamp drawn with their tools on the real
// engine stand-in, saved and opened again: another reader (mutool) draws each at its place in its
// colour, and the file keeps the appearance streams the module sent for the line and the stamps.
#include <cmath>
#include <string>
#include <vector>

#include "app/pdf/annotation/annotation_bucket.h"
#include "app/pdf/annotation/annotation_ink.h"
#include "app/pdf/annotation/annotation_line.h"
#include "app/pdf/annotation/annotation_mode.h"
#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_stamp.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/annotation/signature_samples.h"
#include "app/pdf/annotation/stamp_icons.h"
#include "app/pdf/viewport.h"
#include "app/tests/pdf/support/engine_test.h"

namespace vellora {
namespace {

// Draws annotations by dragging each tool across a page, saves the document and checks the copy in
// three ways: the raw annotations in the file, the elements after reopening, and the pixels
// another program renders. For each shape useTool comes first and draw second, and draw leaves
// nothing selected so that the next round starts clean. Positions are given in PDF points from the
// top left, and the pixel probes at the end reuse those same positions.
class EngineShapesTest : public testing::EngineTest {
protected:
  void useTool(Editor& e, const ElementType& kind) {
    e.setMode(e.annotationMode());
    e.annotationMode().setActiveType(&kind);
    // An element still selected from before would at once satisfy the wait in draw, which would
    // then return the wrong one. The tool is therefore ready only when nothing is selected.
    ASSERT_TRUE(pumpUntil([&] { return annotationPrefs().loaded() && e.selectedElement() == nullptr; }));
  }
  // Drags the tool from `from` to `to` (PDF points) and waits for the new element to be selected.
  PDFElement* draw(Editor& e, Offset from, Offset to) {
    tester.down(global(e, from));
    tester.pump();
    // The drag goes in quarters, each followed by a pump so the tool sees real movement: from x 40
    // to 240 it passes 90, 140, 190 and 240.
    for (int i = 1; i <= 4; ++i) {
      tester.moveTo(global(e, from + (to - from) * (i / 4.0)));
      tester.pump();
    }
    tester.up();
    // An element can be selected while its insertion is still under way, so the wait also asks for
    // the insert session to be gone. ASSERT macros need a void function; here a timeout is only
    // recorded and may lead to a null result, which callers check.
    EXPECT_TRUE(pumpUntil([&] { return e.selectedElement() && !e.currentInsertSession(); }));
    // The pointer is taken before the selection is cleared, because the selection is how the new
    // element is found.
    PDFElement* made = e.selectedElement();
    auto clearing = e.clearSelection();
    EXPECT_TRUE(pumpUntil([&] { return clearing.isCompleted(); }));
    return made;
  }
};

// How far apart two colours are, channel by channel.
int distance(ui::Color a, ui::Color b) {
  // Alpha is left out, so the result runs from 0 to 765. White against the blue used below gives
  // 225 + 191 + 31 = 447.
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST_F(EngineShapesTest, LinesInkSignaturesAndStampsAreDrawnByAnotherReaderAfterSaving) {
  using namespace AnnotationTypes;
  const std::string path = dir.path("shapes.pdf");
  orvane::testing::writePdf(path, orvane::testing::letterPages(1));
  Editor& e = openWithKinds(path);
  PDFPage& page = *e.getPageAtIndex(0);
  ASSERT_TRUE(pumpUntil([&] { return annotationPrefs().ensureLoaded().isCompleted(); }));

  // The colours lie far apart: even the closest pair, blue and green, differs by 14 + 96 + 192 =
  // 302, so a limit of 60 cannot mistake one for another.
  const ui::Color blue(0xFF1E40E0), green(0xFF10A020), red(0xFFE01010);
  annotationPrefs().setValue(line(), "C", static_cast<std::int64_t>(blue.value));
  annotationPrefs().setValue(line(), "@ending", ui::Json::array({"OpenArrow", "OpenArrow"}));
  annotationPrefs().setValue(ink(), "C", static_cast<std::int64_t>(green.value));
  // Two diagonals cross in the middle of a 30 by 30 square. Drawn into the box from (300, 100) to
  // (420, 160), they should meet at (360, 130), where a probe looks for red.
  auto adding = signatureSampleManager().add(
      SignatureSample{red, 3, PathList::fromRawPointsList({{{0, 0}, {30, 30}}, {{0, 30}, {30, 0}}})});
  ASSERT_TRUE(pumpUntil([&] { return adding.isCompleted(); }));

  useTool(e, line());
  auto* drawnLine = dynamic_cast<AnnotationLine*>(draw(e, {40, 40}, {240, 40}));
  ASSERT_NE(drawnLine, nullptr);
  EXPECT_EQ(drawnLine->path().points().size(), 14u);
  // Kept for comparison with the stream in the saved file. A missing stream becomes an empty
  // string and fails the next check.
  const std::string lineStream = drawnLine->properties["AP"]["N"]["@data"].stringOr("");
  // In PDF content, "h" closes a path and "f" fills it, so the line's appearance must contain a
  // filled outline.
  EXPECT_NE(lineStream.find("h f "), std::string::npos);

  useTool(e, ink());
  auto* stroke = dynamic_cast<AnnotationInk*>(draw(e, {40, 80}, {200, 140}));
  ASSERT_NE(stroke, nullptr);
  EXPECT_EQ(stroke->strokes().at(0).front(), pagePoint({40, 80}));
  // A single dot keeps its ink.
  AnnotationBucket::CreateOptions dotOptions;
  // The dot is inserted directly, as one stroke with one point, since draw makes a drag with
  // several moves.
  dotOptions.initialProps = ui::Json::object({{"InkList", AnnotationInk::inkListOf({{pagePoint({300, 80})}})}});
  auto dotting = AnnotationBucket::createAndInsert(*page.annotationBucket, ink(), std::move(dotOptions));
  ASSERT_TRUE(pumpUntil([&] { return dotting.isCompleted(); }));
  ASSERT_TRUE(dotting.get()->inserted);

  useTool(e, signature());
  PDFElement* signed_ = draw(e, {300, 100}, {420, 160});
  ASSERT_NE(signed_, nullptr);
  // Kinds are compared by address. The check matters because a signature is stored with the
  // subtype Ink, so the subtype alone would not tell the two apart.
  EXPECT_EQ(&signed_->kind, &signature());

  struct StampCase {
    const StampIconData* entry;
    Offset at;  // top-left, PDF points
  } stamps[] = {{&StampIcons::draft(), {40, 220}},       {&StampIcons::approved(), {220, 220}},
                {&StampIcons::notApproved(), {40, 320}}, {&StampIcons::expired(), {300, 270}},
                {&StampIcons::sold(), {300, 330}}};
  for (const StampCase& s : stamps) {
    SCOPED_TRACE(s.entry->name);
    // The icon is chosen before the stamp tool is activated and used, so each pass places its own
    // stamp.
    static_cast<AnnotationMode&>(e.annotationMode()).setActiveStampIconName(s.entry->name);
    useTool(e, stamp());
    // The drag covers exactly the icon's own size, which lets the probes below work out positions
    // from that size.
    auto* placed = dynamic_cast<AnnotationStamp*>(draw(e, s.at, s.at + Offset{s.entry->size.width, s.entry->size.height}));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->iconName(), s.entry->name);
  }

  const std::string copy = dir.path("shapes-copy.pdf");
  auto saving = e.save(copy);
  ASSERT_TRUE(pumpUntil([&] { return saving.isCompleted(); }));
  ASSERT_TRUE(saving.get());
  auto closing = e.close();
  ASSERT_TRUE(pumpUntil([&] { return closing.isCompleted(); }));
  tester.pumpWidget(ui::SizedBox({}));

  // The file keeps the streams as they were sent, and the kinds read back as they were made.
  std::vector<std::string> stampStreams;
  std::string savedLine;
  int inks = 0, signatures = 0;
  for (const auto& a : orvane::testing::readAnnotations(copy, 0)) {
    if (a.subtype == "Line") savedLine = a.appearance;
    if (a.subtype == "Stamp") stampStreams.push_back(a.appearance);
    // Both counters share the Ink subtype; the marker decides which one grows.
    if (a.subtype == "Ink") (a.marker == "VLSignature" ? signatures : inks) += 1;
  }
  EXPECT_EQ(savedLine, lineStream);
  // The count must match before the loop indexes both lists. That loop also requires the file to
  // keep the stamps in the order they were drawn.
  ASSERT_EQ(stampStreams.size(), std::size(stamps));
  for (std::size_t i = 0; i < std::size(stamps); ++i) EXPECT_EQ(stampStreams[i], stamps[i].entry->rectangleStream());
  // One stroke from the drag and one from the single dot.
  EXPECT_EQ(inks, 2);
  EXPECT_EQ(signatures, 1);
  Editor& again = openWithKinds(copy);
  int lines = 0, reopenedSignatures = 0, reopenedStamps = 0;
  for (PDFElement* element : again.getPageAtIndex(0)->annotationBucket->elementsNow()) {
    // Each comparison adds 1 when true and 0 when false.
    lines += dynamic_cast<AnnotationLine*>(element) != nullptr;
    reopenedSignatures += &element->kind == &signature();
    reopenedStamps += dynamic_cast<AnnotationStamp*>(element) != nullptr;
  }
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(reopenedSignatures, 1);
  EXPECT_EQ(reopenedStamps, 5);

  // Another reader draws each at its place in its colour.
  const orvane::testing::ReadPage shown = orvane::testing::mutoolDraw(copy, 0);
  ASSERT_GT(shown.width, 0) << "mutool draw failed";
  // The image is read at one pixel per point, with fractions cut off: a probe at x 42.8 reads
  // column 42. The OR makes the colour opaque, as the type expects.
  const auto at = [&](Offset points) {
    return ui::Color(0xFF000000 | shown.pixel(static_cast<int>(points.dx), static_cast<int>(points.dy)));
  };
  const ui::Color white(0xFFFFFFFF), stampFill = StampIconData::kFillColor, stampStroke = StampIconData::kStrokeColor;
  struct Probe {
    Offset points;
    ui::Color color;
    const char* what;
  } probes[] = {
      {{140, 40}, blue, "the line's middle"},
      {{41, 40}, blue, "the line's start tip"},
      {{47, 43}, blue, "the start arrow's lower branch"},
      {{140, 50}, white, "beside the line"},
      {{120, 110}, green, "the ink stroke's middle"},
      {{60, 100}, white, "beside the ink stroke"},
      {{300, 80}, green, "the ink dot"},
      {{360, 130}, red, "the signature's cross"},
      {{330, 130}, white, "beside the signature's strokes"},
  };
  // The limit of 60 leaves room for smoothed edges, while the probes on white show that a shape
  // does not spread past its place.
  for (const Probe& p : probes) EXPECT_LT(distance(at(p.points), p.color), 60) << p.what << ": " << std::hex << at(p.points).value;
  for (const StampCase& s : stamps) {
    const double w = s.entry->size.width, h = s.entry->size.height;
    EXPECT_LT(distance(at(s.at + Offset{w / 2, h * 0.88}), stampFill), 30) << s.entry->name << " fill";
    // The border is thin and may blend with its surroundings, so it gets a wider limit than the
    // flat fill and the empty page beside the stamp.
    EXPECT_LT(distance(at(s.at + Offset{2.8, h / 2}), stampStroke), 60) << s.entry->name << " border";
    EXPECT_LT(distance(at(s.at + Offset{w + 6, h / 2}), white), 30) << s.entry->name << " beside";
  }
  noCrashReports();
}

}  // namespace
}  // namespace vellora
