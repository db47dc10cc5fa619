// The thumbnail queue: order, at most five loads, generations, keys, the dark switch, in-memory
// pages, the loads that end without a picture (time-out, unreadable files), and pictures read on the
// service's thread reaching only the thumbnails still there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "app/base/temp_path.h"
#include "app/pdf/thumb_service.h"
#include "app/tests/pdf/support/editor_fixture.h"

namespace vellora {
namespace {

using testing::EditorTest;
using testing::FakeEngine;

// The host accepts a load and leaves it open until answer() sends the "RE:" event. Tests can
// therefore hold slots occupied, finish loads in an order of their choosing, or let them run out
// of time.
class ThumbTest : public EditorTest {
protected:
  ThumbTest() {
    app.await(ensureGlobalDirectories());
    app.host().on("/Thumb.Load", [](const ui::Json&) { return ui::Json::object(); });
  }
  std::vector<ui::Json> loads() { return app.host().requestsNamed("/Thumb.Load"); }
  std::vector<std::int64_t> loadedPages() {
    std::vector<std::int64_t> out;
    for (const ui::Json& r : loads()) out.push_back(r["pageIndex"].asInt());
    return out;
  }
  // The host draws the page (or not) and answers the load.
  void answer(const ui::Json& request, bool draw = true) {
    // The file has to be there before the event goes out, since the answer is what makes the
    // service read it.
    if (draw) ui::Image::blank(4, 5, ui::Color(0xFF336699u)).writePng(request["output"].asString());
    app.host().sendEvent(ui::Json::object({{"_name", "RE:/Thumb.Load"}, {"_to", request["_id"]}, {"seconds", 0.1}}));
    app.pump();
    settle();
  }
  // The drawn files read and their pictures handed to the thumbnails.
  void settle() {
    // First the reading thread finishes, then the pump delivers its results on the loop; the other
    // way round the pictures could still be on their way.
    thumbService().waitUntilDecoded();
    app.pump();
  }
  void advance(ui::Duration d) {
    app.loop().advance(d);
    app.pump();
  }
  std::vector<ThumbDataPtr> pagesOf(const std::string& path, std::vector<int> indexes) {
    std::vector<ThumbDataPtr> out;
    // get() without the fourth argument finds or makes the thumbnail but loads nothing; request()
    // does that.
    for (int i : indexes) out.push_back(thumbService().get(false, URI(path), i));
    return out;
  }
};

// Within one request the lowest page goes first, so 7, 3, 5 load as 3, 5, 7. Two of the five slots
// are then free and go to 10 and 11, leaving 12 and 20 waiting. When a slot frees up, 20 overtakes
// 12 because its request is newer.
TEST_F(ThumbTest, NewestRequestAndLowestPageFirstAtMostFiveAtOnce) {
  thumbService().request(pagesOf("/d/a.pdf", {7, 3, 5}));
  app.pump();
  EXPECT_EQ(loadedPages(), (std::vector<std::int64_t>{3, 5, 7}));
  const ui::Json first = loads()[0];
  EXPECT_EQ(first["width"], ui::Json(200));
  EXPECT_EQ(first["height"], ui::Json(258));
  EXPECT_EQ(first["url"], ui::Json("/d/a.pdf"));
  EXPECT_EQ(first["isDark"], ui::Json(false));
  EXPECT_EQ(first["darkExclusionValue"], ui::Json(0.16));

  // With every slot taken, a newer request goes before an older one.
  thumbService().request(pagesOf("/d/a.pdf", {10, 11, 12}));
  thumbService().request(pagesOf("/d/a.pdf", {20}));
  app.pump();
  EXPECT_EQ(loadedPages(), (std::vector<std::int64_t>{3, 5, 7, 10, 11}));
  EXPECT_EQ(thumbService().loadingList().size(), 5u);
  EXPECT_EQ(thumbService().pendingList().size(), 2u);
  EXPECT_TRUE(thumbService().timerScheduled());

  answer(loads()[0]);
  EXPECT_TRUE(thumbService().get(false, URI("/d/a.pdf"), 3)->loaded());
  EXPECT_EQ(thumbService().get(false, URI("/d/a.pdf"), 3)->image().width(), 4);
  EXPECT_EQ(loads().size(), 5u);  // the next waits for the step
  // A freed slot is not filled at once: the next load starts when the step delay has passed.
  advance(ThumbService::kStepDelay);
  EXPECT_EQ(loadedPages().back(), 20);
  EXPECT_EQ(thumbService().loadingList().size(), 5u);
}

// One thumbnail has its picture and the other is blank, which counts as loaded, so neither sends a
// load. The request still raises the generation by one.
TEST_F(ThumbTest, LoadedAndBlankThumbnailsQueueNothingButTheGenerationMoves) {
  ThumbDataPtr one = thumbService().get(false, URI("/d/a.pdf"), 0, true);
  app.pump();
  answer(loads()[0]);
  const std::int64_t generation = thumbService().generation();
  thumbService().request({one, ThumbData::blank(false)});
  app.pump();
  EXPECT_EQ(loads().size(), 1u);
  EXPECT_EQ(thumbService().generation(), generation + 1);
  EXPECT_TRUE(ThumbData::blank(true)->loaded());
  EXPECT_EQ(ThumbData::blank(true)->output(), "");
}

// The dark flag is not part of the key: light and dark requests for a page share one thumbnail.
// Path, page and size are, as in "/d/a.pdf#3:200x258". Asking for thumbnails alone sends no load.
TEST_F(ThumbTest, KeysAndTheCache) {
  EXPECT_EQ(thumbService().get(false, URI("/d/a.pdf"), 2), thumbService().get(true, URI("/d/a.pdf"), 2));
  EXPECT_NE(thumbService().get(false, URI("/d/a.pdf"), 2), thumbService().get(false, URI("/d/b.pdf"), 2));
  EXPECT_EQ(ThumbService::fileKey(URI("/d/a.pdf"), 3, ThumbData::kSize), "/d/a.pdf#3:200x258");
  EXPECT_EQ(thumbService().get(false, URI("/d/a.pdf"), 2)->describe(), "#2/G0 /d/a.pdf");
  EXPECT_TRUE(loads().empty());
}

TEST_F(ThumbTest, TheDarkSwitchDrawsAgainIntoANewFile) {
  ThumbDataPtr thumb = thumbService().get(false, URI("/d/a.pdf"), 1, true);
  app.pump();
  answer(loads()[0]);
  const std::string lightFile = thumb->output();
  int told = 0;
  thumb->addListener(this, [&] { ++told; });
  // Setting the value it already has must not draw again; the count stays at one until the flag
  // really changes.
  thumb->setIsDark(false);
  EXPECT_EQ(loads().size(), 1u);
  thumb->setIsDark(true);
  app.pump();
  ASSERT_EQ(loads().size(), 2u);
  EXPECT_EQ(loads()[1]["isDark"], ui::Json(true));
  EXPECT_NE(loads()[1]["output"], ui::Json(lightFile));
  EXPECT_TRUE(thumbService().loadingList().empty());  // outside the queue
  answer(loads()[1]);
  EXPECT_EQ(told, 1);
  // The listener refers to a local variable, and the thumbnail is shared with the service, so it
  // is removed before the test ends.
  thumb->removeListener(this);
}

// No answer is sent for this load. After the time-out the thumbnail is neither loading nor loaded,
// the state from which a new request can start a second load.
TEST_F(ThumbTest, ALostAnswerFreesItsSlotAfterTheTimeOut) {
  ThumbDataPtr thumb = thumbService().get(false, URI("/d/gone.pdf"), 0, true);
  app.pump();
  EXPECT_TRUE(thumb->loading());
  advance(ThumbService::kLoadTimeout);
  EXPECT_FALSE(thumb->loading());
  EXPECT_FALSE(thumb->loadingNow());
  EXPECT_FALSE(thumb->loaded());
  // A later request tries again.
  thumbService().request({thumb});
  app.pump();
  EXPECT_EQ(loads().size(), 2u);
}

TEST_F(ThumbTest, UnreadableImagesAreRetriedAFewTimesWithNewFilesThenLeftBlank) {
  ThumbDataPtr thumb = thumbService().get(false, URI("/d/a.pdf"), 0, true);
  app.pump();
  std::vector<std::string> outputs;
  // The bound has to stay above kMaxReadRetries, or one load too many would go unnoticed. The loop
  // normally ends through the break, when no new load has followed the last bad file.
  for (int i = 0; i < 6; ++i) {
    if (loads().size() <= outputs.size()) break;
    const ui::Json request = loads()[outputs.size()];
    outputs.push_back(request["output"].asString());
    std::FILE* f = std::fopen(outputs.back().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a png", f);
    std::fclose(f);
    // The load itself succeeds as far as the host is concerned; it is reading the text file as a
    // picture that fails. The retry comes after its own delay.
    answer(request, false);
    advance(ThumbService::kRetryDelay);
  }
  EXPECT_EQ(outputs.size(), static_cast<std::size_t>(ThumbService::kMaxReadRetries));
  // A file that could not be read is removed, and each attempt gets a new name, so an old bad file
  // cannot be taken for the new picture.
  for (const std::string& path : outputs) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  std::set<std::string> distinct(outputs.begin(), outputs.end());
  EXPECT_EQ(distinct.size(), outputs.size());
  EXPECT_FALSE(thumb->loaded());
  EXPECT_FALSE(app.crashes().events.empty());
}

// Pages of an open document are drawn over the engine's connection, not through the host, so
// `loads()` stays empty and the request has no path. At ratio two the wide page is asked for at
// 517 × 400, with the long side across.
TEST_F(ThumbTest, InMemoryThumbnailsOfAWidePageAtPixelRatioTwo) {
  win().collaborators().devicePixelRatio = [] { return 2.0; };
  engine.answerWith("/Thumb.Load", [](const ui::Json& request) {
    ui::Image::blank(517, 400).writePng(request["output"].asString());
    return ui::Json::object({{"_success", true}});
  });
  Editor& editor = loaded(FakeEngine::column({{842, 595}, {595, 842}}));
  const auto& pages = editor.document().pages();
  ThumbDataPtr wide = thumbService().getRAM(false, pages[0]);
  EXPECT_EQ(thumbService().getRAM(false, pages[0]), wide);
  app.pump();
  const auto asked = engine.requests("/Thumb.Load");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["width"], ui::Json(517));
  EXPECT_EQ(asked[0]["height"], ui::Json(400));
  EXPECT_EQ(asked[0]["url"], ui::Json(""));
  EXPECT_EQ(asked[0]["pageIndex"], ui::Json(0));
  settle();
  EXPECT_TRUE(wide->loaded());
  EXPECT_FALSE(std::filesystem::exists(asked[0]["output"].asString()));  // read into memory, the file goes
  // The key starts with the page's id where fileKey() has a path.
  EXPECT_EQ(ThumbService::ramKey(*pages[1], ThumbData::kSize), std::to_string(pages[1]->pageId) + "/0:200x258");
  EXPECT_TRUE(loads().empty());

  // answer() also removes the function set above, so this load gets a refusal and no file is
  // written.
  engine.answer("/Thumb.Load", ui::Json::object({{"_success", false}, {"_error", "no page"}}));
  ThumbDataPtr tall = thumbService().getRAM(false, pages[1]);
  app.pump();
  settle();
  EXPECT_FALSE(tall->loaded());
}

TEST_F(ThumbTest, APictureReadForAThumbnailNoLongerThereIsDropped) {
  // Both are made directly instead of through get(), so that the test holds the strong reference
  // and reset() can really end the second one.
  auto kept = std::make_shared<ThumbData>(false, 0, URI("/d/a.pdf"));
  auto dropped = std::make_shared<ThumbData>(false, 1, URI("/d/a.pdf"));
  const std::weak_ptr<ThumbData> gone = dropped;
  int told = 0;
  bool goneBeforeItsPicture = false;
  // The first picture handed back lets go of the second thumbnail, whose picture comes after it:
  // nothing but the reading thread's job still knows it, and that only weakly.
  kept->addListener(this, [&] {
    ++told;
    dropped.reset();
    goneBeforeItsPicture = gone.expired();
  });
  // Switching to dark loads outside the queue. The order of these two calls puts the kept
  // thumbnail's picture first, which the listener relies on.
  kept->setIsDark(true);
  dropped->setIsDark(true);
  app.pump();
  ASSERT_EQ(loads().size(), 2u);
  const std::string droppedFile = loads()[1]["output"].asString();
  // Both loads are answered before anything is settled, so the second picture is already under way
  // when the first one's listener drops its thumbnail.
  for (const ui::Json& request : loads()) {
    ui::Image::blank(4, 5).writePng(request["output"].asString());
    app.host().sendEvent(ui::Json::object({{"_name", "RE:/Thumb.Load"}, {"_to", request["_id"]}, {"seconds", 0.1}}));
  }
  app.pump();
  settle();
  EXPECT_TRUE(kept->loaded());
  EXPECT_FALSE(kept->loadingNow());
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(goneBeforeItsPicture);
  // The file is removed although nobody was left to take its picture.
  EXPECT_FALSE(std::filesystem::exists(droppedFile));
  kept->removeListener(this);
}

}  // namespace
}  // namespace vellora
