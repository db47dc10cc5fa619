// The engine's text selection and the document view's context menus against the scripted engine:
// decoding the selection details, asking whether the selection is empty, annotations made from
// it, and which menu a right click shows with a focused field, a selected element, selected text
// and nothing, and what its entries do.
#include <gtest/gtest.h>

#include <chrono>

#include "app/menu/intents.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/pdf/document_context_menus.h"
#include "app/pdf/text_selection_details.h"
#include "app/tests/pdf/support/document_view_test.h"
#include "toolkit/testing/fake_text_services.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;

// The first page is the lowest page number, not the first one written: "5" before "3" gives 3. The
// enclosing rectangle covers that page alone; with page 5 included its left edge would be 1
// instead of 5. Without a readable text the rectangles are dropped too, and a key that is no
// number, like "x", loses its page. A first page of -1 stands for no pages, but can also come from
// a key "-1", whose rectangles are kept.
TEST(TextSelectionDetailsTest, DecodesTextAndRectanglesByPage) {
  struct Case {
    const char* json;
    std::string text;
    int firstPage;
    Rect enclosed;
    std::size_t pages;
  } cases[] = {
      {R"({"text": "Hi", "rects": {"2": [[0, 0, 10, 10], [0, 12, 30, 20]], "x": [[1, 1, 2, 2]]}})", "Hi", 2,
       Rect::fromLTRB(0, 0, 30, 20), 1},
      {R"({"text": "Hi", "rects": {"5": [[1, 2, 3, 4]], "3": [[10, 10, 20, 20], [5, 30, 8, 40]]}})", "Hi", 3,
       Rect::fromLTRB(5, 10, 20, 40), 2},
      {R"({"rects": {"1": [[0, 0, 1, 1]]}})", "", -1, Rect{}, 0},
      {R"({"text": 7})", "", -1, Rect{}, 0},
      {R"({"text": "a", "rects": [[0, 0, 1, 1]]})", "a", -1, Rect{}, 0},
      // Unreadable rectangles and a page that is not a list are skipped, the page is kept.
      {R"({"text": "b", "rects": {"0": [[0, 0, "x", 1], [1, 1]], "1": 4}})", "b", 0, Rect{}, 1},
      {R"({"text": "c", "rects": {"-1": [[0, 0, 4, 4]], "01": [[0, 0, 2, 2]]}})", "c", -1, Rect::fromLTRB(0, 0, 4, 4), 2},
  };
  for (const Case& c : cases) {
    const TextSelectionDetails details = TextSelectionDetails::decode(ui::Json::parse(c.json));
    EXPECT_EQ(details.text, c.text) << c.json;
    EXPECT_EQ(details.firstPage(), c.firstPage) << c.json;
    EXPECT_EQ(details.enclosedRect(), c.enclosed) << c.json;
    EXPECT_EQ(details.rects.size(), c.pages) << c.json;
  }
  // The printed form has the text, a line of dashes, then the page number as received and its
  // rectangles, indented by two spaces.
  const TextSelectionDetails two = TextSelectionDetails::decode(ui::Json::parse(cases[0].json));
  EXPECT_EQ(two.toString(), "Hi\n----\n#2\n  " + rectToString(Rect::fromLTRB(0, 0, 10, 10)) + "\n  " +
                                rectToString(Rect::fromLTRB(0, 12, 30, 20)));
}

// The cut applies to text longer than 24 characters: the 30 given here keep "a" to "x" and gain
// three dots, while exactly 24 stay whole. The shortening is for the label alone, and the intent
// carries the full text.
TEST(DocumentContextMenusTest, TheLookUpLabelCutsTheTextTo24Characters) {
  auto texts = lookupAppLocalizations(Locale("en"));
  EXPECT_EQ(lookUpLabel(*texts, "short words"), "Look Up \"short words\"");
  EXPECT_EQ(lookUpLabel(*texts, "abcdefghijklmnopqrstuvwxyz0123"), "Look Up \"abcdefghijklmnopqrstuvwx...\"");
  EXPECT_EQ(lookUpLabel(*texts, std::string(24, 'z')), "Look Up \"" + std::string(24, 'z') + "\"");
  auto details = std::make_shared<const TextSelectionDetails>(TextSelectionDetails{"abcdefghijklmnopqrstuvwxyz0123", {}});
  const NativeMenuData withLookUp = textContextMenu(*texts, details, DictionaryLookUp{{10, 20}, 24});
  const NativeMenuData without = textContextMenu(*texts, details);
  // The look-up entry is the one difference between the two menus, and it sits just before the
  // last entry, hence size() - 2.
  ASSERT_EQ(withLookUp.items.size(), without.items.size() + 1);
  const NativeMenuItemData& lookUp = withLookUp.items[withLookUp.items.size() - 2];
  EXPECT_EQ(lookUp.label, "Look Up \"abcdefghijklmnopqrstuvwx...\"");
  auto* intent = dynamic_cast<const DictionaryLookUpIntent*>(lookUp.intent.get());
  ASSERT_NE(intent, nullptr);
  EXPECT_EQ(intent->text, details->text);
  EXPECT_EQ(intent->position, (Offset{10, 20}));
  EXPECT_EQ(intent->fontSize, 24);
}

// Runs the document view with a scripted menu, clipboard and annotation factory, all in place
// before start() runs. Tests choose a menu entry through `choose` and read what happened from
// `menus` and `made`.
class TextSelectionTest : public testing::DocumentViewTest {
protected:
  TextSelectionTest() : DocumentViewTest("selection") {
    annotations.push_back(testing::plainItem(5, Rect::fromLTWH(100, 400, 200, 100)));
    // Notes the kind, properties and page before adding an id and a rectangle, so `made` shows
    // exactly what the editor passed in. The first element gets id 41, because the note is counted
    // before the id is taken.
    registry.createAndInsertAnnotation = [this](Bucket& bucket, const std::string& kind,
                                                ui::Json props) -> ui::Future<PDFElement*> {
      made.push_back(kind + " " + props.dump() + " page " + std::to_string(bucket.page.index()));
      props.set("id", 40 + static_cast<std::int64_t>(made.size()));
      props.set("rect", JSONRect::toJSON(Rect::fromLTWH(10, 10, 50, 10)));
      auto element = std::make_unique<testing::PlainElement>(testing::kHighlight, bucket, props);
      // Taken before the move, as the bucket owns the element from insert() on.
      PDFElement* raw = element.get();
      co_await bucket.insert(std::move(element));
      co_return raw;
    };
    // `choose` is read when the menu is requested, so it must be set before the menu opens.
    host->on("/PopupMenu", [this](const ui::Json& request) {
      menus.push_back(request);
      return ui::Json::object({{"intent", choose}});
    });
    host->on("/Clipboard.Read", [this](const ui::Json&) { return ui::Json::object({{"data", clipboardItems}}); });
    engine->answer("/Insert", ui::Json::object({{"data", ui::Json::object({{"props", ui::Json::object()}})}}));
    start();
  }

  // Page keys are zero-based indexes, so the default rectangle lies on the second page.
  void answerSelection(const std::string& text, const char* rects = R"({"1": [[70, 100, 300, 130]]})") {
    engine->selectText(text, ui::Json::parse(rects));
  }
  // The labels of the last menu's entries with their enabled flags ("-" for a divider).
  std::vector<std::string> lastMenu() {
    std::vector<std::string> items;
    if (menus.empty()) return items;
    for (const ui::Json& item : menus.back()["menu"]["items"].asArray()) {
      if (item["isDivider"] == ui::Json(true)) {
        items.push_back("-");
        continue;
      }
      // An entry counts as off when "enabled" is exactly false; one without the flag is listed as
      // enabled.
      items.push_back(item["label"].stringOr("?") + (item["enabled"] == ui::Json(false) ? " (off)" : ""));
    }
    return items;
  }
  // pump() lets no time pass here, so a menu that waits is still pending afterwards; the test has
  // to advance the clock itself.
  void rightClick(Offset at) {
    tester.down(at, ui::PointerDeviceKind::mouse, ui::kSecondaryButton);
    tester.up();
    pump();
  }

  std::vector<std::string> made;
  std::vector<ui::Json> menus;
  std::string choose;
  ui::Json clipboardItems = ui::Json::array();
};

// Just the JSON value false means that there is a selection. A missing field, the number 0 and the
// string "false" all count as empty, so a malformed answer leads to the menu without text
// commands.
TEST_F(TextSelectionTest, TheSelectionIsEmptyUnlessTheEngineSaysFalse) {
  struct Case {
    const char* reply;
    bool empty;
  } cases[] = {{R"({"isEmpty": false})", false}, {R"({"isEmpty": true})", true}, {R"({})", true},
               {R"({"isEmpty": 0})", true}, {R"({"isEmpty": "false"})", true}};
  for (const Case& c : cases) {
    engine->answer("/Selection.IsEmpty", ui::Json::parse(c.reply));
    auto empty = editor->isTextSelectionEmpty();
    // The answer is posted to the host's loop, so the future completes during this pump and not in
    // the call.
    pump();
    ASSERT_TRUE(empty.isCompleted());
    EXPECT_EQ(empty.get(), c.empty) << c.reply;
  }
}

// A "details" that is a string completes the future with an empty selection instead of failing it:
// no text, first page -1, and a log line naming the request.
TEST_F(TextSelectionTest, DetailsWithoutAnObjectAreEmptyAndLogged) {
  engine->answer("/Selection.GetDetails", ui::Json::object({{"details", "nope"}}));
  auto details = editor->currentTextSelectionDetails();
  pump();
  ASSERT_TRUE(details.isCompleted());
  EXPECT_EQ(details.get().text, "");
  EXPECT_EQ(details.get().firstPage(), -1);
  EXPECT_TRUE(printedContains("[editor] /Selection.GetDetails 没有 details: "));
}

// A selection over pages 1 and 2 yields one markup, on page 1. No rectangles, page -1 or page 3,
// which is past the last page here, give a null element, and the factory is not called at all.
TEST_F(TextSelectionTest, MarkupsAreMadeOnTheSelectionsFirstPageAndSelected) {
  struct Case {
    ui::Future<PDFElement*> (Editor::*markUp)(TextSelectionDetails);
    const char* kind;
    const char* rects;
    bool made;
  } cases[] = {
      {&Editor::highlight, "highlight", R"({"1": [[0, 0, 5, 5]], "2": [[0, 0, 5, 5]]})", true},
      {&Editor::underline, "underline", R"({"0": [[0, 0, 5, 5]]})", true},
      {&Editor::strikeout, "strikeout", R"({"2": [[0, 0, 5, 5]]})", true},
      {&Editor::addNote, "note", R"({"0": [[0, 0, 5, 5]]})", true},
      {&Editor::highlight, "highlight", R"({})", false},
      {&Editor::highlight, "highlight", R"({"-1": [[0, 0, 5, 5]]})", false},
      {&Editor::highlight, "highlight", R"({"3": [[0, 0, 5, 5]]})", false},
  };
  for (const Case& c : cases) {
    made.clear();
    auto details = TextSelectionDetails::decode(ui::Json::object({{"text", "x"}, {"rects", ui::Json::parse(c.rects)}}));
    auto element = (editor.get()->*c.markUp)(details);
    pump();
    ASSERT_TRUE(element.isCompleted()) << c.kind << " " << c.rects;
    if (!c.made) {
      EXPECT_EQ(element.get(), nullptr) << c.rects;
      EXPECT_TRUE(made.empty()) << c.rects;
      continue;
    }
    ASSERT_NE(element.get(), nullptr) << c.kind;
    ASSERT_EQ(made.size(), 1u);
    // The editor passes the marker "@selection" and no rectangles of its own; the page it chose
    // shows in the bucket. The first row gives: highlight {"@selection":true} page 1.
    EXPECT_EQ(made[0], std::string(c.kind) + " {\"@selection\":true} page " + std::to_string(details.firstPage()));
    EXPECT_EQ(editor->selectedElement(), element.get());
  }
}

// Two rules at once: a focused field outranks the selected element, which alone would keep the
// menu away, and its menu skips the 100 ms wait, so a pump without any time step is enough.
TEST_F(TextSelectionTest, AFocusedFieldShowsTheFormMenuAtOnceEvenWithAnElementSelected) {
  select(5);
  focusTextField();
  struct Case {
    const char* selected;  // the field's selected text
    std::optional<std::string> clipboard;
    std::vector<std::string> items;
  } cases[] = {
      {"", std::nullopt, {"Cut (off)", "Copy (off)", "Paste (off)", "-", "Select All"}},
      {"abc", std::nullopt, {"Cut", "Copy", "Paste (off)", "-", "Select All"}},
      {"", "pasted", {"Cut (off)", "Copy (off)", "Paste", "-", "Select All"}},
  };
  for (const Case& c : cases) {
    menus.clear();
    tester.clipboard().contents = c.clipboard;
    // What "/Form.Copy" answers decides whether Cut and Copy are on, and the clipboard decides
    // Paste. With "" and no clipboard, Select All is the one entry left enabled.
    engine->answer("/Form.Copy", ui::Json::object({{"text", c.selected}}));
    ui::unawaited(editor->showContextMenu({300, 200}));
    pump();
    ASSERT_EQ(menus.size(), 1u) << c.selected;
    EXPECT_EQ(lastMenu(), c.items) << c.selected;
    // The menu is requested at (300, 200) and reaches the host 8 lower.
    EXPECT_EQ(menus[0]["position"], ui::Json::array({300.0, 208.0}));
  }
  // Asking whether the field has selected text puts nothing on the clipboard.
  EXPECT_EQ(tester.clipboard().contents, std::optional<std::string>("pasted"));
}

// The rows share one clipboard, so their order matters: Copy leaves "abc", Cut replaces it with
// "cut text", and Paste sends that text to the field. Select All changes nothing on the clipboard.
TEST_F(TextSelectionTest, TheFormMenusEntriesActOnTheField) {
  focusTextField();
  engine->answer("/Form.Copy", ui::Json::object({{"text", "abc"}}));
  engine->answer("/Form.Cut", ui::Json::object({{"text", "cut text"}}));
  tester.clipboard().contents = "from clipboard";
  struct Case {
    const char* intent;
    const char* request;
    std::optional<std::string> clipboard;
  } cases[] = {{"CopyIntent", "/Form.Copy", "abc"},
               {"CutIntent", "/Form.Cut", "cut text"},
               {"PasteIntent", "/Form.Paste", "cut text"},
               {"SelectAllIntent", "selectAll", "cut text"}};
  for (const Case& c : cases) {
    choose = c.intent;
    ui::unawaited(editor->showContextMenu({300, 200}));
    pump();
    // The menu's own question is one "/Form.Copy"; a chosen Copy is a second one.
    const auto requests = sent(c.request);
    EXPECT_EQ(requests.size(), std::string(c.request) == "/Form.Copy" ? 2u : 1u) << c.intent;
    EXPECT_EQ(tester.clipboard().contents, c.clipboard) << c.intent;
    if (std::string(c.request) == "/Form.Paste") {
      EXPECT_EQ(requests[0]["text"], ui::Json("cut text"));
    }
  }
}

// Selected text is scripted as well, to show that the selected element decides and not a lack of
// anything to offer.
TEST_F(TextSelectionTest, WithAnElementSelectedNoMenuShows) {
  answerSelection("Hello world");
  select(5);
  ui::unawaited(editor->showContextMenu({600, 200}));
  // Lets the 100 ms wait run out; without it an empty `menus` would prove nothing, because the
  // menu would not be due yet.
  tester.pump(100ms);
  pump();
  EXPECT_TRUE(menus.empty());
  EXPECT_TRUE(printedContains("Cancel ContextMenu showing when an element is selected!"));
}

TEST_F(TextSelectionTest, ARightClickOnSelectedTextOffersItsCommands) {
  answerSelection("Hello world");
  rightClick({300, 200});
  EXPECT_TRUE(menus.empty()) << "the menu waits 100 ms";
  tester.pump(100ms);
  pump();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(lastMenu(), (std::vector<std::string>{"Copy", "-", "Highlight", "Underline", "Strikeout", "Note", "-",
                                                  "Add Outline Item", "-", "Search with Google"}));
  // The right button's press and release both reached the engine.
  std::vector<ui::Json> presses;
  // Types 0 and 1 are the press and the release; other input, such as pointer moves, would upset
  // the count.
  for (const ui::Json& m : sent("/Input"))
    if (m["inputType"] == ui::Json(0) || m["inputType"] == ui::Json(1)) presses.push_back(m);
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0]["button"], ui::Json(2));
  EXPECT_EQ(presses[1]["button"], ui::Json(2));

  // Copy fills the clipboard and makes no markup. The two annotation entries make one each and
  // leave the clipboard empty, which is why it is reset before each round.
  struct Case {
    const char* intent;
    std::optional<std::string> clipboard;
    std::size_t made;
  } cases[] = {{"CopyIntent", "Hello world", 0}, {"AnnotateHighlightIntent", std::nullopt, 1},
               {"AnnotateNoteIntent", std::nullopt, 1}};
  for (const Case& c : cases) {
    // A markup just made is selected, which would keep the next menu away; selecting it took the
    // text selection away.
    ui::unawaited(editor->clearSelection());
    pump();
    answerSelection("Hello world");
    made.clear();
    tester.clipboard().contents.reset();
    choose = c.intent;
    ui::unawaited(editor->showContextMenu({300, 200}));
    // The menu and the chosen entry both come after the wait, so this step has to precede the
    // checks.
    tester.pump(100ms);
    pump();
    EXPECT_EQ(tester.clipboard().contents, c.clipboard) << c.intent;
    EXPECT_EQ(made.size(), c.made) << c.intent;
  }
}

// As on the engine, a plain click elsewhere ends the text selection; the right button keeps it.
TEST_F(TextSelectionTest, APlainClickElsewhereClearsTheSelectedText) {
  // The two lists tell the cases apart: the first shows while the engine reports selected text,
  // the second once it reports none.
  const std::vector<std::string> textMenu{"Copy", "-", "Highlight", "Underline", "Strikeout", "Note", "-",
                                          "Add Outline Item", "-", "Search with Google"};
  const std::vector<std::string> documentMenu{"Paste", "-", "Find", "Print...", "Document Properties"};
  answerSelection("Hello world");
  // The second round is the real check: it gets the text menu again only if the first right click
  // left the selection in place.
  for (int i = 0; i < 2; ++i) {
    rightClick({300, 200});
    tester.pump(100ms);
    pump();
    EXPECT_EQ(lastMenu(), textMenu) << "right click " << i;
  }
  // A tap is a primary press, button 0, on which the scripted engine drops its text and
  // rectangles. From then on it answers "/Selection.IsEmpty" with true.
  tester.tapAt({600, 300});
  pump();
  EXPECT_EQ(engine->selectedText(), "");
  auto empty = editor->isTextSelectionEmpty();
  pump();
  ASSERT_TRUE(empty.isCompleted());
  EXPECT_TRUE(empty.get());
  // The same point as before the tap, so the different menu comes from the engine's answer and not
  // from the position.
  rightClick({300, 200});
  tester.pump(100ms);
  pump();
  EXPECT_EQ(lastMenu(), documentMenu);
}

TEST_F(TextSelectionTest, ARightClickOnNothingOffersTheDocumentsCommands) {
  // The default rectangle is still scripted, but the empty text alone makes "/Selection.IsEmpty"
  // answer true. This menu waits 100 ms like the one for text.
  answerSelection("");
  ui::unawaited(editor->showContextMenu({300, 200}));
  tester.pump(100ms);
  pump();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(lastMenu(), (std::vector<std::string>{"Paste", "-", "Find", "Print...", "Document Properties"}));
}

}  // namespace
}  // namespace vellora
