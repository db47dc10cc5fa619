// The document's text style table: ensuring gives one index per distinct style, loading gives it
// back, and bad styles and unknown indexes are refused.
#include "engine_harness.h"
#include "pdf_factory.h"

namespace orvane::testing {
namespace {

// Each test starts with a one-page document already loaded. The two helpers take Json values
// rather than typed ones, so a test can also send values of the wrong type, and they hand back the
// whole reply for success or refusal to be checked.
class StyleTest : public OpenDocumentTest {
 protected:
  void SetUp() override {
    OpenDocumentTest::SetUp();
    openDocument(letterPages(1));
  }
  // The stroke colour is fixed at 0, so styles made here differ by face, size or fill alone.
  Json ensure(const Json& face, const Json& size, const Json& fill) {
    return _client->request({{"_name", "/Style.Ensure"}, {"_handler", "STYLE"}, {"faceName", face},
                             {"fontSize", size}, {"fillColor", fill}, {"strokeColor", 0}});
  }
  Json load(const Json& index) {
    return _client->request({{"_name", "/Style.Load"}, {"_handler", "STYLE"}, {"styleIndex", index}});
  }
};

// The order of the calls matters: a new style gets the next number from 0, and the fifth call
// repeats the first and must get 0 again.
TEST_F(StyleTest, EnsuredStylesAreNumberedOnceAndLoadBack) {
  EXPECT_EQ(ensure("Helvetica", 12, 0xff000000u)["index"], 0);
  EXPECT_EQ(ensure("Helvetica-Bold", 12, 0xff000000u)["index"], 1);
  EXPECT_EQ(ensure("Helvetica", 12.5, 0xff000000u)["index"], 2);
  EXPECT_EQ(ensure("Helvetica", 12, 0xffff0000u)["index"], 3);
  EXPECT_EQ(ensure("Helvetica", 12, 0xff000000u)["index"], 0);

  Json style = load(3)["style"];
  EXPECT_EQ(style["faceName"], "Helvetica");
  EXPECT_DOUBLE_EQ(style["fontSize"].get<double>(), 12);
  EXPECT_EQ(style["fillColor"].get<uint32_t>(), 0xffff0000u);
  EXPECT_DOUBLE_EQ(load(2)["style"]["fontSize"].get<double>(), 12.5);
}

TEST_F(StyleTest, BadStylesAndUnknownIndexesAreRefused) {
  // This good style takes index 0, which makes 1 the first unknown index in the loads below.
  ASSERT_EQ(ensure("Helvetica", 12, 0)["index"], 0);
  struct Case {
    Json face, size, fill;
  };
  // The two bad fill numbers lie just outside the unsigned 32-bit range, one below it and one
  // above.
  for (const Case& c : {Case{"", 12, 0}, Case{7, 12, 0}, Case{"Helvetica", 0, 0}, Case{"Helvetica", -3, 0},
                        Case{"Helvetica", "12", 0}, Case{"Helvetica", 12, -1}, Case{"Helvetica", 12, 0x100000000LL},
                        Case{"Helvetica", 12, "red"}, Case{std::string(300, 'F'), 12, 0}}) {
    SCOPED_TRACE(c.face.dump() + " " + c.size.dump() + " " + c.fill.dump());
    Json answer = ensure(c.face, c.size, c.fill);
    EXPECT_EQ(answer["_success"], false);
    EXPECT_TRUE(answer["_error"].is_string());
  }
  for (const Json& index : {Json(1), Json(-1), Json(1000000), Json("0"), Json(nullptr)}) {
    SCOPED_TRACE(index.dump());
    EXPECT_EQ(load(index)["_success"], false);
  }
  // Nothing was added by the refused ones.
  EXPECT_EQ(ensure("Times-Roman", 10, 0)["index"], 1);
}

}  // namespace
}  // namespace orvane::testing
