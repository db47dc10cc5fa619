// Copy, cut and paste of elements against the scripted engine: the clipboard entries of a copied
// element, the private reference tried first when pasting, the public fallbacks (text boxes by
// length, images fitted into the paper), the focused form field's own clipboard and the page's
// selected text.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>

#include "app/app_state.h"
#include "app/base/json_ex.h"
#include "app/pdf/element_clipboard.h"
#include "app/tests/pdf/support/document_view_test.h"
#include "toolkit/testing/fake_text_services.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using namespace ElementClipboard;

// An element whose clipboard behaviour its item sets: "format", "copied" and "private".
class ClipElement : public testing::PlainElement {
public:
  using PlainElement::PlainElement;
  // An item without a "format" behaves as a text element. Only the image item below sets another
  // format, so the rest are copied under "text".
  std::string clipboardFormat() const override { return properties["format"].stringOr("text"); }
  // Defaults to true, so an item has to opt out. Element 7 does so, which leaves its copied
  // clipboard with no private entry and makes cut a no-op for it.
  bool canCopy() const override { return properties["private"].boolOr(true); }
  // The future is already complete. An item without "copied" yields an empty string, and this is
  // what makes the copy fall back to the kind's name, as with "Rectangle" for element 5.
  ui::Future<std::string> copy() override { return ui::Future<std::string>::value(properties["copied"].stringOr("")); }
};

TEST(ElementPlacementTest, PointsAndRectanglesStayOnThePaper) {
  // The margins are not symmetrical: 5 is taken off the left and right, 3 off the top and 7 off
  // the bottom, so 612 x 792 leaves 5..607 by 3..785.
  const Rect area = paperArea({612, 792});
  EXPECT_EQ(area, Rect::fromLTRB(5, 3, 607, 785));
  struct PointCase {
    Offset point, clamped;
  } points[] = {{{100, 100}, {100, 100}}, {{-10, 900}, {5, 785}}, {{700, 0}, {607, 3}}};
  // Each axis is clamped on its own: for (-10, 900) x is raised to the left edge 5 while y is
  // lowered to the bottom edge 785.
  for (const PointCase& c : points) EXPECT_EQ(clampToPage(c.point, area), c.clamped);
  // An area turned inside out still clamps to its left and top edges.
  EXPECT_EQ(clampToPage({50, 50}, Rect::fromLTRB(10, 10, 0, 0)), (Offset{10, 10}));
  struct RectCase {
    Rect rect, fitted;
  } rects[] = {
      {Rect::fromLTWH(100, 100, 50, 50), Rect::fromLTWH(100, 100, 50, 50)},
      {Rect::fromLTWH(580, 100, 50, 50), Rect::fromLTWH(557, 100, 50, 50)},
      {Rect::fromLTWH(-20, -20, 50, 50), Rect::fromLTWH(5, 3, 50, 50)},
      {Rect::fromLTWH(100, 770, 50, 50), Rect::fromLTWH(100, 735, 50, 50)},
      // Larger than the paper: left and top edges meet the paper's.
      {Rect::fromCenter({300, 400}, 800, 900), Rect::fromLTWH(5, 3, 800, 900)},
  };
  // Fitting moves a rectangle and never resizes it. At left 580 a width of 50 would end at 630,
  // past 607, so left becomes 607 - 50 = 557. In the same way top 770 becomes 785 - 50 = 735.
  for (const RectCase& c : rects) EXPECT_EQ(fitInPage(c.rect, area), c.fitted) << rectToString(c.rect);
  struct WidthCase {
    std::size_t length;
    double width;
  } widths[] = {{0, 120}, {29, 120}, {30, 200}, {49, 200}, {50, 360}, {500, 360}};
  // The cases sit on both sides of each step: up to 29 characters give 120, 30 to 49 give 200, and
  // from 50 on the width stays at 360.
  for (const WidthCase& c : widths) EXPECT_EQ(pastedTextWidth(c.length), c.width) << c.length;
}

TEST(ElementPlacementTest, PrivateEntriesCarryAReferenceThatReadsBack) {
  // The arguments are document id, page id, element id and domain. The three numbers differ, so a
  // swapped pair would show in the comparison below.
  const ui::Json entry = privateEntry(3, 11, 42, "CONTENT");
  EXPECT_EQ(entry["format"], ui::Json("vellora.mac/private"));
  const auto reference = privateReference(entry);
  ASSERT_TRUE(reference);
  // The entry holds its reference as JSON text inside the "data" string. Comparing parsed values
  // keeps the check independent of how that text is spaced.
  EXPECT_EQ(*reference, ui::Json::parse(R"({"documentId": 3, "pageId": 11, "id": 42, "domain": "CONTENT"})"));
  // Each entry fails for its own reason: text that does not parse, data that is not a string, and
  // readable data under a format that is not the private one.
  for (const char* other : {R"({"format": "vellora.mac/private", "data": "{nope"})",
                            R"({"format": "vellora.mac/private", "data": 5})", R"({"format": "text", "data": "{}"})"}) {
    EXPECT_FALSE(privateReference(ui::Json::parse(other))) << other;
  }
}

// The registry's factories are replaced by ones that log their arguments in made, while written
// and alerts collect what reaches the host and the user. A test sets clipboard and the engine's
// answers, acts on the editor, pumps, and then compares these logs.
class ElementClipboardTest : public testing::DocumentViewTest {
protected:
  // Factories, page items and host handlers are all in place before start() runs at the end. The
  // lambdas capture this and read the members when called, so a test can still change clipboard or
  // withoutAnnotationKinds afterwards.
  ElementClipboardTest() : DocumentViewTest("clipboard") {
    // The whole item is handed to the element, which is how "format", "copied" and "private" reach
    // the overrides of ClipElement.
    registry.annotationDecoder = [](Bucket& bucket, const ui::Json& item) -> std::unique_ptr<PDFElement> {
      return std::make_unique<ClipElement>(testing::plainKind(item["type"].stringOr(""), true), bucket, item);
    };
    registry.createAndInsertAnnotation = [this](Bucket& bucket, const std::string& kind,
                                                ui::Json props) -> ui::Future<PDFElement*> {
      // A kind the program does not have makes nothing.
      if (withoutAnnotationKinds) return ui::Future<PDFElement*>::value(nullptr);
      // Logged before insertMade() adds an id, so the expected strings in the tests hold only the
      // properties that the paste itself passed in.
      made.push_back(kind + " " + props.dump());
      return insertMade(bucket, std::move(props));
    };
    registry.insertImageStamp = [this](Bucket& bucket, const std::string& path, const Rect& rect) {
      made.push_back("stamp " + path + " " + rectToString(rect));
      return insertMade(bucket, ui::Json::object({{"rect", JSONRect::toJSON(rect)}}));
    };
    // Unlike the two annotation factories above, the content factories only build the element and
    // hand over its ownership. Putting it into the bucket is left to the caller.
    registry.createContentText = [this](Bucket& bucket, const Rect& rect, const std::string& text) {
      made.push_back("paragraph " + text + " " + rectToString(rect));
      return std::make_unique<ClipElement>(testing::kTextBlock, bucket,
                                           ui::Json::object({{"rect", JSONRect::toJSON(rect)}}));
    };
    registry.createContentImage = [this](Bucket& bucket, const std::string& path, Offset topLeft) {
      // The coordinates are cut to whole numbers to keep the log readable, so a fraction in the
      // position would not show up in a comparison.
      made.push_back("image " + path + " at " + std::to_string(int(topLeft.dx)) + "," + std::to_string(int(topLeft.dy)));
      return std::make_unique<ClipElement>(testing::kImage, bucket,
                                           ui::Json::object({{"rect", JSONRect::toJSON(Rect::fromLTWH(topLeft.dx, topLeft.dy, 10, 10))}}));
    };
    // Records which element was finished as text. The fallback test uses it to check that this
    // happens once, and for the element that the paste returned.
    registry.finishInsertingText = [this](PDFElement& element) { finished.push_back(element.id()); };
    annotations.push_back(testing::plainItem(5, Rect::fromLTWH(100, 400, 200, 100)));
    annotations.push_back(image);
    annotations.push_back(locked);
    annotations.push_back(testing::plainItem(77, Rect::fromLTWH(300, 300, 40, 40)));
    // Element 77 is on the page from the start but hidden. Tests let the engine answer /Paste with
    // this id, and the editor can then find and select an element under it.
    annotations.back().set("hidden", true);
    // The array is read on each request, so assigning clipboard before a paste is enough to change
    // what the editor finds.
    host->on("/Clipboard.Read", [this](const ui::Json&) { return ui::Json::object({{"data", clipboard}}); });
    host->on("/Clipboard.Write", [this](const ui::Json& request) {
      written.push_back(request["data"]);
      return ui::Json::object();
    });
    // By default the engine accepts new elements, which lets bucket.insert() in insertMade()
    // succeed. One test replaces this answer with a refusal.
    engine->answer("/Insert", ui::Json::object({{"data", ui::Json::object({{"props", ui::Json::object()}})}}));
    engine->answer("/Delete", ui::Json::object());
    // The alert is answered at once, so a paste that shows one does not stay pending on the user
    // and pasteAt() can still complete.
    collaborators.showAlertDialog = [this](AlertDialogRequest request) {
      alerts.push_back(request.id + ": " + request.title);
      return ui::Future<bool>::value(true);
    };
    start();
  }

  // The caller must have logged to made first, because the id comes from its size: the first
  // element gets 101, clear of the page items 5, 6, 7 and 77. Clearing made starts the count
  // again.
  ui::Future<PDFElement*> insertMade(Bucket& bucket, ui::Json props) {
    props.set("id", 100 + static_cast<std::int64_t>(made.size()));
    auto element = std::make_unique<ClipElement>(testing::kSquare, bucket, std::move(props));
    // The pointer is taken before ownership moves into the bucket, and it is handed out only if
    // the insertion succeeded. On a refusal the result is null.
    PDFElement* raw = element.get();
    co_return co_await bucket.insert(std::move(element)) ? raw : nullptr;
  }
  // Pastes at a window point and hands back the pasted element.
  PDFElement* pasteAt(Offset at) {
    // The paste is asynchronous, so pump() has to run before the result is read. If it is still
    // pending the expectation fails and null is returned, without calling get() on an unfinished
    // future.
    auto pasted = editor->pasteAt(at);
    pump();
    EXPECT_TRUE(pasted.isCompleted());
    return pasted.isCompleted() ? pasted.get() : nullptr;
  }
  // Writes only the start of a PNG, enough to read its size from. The file name holds the width
  // alone, so two images of equal width in one test would share a file.
  std::string writePng(int width, int height) {
    const auto path = directory / ("image-" + std::to_string(width) + ".png");
    const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    // PNG stores numbers with the highest byte first, so a width of 800 is written as 0, 0, 3, 32
    // whatever the byte order of the machine.
    for (int value : {width, height}) {
      const unsigned char be[] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
      out.write(reinterpret_cast<const char*>(be), 4);
    }
    // Closes the IHDR chunk: 8 bits per channel, colour type 6 (RGB with alpha), three zero method
    // bytes, and four zero bytes in the place of the checksum. No pixel data follows.
    const unsigned char rest[] = {8, 6, 0, 0, 0, 0, 0, 0, 0};
    out.write(reinterpret_cast<const char*>(rest), sizeof rest);
    return path.string();
  }

  // Default member initialisers run before the constructor's body, so image and locked are
  // complete when the body adds them to annotations.
  ui::Json image = [] {
    ui::Json item = testing::plainItem(6, Rect::fromLTWH(400, 100, 100, 100));
    item.set("format", "image/*");
    item.set("copied", "/tmp/exported.png");
    return item;
  }();
  // The one item that refuses to be copied as an element yet still has text to give, which
  // separates the public entry from the private one.
  ui::Json locked = [] {
    ui::Json item = testing::plainItem(7, Rect::fromLTWH(400, 300, 50, 50), "Underline");
    item.set("private", false);
    item.set("copied", "struck words");
    return item;
  }();
  ui::Json clipboard = ui::Json::array();
  std::vector<ui::Json> written;
  std::vector<std::string> made;
  std::vector<std::int64_t> finished;
  std::vector<std::string> alerts;  // id: title
  // When set, the annotation factory yields null without logging, as if the kind for the text did
  // not exist.
  bool withoutAnnotationKinds = false;
};

// The public entry comes first and the private one second. An image travels as a "url" to its
// file, while text travels inline as "data".
TEST_F(ElementClipboardTest, ACopiedElementGoesOutInItsPublicFormatAndItsPrivateReference) {
  struct Case {
    std::int64_t id;
    const char* entries;
  } cases[] = {
      // A text element that copies nothing of its own is named by its kind.
      {5, R"([{"format": "text", "data": "Rectangle"},
              {"format": "vellora.mac/private", "data": "{\"documentId\":1,\"pageId\":1,\"id\":5,\"domain\":\"ANNOTATION\"}"}])"},
      {6, R"([{"format": "image/*", "url": "/tmp/exported.png"},
              {"format": "vellora.mac/private", "data": "{\"documentId\":1,\"pageId\":1,\"id\":6,\"domain\":\"ANNOTATION\"}"}])"},
      {7, R"([{"format": "text", "data": "struck words"}])"},
  };
  for (const Case& c : cases) {
    written.clear();
    select(c.id);
    auto copied = editor->copy();
    pump();
    ASSERT_TRUE(copied.isCompleted());
    // Both entries have to go out in a single write, since the comparison below looks at one
    // request holding the whole array.
    ASSERT_EQ(written.size(), 1u) << c.id;
    EXPECT_EQ(written[0], ui::Json::parse(c.entries)) << c.id;
  }
}

// Element 7 comes first because its cut must leave no trace at all: no write, no deletion request
// and no deleted mark. The counts checked for element 5 then belong to its own cut.
TEST_F(ElementClipboardTest, CutDeletesOnlyWhatMayBeCut) {
  select(7);
  ui::unawaited(editor->cut());
  pump();
  EXPECT_TRUE(written.empty());
  EXPECT_TRUE(sent("/Delete").empty());
  EXPECT_FALSE(annotation(7).deleted);

  select(5);
  ui::unawaited(editor->cut());
  pump();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].asArray().at(0)["data"], ui::Json("Rectangle"));
  EXPECT_EQ(sent("/Delete").size(), 1u);
  // The deletion made by a cut has to be registered with the undo manager, so the user can get the
  // element back.
  EXPECT_TRUE(editor->undoManager().canUndo());
}

TEST_F(ElementClipboardTest, WithoutASelectedElementTheSelectedTextIsCopied) {
  engine->answer("/Selection.GetDetails",
                 ui::Json::parse(R"({"details": {"text": "Some words", "rects": {"0": [[0, 0, 5, 5]]}}})"));
  ui::unawaited(editor->copy());
  pump();
  // Selected text goes to the toolkit's plain clipboard, not through the host's /Clipboard.Write,
  // which is why written stays empty.
  EXPECT_EQ(tester.clipboard().contents, std::optional<std::string>("Some words"));
  EXPECT_TRUE(written.empty());
  // No text selected: the clipboard keeps what it had.
  engine->answer("/Selection.GetDetails", ui::Json::parse(R"({"details": {"text": ""}})"));
  ui::unawaited(editor->copy());
  pump();
  EXPECT_EQ(tester.clipboard().contents, std::optional<std::string>("Some words"));
}

TEST_F(ElementClipboardTest, AFocusedFieldCopiesCutsAndPastesThroughTheEngine) {
  // An element is selected on purpose as well, to prove that the focused field takes precedence
  // over it.
  select(5);
  focusTextField();
  engine->answer("/Form.Copy", ui::Json::object({{"text", "field text"}}));
  engine->answer("/Form.Cut", ui::Json::object({{"text", "cut"}}));
  ui::unawaited(editor->copy());
  pump();
  EXPECT_EQ(tester.clipboard().contents, std::optional<std::string>("field text"));
  ui::unawaited(editor->cut());
  pump();
  EXPECT_EQ(tester.clipboard().contents, std::optional<std::string>("cut"));
  EXPECT_TRUE(written.empty()) << "the selected element stays off the clipboard";
  ui::unawaited(editor->paste());
  pump();
  const auto pastes = sent("/Form.Paste");
  ASSERT_EQ(pastes.size(), 1u);
  // The field is given what the preceding cut left on the plain clipboard, so copying out and
  // pasting in go through the same place.
  EXPECT_EQ(pastes[0]["text"], ui::Json("cut"));
  // An empty clipboard pastes nothing.
  tester.clipboard().contents.reset();
  ui::unawaited(editor->paste());
  pump();
  // The earlier sent() call has already taken the first request, so an empty result here means
  // that no second one was sent.
  EXPECT_TRUE(sent("/Form.Paste").empty());
}

TEST_F(ElementClipboardTest, APrivateEntryIsPastedByTheEngineAndSelected) {
  // The private entry stands second, so using it shows that it is tried first whatever its
  // position in the array.
  clipboard = ui::Json::array({ui::Json::object({{"format", "text"}, {"data", "ignored"}}), privateEntry(9, 4, 33, "ANNOTATION")});
  engine->answer("/Paste", ui::Json::object({{"id", 77}}));
  PDFElement* pasted = pasteAt({300, 200});
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->id(), 77);
  EXPECT_EQ(editor->selectedElement(), pasted);
  EXPECT_TRUE(made.empty()) << "the public entries are not used";
  const auto pastes = engine->requests("/Paste");
  ASSERT_EQ(pastes.size(), 1u);
  EXPECT_EQ(pastes[0]["_handler"], ui::Json("PASTE"));
  EXPECT_EQ(pastes[0]["domain"], ui::Json("ANNOTATION")) << "the None mode pastes annotations";
  // The target is the page under the point, page 1, whereas page 4 in the reference is where the
  // element was copied from.
  EXPECT_EQ(pastes[0]["pageId"], ui::Json(1));
  // The first page starts 8 down.
  EXPECT_EQ(pastes[0]["topLeft"], ui::Json::array({300.0, 192.0}));
  EXPECT_EQ(pastes[0]["data"], ui::Json::parse(R"({"documentId": 9, "pageId": 4, "id": 33, "domain": "ANNOTATION"})"));
}

// A private paste can fail in two ways: the engine refuses it, or it reports success with an id of
// 0. Both have to end in the same public paste.
TEST_F(ElementClipboardTest, ARefusedPrivateEntryFallsBackToThePublicOnes) {
  struct Case {
    const char* name;
    ui::Json reply;
  } cases[] = {{"refused", ui::Json::object({{"_success", false}, {"_error", "no such element"}})},
               {"no id", ui::Json::object({{"id", 0}})}};
  for (const Case& c : cases) {
    made.clear();
    finished.clear();
    clipboard = ui::Json::array({privateEntry(1, 1, 5, "ANNOTATION"), ui::Json::object({{"format", "text"}, {"data", "hello"}})});
    engine->answer("/Paste", c.reply);
    PDFElement* pasted = pasteAt({300, 200});
    ASSERT_NE(pasted, nullptr) << c.name;
    EXPECT_EQ(editor->selectedElement(), pasted);
    ASSERT_EQ(made.size(), 1u) << c.name;
    // "hello" is shorter than 30 characters, so the box is 120 wide. Window y 200 less the 8 above
    // the page gives 192, and centring on x 300 spans 240 to 360 with no height yet.
    const Rect box = Rect::fromCenter({300, 192}, 120, 0);
    EXPECT_EQ(made[0], "text " + ui::Json::object({{"rect", JSONRect::toJSON(box)}, {"Contents", "hello"}}).dump());
    EXPECT_EQ(finished, (std::vector<std::int64_t>{pasted->id()})) << c.name;
  }
  EXPECT_TRUE(printedContains("Private paste failed! "));
  // The text says that /Paste succeeded without a valid id, so it belongs to the second case.
  EXPECT_TRUE(printedContains("[editor] /Paste 成功但没有有效 id: "));
}

TEST_F(ElementClipboardTest, PublicEntriesAreEachPastedAndTheLastIsSelected) {
  const std::string png = writePng(800, 600);
  const std::string longText(40, 'x');
  clipboard = ui::Json::array({ui::Json::object({{"format", "text"}, {"data", longText}}),
                               ui::Json::object({{"format", "image/png"}, {"url", png}})});
  // Near the page's right edge the 200-wide box moves back onto the paper.
  PDFElement* pasted = pasteAt({780, 200});
  ASSERT_EQ(made.size(), 2u);
  // Forty characters give a width of 200. Centred on 780 the box would reach 880, past the paper's
  // right edge at 795, so its left edge becomes 595.
  const Rect box = Rect::fromLTWH(795 - 200, 192, 200, 0);
  EXPECT_EQ(made[0], "text " + ui::Json::object({{"rect", JSONRect::toJSON(box)}, {"Contents", longText}}).dump());
  // 800 wide is wider than the paper: its left edge meets the paper's.
  EXPECT_EQ(made[1], "stamp " + png + " " + rectToString(Rect::fromLTWH(5, 3, 800, 600)));
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(editor->selectedElement(), pasted);
  EXPECT_EQ(pasted->rect().left, 5);
}

TEST_F(ElementClipboardTest, NothingUsableChangesNothingAndClearsTheSelection) {
  // Something must be selected beforehand, otherwise the check that the paste clears the selection
  // would prove nothing.
  select(5);
  clipboard = ui::Json::array({ui::Json::object({{"format", "application/pdf"}, {"url", "/tmp/x.pdf"}}),
                               ui::Json::object({{"format", "vellora.mac/private"}, {"data", "{broken"}})});
  EXPECT_EQ(pasteAt({300, 200}), nullptr);
  EXPECT_EQ(editor->selectedElement(), nullptr);
  EXPECT_TRUE(made.empty());
  EXPECT_TRUE(engine->requests("/Paste").empty()) << "unreadable private data is skipped";

  // A private entry refused with no public one to fall back on is an error.
  clipboard = ui::Json::array({privateEntry(1, 1, 5, "ANNOTATION")});
  engine->answer("/Paste", ui::Json::object({{"_success", false}, {"_error", "gone"}}));
  EXPECT_EQ(pasteAt({300, 200}), nullptr);
  // The message says that the private item could not be restored and that no public format was
  // usable either.
  EXPECT_TRUE(printedContains("粘贴失败:私有项还原不了,公共格式也没有可用的。"));

  // An image that cannot be read pastes nothing and is reported.
  crashes->events.clear();
  clipboard = ui::Json::array({ui::Json::object({{"format", "image/png"}, {"url", (directory / "missing.png").string()}})});
  EXPECT_EQ(pasteAt({300, 200}), nullptr);
  EXPECT_EQ(crashes->events.size(), 1u);
  crashes->events.clear();
}

TEST_F(ElementClipboardTest, TheUserIsToldWhenWhatCouldBePastedIsNot) {
  const std::string told = "paste_failed_prompt: The clipboard’s contents couldn’t be pasted";
  const ui::Json text = ui::Json::object({{"format", "text"}, {"data", "hello"}});
  const ui::Json missingImage = ui::Json::object({{"format", "image/png"}, {"url", (directory / "missing.png").string()}});
  struct Case {
    const char* name;
    ui::Json clipboard;
    bool refusePrivate;
    bool withoutAnnotations;  // the kind that would take the text is not there
    // Counts alerts per paste, not per failed entry. A format that is not supported stays silent,
    // while a supported entry that fails raises one alert, even if another entry went in.
    std::size_t alerts;
  } cases[] = {
      {"pasted", ui::Json::array({text}), false, false, 0},
      {"nothing usable", ui::Json::array({ui::Json::object({{"format", "application/pdf"}})}), false, false, 0},
      {"unreadable image", ui::Json::array({missingImage}), false, false, 1},
      // The text went in, the image did not.
      {"text then unreadable image", ui::Json::array({text, missingImage}), false, false, 1},
      {"unreadable image then text", ui::Json::array({missingImage, text}), false, false, 1},
      {"refused private entry alone", ui::Json::array({privateEntry(1, 1, 5, "ANNOTATION")}), true, false, 1},
      {"refused private entry, text pasted", ui::Json::array({privateEntry(1, 1, 5, "ANNOTATION"), text}), true, false, 0},
      {"no text kind", ui::Json::array({text}), false, true, 1},
  };
  for (const Case& c : cases) {
    alerts.clear();
    crashes->events.clear();
    clipboard = c.clipboard;
    // The reply with id 0 is only a filler: the cases that do not refuse hold no private entry.
    engine->answer("/Paste", c.refusePrivate ? ui::Json::object({{"_success", false}, {"_error", "gone"}})
                                             : ui::Json::object({{"id", 0}}));
    withoutAnnotationKinds = c.withoutAnnotations;
    pasteAt({300, 200});
    // Builds a list of c.alerts copies of the message, so zero stands for an empty list and a
    // second alert would fail the comparison.
    EXPECT_EQ(alerts, std::vector<std::string>(c.alerts, told)) << c.name;
  }
  // The engine refusing the new element is a paste that did not happen either.
  alerts.clear();
  withoutAnnotationKinds = false;
  engine->answer("/Insert", ui::Json::object({{"_success", false}, {"_error", "refused"}}));
  clipboard = ui::Json::array({text});
  EXPECT_EQ(pasteAt({300, 200}), nullptr);
  EXPECT_EQ(alerts, std::vector<std::string>{told});
  crashes->events.clear();
}

TEST_F(ElementClipboardTest, WithoutAPageAtThePointNothingIsPasted) {
  clipboard = ui::Json::array({ui::Json::object({{"format", "text"}, {"data", "hello"}})});
  // A document whose pages have not been shown yet has no page under any point.
  auto other = std::make_unique<Editor>(DocumentInitialParams::file(URI("/docs/b.pdf")),
                                        std::make_shared<UndoManager>(nullptr, nullptr, nullptr), EditorCollaborators{},
                                        registry);
  // Loading cannot finish until the page dimensions arrive from the engine, so it is not awaited
  // here. The emitted message below completes it.
  ui::unawaited(other->load({}));
  pump();
  engine->emit(testing::FakeEngine::dimensions(testing::FakeEngine::pages(1)));
  pump();
  ASSERT_TRUE(other->success());
  auto pasted = other->pasteAt({300, 200});
  pump();
  ASSERT_TRUE(pasted.isCompleted());
  EXPECT_EQ(pasted.get(), nullptr);
  EXPECT_TRUE(made.empty());
  EXPECT_TRUE(printedContains("Invalid page at: "));
}

TEST_F(ElementClipboardTest, TheContentModePastesContentObjects) {
  editor->setMode(editor->contentMode());
  pump(300ms);
  const std::string png = writePng(20, 20);
  // Only the private entry is refused, so both public ones are used. The image is declared as JPEG
  // although the file is a PNG, and it is still taken as an image.
  clipboard = ui::Json::array({privateEntry(1, 1, 5, "CONTENT"), ui::Json::object({{"format", "text"}, {"data", "words"}}),
                               ui::Json::object({{"format", "image/jpeg"}, {"url", png}})});
  engine->answer("/Paste", ui::Json::object({{"_success", false}}));
  PDFElement* pasted = pasteAt({300, 200});
  EXPECT_EQ(engine->requests("/Paste").at(0)["domain"], ui::Json("CONTENT"));
  // The two kinds are placed differently: the paragraph's box is centred on the point, while the
  // image has its top left corner there.
  EXPECT_EQ(made, (std::vector<std::string>{"paragraph words " + rectToString(Rect::fromCenter({300, 192}, 120, 0)),
                                            "image " + png + " at 300,192"}));
  ASSERT_NE(pasted, nullptr);
  // Shows that the element landed among the page's content objects and not among its annotations.
  EXPECT_EQ(&pasted->bucket, page().contentBucket.get());
  EXPECT_EQ(editor->selectedElement(), pasted);
}

TEST_F(ElementClipboardTest, PasteGoesNearTheMiddleOfTheView) {
  clipboard = ui::Json::array({privateEntry(1, 1, 5, "ANNOTATION")});
  engine->answer("/Paste", ui::Json::object({{"id", 77}}));
  appState().random.seed(7);
  // A second generator with the same seed predicts the offsets. This holds only while the editor
  // draws from a standard mt19937 through the same distribution.
  std::mt19937 same(7);
  std::uniform_int_distribution<int> spread(-50, 49);
  // The order of the draws matters: the horizontal offset comes first, then the vertical one.
  const double dx = spread(same), dy = spread(same);
  ui::unawaited(editor->paste());
  pump();
  const auto pastes = engine->requests("/Paste");
  ASSERT_EQ(pastes.size(), 1u);
  // The view is 800 × 600 at the top of the document; the first page starts 8 down.
  EXPECT_EQ(pastes[0]["topLeft"], ui::Json::array({400 + dx - 50, 300 + dy - 40 - 8}));
}

}  // namespace
}  // namespace vellora
