// The viewport's geometry as tables: pages at a height, fitting zooms, the page under a point,
// clamps, conversions through the engine's frame, visible pages, history and the stored state.
#include <gtest/gtest.h>

#include <cmath>

#include "app/base/json_ex.h"
#include "app/pdf/viewport.h"
#include "app/tests/pdf/support/editor_fixture.h"

namespace vellora {
namespace {

using testing::EditorTest;

// The sample pages lie 8 units apart: page 0 spans y 8 to 1008, page 1 spans 1016 to 2016 and page
// 2 spans 2024 to 3024. A page's bottom edge already counts as the gap above the next one, so 1007
// gives page 0 and 1008 gives page 1. Points above the first page or below the last are held to
// the ends, as -5 and 5000 show.
TEST(PageAtY, TheGapAboveAPageBelongsToIt) {
  struct Case {
    double y;
    int page;
  } cases[] = {{-5, 0}, {0, 0}, {500, 0}, {1007, 0}, {1008, 1}, {1010, 1}, {1016, 1}, {2020, 2}, {3024, 2}, {5000, 2}};
  for (const Case& c : cases) EXPECT_EQ(pageAtY(testing::FakeEngine::threePages(), c.y), c.page) << c.y;
  // An empty page list gives 0 rather than -1, so the result alone does not tell whether that page
  // exists.
  EXPECT_EQ(pageAtY({}, 100), 0);
}

// Each side asked for gives a ratio of view to page, and the smaller one wins so that the whole
// page shows. A 400 × 1200 page in an 800 × 600 view gives 800 / 400 = 2 by width and 600 / 1200 =
// 0.5 by height, so both together give 0.5. Zero means there is no fitting zoom: neither side was
// asked for, or the view's width is negative.
TEST(ComputeFittingZoom, ByWidthHeightOrBoth) {
  struct Case {
    Size view, size;
    bool byHeight, byWidth;
    double zoom;
  } cases[] = {
      {{800, 600}, {400, 1200}, true, true, 0.5},
      {{800, 600}, {400, 1200}, false, true, 2},
      {{800, 600}, {400, 1200}, true, false, 0.5},
      {{800, 600}, {400, 1200}, false, false, 0},
      {{-10, 600}, {400, 1200}, false, true, 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(computeFittingZoom(c.view, c.size, c.byHeight, c.byWidth), c.zoom);
}

// A page that contains the point wins; otherwise the horizontal distance to the pages of the row
// at that height decides. At x 110 both pages are 10 away and the tie goes to page 0, while at x
// 116 the distances are 16 and 4, so page 1 wins. Only a height that no row covers, such as 105
// between 100 and 110, falls back to the candidate.
TEST(PageIndexAtPosition, HitThenNearestOnTheRowThenCandidate) {
  // Two-up rows: pages 0 and 1 side by side, then 2 and 3.
  const std::vector<Rect> rects = {Rect::fromLTRB(0, 0, 100, 100), Rect::fromLTRB(120, 0, 220, 100),
                                   Rect::fromLTRB(0, 110, 100, 210), Rect::fromLTRB(120, 110, 220, 210)};
  const auto rectOf = [&](int i) { return rects[i]; };
  struct Case {
    Offset point;
    int candidate, page;
  } cases[] = {
      {{50, 50}, 0, 0},     // inside
      {{150, 50}, 0, 1},    // inside the neighbour
      {{110, 50}, 0, 0},    // between: equally far, the earlier wins
      {{116, 50}, 0, 1},    // nearer the right page
      {{300, 150}, 2, 3},   // right of the row
      {{-40, 150}, 3, 2},   // left of the row
      {{50, 105}, 1, 1},    // in the gap between rows: the candidate
      {{100, 50}, 0, 0},    // the right edge is outside, but nearest
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pageIndexAtPosition(4, rectOf, c.candidate, c.point), c.page)
        << c.point.dx << "," << c.point.dy;
  }
}

// A value out of range is replaced by its default, not clamped: zoom 20 reads as 1, not 10. Zoom
// 10 and position (1000, 1000000) are still accepted. A wrong JSON type also gives the default of
// its field, and a root that is not an object gives the default state.
TEST(ViewportStateJSON, ReadsWithDefaultsAndChecks) {
  struct Case {
    const char* json;
    ViewportState state;
  } cases[] = {
      {R"({})", {}},
      {R"({"zoom": 2, "position": [10, 20], "fit": "fitWidth", "twoUpView": true, "mostVisiblePage": 3})",
       {2.0, {10, 20}, FittingType::fitWidth, true, 3}},
      {R"({"zoom": 20, "position": [5, 2000000]})", {}},
      {R"({"zoom": 0.05, "position": [-1001, 0]})", {}},
      {R"({"zoom": 10, "position": [1000, 1000000]})", {10, {1000, 1000000}, FittingType::none, false, 0}},
      {R"({"zoom": "2", "position": [1], "fit": 3, "twoUpView": 1, "mostVisiblePage": 2.5})", {}},
      {R"({"fit": "fitHeight"})", {1, {}, FittingType::fitHeight, false, 0}},
      {R"([1, 2])", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ViewportState::fromJSON(ui::Json::parse(c.json)), c.state) << c.json;
}

// This case runs in the editor fixture because the report goes to the app's crash records. The
// unknown name costs only the fit: the twoUpView beside it is still read.
TEST_F(EditorTest, AnUnknownFittingNameIsReportedAndReadsAsNone) {
  const ViewportState state = ViewportState::fromJSON(ui::Json::parse(R"({"fit": "stretch", "twoUpView": true})"));
  EXPECT_EQ(state.fit, FittingType::none);
  EXPECT_TRUE(state.twoUpView);
  // The assertion ends the test here if nothing was reported, before the next line indexes the
  // list.
  ASSERT_EQ(app.crashes().events.size(), 1u);
  EXPECT_NE(app.crashes().events[0].message.find("stretch"), std::string::npos);
}

// The text is compared exactly, so a changed key order, or 3 written in place of 3.0, fails. NaN
// has no form in JSON, which is why writing throws instead of storing something that could not be
// read back.
TEST(ViewportStateJSON, WritesItsKeysInOrderAndRefusesNaN) {
  const ViewportState state{1.5, {3, 4}, FittingType::fitPage, true, 7};
  EXPECT_EQ(state.toJSON().dump(),
            R"({"zoom":1.5,"position":[3.0,4.0],"fit":"fitPage","twoUpView":true,"mostVisiblePage":7})");
  EXPECT_EQ(ViewportState::fromJSON(state.toJSON()), state);
  EXPECT_THROW(ViewportState({1, {NAN, 0}}).toJSON(), PointHasNaNError);
}

// The rows share one viewport and depend on their order: the refused NaN and infinity leave the 2
// set just before them. Infinity is therefore not treated as a very large zoom, which would have
// given 10.
TEST_F(EditorTest, ZoomIsClampedAndNonFiniteZoomsAreRefused) {
  PDFViewport& v = *loaded(testing::FakeEngine::threePages()).viewport();
  struct Case {
    double asked, zoom;
  } cases[] = {{12, 10}, {0.1, 0.25}, {2, 2}, {NAN, 2}, {INFINITY, 2}, {10, 10}};
  for (const Case& c : cases) {
    v.setZoom(c.asked);
    EXPECT_DOUBLE_EQ(v.zoom(), c.zoom) << c.asked;
  }
}

// The sample document is 800 × 3024 at zoom 1, and both limits scale with the zoom. At 0.5 it is
// 1512 tall, so y ends at 1512 - 600 = 912.
TEST_F(EditorTest, PositionsAreClampedToTheZoomedDocument) {
  PDFViewport& v = *loaded(testing::FakeEngine::threePages()).viewport();  // view 800 × 600
  struct Case {
    double zoom;
    Offset asked, position;
  } cases[] = {
      {0.5, {100, 50}, {0, 50}},          // narrower than the view: x is always 0
      {0.5, {0, 5000}, {0, 1512 - 600}},  // at most the zoomed height minus the view
      {2, {-10, -10}, {0, 0}},
      {2, {900, 100}, {800, 100}},        // 1600 wide: at most 800
      {0.1, {50, 500}, {0, 156}},         // 0.25: 200 × 756
  };
  for (const Case& c : cases) {
    // The zoom goes first because the position's limits come from it, and because a zoom change
    // moves the position itself.
    v.setZoom(c.zoom);
    v.setPosition(c.asked);
    EXPECT_EQ(v.position(), c.position) << c.zoom << " " << c.asked.dx << "," << c.asked.dy;
  }
}

TEST_F(EditorTest, ZoomingKeepsTheTopLeftDocumentPoint) {
  PDFViewport& v = *loaded(testing::FakeEngine::threePages()).viewport();
  v.setPosition({0, 300});
  v.setZoom(2);
  // Positions are in zoomed units, document positions are not: y 300 at zoom 1 becomes 600 at zoom
  // 2, and 600 / 2 is the same 300 in the document.
  EXPECT_EQ(v.position(), (Offset{0, 600}));
  EXPECT_EQ(v.documentPosition(), (Offset{0, 300}));
  EXPECT_EQ(v.zoomedDocumentSize(), (Size{1600, 6048}));
  EXPECT_EQ(v.spaceOnTopLeft(), (Offset{0, 0}));
  v.setZoom(0.25);
  // At 0.25 the document is 200 wide, which leaves 800 - 200 = 600 and puts half of it on the
  // left. Its height of 756 still exceeds the view's 600, so there is no space on top.
  EXPECT_EQ(v.spaceOnTopLeft(), (Offset{300, 0}));
}

// The viewport's own zoom is still 1 here while the frame says 2, so the results show which of
// them is used. A document point becomes point × zoom - origin: (5, 15) gives (10 - 10, 30 - 20) =
// (0, 10). The frame's pixel ratio does not enter the result.
TEST_F(EditorTest, ConversionsGoThroughTheLatestFrame) {
  Editor& editor = loaded(testing::FakeEngine::threePages());
  PDFViewport& v = *editor.viewport();
  EXPECT_FALSE(v.didReceiveFirstFrame());
  // Without a frame there is no origin or zoom to convert with, so callers must check
  // didReceiveFirstFrame() first or handle the throw.
  EXPECT_THROW(v.documentToViewport({0, 0}), ui::StateError);
  emit(ui::Json::parse(R"({"_name": "/Frame", "pixelRatio": 2, "zoom": 2, "x": 10, "y": 20,
                           "extra": {"spaceLeft": 0, "spaceTop": 0}})"));
  ASSERT_TRUE(v.didReceiveFirstFrame());
  const PDFPage& page1 = *editor.document().pages()[1];
  struct Case {
    Offset document, viewport;
  } cases[] = {{{0, 0}, {-10, -20}}, {{5, 15}, {0, 10}}, {{100, 1016}, {190, 2012}}};
  for (const Case& c : cases) {
    EXPECT_EQ(v.documentToViewport(c.document), c.viewport);
    EXPECT_EQ(v.viewportToDocument(c.viewport), c.document);
  }
  EXPECT_EQ(v.documentToViewportRect(Rect::fromLTWH(5, 15, 10, 20)), Rect::fromLTWH(0, 10, 20, 40));
  EXPECT_EQ(v.viewportToDocumentRect(Rect::fromLTWH(0, 10, 20, 40)), Rect::fromLTWH(5, 15, 10, 20));
  EXPECT_EQ(v.pageToDocument({1, 2}, page1), (Offset{1, 1018}));
  EXPECT_EQ(v.documentToPage({1, 1018}, page1), (Offset{1, 2}));
  // This chains both steps: page 1 starts at document y 1016, and 1016 × 2 - 20 = 2012. Sizes are
  // only scaled, so 10 becomes 20.
  EXPECT_EQ(v.pageToViewportRect(Rect::fromLTWH(0, 0, 10, 10), page1), Rect::fromLTWH(-10, 2012, 20, 20));
  EXPECT_DOUBLE_EQ(v.viewportToDocumentHeight(30), 15);
  EXPECT_EQ(v.frame().toString(), "Offset(10.0, 20.0) | 2.0 | Offset(0.0, 0.0)");
}

// The lookup answers null until a frame has arrived, even for a point well inside page 1, so
// callers need a null check. An index outside the document also gives null rather than a clamped
// page.
TEST_F(EditorTest, PagesUnderADocumentPointNeedAFrame) {
  Editor& editor = loaded(testing::FakeEngine::threePages());
  EXPECT_EQ(editor.getPageAtDocumentPosition({10, 1500}), nullptr);
  frame(editor);
  EXPECT_EQ(editor.getPageAtDocumentPosition({10, 1500}), editor.document().pages()[1].get());
  // In the gap between two pages: no page holds it, the row's candidate is the answer.
  EXPECT_EQ(editor.getPageAtDocumentPosition({10, 1012}), editor.document().pages()[1].get());
  EXPECT_EQ(editor.getPageAtIndex(3), nullptr);
  EXPECT_EQ(editor.getPageAtIndex(-1), nullptr);
}

TEST_F(EditorTest, PageScreenRectsAndInsets) {
  PDFViewport& v = *loaded(testing::FakeEngine::threePages()).viewport();
  // The inset takes 5 from the left and right, 3 from the top and 7 from the bottom of a page that
  // spans 0 to 800 by 1016 to 2016.
  EXPECT_EQ(v.getPageInsetDimensions(1), Rect::fromLTRB(5, 1019, 795, 2009));
  v.setZoom(0.5);
  v.setPosition({0, 100});
  // 400 wide in an 800 view: 200 of space on the left.
  EXPECT_EQ(v.getPageScreenRect(1), Rect::fromLTWH(5 * 0.5 + 200, 1019 * 0.5 - 100, 790 * 0.5, 990 * 0.5));
  // The result is a scroll position, so the free space on the left is not added: (10 × 0.5, (1016
  // + 20) × 0.5) = (5, 518). Unlike getPageAtIndex, this call clamps a bad index: 9 gives the last
  // page, at 2024 × 0.5 = 1012, and -3 the first, at 8 × 0.5 = 4.
  EXPECT_EQ(v.convertPageOffsetToPosition(1, {10, 20}), (Offset{5, 518}));
  EXPECT_EQ(v.convertPageOffsetToPosition(9, {0, 0}), (Offset{0, 1012}));
  EXPECT_EQ(v.convertPageOffsetToPosition(-3, {0, 0}), (Offset{0, 4}));
}

// The rows span y 8 to 508, 516 to 1016 and 1024 to 1524, so a view from 900 to 1500 touches the
// last two. The rects are the same in both cases; only the two-up flag makes the last visible page
// extend to page 5, the right half of its row.
TEST_F(EditorTest, VisiblePagesSingleAndTwoUp) {
  // Two-up rows: pages 4 and 5 side by side.
  std::vector<Rect> rows;
  for (int i = 0; i < 6; ++i) rows.push_back(Rect::fromLTWH(i % 2 ? 410 : 0, 8 + (i / 2) * 508, 400, 500));
  struct Case {
    bool twoUp;
    int last;
  } cases[] = {{false, 4}, {true, 5}};
  for (const Case& c : cases) {
    Editor& editor = loaded(rows, {.twoUpView = c.twoUp}, {810, 600});
    PDFViewport& v = *editor.viewport();
    EXPECT_TRUE(v.visiblePages().empty());  // no frame since a change yet
    v.setPosition({0, 900});                // visible 900..1500: rows of pages 2/3 and 4/5
    frame(editor);
    EXPECT_EQ(v.computeFirstVisiblePage(), 2);
    EXPECT_EQ(v.lastVisiblePage(), c.last);
    EXPECT_EQ(v.visiblePages().size(), static_cast<std::size_t>(c.last - 2 + 1));
    EXPECT_EQ(v.visiblePagesVersion().value(), 1);
  }
}

// The share is the height of the page inside the view. At y 600 the view ends at 1200 and shows
// 408 of page 0 against 184 of page 1; at y 800 it is 208 against 384, so page 1 takes over.
TEST_F(EditorTest, MostVisiblePageIsTheLargestShare) {
  Editor& editor = loaded(testing::FakeEngine::threePages());
  PDFViewport& v = *editor.viewport();
  struct Case {
    double y;
    int page;
  } cases[] = {{0, 0}, {600, 0}, {800, 1}, {1300, 1}, {2100, 2}};
  for (const Case& c : cases) {
    v.setPosition({0, c.y});
    EXPECT_EQ(v.computeMostVisiblePage(), c.page) << c.y;
  }
  // The notifier follows 500 ms after a frame.
  v.setPosition({0, 1300});
  frame(editor);
  // computeMostVisiblePage() works from the current position at once, while mostVisiblePage()
  // keeps its old value until the delay has run out.
  EXPECT_EQ(v.mostVisiblePage(), 0);
  app.loop().advance(std::chrono::milliseconds(500));
  app.pump();
  EXPECT_EQ(v.mostVisiblePage(), 1);
}

// Only the jump is recorded: going back returns to the y 100 that was current when goToPage was
// called. Jumps, back and forward set mostVisiblePage() directly, without the delay that follows a
// frame.
TEST_F(EditorTest, HistoryGoesBackAndForward) {
  PDFViewport& v = *loaded(testing::FakeEngine::threePages()).viewport();
  v.setPosition({0, 100});
  v.goToPage(2);
  EXPECT_EQ(v.position(), (Offset{0, 2024}));
  EXPECT_EQ(v.mostVisiblePage(), 2);
  EXPECT_TRUE(v.canGoBack());
  EXPECT_FALSE(v.canGoForward());
  v.goBack();
  EXPECT_EQ(v.position(), (Offset{0, 100}));
  EXPECT_TRUE(v.canGoForward());
  EXPECT_EQ(v.mostVisiblePage(), 0);
  v.goForward();
  EXPECT_EQ(v.position(), (Offset{0, 2024}));
  v.goBack();
  v.goToPage(1);  // a new jump forgets the forward history
  EXPECT_FALSE(v.canGoForward());
  EXPECT_EQ(v.position(), (Offset{0, 1016}));

  // Page indices start at 0, so 3 is one past the end. The call prints a message and leaves the
  // position alone instead of going to the last page.
  v.goToPage(3);
  EXPECT_TRUE(printedContains("Invalid page index: 3"));
  EXPECT_EQ(v.position(), (Offset{0, 1016}));
}

TEST_F(EditorTest, FittingIsStoredUntilTheNextZoomStep) {
  PDFViewport& v = *loaded(testing::FakeEngine::threePages()).viewport();
  v.setFittingType(FittingType::fitWidth);
  EXPECT_DOUBLE_EQ(v.zoom(), 1);  // 800 wide in an 800 view
  EXPECT_EQ(v.fittingType(), FittingType::fitWidth);
  EXPECT_EQ(prefs().viewportFittingType(), FittingType::fitWidth);
  // A jump to a page also ends the fit, both in the viewport and in the stored preference.
  v.goToPage(1);
  EXPECT_EQ(v.fittingType(), FittingType::none);
  EXPECT_EQ(prefs().viewportFittingType(), FittingType::none);

  // Fitting works on the page that shows most, so this choice decides that the view then lands on
  // the top of page 1, at 1016 × 0.6.
  v.setPosition({0, 1100});  // most of page 1 shows
  v.setFittingType(FittingType::fitPage);
  EXPECT_DOUBLE_EQ(v.zoom(), 0.6);  // 1000 tall in a 600 view
  EXPECT_EQ(v.position(), (Offset{0, 1016 * 0.6}));
  EXPECT_DOUBLE_EQ(prefs().viewportZoom(), 0.6);
  v.setFittingType(FittingType::fitHeight);
  EXPECT_DOUBLE_EQ(v.zoom(), 0.6);
  v.setZoom(0.3);
  EXPECT_DOUBLE_EQ(prefs().viewportZoom(), 0.6);  // the preference keeps only 0.5 ... 3
  v.setZoom(2);
  EXPECT_DOUBLE_EQ(prefs().viewportZoom(), 2);
}

TEST_F(EditorTest, ScrollStepsByLineAndPage) {
  PDFViewport& v = *loaded(testing::FakeEngine::threePages()).viewport();
  // A line step is 40 and a page step 400 here, less than the view's 600, so part of the old view
  // stays visible.
  v.scroll(ScrollDirection::down, ScrollIncrement::line);
  EXPECT_EQ(v.position(), (Offset{0, 40}));
  v.scroll(ScrollDirection::down, ScrollIncrement::page);
  EXPECT_EQ(v.position(), (Offset{0, 440}));
  v.scroll(ScrollDirection::up, ScrollIncrement::line);
  EXPECT_EQ(v.position(), (Offset{0, 400}));
  // scrollBy returns what the clamp refused, not what was moved: from y 400 a step of -1000 uses
  // 400 and leaves -600.
  EXPECT_EQ(v.scrollBy({0, -1000}), (Offset{0, -600}));
  EXPECT_EQ(v.position(), (Offset{0, 0}));
}

// An element already in view neither moves the viewport nor adds to the history.
TEST_F(EditorTest, GoingToAnElementOutsideTheViewCentresItsPage) {
  Editor& editor = loaded(testing::FakeEngine::threePages());
  PDFViewport& v = *editor.viewport();
  const PDFPage& page2 = *editor.document().pages()[2];
  v.goToElement(Rect::fromLTWH(10, 10, 20, 20), *editor.document().pages()[0]);  // in view
  EXPECT_EQ(v.position(), (Offset{0, 0}));
  EXPECT_FALSE(v.canGoBack());
  // The view runs from 2324 to 2924 afterwards. The element's centre, at document y 2024 + 800 =
  // 2824, is thus 500 below the top and inside the view.
  v.goToElement(Rect::fromLTWH(390, 790, 20, 20), page2);
  // Centre (400, 800) minus half the page: page offset (0, 300).
  EXPECT_EQ(v.position(), (Offset{0, 2324}));
}

}  // namespace
}  // namespace vellora
