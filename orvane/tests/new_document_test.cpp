// Documents made from new-document inputs instead of a file.
#include "engine_harness.h"
#include "pdf_factory.h"


namespace orvane::testing {
namespace {

// Fixture for loads that name no file: each test passes its inputs as the newDocumentInput load
// parameter, then reads the page list and the load result from the client's events. Files that the
// inputs point to live in the fixture's temporary directory.
class NewDocumentTest : public EngineTest {
 protected:
  Json paramsFor(const Json& inputs) {
    return {{"isDark", false}, {"backgroundColor", "ffe0e0e0"}, {"pageBorderColor", "ffbdbdbd"},
            {"grayScaleShift", "14"}, {"newDocumentInput", inputs}};
  }
  // Hides the free function of the same name, so the call inside has to be qualified or it would
  // find this method. Returning the path lets a test put the result straight into an input's url.
  std::string writePng(const std::string& name, int width, int height) {
    const std::string path = _dir.path(name);
    orvane::testing::writePng(path, width, height);
    return path;
  }

  TempDir _dir;
};

TEST_F(NewDocumentTest, AnEmptyListMakesOneBlankDirtyPage) {
  auto client = connect(0, paramsFor(Json::array()));
  Json dimensions = client->event("documentDimensions");
  EXPECT_EQ(dimensions["pageDimensions"].size(), 1u);
  EXPECT_EQ(dimensions["documentDirty"], true);
  EXPECT_EQ(client->event("/DidFinishLoading")["_success"], true);
  client->closeLikeHost();
}

TEST_F(NewDocumentTest, PdfImageAndTextInputsBecomePagesInOrder) {
  const std::string pdf = _dir.path("three.pdf");
  writePdf(pdf, letterPages(3));
  const std::string png = writePng("picture.png", 300, 200);
  Json inputs = Json::array({{{"format", "vellora.mac/private"}, {"data", "{}"}},
                             {{"format", "pdf"}, {"url", pdf}},
                             {{"format", "image/png"}, {"url", png}},
                             {{"format", "text"}, {"data", "Line one\nLine two"}},
                             {{"format", "unknown"}, {"url", pdf}}});
  auto client = connect(0, paramsFor(inputs));
  Json dimensions = client->event("documentDimensions");
  ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
  const Json& pages = dimensions["pageDimensions"];
  // The private input adds nothing, the PDF three pages, the image one and the text one. The last
  // three come from the input with the unknown format, whose url is the same PDF. The check is
  // fatal because the index 3 used next needs at least four pages.
  ASSERT_EQ(pages.size(), 3u + 1u + 1u + 3u);
  // The image page is wider than high, like the picture.
  EXPECT_GT(pages[3]["width"].get<double>(), pages[3]["height"].get<double>());

  // Saving gives it a path.
  const std::string saved = _dir.path("new.pdf");
  EXPECT_EQ(client->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
  EXPECT_EQ(client->event("/Document.OnURIChanged")["url"], saved);
  EXPECT_EQ(client->event("/Document.OnDirtyChanged")["dirty"], false);
  client->closeLikeHost();
  auto reopened = connect(0, documentParams(saved));
  // Counting again through a second connection shows that the pages reached the file, not just the
  // first client's memory.
  EXPECT_EQ(reopened->event("documentDimensions")["pageDimensions"].size(), 8u);
  reopened->closeLikeHost();
}

TEST_F(NewDocumentTest, InputsThatMakeNoPageFailTheLoad) {
  // Two inputs name files that were never written and two are not lists at all. An empty list is
  // different: it loads successfully with one blank page.
  for (const Json& inputs : {Json::array({{{"format", "pdf"}, {"url", _dir.path("missing.pdf")}}}),
                             Json::array({{{"format", "image/png"}, {"url", _dir.path("missing.png")}}}),
                             Json(5), Json("text")}) {
    SCOPED_TRACE(inputs.dump());
    auto client = connect(0, paramsFor(inputs));
    Json finished = client->event("/DidFinishLoading");
    EXPECT_EQ(finished["_success"], false);
    EXPECT_EQ(finished["_errorCode"], 3);
    client->closeLikeHost();
  }
}

}  // namespace
}  // namespace orvane::testing
