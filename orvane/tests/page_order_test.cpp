// Rearranging a document's pages and changing its information entries, checked in the saved file.
#include "engine_harness.h"
#include "pdf_factory.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace orvane::testing {
namespace {

// Sends page arrangements and information entries to the engine, saves, and judges the result from
// the saved file as well as from the replies. An arrangement entry is one number: the low 16 bits
// give a page index counted from zero or the blank mark 0xFFFF, two bits from bit 24 give quarter
// turns, and bit 31 marks a page of another file. The fixture writes both inputs anew for each
// test. A test then opens a document, sends its requests, saves, and closes the connection before
// it reads the saved file back.
constexpr int64_t kBlank = 0xFFFF;
// Held in 64 bits because bit 31 does not fit a positive 32-bit int. The tests draw only on the
// first file in the request's list, so the bits from 16 up to the turns stay zero: kOtherFile | 1
// is the second page of that file.
constexpr int64_t kOtherFile = 0x80000000LL;
// Widened before the shift so that entries are put together in 64 bits. Three quarter turns give
// 0x03000000; bit 26, the first one past the turns, is refused in the invalid cases below.
constexpr int64_t turns(int quarterTurns) { return static_cast<int64_t>(quarterTurns) << 24; }

struct Size {
  double width, height;  // points, as shown
};

class PageOrderTest : public EngineTest {
 protected:
  // Three pages of different sizes, "One" to "Three", and a locked file of two pages.
  void SetUp() override {
    EngineTest::SetUp();
    _path = _dir.path("doc.pdf");
    _other = _dir.path("other.pdf");
    // Every page has its own size and its own text, so a mix-up in the order shows in both.
    writePdf(_path, {PageSpec{500, 700, 0, "One"}, PageSpec{600, 800, 0, "Two"}, PageSpec{700, 900, 0, "Three"}});
    writePdf(_other, {PageSpec{300, 400, 0, "Alpha"}, PageSpec{350, 450, 0, "Beta"}}, "pw");
  }

  // The sizes event is fetched even when the caller does not want it, so that a later wait for
  // documentDimensions is answered by the rearrangement and not by the loading.
  std::unique_ptr<Client> open(const std::string& path, Json* dimensions = nullptr) {
    auto client = connect(0, documentParams(path));
    Json sizes = client->event("documentDimensions");
    // A non-fatal check, because GoogleTest's ASSERT macros return without a value and cannot
    // stand in a function that returns a client.
    EXPECT_EQ(client->event("/DidFinishLoading")["_success"], true);
    if (dimensions != nullptr) *dimensions = sizes;
    return client;
  }

  static std::vector<Size> sizesOf(const Json& dimensions) {
    std::vector<Size> sizes;
    for (const Json& page : dimensions["pageDimensions"]) {
      // Takes the fixed 10 units off each side before dividing by kUnits, which turns the engine's
      // measure back into the points that PageSpec was given.
      sizes.push_back({(page["width"].get<double>() - 10) / kUnits, (page["height"].get<double>() - 10) / kUnits});
    }
    return sizes;
  }

  static std::vector<int64_t> idsOf(const Json& dimensions) {
    std::vector<int64_t> ids;
    for (const Json& page : dimensions["pageDimensions"]) ids.push_back(page["id"].get<int64_t>());
    return ids;
  }

  // Entries refer to the document's present order, not to the order it was loaded in: after {2,
  // 0}, entry 0 means the former third page. Entries with kOtherFile draw on the files listed in
  // `uris`.
  Json reorganize(Client& client, const Json& entries, const Json& uris = Json::array()) {
    return client.request({{"_name", "/Document.ReorganizePages"}, {"entries", entries}, {"uris", uris}});
  }

  Json otherFile(const std::string& password = "pw") { return Json::array({{{"url", _other}, {"password", password}}}); }

  TempDir _dir;
  std::string _path, _other;
};

TEST_F(PageOrderTest, ArrangementsComeOutInTheSavedFileAndKeptPagesKeepTheirIds) {
  struct Case {
    const char* name;
    Json entries;
    bool withOther;
    std::vector<std::string> texts;
    std::vector<Size> sizes;
    // The old page whose id each new page keeps (0-based), or -1 for a page with a new id.
    std::vector<int> keeps;
  };
  const Size one{500, 700}, two{600, 800}, three{700, 900};
  // A blank takes its size from a neighbour: in front it is as large as the first page, elsewhere
  // as large as the page before it is shown. In the turned case "Three" shows as 900 by 700, and
  // the blank after it, with one turn of its own, comes out as 700 by 900. When a page is used
  // twice, the first copy keeps the old id and the second gets a new one.
  const std::vector<Case> cases = {
      {"reversed", {2, 1, 0}, false, {"Three", "Two", "One"}, {three, two, one}, {2, 1, 0}},
      {"a page twice", {0, 1, 1, 2}, false, {"One", "Two", "Two", "Three"}, {one, two, two, three}, {0, 1, -1, 2}},
      {"blanks in front and between", {kBlank, 0, kBlank, 2}, false, {"", "One", "", "Three"},
       {one, one, one, three}, {-1, 0, -1, 2}},
      {"turned", {0 | turns(1), 1 | turns(2), 2 | turns(3), kBlank | turns(1)}, false,
       {"One", "Two", "Three", ""}, {{700, 500}, two, {900, 700}, {700, 900}}, {0, 1, 2, -1}},
      {"pages of a locked file", {kOtherFile | 1, 0, kOtherFile | 0}, true, {"Beta", "One", "Alpha"},
       {{350, 450}, one, {300, 400}}, {-1, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json before;
    // Each case can start from the same three pages, because the result is saved under another
    // name and _path stays as it was.
    auto client = open(_path, &before);
    const std::vector<int64_t> oldIds = idsOf(before);
    Json reply = reorganize(*client, c.entries, c.withOther ? otherFile() : Json::array());
    ASSERT_EQ(reply["_success"], true) << reply.dump();
    Json after = client->event("documentDimensions");
    EXPECT_EQ(client->event("/Document.OnDirtyChanged")["dirty"], true);
    const std::vector<int64_t> ids = idsOf(after);
    ASSERT_EQ(ids.size(), c.keeps.size());
    // Catches two added pages that share one new id, as the two blanks could; the comparison with
    // oldIds alone would not notice.
    std::set<int64_t> seen;
    for (size_t k = 0; k < ids.size(); ++k) {
      if (c.keeps[k] >= 0) {
        EXPECT_EQ(ids[k], oldIds[static_cast<size_t>(c.keeps[k])]) << k;
      } else {
        EXPECT_EQ(std::count(oldIds.begin(), oldIds.end(), ids[k]), 0) << k;
      }
      EXPECT_TRUE(seen.insert(ids[k]).second) << "id " << ids[k] << " twice";
    }
    const std::string saved = _dir.path("saved.pdf");
    ASSERT_EQ(client->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
    client->closeLikeHost();

    PdfReadBack back = readBack(saved);
    ASSERT_TRUE(back.opened);
    // Pages taken from the locked file must not lock the result.
    EXPECT_FALSE(back.needsPassword);
    EXPECT_EQ(back.texts, c.texts);
    Json reopened;
    auto again = open(saved, &reopened);
    const std::vector<Size> sizes = sizesOf(reopened);
    ASSERT_EQ(sizes.size(), c.sizes.size());
    for (size_t k = 0; k < sizes.size(); ++k) {
      EXPECT_NEAR(sizes[k].width, c.sizes[k].width, 0.5) << k;
      EXPECT_NEAR(sizes[k].height, c.sizes[k].height, 0.5) << k;
    }
    again->closeLikeHost();
  }
}

TEST_F(PageOrderTest, InvalidArrangementsAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    Json entries;
    Json uris;
  };
  // The document has pages 0 to 2 and the other file pages 0 and 1, so 3 and kOtherFile | 2 are
  // the first numbers out of range. Bit 26 lies just past the turns, bit 16 is set without bit 31,
  // and 1 << 32 would turn into a valid zero if cut to 32 bits. In the last case the entry itself
  // is valid: a malformed file list is refused even when no entry uses it.
  const std::vector<Case> cases = {
      {"no pages", Json::array(), Json::array()},
      {"no list", Json(), Json::array()},
      {"a page the document lacks", {0, 3}, Json::array()},
      {"an unknown file", {0, kOtherFile | 0}, Json::array()},
      {"a page the file lacks", {kOtherFile | 2}, otherFile()},
      {"a wrong password", {kOtherFile | 0}, otherFile("nope")},
      {"a missing file", {kOtherFile | 0}, Json::array({{{"url", _dir.path("gone.pdf")}, {"password", ""}}})},
      {"unused bits", {0 | (1 << 26)}, Json::array()},
      {"a file number on an own page", {0 | (1 << 16)}, Json::array()},
      {"a negative number", {0, -1}, Json::array()},
      {"too large a number", {int64_t{1} << 32}, Json::array()},
      {"a text", {"0"}, Json::array()},
      {"a file without its path", {0}, Json::array({{{"password", ""}}})},
  };
  // One connection serves all the cases, so a change left behind by a refused request would show
  // in the final order: {1, 0, 2} gives "Two", "One", "Three" only on an untouched document.
  auto client = open(_path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json reply = reorganize(*client, c.entries, c.uris);
    EXPECT_EQ(reply["_success"], false);
    EXPECT_FALSE(reply.value("_error", "").empty());
  }
  EXPECT_FALSE(client->hasEvent("/Document.OnDirtyChanged"));
  // The document still works: a valid arrangement after the refusals.
  ASSERT_EQ(reorganize(*client, {1, 0, 2})["_success"], true);
  const std::string saved = _dir.path("saved.pdf");
  ASSERT_EQ(client->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
  client->closeLikeHost();
  EXPECT_EQ(readBack(saved).texts, (std::vector<std::string>{"Two", "One", "Three"}));
}

// Internal links of the saved file's first page, as MuPDF reads them.
std::vector<std::string> linkTargetsOf(const std::string& path) {
  std::vector<std::string> targets;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  fz_register_document_handlers(ctx);
  fz_document* doc = nullptr;
  fz_page* page = nullptr;
  fz_link* links = nullptr;
  fz_try(ctx) {
    doc = fz_open_document(ctx, path.c_str());
    page = fz_load_page(ctx, doc, 0);
    links = fz_load_links(ctx, page);
    for (fz_link* link = links; link != nullptr; link = link->next) targets.emplace_back(link->uri ? link->uri : "");
  }
  fz_always(ctx) {
    fz_drop_link(ctx, links);
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
  }
  // A single entry that matches no page target, so an unreadable file makes the caller's count
  // fail.
  fz_catch(ctx) { targets = {"unreadable"}; }
  fz_drop_context(ctx);
  return targets;
}

TEST_F(PageOrderTest, LinksToARemovedPageLoseTheirTarget) {
  PageSpec first{500, 700, 0, "One"};
  // The last field counts pages from zero, so the two links lead to "Two" and "Three".
  first.links = {LinkSpec{10, 10, 100, 40, "", 1}, LinkSpec{10, 50, 100, 80, "", 2}};
  writePdf(_path, {first, PageSpec{600, 800, 0, "Two"}, PageSpec{700, 900, 0, "Three"}});
  auto client = open(_path);
  // "Two" goes; "Three" stays, now as the second page.
  ASSERT_EQ(reorganize(*client, {0, 2})["_success"], true);
  const std::string saved = _dir.path("saved.pdf");
  ASSERT_EQ(client->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
  client->closeLikeHost();
  std::vector<std::string> targets = linkTargetsOf(saved);
  int toSecond = 0;
  // Only the link to "Three" may keep its target, renumbered from page 3 to page 2; a leftover
  // "#page=3" would point past the end of the two-page file. Just the start is compared for the
  // second page, since a target may go on with a position.
  for (const std::string& target : targets) {
    EXPECT_EQ(target.find("#page=3"), std::string::npos) << target;
    if (target.rfind("#page=2", 0) == 0) ++toSecond;
  }
  EXPECT_EQ(toSecond, 1) << ::testing::PrintToString(targets);
}

// Every object of a saved file as MuPDF reads it: how many are pages, and the bytes of all streams.
struct FileObjects {
  // Set to -1 when the file cannot be read, which tells a failure from a file without pages.
  int pages = 0;
  std::string streams;
};
// Walks the cross-reference table instead of the page tree, so a page object that the tree no
// longer reaches is counted too. The streams are loaded decoded, so their text can be searched
// even where the file stores it compressed.
FileObjects objectsOf(const std::string& path) {
  FileObjects found;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  pdf_document* doc = nullptr;
  // fz_try is built on setjmp: without fz_var, the value doc gets inside the block could be lost
  // by the time fz_always drops it.
  fz_var(doc);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, path.c_str());
    // Object 0 heads the list of free objects and holds no data, and the table's length is one
    // past the highest number.
    for (int num = 1; num < pdf_xref_len(ctx, doc); ++num) {
      pdf_obj* obj = pdf_load_object(ctx, doc, num);
      if (pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Type)), PDF_NAME(Page))) ++found.pages;
      if (pdf_obj_num_is_stream(ctx, doc, num)) {
        fz_buffer* bytes = pdf_load_stream_number(ctx, doc, num);
        unsigned char* data = nullptr;
        const size_t size = fz_buffer_storage(ctx, bytes, &data);
        found.streams.append(reinterpret_cast<const char*>(data), size);
        fz_drop_buffer(ctx, bytes);
      }
      pdf_drop_obj(ctx, obj);
    }
  }
  fz_always(ctx) { pdf_drop_document(ctx, doc); }
  fz_catch(ctx) { found.pages = -1; }
  fz_drop_context(ctx);
  return found;
}

TEST_F(PageOrderTest, ARemovedPageLeavesNothingInTheSavedFile) {
  writePdf(_path, {PageSpec{500, 700, 0, "One"}, PageSpec{600, 800, 0, "Secret"}, PageSpec{700, 900, 0, "Three"}});
  // Proves that the search finds the text while the page is still there; otherwise the check for
  // its absence could pass on a search that finds nothing at all.
  ASSERT_NE(objectsOf(_path).streams.find("(Secret)"), std::string::npos);
  auto client = open(_path);
  ASSERT_EQ(reorganize(*client, {2, 0})["_success"], true);
  // Saved over the document's own path, where an update merely appended to the old file would keep
  // the removed page's bytes.
  ASSERT_EQ(client->request({{"_name", "/Document.Save"}, {"url", _path}})["_success"], true);
  // Saved again after a later change, the kept pages are still whole.
  ASSERT_EQ(reorganize(*client, {1, 0, kBlank})["_success"], true);
  // {1, 0, kBlank} was applied to "Three", "One", so this file should hold "One", "Three" and an
  // empty page.
  const std::string again = _dir.path("again.pdf");
  ASSERT_EQ(client->request({{"_name", "/Document.Save"}, {"url", again}})["_success"], true);
  client->closeLikeHost();
  const FileObjects saved = objectsOf(_path);
  EXPECT_EQ(saved.pages, 2);
  EXPECT_EQ(saved.streams.find("(Secret)"), std::string::npos);
  EXPECT_EQ(readBack(_path).texts, (std::vector<std::string>{"Three", "One"}));
  EXPECT_EQ(readBack(again).texts, (std::vector<std::string>{"One", "Three", ""}));
}

TEST_F(PageOrderTest, AnnotationsComeWithPagesOfAnotherFile) {
  const std::string annotated = _dir.path("annotated.pdf");
  writePdf(annotated, letterPages(1));
  addMuPdfAnnotations(annotated);
  std::vector<std::string> expected;
  for (const AnnotationReadBack& annotation : readAnnotations(annotated, 0)) {
    // Widgets are left out here but not from the copied list below, so a form field that came
    // along would make the comparison fail. Popups are left out of both lists.
    if (annotation.subtype != "Popup" && annotation.subtype != "Widget") expected.push_back(annotation.subtype);
  }
  // Keeps the comparison below from passing on two empty or nearly empty lists.
  ASSERT_GT(expected.size(), 3u);
  auto client = open(_path);
  ASSERT_EQ(reorganize(*client, {0, kOtherFile | 0}, Json::array({{{"url", annotated}, {"password", ""}}}))["_success"],
            true);
  const std::string saved = _dir.path("saved.pdf");
  ASSERT_EQ(client->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
  client->closeLikeHost();
  std::vector<std::string> copied;
  // Index 1 is the page drawn from the annotated file. Annotations other than links must bring
  // their appearance along, or they could look different in the new document.
  for (const AnnotationReadBack& annotation : readAnnotations(saved, 1)) {
    if (annotation.subtype != "Popup") copied.push_back(annotation.subtype);
    EXPECT_TRUE(annotation.subtype == "Link" || !annotation.appearance.empty()) << annotation.subtype;
  }
  EXPECT_EQ(copied, expected);
  EXPECT_EQ(readBack(saved).texts, (std::vector<std::string>{"One", "Page 1"}));
}

TEST_F(PageOrderTest, InformationEntriesAreSetSavedAndReadBack) {
  auto client = open(_path);
  const Json keys = {"Title", "Author", "Subject", "Keywords", "CreationDate"};
  Json first = client->request({{"_name", "/Document.GetMetaEntries"}, {"keys", keys}});
  ASSERT_EQ(first["_success"], true);
  // A key without a value is missing from the answer instead of being empty. That is why the
  // answers can be compared whole with the entries below, although Subject is asked for and not
  // set.
  EXPECT_FALSE(first["entries"].contains("Title"));

  // The title has characters outside Latin-1, so storing it one byte per character would lose
  // them.
  const Json entries = {{"Title", "Übersicht — 概要"}, {"Author", "A. Writer"}, {"Keywords", "one, two"},
                        {"CreationDate", "D:20240305140759+08'00'"}};
  EXPECT_EQ(client->request({{"_name", "/Document.SetMetaEntries"}, {"entries", entries}})["_success"], true);
  EXPECT_EQ(client->event("/Document.OnDirtyChanged")["dirty"], true);
  EXPECT_EQ(client->request({{"_name", "/Document.GetMetaEntries"}, {"keys", keys}})["entries"], entries);

  // Bad requests are answered as failures and change nothing.
  for (const Json& bad : {Json{{"Title", 3}}, Json{{"Colour", "red"}}, Json{{"Title", "x"}, {"Author", nullptr}},
                          Json::array({"Title"})}) {
    SCOPED_TRACE(bad.dump());
    // The third request pairs a valid Title with a null Author and must be refused as a whole; had
    // the Title been stored first, the reread at the end would show "x".
    EXPECT_EQ(client->request({{"_name", "/Document.SetMetaEntries"}, {"entries", bad}})["_success"], false);
  }
  // An emptied entry goes.
  EXPECT_EQ(client->request({{"_name", "/Document.SetMetaEntries"}, {"entries", {{"Keywords", ""}}}})["_success"],
            true);
  ASSERT_EQ(client->request({{"_name", "/Document.Save"}, {"url", _path}})["_success"], true);
  client->closeLikeHost();

  auto again = open(_path);
  Json reread = again->request({{"_name", "/Document.GetMetaEntries"}, {"keys", keys}})["entries"];
  Json expected = entries;
  expected.erase("Keywords");
  EXPECT_EQ(reread, expected);
  again->closeLikeHost();
}

TEST_F(PageOrderTest, InformationEntriesOfALockedFileStayReadableAfterSaving) {
  auto client = connect(0, documentParams(_other, "pw"));
  ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
  ASSERT_EQ(client->request({{"_name", "/Document.SetMetaEntries"}, {"entries", {{"Subject", "Secret plans"}}}})["_success"],
            true);
  ASSERT_EQ(client->request({{"_name", "/Document.Save"}, {"url", _other}})["_success"], true);
  client->closeLikeHost();
  auto again = connect(0, documentParams(_other, "pw"));
  ASSERT_EQ(again->event("/DidFinishLoading")["_success"], true);
  // Strings in a locked PDF are stored encrypted, so an entry that was saved unencrypted or
  // encrypted twice would come back garbled here.
  EXPECT_EQ(again->request({{"_name", "/Document.GetMetaEntries"}, {"keys", {"Subject"}}})["entries"]["Subject"],
            "Secret plans");
  again->closeLikeHost();
}

}  // namespace
}  // namespace orvane::testing
