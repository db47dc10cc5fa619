// Editable text blocks: a page's text cut into paragraphs, their glyphs, lines and word
// boundaries, the edit commands with their replies, undo and redo, resizing, new blocks, the
// frames that show the edits, and bad requests that leave the page as it was.
#include "content_blocks.h"
#include "content_fixture.h"
#include "pdf_factory.h"
#include "renderer.h"

#include <cmath>
#include <cstdlib>

namespace orvane::testing {
namespace {

// Sends the text-block requests of an editor to a three-page PDF and checks the replies, the
// events and the drawn frames. Most tests find a block by its first words, load it into a mirror,
// send edits and apply the returned deltas, so a wrong offset shows up as wrong text. Edits and
// undo steps pile up on a block within a test, which makes the order of the cases part of what
// they expect. A derived fixture counts dark pixels in frames, and the last test checks the glyph
// lookup without a document.
const std::string kTextStandardPage =
    "BT /F1 20 Tf 72 720 Td (Quarterly report) Tj ET\n"
    "BT /F1 12 Tf 14.4 TL 72 680 Td (The first paragraph has three lines of text) Tj T* "
    "(written in Helvetica at twelve points and) Tj T* (it ends here.) Tj ET\n"
    "BT /F1 12 Tf 14.4 TL 72 600 Td (A second paragraph follows after a gap.) Tj ET\n";
const std::string kTextEmbeddedPage =
    "BT /F2 12 Tf 14.4 TL 0 0 1 rg 72 700 Td (Embedded text in DejaVu Sans, two) Tj T* (lines long.) Tj ET\n";
// The columns share their baselines, 700 points and then 13 less for each line, so joining text by
// height alone would run left and right lines together.
const std::string kColumnsPage =
    "BT /F1 11 Tf 13 TL 54 700 Td (Left column first line) Tj T* (left column second line) Tj T* (left end.) Tj ET\n"
    "BT /F1 11 Tf 13 TL 330 700 Td (Right column first line) Tj T* (right column second line) Tj T* (right end.) Tj ET\n";

[[maybe_unused]] Json textCodesOf(const std::u16string& text) {
  Json codes = Json::array();
  for (char16_t c : text) codes.push_back(static_cast<int>(c));
  return codes;
}

// Keeps the low byte of each unit, so it suits the ASCII texts compared here and not the Greek or
// accented ones.
std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class ContentTextTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    const std::string path = _dir.path("content.pdf");
    // Tests name the pages by their index in this list: 0 has the heading and two paragraphs, 1
    // the embedded face, 2 the two columns.
    writeContentPdf(path, {kTextStandardPage, kTextEmbeddedPage, kColumnsPage});
    openContent(path);
  }

  Json blocks(int page) { return content("/Load", page)["data"]; }

  // The block's text as the module's mirror would hold it after applying the replies.
  struct Mirror {
    // Text, styles and advances run in parallel with one entry per UTF-16 unit, so what is erased
    // or inserted in one has to be done in the others at the same offsets.
    std::u16string text;
    std::vector<int> styles;
    std::vector<double> advances;
    Json lines, boundaries, rect;
    // Deletes first and then inserts, as insertStart counts in the text that is left after the
    // deletion. Replacing "second" by "third" in "My second paragraph" comes as delete 3 to 9 and
    // insert at 3: six units go and five come in.
    void apply(const Json& data) {
      rect = data["props"]["rect"];
      const Json& delta = data["para"]["delta"];
      // A full delta replaces what the mirror held, so its delete range is not looked at.
      if (delta.value("type", "") == "FULL") {
        text.clear();
        styles.clear();
        advances.clear();
      } else {
        const int s = delta["deleteStart"], e = delta["deleteEnd"];
        // The range is half open. The string wants a count here, while the two vectors below take
        // the end itself.
        text.erase(s, e - s);
        styles.erase(styles.begin() + s, styles.begin() + e);
        advances.erase(advances.begin() + s, advances.begin() + e);
      }
      const int at = delta["insertStart"];
      const Json& chars = delta["chars"];
      // Adding i to the position keeps the new characters in order: three codes inserted at 4 land
      // at 4, 5 and 6.
      for (size_t i = 0; i < chars["codes"].size(); ++i) {
        text.insert(text.begin() + at + i, static_cast<char16_t>(chars["codes"][i].get<int>()));
        styles.insert(styles.begin() + at + i, chars["styles"][i].get<int>());
        advances.insert(advances.begin() + at + i, chars["advances"][i].get<double>());
      }
      // Lines and boundaries are not patched like the characters: each reply brings them whole,
      // with offsets into the text after the edit.
      lines = delta["lines"];
      boundaries = delta["wordBoundaries"];
    }
  };
  Mirror load(int page, int64_t id) {
    Mirror mirror;
    Json reply = paragraph("/LoadData", page, id);
    EXPECT_EQ(reply["_success"], true) << reply.dump();
    mirror.apply(reply["data"]);
    return mirror;
  }
  // Every line's text, without the breaks and spaces it ends with.
  static std::vector<std::string> lineTexts(const Mirror& m) {
    std::vector<std::string> out;
    for (const Json& line : m.lines) {
      // A line's end is one past its last character, so the difference is the count that substr
      // needs.
      std::string text = narrow(m.text.substr(line["start"].get<int>(), line["end"].get<int>() - line["start"].get<int>()));
      while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
      out.push_back(text);
    }
    // Spaces at the start of a line stay, which is why a line broken before a space is expected as
    // " end.!".
    return out;
  }
  // The block whose text starts with `prefix`.
  int64_t blockStarting(int page, const std::string& prefix) {
    // Asks for each block's paragraph in turn until one matches, because the page's list is not
    // relied on for the text. The first match in page order wins.
    for (const Json& item : blocks(page)) {
      Mirror m = load(page, item["id"].get<int64_t>());
      if (narrow(m.text).rfind(prefix, 0) == 0) return item["id"].get<int64_t>();
    }
    ADD_FAILURE() << "no block starts with " << prefix;
    return 0;
  }

};

TEST_F(ContentTextTest, APageIsCutIntoItsParagraphsAndColumns) {
  struct Case {
    int page;
    std::vector<std::vector<std::string>> lines;  // per block, its lines
    std::string face;
    uint32_t color;
  };
  const Case cases[] = {
      {0,
       {{"Quarterly report"},
        {"The first paragraph has three lines of text", "written in Helvetica at twelve points and", "it ends here."},
        {"A second paragraph follows after a gap."}},
       "Helvetica",
       0xff000000u},
      {1, {{"Embedded text in DejaVu Sans, two", "lines long."}}, "DejaVuSans", 0xff0000ffu},
      {2,
       {{"Left column first line", "left column second line", "left end."},
        {"Right column first line", "right column second line", "right end."}},
       "Helvetica",
       0xff000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Json items = blocks(c.page);
    // Stops the test on a wrong count, since the loop below uses the same index in the expected
    // lines.
    ASSERT_EQ(items.size(), c.lines.size());
    for (size_t b = 0; b < items.size(); ++b) {
      const Json& item = items[b];
      EXPECT_GT(item["id"].get<int64_t>(), 0);
      EXPECT_EQ(item["type"], "Text");
      EXPECT_EQ(item["textMetrics"]["face"], c.face);
      EXPECT_EQ(item["color"].get<uint32_t>(), c.color);
      Mirror m = load(c.page, item["id"]);
      EXPECT_EQ(lineTexts(m), c.lines[b]);
      // The list of blocks and the loaded paragraph have to agree on where the block is.
      EXPECT_EQ(m.rect, item["rect"]);
      // Every glyph has its advance, the lines cover the text and the words are bounded.
      ASSERT_EQ(m.advances.size(), m.text.size());
      EXPECT_EQ(m.lines.back()["end"].get<size_t>(), m.text.size());
      EXPECT_EQ(m.boundaries.front(), 0);
      EXPECT_EQ(m.boundaries.back().get<size_t>(), m.text.size());
      double width = 0;
      const Json& first = m.lines[0];
      for (int i = first["start"]; i < first["end"]; ++i) width += m.advances[i];
      // A single line has to fill the block's width to within 2 units. With more lines the block
      // is as wide as its widest one, so the first may differ by up to 62.
      EXPECT_NEAR(width, m.rect[2].get<double>() - m.rect[0].get<double>(), 2.0 + (m.lines.size() > 1 ? 60 : 0));
    }
  }
  // The heading of the first page: 72 points in, its baseline 72 points below the top.
  Json heading = blocks(0)[0];
  EXPECT_NEAR(heading["rect"][0].get<double>(), 5 + 72 * kUnits, 0.01);
  Mirror m = load(0, heading["id"]);
  // Top plus ascent gives the baseline of the first line, which is what the page's Td operator
  // places.
  EXPECT_NEAR(heading["rect"][1].get<double>() + m.lines[0]["ascent"].get<double>(), 3 + 72 * kUnits, 0.5);
  // Word boundaries come from the text: "Quarterly report" has its words and the space between.
  EXPECT_EQ(m.boundaries, Json::array({0, 9, 10, 16}));
}

TEST_F(ContentTextTest, EditCommandsGiveTheirDeltas) {
  const int64_t id = blockStarting(0, "A second");
  Mirror m = load(0, id);
  struct Case {
    Json command;
    std::string text;
    int deleteStart, deleteEnd, inserted;
  };
  // Each case edits the text the one before it left. The 39 characters go to 37, 40 and 39, then
  // to 13 once the tail from 9 is replaced. So an insert at 100 lands at 13, and the delete from
  // -5 to 3 takes 0 to 3. A delete whose end comes before its start removes nothing and still
  // succeeds.
  const Case cases[] = {
      {{{"name", "DELETE"}, {"start", 0}, {"end", 2}}, "second paragraph follows after a gap.", 0, 2, 0},
      {{{"name", "INSERT"}, {"start", 0}, {"codes", textCodesOf(u"My ")}}, "My second paragraph follows after a gap.", 0, 0, 3},
      {{{"name", "REPLACE"}, {"start", 3}, {"codes", textCodesOf(u"third")}, {"end", 9}},
       "My third paragraph follows after a gap.", 3, 9, 5},
      // Without an end, a replacement runs to the end of the text.
      {{{"name", "REPLACE"}, {"start", 9}, {"codes", textCodesOf(u"end.")}}, "My third end.", 9, 39, 4},
      // Offsets outside the text are clamped into it.
      {{{"name", "INSERT"}, {"start", 100}, {"codes", textCodesOf(u"!")}}, "My third end.!", 13, 13, 1},
      {{{"name", "DELETE"}, {"start", -5}, {"end", 3}}, "third end.!", 0, 3, 0},
      {{{"name", "DELETE"}, {"start", 8}, {"end", 2}}, "third end.!", 8, 8, 0},
      {{{"name", "INSERT"}, {"start", 5}, {"codes", textCodesOf(u"\n")}}, "third\n end.!", 5, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.dump());
    Json reply = edit(0, id, c.command);
    ASSERT_EQ(reply["_success"], true) << reply.dump();
    const Json& delta = reply["data"]["para"]["delta"];
    EXPECT_EQ(delta["deleteStart"], c.deleteStart);
    EXPECT_EQ(delta["deleteEnd"], c.deleteEnd);
    EXPECT_EQ(delta["insertStart"], c.deleteStart);
    EXPECT_EQ(delta["chars"]["codes"].size(), static_cast<size_t>(c.inserted));
    // The same mirror takes each delta in turn, so an error in one would carry on into the later
    // comparisons.
    m.apply(reply["data"]);
    EXPECT_EQ(narrow(m.text), c.text);
    for (const Json& advance : delta["chars"]["advances"]) EXPECT_GE(advance.get<double>(), 0);
    // The mirror holds what a fresh load gives.
    Mirror fresh = load(0, id);
    EXPECT_EQ(fresh.text, m.text);
    EXPECT_EQ(fresh.styles, m.styles);
    EXPECT_EQ(fresh.lines, m.lines);
    EXPECT_EQ(fresh.boundaries, m.boundaries);
  }
  // A line feed breaks the line there.
  EXPECT_EQ(lineTexts(m), (std::vector<std::string>{"third", " end.!"}));
  EXPECT_EQ(m.lines[0]["hardBreak"], true);
  // Text typed where nothing is styled takes the style of the glyph before it.
  EXPECT_EQ(m.styles.back(), m.styles.front());
  // The first change makes the page differ from its content.
  EXPECT_EQ(_client->event("/Document.OnPageContentShallowDirty")["pageIndex"], 0);
  // Two separate signals: one names the page whose content is behind its blocks, the other marks
  // the whole document.
  EXPECT_EQ(_client->event("/Document.OnDirtyChanged")["dirty"], true);
}

TEST_F(ContentTextTest, StylesAndAlignmentChangeTheLayout) {
  const int64_t id = blockStarting(0, "A second");
  Mirror m = load(0, id);
  // Read before any change, as the mirror's lines are replaced by the next reply.
  const double height = m.lines[0]["height"];
  // A paragraph carries style indices only, so face, size and colour have to be asked for by
  // index.
  auto styleOf = [&](int index) {
    return _client->request({{"_name", "/Style.Load"}, {"_handler", "STYLE"}, {"styleIndex", index}})["style"];
  };

  // "A second" is 8 characters long, so 0 to 7 change to 24 points, and the space at 8 keeps 12
  // because the end is exclusive.
  Json reply = edit(0, id, {{"name", "UPDATE"}, {"start", 0}, {"end", 8}, {"fontSize", 24}});
  ASSERT_EQ(reply["_success"], true) << reply.dump();
  m.apply(reply["data"]);
  EXPECT_EQ(styleOf(m.styles[0])["fontSize"], 24.0);
  EXPECT_EQ(styleOf(m.styles[0])["faceName"], "Helvetica");
  EXPECT_EQ(styleOf(m.styles[8])["fontSize"], 12.0);
  // The tallest text sets the height of a line, so it grows although most of its characters are
  // still 12 points.
  EXPECT_GT(m.lines[0]["height"].get<double>(), height * 1.5);

  // An end of -1 takes in the last character too. The map swaps one face for another and leaves
  // the fields it does not name as they were.
  reply = edit(0, id, {{"name", "UPDATE"}, {"start", 0}, {"end", -1}, {"fillColor", 0xffff0000u},
                       {"fontMap", {{"Helvetica", "Times-Roman"}}}});
  ASSERT_EQ(reply["_success"], true) << reply.dump();
  m.apply(reply["data"]);
  // One index in the part set to 24 points, the first one after it, and the last of the text.
  for (int i : {0, 8, static_cast<int>(m.styles.size()) - 1}) {
    EXPECT_EQ(styleOf(m.styles[i])["faceName"], "Times-Roman");
    EXPECT_EQ(styleOf(m.styles[i])["fillColor"].get<uint32_t>(), 0xffff0000u);
  }
  EXPECT_EQ(styleOf(m.styles[0])["fontSize"], 24.0);

  // A caret style travels with typed text.
  reply = edit(0, id, {{"name", "INSERT"}, {"start", 2}, {"codes", textCodesOf(u"xy")}, {"fontName", "Courier"},
                       {"fontSize", 10}, {"fillColor", 0xff00ff00u}});
  ASSERT_EQ(reply["_success"], true) << reply.dump();
  m.apply(reply["data"]);
  EXPECT_EQ(styleOf(m.styles[2])["faceName"], "Courier");
  EXPECT_EQ(styleOf(m.styles[3])["fillColor"].get<uint32_t>(), 0xff00ff00u);
  // Courier's glyphs are all as wide: 0.6 em.
  EXPECT_NEAR(m.advances[2], 6 * kUnits, 0.01);

  // Taken after the last edit that changes the text; changing the alignment moves lines inside
  // this width.
  const double width = m.rect[2].get<double>() - m.rect[0].get<double>();
  for (const std::string alignment : {"center", "right", "left"}) {
    SCOPED_TRACE(alignment);
    reply = edit(0, id, {{"name", "UPDATE"}, {"alignment", alignment}});
    ASSERT_EQ(reply["_success"], true) << reply.dump();
    m.apply(reply["data"]);
    EXPECT_EQ(reply["data"]["para"]["alignment"], alignment);
    const Json& last = m.lines.back();
    // The room is what the last line leaves free in the block. With 40 units free, centred text
    // starts at 20, right-aligned text at 40 and left-aligned text at 0.
    const double room = width - last["width"].get<double>();
    const double expected = alignment == "center" ? room / 2 : alignment == "right" ? room : 0;
    EXPECT_NEAR(last["left"].get<double>(), expected, 0.01);
  }
}

TEST_F(ContentTextTest, UndoAndRedoStepThroughTheEdits) {
  const int64_t id = blockStarting(0, "A second");
  const std::string original = narrow(load(0, id).text);
  const Json originalRect = load(0, id).rect;
  ASSERT_EQ(edit(0, id, {{"name", "DELETE"}, {"start", 0}, {"end", 2}})["_success"], true);
  ASSERT_EQ(edit(0, id, {{"name", "INSERT"}, {"start", 0}, {"codes", textCodesOf(u"One ")}})["_success"], true);
  // A refused edit still takes its step: the module registered its undo entry before sending it.
  Json refused = edit(0, id, {{"name", "INSERT"}, {"start", 0}, {"codes", Json::array({0xD800})}});
  EXPECT_EQ(refused["_success"], false);
  EXPECT_EQ(narrow(load(0, id).text), "One second paragraph follows after a gap.");

  struct Case {
    std::string request;
    std::string text;
    int start, end;
  };
  // There are three steps to go back through: the refused insert, "One " and the deletion. Undoing
  // the refused one changes no text. Redoing "One " leaves the caret behind it at 4, and undoing
  // the deletion selects the restored "A " from 0 to 2.
  const Case cases[] = {
      {"/Undo", "One second paragraph follows after a gap.", 0, 0},
      {"/Undo", "second paragraph follows after a gap.", 0, 0},
      {"/Redo", "One second paragraph follows after a gap.", 4, 4},
      {"/Undo", "second paragraph follows after a gap.", 0, 0},
      {"/Undo", original, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request + " " + c.text);
    Json reply = paragraph(c.request, 0, id);
    ASSERT_EQ(reply["_success"], true) << reply.dump();
    EXPECT_EQ(reply["data"]["para"]["selection"]["start"], c.start);
    EXPECT_EQ(reply["data"]["para"]["selection"]["end"], c.end);
    EXPECT_EQ(narrow(load(0, id).text), c.text);
  }
  // With the steps used up, a further undo is an error and not a success that does nothing.
  Json none = paragraph("/Undo", 0, id);
  EXPECT_EQ(none["_success"], false);
  EXPECT_TRUE(none["_error"].is_string());
  // All undone, the block is the page's own again: its lines are those of the page.
  EXPECT_EQ(load(0, id).rect, originalRect);
  Json end = paragraph("/EndEdit", 0, id);
  EXPECT_EQ(end["_success"], true);
  // Ending the edit adds no undo step of its own once the steps are undone.
  EXPECT_EQ(end["generatedNewUndo"], false);
}

TEST_F(ContentTextTest, ResizingRelayoutsAndIsOneStep) {
  const int64_t id = blockStarting(0, "The first");
  Mirror m = load(0, id);
  const Json rect = m.rect;
  ASSERT_EQ(m.lines.size(), 3u);
  // Without a change the resize makes no step.
  ASSERT_EQ(paragraph("/StartResize", 0, id)["_success"], true);
  EXPECT_EQ(paragraph("/EndResize", 0, id)["generatedNewUndo"], false);

  ASSERT_EQ(paragraph("/StartResize", 0, id)["_success"], true);
  const double left = rect[0], top = rect[1];
  // Two updates inside one start and end. The single undo further down has to go back past both,
  // to the rect before the first.
  for (double width : {250.0, 160.0}) {
    Json reply = paragraph("/Update", 0, id, {{"props", {{"rect", {left + 10, top + 20, left + 10 + width, top + 40}}}}});
    ASSERT_EQ(reply["_success"], true) << reply.dump();
    m.apply(reply["data"]);
    // The small margin allows for rounding where widths are summed.
    for (const Json& line : m.lines) EXPECT_LE(line["width"].get<double>(), width + 1e-6);
  }
  EXPECT_GT(m.lines.size(), 4u);
  EXPECT_NEAR(m.rect[0].get<double>(), left + 10, 1e-9);
  EXPECT_NEAR(m.rect[1].get<double>(), top + 20, 1e-9);
  // The height follows the text, whatever height was asked for.
  double height = 0;
  for (const Json& line : m.lines) height += line["height"].get<double>() + line["leading"].get<double>();
  EXPECT_NEAR(m.rect[3].get<double>() - m.rect[1].get<double>(), height, 1e-6);
  // The page's line ends stand in the text as spaces and not as line feeds, so the text can wrap
  // anew at another width without a change of its characters.
  EXPECT_EQ(narrow(m.text), "The first paragraph has three lines of text written in Helvetica at twelve points and it ends here.");

  Json end = paragraph("/EndResize", 0, id);
  EXPECT_EQ(end["generatedNewUndo"], true);
  // The closing reply repeats the rect of the last update, with the height that followed from the
  // text.
  EXPECT_EQ(end["data"]["props"]["rect"], m.rect);
  Json undone = paragraph("/Undo", 0, id);
  ASSERT_EQ(undone["_success"], true);
  EXPECT_EQ(undone["data"]["props"]["rect"], rect);
  // Back at its old rect, the block has its three lines again and not a new wrapping.
  EXPECT_EQ(load(0, id).lines.size(), 3u);
  EXPECT_EQ(paragraph("/Redo", 0, id)["data"]["props"]["rect"], m.rect);
}

TEST_F(ContentTextTest, ANewBlockIsWrittenFromCodes) {
  // Gives the index of a style with these fields, so the block below can be created in it from the
  // start.
  const int style = _client->request({{"_name", "/Style.Ensure"}, {"_handler", "STYLE"}, {"faceName", "Times-Bold"},
                                      {"fontSize", 18}, {"fillColor", 0xff000080u}, {"strokeColor", 0}})["index"];
  const size_t before = blocks(0).size();
  // The rect is only 10 units high, less than a line of 18-point text needs. Left and right stay
  // as asked, while the bottom moves below 710.
  Json reply = content("/Insert", 0, {{"props", {{"type", "Text"}, {"rect", {100, 700, 400, 710}},
                                                 {"codes", textCodesOf(u"Hello new world")}, {"beginningStyle", style},
                                                 {"alignment", "center"}}}});
  ASSERT_EQ(reply["_success"], true) << reply.dump();
  const Json& props = reply["data"]["props"];
  const int64_t id = props["id"];
  EXPECT_GT(id, 0);
  EXPECT_EQ(props["textMetrics"]["face"], "Times-Bold");
  EXPECT_EQ(blocks(0).size(), before + 1);
  Mirror m = load(0, id);
  EXPECT_EQ(narrow(m.text), "Hello new world");
  // "Hello new world" has 15 characters, and each takes the beginning style.
  EXPECT_EQ(m.styles, std::vector<int>(15, style));
  EXPECT_EQ(m.rect[0], 100.0);
  EXPECT_EQ(m.rect[2], 400.0);
  EXPECT_GT(m.rect[3].get<double>(), 710.0);
  EXPECT_GT(m.lines[0]["left"].get<double>(), 0);  // centred

  // An empty new block still has a line for the caret, in its style.
  reply = content("/Insert", 0, {{"props", {{"type", "Text"}, {"topLeft", {100, 800}}, {"beginningStyle", style}}}});
  ASSERT_EQ(reply["_success"], true) << reply.dump();
  Mirror empty = load(0, reply["data"]["props"]["id"]);
  EXPECT_TRUE(empty.text.empty());
  ASSERT_EQ(empty.lines.size(), 1u);
  // There is no character to measure, so the line's height has to come from the beginning style.
  EXPECT_GT(empty.lines[0]["height"].get<double>(), 18 * kUnits);

  // Deleting hides it from the page's items; undeleting brings it back under its id.
  EXPECT_EQ(content("/Delete", 0, {{"id", id}})["_success"], true);
  // Two blocks were added and one of them is deleted, which leaves one more than at the start.
  EXPECT_EQ(blocks(0).size(), before + 1);
  EXPECT_EQ(content("/Undelete", 0, {{"id", id}})["_success"], true);
  EXPECT_EQ(content("/Load", 0, {{"id", id}})["data"][0]["id"], id);
}

TEST_F(ContentTextTest, BadRequestsLeaveTheBlockAsItWas) {
  const int64_t id = blockStarting(2, "Left");
  // One snapshot serves all the cases, so a change left behind by any of them would also show in
  // the ones after it.
  const Mirror before = load(2, id);
  struct Case {
    std::string name;
    Json payload;
  };
  // Among the codes, 0xDC00 is the second half of a surrogate pair without its first, 7 is a
  // control character, 70000 does not fit in 16 bits and 0xE000 is in the private use area. A
  // delete needs its end, unlike a replacement. A caret style with a size but no face or colour is
  // refused. The last two ask to bring back what was neither deleted nor undone.
  const Case cases[] = {
      {"/LoadData", {{"id", 9999}}},
      {"/LoadData", {{"id", "1"}}},
      {"/Edit", {{"id", 9999}, {"command", {{"name", "DELETE"}, {"start", 0}, {"end", 1}}}}},
      {"/Edit", {{"id", id}, {"command", {{"name", "SHUFFLE"}}}}},
      {"/Edit", {{"id", id}, {"command", "DELETE"}}},
      {"/Edit", {{"id", id}, {"command", {{"name", "DELETE"}, {"start", 0}}}}},
      {"/Edit", {{"id", id}, {"command", {{"name", "INSERT"}, {"start", 0}, {"codes", {0xDC00, 65}}}}}},
      {"/Edit", {{"id", id}, {"command", {{"name", "INSERT"}, {"start", 0}, {"codes", {7}}}}}},
      {"/Edit", {{"id", id}, {"command", {{"name", "INSERT"}, {"start", 0}, {"codes", {70000}}}}}},
      {"/Edit", {{"id", id}, {"command", {{"name", "INSERT"}, {"start", 0}, {"codes", {0xE000}}}}}},
      {"/Edit",
       {{"id", id},
        {"command", {{"name", "INSERT"}, {"start", 0}, {"codes", {65}}, {"fontName", "No Such Face"}, {"fontSize", 9},
                     {"fillColor", 0}}}}},
      {"/Edit", {{"id", id}, {"command", {{"name", "INSERT"}, {"start", 0}, {"codes", {65}}, {"fontSize", 9}}}}},
      {"/Edit", {{"id", id}, {"command", {{"name", "UPDATE"}, {"alignment", "justify"}}}}},
      {"/Edit", {{"id", id}, {"command", {{"name", "UPDATE"}, {"start", 0}, {"end", -1}, {"fontSize", -2}}}}},
      {"/Edit", {{"id", id}, {"command", {{"name", "UPDATE"}, {"start", 0}, {"end", -1}, {"fontName", "Nope"}}}}},
      {"/Update", {{"id", id}, {"props", {{"rect", {10, 10, 5, 20}}}}}},
      {"/Update", {{"id", id}, {"props", {{"rect", {10, 10, "20", 20}}}}}},
      {"/Undelete", {{"id", id}}},
      {"/Redo", {{"id", id}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.payload.dump());
    Json reply = content(c.name, 2, c.payload);
    EXPECT_EQ(reply["_success"], false);
    EXPECT_TRUE(reply["_error"].is_string());
    const Mirror after = load(2, id);
    EXPECT_EQ(after.text, before.text);
    EXPECT_EQ(after.styles, before.styles);
    EXPECT_EQ(after.rect, before.rect);
  }
  // Built by hand because the helper takes the index of an existing page, while this needs a page
  // id the document lacks.
  Json unknownPage = _client->request({{"_name", "/LoadData"}, {"_handler", "CONTENT"}, {"pageId", 999}, {"id", id}});
  EXPECT_EQ(unknownPage["_success"], false);
  // Neither the refused requests nor the loads between them may mark a page as changed.
  EXPECT_FALSE(_client->hasEvent("/Document.OnPageContentShallowDirty"));
}

// Frames: a changed block is drawn from its layout with the page's own glyphs of it hidden.
class ContentFrameTest : public ContentTextTest {
 protected:
  FramePtr frameOfFirstPage() {
    _client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1}, {"pixelRatio", 1}, {"width", 900},
                   {"height", 1100}, {"x", 0}, {"y", 0}});
    return _client->currentFrame();
  }
  Json pageDimensions() {
    Json pages = Json::array();
    // Goes through the messages received so far and keeps the last set of dimensions; without one
    // the result is an empty array.
    for (const Json& m : _client->messages()) {
      if (m.value("_name", "") == "documentDimensions") pages = m["pageDimensions"];
    }
    return pages;
  }
  // Dark pixels inside a rect of a page, in page units.
  int inkIn(const FramePtr& frame, const Json& rect, int pageIndex = 0) {
    const Json metrics = Json::parse(OrvaneFrame_GetMetrics(frame.get()));
    const Json page = pageDimensions()[pageIndex];
    // Moves page units into the frame's pixels: the page's place in the document less the place
    // where the frame starts.
    const double ox = page["x"].get<double>() - metrics["x"].get<double>();
    const double oy = page["y"].get<double>() - metrics["y"].get<double>();
    const int x0 = static_cast<int>(ox + rect[0].get<double>()), x1 = static_cast<int>(ox + rect[2].get<double>());
    const int y0 = static_cast<int>(oy + rect[1].get<double>()), y1 = static_cast<int>(oy + rect[3].get<double>());
    // A frame of another view would put the rect outside it.
    if (x0 < 0 || y0 < 0 || x1 > OrvaneFrame_GetWidth(frame.get()) || y1 > OrvaneFrame_GetHeight(frame.get())) {
      ADD_FAILURE() << "the rect lies outside the frame: " << metrics.dump();
      // Negative, so a test expecting a blank rect or a minimum of ink fails as well, instead of
      // taking a rect that was not looked at for an empty one.
      return -1;
    }
    int ink = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        // One channel is enough for the pages measured with it, which set no text colour. Coloured
        // text could have that channel full and go uncounted.
        if ((pixelAt(frame.get(), x, y) & 0xff) < 0x80) ++ink;
      }
    }
    return ink;
  }
  void SetUp() override {
    ContentTextTest::SetUp();
    ORVANE_SetTesting(1);
  }
};

TEST_F(ContentFrameTest, TheFrameShowsTheEditsAsTheyHappen) {
  const int64_t heading = blockStarting(0, "Quarterly");
  const int64_t id = blockStarting(0, "A second");
  const Json rect = load(0, id).rect;
  const Json headingRect = load(0, heading).rect;
  FramePtr frame = frameOfFirstPage();
  const int original = inkIn(frame, rect);
  const int headingInk = inkIn(frame, headingRect);
  // Without a good amount of ink to begin with, the zero expected after the deletion would show
  // nothing.
  ASSERT_GT(original, 200);

  // All text gone: the page's glyphs of the block are hidden, the heading stays.
  ASSERT_EQ(edit(0, id, {{"name", "DELETE"}, {"start", 0}, {"end", -1}})["_success"], true);
  // An end of 100 lies past the block's 39 characters and is clamped, so no text can be left after
  // this.
  ASSERT_EQ(edit(0, id, {{"name", "DELETE"}, {"start", 0}, {"end", 100}})["_success"], true);
  frame = _client->currentFrame();
  EXPECT_EQ(inkIn(frame, rect), 0);
  // The count has to be exactly the same: hiding the block's glyphs must not touch those of its
  // neighbour.
  EXPECT_EQ(inkIn(frame, headingRect), headingInk);

  // Typed text shows where the block lays it out.
  ASSERT_EQ(edit(0, id, {{"name", "INSERT"}, {"start", 0}, {"codes", textCodesOf(u"WWWW")}})["_success"], true);
  frame = _client->currentFrame();
  const Json typed = load(0, id).rect;
  EXPECT_GT(inkIn(frame, typed), 100);

  // Undone to the page's own text, the page draws it again.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(paragraph("/Undo", 0, id)["_success"], true);
  frame = _client->currentFrame();
  EXPECT_EQ(inkIn(frame, rect), original);

  // Moving the block draws it at its new place.
  ASSERT_EQ(paragraph("/Update", 0, id, {{"props", {{"rect", {rect[0], 900.0, rect[2], 920.0}}}}})["_success"], true);
  frame = _client->currentFrame();
  EXPECT_EQ(inkIn(frame, rect), 0);
  const Json moved = load(0, id).rect;
  // Glyphs at another place may fall differently on the pixels, so a tenth more or less is
  // allowed: 450 to 550 for a count of 500.
  EXPECT_NEAR(inkIn(frame, moved), original, original / 10);

  // A deleted block shows nothing.
  ASSERT_EQ(content("/Delete", 0, {{"id", heading}})["_success"], true);
  frame = _client->currentFrame();
  EXPECT_EQ(inkIn(frame, headingRect), 0);
}

// Text deleted from a page after the page was drawn ahead of the view is gone from the frame that
// shows it; the page's other text stays.
TEST_F(ContentFrameTest, TextEditedOnAPageDrawnAheadIsShownEdited) {
  const int64_t left = blockStarting(2, "Left column"), right = blockStarting(2, "Right column");
  // Taken before the edits: the check needs the place where the text used to be, not the rect of
  // the emptied block.
  const Json leftRect = load(2, left).rect, rightRect = load(2, right).rect;
  const Json pages = pageDimensions();
  const auto show = [&](int page) {
    const Json& p = pages[page];
    // The view is given the page's own place and size, so a frame's origin tells which page it
    // shows.
    _client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1}, {"pixelRatio", 1}, {"width", p["width"]},
                   {"height", p["height"]}, {"x", p["x"]}, {"y", p["y"]}});
    // The first frame of the page's view: begun after everything before it was handled.
    return _client->frameWhere([&](const orvane_frame_t* f) {
      const Json metrics = Json::parse(OrvaneFrame_GetMetrics(f));
      return std::abs(metrics["x"].get<double>() - p["x"].get<double>()) < 0.5 &&
             std::abs(metrics["y"].get<double>() - p["y"].get<double>()) < 0.5;
    });
  };
  // The third page's list made by a frame of its own; then, stepping down from the first page to
  // the second, the third is drawn ahead.
  ASSERT_NE(show(2), nullptr);
  ASSERT_NE(show(0), nullptr);
  // Read before the second page is shown. Taken afterwards it might already include the drawing
  // ahead, and the wait below would look for one more that never comes.
  const uint64_t drawn = aheadCounts().drawn;
  ASSERT_NE(show(1), nullptr);
  // The edits have to come after the page was drawn ahead, or the frame would be made from the
  // edited text in the first place.
  ASSERT_TRUE(pollUntil([&] { return aheadCounts().drawn >= drawn + 1; }));

  ASSERT_EQ(edit(2, left, {{"name", "DELETE"}, {"start", 0}, {"end", -1}})["_success"], true);
  ASSERT_EQ(edit(2, left, {{"name", "DELETE"}, {"start", 0}, {"end", 100}})["_success"], true);
  FramePtr frame = show(2);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(inkIn(frame, leftRect, 2), 0);
  // Guards against a page that is blank as a whole, which would pass the check on the left column.
  EXPECT_GT(inkIn(frame, rightRect, 2), 100);
}

TEST_F(ContentFrameTest, TextTypedInAnEmbeddedFaceIsDrawnInIt) {
  const int64_t id = blockStarting(1, "Embedded");
  Json reply = edit(1, id, {{"name", "INSERT"}, {"start", 0}, {"codes", textCodesOf(u"\u00e9\u03a9 ")}});
  ASSERT_EQ(reply["_success"], true) << reply.dump();
  const Json styles = reply["data"]["para"]["delta"]["chars"]["styles"];
  // Index 1 is the Greek letter, the second of the three characters inserted.
  const Json style = _client->request({{"_name", "/Style.Load"}, {"_handler", "STYLE"}, {"styleIndex", styles[1]}})["style"];
  EXPECT_EQ(style["faceName"], "DejaVuSans");
  // The letter has a real width, so the face has a glyph for it and does not leave it at zero.
  EXPECT_GT(reply["data"]["para"]["delta"]["chars"]["advances"][1].get<double>(), 5);
}

// The page's glyphs are found again by where they are drawn: at a key or a sixteenth of a point
// beside it, also left of and above the page's origin, and not farther.
TEST(GlyphKeysTest, APointFindsTheKeyAtItOrNextToIt) {
  GlyphKeys keys;
  // The coordinates are whole multiples of a sixteenth (100.25 is 1604 / 16), which floats hold
  // exactly, so the steps added in the cases do not round.
  const fz_point placed[] = {{100.25f, 700.5f}, {-30.0f, -12.125f}, {412.0f, 80.0f}};
  for (fz_point p : placed) keys.insert(glyphKey(p));
  struct Case {
    fz_point at;
    std::optional<fz_point> found;
  };
  // One step of a sixteenth is tried to either side, along one axis or both, and has to find the
  // key. Three steps have to miss it, as do points far from all three keys.
  const Case cases[] = {
      {{100.25f, 700.5f}, fz_point{100.25f, 700.5f}},
      {{100.25f + 1 / 16.0f, 700.5f - 1 / 16.0f}, fz_point{100.25f, 700.5f}},
      {{-30.0f - 1 / 16.0f, -12.125f}, fz_point{-30.0f, -12.125f}},
      {{412.0f, 80.0f + 1 / 16.0f}, fz_point{412.0f, 80.0f}},
      {{100.25f + 3 / 16.0f, 700.5f}, std::nullopt},
      {{200.0f, 400.0f}, std::nullopt},
      {{-300.0f, 5000.0f}, std::nullopt},
      {{412.0f + 3 / 16.0f, 80.0f}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The lookup gives back the stored key and not that of the point asked about, so the result is
    // compared with the key of the placed point.
    const std::optional<uint64_t> key = keys.near(c.at);
    // Ends the test when one side has a value and the other does not, so the key read below is
    // there.
    ASSERT_EQ(key.has_value(), c.found.has_value()) << c.at.x << ", " << c.at.y;
    if (c.found) {
      EXPECT_EQ(*key, glyphKey(*c.found)) << c.at.x << ", " << c.at.y;
    }
  }
  // A set without keys finds nothing, even at a point that the filled set above holds.
  EXPECT_FALSE(GlyphKeys().near({100.25f, 700.5f}).has_value());
}

}  // namespace
}  // namespace orvane::testing
