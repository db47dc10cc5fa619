// The images of a page as content items: their placement as "/Load" reports it; moving, resizing,
// turning, cropping, replacing and inserting, each read back after a save and a reopen; export of
// an image's own pixels; alpha by the soft mask; and bad requests that leave the page as it was.
#include "content_fixture.h"
#include "pdf_factory.h"

#include <fstream>

namespace orvane::testing {
namespace {

// Im1 (4 × 2: red, green, blue, white over greys) 100 × 50 points at (320, 400) from the bottom;
// Im2 (red, its right half clear) below it; text above both.
const std::string kImagePage =
    "BT /F1 12 Tf 72 700 Td (Images below.) Tj ET\n"
    "q 100 0 0 50 320 400 cm /Im1 Do Q\n"
    "q 60 0 0 60 320 200 cm /Im2 Do Q\n";
// An inline image of two pixels, red and blue.
const std::string kInlinePage = std::string("q 80 0 0 40 100 500 cm BI /W 2 /H 1 /BPC 8 /CS /RGB ID ") +
                                std::string("\xff\x00\x00\x00\x00\xff", 6) + " EI Q\n";

// Page units of a point of the page as shown, (x, y) from its top-left corner.
double imageUx(double x) { return 5 + x * kUnits; }
double imageUy(double y) { return 3 + y * kUnits; }

class ContentImageTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    _original = _dir.path("images.pdf");
    writeContentPdf(_original, {kImagePage, kImagePage, kInlinePage}, {0, 90, 0});
    openContent(_original);
  }
  Json content(const std::string& name, int page, Json payload = Json::object()) {
    return ContentTest::content(name, page, std::move(payload), "Image");
  }
  static std::vector<Json> imagesIn(const Json& items) {
    std::vector<Json> images;
    for (const Json& item : items) {
      if (item["type"] == "Image") images.push_back(item);
    }
    return images;
  }
  std::vector<Json> images(int page) { return imagesIn(content("/Load", page)["data"]); }
  // The page's images as a newly opened copy of the saved file reports them.
  std::vector<Json> imagesAfterReopen(const std::string& path, int page) {
    std::vector<int64_t> pageIds;
    std::unique_ptr<Client> other = openContent(path, pageIds);
    std::vector<Json> found = imagesIn(request(*other, pageIds, "/Load", page, Json::object(), "Image")["data"]);
    other->closeLikeHost();
    return found;
  }
  static void expectRect(const Json& actual, const Json& expected) {
    ASSERT_EQ(actual.size(), 4u) << actual.dump();
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(actual[i].get<double>(), expected[i].get<double>(), 0.05) << i;
  }

  std::string _original;
};

TEST_F(ContentImageTest, LoadReportsEachImageWithItsPlace) {
  std::vector<Json> found = images(0);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_GT(found[0]["id"].get<int64_t>(), 0);
  EXPECT_NE(found[0]["id"], found[1]["id"]);
  expectRect(found[0]["rect"], {imageUx(320), imageUy(792 - 450), imageUx(420), imageUy(792 - 400)});
  EXPECT_EQ(found[0]["degrees"], 0);
  EXPECT_FALSE(found[0].contains("cropRegion"));
  // Text blocks and images of a page have ids of their own.
  const Json all = content("/Load", 0)["data"];
  EXPECT_EQ(all.size(), 3u);
  // On a page turned a quarter, the image shows turned and upright sides swap.
  found = images(1);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]["degrees"], 90);
  const Json r = found[0]["rect"];
  EXPECT_NEAR(r[2].get<double>() - r[0].get<double>(), 50 * kUnits, 0.05);
  EXPECT_NEAR(r[3].get<double>() - r[1].get<double>(), 100 * kUnits, 0.05);
  // An inline image is an item as well.
  found = images(2);
  ASSERT_EQ(found.size(), 1u);
  expectRect(found[0]["rect"], {imageUx(100), imageUy(792 - 540), imageUx(180), imageUy(792 - 500)});
}

TEST_F(ContentImageTest, ChangesSurviveSaveAndReopen) {
  const std::string blue = _dir.path("blue.png");
  writePng(blue, 3, 3, 0x0000ff);
  struct Case {
    const char* what;
    int page;
    int index;  // which image of the page
    Json props;
    Json rect;      // expected after reopening
    int degrees;
    Json crop;      // expected, or null
    double probeX, probeY;  // a point (72 dpi pixels) and the colour shown there after saving
    uint32_t colour;
  };
  const double l = imageUx(320), t = imageUy(342), r = imageUx(420), b = imageUy(392);
  const Case cases[] = {
      {"move", 0, 0, {{"rect", {l + 40, t + 20, r + 40, b + 20}}}, {l + 40, t + 20, r + 40, b + 20}, 0, nullptr,
       320 + 30 + 12, 342 + 15 + 6, 0xff0000},
      {"resize", 0, 0, {{"rect", {l, t, l + 400, t + 100}}}, {l, t, l + 400, t + 100}, 0, nullptr, 320 + 20, 342 + 10,
       0xff0000},
      {"turn", 0, 0, {{"degrees", 90}}, {l + 25 * kUnits, t - 25 * kUnits, r - 25 * kUnits, b + 25 * kUnits}, 90,
       nullptr, 370 + 15, 367 - 40, 0xff0000},
      {"crop", 0, 0, {{"cropRegion", {l, t, l + 50 * kUnits, b}}}, {l, t, r, b}, 0, Json{l, t, l + 50 * kUnits, b},
       320 + 75, 342 + 10, 0xffffff},
      {"replace", 0, 1, {{"filePath", blue}}, {imageUx(320), imageUy(792 - 260), imageUx(380), imageUy(792 - 200)}, 0, nullptr, 350, 562,
       0x0000ff},
      {"inline image moved", 2, 0, {{"rect", {imageUx(300), imageUy(100), imageUx(380), imageUy(140)}}},
       {imageUx(300), imageUy(100), imageUx(380), imageUy(140)}, 0, nullptr, 310, 120, 0xff0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each change starts from the file as it was made.
    _client->closeLikeHost();
    openContent(_original);
    const Json item = images(c.page).at(static_cast<size_t>(c.index));
    const Json reply = content("/Update", c.page, {{"id", item["id"]}, {"props", c.props}});
    ASSERT_EQ(reply["_success"], true) << reply.dump();
    expectRect(reply["data"]["props"]["rect"], c.rect);
    const std::string path = save();
    const std::vector<Json> reopened = imagesAfterReopen(path, c.page);
    ASSERT_EQ(reopened.size(), images(c.page).size());
    const Json& again = reopened.at(static_cast<size_t>(c.index));
    expectRect(again["rect"], c.rect);
    EXPECT_EQ(again["degrees"], c.degrees);
    if (c.crop.is_null()) {
      EXPECT_FALSE(again.contains("cropRegion"));
    } else {
      expectRect(again["cropRegion"], c.crop);
    }
    const ReadPage shown = readPage(path, c.page);
    EXPECT_EQ(shown.pixel(static_cast<int>(c.probeX), static_cast<int>(c.probeY)), c.colour);
    // The text of the page stays.
    if (c.page == 0) {
      EXPECT_NE(shown.text.find(U"Images below."), std::u32string::npos);
    }
  }
}

TEST_F(ContentImageTest, InsertedImagesAreDrawnOnTop) {
  const std::string blue = _dir.path("blue.png");
  writePng(blue, 30, 20, 0x0000ff);
  const size_t before = images(0).size();
  Json reply = content("/Insert", 0, {{"props", {{"type", "Image"}, {"filePath", blue}, {"rect", {imageUx(50), imageUy(50), imageUx(150), imageUy(100)}}}}});
  ASSERT_EQ(reply["_success"], true) << reply.dump();
  EXPECT_GT(reply["data"]["props"]["id"].get<int64_t>(), 0);
  reply = content("/Insert", 0, {{"props", {{"type", "Image"}, {"filePath", blue}, {"topLeft", {imageUx(300), imageUy(50)}}}}});
  ASSERT_EQ(reply["_success"], true) << reply.dump();
  const Json natural = reply["data"]["props"]["rect"];
  EXPECT_NEAR(natural[0].get<double>(), imageUx(300), 0.05);
  EXPECT_GT(natural[2].get<double>() - natural[0].get<double>(), natural[3].get<double>() - natural[1].get<double>());
  EXPECT_EQ(images(0).size(), before + 2);
  const std::string path = save();
  EXPECT_EQ(imagesAfterReopen(path, 0).size(), before + 2);
  const ReadPage shown = readPage(path, 0);
  EXPECT_EQ(shown.pixel(100, 75), 0x0000ffu);
  EXPECT_NE(shown.text.find(U"Images below."), std::u32string::npos);
}

TEST_F(ContentImageTest, DeletedImagesLeaveThePageAndComeBack) {
  const Json item = images(0)[0];
  ASSERT_EQ(content("/Delete", 0, {{"id", item["id"]}})["_success"], true);
  EXPECT_EQ(images(0).size(), 1u);
  std::string path = save();
  EXPECT_EQ(readPage(path, 0).pixel(330, 350), 0xffffffu);
  EXPECT_EQ(imagesAfterReopen(path, 0).size(), 1u);
  ASSERT_EQ(content("/Undelete", 0, {{"id", item["id"]}})["_success"], true);
  EXPECT_EQ(images(0).size(), 2u);
  path = save();
  EXPECT_EQ(readPage(path, 0).pixel(330, 350), 0xff0000u);
}

TEST_F(ContentImageTest, ExportWritesTheImagesOwnPixelsAndAlphaFollowsTheMask) {
  const std::vector<Json> found = images(0);
  const std::string opaque = _dir.path("opaque.png"), masked = _dir.path("masked.png");
  Json reply = content("/Export", 0, {{"id", found[0]["id"]}, {"filePath", opaque}, {"saveAsBMP", false}});
  ASSERT_EQ(reply["_success"], true) << reply.dump();
  reply = content("/Export", 0, {{"id", found[1]["id"]}, {"filePath", masked}, {"saveAsBMP", false}});
  ASSERT_EQ(reply["_success"], true) << reply.dump();
  // The files are PNG images of the images' own sizes.
  for (const auto& [file, width, height] : {std::tuple{opaque, 4, 2}, std::tuple{masked, 2, 2}}) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    auto be32 = [&](size_t at) {
      return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
             (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    EXPECT_EQ(be32(16), width);
    EXPECT_EQ(be32(20), height);
    // Colour type: RGB for the opaque image, RGB with alpha for the masked one.
    EXPECT_EQ(static_cast<int>(bytes[25]), file == masked ? 6 : 2);
  }
  EXPECT_EQ(content("/HasAlphaChannel", 0, {{"id", found[0]["id"]}})["alpha"], false);
  EXPECT_EQ(content("/HasAlphaChannel", 0, {{"id", found[1]["id"]}})["alpha"], true);
}

TEST_F(ContentImageTest, BadRequestsLeaveThePageAsItWas) {
  const std::string text = _dir.path("not-an-image.png");
  std::ofstream(text) << "just some text";
  const Json item = images(0)[0];
  const Json id = item["id"];
  struct Case {
    std::string name;
    Json payload;
  };
  const Case cases[] = {
      {"/Update", {{"id", 9999}, {"props", {{"rect", {0, 0, 10, 10}}}}}},
      {"/Update", {{"id", id}, {"props", {{"filePath", text}}}}},
      {"/Update", {{"id", id}, {"props", {{"filePath", _dir.path("missing.png")}}}}},
      {"/Update", {{"id", id}, {"props", {{"cropRegion", {0, 0, 20, 20}}}}}},
      {"/Update", {{"id", id}, {"props", {{"degrees", 45}}}}},
      {"/Update", {{"id", id}, {"props", {{"rect", {10, 10, 5, 20}}}}}},
      {"/Insert", {{"props", {{"type", "Image"}, {"filePath", text}, {"rect", {0, 0, 10, 10}}}}}},
      {"/Insert", {{"props", {{"type", "Image"}, {"filePath", text}}}}},
      {"/Export", {{"id", 9999}, {"filePath", _dir.path("x.png")}}},
      {"/HasAlphaChannel", {{"id", 9999}}},
      {"/Delete", {{"id", 9999}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.payload.dump());
    const Json reply = content(c.name, 0, c.payload);
    EXPECT_EQ(reply["_success"], false);
    EXPECT_TRUE(reply["_error"].is_string());
  }
  const std::vector<Json> after = images(0);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], item);
  EXPECT_FALSE(_client->hasEvent("/Document.OnDirtyChanged"));
}

}  // namespace
}  // namespace orvane::testing
