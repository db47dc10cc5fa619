// The page layout that "documentDimensions" reports.
#include "engine_harness.h"
#include "pdf_factory.h"

#include <set>

namespace orvane::testing {
namespace {

// Opens generated documents and checks the sizes and places in the "documentDimensions" event that
// follows. dimensionsOf ties the steps together: it opens the pages, then returns the event, which
// the tests compare with sums worked out from the page sizes in points. The tests cover one
// column, two pages side by side, turned pages and the ids of pages. Switching the view brings a
// new event, so a test that compares two layouts must hold on to the first.
class LayoutTest : public OpenDocumentTest {
 protected:
  Json dimensionsOf(const std::vector<PageSpec>& pages) {
    openDocument(pages);
    return _client->event("documentDimensions");
  }
};

// 4/3 units per point, the paper grown by 5 left and right, 3 above and 7 below.
constexpr double kGap = 8;

TEST_F(LayoutTest, PagesStackInOneCentredColumn) {
  std::vector<PageSpec> pages = letterPages(3);
  pages[1].width = 792;  // landscape, the widest
  pages[1].height = 612;
  Json d = dimensionsOf(pages);
  // 792 by 612 points become 1056 + 10 = 1066 by 816 + 10 = 826 units.
  const double wide = 792 * 4.0 / 3 + 10, wideHeight = 612 * 4.0 / 3 + 10;
  EXPECT_DOUBLE_EQ(d["width"], wide);
  EXPECT_DOUBLE_EQ(d["height"], kGap + kLetterHeight + kGap + wideHeight + kGap + kLetterHeight + kGap);
  const Json& p = d["pageDimensions"];
  // The widest page sets the column's width and the others are centred in it: (1066 - 826) / 2 =
  // 120 units on each side.
  EXPECT_DOUBLE_EQ(p[0]["x"], (wide - kLetterWidth) / 2);
  EXPECT_DOUBLE_EQ(p[0]["y"], kGap);
  EXPECT_DOUBLE_EQ(p[0]["width"], kLetterWidth);
  EXPECT_DOUBLE_EQ(p[0]["height"], kLetterHeight);
  EXPECT_DOUBLE_EQ(p[1]["x"], 0);
  EXPECT_DOUBLE_EQ(p[1]["y"], kGap + kLetterHeight + kGap);
  EXPECT_DOUBLE_EQ(p[1]["width"], wide);
  EXPECT_DOUBLE_EQ(p[2]["y"], kGap + kLetterHeight + kGap + wideHeight + kGap);
}

// Enough pages that the engine maps the page tree in one walk: each still gets its own size and turn.
TEST_F(LayoutTest, EveryPageOfALongDocumentHasItsOwnSize) {
  std::vector<PageSpec> pages = letterPages(150);
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i].width = 300 + static_cast<double>(i);
    pages[i].height = 400 + static_cast<double>(i % 7) * 10;
    // Sizes and turns change with different periods, so a size given to the wrong page shows. Page
    // 0 is 300 by 400 points turned, hence 400 * 4 / 3 + 10 = 543.33 units wide.
    pages[i].rotate = i % 5 == 0 ? 90 : 0;
  }
  const Json d = dimensionsOf(pages);
  const Json& p = d["pageDimensions"];
  ASSERT_EQ(p.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    const bool turned = pages[i].rotate == 90;
    // Far down the column, a height is the difference of two large offsets.
    EXPECT_NEAR(p[i]["width"].get<double>(), (turned ? pages[i].height : pages[i].width) * 4.0 / 3 + 10, 1e-6);
    EXPECT_NEAR(p[i]["height"].get<double>(), (turned ? pages[i].width : pages[i].height) * 4.0 / 3 + 10, 1e-6);
  }
}

TEST_F(LayoutTest, RotatedPagesAreLaidOutAsShown) {
  std::vector<PageSpec> pages = letterPages(1);
  pages[0].rotate = 90;
  Json d = dimensionsOf(pages);
  EXPECT_DOUBLE_EQ(d["pageDimensions"][0]["width"], kLetterHeight);
  EXPECT_DOUBLE_EQ(d["pageDimensions"][0]["height"], kLetterWidth);
}

TEST_F(LayoutTest, TwoUpPutsTheEvenPageLeftAndKeepsPageIds) {
  Json single = dimensionsOf(letterPages(3));
  _client->send({{"_name", "setTwoUpView"}, {"enableTwoUpView", true}});
  Json d = _client->event("documentDimensions");
  EXPECT_DOUBLE_EQ(d["width"], 2 * kLetterWidth + kGap);
  EXPECT_DOUBLE_EQ(d["height"], kGap + kLetterHeight + kGap + kLetterHeight + kGap);
  const Json& p = d["pageDimensions"];
  EXPECT_DOUBLE_EQ(p[0]["x"], 0);
  EXPECT_DOUBLE_EQ(p[1]["x"], kLetterWidth + kGap);
  EXPECT_DOUBLE_EQ(p[0]["y"], p[1]["y"].get<double>());
  // The third page has no partner: it starts a second row and stays at the left instead of being
  // centred.
  EXPECT_DOUBLE_EQ(p[2]["x"], 0);
  EXPECT_DOUBLE_EQ(p[2]["y"], kGap + kLetterHeight + kGap);
  // Ids and document id must outlast a change of layout, so they are compared with the first
  // event.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(p[i]["id"], single["pageDimensions"][i]["id"]);
  EXPECT_EQ(d["documentId"], single["documentId"]);

  // The viewport's layout options switch it back.
  _client->send({{"_name", "viewport"}, {"zoom", 1.0}, {"layoutOptions", {{"defaultPageOrientation", 0}, {"twoUpViewEnabled", false}}},
                 {"xOffset", 0.0}, {"yOffset", 0.0}});
  EXPECT_DOUBLE_EQ(_client->event("documentDimensions")["width"], kLetterWidth);
}

TEST_F(LayoutTest, PageIdsAreDistinct) {
  Json d = dimensionsOf(letterPages(5));
  std::set<int64_t> ids;
  // The set drops duplicates, so five entries mean five different ids.
  for (const Json& page : d["pageDimensions"]) ids.insert(page["id"].get<int64_t>());
  EXPECT_EQ(ids.size(), 5u);
}

}  // namespace
}  // namespace orvane::testing
