// Free-text annotations against the scripted engine: the look read back from "DA", "DS", "RC" and
// "@textState" in that order, the three forms written byte for byte, what leaving a box sends,
// where undo goes first, the glyph description the engine draws from, and boxes left empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/base/json_ex.h"
#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_text.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/annotation/free_text_style.h"
#include "app/tests/pdf/support/document_view_test.h"
#include "app/tests/support/recording_crash_reporter.h"
#include "app/theme/my_theme_manager.h"
#include "app/theme/theme_data.h"
#include "toolkit/painting/image.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/services/logical_keys.h"

namespace vellora {
namespace {

using free_text::Style;

TEST(FreeTextStyleTest, TheWrittenFormsAreExact) {
  // The colour components are divided by 255 and the alpha is left out: 0xFF0000FF is blue 255,
  // written 1.0. A whole size keeps its decimal, so 9 becomes "9.0".
  EXPECT_EQ(free_text::defaultAppearance("Helv", 9, ui::Color(0xFF0000FF)), "/Helv 9.0 Tf 0.0 0.0 1.0 rg");
  // 0x33, 0x66 and 0x99 are 51, 102 and 153, which divided by 255 give 0.2, 0.4 and 0.6.
  EXPECT_EQ(free_text::defaultAppearance("Helvetica", 14, ui::Color(0xFF336699)), "/Helvetica 14.0 Tf 0.2 0.4 0.6 rg");
  // A space would end a PDF name, so it is written as #20.
  EXPECT_EQ(free_text::defaultAppearance("DejaVu Sans", 16, ui::Color(0xFF000000)), "/DejaVu#20Sans 16.0 Tf 0.0 0.0 0.0 rg");
  // The family holds "#", brackets and a space, characters that mean something in PDF syntax.
  // Reading back must undo the escapes and return the same name.
  EXPECT_EQ(free_text::parseDefaultAppearance(free_text::defaultAppearance("A#(b) c", 8, ui::Color(0xFF000000))).family,
            std::optional<std::string>("A#(b) c"));
  EXPECT_EQ(free_text::defaultStyle("Helvetica", 12.5, ui::Color(0xFFF44336)),
            "font-family: Helvetica; font-size: 12.5pt; color: #fff44336");
  // All eight digits are written, alpha first, with leading zeros kept; dropping them would change
  // how many digits a reader sees.
  EXPECT_EQ(free_text::defaultStyle("Courier", 8, ui::Color(0x00000001)), "font-family: Courier; font-size: 8.0pt; color: #00000001");
  // The body's style is fixed at Helvetica 16pt while the span carries the real look, here Courier
  // 10. The text has <, >, & and the double quote escaped, and the single quote is left as it is.
  EXPECT_EQ(free_text::richText("Courier", 10, ui::Color(0xFF000000), "a<b> & \"c\" 'd'"),
            "<?xml version='1.0'?><body xmlns='http://www.w3.org/1999/xhtml' "
            "xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/' style='font-family:Helvetica;font-size:16pt'>"
            "<p dir='ltr'><span style='font-family: Courier; font-size: 10.0pt; color: #ff000000'>"
            "a&lt;b&gt; &amp; &quot;c&quot; 'd'</span></p></body>");
  // What is written reads back.
  const std::string rc = free_text::richText("Courier", 10, ui::Color(0xFF123456), "x");
  // The written text names two families and two sizes, the body's and then the span's. The result
  // must be the span's Courier 10, not Helvetica 16.
  EXPECT_EQ(free_text::parseRichText(rc), (Style{"Courier", 10, ui::Color(0xFF123456)}));

  struct Align {
    ui::TextAlign align;
    int code;
  } aligns[] = {{ui::TextAlign::left, 0},   {ui::TextAlign::start, 0}, {ui::TextAlign::justify, 0},
                {ui::TextAlign::center, 1}, {ui::TextAlign::right, 2}, {ui::TextAlign::end, 2}};
  // Left, start and justify all write 0, so the code alone cannot tell them apart again when it is
  // read.
  for (const Align& a : aligns) EXPECT_EQ(free_text::alignmentCode(a.align), a.code);
  EXPECT_EQ(free_text::alignmentOf(ui::Json(1)), ui::TextAlign::center);
  EXPECT_EQ(free_text::alignmentOf(ui::Json(2)), ui::TextAlign::right);
  // A code outside the known ones and a missing value both fall back to start.
  EXPECT_EQ(free_text::alignmentOf(ui::Json(7)), ui::TextAlign::start);
  EXPECT_EQ(free_text::alignmentOf(ui::Json()), ui::TextAlign::start);
}

// A history of a given length, counting the steps asked of it.
class CountingHistory : public TextEditingHistoryLink {
public:
  explicit CountingHistory(std::size_t states) : states(states) {}
  // Only counts: no text changes, so a test sees who was asked and nothing else.
  void _undo() override { ++undos; }
  void _redo() override { ++redos; }
  // The count of states decides who gets the undo: one state is just the present text, with no
  // step to go back to, and two states hold one step.
  std::size_t length() const override { return states; }
  std::size_t states;
  int undos = 0, redos = 0;
};

// Uses the production element kinds, so a "FreeText" item becomes a real AnnotationText, and
// answers the engine's requests with fixed replies.
class FreeTextTest : public testing::DocumentViewTest {
protected:
  FreeTextTest() : DocumentViewTest("free-text") {
    registry = elementKinds();
    // The reply hands back the props that were sent, as an engine would that accepts each change
    // unaltered.
    engine->answerWith("/Update", [](const ui::Json& request) {
      return ui::Json::object({{"data", ui::Json::object({{"props", request["props"]}})}});
    });
    engine->answer("/Delete", ui::Json::object());
    engine->answer("/Undelete", ui::Json::object());
  }

  // Opens a document with one free-text box, id 40, at (100, 100) and 200 x 30 in size. The
  // document owns the element, so the reference ends with the editor. A second call in one test
  // needs the view unmounted and the editor reset first.
  AnnotationText& box(ui::Json extra = ui::Json::object()) {
    ui::Json item = ui::Json::object(
        {{"id", 40}, {"type", "FreeText"}, {"rect", JSONRect::toJSON(Rect::fromLTWH(100, 100, 200, 30))}, {"Contents", "Hi"}});
    // Extra props are set last, so a given "Contents" replaces "Hi". This has to happen before
    // start(), which loads the item.
    for (const auto& [key, value] : extra.asObject()) item.set(key, value);
    annotations = {item};
    start();
    // Loading completes on a later turn, so the pump must run before get() is called on the
    // future.
    auto loaded = page().annotationBucket->elements();
    pump();
    auto* found = dynamic_cast<AnnotationText*>(loaded.get().at(0));
    EXPECT_NE(found, nullptr);
    return *found;
  }
  // Returns the props of the updates that carry the text, which leaves out updates of the rect
  // alone. All waiting updates are used up, also those left out.
  std::vector<ui::Json> submits() {
    std::vector<ui::Json> out;
    for (const ui::Json& request : sent("/Update"))
      if (request["props"].contains("Contents")) out.push_back(request["props"]);
    return out;
  }
};

TEST_F(FreeTextTest, TheFirstReadableSourceGivesTheLookAndUnreadableOnesAreReported) {
  struct Case {
    const char* what;
    ui::Json props;
    // No value means that none of the sources gave a look. A missing part differs by source: a
    // "DS" without size and colour gives 12 and Color(0), while "@textState" leaves the part
    // without a value.
    std::optional<Style> style;
    // Malformed text that sends the search on to the next source counts as one report. In "/F1
    // 1.2.3 Tf 0.5.5 1 1 rg" the bad size becomes 12 and the bad red 0, giving 0xFF00FFFF, and
    // nothing is reported.
    std::size_t reports;
  } cases[] = {
      {"DA first, even beside DS",
       ui::Json::object({{"DA", "/Helv 9 Tf 0 0 1 rg"}, {"DS", "font-family: Courier; font-size: 20pt; color: #ff000000"}}),
       Style{"Helv", 9, ui::Color(0xFF0000FF)}, 0},
      {"DA with a family of two words", ui::Json::object({{"DA", "/DejaVu#20Sans 16.0 Tf 0 0 0 rg"}}),
       Style{"DejaVu Sans", 16, ui::Color(0xFF000000)}, 0},
      {"DA without Tf", ui::Json::object({{"DA", "0 1 0 rg"}}), Style{std::nullopt, 12, ui::Color(0xFF00FF00)}, 0},
      {"DA with unreadable numbers", ui::Json::object({{"DA", "/F1 1.2.3 Tf 0.5.5 1 1 rg"}}),
       Style{"F1", 12, ui::Color(0xFF00FFFF)}, 0},
      {"DS with eight digits is ARGB",
       ui::Json::object({{"DS", "font-family: Courier; font-size: 11pt; color: #8000ff00"}}),
       Style{"Courier", 11, ui::Color(0x8000FF00)}, 0},
      {"DS with six digits is opaque", ui::Json::object({{"DS", "font-family: Courier; font-size: 11pt; color: #00ff00"}}),
       Style{"Courier", 11, ui::Color(0xFF00FF00)}, 0},
      {"DS without a colour or size", ui::Json::object({{"DS", "font-family: Times;"}}), Style{"Times", 12, ui::Color(0)}, 0},
      {"RC takes the last match",
       ui::Json::object({{"RC", "<body style='font-family:Helvetica;font-size:16pt'><p><span style='font-family: Arial; "
                                "font-size: 10.0pt; color: #ff112233'>x</span></p></body>"}}),
       Style{"Arial", 10, ui::Color(0xFF112233)}, 0},
      {"RC without a family or colour", ui::Json::object({{"RC", "<body style='font-size:16pt'>x</body>"}}),
       Style{"Helvetica", 16, ui::Color(0)}, 0},
      {"malformed DS colour goes on to RC",
       ui::Json::object({{"DS", "font-family: A; color: #zz12;"}, {"RC", "<span style='font-size:9pt'>x</span>"}}),
       Style{"Helvetica", 9, ui::Color(0)}, 1},
      {"too long a colour goes on to the engine's state",
       ui::Json::object({{"DS", "color: #123456789;"}, {"@textState", ui::Json::object({{"fontName", "Arial"}})}}),
       Style{"Arial", std::nullopt, std::nullopt}, 1},
      {"a DA that is no text goes on", ui::Json::object({{"DA", 12}, {"DS", "font-family: B;"}}), Style{"B", 12, ui::Color(0)}, 1},
      {"a subset prefix is dropped",
       ui::Json::object({{"@textState", ui::Json::object({{"fontName", "ABCDEF+Calibri"}, {"fontSize", 11.5},
                                                          {"color", 0xFF102030LL}})}}),
       Style{"Calibri", 11.5, ui::Color(0xFF102030)}, 0},
      {"a state without a text name", ui::Json::object({{"@textState", ui::Json::object({{"fontName", 3}})}}), std::nullopt, 0},
      {"a state that is no object", ui::Json::object({{"@textState", "Arial"}}), std::nullopt, 0},
      {"no source", ui::Json::object({{"Contents", "x"}}), std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reports pile up over all cases, so each case is judged by the difference.
    const std::size_t before = crashes->events.size();
    EXPECT_EQ(free_text::loadStyle(c.props), c.style);
    // Gives a report that is delivered on a later turn the chance to arrive before it is counted.
    pump();
    EXPECT_EQ(crashes->events.size() - before, c.reports);
  }
}

TEST_F(FreeTextTest, TheBoxStartsFromItsPropsOrTheDefaults) {
  AnnotationText& styled = box(ui::Json::object({{"DA", "/Helv 9 Tf 0 0 1 rg"}, {"Q", 1}}));
  EXPECT_EQ(styled.controller().text(), "Hi");
  EXPECT_EQ(styled.controller().fontFamily(), "Helv");
  EXPECT_EQ(styled.controller().fontSize(), 9);
  EXPECT_EQ(styled.controller().color(), ui::Color(0xFF0000FF));
  // The "Q" value 1 is read as centre.
  EXPECT_EQ(styled.controller().align(), ui::TextAlign::center);
  EXPECT_EQ(styled.controller().rect(), Rect::fromLTWH(100, 100, 200, 30));
  // Taking the look from the props must not count as a change, or leaving an untouched box would
  // write to the document.
  EXPECT_FALSE(styled.modified());
  EXPECT_EQ(styled.draggableHandleNames(), (std::vector<std::string>{"left", "right"}));
  // The container is 8 wider than the box on screen.
  EXPECT_EQ(styled.textFieldContainerRect().width(), styled.viewportRect().width() + 8);
  // Sizes are kept in points and drawn in view units, 4/3 per point: 9 points are 12 units at zoom
  // 1, multiplied by the current zoom.
  EXPECT_DOUBLE_EQ(*styled.style().fontSize, 9 * 4.0 / 3.0 * editor->viewport()->zoom());

  unmount();
  // The first document goes before box() starts another one. The reference "styled" must not be
  // used from here on.
  editor.reset();
  AnnotationText& plain = box();
  // With neither "DA", "DS", "RC" nor "@textState" in the props, the default look applies in full.
  EXPECT_EQ(plain.controller().fontFamily(), "Helvetica");
  EXPECT_EQ(plain.controller().fontSize(), 14);
  EXPECT_EQ(plain.controller().color(), ui::Color(0xFFF44336));
  EXPECT_EQ(plain.controller().align(), ui::TextAlign::start);
}

TEST_F(FreeTextTest, LeavingABoxSendsOneMapOnlyWhenItChanged) {
  AnnotationText& text = box();
  ui::unawaited(editor->select(&text));
  pump();
  ui::unawaited(editor->select(nullptr));
  // Selecting and leaving without a change must send no text, since every such update would alter
  // the document.
  EXPECT_TRUE(submits().empty());

  ui::unawaited(editor->select(&text));
  pump();
  // Text, size and alignment are changed separately, yet all three must arrive together in the
  // single map sent on leaving.
  text.controller().setText("Hello\nthere & <you>");
  text.textStorage().setFontSize(10);
  text.textStorage().setAlign(ui::TextAlign::right);
  EXPECT_TRUE(text.modified());
  ui::unawaited(editor->select(nullptr));
  const std::vector<ui::Json> sentMaps = submits();
  ASSERT_EQ(sentMaps.size(), 1u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : sentMaps[0].asObject()) keys.push_back(key);
  // The keys are compared as a list, so their order counts as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"Contents", "DA", "DS", "RC", "Q", "@paragraph"}));
  EXPECT_EQ(sentMaps[0]["Contents"], ui::Json("Hello\nthere & <you>"));
  // The default colour 0xFFF44336 has the components 244, 67 and 54. Divided by 255 they give the
  // three long decimals, written in full so that the same bytes can be read back.
  EXPECT_EQ(sentMaps[0]["DA"], ui::Json("/Helvetica 10.0 Tf 0.9568627450980393 0.2627450980392157 0.21176470588235294 rg"));
  EXPECT_EQ(sentMaps[0]["DS"], ui::Json("font-family: Helvetica; font-size: 10.0pt; color: #fff44336"));
  EXPECT_EQ(sentMaps[0]["Q"], ui::Json(2));
  // Sending clears the mark, and that is what keeps the next leave silent.
  EXPECT_FALSE(text.modified());
  // Sent once: leaving again sends nothing.
  ui::unawaited(editor->select(&text));
  pump();
  ui::unawaited(editor->select(nullptr));
  EXPECT_TRUE(submits().empty());
}

TEST_F(FreeTextTest, TheGlyphDescriptionLeavesLineBreaksOut) {
  AnnotationText& text = box();
  text.controller().setText("ab\ncd");
  const ui::Json metrics = text.paragraphMetrics();
  // The codes are a, b, c and d without the line break (10). The rects run parallel to this list,
  // so index 2 is "c", the first glyph of the second line.
  EXPECT_EQ(metrics["unicodes"], ui::Json::array({97, 98, 99, 100}));
  ASSERT_EQ(metrics["rects"].size(), 4u);
  // In each rect, entry 0 is the horizontal position and entry 1 the baseline's height, measured
  // upwards as in PDF. A lower line therefore has the smaller number.
  const ui::Json& a = metrics["rects"][0];
  const ui::Json& b = metrics["rects"][1];
  const ui::Json& c = metrics["rects"][2];
  EXPECT_NEAR(a[0].asDouble(), 0, 0.5);  // the first glyph starts at the box's left edge
  EXPECT_GT(b[0].asDouble(), a[0].asDouble());
  EXPECT_EQ(a[1], b[1]);  // one baseline per line
  EXPECT_LT(c[1].asDouble(), a[1].asDouble());  // the second line lies lower
  EXPECT_NEAR(a[1].asDouble() - c[1].asDouble(), 14, 4);  // about a line of 14 points
  EXPECT_GT(a[2].asDouble(), 0);
  EXPECT_EQ(metrics["faceName"], ui::Json("Helvetica"));
  EXPECT_EQ(metrics["fontSize"], ui::Json(14.0));
  // The colour with its alpha does not fit a signed 32-bit number, so it is compared as a 64-bit
  // one and stays positive.
  EXPECT_EQ(metrics["color"], ui::Json(static_cast<std::int64_t>(0xFFF44336)));
}

TEST_F(FreeTextTest, TypingGrowsTheBoxToItsText) {
  AnnotationText& text = box();
  const double oneLine = text.rect().height();
  text.controller().setText("one\ntwo\nthree");
  // Three lines must be more than twice as high as the starting box.
  EXPECT_GT(text.rect().height(), oneLine * 2);
  // The box grows downwards: its top edge stays at 100 while the bottom moves.
  EXPECT_EQ(text.rect().top, 100);
  EXPECT_EQ(text.controller().rect(), text.rect());
  // The box's new rect went to the engine; no step was put on the editor's undo.
  bool rectSent = false;
  // The requests are searched directly because submits() keeps only those with "Contents", and a
  // growth update may carry just the rect.
  for (const ui::Json& request : sent("/Update")) rectSent = rectSent || request["props"].contains("rect");
  EXPECT_TRUE(rectSent);
  // The typing can be undone in the field itself; a step for each growth here would make the user
  // undo the same edit twice.
  EXPECT_FALSE(editor->undoManager().canUndo());
}

TEST_F(FreeTextTest, TheFieldsHistoryGoesBeforeTheEditorsUndo) {
  AnnotationText& text = box();
  ui::unawaited(editor->select(&text));
  pump();
  int editorUndos = 0;
  // Marks the editor's own undo, so the counter shows when a request got past the field.
  editor->undoManager().push("marker", [&](const std::string&) {
    ++editorUndos;
    return ui::Future<void>::value();
  });
  CountingHistory one(1), two(2);
  text.controller()._attachHistory(&one);
  ui::unawaited(editor->undo());
  pump();
  // One state leaves the field nothing to undo, so the request goes on to the editor's entry.
  EXPECT_EQ(editorUndos, 1);
  EXPECT_EQ(one.undos, 0);

  // The first history is taken off before the second is attached, so that only the second answers
  // from here on.
  text.controller()._detachHistory(&one);
  text.controller()._attachHistory(&two);
  ui::unawaited(editor->undo());
  ui::unawaited(editor->redo());
  ui::unawaited(editor->redo());  // handled by the field even with nothing left to redo
  pump();
  // The undo and both redos reach the history, and the editor's count stays at 1. A redo the field
  // cannot carry out must not slip through to the editor.
  EXPECT_EQ(two.undos, 1);
  EXPECT_EQ(two.redos, 2);
  EXPECT_EQ(editorUndos, 1);
  // The history is a local variable; detaching it keeps the controller from holding a pointer to
  // it after the test returns.
  text.controller()._detachHistory(&two);
}

TEST_F(FreeTextTest, ABoxLeftBlankIsDeletedAndUndoBringsItBack) {
  AnnotationText& text = box();
  ui::unawaited(editor->select(&text));
  pump();
  editor->startEditSelectedElement();
  pump();
  // Spaces and a line break count as blank, so the text need not be empty for the box to go.
  text.controller().setText("  \n ");
  ui::unawaited(editor->endEditSelectedElement());
  pump();
  // Deletion only sets a mark on the element. The object stays alive, so the reference is still
  // good and undo can clear the mark.
  EXPECT_TRUE(text.deleted);
  EXPECT_EQ(sent("/Delete").size(), 1u);
  ASSERT_TRUE(editor->undoManager().canUndo());
  // Goes straight to the undo manager, past the field and the selected element, to test the
  // deletion's own entry.
  ui::unawaited(editor->undoManager().undo());
  pump();
  EXPECT_FALSE(text.deleted);
  // A deleted box sends nothing when it is left.
  text.deleted = true;
  ui::unawaited(text.submit());
  EXPECT_TRUE(submits().empty());
}

TEST_F(FreeTextTest, EscapeDeselects) {
  AnnotationText& text = box();
  ui::unawaited(editor->select(&text));
  pump();
  ui::KeyEvent up{.type = ui::KeyEventType::up, .logicalKey = ui::LogicalKeyboardKey::escape};
  ui::KeyEvent down{.type = ui::KeyEventType::down, .logicalKey = ui::LogicalKeyboardKey::escape};
  ui::KeyEvent other{.type = ui::KeyEventType::down, .logicalKey = ui::LogicalKeyboardKey::enter};
  // The handler is called directly, with no key routing involved, so its return value can be
  // checked for each event.
  auto& handler = text.focusNode();
  // A key that is not handled must be reported as ignored, so that Enter still reaches the text
  // field.
  EXPECT_EQ(handler.onKeyEvent(handler, other), ui::KeyEventResult::ignored);
  // Only the press of Escape counts. If the release did too, one keystroke would act twice.
  EXPECT_EQ(handler.onKeyEvent(handler, up), ui::KeyEventResult::ignored);
  EXPECT_EQ(editor->selectedElement(), &text);
  EXPECT_EQ(handler.onKeyEvent(handler, down), ui::KeyEventResult::handled);
  // Deselecting finishes on a later turn, so the selection is checked after a pump.
  pump();
  EXPECT_EQ(editor->selectedElement(), nullptr);
}

TEST_F(FreeTextTest, ANewBoxStartsWithTheDefaultLook) {
  start();
  // Without loaded preferences the built-in look must still come out, because a box can be made
  // before they have been read.
  EXPECT_EQ(AnnotationText::buildDefaultProps()["DS"], ui::Json("font-family: Helvetica; font-size: 14.0pt; color: #fff44336"))
      << "before the defaults are read";
  auto loading = annotationPrefs().ensureLoaded();
  pump();
  ASSERT_TRUE(loading.isCompleted());
  // Only the face, the size and the alignment are stored here. The colour is not among them, so
  // the default red remains in the expected "DS", and "center" becomes "Q" 1.
  annotationPrefs().setValue(AnnotationTypes::text(), "@textMetrics",
                             ui::Json::object({{"face", "Courier"}, {"fontSize", 9.5}, {"align", "center"}}));
  EXPECT_EQ(AnnotationText::buildDefaultProps(),
            ui::Json::object({{"DS", "font-family: Courier; font-size: 9.5pt; color: #fff44336"}, {"Q", 1}}));
  // Storing null takes the saved look away: the face and size return to the defaults and "Q" to 0.
  annotationPrefs().setValue(AnnotationTypes::text(), "@textMetrics", nullptr);
  const ui::Json props = AnnotationText::buildDefaultProps();
  EXPECT_EQ(props, ui::Json::object({{"DS", "font-family: Helvetica; font-size: 14.0pt; color: #fff44336"}, {"Q", 0}}));
}

// For review: the field of a box being edited, on a light and a dark window, with its caret. The
// glyphs stand where the description sent to the engine says.
TEST_F(FreeTextTest, PicturesOfAFieldInEditing) {
  // The pictures go beside the running test program, found through Linux's /proc, so the working
  // directory does not matter.
  const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "control-looks";
  std::filesystem::create_directories(dir);
  AnnotationText& text = box(ui::Json::object({{"Contents", "Free text\nsecond line"}}));
  ui::unawaited(editor->select(&text));
  pump();
  editor->startEditSelectedElement();
  const ui::Json metrics = text.paragraphMetrics();
  // Converts the points of the glyph description into picture pixels: 4/3 units per point times
  // the zoom.
  const double e = editor->viewport()->zoom() * 4 / 3;
  const Rect container = text.textFieldContainerRect();
  for (auto [brightness, suffix] : {std::pair{ui::Brightness::light, "-light.png"}, std::pair{ui::Brightness::dark, "-dark.png"}}) {
    const bool dark = brightness == ui::Brightness::dark;
    auto theme = std::make_shared<const ThemeData>(dark ? MyThemeManager::dark() : MyThemeManager::light());
    // The field is drawn alone in the top left corner, so pixel positions in the picture are
    // positions in the field. Its width is the one used in the document, which keeps the lines
    // broken in the same way.
    tester.pumpWidget(ui::make<Theme>(
        theme, ui::Container({.alignment = ui::Alignment::topLeft(),
                              .color = dark ? ui::Color(0xFF1E1E1E) : ui::Color(0xFFFAFAFA),
                              .child = ui::SizedBox({.width = container.width(), .child = text.buildTextField()})})));
    pump();
    const auto path = dir / (std::string("free-text-editing") + suffix);
    tester.renderToPng(path);
    ui::Image png = ui::Image::fromPngFile(path);
    ASSERT_TRUE(png);
    // The red glyphs: the leftmost ink lies at the first glyph's left, nothing below the field.
    int left = png.width(), bottom = -1;
    for (int y = 0; y < png.height(); ++y) {
      for (int x = 0; x < png.width(); ++x) {
        const ui::Color c = png.pixel(x, y);
        // The text colour (244, 67, 54) passes these limits even when slightly blended at the
        // edges. Both backgrounds are greys: the light one fails on green, the dark one on red.
        if (c.red() > 200 && c.green() < 120 && c.blue() < 120) {
          left = std::min(left, x);
          bottom = std::max(bottom, y);
        }
      }
    }
    // Two pixels of room allow for the glyph's side bearing and for smoothed edges.
    EXPECT_NEAR(left, metrics["rects"][0][0].asDouble() * e, 2.0) << suffix;
    ASSERT_GE(bottom, 0) << suffix;
    EXPECT_LT(bottom, text.measureTextFieldSize().height) << suffix;
    // The second line's baseline, from the box's bottom edge in points, is where its ink ends.
    const double lastBaseline = text.rect().height() - metrics["rects"][10][1].asDouble() * e;
    // "second line" has no letter that reaches below the baseline, so its lowest ink marks the
    // baseline, give or take a few pixels.
    EXPECT_NEAR(bottom, lastBaseline, 4.0) << suffix;
  }
}

}  // namespace
}  // namespace vellora
