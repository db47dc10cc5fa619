// Faces grouped into families from the engine's list, document faces made on demand, the load on
// the processing connection, and switching between a family's members.
#include <gtest/gtest.h>

#include "app/pdf/face_manager.h"
#include "app/pdf/processor.h"
#include "app/tests/pdf/support/editor_fixture.h"

namespace vellora {
namespace {

using testing::EditorTest;

// Checks how a flat list of faces becomes families with regular, bold, italic and bold italic
// members, and how the face manager loads and looks them up. The plain tests build a cache
// straight from hand-made entries and compare it in a short text form. The fixture tests give the
// engine and host prepared answers, so they can steer the load and count the requests it sends.
// Whether the engine is already inited is answered by each of those tests itself, before the first
// asynchronous lookup sets off the load.
ui::Json faceEntry(const std::string& family, const std::string& name, bool bold = false, bool italic = false) {
  return ui::Json::object({{"family", family}, {"name", name}, {"bold", bold}, {"italic", italic}});
}

// Writes the four members in a fixed order, with "-" for an empty one: a family with just a
// regular and a bold face reads "Avenir Book|Avenir Heavy|-|-".
std::string slots(const FaceFamily& family) {
  auto name = [](const FacePtr& f) { return f ? f->name : std::string("-"); };
  return name(family.regular) + "|" + name(family.bold) + "|" + name(family.italic) + "|" + name(family.boldItalic);
}

// Keeps the cache's order, so a comparison also checks where standalone families are placed. The
// star separates a face set apart from a family that merely has one member.
std::vector<std::string> familyNames(const FaceCache& cache) {
  std::vector<std::string> out;
  for (const FaceFamilyPtr& f : cache.families) out.push_back(f->name + (f->standalone ? "*" : ""));
  return out;
}

// In the Avenir case, Book takes the regular place, Roman is plain too and finds it filled, so it
// becomes a family of its own, and Heavy goes to bold. In the Gill case the later face wins
// because its name equals the family's, and Light is moved out. A bold face that loses its place,
// such as Bar Heavy, gets no standalone family.
TEST(FaceCacheTest, GroupsFacesIntoFamilies) {
  struct Case {
    const char* what;
    std::vector<ui::Json> entries;
    std::vector<std::string> families;  // standalone ones marked *
    // Describes only the first family; standalone ones are checked by name alone.
    std::string firstSlots;
  } cases[] = {
      {"four slots",
       {faceEntry("Arial", "Arial Bold Italic", true, true), faceEntry("Arial", "Arial"), faceEntry("Arial", "Arial Bold", true),
        faceEntry("Arial", "Arial Italic", false, true)},
       {"Arial"},
       "Arial|Arial Bold|Arial Italic|Arial Bold Italic"},
      {"a second plain face stands alone",
       {faceEntry("Avenir", "Avenir Book"), faceEntry("Avenir", "Avenir Roman"), faceEntry("Avenir", "Avenir Heavy", true)},
       {"Avenir", "Avenir Roman*"},
       "Avenir Book|Avenir Heavy|-|-"},
      {"the family's own name is the regular face wherever it stands",
       {faceEntry("Gill", "Gill Light"), faceEntry("Gill", "Gill")},
       {"Gill", "Gill Light*"},
       "Gill|-|-|-"},
      {"a name with the family's prefix replaces an earlier candidate",
       {faceEntry("Foo", "Bar Heavy", true), faceEntry("Foo", "Foo Bold", true)},
       {"Foo"},
       "-|Foo Bold|-|-"},
      {"a first candidate with the prefix stays",
       {faceEntry("Foo", "Foo Bold", true), faceEntry("Foo", "Bar Heavy", true)},
       {"Foo"},
       "-|Foo Bold|-|-"},
      {"incomplete entries are skipped",
       {faceEntry("", "Nameless"), ui::Json::object({{"family", "X"}, {"name", 3}}), faceEntry("Mono", "Mono Regular"),
        faceEntry("Mono", "Mono Book")},
       {"Mono", "Mono Book*"},
       "Mono Regular|-|-|-"},
  };
  for (const Case& c : cases) {
    ui::Json list = ui::Json::array();
    for (const ui::Json& e : c.entries) list.push_back(e);
    const FaceCache cache = buildPlatformFaceCache(list);
    EXPECT_EQ(familyNames(cache), c.families) << c.what;
    // The next check indexes the first family, so an empty cache has to stop the test.
    ASSERT_FALSE(cache.families.empty()) << c.what;
    EXPECT_EQ(slots(*cache.families[0]), c.firstSlots) << c.what;
    for (const FacePtr& face : cache.faces) {
      // A face kept in the cache must lead back to a family, also when it was set apart, and that
      // family must count as a platform one.
      ASSERT_NE(face->family(), nullptr) << c.what << ": " << face->name;
      EXPECT_TRUE(face->family()->platform);
    }
  }
}

TEST(FaceCacheTest, TextForms) {
  ui::Json list = ui::Json::array();
  list.push_back(faceEntry("Arial", "Arial"));
  list.push_back(faceEntry("Arial", "Arial Bold", true));
  const FaceCache cache = buildPlatformFaceCache(list);
  // The second bracket holds the bold and italic flags, with a dash for one that is off.
  EXPECT_EQ(cache.faces[1]->toString(), "[Arial Bold][B-]");
  // Members follow in the order regular, bold, italic, bold italic, and an empty place prints as
  // null.
  EXPECT_EQ(cache.families[0]->toString(), "[Arial][false] [Arial][--],[Arial Bold][B-],null,null");
}

class FaceManagerTest : public EditorTest {
protected:
  FaceManagerTest() {
    processor().init();
    app.pump();
    // Helvetica has no bold italic and Times has only two members. Times Roman becomes the regular
    // face of its family, as no entry is named plainly "Times".
    ui::Json faces = ui::Json::array();
    for (ui::Json e : {faceEntry("Helvetica", "Helvetica"), faceEntry("Helvetica", "Helvetica Bold", true),
                       faceEntry("Helvetica", "Helvetica Oblique", false, true), faceEntry("Times", "Times Roman"),
                       faceEntry("Times", "Times Bold", true)}) {
      faces.push_back(e);
    }
    engine.answer("/LoadAvailableFaces", ui::Json::object({{"faces", faces}}));
    engine.answer("/InitAvailableFaces", ui::Json::object());
    // These names come from the host, not the engine; the manager has to fetch them and pass them
    // on when it inits the engine.
    app.host().on("/GetAvailableFontFamilies", [](const ui::Json&) { return ui::Json::parse(R"({"families": ["DejaVu Sans", "Noto"]})"); });
  }
};

TEST_F(FaceManagerTest, LoadsOnceAndInitsTheEngineWithTheHostsFamiliesWhenAsked) {
  // With false as the answer, the load must include the init step, which is checked further down.
  engine.answer("/IsAvailableFacesInited", ui::Json::object({{"inited", false}}));
  // The default face has a name even before anything is loaded. After the load it must be the very
  // object that a lookup of "Helvetica" returns.
  EXPECT_EQ(faceManager().defaultFace()->name, "Helvetica");
  // The first asynchronous lookup sets off the load and waits for it.
  FacePtr bold = app.await(faceManager().findFaceAsync("Helvetica Bold"));
  ASSERT_NE(bold, nullptr);
  EXPECT_TRUE(bold->family()->platform);
  EXPECT_EQ(faceManager().defaultFace(), faceManager().findFace("Helvetica"));
  const auto init = engine.requests("/InitAvailableFaces");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0]["families"], ui::Json::parse(R"(["DejaVu Sans", "Noto"])"));
  EXPECT_EQ(engine.requests("/LoadAvailableFaces")[0]["_debug"], ui::Json(true));

  FaceFamilyPtr times = app.await(faceManager().findFamily("Times"));
  ASSERT_NE(times, nullptr);
  EXPECT_EQ(times->bold->name, "Times Bold");
  // An empty or unknown family name gives null. Face lookups differ: they make a document face for
  // a name they do not know.
  EXPECT_EQ(app.await(faceManager().findFamily("")), nullptr);
  EXPECT_EQ(app.await(faceManager().findFamily("Nowhere")), nullptr);
  // Several lookups have run by now, and the list was still requested just once.
  EXPECT_EQ(engine.requests("/LoadAvailableFaces").size(), 1u);
  EXPECT_EQ(faceManager().platformFamilies().size(), 2u);
}

TEST_F(FaceManagerTest, AnInitedEngineIsNotInitedAgain) {
  engine.answer("/IsAvailableFacesInited", ui::Json::object({{"inited", true}}));
  app.await(faceManager().ensureLoaded());
  EXPECT_TRUE(engine.requests("/InitAvailableFaces").empty());
}

TEST_F(FaceManagerTest, AnUnclearInitedAnswerFailsTheLoadAndTheNextLookupAsksAgain) {
  // The answer is a string where a boolean is expected. The load must fail on it and not take it
  // for true or false.
  engine.answer("/IsAvailableFacesInited", ui::Json::object({{"inited", "yes"}}));
  ui::Future<FacePtr> face = faceManager().findFaceAsync("Times Roman");
  EXPECT_THROW(app.await(face), std::exception);
  // A failed load leaves the manager unloaded, so the next lookup starts over. With the corrected
  // answer it succeeds, which makes two requests in all.
  EXPECT_FALSE(faceManager().isLoaded());
  engine.answer("/IsAvailableFacesInited", ui::Json::object({{"inited", true}}));
  EXPECT_EQ(app.await(faceManager().findFaceAsync("Times Roman"))->familyName, "Times");
  EXPECT_EQ(engine.requests("/IsAvailableFacesInited").size(), 2u);
}

TEST_F(FaceManagerTest, DocumentFacesAreMadeOnceEachIncludingTheEmptyName) {
  engine.answer("/IsAvailableFacesInited", ui::Json::object({{"inited", true}}));
  // Replaces the fixture's list with something that is not an array. The load still completes,
  // only without platform faces, so lookups fall back to document faces.
  engine.answer("/LoadAvailableFaces", ui::Json::object({{"faces", "none"}}));
  FacePtr a = app.await(faceManager().findFaceAsync("EmbeddedSubset+Foo"));
  // Compares pointers: a second lookup by the same name must return the same face, not an equal
  // copy.
  EXPECT_EQ(a, faceManager().findFace("EmbeddedSubset+Foo"));
  ASSERT_NE(a->family(), nullptr);
  EXPECT_TRUE(a->family()->standalone);
  EXPECT_FALSE(a->family()->platform);
  EXPECT_EQ(app.await(faceManager().findFamily("EmbeddedSubset+Foo")), a->family());
  // The empty name is treated like any other here, and both calls must give one shared face.
  EXPECT_EQ(faceManager().findFace(""), faceManager().findFace(""));
  // Without a face list even the default face is a document face.
  EXPECT_FALSE(faceManager().defaultFace()->family()->platform);
  // The three are the embedded name, the empty name and the default face; repeated lookups added
  // none.
  EXPECT_EQ(faceManager().documentFaces().faces.size(), 3u);
}

TEST(FaceTraitTest, SwitchesWithinTheFamily) {
  ui::Json list = ui::Json::array();
  for (ui::Json e : {faceEntry("Arial", "Arial"), faceEntry("Arial", "Arial Bold", true), faceEntry("Arial", "Arial Italic", false, true),
                     faceEntry("Arial", "Arial Bold Italic", true, true), faceEntry("Solo", "Solo")}) {
    list.push_back(e);
  }
  const FaceCache cache = buildPlatformFaceCache(list);
  const FacePtr regular = cache.face("Arial"), bold = cache.face("Arial Bold"), italic = cache.face("Arial Italic"),
                boldItalic = cache.face("Arial Bold Italic"), solo = cache.face("Solo");
  const FaceTrait& B = FaceTrait::bold();
  const FaceTrait& I = FaceTrait::italic();
  // The second argument is the state wanted. A trait changes only its own side and keeps the
  // other: bold switched on for italic gives bold italic, and switched off again gives italic.
  EXPECT_EQ(B.toggle(*italic, true), boldItalic);
  EXPECT_EQ(B.toggle(*boldItalic, false), italic);
  EXPECT_EQ(B.toggle(*regular, true), bold);
  EXPECT_EQ(B.toggle(*bold, false), regular);
  EXPECT_EQ(I.toggle(*bold, true), boldItalic);
  EXPECT_EQ(I.toggle(*boldItalic, false), bold);
  EXPECT_EQ(I.toggle(*regular, true), italic);
  EXPECT_EQ(I.toggle(*italic, false), regular);

  // Only switchable faces count: Solo has no bold member.
  EXPECT_TRUE(B.isOn({bold, solo}));
  EXPECT_FALSE(B.isOn({bold, regular}));
  EXPECT_FALSE(B.isOn({solo}));
  EXPECT_FALSE(B.isEnabled({solo}));
  // One switchable face in the selection is enough to enable the trait.
  EXPECT_TRUE(B.isEnabled({solo, regular}));
  // The map goes from old name to new and lists only faces that change. Arial Bold is left out
  // because it is bold already, Solo because it has no bold member.
  const std::map<std::string, std::string> on = B.remap({regular, italic, bold, solo}, true);
  EXPECT_EQ(on, (std::map<std::string, std::string>{{"Arial", "Arial Bold"}, {"Arial Italic", "Arial Bold Italic"}}));
}

}  // namespace
}  // namespace vellora
