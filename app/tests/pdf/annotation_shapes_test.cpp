// Lines, ink, stamps and signatures against the scripted engine: the outlines and appearance
// streams the module draws itself, byte for byte; the hit areas of a line; lenient ink lists and
// the saved text form of strokes; and lines dragged by their handles in the document view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/base/json_ex.h"
#include "app/pdf/annotation/annotation_ink.h"
#include "app/pdf/annotation/annotation_line.h"
#include "app/pdf/annotation/annotation_mode.h"
#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_signature.h"
#include "app/pdf/annotation/annotation_stamp.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/annotation/line_path.h"
#include "app/pdf/annotation/path_list.h"
#include "app/pdf/annotation/signature_samples.h"
#include "app/pdf/annotation/stamp_icons.h"
#include "app/tests/pdf/support/document_view_test.h"
#include "app/tests/support/fake_host.h"

namespace vellora {
namespace {

using testing::plainItem;

// The first page's top-left corner in the window (pages start 8 units down at zoom 1).
const Offset kFirstPageOrigin{0, 8};

// Compares each axis on its own within 1e-9, since outlines built with square roots or rotations
// carry rounding that exact equality would reject. The label appears in either axis's failure
// message.
void expectNear(Offset got, Offset want, const std::string& what) {
  EXPECT_NEAR(got.dx, want.dx, 1e-9) << what;
  EXPECT_NEAR(got.dy, want.dy, 1e-9) << what;
}

TEST(LinePathTest, AHorizontalTrunkWithAndWithoutArrows) {
  // The first argument is the end point and the second the start, so the outline begins at {0, 0}.
  // Width 4 puts the sides 2 off the axis: both corners at the start come first, then both at the
  // end.
  const LinePath plain({100, 0}, {0, 0}, 4);
  EXPECT_EQ(plain.points(), (std::vector<Offset>{{0, 2}, {0, -2}, {100, -2}, {100, 2}}));
  EXPECT_EQ(plain.enclosedRect(), Rect::fromLTRB(0, -2, 100, 2));

  const double w = 4, r3 = std::sqrt(3.0);
  // Offsets of a head's corners from its tip, for a line along x. With w = 4 they are about
  // (11.46, 2) where the trunk meets the head, (15.86, 4.54) at the inner barb corner and (13.86,
  // 8) at the outer one. The mirrored half has the same x and negated y.
  const Offset q0{(2 + r3 / 2) * w, w / 2}, q1{(0.5 + 2 * r3) * w, (2 - r3 / 2) * w}, q2{2 * r3 * w, 2 * w};
  const LinePath arrows({100, 0}, {0, 0}, w, {.startArrow = true, .endArrow = true});
  // The outline runs round the start head and then the end head. The end head is the start head
  // turned by half a circle, hence 100 minus each offset. Each head takes 3 + 1 + 3 = 7 points,
  // which puts the tips at indices 3 and 10.
  const std::vector<Offset> want{q0,
                                 q1,
                                 q2,
                                 {0, 0},
                                 {q2.dx, -q2.dy},
                                 {q1.dx, -q1.dy},
                                 {q0.dx, -q0.dy},
                                 Offset{100, 0} - q0,
                                 Offset{100, 0} - q1,
                                 Offset{100, 0} - q2,
                                 {100, 0},
                                 Offset{100, 0} - Offset{q2.dx, -q2.dy},
                                 Offset{100, 0} - Offset{q1.dx, -q1.dy},
                                 Offset{100, 0} - Offset{q0.dx, -q0.dy}};
  // An assertion rather than an expectation, because the loop below indexes both lists up to the
  // wanted size.
  ASSERT_EQ(arrows.points().size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) expectNear(arrows.points()[i], want[i], "point " + std::to_string(i));
  // The tips are the end points themselves, whatever the rotation.
  const LinePath slanted({-37.5, 91.25}, {12.125, -3.5}, 6, {.startArrow = true, .endArrow = true});
  // Compared exactly, unlike the other corners: a tip must be the given point and not the result
  // of rotating it there and back.
  EXPECT_EQ(slanted.points()[3], (Offset{12.125, -3.5}));
  EXPECT_EQ(slanted.points()[10], (Offset{-37.5, 91.25}));
  // One arrow: the other end stays square.
  EXPECT_EQ(LinePath({100, 0}, {0, 0}, 4, {.endArrow = true}).points().size(), 9u);
  // Seven points for the head and two for the square end make nine, whichever end carries the
  // arrow.
  EXPECT_EQ(LinePath({100, 0}, {0, 0}, 4, {.startArrow = true}).points().size(), 9u);
}

// The hit area is checked sideways and lengthwise separately: a point beside the trunk gets a
// margin, while one half a unit beyond a square end gets none.
TEST(LinePathTest, ContainsWithinEightUnitsOfTheTrunkAndOnTheArrowHeads) {
  const LinePath flat({100, 50}, {0, 50}, 2);
  // Wide enough for the arrow heads to reach past the trunk's hit area.
  const LinePath wide({200, 50}, {0, 50}, 10);
  // At width 10 the outer barb corners lie 2 * 10 = 20 off the axis and the trunk's edge only 5,
  // so points 16 off the axis tell a headed line from a plain one. At 20 along, the head's outer
  // edge is 20 / sqrt(3) = 11.5 off the axis, so a hit there also needs a margin round the drawn
  // outline.
  const LinePath arrows({200, 50}, {0, 50}, 10, {.startArrow = true, .endArrow = true});
  // The same trunk turned 45 degrees about its start.
  const double c = std::cos(std::numbers::pi / 4);
  const LinePath turned({100 * c, 100 * c}, {0, 0}, 2);
  // Rotates a point by 45 degrees about the origin, using that sine and cosine are equal there. It
  // sends {100, 0} to {100c, 100c}, the end of the turned trunk, so the cases below can be written
  // in the unrotated frame.
  const auto turn = [c](Offset p) { return Offset{p.dx * c - p.dy * c, p.dx * c + p.dy * c}; };
  struct Case {
    const LinePath* path;
    Offset point;
    bool hit;
    const char* what;
  } cases[] = {
      {&flat, {50, 57}, true, "7 below the middle"},
      {&flat, {50, 43}, true, "7 above the middle"},
      {&flat, {50, 61}, false, "11 below the middle"},
      {&flat, {50, 39}, false, "11 above the middle"},
      {&flat, {0, 50}, true, "the start point"},
      {&flat, {-0.5, 50}, false, "just before an arrowless start"},
      {&flat, {100.5, 50}, false, "just past an arrowless end"},
      {&arrows, {0, 50}, true, "an arrow's tip"},
      {&arrows, {20, 66}, true, "on the start arrow's lower branch"},
      {&wide, {20, 66}, false, "the same point beside an arrowless trunk"},
      {&arrows, {180, 34}, true, "on the end arrow's upper branch"},
      {&wide, {180, 34}, false, "the same point beside an arrowless trunk"},
      {&arrows, {-1, 50}, false, "before the tip"},
      {&turned, turn({50, 7}), true, "7 beside a turned trunk"},
      {&turned, turn({50, 11}), false, "11 beside a turned trunk"},
      {&turned, turn({101, 0}), false, "past a turned trunk's end"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.path->contains(k.point), k.hit) << k.what;
}

// Sets up a document holding one red line with id 1. A test may replace or extend the annotations,
// but has to do so before begin(), which starts the editor over them. The stamp and signature
// fixtures build on this one.
class LineAnnotationTest : public testing::DocumentViewTest {
protected:
  LineAnnotationTest() : DocumentViewTest("lines") {
    registry = elementKinds();
    // The engine answers with the rect it keeps.
    engine->answerWith("/Update", [](const ui::Json& request) {
      // Only the rect is echoed; an update without one is answered with empty props. A test
      // therefore sees the other values as the annotation itself keeps them, not as the engine
      // returned them.
      ui::Json props = ui::Json::object();
      if (request["props"].contains("rect")) props.set("rect", request["props"]["rect"]);
      return ui::Json::object({{"data", ui::Json::object({{"props", props}})}});
    });
    ui::Json line = plainItem(1, Rect::fromLTRB(100, 98, 200, 102), "Line");
    line.set("L", ui::Json::parse("[[100, 100], [200, 100]]"));
    // Stored as a 64-bit integer because the opaque red value 0xFFFF0000 does not fit a signed
    // 32-bit one.
    line.set("C", std::int64_t{0xFFFF0000});
    line.set("@thickness", 3.0);
    line.set("@ending", ui::Json::parse(R"(["None", "None"])"));
    annotations = {line};
  }
  // Starts the editor over the items given so far.
  void begin() {
    // The editor must be running before the defaults are requested, and the defaults must have
    // arrived before a test touches an annotation.
    start();
    loadDefaults();
  }
  void loadDefaults() {
    // The load finishes only while events are pumped, so the future is held across the pump and
    // then checked.
    auto loading = annotationPrefs().ensureLoaded();
    pump();
    ASSERT_TRUE(loading.isCompleted());
  }
  void loadPage() {
    // Asking for the elements starts the page's load and the pump delivers it. The result is kept
    // in a local until then, and annotation() is used only after this has run.
    auto elements = page().annotationBucket->elements();
    pump();
  }
  AnnotationLine& line() {
    loadPage();
    // The cast to a reference throws if item 1 was built as another kind, so a wrong kind fails
    // here and not later as a null pointer.
    return dynamic_cast<AnnotationLine&>(annotation(1));
  }
};

TEST_F(LineAnnotationTest, TheLineCommitsItsEndsRectAndAppearanceInOneUpdate) {
  begin();
  AnnotationLine& l = line();
  EXPECT_EQ(l.lineStartPoint(), (Offset{100, 100}));
  EXPECT_EQ(l.lineEndPoint(), (Offset{200, 100}));
  // No pump follows, so the request has to leave during the call itself; only its answer is left
  // pending.
  ui::unawaited(l.setLinePoints({0, 0}, {100, 0}));
  std::vector<ui::Json> updates = sent("/Update");
  ASSERT_EQ(updates.size(), 1u);
  const ui::Json& props = updates[0]["props"];
  std::vector<std::string> keys;
  // Collected in iteration order, so the comparison below fixes the order of the keys in the
  // request as well as their set.
  for (const auto& [key, value] : props.asObject()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"L", "rect", "AP"}));
  EXPECT_EQ(props["L"], ui::Json::parse("[[0.0, 0.0], [100.0, 0.0]]"));
  // Outside a drawing gesture the engine gets a rect of at least 8 x 8.
  EXPECT_EQ(props["rect"], ui::Json::parse("[0.0, -2.0, 100.0, 6.0]"));
  // The stream is the outline scaled by 3/4, turned upside down and moved to start at zero. Length
  // 100 becomes 75 and the outline's height of 4 becomes 3. The first corner {0, 2} is the lowest
  // one in the view, so it comes out as 0.0 0.0.
  EXPECT_EQ(props["AP"], ui::Json::parse(R"({"N": {"@type": "stream",
      "@data": "/GS0 gs 1.0 0.0 0.0 rg 3.0 w 0.0 0.0  m 0.0 3.0  l 75.0 3.0  l 75.0 0.0  l h f ",
      "@usingFormSpace": true,
      "Resources": {"ExtGState": {"GS0": {"AIS": false, "BM": "/Normal", "CA": 1, "Type": "/ExtGState", "ca": 1}}}}})"));
  EXPECT_EQ(l.path().enclosedRect(), Rect::fromLTRB(0, -2, 100, 2));

  // Both arrows: the ending change redraws the line in the same request as the attribute.
  l.attributes().setEnding({.start = EndingStyle::openArrow, .end = EndingStyle::openArrow});
  updates = sent("/Update");
  // One again and not two: sent() hands out just the requests made since its previous call.
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]["props"]["@ending"], ui::Json::parse(R"(["OpenArrow", "OpenArrow"])"));
  // Same mapping with heads, where the outline reaches 8 below the axis. The first corner, about
  // (11.46, 2), becomes x = 11.46 * 3/4 = 8.598 and y = (8 - 2) * 3/4 = 4.5. Both tips land on y =
  // 8 * 3/4 = 6, half of the form's height of 12. The trailing digits are part of what is
  // compared.
  EXPECT_EQ(updates[0]["props"]["AP"]["N"]["@data"],
            ui::Json("/GS0 gs 1.0 0.0 0.0 rg 3.0 w 8.598076211353314 4.500000000000002  m 11.892304845413264 "
                     "2.598076211353316  l 10.392304845413264 0.0  l 0.0 6.000000000000002  l 10.392304845413264 "
                     "12.000000000000004  l 11.892304845413264 9.401923788646688  l 8.598076211353314 7.500000000000002  l "
                     "66.40192378864668 7.500000000000002  l 63.107695154586736 9.401923788646688  l 64.60769515458674 "
                     "12.000000000000004  l 75.0 6.000000000000002  l 64.60769515458674 0.0  l 63.107695154586736 "
                     "2.598076211353316  l 66.40192378864668 4.500000000000002  l h f "));
  EXPECT_EQ(l.path().points().size(), 14u);
  const Rect box = l.path().enclosedRect();
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 100);
  // The outer barb corners set the height: 2 * 4 = 8 to either side for an outline width of 4.
  // Rounding in the heads is why top and bottom are compared loosely, while left and right come
  // straight from the tips.
  EXPECT_NEAR(box.top, -8, 1e-9);
  EXPECT_NEAR(box.bottom, 8, 1e-9);
}

// Items of L that are not lists are passed over, and exactly two lists must remain, otherwise both
// ends read as the origin. Within a list, a missing or non-numeric coordinate reads as 0, so ["a",
// 2.5] gives {0, 2.5} and [3] gives {3, 0}.
TEST_F(LineAnnotationTest, EndPointsReadOnlyFromTwoListsAndALineWithoutItsLookCommitsItsEndsAlone) {
  begin();
  AnnotationLine& l = line();
  struct Case {
    const char* L;
    Offset start, end;
  } cases[] = {
      {"[[1, 2], [3, 4]]", {1, 2}, {3, 4}},
      {"[[1, 2], [3, 4], [5, 6]]", {0, 0}, {0, 0}},
      {"[[1, 2]]", {0, 0}, {0, 0}},
      {"null", {0, 0}, {0, 0}},
      {"\"1 2 3 4\"", {0, 0}, {0, 0}},
      {"[[\"a\", 2.5], 7, [3]]", {0, 2.5}, {3, 0}},
      {"[[\"a\", 2.5], [3], 7, [1, 1]]", {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    // Writing to the properties directly sends nothing to the engine, which is why the single
    // update counted below belongs to setLinePoints alone.
    l.properties.set("L", ui::Json::parse(c.L));
    EXPECT_EQ(l.lineStartPoint(), c.start) << c.L;
    EXPECT_EQ(l.lineEndPoint(), c.end) << c.L;
  }
  // Without a thickness there is no width to build an outline from, so the commit carries neither
  // a rect nor an appearance.
  l.properties.erase("@thickness");
  ui::unawaited(l.setLinePoints({1, 1}, {50, 1}));
  const std::vector<ui::Json> updates = sent("/Update");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]["props"], ui::Json::parse(R"({"L": [[1.0, 1.0], [50.0, 1.0]]})"));
}

TEST_F(LineAnnotationTest, HandlesDragEitherEndAndTheBodyMovesBothAsOneUndoStep) {
  begin();
  AnnotationLine& l = line();
  // The line is selected first and the traces of selecting are cleared, so the update and undo
  // counts below come from the drags alone.
  ui::unawaited(editor->select(&l));
  pump();
  engine->clearRequests();
  editor->undoManager().reset();
  // Takes page coordinates and shifts them into the window. The pointer goes through the midpoint
  // before the target, so a drag produces two moves, and pumping after each event lets its effects
  // settle before the next.
  const auto drag = [&](Offset from, Offset to) {
    tester.down(from + kFirstPageOrigin);
    pump();
    tester.moveTo((from + to) / 2 + kFirstPageOrigin);
    pump();
    tester.moveTo(to + kFirstPageOrigin);
    pump();
    tester.up();
    pump();
  };
  // The end handle: every move commits, the start stays.
  drag({200, 100}, {220, 140});
  EXPECT_EQ(l.lineStartPoint(), (Offset{100, 100}));
  EXPECT_EQ(l.lineEndPoint(), (Offset{220, 140}));
  // Both moves of the drag commit, yet the whole gesture adds a single undo entry.
  EXPECT_GE(sent("/Update").size(), 2u);
  ASSERT_EQ(editor->undoManager().undoStack().size(), 1u);
  EXPECT_EQ(editor->undoManager().undoStack()[0].label, "Modify Line");
  // The start handle.
  drag({100, 100}, {90, 80});
  EXPECT_EQ(l.lineStartPoint(), (Offset{90, 80}));
  EXPECT_EQ(l.lineEndPoint(), (Offset{220, 140}));
  // The body, on the trunk's middle.
  drag({155, 110}, {165, 130});
  // The press at {155, 110} is the midpoint of {90, 80} and {220, 140}. The drag by (10, 20) is
  // added to both ends, giving {100, 100} and {230, 160}.
  EXPECT_EQ(l.lineStartPoint(), (Offset{100, 100}));
  EXPECT_EQ(l.lineEndPoint(), (Offset{230, 160}));
  EXPECT_EQ(editor->undoManager().undoStack().size(), 3u);
  // A press on a handle that ends where it started leaves no entry.
  drag({100, 100}, {100, 100});
  EXPECT_EQ(editor->undoManager().undoStack().size(), 3u);

  ui::unawaited(editor->undoManager().undo());
  pump();
  // Undo takes back the body drag, the newest of the three entries; the press without movement did
  // not put one on top of it.
  EXPECT_EQ(l.lineStartPoint(), (Offset{90, 80}));
  EXPECT_EQ(l.lineEndPoint(), (Offset{220, 140}));
  ui::unawaited(editor->undoManager().redo());
  pump();
  EXPECT_EQ(l.lineStartPoint(), (Offset{100, 100}));
  EXPECT_EQ(l.lineEndPoint(), (Offset{230, 160}));
  // An arrow-key nudge moves both ends.
  l.move(PDFElement::Direction::left);
  // The nudge is one unit along x: 100 becomes 99 and 230 becomes 229, with y untouched.
  EXPECT_EQ(l.lineStartPoint(), (Offset{99, 100}));
  EXPECT_EQ(l.lineEndPoint(), (Offset{229, 160}));
}

// A diagonal line leaves most of its rect empty, so testing the rect alone would select it from
// far away.
TEST_F(LineAnnotationTest, ALineIsHitOnlyNearItsOutline) {
  begin();
  AnnotationLine& l = line();
  ui::unawaited(l.setLinePoints({100, 100}, {200, 200}));
  pump();
  EXPECT_TRUE(l.hitTest({150, 150}));
  // This point is (152 - 148) / sqrt(2) = 2.8 off the trunk and inside the margin, while the miss
  // below is 80 / sqrt(2) = 56.6 off.
  EXPECT_TRUE(l.hitTest({152, 148}));
  // Inside the rect but far from the trunk.
  EXPECT_FALSE(l.hitTest({190, 110}));
}


TEST(PathListTest, PackUnpackAndTheSavedTextForm) {
  const PathList list({{{1, 2.5}, {3, 4}}, {{0.1, 1e-7}}}, {3, 4});
  // Each point is saved as one "x,y" string. Whole numbers keep a decimal place and small ones are
  // written out without an exponent, so 1e-7 becomes 0.0000001.
  EXPECT_EQ(list.pack(), ui::Json::parse(R"([["1.0,2.5", "3.0,4.0"], ["0.1,0.0000001"]])"));
  const PathList back = PathList::unpack(list.pack());
  EXPECT_EQ(back.strokes, list.strokes);
  // The size is the extent of the points read.
  EXPECT_EQ(back.size, (Size{2.9, 4 - 1e-7}));

  // Unreadable items are skipped, extra parts ignored, and strokes left empty dropped.
  const PathList read = PathList::unpack(ui::Json::parse(
      R"([["1,2", 7, "3", "x,4", "5,6,7", " 8 , 9 ", "nan,1", "1e400,2"], ["a,b"], [], "10,10", [["1,1"]], ["-2.5,+3"]])"));
  // The first stroke keeps "1,2", the first two parts of "5,6,7" and the space-padded "8,9".
  // Numbers that are not finite, such as nan or the overflowing 1e400, drop their point. "10,10"
  // is not a list of points and ["1,1"] is not a string, so both strokes vanish. A leading plus
  // sign is accepted.
  EXPECT_EQ(read.strokes, (std::vector<Stroke>{{{1, 2}, {5, 6}, {8, 9}}, {{-2.5, 3}}}));
  // Measured over both kept strokes together: x from -2.5 to 8 and y from 2 to 9.
  EXPECT_EQ(read.size, (Size{10.5, 7}));
  EXPECT_TRUE(PathList::unpack(ui::Json::parse("{}")).strokes.empty());
  EXPECT_EQ(PathList::unpack(ui::Json::parse("{}")).size, (Size{0, 0}));
}

TEST(PathListTest, NormalisingAndStretchingIntoARect) {
  const std::vector<Stroke> drawn{{{10, 10}, {30, 15}}, {}, {{20, 20}}};
  EXPECT_EQ(PathList::calculateBoundingBox(drawn), Rect::fromLTRB(10, 10, 30, 20));
  // With no point in any stroke there is no extent to measure, and the result is the zero rect.
  EXPECT_EQ(PathList::calculateBoundingBox({{}, {}}), Rect{});
  const PathList own = PathList::fromRawPointsList(drawn);
  // The box's corner {10, 10} is subtracted from each point. The empty stroke keeps its place in
  // the list here, unlike in unpack(), which drops strokes without points.
  EXPECT_EQ(own.strokes, (std::vector<Stroke>{{{0, 0}, {20, 5}}, {}, {{10, 10}}}));
  EXPECT_EQ(own.size, (Size{20, 10}));
  // Doubles x and quadruples y.
  EXPECT_EQ(own.buildInkList(Rect::fromLTRB(0, 0, 40, 40)), ui::Json::parse("[[[0.0, 0.0], [40.0, 20.0]], [], [[20.0, 40.0]]]"));
  // With a rect given, its corner is subtracted and its size taken instead of the strokes' own.
  // This one starts at the origin, so the points stay as drawn, with the margin around them kept.
  const PathList against = PathList::fromRawPointsList(drawn, Rect::fromLTRB(0, 0, 40, 40));
  EXPECT_EQ(against.strokes[0], (Stroke{{10, 10}, {30, 15}}));
  EXPECT_EQ(against.size, (Size{40, 40}));

  // An axis without extent keeps its scale and is centred in the rect.
  struct Case {
    std::vector<Stroke> strokes;
    Rect rect;
    const char* ink;
  } cases[] = {
      {{{{5, 5}}}, Rect::fromLTRB(100, 200, 140, 220), "[[[120.0, 210.0]]]"},
      {{{{0, 3}, {10, 3}}}, Rect::fromLTRB(100, 200, 120, 220), "[[[100.0, 210.0], [120.0, 210.0]]]"},
      {{{{7, 0}, {7, 4}, {7, 2}}}, Rect::fromLTRB(0, 0, 50, 8), "[[[25.0, 0.0], [25.0, 8.0], [25.0, 4.0]]]"},
  };
  // Scaling by rect extent over stroke extent would divide by zero on a flat axis. For the
  // horizontal stroke x is scaled by 20 / 10 = 2, while y goes to the middle of 200 and 220. A
  // single point is flat on both axes and lands in the rect's centre.
  for (const Case& c : cases) EXPECT_EQ(PathList::fromRawPointsList(c.strokes).buildInkList(c.rect), ui::Json::parse(c.ink)) << c.ink;
}

TEST(SignaturePainterTest, FitsKeepingProportionAndCentresTheShortSide) {
  using A = SignaturePainter::Alignment;
  struct Case {
    Size path, box;
    A alignment;
    double scale;
    // The shift is in the path's own units, to be applied before scaling. A 100 x 20 path in a 50
    // x 50 box gets scale 0.5, so the box is 50 / 0.5 = 100 path units high and the shift is (100
    // - 20) / 2 = 40.
    Offset shift;
  } cases[] = {
      // Wider than the box: scaled by width, centred vertically.
      {{100, 20}, {50, 50}, A::centerLeft, 0.5, {0, 40}},
      {{100, 20}, {50, 50}, A::center, 0.5, {0, 40}},
      // Taller: scaled by height, centred horizontally only when asked.
      {{20, 100}, {50, 50}, A::centerLeft, 0.5, {0, 0}},
      {{20, 100}, {50, 50}, A::center, 0.5, {40, 0}},
      // The sample list's 64 x 24 box less 4 on every side, for a square sample.
      {{10, 10}, {56, 16}, A::centerLeft, 1.6, {0, 0}},
      // A straight stroke has no height: its width decides, and it sits in the middle.
      {{40, 0}, {56, 16}, A::centerLeft, 1.4, {0, 16 / 1.4 / 2}},
  };
  // The scale is the smaller of the two ratios, so the path never overflows the box: 10 x 10 in 56
  // x 16 allows 5.6 and 1.6 and takes 1.6. An axis without extent sets no limit, which leaves 56 /
  // 40 = 1.4 for the straight stroke.
  for (const Case& c : cases) {
    const SignaturePainter::Fit f = SignaturePainter::fit(c.path, c.box, c.alignment);
    EXPECT_DOUBLE_EQ(f.scale, c.scale);
    EXPECT_NEAR(f.shift.dx, c.shift.dx, 1e-12);
    EXPECT_NEAR(f.shift.dy, c.shift.dy, 1e-12);
  }
}

TEST(StampIconsTest, EveryStampsStreamByteForByte) {
  // The rounded outline is written twice, once to be filled and once to be stroked, and then the
  // word is drawn over it. The q and Q around it keep colours and line width from leaking out. The
  // v operator uses the current point as first control point, so each corner needs only two pairs.
  // Indentation and trailing zeros count, as the comparison is on the exact text.
  const char* draft = "q \n"
                      "            0.9490196078431372 0.9686274509803922 0.9176470588235294 rg\n"
                      "                        10 0.600 m\n"
                      "            102.0 0.600 l\n"
                      "            109.2 0.600 109.2 7.800 v\n"
                      "            109.2 32.2 l\n"
                      "            109.2 39.0 102.0 39.0 v\n"
                      "            10.041 39.0 l\n"
                      "            2.8 39.0 2.8 32.2 v\n"
                      "            2.8 7.800 l\n"
                      "            2.8 0.600 10 0.600 v\n"
                      "             h f\n"
                      "            0.25098039215686274 0.4235294117647059 0.11372549019607843 RG 3.0 w\n"
                      "                        10 0.600 m\n"
                      "            102.0 0.600 l\n"
                      "            109.2 0.600 109.2 7.800 v\n"
                      "            109.2 32.2 l\n"
                      "            109.2 39.0 102.0 39.0 v\n"
                      "            10.041 39.0 l\n"
                      "            2.8 39.0 2.8 32.2 v\n"
                      "            2.8 7.800 l\n"
                      "            2.8 0.600 10 0.600 v\n"
                      "             h S\n"
                      "            BT\n"
                      "            0.25098039215686274 0.4235294117647059 0.11372549019607843 rg 7.8 9.926 Td /F1 28.0 Tf (DRAFT) Tj\n"
                      "            ET\n"
                      "            Q";
  // The others differ from the draft only in their right edge and their word.
  const auto replaced = [&](const std::string& inner, const std::string& right, const std::string& word) {
    std::string text = draft;
    const std::vector<std::pair<std::string, std::string>> swaps{{"102.0", inner}, {"109.2", right}, {"(DRAFT)", "(" + word + ")"}};
    for (const auto& [from, to] : swaps) {
      // The search resumes after the inserted text. The draft's own row replaces "102.0" with
      // itself, and searching again from the same position would never end.
      for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    }
    return text;
  };
  struct Case {
    const StampIconData* entry;
    const char* name;
    const char* word;
    double width;
    // Both edges follow from the width: inner is width - 10, where the straight sides end, and
    // right is width - 2.8. For 174 that gives 164.0 and 171.2.
    const char* inner;
    const char* right;
  } cases[] = {
      {&StampIcons::draft(), "SBDraft", "DRAFT", 112, "102.0", "109.2"},
      {&StampIcons::approved(), "SBApproved", "APPROVED", 174, "164.0", "171.2"},
      {&StampIcons::notApproved(), "SBNotApproved", "NOT APPROVED", 240, "230.0", "237.2"},
      {&StampIcons::expired(), "SBExpired", "EXPIRED", 138, "128.0", "135.2"},
      {&StampIcons::sold(), "SBSold", "SOLD", 106, "96.0", "103.2"},
  };
  // The lists must be equally long before all() is indexed by the table's positions, so a stamp
  // added to the set needs a row here too.
  ASSERT_EQ(StampIcons::all().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Addresses are compared, so all(), find() and the named accessor must hand out the same
    // object, and all() must keep this order.
    EXPECT_EQ(StampIcons::all()[i], c.entry);
    EXPECT_EQ(StampIcons::find(c.name), c.entry);
    EXPECT_EQ(c.entry->text, c.word);
    EXPECT_EQ(c.entry->size, (Size{c.width, 40}));
    EXPECT_EQ(c.entry->rectangleStream(), replaced(c.inner, c.right, c.word)) << c.name;
  }
  // Names match exactly: a leading slash, another letter case or an empty name finds nothing, and
  // the caller gets a null pointer.
  EXPECT_EQ(StampIcons::find("/SBDraft"), nullptr);
  EXPECT_EQ(StampIcons::find("sbdraft"), nullptr);
  EXPECT_EQ(StampIcons::find(""), nullptr);
}

class StampAnnotationTest : public LineAnnotationTest {};

TEST_F(StampAnnotationTest, BuiltInStampsGetTheirAppearanceAndOthersKeepTheFilesWithAWarning) {
  // A null name leaves the Name key out altogether, which is a different input from the empty
  // string in stamp 12.
  const auto stamp = [&](std::int64_t id, ui::Json name) {
    ui::Json item = plainItem(id, Rect::fromLTWH(300, 300, 112, 40), "Stamp");
    if (!name.isNull()) item.set("Name", name);
    return item;
  };
  annotations = {stamp(11, nullptr), stamp(12, ""), stamp(13, "SBNotApproved"), stamp(14, "/SBDraft"), stamp(15, "/VLImageStamp"),
                 stamp(16, "Approved")};
  // Marks the last item, stamp 16, with an image; setupEmptyAP() is asked about it at the end.
  annotations.back().set("@image", "/tmp/x.png");
  begin();
  loadPage();
  struct Case {
    std::int64_t id;
    const char* icon;
    bool builtIn;
  } cases[] = {{11, "SBDraft", true}, {12, "SBDraft", true}, {13, "SBNotApproved", true},
               {14, "/SBDraft", false}, {15, "/VLImageStamp", false}, {16, "Approved", false}};
  // A missing or empty name falls back to SBDraft and counts as built in. "/SBDraft" does not: the
  // slash is kept in iconName() and the lookup then fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon);
    auto& s = dynamic_cast<AnnotationStamp&>(annotation(c.id));
    EXPECT_EQ(s.iconName(), c.icon);
    // Emptied for each stamp, so a warning printed for an earlier one cannot satisfy the check
    // below.
    printed.clear();
    // The look changes: the rect goes again, with the built-in appearance when there is one.
    s.attributes().setColor(ui::Color(0xFF0000FF));
    const std::vector<ui::Json> updates = sent("/Update");
    ASSERT_EQ(updates.size(), 1u);
    const ui::Json& props = updates[0]["props"];
    EXPECT_EQ(props["rect"], ui::Json::parse("[300.0, 300.0, 412.0, 340.0]"));
    // For a name it does not know, the update leaves AP out entirely, so the appearance already in
    // the file is not overwritten.
    EXPECT_EQ(props.contains("AP"), c.builtIn);
    EXPECT_EQ(printedContains(std::string("[stamp] 认不出的图章名,保留文件里的外观: ") + c.icon), !c.builtIn);
    // Only built-in names go on: find() returns null for the others and the dereference below
    // would be invalid.
    if (!c.builtIn) continue;
    const StampIconData& entry = *StampIcons::find(c.icon);
    const ui::Json& normal = props["AP"]["N"];
    EXPECT_EQ(normal["@data"], ui::Json(entry.rectangleStream()));
    // The box starts at the origin and is as wide as the icon, because the stream is written in
    // the stamp's own coordinates and not in those of the page.
    EXPECT_EQ(normal["@bbox"], ui::Json::array({0.0, 0.0, entry.size.width, 40.0}));
    // The two parts already checked are taken out of a copy and the remainder is compared as a
    // whole, so an unexpected extra key fails as well.
    ui::Json rest = normal;
    rest.erase("@data");
    rest.erase("@bbox");
    EXPECT_EQ(rest, ui::Json::parse(R"({"@type": "stream", "@usingFormSpace": true,
        "Resources": {"ExtGState": {"GS1": {"Type": "/ExtGState", "BM": "/Normal", "AIS": false, "CA": 1, "ca": 1}},
                      "Font": {"F1": {"Type": "/Font", "Subtype": "/Type1", "Encoding": "/WinAnsiEncoding",
                                      "BaseFont": "/Helvetica-Bold"}}}})"));
  }
  EXPECT_TRUE(dynamic_cast<AnnotationStamp&>(annotation(16)).setupEmptyAP());
  EXPECT_FALSE(dynamic_cast<AnnotationStamp&>(annotation(13)).setupEmptyAP());
}

// A point counts only as a list of exactly two numbers; strings, booleans and a third coordinate
// rule it out. A stroke that loses all its points stays as an empty one, whereas an item that is
// not a list adds no stroke.
TEST_F(LineAnnotationTest, InkListsAreReadLenientlyAndDrawnStrokesCommittedAsDrawn) {
  struct Case {
    const char* inkList;
    std::vector<Stroke> strokes;
  } cases[] = {
      {R"([[[1, 2], [3, 4, 5], "x", [6.5, 7]]])", {{{1, 2}, {6.5, 7}}}},
      {R"([[["1", 2], [true, 1]], 3, [[0, 0]]])", {{}, {{0, 0}}}},
      {R"([])", {}},
  };
  // Ids are handed out in table order from 30, so case i is found again as 30 + i. After the loop
  // the id is 33, which the item with the odd list then takes.
  std::int64_t id = 30;
  for (const Case& c : cases) {
    ui::Json item = plainItem(id++, Rect::fromLTWH(10, 10, 50, 50), "Ink");
    item.set("InkList", ui::Json::parse(c.inkList));
    annotations.push_back(item);
  }
  // Not a list: no strokes, and reading again leaves them.
  ui::Json odd = plainItem(id, Rect::fromLTWH(10, 10, 50, 50), "Ink");
  odd.set("InkList", "[[1, 2]]");
  annotations.push_back(odd);
  begin();
  loadPage();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(dynamic_cast<AnnotationInk&>(annotation(30 + static_cast<std::int64_t>(i))).strokes(), cases[i].strokes) << cases[i].inkList;
  }
  auto& ink = dynamic_cast<AnnotationInk&>(annotation(id));
  EXPECT_TRUE(ink.strokes().empty());
  ink.properties.set("InkList", ui::Json::parse("[[[5, 6]]]"));
  ink.unpackPaths();
  ink.properties.set("InkList", 12);
  // The number 12 is not a list, so this call leaves the strokes read from the valid list just
  // before. A bad value does not clear what is already known.
  ink.unpackPaths();
  EXPECT_EQ(ink.strokes(), (std::vector<Stroke>{{{5, 6}}}));

  // Drawn with the pen: every commit carries the drawn points as they are, a straight one too.
  engine->answerWith("/Insert", [next = std::int64_t{100}](const ui::Json& request) mutable {
    // Echoes the inserted props with an id from a counter kept inside the handler, starting at 100
    // and therefore clear of the ids above.
    ui::Json props = request["props"];
    props.set("id", next++);
    return ui::Json::object({{"data", ui::Json::object({{"props", props}})}});
  });
  editor->setMode(editor->annotationMode());
  // Gives the mode switch time to finish before the ink tool is chosen; requests from both steps
  // are cleared before the stroke starts.
  pump(std::chrono::milliseconds(300));
  editor->annotationMode().setActiveType(&AnnotationTypes::ink());
  pump();
  engine->clearRequests();
  // The x values used here are exact in binary, so adding and removing the window offset leaves
  // them unchanged and the lists can be compared exactly.
  tester.down(Offset{100.25, 300} + kFirstPageOrigin);
  pump();
  for (double x : {120.5, 140.75, 161.0}) {
    tester.moveTo(Offset{x, 300} + kFirstPageOrigin);
    pump();
  }
  tester.up();
  pump(std::chrono::milliseconds(100));
  const std::vector<ui::Json> inserts = engine->requests("/Insert");
  ASSERT_EQ(inserts.size(), 1u);
  // The annotation is inserted at the first move, when the stroke has two points. The later moves
  // arrive as updates of the same annotation.
  EXPECT_EQ(inserts[0]["props"]["InkList"], ui::Json::parse("[[[100.25, 300.0], [120.5, 300.0]]]"));
  const std::vector<ui::Json> updates = engine->requests("/Update");
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back()["props"]["InkList"].asArray().at(0).asArray().back(), ui::Json::parse("[161.0, 300.0]"));
  // The stroke is perfectly flat. Had it been normalised and stretched into a rect with some
  // height, it would have been centred there and its y would have left 300.
  for (const ui::Json& update : updates) {
    for (const ui::Json& point : update["props"]["InkList"][0].asArray()) EXPECT_EQ(point[1], ui::Json(300.0));
  }
}


// A sample of one stroke through the given points, normalised to its own box.
SignatureSample sampleThrough(std::vector<Offset> points, ui::Color color = ui::Color(0xFF112233), double thickness = 2) {
  // The one stroke is moved so that its box starts at the origin. Points that already begin at {0,
  // 0} and run down and right stay as given, which lets tests compare them directly.
  return SignatureSample{color, thickness, PathList::fromRawPointsList({std::move(points)})};
}

class SignatureSamplesTest : public LineAnnotationTest {
protected:
  std::vector<ui::Json> configLoads() const {
    std::vector<ui::Json> loads;
    // Filtered by name so that loads of other settings do not enter the count.
    for (const ui::Json& r : host->requestsNamed("/Config.Load"))
      if (r["name"] == ui::Json("signatures")) loads.push_back(r);
    return loads;
  }
  ui::Json stored() { return host->config["signatures"]["data"]; }
  // A sample is identified by its first stroke. The at(0) throws for a sample without strokes, so
  // the list must hold none.
  static std::vector<Stroke> strokesOf(const SignatureSampleManager& store) {
    std::vector<Stroke> all;
    for (const auto& sample : store.samples()) all.push_back(sample->pathList.strokes.at(0));
    return all;
  }
};

// Two of the seven entries survive. The first has no readable point, and the others fail on a
// colour, thickness or path of the wrong type. The last is kept because only its empty stroke is
// dropped.
TEST_F(SignatureSamplesTest, BadStoredEntriesAreSkippedAndOverlappingLoadsReadOnce) {
  host->config["signatures"] = ui::Json::parse(R"({"data": [
      {"color": 4278190335, "thickness": 2, "pathList": [["x,y", "1"]]},
      "not an object",
      {"color": 4278190335, "thickness": 1.5, "pathList": [["0,0", "10,5"]]},
      {"color": "red", "thickness": 2, "pathList": [["0,0", "1,1"]]},
      {"color": 4278190335, "thickness": "2", "pathList": [["0,0", "1,1"]]},
      {"color": 4278190335, "thickness": 2, "pathList": "0,0"},
      {"color": 4294901760, "thickness": 3, "pathList": [[], ["2,2", "4,8"]]}]})");
  begin();
  SignatureSampleManager& store = signatureSampleManager();
  int notified = 0;
  auto subscription = store.listen([&] { ++notified; });
  auto first = store.ensureLoaded();
  // Asked for before the first load has been pumped, so the two overlap. They must share one
  // request and one notification, and both futures must still complete.
  auto second = store.ensureLoaded();
  pump();
  ASSERT_TRUE(first.isCompleted() && second.isCompleted());
  EXPECT_EQ(configLoads().size(), 1u);
  EXPECT_EQ(notified, 1);
  ASSERT_EQ(store.samples().size(), 2u);
  EXPECT_EQ(store.samples()[0]->thickness, 1.5);
  EXPECT_EQ(store.samples()[0]->pathList.strokes, (std::vector<Stroke>{{{0, 0}, {10, 5}}}));
  EXPECT_EQ(store.samples()[1]->color, ui::Color(0xFFFF0000));
  EXPECT_EQ(store.samples()[1]->pathList.size, (Size{2, 6}));
  auto again = store.ensureLoaded();
  pump();
  EXPECT_EQ(configLoads().size(), 1u);

  // The signature tool's sample: the chosen one, the first when it is gone.
  auto& mode = static_cast<AnnotationMode&>(editor->annotationMode());
  // Pointers are compared, so the mode hands out the store's own sample and not an equal copy.
  // Nothing has been chosen yet, and the first sample serves.
  EXPECT_EQ(mode.activeSignature(), store.samples()[0]);
  mode.setActiveSignature(*store.samples()[1]);
  EXPECT_EQ(mode.activeSignature(), store.samples()[1]);
  // Never added to the store, it stands for a chosen sample that no longer exists, and the mode
  // falls back to the first one.
  const SignatureSample stranger = sampleThrough({{0, 0}, {1, 1}});
  mode.setActiveSignature(stranger);
  EXPECT_EQ(mode.activeSignature(), store.samples()[0]);
}

TEST_F(SignatureSamplesTest, SamplesFromTwoTabsAndAnotherWindowAreAllKeptAndChangesRewriteInPlace) {
  // A stored entry that no window can read. It never shows up as a sample, but rewriting the list
  // must not lose it.
  host->config["signatures"] = ui::Json::parse(R"({"data": [{"color": 1, "thickness": 1, "pathList": [["u,v"]]}]})");
  begin();
  SignatureSampleManager& store = signatureSampleManager();
  // A second manager over the same host plays the other window: it has its own list in memory and
  // shares only what is stored.
  SignatureSampleManager otherWindow;
  auto a = store.ensureLoaded();
  auto b = otherWindow.ensureLoaded();
  pump();
  ASSERT_TRUE(store.samples().empty() && otherWindow.samples().empty());

  // Two tabs of this window share the store; the other window adds in between, unseen here.
  auto& firstTab = static_cast<AnnotationMode&>(editor->annotationMode());
  ASSERT_EQ(&firstTab.signatureSampleManager(), &store);
  // The three additions start without a pump between them, so their loads and saves overlap. If
  // each simply wrote back the list it had in memory, the last save would wipe out the other
  // window's sample.
  auto one = firstTab.signatureSampleManager().add(sampleThrough({{0, 0}, {1, 1}}));
  auto two = otherWindow.add(sampleThrough({{0, 0}, {2, 2}}));
  auto three = store.add(sampleThrough({{0, 0}, {3, 3}}));
  EXPECT_EQ(store.samples().size(), 2u) << "added at once, before the host has them";
  pump();
  ASSERT_TRUE(one.isCompleted() && two.isCompleted() && three.isCompleted());
  const ui::Json list = stored();
  ASSERT_TRUE(list.isArray());
  // The unreadable entry stays where it was; the three samples follow it, each once.
  ASSERT_EQ(list.asArray().size(), 4u);
  EXPECT_EQ(list[0]["pathList"], ui::Json::parse(R"([["u,v"]])"));
  std::vector<Stroke> saved;
  for (std::size_t i = 1; i < 4; ++i) saved.push_back(PathList::unpack(list[i]["pathList"]).strokes.at(0));
  std::vector<Stroke> sorted = saved;
  // The order in which overlapping additions are stored is left open, so a copy is sorted by the
  // second point's x. The unsorted list is kept for the checks on order below.
  std::sort(sorted.begin(), sorted.end(), [](const Stroke& x, const Stroke& y) { return x[1].dx < y[1].dx; });
  EXPECT_EQ(sorted, (std::vector<Stroke>{{{0, 0}, {1, 1}}, {{0, 0}, {2, 2}}, {{0, 0}, {3, 3}}}));
  // One entry is checked in full, to fix the saved form: the colour as the plain number
  // 4279312947, which is 0xFF112233, and the thickness with its decimal.
  EXPECT_TRUE(std::find(list.asArray().begin(), list.asArray().end(),
                        ui::Json::parse(R"({"color": 4279312947, "thickness": 2.0, "pathList": [["0.0,0.0", "1.0,1.0"]]})")) !=
              list.asArray().end());
  const auto indexOf = [&](const Stroke& stroke) {
    // Gives the position in the stored list, one higher than in the saved strokes because the
    // unreadable entry sits at 0. The stroke must be among the saved ones, as the result is used
    // as an index unchecked.
    return static_cast<std::size_t>(std::find(saved.begin(), saved.end(), stroke) - saved.begin()) + 1;
  };

  // A colour change rewrites its entry in place and keeps the rest; this window then holds every
  // stored sample, in the stored order, its own ones unchanged in identity.
  const std::shared_ptr<SignatureSample> first = store.samples()[0];
  const Stroke firstStroke = first->pathList.strokes[0];
  auto recolour = store.updateColor(*first, ui::Color(0xFF00FF00));
  // The sample in memory changes at once; the stored list follows only after the pump.
  EXPECT_EQ(first->color, ui::Color(0xFF00FF00));
  pump();
  ASSERT_TRUE(recolour.isCompleted());
  // Starts from the full stored list and alters one field, so comparing the whole also proves that
  // the other entries and their order are untouched.
  ui::Json expected = list;
  expected.asArray()[indexOf(firstStroke)].set("color", std::int64_t{0xFF00FF00});
  EXPECT_EQ(stored(), expected);
  // Saving also brings in what the other window had added: the store now has three samples, where
  // it held two before.
  EXPECT_EQ(strokesOf(store), saved);
  EXPECT_NE(std::find(store.samples().begin(), store.samples().end(), first), store.samples().end());

  // The other window's thickness change, likewise.
  const Stroke itsOwn{{0, 0}, {2, 2}};
  auto own = std::find_if(otherWindow.samples().begin(), otherWindow.samples().end(),
                          [&](const auto& sample) { return sample->pathList.strokes[0] == itsOwn; });
  ASSERT_NE(own, otherWindow.samples().end());
  auto thicken = otherWindow.updateThickness(**own, 7.5);
  pump();
  ASSERT_TRUE(thicken.isCompleted());
  expected.asArray()[indexOf(itsOwn)].set("thickness", 7.5);
  // The expectation still contains the green colour set by the first window. The other window's
  // save must therefore build on the stored list and not on its own older copy.
  EXPECT_EQ(stored(), expected);
}

TEST_F(SignatureSamplesTest, ASignatureIsTheActiveSampleStretchedIntoTheDraggedRect) {
  begin();
  editor->setMode(editor->annotationMode());
  pump(std::chrono::milliseconds(300));
  // A cross drawn in a square.
  auto adding = signatureSampleManager().add(
      SignatureSample{ui::Color(0xFF0000FF), 2.5, PathList::fromRawPointsList({{{10, 10}, {20, 20}}, {{10, 20}, {20, 10}}})});
  pump();
  ASSERT_TRUE(adding.isCompleted());
  engine->answerWith("/Insert", [](const ui::Json& request) {
    ui::Json props = request["props"];
    // The engine's answer supplies the id; the drag goes on after the insert, and its later moves
    // are sent as updates.
    props.set("id", 200);
    return ui::Json::object({{"data", ui::Json::object({{"props", props}})}});
  });
  editor->annotationMode().setActiveType(&AnnotationTypes::signature());
  pump();
  engine->clearRequests();
  tester.down(Offset{100, 300} + kFirstPageOrigin);
  pump();
  tester.moveTo(Offset{250, 350} + kFirstPageOrigin);
  pump();
  tester.moveTo(Offset{300, 400} + kFirstPageOrigin);
  pump();
  tester.up();
  pump(std::chrono::milliseconds(100));
  const std::vector<ui::Json> inserts = engine->requests("/Insert");
  ASSERT_EQ(inserts.size(), 1u);
  // To the engine the signature is an ordinary ink annotation, and the extra @type is what sets it
  // apart.
  EXPECT_EQ(inserts[0]["props"]["type"], ui::Json("Ink"));
  EXPECT_EQ(inserts[0]["props"]["@type"], ui::Json("VLSignature"));
  // The insert happens at the first move, with a rect of 150 x 50. The normalised cross is 10 x
  // 10, so x is scaled by 15 and y by 5: {10, 10} becomes {250, 350}, and the second stroke's {0,
  // 10} becomes {100, 350}.
  EXPECT_EQ(inserts[0]["props"]["InkList"], ui::Json::parse("[[[100.0, 300.0], [250.0, 350.0]], [[100.0, 350.0], [250.0, 300.0]]]"));
  const std::vector<ui::Json> updates = engine->requests("/Update");
  ASSERT_FALSE(updates.empty());
  // Twice as wide as high: the square sample is stretched, not kept in proportion.
  EXPECT_EQ(updates.back()["props"], ui::Json::parse(R"({"rect": [100.0, 300.0, 300.0, 400.0],
      "InkList": [[[100.0, 300.0], [300.0, 400.0]], [[100.0, 400.0], [300.0, 300.0]]],
      "C": 4278190335, "@thickness": 2.5})"));
  EXPECT_EQ(&editor->selectedElement()->kind, &AnnotationTypes::signature());
  EXPECT_NE(dynamic_cast<AnnotationSignature*>(editor->selectedElement()), nullptr);
}

}  // namespace
}  // namespace vellora
