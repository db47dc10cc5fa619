// The editor's text styles: loaded once per index, registered with the engine, failures asked
// again later.
#include <gtest/gtest.h>

#include "app/pdf/processor.h"
#include "app/pdf/style_manager.h"
#include "app/tests/pdf/support/editor_fixture.h"

namespace vellora {
namespace {

using testing::EditorTest;

// Drives the style manager of a loaded editor with scripted engine replies and counts the requests
// it sends, which shows when a kept style is used instead of asking the engine. Loading by index
// and registering a style fill the same map, keyed by the engine's index. The constructor loads
// the face list first and the editor after it, as the tests resolve "Times Roman" against that
// list.
class StyleManagerTest : public EditorTest {
protected:
  StyleManagerTest() {
    processor().init();
    app.pump();
    engine.answer("/IsAvailableFacesInited", ui::Json::object({{"inited", true}}));
    engine.answer("/LoadAvailableFaces", ui::Json::parse(R"({"faces": [{"family": "Times", "name": "Times Roman"}]})"));
    app.await(faceManager().ensureLoaded());
    Editor& editor = makeEditor();
    load(editor);
    styles = editor.styleManager();
  }
  StyleManager* styles = nullptr;
};

TEST_F(StyleManagerTest, LoadsEachIndexOnce) {
  ASSERT_NE(styles, nullptr);
  // Index -1 gives no style and sends no request.
  EXPECT_FALSE(app.await(styles->ensureLoaded(-1)).has_value());
  EXPECT_TRUE(engine.requests("/Style.Load").empty());

  engine.answer("/Style.Load", ui::Json::parse(R"({"style": {"faceName": "Times Roman", "fontSize": 12.5, "fillColor": 4278325539}})"));
  const auto first = app.await(styles->ensureLoaded(3));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->face->familyName, "Times");
  EXPECT_EQ(first->fontSize, 12.5);
  EXPECT_EQ(first->color.alpha(), 255);
  EXPECT_EQ(first->color.red(), 0x02);  // 0xFF021123
  EXPECT_EQ(first->color.green(), 0x11);
  EXPECT_EQ(first->color.blue(), 0x23);
  EXPECT_FALSE(first->local);
  EXPECT_EQ(first->toString(), "Times Roman/12.5");
  // The second call is answered from the kept style, so the count below stays at one.
  ASSERT_TRUE(app.await(styles->ensureLoaded(3)).has_value());
  const auto asked = engine.requests("/Style.Load");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["styleIndex"], ui::Json(3));
  EXPECT_EQ(asked[0]["_handler"], ui::Json("STYLE"));
}

TEST_F(StyleManagerTest, UnusableStylesAreNotKeptAndAskedAgain) {
  struct Case {
    const char* reply;
  } cases[] = {{R"({"style": {"fontSize": 9}})"}, {R"({"style": [1]})"}, {R"({"_success": false, "style": {"faceName": "X"}})"}};
  // In turn: no face name, a style that is an array and not an object, and a reply marked failed
  // although its style names a face.
  for (const Case& c : cases) {
    // Without clearing, the second case would count four requests instead of two.
    engine.clearRequests();
    engine.answer("/Style.Load", ui::Json::parse(c.reply));
    EXPECT_FALSE(app.await(styles->ensureLoaded(1)).has_value()) << c.reply;
    EXPECT_FALSE(app.await(styles->ensureLoaded(1)).has_value()) << c.reply;
    EXPECT_EQ(engine.requests("/Style.Load").size(), 2u) << c.reply;
  }
  EXPECT_TRUE(styles->styles().empty());
  // A style with a face the engine does not list, and no size or colour, still loads.
  engine.answer("/Style.Load", ui::Json::parse(R"({"style": {"faceName": "ABCDEF+Subset"}})"));
  const auto loaded = app.await(styles->ensureLoaded(2));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_FALSE(loaded->face->family()->platform);
  EXPECT_EQ(loaded->fontSize, 0);
  EXPECT_EQ(loaded->color.value, 0u);
}

TEST_F(StyleManagerTest, EnsureRegistersAndKeepsTheFirstStyleOfAnIndex) {
  const FacePtr times = faceManager().findFace("Times Roman");
  engine.answer("/Style.Ensure", ui::Json::object({{"index", 4}}));
  PDFTextStyle style{times, 14, ui::Color(0xFF102030u), true};
  EXPECT_EQ(app.await(styles->ensure(style)), 4);
  const auto sent = engine.requests("/Style.Ensure");
  ASSERT_EQ(sent.size(), 1u);
  // The request id is copied from the sent message because only the other fields are fixed here.
  // The fill 4279246896 is 0xFF102030 in decimal.
  EXPECT_EQ(sent[0], ui::Json::parse(R"({"_name": "/Style.Ensure", "_id": )" + sent[0]["_id"].dump() +
                                     R"(, "_handler": "STYLE", "faceName": "Times Roman", "fontSize": 14.0,
                                        "fillColor": 4279246896, "strokeColor": 0})"));
  ASSERT_EQ(styles->styles().count(4), 1u);
  // The style was passed in with local set to true, yet the kept one has it false.
  EXPECT_FALSE(styles->styles().at(4).local);
  EXPECT_EQ(app.await(styles->ensureLoaded(4))->fontSize, 14);
  EXPECT_TRUE(engine.requests("/Style.Load").empty());

  // The engine still answers index 4, so this size 30 style gets 4 back while the kept size 14
  // stays.
  EXPECT_EQ(app.await(styles->ensure(PDFTextStyle{times, 30, ui::Color(0xFF000000u), false})), 4);
  EXPECT_EQ(styles->styles().at(4).fontSize, 14);

  engine.answer("/Style.Ensure", ui::Json::object({{"_success", false}}));
  EXPECT_EQ(app.await(styles->ensure(style)), -1);
  // An index sent as a string counts as a failure, like an unsuccessful reply, and adds nothing to
  // the map.
  engine.answer("/Style.Ensure", ui::Json::object({{"index", "5"}}));
  EXPECT_EQ(app.await(styles->ensure(style)), -1);
  EXPECT_EQ(styles->styles().size(), 1u);
}

}  // namespace
}  // namespace vellora
