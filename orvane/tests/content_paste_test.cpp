// Pasting a text block by reference: within its document, from another open document (which may
// close afterwards), and stale references that are refused.
#include "engine_harness.h"
#include "pdf_factory.h"

#include <algorithm>

namespace orvane::testing {
namespace {

// Builds three small PDFs, opens them through harness clients and pastes text blocks by sending
// ids instead of text. A test finds a block's id by loading a page's blocks and comparing their
// text, wraps it with document and page ids in a reference, and sends that to the receiving
// document's client. It then loads the receiving page again and compares text, styles, lines and
// rects with the original. Two tests also close documents midway, so the order of opening,
// reading, pasting and closing decides what they check.
const std::string kParagraphs =
    "BT /F1 12 Tf 14.4 TL 72 680 Td (The first paragraph has three lines of text) Tj T* "
    "(written in Helvetica at twelve points and) Tj T* (it ends here.) Tj ET\n"
    "BT /F1 12 Tf 72 600 Td (A second paragraph follows after a gap.) Tj ET\n";
const std::string kEmbedded = "BT /F2 12 Tf 14.4 TL 0 0 1 rg 72 700 Td (Embedded text in DejaVu Sans, two) Tj T* (lines long.) Tj ET\n";

// The length counts the data alone, not the line feed put before "endstream". The 16 bytes of "600
// 0 0 0 0 0 d1" give "/Length 16".
std::string stream(const std::string& dict, const std::string& bytes) {
  return "<< " + dict + " /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
}

// One page whose text "ABBA BAA" is set in a Type 3 font of two filled boxes.
std::string type3Pdf() {
  std::string widths;
  // One entry for each code from /FirstChar 32 to /LastChar 66, so 35 in all. The space, A and B
  // get 600 and the 32 codes between get 0; a skipped code would shift the widths after it.
  for (int c = 32; c <= 66; ++c) widths += c == 32 || c >= 65 ? "600 " : "0 ";
  // References such as "5 0 R" count the entries of this list from one, so an object put in the
  // middle would shift the ones after it. At 24 points a width of 600 is 600 * 0.001 * 24 = 14.4
  // points.
  return handWrittenPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /T3 5 0 R >> >> /Contents 4 0 R >>",
      stream("", "BT /T3 24 Tf 72 700 Td (ABBA BAA) Tj ET"),
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /A 6 0 R /B 7 0 R /space 8 0 R >> /Encoding << /Type /Encoding /Differences [32 /space 65 /A /B] >> "
      "/FirstChar 32 /LastChar 66 /Widths [" + widths + "] /Resources << >> >>",
      stream("", "600 0 0 0 500 700 d1 0 0 500 700 re f"),
      stream("", "600 0 0 0 500 700 d1 0 0 500 350 re f"),
      stream("", "600 0 0 0 0 0 d1"),
  });
}

// Casts each code to one byte, which keeps the character only for ASCII text such as these pages
// hold.
std::string narrow(const Json& codes) {
  std::string text;
  for (const Json& code : codes) text.push_back(static_cast<char>(code.get<int>()));
  return text;
}

struct Opened {
  std::unique_ptr<Client> client;
  int64_t documentId = 0;
  std::vector<int64_t> pageIds;
};

class ContentPasteTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ORVANE_SetTesting(1);
    writeContentPdf(_dir.path("source.pdf"), {kParagraphs, kEmbedded});
    // Two blank pages: a block found in the target was put there by a paste, and the refusal test
    // can expect an empty list.
    writeContentPdf(_dir.path("target.pdf"), {"", ""});
    writeFile(_dir.path("type3.pdf"), type3Pdf());
  }

  Opened open(const std::string& name) {
    Opened opened;
    opened.client = connect(0, documentParams(_dir.path(name)));
    const Json dimensions = opened.client->event("documentDimensions");
    EXPECT_EQ(opened.client->event("/DidFinishLoading")["_success"], true);
    opened.documentId = dimensions["documentId"];
    // Kept in the order of the message, so tests name pages by index and never assume what the ids
    // are.
    for (const Json& page : dimensions["pageDimensions"]) opened.pageIds.push_back(page["id"]);
    return opened;
  }

  // The payload is a copy, so the three keys set here never reach the caller's object. A page
  // index out of range throws in at().
  static Json content(Opened& doc, const std::string& name, int page, Json payload = Json::object()) {
    payload["_name"] = name;
    payload["_handler"] = "CONTENT";
    payload["pageId"] = doc.pageIds.at(static_cast<size_t>(page));
    return doc.client->request(payload);
  }
  static Json blocks(Opened& doc, int page) { return content(doc, "/Load", page)["data"]; }
  // The block's paragraph as "/LoadData" gives it: its characters and lines.
  static Json paragraphOf(Opened& doc, int page, int64_t id) {
    return content(doc, "/LoadData", page, {{"id", id}})["data"]["para"]["delta"];
  }
  // Loads the paragraphs one by one and stops at the first match. rfind with position 0 compares
  // at the start alone, so a prefix found later in the text does not count. After a failure it
  // returns 0, which is no block's id in these tests.
  static int64_t blockStarting(Opened& doc, int page, const std::string& prefix) {
    for (const Json& item : blocks(doc, page)) {
      if (narrow(paragraphOf(doc, page, item["id"])["chars"]["codes"]).rfind(prefix, 0) == 0) return item["id"];
    }
    ADD_FAILURE() << "no block starts with " << prefix;
    return 0;
  }
  // The request goes to the receiving document's client, also when the block is in another
  // document. The reference is passed on as given, so it may be stale or null.
  static Json paste(Opened& into, int page, const Json& topLeft, const Json& reference) {
    return into.client->request({{"_name", "/Paste"}, {"_handler", "PASTE"}, {"domain", "CONTENT"},
                                 {"pageId", into.pageIds.at(static_cast<size_t>(page))}, {"topLeft", topLeft},
                                 {"data", reference}});
  }
  static Json reference(const Opened& from, int page, int64_t id) {
    return {{"documentId", from.documentId}, {"pageId", from.pageIds.at(static_cast<size_t>(page))}, {"id", id},
            {"domain", "CONTENT"}};
  }

  // Pixels of page 0 with a dark colour channel, of a fresh frame inside a rect in page units.
  int inkIn(Opened& doc, const Json& rect) {
    // With zoom and pixel ratio 1 the code below can add page units to pixel positions without
    // scaling.
    doc.client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1}, {"pixelRatio", 1}, {"width", 900},
                      {"height", 1100}, {"x", 0}, {"y", 0}});
    FramePtr frame = doc.client->currentFrame();
    const Json metrics = Json::parse(OrvaneFrame_GetMetrics(frame.get()));
    Json page;
    for (const Json& m : doc.client->messages()) {
      if (m.value("_name", "") == "documentDimensions") page = m["pageDimensions"][0];
    }
    // The page's place less the frame's origin gives the page's corner in the frame. With a page
    // at 20, a frame at 0 and a rect starting at 100, the first column is 120.
    const int x0 = static_cast<int>(page["x"].get<double>() - metrics["x"].get<double>() + rect[0].get<double>());
    const int y0 = static_cast<int>(page["y"].get<double>() - metrics["y"].get<double>() + rect[1].get<double>());
    const int width = static_cast<int>(rect[2].get<double>() - rect[0].get<double>());
    const int height = static_cast<int>(rect[3].get<double>() - rect[1].get<double>());
    int ink = 0;
    for (int y = y0; y < y0 + height; ++y) {
      for (int x = x0; x < x0 + width; ++x) {
        const uint32_t pixel = pixelAt(frame.get(), x, y);
        // The darkest of the three colour channels decides, so pure blue text counts as ink
        // although one channel is full, while white, with all three at 0xff, does not.
        ink += std::min({pixel & 0xff, (pixel >> 8) & 0xff, (pixel >> 16) & 0xff}) < 0x80 ? 1 : 0;
      }
    }
    return ink;
  }

  TempDir _dir;
};

TEST_F(ContentPasteTest, ABlockPastedInItsDocumentIsANewBlockAtThePoint) {
  Opened doc = open("source.pdf");
  const int64_t id = blockStarting(doc, 0, "The first");
  const Json original = paragraphOf(doc, 0, id);
  const Json originalRect = content(doc, "/Load", 0, {{"id", id}})["data"][0]["rect"];
  ASSERT_EQ(original["lines"].size(), 3u);

  struct Case {
    const char* name;
    int page;
    Json topLeft;
  };
  // The second case runs on the document the first has already changed, so the block count is
  // taken anew before each paste.
  for (const Case& c : {Case{"onto another page", 1, {100.0, 400.0}}, Case{"onto its own page", 0, {60.0, 900.0}}}) {
    SCOPED_TRACE(c.name);
    const size_t before = blocks(doc, c.page).size();
    const Json reply = paste(doc, c.page, c.topLeft, reference(doc, 0, id));
    ASSERT_EQ(reply["_success"], true) << reply.dump();
    const int64_t pasted = reply["id"];
    EXPECT_GT(pasted, 0);
    EXPECT_NE(pasted, id);
    EXPECT_EQ(blocks(doc, c.page).size(), before + 1);
    EXPECT_EQ(doc.client->event("/Document.OnPageContentShallowDirty")["pageIndex"], c.page);

    const Json rect = content(doc, "/Load", c.page, {{"id", pasted}})["data"][0]["rect"];
    EXPECT_EQ(rect[0], c.topLeft[0]);
    EXPECT_EQ(rect[1], c.topLeft[1]);
    // The sizes are differences of coordinates at two places, which may round differently in the
    // last bits, so they are not compared for exact equality.
    EXPECT_DOUBLE_EQ(rect[2].get<double>() - rect[0].get<double>(), originalRect[2].get<double>() - originalRect[0].get<double>());
    EXPECT_DOUBLE_EQ(rect[3].get<double>() - rect[1].get<double>(), originalRect[3].get<double>() - originalRect[1].get<double>());
    const Json copy = paragraphOf(doc, c.page, pasted);
    EXPECT_EQ(narrow(copy["chars"]["codes"]), narrow(original["chars"]["codes"]));
    // Style indices can be compared directly because both blocks are in one document. Between
    // documents the styles have to be loaded and compared by their fields.
    EXPECT_EQ(copy["chars"]["styles"], original["chars"]["styles"]);
    // As wide as the original, it breaks where the page did.
    ASSERT_EQ(copy["lines"].size(), original["lines"].size());
    for (size_t l = 0; l < copy["lines"].size(); ++l) EXPECT_EQ(copy["lines"][l]["end"], original["lines"][l]["end"]) << l;
  }
  EXPECT_EQ(doc.client->event("/Document.OnDirtyChanged")["dirty"], true);
  // The original stays as it was.
  EXPECT_EQ(content(doc, "/Load", 0, {{"id", id}})["data"][0]["rect"], originalRect);
  EXPECT_EQ(paragraphOf(doc, 0, id)["chars"], original["chars"]);
}

TEST_F(ContentPasteTest, ABlockFromAnotherDocumentKeepsItsLookAfterThatDocumentCloses) {
  Opened source = open("source.pdf");
  Opened fancy = open("type3.pdf");
  Opened target = open("target.pdf");
  struct Case {
    const char* name;
    Opened* from;
    int page;
    std::string prefix;
    Json topLeft;
    // The face of the first character in the target; a Type 3 font is drawn by its own document,
    // so a standard face stands in for it.
    std::string face;
    double size;
    uint32_t color;
  };
  // Colours carry alpha in the top byte, then red, green and blue: "0 0 1 rg" reads as 0xff0000ff,
  // and text without a colour operator as opaque black.
  const std::vector<Case> cases = {
      {"an embedded face", &source, 1, "Embedded", {100.0, 100.0}, "DejaVuSans", 12, 0xff0000ffu},
      {"a standard face", &source, 0, "A second", {100.0, 300.0}, "Helvetica", 12, 0xff000000u},
      {"a Type 3 font", &fancy, 0, "ABBA", {100.0, 500.0}, "Helvetica", 24, 0xff000000u},
  };
  std::vector<Json> rects;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = blockStarting(*c.from, c.page, c.prefix);
    const Json original = paragraphOf(*c.from, c.page, id);
    const Json reply = paste(target, 0, c.topLeft, reference(*c.from, c.page, id));
    ASSERT_EQ(reply["_success"], true) << reply.dump();
    const Json copy = paragraphOf(target, 0, reply["id"]);
    EXPECT_EQ(narrow(copy["chars"]["codes"]), narrow(original["chars"]["codes"]));
    // The index belongs to the target, so it is looked up through the target's client and not the
    // source's.
    const Json style = target.client->request(
        {{"_name", "/Style.Load"}, {"_handler", "STYLE"}, {"styleIndex", copy["chars"]["styles"][0]}})["style"];
    EXPECT_EQ(style["faceName"], c.face);
    EXPECT_EQ(style["fontSize"], c.size);
    EXPECT_EQ(style["fillColor"], c.color);
    // Pushed in case order, so rects[k] belongs to cases[k]. A failed assertion leaves the test
    // before the two can get out of step.
    rects.push_back(content(target, "/Load", 0, {{"id", reply["id"]}})["data"][0]["rect"]);
  }
  // Closed before the first frame of the target is asked for, so the ink counted below cannot come
  // from a source that is still open.
  source.client->closeLikeHost();
  fancy.client->closeLikeHost();
  // Drawn with the fonts it took along.
  for (size_t k = 0; k < cases.size(); ++k) EXPECT_GT(inkIn(target, rects[k]), 50) << cases[k].name;
  target.client->closeLikeHost();
}

TEST_F(ContentPasteTest, StaleReferencesAreRefusedAndAddNothing) {
  Opened source = open("source.pdf");
  Opened target = open("target.pdf");
  const int64_t id = blockStarting(source, 0, "The first");
  // Looked up before the deletion, since a deleted block is no longer listed and its id could not
  // be found afterwards.
  const int64_t gone = blockStarting(source, 0, "A second");
  ASSERT_EQ(content(source, "/Delete", 0, {{"id", gone}})["_success"], true);
  int64_t closedId = 0;
  {
    Opened closed = open("source.pdf");
    closedId = closed.documentId;
    // The page is read before the document closes, so the refusal does not come from blocks that
    // were never loaded.
    blocks(closed, 0);
    closed.client->closeLikeHost();
  }
  const Json good = reference(source, 0, id);
  // Changes one key in a copy of the good reference, so each case built with it is wrong in a
  // single respect.
  auto with = [&](const char* key, Json value) {
    Json changed = good;
    changed[key] = std::move(value);
    return changed;
  };
  struct Case {
    const char* name;
    Json reference;
    Json topLeft = {100.0, 100.0};
  };
  const std::vector<Case> cases = {
      {"a document that is not open", with("documentId", 987654)},
      {"a document that closed", with("documentId", closedId)},
      {"a block that is not there", with("id", 987654)},
      {"a deleted block", with("id", gone)},
      {"a page the document lacks", with("pageId", 987654)},
      // Page 1's blocks were never read, so it has none by that id.
      {"a block of another page", with("pageId", source.pageIds[1])},
      {"an annotation reference", with("domain", "ANNOTATION")},
      {"no id", with("id", nullptr)},
      {"no reference", Json()},
      {"a point far off the page", good, {1e9, 0.0}},
      {"no point", good, Json()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json reply = paste(target, 0, c.topLeft, c.reference);
    EXPECT_EQ(reply["_success"], false);
    // A reply without "_error" reads as an empty string here and fails too: a refusal has to give
    // its reason.
    EXPECT_FALSE(reply.value("_error", "").empty());
  }
  EXPECT_TRUE(blocks(target, 0).empty());
  EXPECT_FALSE(target.client->hasEvent("/Document.OnDirtyChanged"));
  // The good reference still pastes.
  EXPECT_EQ(paste(target, 0, {100.0, 100.0}, good)["_success"], true);
  target.client->closeLikeHost();
  source.client->closeLikeHost();
}

}  // namespace
}  // namespace orvane::testing
