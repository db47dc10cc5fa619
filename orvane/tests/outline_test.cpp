// The outline: loading, replacing the whole tree, saving and reopening; malformed trees and broken
// files.
#include "engine_harness.h"
#include "pdf_factory.h"

namespace orvane::testing {
namespace {

// Fixture that sends outline requests to an open document and compares the trees that come back.
// The usual path is to set a tree, load it again and compare it item by item, on the same client
// or on one that reopened the saved file.
class OutlineTest : public OpenDocumentTest {
 protected:
  // Takes the client as a parameter so that it also works on a reopened document, while set always
  // talks to the fixture's own client. A failed answer is reported with its full text, but the
  // test goes on.
  Json load(Client& client) {
    Json answer = client.request({{"_name", "/Load"}, {"_handler", "OUTLINE"}});
    EXPECT_EQ(answer["_success"], true) << answer.dump();
    return answer["data"];
  }
  Json set(const Json& data) { return _client->request({{"_name", "/Set"}, {"_handler", "OUTLINE"}, {"data", data}}); }
  // Covers two levels, an item with no target and a title outside ASCII. Pages count from zero, so
  // the three pages 0, 1 and 2 need a document of at least three pages.
  static Json nested() {
    return Json::parse(R"([
      {"title": "Chapter 1", "page": 0, "x": 5, "y": 103, "children": [
        {"title": "Section 1.1", "page": 1, "x": 85, "y": 403, "children": []},
        {"title": "Note without a target", "children": []}]},
      {"title": "Chapter 2 — Ünïcode", "page": 2, "x": 5, "y": 3, "children": []}])");
  }
  // Titles, pages and targets within a hundredth of a unit.
  static void expectSameOutline(const Json& actual, const Json& expected) {
    // A fatal check here leaves only the current call, which is enough to keep the loop from
    // indexing past the end of a shorter list.
    ASSERT_EQ(actual.size(), expected.size()) << actual.dump();
    for (size_t i = 0; i < expected.size(); ++i) {
      // The traces pile up through the recursion, so a failure in a nested item shows the titles
      // of its parents too.
      SCOPED_TRACE(expected[i]["title"].get<std::string>());
      EXPECT_EQ(actual[i]["title"], expected[i]["title"]);
      // An item without a target must come back without a page key. Its page and position are
      // compared only when the expected item has them.
      EXPECT_EQ(actual[i].contains("page"), expected[i].contains("page"));
      if (expected[i].contains("page")) {
        EXPECT_EQ(actual[i]["page"], expected[i]["page"]);
        EXPECT_NEAR(actual[i]["x"].get<double>(), expected[i]["x"].get<double>(), 0.01);
        EXPECT_NEAR(actual[i]["y"].get<double>(), expected[i]["y"].get<double>(), 0.01);
      }
      ASSERT_TRUE(actual[i]["children"].is_array());
      expectSameOutline(actual[i]["children"], expected[i]["children"]);
    }
  }
};

TEST_F(OutlineTest, ASetOutlineIsLoadedBackAndSurvivesSaving) {
  openDocument(letterPages(3));
  // A document without an outline answers with an empty list, not with an error or null.
  EXPECT_EQ(load(*_client), Json::array());
  EXPECT_EQ(set(nested())["_success"], true);
  EXPECT_EQ(_client->event("/Document.OnDirtyChanged")["dirty"], true);
  expectSameOutline(load(*_client), nested());

  const std::string saved = _dir.path("saved.pdf");
  EXPECT_EQ(_client->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
  auto reopened = connect(0, documentParams(saved));
  ASSERT_EQ(reopened->event("/DidFinishLoading")["_success"], true);
  expectSameOutline(load(*reopened), nested());

  // Replacing with nothing removes the outline.
  EXPECT_EQ(reopened->request({{"_name", "/Set"}, {"_handler", "OUTLINE"}, {"data", Json::array()}})["_success"], true);
  EXPECT_EQ(load(*reopened), Json::array());
  reopened->closeLikeHost();
}

TEST_F(OutlineTest, AMalformedTreeIsRefusedAndChangesNothing) {
  openDocument(letterPages(3));
  ASSERT_EQ(set(nested())["_success"], true);
  // In order: two values that are not lists, a missing title, a numeric title, a page given as a
  // string, an x given as a string, children that are an object, and a bad element one level down.
  // The last shows that nested lists are checked as well.
  const Json bad[] = {
      Json::object(),
      Json("text"),
      Json::parse(R"([{"page": 0, "children": []}])"),
      Json::parse(R"([{"title": 7, "children": []}])"),
      Json::parse(R"([{"title": "A", "page": "0", "children": []}])"),
      Json::parse(R"([{"title": "A", "page": 0, "x": "left", "children": []}])"),
      Json::parse(R"([{"title": "A", "children": {"title": "B"}}])"),
      Json::parse(R"([{"title": "A", "children": [{"title": "B"}, 3]}])"),
  };
  for (const Json& data : bad) {
    SCOPED_TRACE(data.dump());
    Json answer = set(data);
    EXPECT_EQ(answer["_success"], false);
    EXPECT_TRUE(answer["_error"].is_string());
  }
  Json deep = Json::array({{{"title", "leaf"}}});
  // Each pass wraps the tree in one more parent, so the leaf ends up under 100 levels. Every item
  // is well formed, which leaves the depth as the reason for refusal.
  for (int i = 0; i < 100; ++i) deep = Json::array({{{"title", "level"}, {"children", deep}}});
  EXPECT_EQ(set(deep)["_success"], false);
  // A request with no data field at all is refused too, whereas an empty list is a valid way to
  // clear the outline.
  EXPECT_EQ(_client->request({{"_name", "/Set"}, {"_handler", "OUTLINE"}})["_success"], false);
  // Loaded only after all the refusals, so a single one that had altered or cleared the first tree
  // would show up here.
  expectSameOutline(load(*_client), nested());
}

TEST_F(OutlineTest, ATargetOutsideTheDocumentIsDropped) {
  openDocument(letterPages(3));
  // Valid pages here are 0 to 2. The request still succeeds with page 99: the item keeps its title
  // and loses only its target. It also leaves out children, which comes back as an empty list.
  ASSERT_EQ(set(Json::parse(R"([{"title": "Far", "page": 99, "x": 1, "y": 2}])"))["_success"], true);
  Json outline = load(*_client);
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_EQ(outline[0]["title"], "Far");
  EXPECT_FALSE(outline[0].contains("page"));
  EXPECT_EQ(outline[0]["children"], Json::array());
}

TEST_F(OutlineTest, BrokenOutlinesOpenAndAnswer) {
  // Objects are referred to by their place in the list, starting at 1: the only page is 3, the
  // outline root is 4, and the two strings passed in become 5 and 6. The items must therefore name
  // 4 as their parent and each other as 5 and 6.
  auto fileWith = [&](const std::string& name, const std::string& first, const std::string& second) {
    const std::string path = _dir.path(name);
    writeFile(path, handWrittenPdf({"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                                    "<< /Type /Outlines /First 5 0 R /Last 6 0 R /Count 2 >>", first, second}));
    return path;
  };
  {
    // A target on an object that does not exist: the bookmark stays (MuPDF sends it to the first page).
    auto client = connect(0, documentParams(fileWith(
                                 "target.pdf", "<< /Title (Broken target) /Parent 4 0 R /Next 6 0 R /Dest [99 0 R /XYZ 0 0 0] >>",
                                 "<< /Title (Fine) /Parent 4 0 R /Prev 5 0 R /Dest [3 0 R /XYZ 0 792 0] >>")));
    ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
    Json outline = load(*client);
    ASSERT_EQ(outline.size(), 2u) << outline.dump();
    EXPECT_EQ(outline[0]["title"], "Broken target");
    // The intact second item points at object 3, the only page, so a broken neighbour must not
    // disturb its target.
    EXPECT_EQ(outline[1]["page"], 0);
    client->closeLikeHost();
  }
  {
    // Items that loop back on themselves: whatever MuPDF makes of it, the answer is a list.
    auto client = connect(0, documentParams(fileWith(
                                 "loop.pdf", "<< /Title (One) /Parent 4 0 R /Next 6 0 R >>",
                                 "<< /Title (Loop) /Parent 4 0 R /Prev 5 0 R /Next 5 0 R /First 6 0 R >>")));
    ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
    // Item 6 names 5 as its next item and itself as its first child, so following the links
    // blindly would never end. Only the shape of the answer is checked, not how many items it
    // holds.
    EXPECT_TRUE(load(*client).is_array());
    client->closeLikeHost();
  }
}

}  // namespace
}  // namespace orvane::testing
