// Element defaults: the common values under "@" merged with a kind's own, writes to the host, and the
// attribute set over a kind's defaults.
#include "app/pdf/element_prefs.h"

#include <gtest/gtest.h>

#include "app/tests/pdf/support/plain_attributes.h"
#include "app/tests/support/window_channel_fixture.h"

namespace vellora {
namespace {

// Ink has presets of its own in TestPrefs and Text has none, so the pair covers both ways of
// falling back to the common values.
const ElementType kInk{"Ink", "Pen", "ink", std::nullopt, "insertInk", "ANNOTATION"};
const ElementType kNote{"Text", "Note", "note", std::nullopt, "insertNote", "ANNOTATION"};

class TestPrefs : public ElementPrefs {
public:
  // The arguments are the common values, the host's config key, and the presets by kind. Color is
  // in both sets, 1 in common and 2 for Ink, to show which one wins.
  TestPrefs()
      : ElementPrefs(ui::Json::object({{"color", 1}, {"opacity", 0.5}}), "annotationPrefs",
                     ui::Json::object({{"Ink", ui::Json::object({{"color", 2}, {"thickness", 3}})}})) {}
  // The set works on the prefs' own source for the kind, so writing through it has the same effect
  // as setValue().
  std::unique_ptr<AttributeSet> getAttributes(const ElementType& kind) override {
    return std::make_unique<testing::PlainAttributes>(kind, propSourceFor(kind));
  }
};

class ElementPrefsTest : public testing::WindowChannelTest {
protected:
  std::vector<ui::Json> updates() { return app.host().requestsNamed("/Config.Update"); }
};

// Even values given to the constructor stay hidden until loading is done: Ink's preset color reads
// as null here.
TEST_F(ElementPrefsTest, NothingIsReadBeforeLoading) {
  TestPrefs prefs;
  EXPECT_FALSE(prefs.loaded());
  EXPECT_EQ(prefs.getValue(kInk, "color"), ui::Json());
  EXPECT_FALSE(prefs.hasValue(kInk, "color"));
  EXPECT_EQ(prefs.getValuesForType(kInk), ui::Json::object());
}

TEST_F(ElementPrefsTest, AKindsValuesWinOverTheCommonOnes) {
  // Stored values have to be in the config before ensureLoaded() reads it. This opacity of 1 for
  // Text must win over the common 0.5.
  app.host().config["annotationPrefs"] = ui::Json::object({{"Text", ui::Json::object({{"opacity", 1}})}});
  TestPrefs prefs;
  app.await(prefs.ensureLoaded());
  struct Case {
    const ElementType* kind;
    const char* key;
    ui::Json value;
  } cases[] = {
      {&kInk, "color", 2}, {&kInk, "thickness", 3}, {&kInk, "opacity", 0.5},
      {&kNote, "color", 1}, {&kNote, "opacity", 1}, {&kNote, "thickness", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prefs.getValue(*c.kind, c.key), c.value) << c.kind->key << " " << c.key;
    // A value found nowhere reads as null and counts as absent, as with thickness for Text.
    EXPECT_EQ(prefs.hasValue(*c.kind, c.key), !c.value.isNull()) << c.kind->key << " " << c.key;
  }
}

TEST_F(ElementPrefsTest, SetValueStoresTheKindsObjectAndTellsListeners) {
  TestPrefs prefs;
  app.await(prefs.ensureLoaded());
  int notified = 0;
  prefs.addListener(this, [&] { ++notified; });
  const ElementType square{"Square", "Rectangle", "square", std::nullopt, "insertSquare", "ANNOTATION"};
  prefs.setValue(square, "thickness", 4);
  app.pump();
  EXPECT_GE(notified, 1);
  EXPECT_EQ(prefs.getValue(square, "thickness"), ui::Json(4));
  EXPECT_EQ(prefs.getValue(square, "color"), ui::Json(1));
  ASSERT_FALSE(updates().empty());
  EXPECT_EQ(updates().back()["key"], ui::Json("Square"));
  // Only the kind's own object is sent. The common color of 1 can be read for Square but is not
  // copied into what the host stores.
  EXPECT_EQ(updates().back()["value"], ui::Json::object({{"thickness", 4}}));

  // Through the attribute set of a kind with presets: the preset object keeps its other values.
  auto attributes = prefs.getAttributes(kInk);
  EXPECT_EQ(attributes->getValue(Attribute::color), ui::Json(2));
  attributes->setValue(Attribute::color, 9);
  app.pump();
  EXPECT_EQ(prefs.getValue(kInk, "color"), ui::Json(9));
  EXPECT_EQ(prefs.getValue(kInk, "thickness"), ui::Json(3));
  // Changing color sends the whole Ink object, preset thickness included, because the update
  // carries the complete value for the kind.
  EXPECT_EQ(updates().back()["value"], ui::Json::object({{"color", 9}, {"thickness", 3}}));
  // The listener refers to the local counter, so it is removed before the counter goes out of
  // scope.
  prefs.removeListener(this);
}

TEST_F(ElementPrefsTest, WritesBeforeTheStoredValuesCameGoIntoThemInOrder) {
  app.host().config["annotationPrefs"] =
      ui::Json::object({{"Ink", ui::Json::object({{"thickness", 7}, {"style", "dash"}})}});
  TestPrefs prefs;
  int notified = 0;
  prefs.addListener(this, [&] { ++notified; });
  prefs.setValue(kInk, "color", 9);
  prefs.setValue(kInk, "opacity", 0.3);
  // Color is written twice so that the order shows: replaying 9 and then 4 must end at 4.
  prefs.setValue(kInk, "color", 4);
  EXPECT_FALSE(prefs.loaded());
  // The test never calls ensureLoaded(), so the prefs must start loading by themselves, and
  // pumping lets that finish.
  app.pump();
  ASSERT_TRUE(prefs.loaded());
  EXPECT_GE(notified, 1);
  EXPECT_EQ(prefs.getValue(kInk, "thickness"), ui::Json(7));
  EXPECT_EQ(prefs.getValue(kInk, "style"), ui::Json("dash"));
  EXPECT_EQ(prefs.getValue(kInk, "color"), ui::Json(4));
  EXPECT_EQ(prefs.getValue(kInk, "opacity"), ui::Json(0.3));
  // The host never received a kind object without its stored values.
  ASSERT_FALSE(updates().empty());
  // Style exists only in the stored values, so finding it in an update proves that they were
  // merged before anything was sent.
  for (const ui::Json& update : updates()) EXPECT_EQ(update["value"]["style"], ui::Json("dash")) << update.dump();
  EXPECT_EQ(app.host().config["annotationPrefs"]["Ink"],
            ui::Json::object({{"thickness", 7}, {"style", "dash"}, {"color", 4}, {"opacity", 0.3}}));
  prefs.removeListener(this);
}

}  // namespace
}  // namespace vellora
