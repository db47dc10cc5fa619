// Annotations: every kind inserted, loaded back, saved and reopened; appearance streams the module
// draws kept byte for byte; markup over text; delete and undelete; paste; bad requests; files made
// by MuPDF and damaged ones.
#include "engine_harness.h"
#include "pdf_factory.h"

#include <cmath>

namespace orvane::testing {
namespace {

// Page units of a point given in points from the page's top-left corner.
double ux(double points) { return 5 + points * kUnits; }
// The vertical offset is 3 units where the horizontal one is 5, so ux and uy of the same number
// differ and must not be swapped. The difference of two values, such as a width, is free of the
// offset.
double uy(double points) { return 3 + points * kUnits; }

// Compared as a whole string after saving, so its double spaces and the trailing blank count: a
// stream that was parsed and written anew would not match. The name /GS0 has to stay the one
// lineAppearance gives in its resources.
const std::string kLineStream = "/GS0 gs 1.0 0.0 0.0 rg 3.0 w 0.0 0.0  m 0.0 3.0  l 75.0 3.0  l 75.0 0.0  l h f ";
// Line breaks and the run of blanks are part of the compared bytes here too. The font name /F1
// must agree with the resources in stampAppearance.
const std::string kStampStream =
    "q 0.9490196078431372 0.9686274509803922 0.9176470588235294 rg\n"
    "            10 0.600 m 102.0 0.600 l h f\nBT 0.25 0.42 0.11 rg 7.8 9.926 Td /F1 28.0 Tf (DRAFT) Tj ET\nQ";

// The appearance as a request carries it: a stream under "N" with its data and the resources the
// data refers to. No "@bbox" is given here, unlike for the stamp, so the two cover both forms.
Json lineAppearance() {
  return {{"N",
           {{"@type", "stream"}, {"@data", kLineStream}, {"@usingFormSpace", true},
            {"Resources",
             {{"ExtGState", {{"GS0", {{"AIS", false}, {"BM", "/Normal"}, {"CA", 1}, {"Type", "/ExtGState"}, {"ca", 1}}}}}}}}}};
}

// The box of 112 by 40 has the size of the stamp's rect in kindCases, which runs from 300 to 412
// and from 100 to 140 points.
Json stampAppearance() {
  return {{"N",
           {{"@type", "stream"}, {"@data", kStampStream}, {"@usingFormSpace", true}, {"@bbox", {0.0, 0.0, 112.0, 40.0}},
            {"Resources",
             {{"Font",
               {{"F1",
                 {{"Type", "/Font"}, {"Subtype", "/Type1"}, {"Encoding", "/WinAnsiEncoding"},
                  {"BaseFont", "/Helvetica-Bold"}}}}}}}}}};
}

// Numbers within a hundredth, anything else equal.
::testing::AssertionResult sameValue(const Json& actual, const Json& expected, double tolerance = 0.05) {
  // Both sides are compared as doubles, so an integer 3 equals 3.0. At the default tolerance 3.04
  // passes for 3.0 and 3.06 does not, while colours, being whole numbers, must be exactly equal.
  if (expected.is_number()) {
    if (!actual.is_number()) return ::testing::AssertionFailure() << actual.dump() << " is not a number";
    if (std::fabs(actual.get<double>() - expected.get<double>()) > tolerance) {
      return ::testing::AssertionFailure() << actual.dump() << " != " << expected.dump();
    }
    return ::testing::AssertionSuccess();
  }
  if (expected.is_array()) {
    // Arrays must agree in length and order, so an extra point in a line or a surplus rect is a
    // failure, unlike an extra key in an object.
    if (!actual.is_array() || actual.size() != expected.size()) {
      return ::testing::AssertionFailure() << actual.dump() << " != " << expected.dump();
    }
    for (size_t i = 0; i < expected.size(); ++i) {
      auto result = sameValue(actual[i], expected[i], tolerance);
      if (!result) return result;
    }
    return ::testing::AssertionSuccess();
  }
  // Walks the expected keys and ignores further ones in the actual value. That lets a test name
  // just the props it cares about, but makes the order of the arguments matter: swapped, a missing
  // prop would go unnoticed.
  if (expected.is_object()) {
    for (auto& [key, value] : expected.items()) {
      if (!actual.contains(key)) return ::testing::AssertionFailure() << "no \"" << key << "\" in " << actual.dump();
      auto result = sameValue(actual[key], value, tolerance);
      // Keys are appended while the recursion returns, so a nested mismatch reads from the inside
      // out, for example "(key fontSize) (key @textMetrics)".
      if (!result) return result << " (key " << key << ")";
    }
    return ::testing::AssertionSuccess();
  }
  // Texts, booleans and null have no tolerance and must be equal.
  if (actual != expected) return ::testing::AssertionFailure() << actual.dump() << " != " << expected.dump();
  return ::testing::AssertionSuccess();
}

// Wraps the annotation requests of a test. The helpers check success with EXPECT, not ASSERT, so
// after a refused request the test goes on with whatever the answer held; tests that expect a
// refusal call post and look at the answer themselves.
class AnnotationTest : public OpenDocumentTest {
 protected:
  // Takes the message by value because it adds the handler's name to it. Requests for saving,
  // pasting or styles go through client.request directly, since they must not carry this handler.
  Json post(Client& client, Json message) {
    message["_handler"] = "ANNOTATION";
    return client.request(std::move(message));
  }
  // Without an "id" in the request the data is an array of the page's annotations, empty when
  // there are none. The client is a parameter so that a reopened or second document can be read as
  // well.
  Json load(Client& client, int64_t pageId = 1) {
    Json answer = post(client, {{"_name", "/Load"}, {"pageId", pageId}});
    EXPECT_EQ(answer["_success"], true) << answer.dump();
    return answer["data"];
  }
  // Sends through _client, so that must be set first. The result is the props the engine answers
  // with, not those sent: they include the new id and derived values such as "@rects".
  Json insert(const Json& props, int64_t pageId = 1) {
    Json answer = post(*_client, {{"_name", "/Insert"}, {"pageId", pageId}, {"props", props}});
    EXPECT_EQ(answer["_success"], true) << answer.dump();
    return answer["data"]["props"];
  }
  // Null stands for "not there". Tests check it with is_null, and sameValue fails on it when an
  // object with keys is expected.
  static Json byId(const Json& items, int64_t id) {
    for (const Json& item : items) {
      if (item["id"] == id) return item;
    }
    return nullptr;
  }
};

// The props of one annotation of each kind, and the props that must come back the same.
struct KindCase {
  // Shown by SCOPED_TRACE, so that a failure inside a loop tells which case it came from.
  const char* name;
  Json props;
  std::vector<std::string> kept;
};

// The order is relied on: the test of the appearance streams picks the line by index 2 and the
// stamp by index 9. A new kind belongs at the end, or those indexes must change with it.
std::vector<KindCase> kindCases() {
  // Left, top, right and bottom in page units, with y growing downwards: a square of 100 points a
  // side.
  const Json rect = {ux(300), uy(100), ux(400), uy(200)};
  // The contents hold a letter outside ASCII, so a wrong text encoding on the way into the file or
  // back shows as a mismatch.
  const Json common = {{"Contents", "Ünïcode note"}, {"T", "Ann Author"}, {"M", "D:20261216120000Z"}};
  auto with = [&](Json props) {
    // Adds the common texts to a case's own props; for a key in both, the common value would win.
    for (auto& [key, value] : common.items()) props[key] = value;
    return props;
  };
  const std::vector<std::string> texts = {"type", "Contents", "T", "M"};
  auto keys = [&](std::vector<std::string> more) {
    // Puts the texts common to all kinds behind the case's own keys. The order of the result has
    // no effect, since it is just a list of keys to look up.
    more.insert(more.end(), texts.begin(), texts.end());
    return more;
  };
  // Props left out of a kept list are not compared after the round trip. The ink cases leave out
  // "rect", the free text its "@paragraph", and the line and stamp their "AP", which has a test of
  // its own. Colours are ARGB numbers, 0xffff0000 being opaque red.
  return {
      {"square", with({{"type", "Square"}, {"rect", rect}, {"C", 0xffff0000u}, {"@thickness", 3.0}}),
       keys({"rect", "C", "@thickness"})},
      {"circle", with({{"type", "Circle"}, {"rect", rect}, {"C", 0xff2196f3u}, {"@thickness", 2.0}}),
       keys({"rect", "C", "@thickness"})},
      {"line",
       with({{"type", "Line"}, {"L", {{ux(300), uy(102)}, {ux(400), uy(102)}}}, {"rect", {ux(300), uy(100), ux(400), uy(104)}},
             {"C", 0xffff0000u}, {"@thickness", 3.0}, {"@ending", {"None", "OpenArrow"}}, {"AP", lineAppearance()}}),
       keys({"L", "rect", "C", "@thickness", "@ending"})},
      {"ink",
       with({{"type", "Ink"}, {"InkList", {{{ux(300), uy(150)}, {ux(350), uy(120)}, {ux(400), uy(190)}}}},
             {"C", 0xff4caf50u}, {"@thickness", 2.0}}),
       keys({"InkList", "C", "@thickness"})},
      {"signature",
       with({{"type", "Ink"}, {"@type", "VLSignature"}, {"rect", rect},
             {"InkList", {{{ux(300), uy(150)}, {ux(400), uy(190)}}, {{ux(320), uy(110)}, {ux(380), uy(110)}}}},
             {"C", 0xff000000u}, {"@thickness", 1.5}}),
       keys({"InkList", "C", "@thickness", "@type"})},
      {"free text",
       with({{"type", "FreeText"}, {"rect", rect}, {"DA", "/Helv 14.0 Tf 1.0 0.0 0.0 rg"},
             {"DS", "font-family: Helvetica; font-size: 14.0pt; color: #fff44336"}, {"Q", 1},
             {"@paragraph", {{"unicodes", {72, 105}}, {"rects", {{2.0, 60.0, 10.0, 14.0}, {12.0, 60.0, 4.0, 14.0}}},
                             {"faceName", "Helvetica"}, {"fontSize", 14.0}, {"color", 0xfff44336u}}}}),
       keys({"rect", "DA", "DS", "Q"})},
      {"note", with({{"type", "Text"}, {"rect", {ux(300), uy(100), ux(318), uy(118)}}, {"Name", "Comment"}, {"C", 0xfffdd835u}}),
       keys({"rect", "Name", "C"})},
      {"web link", with({{"type", "Link"}, {"rect", rect}, {"A", {{"type", 2}, {"uri", "https://example.org/a?b=c"}}}}),
       keys({"rect", "A"})},
      {"page link",
       with({{"type", "Link"}, {"rect", rect},
             {"A", {{"type", 1}, {"dest", {{"page", 0}, {"fit", false}, {"x", ux(72)}, {"y", uy(100)}, {"zoom", 1.0}}}}}}),
       keys({"rect", "A"})},
      {"stamp", with({{"type", "Stamp"}, {"rect", {ux(300), uy(100), ux(412), uy(140)}}, {"Name", "SBDraft"}, {"AP", stampAppearance()}}),
       keys({"rect", "Name"})},
      {"highlight",
       with({{"type", "Highlight"}, {"rect", rect}, {"C", 0xffffeb3bu},
             {"@selection", {{"start", {ux(73), uy(290)}}, {"end", {ux(128), uy(290)}}}}}),
       keys({"C", "@rects", "rect"})},
      {"underline",
       with({{"type", "Underline"}, {"rect", rect}, {"C", 0xff2196f3u},
             {"@selection", {{"start", {ux(73), uy(290)}}, {"end", {ux(128), uy(290)}}}}}),
       keys({"C", "@rects"})},
      {"strikeout",
       with({{"type", "StrikeOut"}, {"rect", rect}, {"C", 0xfff44336u},
             {"@selection", {{"start", {ux(73), uy(290)}}, {"end", {ux(128), uy(290)}}}}}),
       keys({"C", "@rects"})},
  };
}

// Compares the same expected props at three points: in the answer to the insertion, in a load from
// the open document and in a load from the saved file. A mismatch thus shows the stage at which a
// prop was lost. The saved file is then read and rendered without the engine's connection.
TEST_F(AnnotationTest, EveryKindIsInsertedLoadedSavedAndReopenedWithItsProps) {
  for (const KindCase& c : kindCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string original = dir.path("doc.pdf"), saved = dir.path("saved.pdf");
    writePdf(original, letterPages(2));
    auto client = connect(0, documentParams(original));
    ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
    // Handed to the member because insert posts through it. Until the loading event has succeeded
    // the connection stays local.
    _client = std::move(client);

    const Json inserted = insert(c.props);
    ASSERT_TRUE(inserted["id"].is_number_integer());
    const int64_t id = inserted["id"].get<int64_t>();
    EXPECT_GT(id, 0);
    Json expected = Json::object();
    for (const std::string& key : c.kept) {
      // Markup lists "@rects" among its kept keys but does not send it, so the key is passed over
      // here and filled in below from the engine's answer.
      if (c.props.contains(key)) expected[key] = c.props[key];
    }
    if (c.props.contains("@selection")) {
      // The marked text is the page's line "Hello": one rect on its line.
      ASSERT_EQ(inserted["@rects"].size(), 1u) << inserted.dump();
      // The bounds are loose because they depend on the font's metrics: the top may lie 4 units
      // from the text's, and the bottom anywhere from 0 to 16 units below 300 points.
      const Json& r = inserted["@rects"][0];
      EXPECT_NEAR(r[1].get<double>(), uy(276), 4);
      EXPECT_NEAR(r[3].get<double>(), uy(300) + 8, 8);
      // The engine works out the rects, so its first answer becomes the standard that the load and
      // the reopened file must repeat. The rect sent is dropped: it lies at 300 to 400 points, far
      // from the marked word, and the mark does not keep it.
      expected["@rects"] = inserted["@rects"];
      expected.erase("rect");
    }
    EXPECT_TRUE(sameValue(inserted, expected));
    EXPECT_TRUE(sameValue(byId(load(*_client), id), expected));

    // Saved under another name, so that the original stays without annotations and can be rendered
    // for comparison further down.
    EXPECT_EQ(_client->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
    auto reopened = connect(0, documentParams(saved));
    ASSERT_EQ(reopened->event("/DidFinishLoading")["_success"], true);
    const Json items = load(*reopened);
    ASSERT_EQ(items.size(), 1u) << items.dump();
    // The expected props hold no id, so nothing is demanded of the id an annotation gets when the
    // file is opened again.
    EXPECT_TRUE(sameValue(items[0], expected));
    reopened->closeLikeHost();

    // Other readers see it, drawn where it lies (links have no drawing of their own).
    auto read = readAnnotations(saved, 0);
    // A note comes with its popup.
    std::erase_if(read, [](const AnnotationReadBack& r) { return r.subtype == "Popup"; });
    ASSERT_EQ(read.size(), 1u);
    // For the signature this is "Ink" as well: what sets it apart is the separate "@type" prop,
    // not its subtype in the file.
    EXPECT_EQ(read[0].subtype, c.props["type"].get<std::string>());
    if (c.props["type"] != "Link") {
      EXPECT_FALSE(read[0].appearance.empty());
      int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
      const auto before = renderPage(original, "", 0, 1, false, w0, h0);
      const auto after = renderPage(saved, "", 0, 1, false, w1, h1);
      // Equal sizes come first, because buffers of different length would differ anyway and prove
      // nothing about the drawing.
      ASSERT_EQ(before.size(), after.size());
      EXPECT_NE(before, after);
    }
    _client->closeLikeHost();
    _client.reset();
  }
}

// A stream given by the module must survive a change of colour, text and rect as well as the
// saving. The saved file is read back and its streams are compared as strings with the two
// constants.
TEST_F(AnnotationTest, ModuleAppearanceStreamsStayByteForByteThroughUpdatesAndSaving) {
  openDocument(letterPages(1));
  const KindCase line = kindCases()[2];
  const KindCase stamp = kindCases()[9];
  const int64_t lineId = insert(line.props)["id"].get<int64_t>();
  const int64_t stampId = insert(stamp.props)["id"].get<int64_t>();
  // Changes that MuPDF would otherwise redraw from.
  for (int64_t id : {lineId, stampId}) {
    // The new rect is 112 by 40 points. For the stamp that is a mere shift by 10 points, while for
    // the line, sent as 100 by 4, it is also a change of size; neither may touch the stream.
    Json answer = post(*_client, {{"_name", "/Update"}, {"pageId", 1}, {"id", id},
                                  {"props", {{"Contents", "changed"}, {"C", 0xff00ff00u}, {"rect", {ux(310), uy(100), ux(422), uy(140)}}}}});
    EXPECT_EQ(answer["_success"], true) << answer.dump();
    EXPECT_EQ(answer["data"]["props"]["Contents"], "changed");
  }
  const std::string saved = _dir.path("saved.pdf");
  EXPECT_EQ(_client->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
  const auto read = readAnnotations(saved, 0);
  // The streams are told apart by position, the line having been inserted before the stamp, so
  // both must be there before they are indexed.
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].appearance, kLineStream);
  EXPECT_EQ(read[1].appearance, kStampStream);
  EXPECT_EQ(read[0].contents, "changed");
}

// Follows one pixel through insertion, deletion and restoring. A frame is taken after each of
// these steps, so the colour seen belongs to that step, and the loads between them check that the
// list agrees with the picture.
TEST_F(AnnotationTest, AnInsertedSquareIsDrawnInTheNextFrame) {
  openDocument(letterPages(1));
  _client->send({{"_name", "/DidChangeView"}, {"zoom", 1}, {"pixelRatio", 1}, {"width", 900}, {"height", 1100}, {"x", 0}, {"y", 0}});
  FramePtr first = _client->frame();
  ASSERT_NE(first, nullptr);
  // A pixel of the frame is found by subtracting the frame's origin from page units, so the probe
  // does not depend on where the view places the page.
  const Json metrics = Json::parse(OrvaneFrame_GetMetrics(first.get()));
  const double originX = metrics["x"], originY = metrics["y"];
  // The middle of a filled area left of the red square, white paper until the square is there.
  const int px = static_cast<int>(ux(450) - originX), py = static_cast<int>(8 + uy(150) - originY);
  EXPECT_EQ(pixelAt(first.get(), px, py), 0xffffffffu);
  // The probe at 450, 150 is the centre of this rect, 50 points from every side. The border has to
  // be this thick to reach it; with a thin one the centre would stay white.
  const Json square = {{"type", "Square"}, {"rect", {ux(400), uy(100), ux(500), uy(200)}}, {"C", 0xff0000ffu}, {"@thickness", 60.0}};
  const int64_t id = insert(square)["id"].get<int64_t>();
  FramePtr drawn = _client->frame();
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(pixelAt(drawn.get(), px, py), 0xff0000ffu);
  EXPECT_EQ(_client->event("/Document.OnDirtyChanged")["dirty"], true);

  // Deleted, it goes; undeleted, it comes back under the same id.
  EXPECT_EQ(post(*_client, {{"_name", "/Delete"}, {"pageId", 1}, {"id", id}})["_success"], true);
  // The temporary frame lives until the end of the full expression, so the pointer from get()
  // stays valid during pixelAt. It must not be stored beyond that.
  EXPECT_EQ(pixelAt(_client->frame().get(), px, py), 0xffffffffu);
  // A page whose last annotation was deleted answers with an empty array, not with null.
  EXPECT_EQ(load(*_client), Json::array());
  EXPECT_EQ(post(*_client, {{"_name", "/Undelete"}, {"pageId", 1}, {"id", id}, {"invalidRect", {0, 0, 1, 1}}})["_success"], true);
  EXPECT_EQ(pixelAt(_client->frame().get(), px, py), 0xff0000ffu);
  const Json items = load(*_client);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["id"], id);
  // Having the old id is not enough: the restored annotation must also carry its colour and
  // thickness.
  EXPECT_TRUE(sameValue(items[0], {{"C", 0xff0000ffu}, {"@thickness", 60.0}}));
  // Updated after coming back, it is still the same annotation.
  EXPECT_EQ(post(*_client, {{"_name", "/Update"}, {"pageId", 1}, {"id", id}, {"props", {{"C", 0xff00ff00u}}}})["data"]["props"]["C"],
            0xff00ff00u);
}

// Restored annotations stay on the page while the next kinds are added, so the list keeps growing
// and each is looked up by its id, not by position.
TEST_F(AnnotationTest, DeleteAndUndeleteKeepTheIdOfEveryKind) {
  openDocument(letterPages(1));
  for (const KindCase& c : kindCases()) {
    SCOPED_TRACE(c.name);
    const int64_t id = insert(c.props)["id"].get<int64_t>();
    EXPECT_EQ(post(*_client, {{"_name", "/Delete"}, {"pageId", 1}, {"id", id}})["_success"], true);
    EXPECT_TRUE(byId(load(*_client), id).is_null());
    // Deleting twice is refused. A request counts as success when it changes the state, and the
    // same holds below for a second undelete.
    EXPECT_EQ(post(*_client, {{"_name", "/Delete"}, {"pageId", 1}, {"id", id}})["_success"], false);
    EXPECT_EQ(post(*_client, {{"_name", "/Undelete"}, {"pageId", 1}, {"id", id}})["_success"], true);
    // Asserted not to be null before its members are read, since indexing a null value with a key
    // would itself go wrong.
    const Json back = byId(load(*_client), id);
    ASSERT_FALSE(back.is_null());
    EXPECT_EQ(back["type"], c.props["type"]);
    EXPECT_EQ(back["Contents"], c.props["Contents"]);
    EXPECT_EQ(post(*_client, {{"_name", "/Undelete"}, {"pageId", 1}, {"id", id}})["_success"], false);
  }
}

// A refusal must come with an error text and leave the page as it was. The cases run against one
// live annotation, and the page is compared after all of them.
TEST_F(AnnotationTest, BadRequestsAreRefusedAndChangeNothing) {
  openDocument(letterPages(1));
  // The updates below need an existing id. With an unknown one they would be refused for that
  // reason, and the malformed value would never be tested.
  const int64_t id = insert({{"type", "Square"}, {"rect", {ux(10), uy(10), ux(50), uy(50)}}, {"C", 0xffff0000u}})["id"].get<int64_t>();
  const Json before = load(*_client);
  struct Bad {
    const char* what;
    Json message;
  };
  // The case of the colour text pairs a bad colour with valid contents: the update must be refused
  // as a whole, without the contents having been written first. The case of the live id shows that
  // undeleting needs a deleted annotation, not merely a known id.
  const std::vector<Bad> bad = {
      {"unknown kind", {{"_name", "/Insert"}, {"pageId", 1}, {"props", {{"type", "Polygon"}}}}},
      {"popup", {{"_name", "/Insert"}, {"pageId", 1}, {"props", {{"type", "Popup"}}}}},
      {"no props", {{"_name", "/Insert"}, {"pageId", 1}}},
      {"rect of three", {{"_name", "/Insert"}, {"pageId", 1}, {"props", {{"type", "Square"}, {"rect", {1, 2, 3}}}}}},
      {"colour text", {{"_name", "/Update"}, {"pageId", 1}, {"id", id}, {"props", {{"C", "red"}, {"Contents", "x"}}}}},
      {"thickness text", {{"_name", "/Update"}, {"pageId", 1}, {"id", id}, {"props", {{"@thickness", "3"}}}}},
      {"ink point of three", {{"_name", "/Update"}, {"pageId", 1}, {"id", id}, {"props", {{"InkList", {{{1, 2, 3}}}}}}}},
      {"appearance without data", {{"_name", "/Update"}, {"pageId", 1}, {"id", id}, {"props", {{"AP", {{"N", {{"@type", "stream"}}}}}}}}},
      {"unknown id", {{"_name", "/Update"}, {"pageId", 1}, {"id", 999}, {"props", {{"C", 0}}}}},
      {"unknown page", {{"_name", "/Update"}, {"pageId", 7}, {"id", id}, {"props", {{"C", 0}}}}},
      {"delete unknown id", {{"_name", "/Delete"}, {"pageId", 1}, {"id", 999}}},
      {"undelete live id", {{"_name", "/Undelete"}, {"pageId", 1}, {"id", id}}},
      {"load one unknown", {{"_name", "/Load"}, {"pageId", 1}, {"id", 999}}},
      {"link to no page", {{"_name", "/Insert"}, {"pageId", 1}, {"props", {{"type", "Link"}, {"rect", {1, 2, 30, 40}}, {"A", {{"type", 1}, {"dest", {{"page", 9}}}}}}}}},
      {"missing image", {{"_name", "/Insert"}, {"pageId", 1}, {"props", {{"type", "Stamp"}, {"rect", {1, 2, 30, 40}}, {"@image", "/nonexistent/picture.png"}, {"@setupEmptyAP", true}}}}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    const Json answer = post(*_client, b.message);
    EXPECT_EQ(answer["_success"], false) << answer.dump();
    EXPECT_TRUE(answer["_error"].is_string());
  }
  // Compared with plain equality instead of sameValue, so that an added key or a small shift of a
  // number is caught too.
  EXPECT_EQ(load(*_client), before);

  // Numbers far beyond any page are answered, never a crash.
  const Json far = {-1e300, 1e300, 1e300, -1e300};
  // These come after the comparison because an insertion may succeed here and add to the page.
  // Either outcome is accepted, as long as there is an answer. The rect also has its top and
  // bottom reversed, which tests the ordering of its corners along with the size of the numbers.
  for (const Json& props : {Json{{"type", "Square"}, {"rect", far}},
                            Json{{"type", "Line"}, {"L", {{1e300, -1e300}, {0, 0}}}, {"rect", far}},
                            Json{{"type", "Ink"}, {"InkList", {{{1e300, 1e300}, {-1e300, 5}}}}},
                            Json{{"type", "Link"}, {"rect", far}, {"A", {{"type", 1}, {"dest", {{"page", 0}, {"x", 1e300}, {"zoom", -1e300}}}}}}}) {
    const Json answer = post(*_client, {{"_name", "/Insert"}, {"pageId", 1}, {"props", props}});
    EXPECT_TRUE(answer["_success"].is_boolean()) << answer.dump();
  }
}

// Loads annotations the engine did not write itself, so their props have to be derived from
// standard PDF entries instead of from private ones that an insertion may have stored.
TEST_F(AnnotationTest, AnnotationsMadeByMuPdfLoadWithTheirKindsAndProps) {
  const std::string path = _dir.path("made.pdf");
  writePdf(path, letterPages(1));
  // The annotations are put into the file before it is opened; the connection then meets them as
  // part of the document.
  addMuPdfAnnotations(path);
  _client = connect(0, documentParams(path));
  ASSERT_EQ(_client->event("/DidFinishLoading")["_success"], true);
  const Json items = load(*_client);
  std::vector<std::string> types;
  for (const Json& item : items) {
    types.push_back(item["type"]);
    EXPECT_GT(item["id"].get<int64_t>(), 0);
    EXPECT_FALSE(item.contains("_error")) << item.dump();
    EXPECT_EQ(item["rect"].size(), 4u);
  }
  // The popup of the note stays out.
  EXPECT_EQ(types, (std::vector<std::string>{"Highlight", "Underline", "StrikeOut", "Square", "Circle", "Line", "Ink",
                                             "FreeText", "Text", "Stamp", "Link"}));
  // The items are indexed by the order of types checked above, so a change to that list means
  // changing the numbers here: 3 is the square, 5 the line, 6 the ink, 7 the free text and 10 the
  // link.
  EXPECT_TRUE(sameValue(items[3], {{"C", 0xffff0000u}, {"@thickness", 3.0}, {"rect", {ux(300), uy(592), ux(400), uy(692)}}}));
  EXPECT_TRUE(sameValue(items[5], {{"L", {{ux(100), uy(392)}, {ux(300), uy(342)}}}, {"@ending", {"OpenArrow", "None"}}}));
  EXPECT_TRUE(items[5].contains("C") && items[5].contains("@thickness"));
  EXPECT_TRUE(sameValue(items[6]["InkList"], {{{ux(100), uy(292)}, {ux(150), uy(272)}, {ux(200), uy(292)}}}));
  EXPECT_TRUE(items[7].contains("@textState")) << items[7].dump();
  // The marked area comes back as rects in page units, like that of an inserted highlight, one for
  // the single marked line.
  EXPECT_TRUE(sameValue(items[0]["@rects"], {{ux(72), uy(276), ux(130), uy(300)}}));
  EXPECT_EQ(items[10]["A"], (Json{{"type", 2}, {"uri", "https://example.org/"}}));
  EXPECT_EQ(items[4]["Contents"], "Circle");
  EXPECT_EQ(items[4]["T"], "MuPDF");
  const Json pages = _client->request({{"_name", "/GetPagesWithAnnotations"}, {"_handler", "ANNOTATION"}});
  // The answer counts pages from 0, whereas "pageId" is 1 for the same page.
  EXPECT_EQ(pages["pages"], Json::array({0}));
}

// One bad annotation must not cost the user the rest of the page. The damaged ones stay in the
// list with a type and an "_error", so that they can be shown as such.
TEST_F(AnnotationTest, DamagedAnnotationsAreReportedAndTheOthersLoad) {
  const std::string path = _dir.path("damaged.pdf");
  writePdf(path, letterPages(1));
  addMuPdfAnnotations(path, true);
  _client = connect(0, documentParams(path));
  ASSERT_EQ(_client->event("/DidFinishLoading")["_success"], true);
  const Json items = load(*_client);
  // The undamaged file gives 11 items, so the two further ones are the damaged ones counted below.
  // A fatal check is needed because item 12 is indexed later.
  ASSERT_EQ(items.size(), 13u) << items.dump();
  int damaged = 0;
  for (const Json& item : items) {
    EXPECT_TRUE(item["type"].is_string());
    if (item.contains("_error")) ++damaged;
  }
  EXPECT_EQ(damaged, 2);
  // Passes when the ink list is missing or empty: what could not be read must not turn up as
  // invented strokes.
  EXPECT_FALSE(items[12].contains("InkList") && !items[12]["InkList"].empty());
}

// The drag runs over the middle of a longer line, which shows that the mark follows the selection
// and that the text before, in and after it is split at the right places.
TEST_F(AnnotationTest, MarkupFromTheSelectionAndItsContextSnippets) {
  std::vector<PageSpec> pages = letterPages(1);
  pages[0].text = "Before the marked words after";
  openDocument(pages);
  // The drag goes from 110.4 to 244.8 points behind the start of the text at 72. The rect is a
  // mere filler of one unit; the place of the mark comes from the selection.
  const Json made = insert({{"type", "Highlight"}, {"rect", {0, 0, 1, 1}}, {"C", 0xffffeb3bu},
                            {"@selection", {{"start", {ux(72 + 24 * 4.6), uy(290)}}, {"end", {ux(72 + 24 * 10.2), uy(290)}}}}});
  ASSERT_FALSE(made["@rects"].empty());
  // The limit of 50 is longer than the whole text of 29 characters, so nothing is cut off and the
  // three parts can be joined to the full line.
  const Json answer = post(*_client, {{"_name", "/GetContextSnippets"}, {"maxContextLength", 50}, {"pageId", 1}, {"id", made["id"]}});
  ASSERT_EQ(answer["_success"], true) << answer.dump();
  const Json& s = answer["snippets"];
  // Joining the parts shows that no character is lost or doubled at the two seams. Spaces at the
  // end are dropped first, because page text can carry a joining space behind a line.
  std::string whole = s["pre"].get<std::string>() + s["curr"].get<std::string>() + s["post"].get<std::string>();
  while (!whole.empty() && whole.back() == ' ') whole.pop_back();
  EXPECT_EQ(whole, "Before the marked words after");
  // The cuts are checked only roughly, since the exact letters under the drag depend on the widths
  // of the glyphs.
  EXPECT_NE(s["curr"].get<std::string>().find("marked"), std::string::npos) << s.dump();
  EXPECT_EQ(s["curr"].get<std::string>().find("Before"), std::string::npos) << s.dump();

  // Dragging on re-marks the text; a narrower drag gives a narrower mark.
  const Json updated = post(*_client, {{"_name", "/Update"}, {"pageId", 1}, {"id", made["id"]}, {"isInserting", true},
                                       {"props", {{"@selection", {{"start", {ux(72 + 24 * 4.6), uy(290)}}, {"end", {ux(72 + 24 * 6), uy(290)}}}}}}});
  ASSERT_EQ(updated["_success"], true) << updated.dump();
  // Index 2 is the right edge. The second drag starts at the same point but ends at 216 points
  // instead of 316.8, so the edge must move left.
  EXPECT_LT(updated["data"]["props"]["@rects"][0][2].get<double>(), made["@rects"][0][2].get<double>());
}

// The box around the bare points has no width or height for a single point, and no height for the
// level stroke of 100 points. The annotation's rect therefore has to be wider than its points, or
// there would be no area to draw in or to click.
TEST_F(AnnotationTest, AnInkStrokeOfOnePointOrAStraightOneStillHasAnAreaAndADrawing) {
  openDocument(letterPages(1));
  for (const Json& stroke : {Json{{ux(300), uy(300)}}, Json{{ux(300), uy(300)}, {ux(400), uy(300)}}}) {
    const Json made = insert({{"type", "Ink"}, {"InkList", {stroke}}, {"C", 0xff000000u}, {"@thickness", 2.0}});
    const Json& r = made["rect"];
    EXPECT_GT(r[2].get<double>(), r[0].get<double>()) << made.dump();
    EXPECT_GT(r[3].get<double>(), r[1].get<double>()) << made.dump();
  }
  const std::string saved = _dir.path("saved.pdf");
  EXPECT_EQ(_client->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
  // Both strokes are on the page, so the loop checks the dot as well as the line.
  for (const auto& read : readAnnotations(saved, 0)) EXPECT_FALSE(read.appearance.empty());
}

// A paste sends a reference, not the props: the engine finds the source by document, page and
// annotation id. The test pastes into the same document, then into another, and then lets the
// reference go stale in several ways.
TEST_F(AnnotationTest, PasteCopiesAnAnnotationWithinAndAcrossDocuments) {
  openDocument(letterPages(2));
  const Json source = insert({{"type", "Square"}, {"rect", {ux(100), uy(100), ux(200), uy(150)}}, {"C", 0xffff0000u},
                              {"Contents", "copied"}, {"@thickness", 2.0}});
  // The document's id is announced in an event, and a reference needs it because page and
  // annotation ids mean something only within one document.
  const int64_t documentId = _client->event("documentDimensions")["documentId"].get<int64_t>();
  // The target gives a top-left corner and no size, so the copy keeps that of its source: 100 by
  // 50 points at 300, 400 ends at 400, 450.
  auto paste = [&](Client& client, int64_t pageId, const Json& reference) {
    return client.request({{"_name", "/Paste"}, {"_handler", "PASTE"}, {"domain", "ANNOTATION"}, {"pageId", pageId},
                           {"topLeft", {ux(300), uy(400)}}, {"data", reference}});
  };
  const Json reference = {{"documentId", documentId}, {"pageId", 1}, {"id", source["id"]}, {"domain", "ANNOTATION"}};

  const Json here = paste(*_client, 2, reference);
  ASSERT_EQ(here["_success"], true) << here.dump();
  // With an "id" in the request the load still answers with an array, here of one item.
  Json pasted = post(*_client, {{"_name", "/Load"}, {"pageId", 2}, {"id", here["id"]}})["data"];
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_TRUE(sameValue(pasted[0], {{"type", "Square"}, {"Contents", "copied"}, {"C", 0xffff0000u},
                                    {"rect", {ux(300), uy(400), ux(400), uy(450)}}}));

  TempDir other;
  writePdf(other.path("other.pdf"), letterPages(1));
  auto second = connect(0, documentParams(other.path("other.pdf")));
  ASSERT_EQ(second->event("/DidFinishLoading")["_success"], true);
  // The source document must still be open at this point, since the second client holds nothing of
  // it but the reference.
  const Json there = paste(*second, 1, reference);
  ASSERT_EQ(there["_success"], true) << there.dump();
  pasted = post(*second, {{"_name", "/Load"}, {"pageId", 1}, {"id", there["id"]}})["data"];
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_TRUE(sameValue(pasted[0], {{"type", "Square"}, {"Contents", "copied"}, {"rect", {ux(300), uy(400), ux(400), uy(450)}}}));
  const std::string saved = other.path("saved.pdf");
  EXPECT_EQ(second->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
  ASSERT_EQ(readAnnotations(saved, 0).size(), 1u);
  // Read from the saved file of the second document, which shows that the copy was really written
  // there and does not merely point to its source.
  EXPECT_EQ(readAnnotations(saved, 0)[0].contents, "copied");

  // Stale references: a deleted source, a closed document, a page that is not there.
  EXPECT_EQ(post(*_client, {{"_name", "/Delete"}, {"pageId", 1}, {"id", source["id"]}})["_success"], true);
  // The same reference worked before, so it is the deletion that makes it fail: a deleted source
  // is not pasted, even though it could still be undeleted.
  EXPECT_EQ(paste(*second, 1, reference)["_success"], false);
  Json noPage = reference;
  noPage["pageId"] = 9;
  EXPECT_EQ(paste(*second, 1, noPage)["_success"], false);
  Json noDocument = reference;
  noDocument["documentId"] = documentId + 1000;
  EXPECT_EQ(paste(*second, 1, noDocument)["_success"], false);
  // The refused pastes must leave nothing behind; the one item is the earlier copy.
  EXPECT_EQ(post(*second, {{"_name", "/Load"}, {"pageId", 1}})["data"].size(), 1u);
  second->closeLikeHost();
}

// The picture is given by its path and the engine builds the appearance. Moving the stamp must
// then change its rect alone, so the file is saved before and after the move and both are
// compared.
TEST_F(AnnotationTest, AnImageStampShowsItsPictureAndKeepsItWhenMoved) {
  openDocument(letterPages(1));
  const std::string picture = _dir.path("picture.png");
  // The picture of 40 by 20 has the same proportions as the rect of 80 by 40 points.
  writePng(picture, 40, 20);
  const Json made = insert({{"type", "Stamp"}, {"rect", {ux(300), uy(300), ux(380), uy(340)}}, {"Name", "/VLImageStamp"},
                            {"@image", picture}, {"@setupEmptyAP", true}});
  // The name is sent with a leading slash, as PDF writes names, and comes back without it.
  EXPECT_EQ(made["Name"], "VLImageStamp");
  const std::string first = _dir.path("first.pdf"), second = _dir.path("second.pdf");
  EXPECT_EQ(_client->request({{"_name", "/Document.Save"}, {"url", first}})["_success"], true);
  const Json moved = post(*_client, {{"_name", "/Update"}, {"pageId", 1}, {"id", made["id"]},
                                     {"props", {{"rect", {ux(100), uy(300), ux(180), uy(340)}}}}});
  EXPECT_EQ(moved["_success"], true) << moved.dump();
  EXPECT_EQ(_client->request({{"_name", "/Document.Save"}, {"url", second}})["_success"], true);
  const auto before = readAnnotations(first, 0), after = readAnnotations(second, 0);
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  // "Do" is the PDF operator that paints an external object such as an image, so its presence
  // shows that the stream draws the picture.
  EXPECT_NE(before[0].appearance.find("Do"), std::string::npos) << before[0].appearance;
  EXPECT_EQ(after[0].appearance, before[0].appearance);
  // Rects read back from the file are in points, so this compares with a plain 100 and not with
  // ux(100).
  EXPECT_NEAR(after[0].rect[0], 100, 0.5);
  // The picture's grey is on the page where the stamp now is.
  int w = 0, h = 0;
  const auto pixels = renderPage(second, "", 0, 1, false, w, h);
  ASSERT_FALSE(pixels.empty());
  // The centre of the moved stamp is at 140, 320. One pixel is one point here and takes one byte,
  // so the row counts w bytes and the index is 320 * w + 140.
  EXPECT_NEAR(pixels[static_cast<size_t>(320 * w + 140)], 0x80, 8);
}

// The text is drawn from the glyph positions in "@paragraph". A font is embedded where a standard
// one cannot serve: for letters it lacks or for a face of the host. The saved page is rendered to
// show that the glyphs really appear.
TEST_F(AnnotationTest, FreeTextIsDrawnFromTheGlyphPositionsEmbeddingAFontOnlyWhenNeeded) {
  // The host's families, as the module passes them on.
  auto processing = connect(1, Json::object());
  // Passes unless the answer says false outright, since a missing "_success" counts as true. The
  // families go through a processing connection of their own, before the document is opened.
  ASSERT_NE(processing->request({{"_name", "/InitAvailableFaces"}, {"families", {"DejaVu Sans"}}}).value("_success", true), false);
  processing->closeLikeHost();
  openDocument(letterPages(1));
  // Lays the glyphs out in cells of 10 by 14 with a step of 12, so two of them start at 4 and 16
  // points from the left of the box.
  auto freeText = [](double top, const char* face, Json unicodes) {
    Json rects = Json::array();
    for (size_t i = 0; i < unicodes.size(); ++i) rects.push_back({4.0 + 12.0 * static_cast<double>(i), 10.0, 10.0, 14.0});
    return Json{{"type", "FreeText"}, {"rect", {ux(100), uy(top), ux(300), uy(top + 40)}}, {"Contents", "text"},
                {"@paragraph", {{"unicodes", unicodes}, {"rects", rects}, {"faceName", face}, {"fontSize", 14.0}, {"color", 0xff0000ffu}}}};
  };
  struct Case {
    const char* what;
    Json props;
    bool embeds;
  };
  const std::vector<Case> cases = {{"Latin in a standard face", freeText(400, "Helvetica", {72, 105}), false},
                                   {"Greek in a standard face", freeText(500, "Helvetica", {0x3a9, 0x3bc}), true},
                                   {"Latin in a face of the host", freeText(600, "DejaVu Sans", {72, 105}), true}};
  // Inserted in the order of the list, which is why the annotations read back can be matched with
  // the cases by index.
  for (const Case& c : cases) insert(c.props);
  const std::string saved = _dir.path("saved.pdf");
  EXPECT_EQ(_client->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
  const auto read = readAnnotations(saved, 0);
  ASSERT_EQ(read.size(), cases.size());
  // Other readers draw each in the chosen blue: glyphs 14 points high, 10 above the box's bottom.
  int w = 0, h = 0;
  const auto pixels = renderPage(saved, "", 0, 2, true, w, h);
  ASSERT_FALSE(pixels.empty());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    // The resource name /F1 in the stream is taken as the sign of an embedded font.
    EXPECT_EQ(read[i].appearance.find("/F1") != std::string::npos, cases[i].embeds) << read[i].appearance;
    if (!cases[i].embeds) {
      // Hexadecimal 48 is 72, the code of "H": without an embedded font the letter is written by
      // its plain character code.
      EXPECT_NE(read[i].appearance.find("<48> Tj"), std::string::npos) << read[i].appearance;
    }
    // The boxes are 40 high and 100 apart, so their lower edges lie at 440, 540 and 640 points.
    const double bottom = 440 + 100.0 * static_cast<double>(i);
    int blue = 0;
    // The page is rendered at two pixels a point. For the first box the rows run from 832 to 860,
    // and the columns from 200 to 260 cover 100 to 130 points, which encloses both cells at 104 to
    // 126.
    for (int y = static_cast<int>((bottom - 24) * 2); y < static_cast<int>((bottom - 10) * 2); ++y) {
      for (int x = 200; x < 260; ++x) {
        const unsigned char* p = &pixels[(static_cast<size_t>(y) * w + x) * 3];
        // Three bytes a pixel in the order red, green, blue. The limits leave room for the
        // softened edges of the glyphs.
        if (p[2] > 200 && p[0] < 120) ++blue;
      }
    }
    // A low bar among the 1680 pixels searched: it tells drawn text from none without depending on
    // the shapes of the letters.
    EXPECT_GT(blue, 20);
  }
}

// The same pixel is read without the overlay, with it and after it was turned off, so the tint is
// shown to come from the overlay and to leave no trace.
TEST_F(AnnotationTest, TheLinkOverlayTintsLinkAreasUntilItIsTurnedOff) {
  std::vector<PageSpec> pages = letterPages(1);
  // The link is part of the file, not inserted by a request. The probe at 450, 525 is the centre
  // of its area.
  pages[0].links.push_back({400, 500, 500, 550, "https://example.org/", -1, 0, 0});
  openDocument(pages);
  _client->send({{"_name", "/DidChangeView"}, {"zoom", 1}, {"pixelRatio", 1}, {"width", 900}, {"height", 1100}, {"x", 0}, {"y", 0}});
  FramePtr plain = _client->frame();
  ASSERT_NE(plain, nullptr);
  const Json metrics = Json::parse(OrvaneFrame_GetMetrics(plain.get()));
  const int px = static_cast<int>(ux(450) - metrics["x"].get<double>());
  const int py = static_cast<int>(8 + uy(525) - metrics["y"].get<double>());
  EXPECT_EQ(pixelAt(plain.get(), px, py), 0xffffffffu);
  _client->send({{"_name", "/Paint.LinkOverlay"}, {"color", 1142851813}});
  const uint32_t tinted = pixelAt(_client->frame().get(), px, py);
  EXPECT_NE(tinted, 0xffffffffu);
  // Compares the lowest byte, blue, with the red one instead of a fixed colour, so the exact
  // blending stays open.
  EXPECT_GT(tinted & 0xff, (tinted >> 16) & 0xff) << std::hex << tinted;  // bluish
  // Colour 0 turns the overlay off, and the paper must be pure white again.
  _client->send({{"_name", "/Paint.LinkOverlay"}, {"color", 0}});
  EXPECT_EQ(pixelAt(_client->frame().get(), px, py), 0xffffffffu);
}

// A new free text takes its face, size and colour from a style made beforehand; later updates
// change one part at a time, and what they do not name must stay.
TEST_F(AnnotationTest, AFreeTextTakesItsLookFromTheParagraphStyleAndTheInspector) {
  openDocument(letterPages(1));
  // The style has to exist first, because the insertion refers to it by the index in this answer.
  const Json style = _client->request({{"_name", "/Style.Ensure"}, {"_handler", "STYLE"}, {"faceName", "Times New Roman"},
                                       {"fontSize", 18}, {"fillColor", 0xff00ff00u}, {"strokeColor", 0}});
  ASSERT_EQ(style["_success"], true) << style.dump();
  const Json made = insert({{"type", "FreeText"}, {"rect", {ux(100), uy(100), ux(300), uy(140)}}, {"Contents", "Styled"},
                            {"beginningStyle", style["index"]}, {"alignment", "center"}});
  // One style shows up in several props: its fill colour as "C" and as the text's colour, and the
  // centred alignment as "Q" 1 and again in the metrics.
  EXPECT_TRUE(sameValue(made, {{"C", 0xff00ff00u}, {"Q", 1},
                               {"@textMetrics", {{"face", "Times New Roman"}, {"fontSize", 18.0}, {"align", "center"}}},
                               {"@textState", {{"fontName", "Times New Roman"}, {"fontSize", 18.0}, {"color", 0xff00ff00u}}}}))
      << made.dump();
  // A PDF name cannot hold a plain space, so each is written as #20. The colour 0xff00ff00 becomes
  // the components 0 1 0.
  EXPECT_EQ(made["DA"], "/Times#20New#20Roman 18 Tf 0 1 0 rg");

  auto update = [&](const Json& props) {
    const Json answer = post(*_client, {{"_name", "/Update"}, {"pageId", 1}, {"id", made["id"]}, {"props", props}});
    EXPECT_EQ(answer["_success"], true) << answer.dump();
    return answer["data"]["props"];
  };
  // Changing the colour alone must not reset the face to a default.
  Json changed = update({{"C", 0xffff0000u}});
  EXPECT_EQ(changed["C"], 0xffff0000u);
  EXPECT_EQ(changed["@textMetrics"]["face"], "Times New Roman");
  // The colour expected here is the red of the update before, so the order of the two matters.
  // Alignment to the right gives "Q" 2.
  changed = update({{"@textMetrics", {{"face", "Helv"}, {"fontSize", 9}, {"align", "right"}}}});
  EXPECT_TRUE(sameValue(changed, {{"C", 0xffff0000u}, {"Q", 2}, {"@textMetrics", {{"face", "Helv"}, {"fontSize", 9.0}, {"align", "right"}}}}));
}

// Ids of pages and annotations must stay valid when pages move. The three annotations cover a page
// that stays, a page that goes and a deletion undone only after the move.
TEST_F(AnnotationTest, IdsOutliveRearrangingThePages) {
  openDocument(letterPages(3));
  const Json square = {{"type", "Square"}, {"rect", {ux(100), uy(100), ux(200), uy(200)}}, {"C", 0xffff0000u}};
  const int64_t first = insert(square, 1)["id"].get<int64_t>();
  const int64_t kept = insert(square, 2)["id"].get<int64_t>();
  const int64_t deleted = insert(square, 3)["id"].get<int64_t>();
  // Deleted before the pages are rearranged, so the engine has to keep what it needs for restoring
  // through that change.
  EXPECT_EQ(post(*_client, {{"_name", "/Delete"}, {"pageId", 3}, {"id", deleted}})["_success"], true);

  // The third page first, then the second; the first goes.
  const Json answer = _client->request({{"_name", "/Document.ReorganizePages"}, {"entries", {2, 1}}, {"uris", Json::array()}});
  ASSERT_EQ(answer["_success"], true) << answer.dump();
  // Page id 2 still names the same page. The entries 2 and 1 of the request are positions counted
  // from 0, which here are the pages with ids 3 and 2.
  EXPECT_EQ(load(*_client, 2)[0]["id"], kept);
  EXPECT_EQ(post(*_client, {{"_name", "/Update"}, {"pageId", 2}, {"id", kept}, {"props", {{"Contents", "still here"}}}})["_success"], true);
  EXPECT_EQ(post(*_client, {{"_name", "/Undelete"}, {"pageId", 3}, {"id", deleted}})["_success"], true);
  EXPECT_EQ(load(*_client, 3)[0]["id"], deleted);
  // The first page was not among the entries, so its annotation went with it and its id must no
  // longer be accepted.
  EXPECT_EQ(post(*_client, {{"_name", "/Update"}, {"pageId", 1}, {"id", first}, {"props", {{"Contents", "gone"}}}})["_success"], false);
  const Json pages = _client->request({{"_name", "/GetPagesWithAnnotations"}, {"_handler", "ANNOTATION"}});
  // These are positions in the new order: page id 3 is now at 0 and page id 2 at 1. The restored
  // annotation counts again, or 0 would be missing.
  EXPECT_EQ(pages["pages"], Json::array({0, 1}));
}

}  // namespace
}  // namespace orvane::testing
