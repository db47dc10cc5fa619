// The document services on the real engine stand-in, over PDF files made for the test: files
// merged by a task on the processing connection, a search through a long document, an outline
// edited, saved and read back after reopening, and a page thumbnail drawn to a PNG of the asked size.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pdf/find_manager.h"
#include "app/pdf/outline_manager.h"
#include "app/pdf/processor.h"
#include "app/pdf/thumb_service.h"
#include "app/tests/pdf/support/engine_test.h"

namespace vellora {
namespace {

using orvane::testing::PageSpec;

// Runs the document services on PDF files the tests write themselves, then reads the outcome back
// from the saved file, the service objects or the recorded messages. The constructor points the
// temporary folder at the test's own directory before a test body starts, so thumbnails land
// there. Page texts carry a number that tells where a page came from, which lets a test check
// order after a merge or search. The services answer asynchronously, so results are checked after
// awaitEngine or pumpUntil has let the work finish.
class EngineServicesTest : public testing::EngineTest {
protected:
  // Thumbnails are drawn into the module's temporary folder.
  EngineServicesTest() { appState().tempDir = dir.root(); }

  // Makes one page for each text, in the same order, and returns the full path for opening or
  // merging. An empty password is the default, used for the files that open without one.
  std::string makePdf(const std::string& name, const std::vector<std::string>& texts, const std::string& password = "") {
    std::vector<PageSpec> pages(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) pages[i].text = texts[i];
    const std::string path = dir.path(name);
    orvane::testing::writePdf(path, pages, password);
    return path;
  }
  // Counts from 1, so numbered("A", 3) gives A1, A2, A3 and each number is one above the page's
  // zero-based index. A count of 0 gives an empty list.
  static std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> texts;
    for (int i = 1; i <= count; ++i) texts.push_back(prefix + std::to_string(i));
    return texts;
  }
  // The "indexes" key is set only when the list has something in it. An entry without the key
  // stands for the whole file, so an empty list here means all pages, not none.
  static ui::Json entry(const std::string& url, const std::string& password = "", std::vector<int> indexes = {}) {
    ui::Json item = ui::Json::object({{"url", url}, {"password", password}});
    if (!indexes.empty()) {
      ui::Json list = ui::Json::array();
      for (int index : indexes) list.push_back(index);
      item.set("indexes", std::move(list));
    }
    return item;
  }
  // The editor has to finish closing before the empty box replaces its widget. ASSERT_TRUE returns
  // from this helper only, so after a timeout the widget stays and the calling test carries on
  // with a recorded failure.
  void closeAll() {
    ui::Future<void> closing = closeEditor();
    ASSERT_TRUE(pumpUntil([&] { return closing.isCompleted(); }));
    tester.pumpWidget(ui::SizedBox({}));
  }
};

TEST_F(EngineServicesTest, ExtractEntriesMergesPagesOfSeveralFilesInOrder) {
  const std::string a = makePdf("a.pdf", numbered("A", 3));
  const std::string b = makePdf("b.pdf", numbered("B", 4), "secret");
  const std::string merged = dir.path("merged.pdf");
  // No editor is opened in this test, so the processing connection is started by hand here and
  // closed by hand at the end.
  processor().init();

  ui::Json entries = ui::Json::array();
  entries.push_back(entry(a));
  // Indexes are zero-based and taken in the order given: {3, 0} yields B4, then B1. The next entry
  // names the first file again, and its index 1 adds A2 a second time.
  entries.push_back(entry(b, "secret", {3, 0}));
  entries.push_back(entry(a, "", {1}));
  EXPECT_TRUE(awaitEngine(processor().extractEntries(entries, merged)));
  const auto back = orvane::testing::readBack(merged);
  // One source was encrypted, yet the merged file opens without a password.
  EXPECT_FALSE(back.needsPassword);
  EXPECT_EQ(back.texts, (std::vector<std::string>{"A1", "A2", "A3", "B4", "B1", "A2"}));
  // Three pages of the first file, two of the second and one repeated make 6, counted this time by
  // the processor and not by the test's own reader.
  EXPECT_EQ(awaitEngine(processor().getPages(URI(merged))), 6);

  // A wrong password is refused at the start: the merge answers false and writes nothing.
  const std::string refused = dir.path("refused.pdf");
  ui::Json wrong = ui::Json::array();
  wrong.push_back(entry(b, "guess"));
  EXPECT_FALSE(awaitEngine(processor().extractEntries(wrong, refused)));
  EXPECT_FALSE(std::filesystem::exists(refused));
  // The refusal is an error line of the log, not a crash report.
  const auto refusal = std::find_if(printed.begin(), printed.end(), [](const std::string& line) {
    return line.find("********* FAILED *********") != std::string::npos;
  });
  // The iterator is dereferenced below, so a missing log line must stop the test here.
  ASSERT_NE(refusal, printed.end());
  EXPECT_NE(refusal->find("wrong password"), std::string::npos) << *refusal;
  noCrashReports();

  awaitEngine(processor().close());
}

TEST_F(EngineServicesTest, FindReportsResultsWithContextAndProgressThroughALongDocument) {
  std::vector<std::string> texts;
  // Remainder 7 of 25 puts the word on pages 7, 32, 57, 82 and 107 of 120. The number in the text
  // is the zero-based page index, which the context check relies on.
  for (int i = 0; i < 120; ++i) texts.push_back(i % 25 == 7 ? "where the needle " + std::to_string(i) + " hides" : "hay " + std::to_string(i));
  Editor& e = openAndShow(makePdf("long.pdf", texts));
  FindManager& finder = *e.findManager();
  std::vector<double> progress;
  // The listener may be called for changes other than progress, so a value equal to the last one
  // is not stored again. It holds references to locals of this test and must be removed before
  // they go.
  finder.addListener(this, [&] {
    if (progress.empty() || progress.back() != finder.progress()) progress.push_back(finder.progress());
  });

  // The query is in capitals while the pages have small letters, so the search has to ignore case.
  // The results must then show the document's spelling, not the query's.
  finder.find("NEEDLE");
  // Both conditions are needed: a finder that is idle but has no results yet must not end the
  // wait.
  ASSERT_TRUE(pumpUntil([&] { return !finder.running() && finder.length() == 5; }));
  std::vector<std::int64_t> pages;
  for (std::size_t i = 0; i < finder.results().size(); ++i) {
    const FindResultItem& item = finder.results()[i];
    EXPECT_EQ(item.index, static_cast<std::int64_t>(i));
    pages.push_back(item.pageIndex);
    EXPECT_EQ(item.text, "needle");
    EXPECT_NE(item.pre.find("where the"), std::string::npos) << item.pre;
    EXPECT_NE(item.post.find(std::to_string(item.pageIndex) + " hides"), std::string::npos) << item.post;
  }
  // The exact list also pins what the context check leaves open, since "7 hides" is found inside
  // "57 hides" too.
  EXPECT_EQ(pages, (std::vector<std::int64_t>{7, 32, 57, 82, 107}));
  ASSERT_FALSE(progress.empty());
  // Progress may repeat or jump but never fall, and it has to end at exactly 1.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 1);

  // Choosing a result goes through the engine, which answers with the selection.
  finder.select(finder.results()[2]);
  ASSERT_TRUE(pumpUntil([&] { return finder.selected().value().has_value(); }));
  EXPECT_EQ(finder.selected().value()->pageIndex, 57);
  // The chosen result is the third of five, so two more lie ahead.
  EXPECT_TRUE(finder.canForward());
  finder.removeListener(this);
  noCrashReports();
}

TEST_F(EngineServicesTest, AnEditedOutlineIsSavedAndReadBackAfterReopening) {
  const std::string path = makePdf("book.pdf", numbered("Chapter ", 4));
  Editor& e = openAndShow(path);
  OutlineManager& outline = *e.outlineManager();
  awaitEngine(outline.ensureLoaded());
  EXPECT_TRUE(outline.root().children.empty());

  OutlineItemPtr intro = outline.createNode(nullptr, "Einführung", nullptr, Destination{.page = 1, .offset = {0, 40}});
  // The empty title is deliberate: after saving and reopening, this item is expected to read
  // "Untitled".
  OutlineItemPtr untitled = outline.createNode(nullptr, "", nullptr, Destination{.page = 3});
  intro->children.push_back(outline.createNode(nullptr, "Détails", nullptr, Destination{.page = 2, .offset = {0, 100}}));
  // The whole tree is handed over under a fresh root holding the two top-level items; the nested
  // item travels inside the first one's children.
  outline.onOutlineViewDirty(std::make_shared<OutlineItem>(OutlineItem{"<ROOT>", std::nullopt, {intro, untitled}}));
  const std::string copy = dir.path("book-with-outline.pdf");
  ASSERT_TRUE(awaitEngine(e.save(copy)));
  EXPECT_FALSE(outline.dirty());
  // The first document is closed before the copy is opened, so the outline checked next comes from
  // the saved file.
  closeAll();

  Editor& again = openAndShow(copy);
  OutlineManager& reopened = *again.outlineManager();
  awaitEngine(reopened.ensureLoaded());
  const auto& items = reopened.root().children;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->title, "Einführung");
  ASSERT_TRUE(items[0]->destination);
  EXPECT_EQ(items[0]->destination->page, 1);
  ASSERT_EQ(items[0]->children.size(), 1u);
  EXPECT_EQ(items[0]->children[0]->title, "Détails");
  ASSERT_TRUE(items[0]->children[0]->destination);
  EXPECT_EQ(items[0]->children[0]->destination->page, 2);
  EXPECT_EQ(items[1]->title, "Untitled");
  ASSERT_TRUE(items[1]->destination);
  EXPECT_EQ(items[1]->destination->page, 3);
  // Without edits a save leaves the outline alone.
  const std::size_t sets = relay->sentNamed("/Set").size();
  ASSERT_TRUE(awaitEngine(again.save(dir.path("unchanged.pdf"))));
  EXPECT_EQ(relay->sentNamed("/Set").size(), sets);
  noCrashReports();
}

TEST_F(EngineServicesTest, APageThumbnailArrivesAsAPNGOfTheAskedSize) {
  std::vector<PageSpec> pages(2);
  // The second page lies on its side, so the two thumbnails must differ in shape. The first keeps
  // the default size.
  pages[1].width = 792;
  pages[1].height = 612;
  const std::string path = dir.path("thumbs.pdf");
  orvane::testing::writePdf(path, pages);
  Editor& e = openAndShow(path);
  ASSERT_TRUE(pumpUntil([&] { return e.viewport() && e.viewport()->didReceiveFirstFrame(); }));

  const auto& documentPages = e.document().pages();
  ThumbDataPtr tall = thumbService().getRAM(false, documentPages[0]);
  ThumbDataPtr wide = thumbService().getRAM(false, documentPages[1]);
  ASSERT_TRUE(pumpUntil([&] { return tall->loaded() && wide->loaded(); }));
  const auto asked = relay->sentNamed("/Thumb.Load");
  ASSERT_EQ(asked.size(), 2u);
  for (const auto& text : asked) {
    const ui::Json request = ui::Json::parse(text);
    // Replies are matched by the page index in the request, not by order. Sizes are compared with
    // those requested, so the test does not depend on how the service picks them.
    const ThumbData& thumb = request["pageIndex"].intOr(-1) == 0 ? *tall : *wide;
    EXPECT_EQ(thumb.image().width(), request["width"].intOr(0));
    EXPECT_EQ(thumb.image().height(), request["height"].intOr(0));
    EXPECT_FALSE(std::filesystem::exists(thumb.output()));  // read into memory, the file goes
  }
  EXPECT_LT(tall->image().width(), tall->image().height());
  EXPECT_GT(wide->image().width(), wide->image().height());
  // The page is drawn: its red square shows where it lies on the page.
  const ui::Image image = tall->image();
  // Pixels per point, from a page 612 points wide. At an image width of 306 the scale is 0.5 and
  // the probe at (150, 150) points reads pixel (75, 75).
  const double scale = image.width() / 612.0;
  const auto inSquare = image.pixel(static_cast<int>(150 * scale), static_cast<int>(150 * scale)).value;
  EXPECT_EQ(inSquare, 0xFFFF0000u);
  noCrashReports();
}

}  // namespace
}  // namespace vellora
