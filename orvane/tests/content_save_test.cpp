// Edited text blocks written into their pages' content: after "/ShallowSave" and a save, the file
// reads the new text where the block is, in MuPDF and in mutool, the old glyphs are gone and the
// rest of the page draws as it did; undo, deletion and new blocks are written too.
#include "content_fixture.h"
#include "pdf_factory.h"

#include <algorithm>
#include <array>
#include <map>
#include <cstdio>
#include <cstdlib>

namespace orvane::testing {
namespace {

const std::string kStandardPage =
    "BT /F1 20 Tf 72 720 Td (Quarterly report) Tj ET\n"
    "BT /F1 12 Tf 14.4 TL 72 680 Td (The first paragraph has two lines) Tj T* (of text in Helvetica.) Tj ET\n"
    "BT /F1 12 Tf 72 600 Td (A second paragraph follows after a gap.) Tj ET\n"
    "0 0 1 rg 72 400 200 50 re f\n"
    "q 100 0 0 50 320 400 cm /Im1 Do Q\n";
const std::string kSubsetPage =
    "BT /F3 14 Tf 72 700 Td (Subset font words) Tj ET\n"
    "BT /F1 12 Tf 72 500 Td (Helvetica stays here.) Tj ET\n";
// Upright as the turned page shows it.
const std::string kRotatedPage =
    "BT /F1 16 Tf 0 1 -1 0 300 72 Tm (Turned page text) Tj ET\n"
    "BT /F1 12 Tf 0 1 -1 0 200 72 Tm (Another line below.) Tj ET\n";
const std::string kEmbeddedPage = "BT /F2 12 Tf 0 0 1 rg 72 700 Td (Embedded DejaVu text) Tj ET\n";

Json codesOf(const std::u16string& text) {
  Json codes = Json::array();
  for (char16_t c : text) codes.push_back(static_cast<int>(c));
  return codes;
}

std::u32string wide(const std::u16string& text) { return std::u32string(text.begin(), text.end()); }

// The page's text with its lines joined by spaces and runs of spaces made one: a block's text may
// wrap where the block's width says.
ReadPage flat(const ReadPage& page) {
  ReadPage out = page;
  out.text.clear();
  out.boxes.clear();
  for (size_t i = 0; i < page.text.size(); ++i) {
    const char32_t c = page.text[i] == U'\n' ? U' ' : page.text[i];
    if (c == U' ' && !out.text.empty() && out.text.back() == U' ') continue;
    out.text.push_back(c);
    out.boxes.push_back(page.text[i] == U'\n' ? Box{} : page.boxes[i]);
  }
  return out;
}

// The box around the first occurrence of `needle` in the page's text, or an empty rect.
Box unite(Box a, Box b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Box boxOf(const ReadPage& page, const std::u32string& needle) {
  const size_t at = page.text.find(needle);
  if (at == std::u32string::npos) return {};
  Box box;
  for (size_t i = at; i < at + needle.size(); ++i) box = unite(box, page.boxes[i]);
  return box;
}

// Pixels that differ between two renderings outside `keep` (points at 72 dpi).
int differencesOutside(const ReadPage& a, const ReadPage& b, Box keep) {
  if (a.width != b.width || a.height != b.height) return -1;
  int count = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (x >= keep.x0 && x < keep.x1 && y >= keep.y0 && y < keep.y1) continue;
      const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
      if (std::abs(a.rgb[i] - b.rgb[i]) + std::abs(a.rgb[i + 1] - b.rgb[i + 1]) + std::abs(a.rgb[i + 2] - b.rgb[i + 2]) > 24) {
        ++count;
      }
    }
  }
  return count;
}

class ContentSaveTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    _original = _dir.path("original.pdf");
    writeContentPdf(_original, {kStandardPage, kSubsetPage, kRotatedPage, kEmbeddedPage}, {0, 0, 90, 0});
    openContent(_original);
  }

  std::u16string textOf(int page, int64_t id) {
    const Json chars = paragraph("/LoadData", page, id)["data"]["para"]["delta"]["chars"]["codes"];
    std::u16string text;
    for (const Json& c : chars) text.push_back(static_cast<char16_t>(c.get<int>()));
    return text;
  }
  int64_t blockStarting(int page, const std::u16string& prefix) {
    const Json items = content("/Load", page)["data"];
    for (const Json& item : items) {
      if (textOf(page, item["id"]).rfind(prefix, 0) == 0) return item["id"];
    }
    ADD_FAILURE() << "no such block on page " << page;
    return 0;
  }
  // The block's rect in points of the page as MuPDF shows it (72 dpi pixels).
  static Box pointsOf(const Json& rect) {
    return {static_cast<float>((rect[0].get<double>() - 5) / kUnits), static_cast<float>((rect[1].get<double>() - 3) / kUnits),
            static_cast<float>((rect[2].get<double>() - 5) / kUnits), static_cast<float>((rect[3].get<double>() - 3) / kUnits)};
  }
  std::string _original;
};

TEST_F(ContentSaveTest, EditedTextIsWrittenWhereTheBlockIs) {
  struct Case {
    const char* what;
    int page;
    std::u16string block, oldText;
    Json command;
    std::u16string newText;
  };
  const Case cases[] = {
      {"standard face", 0, u"A second", u"follows after",
       {{"name", "REPLACE"}, {"start", 2}, {"codes", codesOf(u"third paragraph, rewritten.")}}, u"A third paragraph, rewritten."},
      {"subset lacking the typed glyphs", 1, u"Subset", u"",
       {{"name", "INSERT"}, {"start", 17}, {"codes", codesOf(u" Quiz")}}, u"Subset font words Quiz"},
      {"turned page", 2, u"Turned", u"Turned page",
       {{"name", "REPLACE"}, {"start", 0}, {"codes", codesOf(u"Upright words")}, {"end", 6}}, u"Upright words page text"},
      {"Greek in a standard face", 0, u"Quarterly", u"Quarterly",
       {{"name", "REPLACE"}, {"start", 0}, {"codes", codesOf(u"\u03a9mega")}, {"end", 9}}, u"\u03a9mega report"},
      {"embedded face", 3, u"Embedded", u"Embedded DejaVu",
       {{"name", "INSERT"}, {"start", 9}, {"codes", codesOf(u"\u00e9\u00e8 ")}}, u"Embedded \u00e9\u00e8 DejaVu text"},
  };
  // Each page as it was before the case: the cases on one page follow each other.
  std::map<int, std::string> previous;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t id = blockStarting(c.page, c.block);
    Json reply = edit(c.page, id, c.command);
    ASSERT_EQ(reply["_success"], true) << reply.dump();
    ASSERT_EQ(textOf(c.page, id), c.newText);
    const Json rect = reply["data"]["props"]["rect"];
    const Json written = content("/ShallowSave", c.page);
    ASSERT_EQ(written["_success"], true) << written.dump();
    const std::string path = save();

    const std::string last = previous.count(c.page) != 0 ? previous[c.page] : _original;
    previous[c.page] = path;
    const ReadPage before = flat(readPage(last, c.page)), after = flat(readPage(path, c.page));
    // The old glyphs are gone: the old text is not found, and the new text only once.
    if (!c.oldText.empty()) {
      EXPECT_EQ(after.text.find(wide(c.oldText)), std::u32string::npos);
    }
    const size_t at = after.text.find(wide(c.newText));
    EXPECT_TRUE(at == std::u32string::npos || after.text.find(wide(c.newText), at + 1) == std::u32string::npos);
    const Box found = boxOf(after, wide(c.newText));
    ASSERT_FALSE(found.empty()) << "the saved page reads: " << std::string(after.text.begin(), after.text.end());
    // Where the block is, as the page is shown (turned pages too).
    const Box block = pointsOf(rect);
    EXPECT_NEAR(found.x0, block.x0, 2);
    EXPECT_NEAR(found.y0, block.y0, 4);
    EXPECT_LE(found.x1, block.x1 + 6);  // a space may hang past the block's width
    EXPECT_LE(found.y1, block.y1 + 4);
    // The rest of the page draws as it did.
    Box around = unite(block, boxOf(before, wide(c.oldText)));
    around = {around.x0 - 3, around.y0 - 3, around.x1 + 3, around.y1 + 3};
    EXPECT_EQ(differencesOutside(before, after, around), 0);
    // Another reader finds the text too.
    std::string expected;
    for (char16_t ch : c.newText) {
      if (ch < 0x80) expected.push_back(static_cast<char>(ch));
      else break;
    }
    std::string extracted;
    for (char ch : mutoolText(path, c.page)) {
      if (ch == '\n') ch = ' ';
      if (ch != ' ' || extracted.empty() || extracted.back() != ' ') extracted.push_back(ch);
    }
    EXPECT_NE(extracted.find(expected), std::string::npos) << extracted;
  }
}

TEST_F(ContentSaveTest, UndoDeletionAndNewBlocksAreWrittenToo) {
  const int64_t id = blockStarting(0, u"A second");
  ASSERT_EQ(edit(0, id, {{"name", "DELETE"}, {"start", 0}, {"end", 9}})["_success"], true);
  ASSERT_EQ(content("/ShallowSave", 0)["_success"], true);
  EXPECT_NE(readPage(save(), 0).text.find(U"paragraph follows"), std::u32string::npos);

  // Undone after it was written, the old text is drawn again and written again.
  ASSERT_EQ(paragraph("/Undo", 0, id)["_success"], true);
  ASSERT_EQ(content("/ShallowSave", 0)["_success"], true);
  ReadPage page = readPage(save(), 0);
  EXPECT_NE(page.text.find(U"A second paragraph follows after a gap."), std::u32string::npos);

  // A deleted block leaves the page; undeleted, it comes back.
  const int64_t heading = blockStarting(0, u"Quarterly");
  ASSERT_EQ(content("/Delete", 0, {{"id", heading}})["_success"], true);
  ASSERT_EQ(content("/ShallowSave", 0)["_success"], true);
  EXPECT_EQ(readPage(save(), 0).text.find(U"Quarterly"), std::u32string::npos);
  ASSERT_EQ(content("/Undelete", 0, {{"id", heading}})["_success"], true);
  ASSERT_EQ(content("/ShallowSave", 0)["_success"], true);
  EXPECT_NE(readPage(save(), 0).text.find(U"Quarterly report"), std::u32string::npos);

  // A new block, saved without "/ShallowSave": the save writes it anyway.
  const Json inserted = content("/Insert", 0, {{"props", {{"type", "Text"}, {"rect", {100, 200, 500, 220}},
                                                          {"codes", codesOf(u"Brand new words")}}}});
  ASSERT_EQ(inserted["_success"], true) << inserted.dump();
  page = readPage(save(), 0);
  const Box found = boxOf(page, U"Brand new words");
  ASSERT_FALSE(found.empty());
  EXPECT_NEAR(found.x0, (100 - 5) / kUnits, 2);
}

TEST_F(ContentSaveTest, AHalfClearColourIsWrittenWithItsAlpha) {
  const int64_t id = blockStarting(1, u"Helvetica");
  const Json reply = edit(1, id, {{"name", "UPDATE"}, {"start", 0}, {"end", -1}, {"fontSize", 40}, {"fillColor", 0x80ff0000u}});
  ASSERT_EQ(reply["_success"], true) << reply.dump();
  ASSERT_EQ(content("/ShallowSave", 1)["_success"], true);
  const ReadPage page = readPage(save(), 1);
  const Box block = pointsOf(reply["data"]["props"]["rect"]);
  int opaque = 0, blended = 0;
  for (int y = static_cast<int>(block.y0); y < static_cast<int>(block.y1); ++y) {
    for (int x = static_cast<int>(block.x0); x < static_cast<int>(block.x1); ++x) {
      const uint32_t p = page.pixel(x, y);
      const int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xff);
      if (r > 200 && g < 60) ++opaque;
      if (r > 200 && g > 100 && g < 160) ++blended;
    }
  }
  EXPECT_EQ(opaque, 0);
  EXPECT_GT(blended, 50);
}

TEST_F(ContentSaveTest, AShallowSaveMarksThePageCleanAndTheFrameStays) {
  // Nothing edited: nothing to write, and the page stays as it was.
  ASSERT_EQ(content("/ShallowSave", 0)["_success"], true);
  EXPECT_FALSE(_client->hasEvent("/Document.OnDirtyChanged"));
  Json unknown = _client->request({{"_name", "/ShallowSave"}, {"_handler", "CONTENT"}, {"pageId", 999}});
  EXPECT_EQ(unknown["_success"], false);
  EXPECT_TRUE(unknown["_error"].is_string());

  const int64_t id = blockStarting(0, u"A second");
  ASSERT_EQ(edit(0, id, {{"name", "INSERT"}, {"start", 0}, {"codes", codesOf(u"Now ")}})["_success"], true);
  EXPECT_EQ(_client->event("/Document.OnPageContentShallowDirty")["pageIndex"], 0);
  ASSERT_EQ(content("/ShallowSave", 0)["_success"], true);
  // A later change marks the page again.
  ASSERT_EQ(edit(0, id, {{"name", "INSERT"}, {"start", 0}, {"codes", codesOf(u"So ")}})["_success"], true);
  EXPECT_EQ(_client->event("/Document.OnPageContentShallowDirty")["pageIndex"], 0);
  EXPECT_EQ(textOf(0, id), u"So Now A second paragraph follows after a gap.");
}

}  // namespace
}  // namespace orvane::testing
