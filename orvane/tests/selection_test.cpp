// Pointer input on real pages: text selection by drag, word and line, its details and drawing;
// link clicks; the cursor over text and links.
#include "engine_harness.h"
#include "pdf_factory.h"

namespace orvane::testing {
namespace {

// With zoom and pixel ratio both 1, page units, mouse positions and frame pixels share one scale.
// The height shows the first page, 1066 units, and the top of the second, which starts at 8 + 1074
// = 1082.
constexpr double kViewWidth = 900, kViewHeight = 1200;
// Page rects are 1066 units high with 8 between them; the first starts 8 down.
constexpr double kPageStride = 792 * kUnits + 10 + 8;
// "Hello brave world" in Helvetica 24: "brave" runs from about 133 to 193 points.
constexpr double kBraveX = 163, kTextY = kTextBaseline - 6;

// Whole view pixels; at() cuts off fractions, so a point can lie up to a pixel left of or above
// the exact place.
struct ViewPoint {
  int x, y;
};

// Drives the engine as a host would, with raw mouse messages, and reads the outcome from replies,
// events, cursors and frames. Positions are given in points on a page and turned into view pixels
// by at(), which holds only for the view that open() sets: zoom 1, scrolled to the origin.
class SelectionTest : public OpenDocumentTest {
 protected:
  // The view has to be sent before any input, since mouse positions mean nothing until the pages
  // are laid out in it.
  void open(std::vector<PageSpec> pages) {
    openDocument(pages);
    _client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1}, {"pixelRatio", 1},
                   {"width", kViewWidth}, {"height", kViewHeight}, {"x", 0}, {"y", 0}});
  }
  static std::vector<PageSpec> textPages() {
    std::vector<PageSpec> pages(3);
    pages[0].text = "Hello brave world";
    pages[1].text = "Second page";
    pages[2].text = "Third page";
    return pages;
  }
  // The view point of a point on a page (points from its top-left corner).
  static ViewPoint at(int page, double x, double y) {
    // Pages are centred across the view, and the paper sits 5 right of and 3 below its page rect's
    // corner. Going down, 72 points on page 1 gives 8 + 1074 + 3 + 96 = 1181.
    const double spaceLeft = (kViewWidth - kLetterWidth) / 2;
    return {static_cast<int>(spaceLeft + 5 + x * kUnits), static_cast<int>(8 + page * kPageStride + 3 + y * kUnits)};
  }
  // The types used here are 0 for press, 1 for release, 2 for move and 4 for leaving the view.
  // Button 0 is the default; moves without a pressed button pass -1.
  void mouse(int type, ViewPoint p, int clickCount = 1, int button = 0) {
    _client->send({{"_name", "/Input"}, {"inputClass", 1}, {"inputType", type}, {"timeStamp", 1.0},
                   {"modifiers", 0}, {"button", button}, {"positionX", p.x}, {"positionY", p.y},
                   {"movementX", 0}, {"movementY", 0}, {"clickCount", clickCount}, {"debug", ""}});
  }
  // Only the press carries the click count, and that is what picks word or line; the release goes
  // out with 1.
  void click(ViewPoint p, int clickCount = 1) {
    mouse(0, p, clickCount);
    mouse(1, p);
  }
  // The move between press and release carries the selection to its end point.
  void drag(ViewPoint from, ViewPoint to) {
    mouse(0, from);
    mouse(2, to);
    mouse(1, to);
  }
  // Being a request, this also waits until the engine has dealt with the input sent before it, so
  // tests need no pause between mouse messages and this call.
  Json details() {
    Json answer = _client->request({{"_name", "/Selection.GetDetails"}});
    EXPECT_EQ(answer["_success"], true);
    return answer["details"];
  }
  bool isEmpty() { return _client->request({{"_name", "/Selection.IsEmpty"}})["isEmpty"].get<bool>(); }
};

TEST_F(SelectionTest, DoubleClickTakesAWordAndTripleClickALine) {
  open(textPages());
  // x 163 is midway between the word's edges at 133 and 193, and kTextY is 6 points above the
  // baseline, so the point is well inside the letters.
  click(at(0, kBraveX, kTextY), 2);
  Json word = details();
  EXPECT_EQ(word["text"], "brave");
  ASSERT_TRUE(word["rects"].contains("0"));
  ASSERT_EQ(word["rects"]["0"].size(), 1u);
  // Page units: 4/3 per point, from the page rect's corner, 5 left and 3 above the paper.
  const Json& rect = word["rects"]["0"][0];
  // 133 points give 5 + 177.3 = 182.3 units and 193 give 262.3. The tolerance of 4 units is 3
  // points, less than the width of a space at this size.
  EXPECT_NEAR(rect[0].get<double>(), 5 + 133 * kUnits, 4);
  EXPECT_NEAR(rect[2].get<double>(), 5 + 193 * kUnits, 4);
  EXPECT_LT(rect[1].get<double>(), 3 + kTextY * kUnits);
  EXPECT_GT(rect[3].get<double>(), 3 + kTextY * kUnits);
  EXPECT_FALSE(isEmpty());

  click(at(0, kBraveX, kTextY), 3);
  EXPECT_EQ(details()["text"], "Hello brave world");
}

TEST_F(SelectionTest, ADragSelectsAcrossPagesInEitherDirection) {
  open(textPages());
  struct Case {
    ViewPoint from, to;
    const char* text;
  };
  // The ends lie in the spaces between words, near the edge that should win. A space in Helvetica
  // 24 is about 6.7 points, so "Hello" ends near 126.7 and "brave" starts near 133.3: 128 is
  // closer to the former, and no space is taken. On page 1, 155 and 159 sit likewise on either
  // side of the space after "Second". The last case starts below the visible part of the view and
  // runs backwards, yet the text comes out in reading order.
  const Case cases[] = {
      {at(0, 70, kTextY), at(0, 128, kTextY), "Hello"},
      {at(0, 128, kTextY), at(0, 70, kTextY), "Hello"},
      {at(0, 135, kTextY), at(1, 155, kTextY), "brave world\nSecond"},
      {at(2, 300, kTextY), at(1, 159, kTextY), "page\nThird page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    drag(c.from, c.to);
    Json selected = details();
    EXPECT_EQ(selected["text"], c.text);
  }
  // The comma runs the drag before the details are asked for. Only pages that the selection
  // touches get a key in rects.
  Json spanning = (drag(at(0, 135, kTextY), at(1, 140, kTextY)), details());
  EXPECT_TRUE(spanning["rects"].contains("0"));
  EXPECT_TRUE(spanning["rects"].contains("1"));
  EXPECT_FALSE(spanning["rects"].contains("2"));
}

TEST_F(SelectionTest, AClickClearsAndSelectAllTakesTheWholeDocument) {
  open(textPages());
  drag(at(0, 70, kTextY), at(0, 128, kTextY));
  EXPECT_FALSE(isEmpty());
  // Blank paper, far below the only line of text.
  click(at(0, 300, 600));
  EXPECT_TRUE(isEmpty());
  EXPECT_EQ(details()["text"], "");

  // Sent without waiting for a reply; the details request after it is handled later and so sees
  // the new selection.
  _client->send({{"_name", "selectAll"}});
  Json all = details();
  EXPECT_EQ(all["text"], "Hello brave world\nSecond page\nThird page");
  EXPECT_EQ(all["rects"].size(), 3u);

  EXPECT_EQ(_client->request({{"_name", "/Selection.Clear"}})["_success"], true);
  EXPECT_TRUE(isEmpty());
  EXPECT_TRUE(details()["rects"].empty());
}

TEST_F(SelectionTest, TheSelectionIsDrawnIntoTheFrame) {
  open(textPages());
  // Below the baseline under the "a" of "brave": paper, inside the selected line's box.
  const ViewPoint probe = at(0, 147, kTextBaseline + 3);
  FramePtr before = _client->frame();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(pixelAt(before.get(), probe.x, probe.y), 0xffffffffu);

  click(at(0, kBraveX, kTextY), 2);
  FramePtr selected = _client->frame();
  ASSERT_NE(selected, nullptr);
  // At pixel ratio 1 the view point is also the pixel's place in the frame. The lowest byte is
  // blue and the one at bit 16 is red, so a blue tint on white leaves the first larger.
  const uint32_t tinted = pixelAt(selected.get(), probe.x, probe.y);
  EXPECT_NE(tinted, 0xffffffffu);
  EXPECT_GT(tinted & 0xff, (tinted >> 16) & 0xff) << "the tint is blue";

  _client->request({{"_name", "/Selection.Clear"}});
  FramePtr cleared = _client->frame();
  ASSERT_NE(cleared, nullptr);
  EXPECT_EQ(pixelAt(cleared.get(), probe.x, probe.y), 0xffffffffu);
}

// Each link gives its rect in points from the page's top-left corner, then an address or a target
// page with a position on it. The links are 60 points apart, so a point between them hits none.
std::vector<PageSpec> linkedPages() {
  std::vector<PageSpec> pages(3);
  pages[0].links = {{300, 400, 400, 440, "https://example.org/a?b=1"},
                    {300, 500, 400, 540, "", 2, 50, 100},
                    {300, 600, 400, 640, "file:///etc/passwd"},
                    // A named destination that the file does not have.
                    {300, 700, 400, 740, "", -1, 0, 0}};
  pages[0].text = "Links here";
  return pages;
}

TEST_F(SelectionTest, LinkClicksNavigate) {
  open(linkedPages());
  click(at(0, 350, 420));
  EXPECT_EQ(_client->event("navigate")["url"], "https://example.org/a?b=1");

  click(at(0, 350, 520));
  Json destination = _client->event("navigateToDestination");
  EXPECT_EQ(destination["page"], 2);
  EXPECT_DOUBLE_EQ(destination["zoom"].get<double>(), 1);
  // The target position comes back in page units from the page rect's corner: 50 points give 5 +
  // 66.7 = 71.7, and 100 give 3 + 133.3 = 136.3.
  EXPECT_NEAR(destination["x"].get<double>(), 5 + 50 * kUnits, 0.01);
  EXPECT_NEAR(destination["y"].get<double>(), 3 + 100 * kUnits, 0.01);

  // A press on a link that ends elsewhere follows nothing; nor do links to files or to nowhere.
  drag(at(0, 350, 420), at(0, 350, 470));
  click(at(0, 350, 620));
  click(at(0, 350, 720));
  // The answer shows that the clicks before it have been handled. Without this wait the count
  // below could be taken too early and miss a wrong navigation.
  EXPECT_EQ(_client->request({{"_name", "/Selection.IsEmpty"}})["_success"], true);
  int navigations = 0;
  for (const Json& message : _client->messages()) {
    if (message["_name"] == "navigate" || message["_name"] == "navigateToDestination") {
      ++navigations;
    }
  }
  // Just the two followed above; messages() still holds those that event() has already returned.
  EXPECT_EQ(navigations, 2);
}

TEST_F(SelectionTest, TheCursorShowsTextAndLinks) {
  open(linkedPages());
  auto cursorAfterMove = [&](ViewPoint p) {
    mouse(2, p, 1, -1);
    // The wait below ends at once when any cursor has come before, so from the second call on it
    // is this round trip that makes sure the move was handled before the last cursor is read.
    _client->request({{"_name", "/Selection.IsEmpty"}});
    EXPECT_TRUE(pumpUntil([&] { return !_client->cursors().empty(); }));
    return _client->cursors().empty() ? std::string() : _client->cursors().back();
  };
  EXPECT_EQ(cursorAfterMove(at(0, 90, kTextY)), "IBeam");
  EXPECT_EQ(cursorAfterMove(at(0, 350, 420)), "Hand");
  EXPECT_EQ(cursorAfterMove(at(0, 350, 300)), "Pointer");
  _client->send({{"_name", "/Cursor.Update"}, {"cursor", "Move"}});
  // 900 points is past the first page's 792: the pixel, 8 + 3 + 1200 = 1211, falls on the second
  // page, which was given no text and no links.
  EXPECT_EQ(cursorAfterMove(at(0, 500, 900)), "Move");
  // Text wins over the module's cursor; leaving the view gives the module's back.
  EXPECT_EQ(cursorAfterMove(at(0, 90, kTextY)), "IBeam");
  mouse(4, at(0, 90, kTextY), 1, -1);
  _client->request({{"_name", "/Selection.IsEmpty"}});
  EXPECT_TRUE(pumpUntil([&] { return _client->cursors().back() == "Move"; }));
}

TEST_F(SelectionTest, BrokenLinksOpenAndFollowNothing) {
  const std::string path = _dir.path("broken-links.pdf");
  // Objects are numbered in the order listed, from 1, so the links are 4 to 9 as /Annots names
  // them. Rects here count from the bottom of the page.
  writeFile(path, handWrittenPdf({
                      "<< /Type /Catalog /Pages 2 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>",
                      // An address that is no text, an action that is no dictionary, a target page
                      // that does not exist, no rect, a rect of two numbers, and no dictionary at all.
                      "<< /Type /Annot /Subtype /Link /Rect [300 380 400 400] /A << /S /URI /URI 42 >> >>",
                      "<< /Type /Annot /Subtype /Link /Rect [300 280 400 300] /A (not a dictionary) >>",
                      "<< /Type /Annot /Subtype /Link /Rect [300 180 400 200] /Dest [99 0 R /XYZ 0 0 0] >>",
                      "<< /Type /Annot /Subtype /Link /Dest [3 0 R /XYZ] >>",
                      "<< /Type /Annot /Subtype /Link /Rect [1 2] /A << /S /GoTo /D 5 >> >>",
                      "(not a dictionary)",
                  }));
  _client = connect(0, documentParams(path));
  ASSERT_EQ(_client->event("/DidFinishLoading")["_success"], true);
  _client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1}, {"pixelRatio", 1},
                 {"width", kViewWidth}, {"height", kViewHeight}, {"x", 0}, {"y", 0}});
  // The first three heights are the middles of the links that have a full rect: 380 to 400 from
  // the bottom is 392 to 412 from the top, hence 402. Each spot gets a move as well as a click,
  // because the cursor looks links up too.
  for (double y : {402.0, 502.0, 602.0, 10.0}) {
    mouse(2, at(0, 350, y), 1, -1);
    click(at(0, 350, y));
  }
  EXPECT_EQ(_client->request({{"_name", "/Selection.IsEmpty"}})["_success"], true);
  // A frame proves that the page still draws with these links on it.
  ASSERT_NE(_client->frame(), nullptr);
  for (const Json& message : _client->messages()) {
    EXPECT_NE(message["_name"], "navigate") << message;
    EXPECT_NE(message["_name"], "navigateToDestination") << message;
  }
}

}  // namespace
}  // namespace orvane::testing
