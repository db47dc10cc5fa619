// Text markups, notes and links against the scripted engine: hit tests that follow the marked
// lines, the text a markup marks (between a session's points or the current selection), copying
// only the marked words, a note made beside the selection and its default colour forced before a
// change, and the two kinds of link target replacing each other.
#include <gtest/gtest.h>

#include <utility>

#include "app/base/json_ex.h"
#include "app/pdf/annotation/annotation_link.h"
#include "app/pdf/annotation/annotation_note.h"
#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_text_markup.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/tests/pdf/support/document_view_test.h"

namespace vellora {
namespace {

using testing::plainItem;

// The first page's top-left corner in the window.
const Offset kFirstPageCorner{0, 8};

class AnnotationMarkupTest : public testing::DocumentViewTest {
protected:
  AnnotationMarkupTest() : DocumentViewTest("markup") {
    registry = elementKinds();
    engine->answerWith("/Insert", [this](const ui::Json& request) {
      ui::Json props = request["props"];
      props.set("id", nextId++);
      return ui::Json::object({{"data", ui::Json::object({{"props", props}})}});
    });
    engine->answer("/Update", ui::Json::object({{"data", ui::Json::object()}}));
    host->on("/Clipboard.Write", [this](const ui::Json& request) {
      clipboard.push_back(request["data"]);
      return ui::Json::object();
    });
  }

  ui::Json item(std::int64_t id, const char* type, const char* extra) {
    ui::Json made = plainItem(id, Rect::fromLTRB(100, 100, 300, 160), type);
    const ui::Json more = ui::Json::parse(extra);
    for (const auto& [key, value] : more.asObject()) made.set(key, value);
    return made;
  }
  template <class T>
  T& loaded(std::int64_t id) {
    auto elements = page().annotationBucket->elements();
    pump();
    auto* element = dynamic_cast<T*>(&annotation(id));
    if (!element) throw std::runtime_error("annotation " + std::to_string(id) + " is of another class");
    return *element;
  }
  void loadDefaults() {
    auto loading = annotationPrefs().ensureLoaded();
    pump();
    ASSERT_TRUE(loading.isCompleted() && !loading.hasError());
  }
  // The props of the "/Update" requests since the last call.
  std::vector<ui::Json> updates() {
    std::vector<ui::Json> props;
    for (const ui::Json& request : sent("/Update")) props.push_back(request["props"]);
    return props;
  }

  std::int64_t nextId = 100;
  std::vector<ui::Json> clipboard;
};

TEST_F(AnnotationMarkupTest, AMarkupIsHitOnlyInsideItsMarkedLines) {
  // Two marked lines, 20 apart; the rect spans both and the gap between them.
  annotations = {item(1, "Highlight", R"({"@rects": [[100, 100, 300, 120], [100, 140, 200, 160]]})"),
                 item(2, "Underline", R"({})"),
                 item(3, "StrikeOut", R"({"@rects": [[100, 100, 300, 120], "torn", [100, 140, 200, 160]]})")};
  start();
  struct Case {
    std::int64_t id;
    Offset point;
    bool hit;
  } cases[] = {
      {1, {150, 110}, true},   {1, {150, 150}, true},
      {1, {150, 130}, false},  // between the two lines
      {1, {250, 150}, false},  // beside the shorter second line
      {1, {350, 110}, false},  // outside the rect
      {2, {150, 110}, false},  {2, {200, 130}, false},  // no "@rects": never hit
      {3, {150, 110}, true},   {3, {150, 150}, false},  // the rects after a torn one are not read
  };
  for (const Case& c : cases) {
    auto& markup = loaded<AnnotationTextMarkup>(c.id);
    EXPECT_EQ(markup.hitTest(c.point), c.hit) << c.id << " at " << c.point.dx << "," << c.point.dy;
  }
  EXPECT_EQ(loaded<AnnotationTextMarkup>(3).textRects().size(), 1u);
  // The torn list was reported once: the parsed rects are kept.
  ASSERT_EQ(crashes->events.size(), 1u);
  EXPECT_NE(crashes->events[0].message.find("torn"), std::string::npos);
  // The page's hit test follows the lines too: the gap finds nothing.
  EXPECT_EQ(page().annotationBucket->getElementAtPointNow({150, 110}), &annotation(1));
  EXPECT_EQ(page().annotationBucket->getElementAtPointNow({150, 130}), nullptr);
  // A markup cannot be moved or resized.
  EXPECT_EQ(annotation(1).draggableBodyName(), "none");
  EXPECT_TRUE(annotation(1).draggableHandleNames().empty());
}

TEST_F(AnnotationMarkupTest, AMarkupMarksTheTextBetweenTheSessionsPointsOrTheCurrentSelection) {
  start();
  // Drawn with the tool: inserted at the first move over the text between the press and there,
  // then marked again as the pointer goes on.
  editor->setMode(editor->annotationMode());
  pump(std::chrono::milliseconds(300));
  editor->annotationMode().setActiveType(&AnnotationTypes::underline());
  pump();
  engine->clearRequests();
  tester.down(Offset{100, 100} + kFirstPageCorner);
  pump();
  tester.moveTo(Offset{140, 104} + kFirstPageCorner);
  pump();
  tester.moveTo(Offset{180, 112} + kFirstPageCorner);
  pump();
  tester.up();
  pump(std::chrono::milliseconds(700));
  const std::vector<ui::Json> inserts = engine->requests("/Insert");
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(inserts[0]["props"]["type"], ui::Json("Underline"));
  EXPECT_EQ(inserts[0]["props"]["@selection"], ui::Json::parse(R"({"start": [100.0, 100.0], "end": [140.0, 104.0]})"));
  // Every later step only marks anew: the engine's answer brings the rect and "@rects".
  const std::vector<ui::Json> marks = updates();
  ASSERT_FALSE(marks.empty());
  for (const ui::Json& props : marks) EXPECT_EQ(props.size(), 1u) << props.dump();
  EXPECT_EQ(marks.back(), ui::Json::parse(R"({"@selection": {"start": [100.0, 100.0], "end": [180.0, 112.0]}})"));

  // From the current selection: the engine marks its own selection.
  engine->selectText("marked words", ui::Json::parse(R"({"0": [[100, 100, 200, 120], [100, 130, 160, 150]]})"));
  const auto details = TextSelectionDetails::decode(ui::Json::parse(
      R"({"text": "marked words", "rects": {"0": [[100, 100, 200, 120], [100, 130, 160, 150]]}})"));
  auto made = editor->highlight(details);
  pump();
  ASSERT_TRUE(made.isCompleted());
  ASSERT_NE(dynamic_cast<AnnotationTextMarkup*>(made.get()), nullptr);
  const std::vector<ui::Json> fromSelection = sent("/Insert");
  ASSERT_EQ(fromSelection.size(), 1u);
  EXPECT_EQ(fromSelection[0]["props"]["@selection"], ui::Json(true));
  EXPECT_EQ(fromSelection[0]["props"]["type"], ui::Json("Highlight"));
}

TEST_F(AnnotationMarkupTest, AMarkupDraggedWhileInsertedSendsItsPointsOnly) {
  annotations = {item(1, "Highlight", R"({"@rects": [[100, 100, 300, 120]]})")};
  start();
  auto& markup = loaded<AnnotationTextMarkup>(1);
  ui::unawaited(markup.dragWhenInserting({100, 100}, {260, 150}));
  const std::vector<ui::Json> props = updates();
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0], ui::Json::parse(R"({"@selection": {"start": [100.0, 100.0], "end": [260.0, 150.0]}})"));
  // The engine's reply brings the new lines, which hit tests then follow.
  EXPECT_TRUE(markup.hitTest({150, 110}));
  engine->answer("/Update", ui::Json::parse(R"({"data": {"props": {"@rects": [[100, 140, 300, 160]]}}})"));
  ui::unawaited(markup.dragWhenInserting({100, 100}, {260, 160}));
  pump();
  EXPECT_FALSE(markup.hitTest({150, 110}));
  EXPECT_TRUE(markup.hitTest({150, 150}));
}

TEST_F(AnnotationMarkupTest, CopyingAMarkupPutsOnlyItsMarkedText) {
  annotations = {item(1, "Highlight", R"({"@rects": [[100, 100, 300, 120]], "Contents": "a comment"})")};
  start();
  struct Case {
    const char* reply;
    const char* copied;
  } cases[] = {
      // A failed or partial answer leaves no snippets: the kind's label is copied, and the next copy asks again.
      {R"({"_success": false, "_error": "no text"})", "Highlight"},
      {R"({"snippets": {"pre": "before ", "curr": "marked"}})", "Highlight"},
      {R"({"snippets": {"pre": "before ", "curr": "marked", "post": " after"}})", "marked"},
      // Loaded once: a later answer is not asked for.
      {R"({"snippets": {"pre": "", "curr": "other", "post": ""}})", "marked"},
  };
  int asked = 0;
  for (const Case& c : cases) {
    engine->answer("/GetContextSnippets", ui::Json::parse(c.reply));
    clipboard.clear();
    select(1);
    ui::unawaited(editor->copy());
    pump();
    asked += static_cast<int>(engine->requests("/GetContextSnippets").size());
    ASSERT_EQ(clipboard.size(), 1u) << c.reply;
    EXPECT_EQ(std::as_const(clipboard[0])[0]["data"], ui::Json(c.copied)) << c.reply;
  }
  EXPECT_EQ(asked, 3);
  auto& markup = loaded<AnnotationTextMarkup>(1);
  ASSERT_TRUE(markup.contextSnippets());
  EXPECT_EQ(markup.contextSnippets()->before, "before ");
  EXPECT_EQ(markup.contextSnippets()->after, " after");
}

TEST_F(AnnotationMarkupTest, ANoteMadeFromTheSelectionSitsBesideItWithItsText) {
  start();
  engine->selectText("two lines", ui::Json::parse(R"({"1": [[100, 100, 200, 120], [100, 130, 160, 150]],
                                                       "2": [[0, 0, 50, 50]]})"));
  const auto details = TextSelectionDetails::decode(ui::Json::object(
      {{"text", "two lines"}, {"rects", ui::Json::parse(R"({"1": [[100, 100, 200, 120], [100, 130, 160, 150]]})")}}));
  auto made = editor->addNote(details);
  pump();
  ASSERT_TRUE(made.isCompleted());
  ASSERT_NE(dynamic_cast<AnnotationNote*>(made.get()), nullptr);
  EXPECT_EQ(&made.get()->page(), &page(1));
  const std::vector<ui::Json> inserts = sent("/Insert");
  ASSERT_EQ(inserts.size(), 1u);
  const ui::Json& props = inserts[0]["props"];
  // 18 x 18 from the centre of the selection's box on its first page.
  EXPECT_EQ(JSONRect::fromJSON(props["rect"]), Rect::fromLTWH(150, 125, 18, 18));
  EXPECT_EQ(props["Contents"], ui::Json("two lines"));
  EXPECT_EQ(props["@selection"], ui::Json(false));
  EXPECT_EQ(props["Name"], ui::Json("Comment"));
  EXPECT_EQ(props["type"], ui::Json("Text"));

  // Drawn with the tool, a note keeps its clicked size and has no text of the selection.
  editor->setMode(editor->annotationMode());
  pump(std::chrono::milliseconds(300));
  editor->annotationMode().setActiveType(&AnnotationTypes::note());
  ui::unawaited(editor->clearSelection());
  pump();
  engine->clearRequests();
  tester.down(Offset{400, 400} + kFirstPageCorner);
  pump();
  tester.up();
  pump(std::chrono::milliseconds(700));
  const std::vector<ui::Json> clicked = sent("/Insert");
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(JSONRect::fromJSON(clicked[0]["props"]["rect"]),
            Rect::fromCenter({400, 400}, AnnotationNote::kDefaultSize, AnnotationNote::kDefaultSize));
  EXPECT_FALSE(clicked[0]["props"].contains("Contents"));
  EXPECT_FALSE(clicked[0]["props"].contains("@selection"));
  EXPECT_EQ(clicked[0]["props"]["Name"], ui::Json("Comment"));
}

TEST_F(AnnotationMarkupTest, ANoteWithoutAColourGetsTheDefaultBeforeAnyChange) {
  annotations = {item(1, "Text", R"({})"), item(2, "Text", R"({"C": 0})"), item(3, "Text", R"({"C": 4278190335})"),
                 item(4, "Text", R"({"C": "red"})")};
  start();
  loadDefaults();
  struct Case {
    std::int64_t id;
    bool forced;
  } cases[] = {{1, true}, {2, true}, {3, false}, {4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto& note = loaded<AnnotationNote>(c.id);
    updates();
    note.setContents("changed");
    std::vector<ui::Json> props = updates();
    ASSERT_EQ(props.size(), c.forced ? 2u : 1u);
    if (c.forced) {
      EXPECT_EQ(props[0], ui::Json::parse(R"({"C": 4294826037})"));
    }
    EXPECT_EQ(props.back(), ui::Json::parse(R"({"Contents": "changed"})"));
    // Forced once: the next change goes alone.
    note.setContents("again");
    EXPECT_EQ(updates().size(), 1u);
  }
  // A changed default is the one forced, and a moved note gets it too.
  annotationPrefs().setValue(AnnotationTypes::note(), "C", static_cast<std::int64_t>(0xFF1E88E5));
  auto& note = loaded<AnnotationNote>(1);
  note.properties.erase("C");
  updates();
  note.setRect(Rect::fromLTWH(120, 120, 24, 24));
  std::vector<ui::Json> props = updates();
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0], ui::Json::parse(R"({"C": 4280191205})"));
  EXPECT_TRUE(props[1].contains("rect"));
}

TEST_F(AnnotationMarkupTest, ALinksAddressAndDestinationReplaceEachOtherAndSkipUnchangedValues) {
  annotations = {item(1, "Link", R"({"A": {"type": 2, "uri": "https://a.example"}})"),
                 item(2, "Link", R"({"A": {"type": 1, "dest": {"page": 2, "fit": false, "x": 10, "y": 20, "zoom": 1.5}}})"),
                 item(3, "Link", R"({"A": {"type": 2}})"), item(4, "Link", R"({})"),
                 item(5, "Link", R"({"A": {"type": 1, "dest": {"page": 2, "x": "10", "y": 20, "zoom": 1}}})"),
                 item(6, "Link", R"({"A": "GoTo"})")};
  start();
  const Destination there{.page = 2, .offset = {10, 20}, .zoom = 1.5, .fit = false};
  struct Read {
    std::int64_t id;
    bool web;
    std::optional<std::string> uri;
    bool hasDestination;
  } reads[] = {{1, true, "https://a.example", false}, {2, false, std::nullopt, true}, {3, true, std::nullopt, false},
               {4, false, std::nullopt, false},        {5, false, std::nullopt, false}, {6, false, std::nullopt, false}};
  for (const Read& r : reads) {
    auto& link = loaded<AnnotationLink>(r.id);
    EXPECT_EQ(link.isWebLink(), r.web) << r.id;
    EXPECT_EQ(link.uri(), r.uri) << r.id;
    EXPECT_EQ(link.destination().has_value(), r.hasDestination) << r.id;
  }
  const std::optional<Destination> read = loaded<AnnotationLink>(2).destination();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->page, 2);
  EXPECT_EQ(read->offset, (Offset{10, 20}));
  EXPECT_EQ(read->zoom, 1.5);

  struct Step {
    std::int64_t id;
    std::function<void(AnnotationLink&)> set;
    const char* sent;  // the "A" committed; null: nothing sent
  } steps[] = {
      {1, [](AnnotationLink& l) { l.setUri("https://a.example"); }, nullptr},
      {1, [](AnnotationLink& l) { l.setUri("https://b.example"); }, R"({"type": 2, "uri": "https://b.example"})"},
      {1, [](AnnotationLink& l) { l.setUri("https://b.example"); }, nullptr},
      {1, [&](AnnotationLink& l) { l.setDestination(there); },
       R"({"type": 1, "dest": {"page": 2, "fit": false, "x": 10.0, "y": 20.0, "zoom": 1.5}})"},
      {1, [&](AnnotationLink& l) { l.setDestination(there); }, nullptr},
      {2, [&](AnnotationLink& l) { l.setDestination(there); }, nullptr},
      {2, [](AnnotationLink& l) { l.setDestination({.page = 0, .offset = {0, 0}, .zoom = 1, .fit = true}); },
       R"({"type": 1, "dest": {"page": 0, "fit": true, "x": 0.0, "y": 0.0, "zoom": 1.0}})"},
      {2, [](AnnotationLink& l) { l.setUri("https://c.example"); }, R"({"type": 2, "uri": "https://c.example"})"},
      // A web link without an address takes one, even an empty one.
      {3, [](AnnotationLink& l) { l.setUri(""); }, R"({"type": 2, "uri": ""})"},
      {4, [&](AnnotationLink& l) { l.setUri("https://d.example"); }, R"({"type": 2, "uri": "https://d.example"})"},
  };
  for (const Step& s : steps) {
    auto& link = loaded<AnnotationLink>(s.id);
    updates();
    s.set(link);
    const std::vector<ui::Json> props = updates();
    if (!s.sent) {
      EXPECT_TRUE(props.empty()) << s.id;
      continue;
    }
    ASSERT_EQ(props.size(), 1u) << s.sent;
    EXPECT_EQ(props[0], ui::Json::object({{"A", ui::Json::parse(s.sent)}})) << s.id;
    // The link reads its new action at once.
    EXPECT_EQ(link.properties["A"], ui::Json::parse(s.sent));
  }
  EXPECT_FALSE(loaded<AnnotationLink>(1).uri());
  EXPECT_FALSE(loaded<AnnotationLink>(2).destination());
}

}  // namespace
}  // namespace vellora
