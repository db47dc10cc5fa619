// Form fields: focus by click, typing within the field's limits, editing keys, copy, cut, paste,
// undo, the focused rect, buttons that toggle, saving and reading back; commands without a focused
// field, and broken fields.
#include "engine_harness.h"
#include "pdf_factory.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <optional>

namespace orvane::testing {
namespace {

constexpr double kViewWidth = 900, kViewHeight = 1060;  // shorter than the page: no space above it

// The value of a field in a saved file, read with MuPDF.
std::string savedValue(const std::string& path, const std::string& name) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  std::string value = "<unreadable>";
  pdf_document* doc = nullptr;
  fz_var(doc);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, path.c_str());
    pdf_obj* field = pdf_lookup_field(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm/Fields"),
                                      name.c_str());
    const char* text = field != nullptr ? pdf_field_value(ctx, field) : "<none>";
    value = text != nullptr ? text : "";
  }
  fz_always(ctx) { pdf_drop_document(ctx, doc); }
  fz_catch(ctx) {}
  fz_drop_context(ctx);
  return value;
}

class FormTest : public OpenDocumentTest {
 protected:
  void SetUp() override {
    OpenDocumentTest::SetUp();
    openDocument(formPages());
    view(*_client);
  }
  static std::vector<PageSpec> formPages() {
    std::vector<PageSpec> pages(1);
    pages[0].text = "Form";
    pages[0].fields = {{FieldSpec::Text, "name", 72, 400, 300, 424, "", 8},
                       {FieldSpec::Text, "notes", 72, 600, 300, 700, "", 0, true},
                       {FieldSpec::CheckBox, "agree", 72, 450, 90, 468},
                       {FieldSpec::Radio, "pick", 72, 480, 90, 498},
                       {FieldSpec::Choice, "colour", 72, 520, 200, 540, "Red", 0, false, {"Red", "Green"}},
                       {FieldSpec::Choice, "size", 320, 520, 420, 580, "Small", 0, false, {"Small", "Medium", "Large"}, true},
                       {FieldSpec::Text, "fixed", 320, 400, 500, 424, "Fixed", 0, false, {}, false, true}};
    return pages;
  }
  static void view(Client& client) {
    client.send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1}, {"pixelRatio", 1},
                 {"width", kViewWidth}, {"height", kViewHeight}, {"x", 0}, {"y", 0}});
  }
  // Where a point of the page (points from its top-left corner) is in the view, and back.
  static int viewX(double x) { return static_cast<int>((kViewWidth - kLetterWidth) / 2 + 5 + x * kUnits); }
  static int viewY(double y) { return static_cast<int>(8 + 3 + y * kUnits); }
  static double pageX(int vx) { return (vx - (kViewWidth - kLetterWidth) / 2 - 5) / kUnits; }
  static void mouse(Client& client, int type, double x, double y, int clicks = 1) {
    client.send({{"_name", "/Input"}, {"inputClass", 1}, {"inputType", type}, {"timeStamp", 1.0}, {"modifiers", 0},
                 {"button", 0}, {"positionX", viewX(x)}, {"positionY", viewY(y)}, {"movementX", 0}, {"movementY", 0},
                 {"clickCount", clicks}, {"debug", ""}});
  }
  static void click(Client& client, double x, double y, int clicks = 1) {
    mouse(client, 0, x, y, clicks);
    mouse(client, 1, x, y, clicks);
  }
  void type(const std::string& characters) {
    for (char c : characters) {
      _client->send({{"_name", "/Input"}, {"inputClass", 2}, {"inputType", 9}, {"timeStamp", 1.0}, {"modifiers", 0},
                     {"keyCode", 0}, {"character", std::string(1, c)}});
    }
  }
  void key(int code, int modifiers = 0) {
    for (int type : {7, 8}) {
      _client->send({{"_name", "/Input"}, {"inputClass", 2}, {"inputType", type}, {"timeStamp", 1.0},
                     {"modifiers", modifiers}, {"keyCode", code}});
    }
  }
  std::string copy(Client& client) {
    Json answer = client.request({{"_name", "/Form.Copy"}});
    EXPECT_EQ(answer["_success"], true) << answer.dump();
    return answer.value("text", "");
  }
  std::string whole(Client& client) {
    client.send({{"_name", "selectAll"}});
    return copy(client);
  }
  // A frame drawn after everything sent so far was handled.
  FramePtr current() { return _client->currentFrame(); }
  // The view columns where two frames differ inside a box of the page (points), and whether any
  // of the differing pixels is tinted blue.
  static std::vector<int> changedColumns(const FramePtr& a, const FramePtr& b, double x0, double y0, double x1,
                                         double y1, bool* blue = nullptr) {
    std::vector<int> columns;
    for (int x = viewX(x0); x <= viewX(x1); ++x) {
      for (int y = viewY(y0); y <= viewY(y1); ++y) {
        const uint32_t pa = pixelAt(a.get(), x, y), pb = pixelAt(b.get(), x, y);
        if (pa == pb) continue;
        if (blue != nullptr && (pb & 0xff) > ((pb >> 16) & 0xff) + 40) *blue = true;
        if (columns.empty() || columns.back() != x) columns.push_back(x);
      }
    }
    return columns;
  }
  // Where the caret is drawn in a frame of the focused field, from the frame without the focus.
  static std::optional<double> caretX(const FramePtr& plain, const FramePtr& focused, double x0, double y0, double x1,
                                      double y1) {
    const std::vector<int> columns = changedColumns(plain, focused, x0, y0, x1, y1);
    if (columns.empty() || columns.back() - columns.front() > 2) return std::nullopt;
    return pageX(columns.front());
  }
  std::string savedField(const std::string& name) {
    const std::string saved = _dir.path("fields-" + std::to_string(++_saves) + ".pdf");
    EXPECT_EQ(_client->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
    return savedValue(saved, name);
  }
  int _saves = 0;
};

TEST_F(FormTest, ATextFieldTakesTypingWithinItsLimitsAndIsSaved) {
  click(*_client, 100, 410);
  EXPECT_EQ(_client->event("formFocusChange")["focused"], true);
  Json focus = _client->event("/Focus.OnChanged");
  EXPECT_EQ(focus["focusType"], 1);
  EXPECT_EQ(focus["focusedFormFieldType"], 6);

  Json rect = _client->request({{"_name", "/Form.GetFocusedAnnotationRect"}});
  EXPECT_EQ(rect["pageIndex"], 0);
  ASSERT_EQ(rect["rect"].size(), 4u);
  EXPECT_NEAR(rect["rect"][0].get<double>(), 5 + 72 * kUnits, 0.5);
  EXPECT_NEAR(rect["rect"][1].get<double>(), 3 + 400 * kUnits, 0.5);
  EXPECT_NEAR(rect["rect"][2].get<double>(), 5 + 300 * kUnits, 0.5);
  EXPECT_NEAR(rect["rect"][3].get<double>(), 3 + 424 * kUnits, 0.5);

  // At most 8 characters; enter adds no line to a one-line field.
  type("Hello World!\r");
  EXPECT_EQ(_client->event("/Document.OnDirtyChanged")["dirty"], true);
  EXPECT_EQ(copy(*_client), "");
  EXPECT_EQ(whole(*_client), "Hello Wo");
  key(39);  // right: the caret to the end, nothing selected
  key(8);   // backspace
  key(36);  // home
  key(46);  // delete
  EXPECT_EQ(whole(*_client), "ello W");

  Json cut = _client->request({{"_name", "/Form.Cut"}});
  EXPECT_EQ(cut["text"], "ello W");
  EXPECT_EQ(whole(*_client), "");
  _client->send({{"_name", "/Form.Paste"}, {"text", "Ada\nLovelace"}});
  EXPECT_EQ(whole(*_client), "AdaLovel");
  _client->send({{"_name", "/Form.Undo"}});
  EXPECT_EQ(whole(*_client), "");
  _client->send({{"_name", "/Form.Redo"}});
  EXPECT_EQ(whole(*_client), "AdaLovel");

  _client->send({{"_name", "/Form.KillFocus"}});
  EXPECT_EQ(_client->event("formFocusChange")["focused"], false);
  const std::string saved = _dir.path("filled.pdf");
  ASSERT_EQ(_client->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
  EXPECT_EQ(savedValue(saved, "name"), "AdaLovel");

  auto reopened = connect(0, documentParams(saved));
  ASSERT_EQ(reopened->event("/DidFinishLoading")["_success"], true);
  view(*reopened);
  click(*reopened, 100, 410);
  EXPECT_EQ(whole(*reopened), "AdaLovel");
  reopened->closeLikeHost();
}

TEST_F(FormTest, AMultiLineFieldTakesNewLines) {
  click(*_client, 100, 650);
  type("one\rtwo");
  EXPECT_EQ(whole(*_client), "one\ntwo");
}

TEST_F(FormTest, ButtonsToggleAndEveryKindIsReported) {
  struct Case {
    double x, y;
    int kind;
  };
  for (const Case& c : {Case{80, 459, 2}, Case{80, 489, 3}, Case{100, 530, 4}}) {
    SCOPED_TRACE(c.kind);
    click(*_client, c.x, c.y);
    // A choice field takes keys as a text field does.
    EXPECT_EQ(_client->event("formFocusChange")["focused"], c.kind == 4);
    EXPECT_EQ(_client->event("/Focus.OnChanged")["focusedFormFieldType"], c.kind);
  }
  EXPECT_EQ(_client->request({{"_name", "/Form.Copy"}})["_success"], false) << "a choice field has no text to copy";
  const std::string saved = _dir.path("ticked.pdf");
  ASSERT_EQ(_client->request({{"_name", "/Document.Save"}, {"url", saved}})["_success"], true);
  EXPECT_EQ(savedValue(saved, "agree"), "Yes");
  EXPECT_EQ(savedValue(saved, "pick"), "Yes");
  EXPECT_EQ(savedValue(saved, "colour"), "Red");

  // A click outside every field takes the focus away.
  click(*_client, 400, 200);
  EXPECT_EQ(_client->event("/Focus.OnChanged")["focusedFormFieldType"], 0);
}

// Helvetica's M is 0.833 of the font size wide: 10 points at the fields' 12.
constexpr double kLetterM = 0.833 * 12;

TEST_F(FormTest, TheCaretAndTheSelectionOfATextFieldAreDrawnAndFollowThePointer) {
  constexpr double kTop = 400, kBottom = 424, kLeft = 72, kRight = 300;
  click(*_client, 200, 410);
  type("MMMM");
  _client->send({{"_name", "/Form.KillFocus"}});
  const FramePtr plain = current();
  click(*_client, 250, 410);
  const FramePtr atEnd = current();
  const std::optional<double> end = caretX(plain, atEnd, kLeft, kTop, kRight, kBottom);
  ASSERT_TRUE(end.has_value()) << "no caret, or more than a caret, was drawn";
  key(36);  // home
  const std::optional<double> start = caretX(plain, current(), kLeft, kTop, kRight, kBottom);
  ASSERT_TRUE(start.has_value());
  EXPECT_GT(*start, kLeft);
  EXPECT_LT(*start, kLeft + 5);
  EXPECT_NEAR(*end - *start, 4 * kLetterM, 1.5);

  // A click between the second and the third letter puts the caret there; shift and right take
  // the third, which is drawn tinted.
  click(*_client, *start + 2 * kLetterM + 1, 410);
  EXPECT_NEAR(caretX(plain, current(), kLeft, kTop, kRight, kBottom).value_or(0), *start + 2 * kLetterM, 1.5);
  key(39, 1);
  EXPECT_EQ(copy(*_client), "M");
  bool blue = false;
  const std::vector<int> tinted = changedColumns(plain, current(), kLeft, kTop, kRight, kBottom, &blue);
  EXPECT_TRUE(blue);
  ASSERT_FALSE(tinted.empty());
  EXPECT_NEAR(pageX(tinted.front()), *start + 2 * kLetterM, 1.5);
  EXPECT_NEAR(pageX(tinted.back()), *start + 3 * kLetterM, 1.5);

  // A drag selects from the press to the pointer; two clicks take the word.
  mouse(*_client, 0, *start + 1, 410);
  mouse(*_client, 2, *start + 3 * kLetterM + 2, 412);
  mouse(*_client, 1, *start + 3 * kLetterM + 2, 412);
  EXPECT_EQ(copy(*_client), "MMM");
  click(*_client, 250, 410);
  type(" MM");
  click(*_client, *start + kLetterM, 410, 2);
  EXPECT_EQ(copy(*_client), "MMMM");

  // Losing the focus takes caret and selection away.
  _client->send({{"_name", "/Form.KillFocus"}});
  EXPECT_TRUE(changedColumns(plain, current(), kLeft, kTop, kLeft + 2 * kLetterM, kBottom).empty());
}

TEST_F(FormTest, AMultiLineFieldPutsTheCaretOnTheLineClicked) {
  click(*_client, 100, 650);
  type("MM\rM");
  // Right of the first line's end: the caret goes to that end, before the line break.
  click(*_client, 250, 615);
  key(37, 1);  // shift and left take the letter before it
  EXPECT_EQ(copy(*_client), "M");
  key(39);
  type("x");
  EXPECT_EQ(whole(*_client), "MMx\nM");
}

TEST_F(FormTest, AReadOnlyFieldTakesTheFocusButNoChange) {
  click(*_client, 400, 410);
  EXPECT_EQ(_client->event("/Focus.OnChanged")["focusedFormFieldType"], 6);
  type("abc");
  key(8);
  _client->send({{"_name", "/Form.Paste"}, {"text", "pasted"}});
  EXPECT_EQ(_client->request({{"_name", "/Form.Cut"}})["text"], "");
  EXPECT_EQ(whole(*_client), "Fixed");
  EXPECT_FALSE(_client->hasEvent("/Document.OnDirtyChanged"));
}

TEST_F(FormTest, AComboBoxOpensItsListAndTakesAChoiceByClickKeysOrTyping) {
  constexpr double kListTop = 540, kRowHeight = 20;  // rows as tall as the field, below it
  const FramePtr closed = current();
  click(*_client, 100, 530);
  EXPECT_EQ(_client->event("/Focus.OnChanged")["focusedFormFieldType"], 4);
  const FramePtr open = current();
  // The list: a grey border, white paper, and the options' names written in the rows.
  EXPECT_EQ(pixelAt(open.get(), viewX(71.4), viewY(kListTop + kRowHeight * 1.5)), 0xff9e9e9eu);
  for (int row : {0, 1}) {
    const double y0 = kListTop + row * kRowHeight;
    EXPECT_GT(changedColumns(closed, open, 74, y0 + 2, 198, y0 + kRowHeight - 2).size(), 5u) << "row " << row;
  }
  EXPECT_EQ(savedField("colour"), "Red");

  click(*_client, 100, kListTop + kRowHeight * 1.5);
  EXPECT_EQ(_client->event("/Document.OnDirtyChanged")["dirty"], true);
  EXPECT_TRUE(changedColumns(closed, current(), 60, kListTop + 1, 210, kListTop + 2 * kRowHeight).empty())
      << "the list closes once an option is chosen";
  EXPECT_EQ(savedField("colour"), "Green");

  const struct {
    int key;
    const char* typed;
    const char* value;
  } steps[] = {{38, "", "Red"}, {0, "g", "Green"}, {36, "", "Red"}, {35, "", "Green"}, {0, "R", "Red"}};
  for (const auto& step : steps) {
    if (step.key != 0) key(step.key);
    type(step.typed);
    EXPECT_EQ(savedField("colour"), step.value) << step.key << step.typed;
  }
  // Escape closes the list that space opened.
  type(" ");
  EXPECT_FALSE(changedColumns(closed, current(), 74, kListTop + 2, 198, kListTop + kRowHeight - 2).empty());
  key(27);
  EXPECT_TRUE(changedColumns(closed, current(), 60, kListTop + 1, 210, kListTop + 2 * kRowHeight).empty());
}

TEST_F(FormTest, AListBoxTakesTheOptionClickedAndShowsIt) {
  // Rows 1.116 font sizes apart from the top padding on: Small, Medium, Large.
  const FramePtr before = current();
  click(*_client, 370, 558);
  EXPECT_EQ(_client->event("/Focus.OnChanged")["focusedFormFieldType"], 5);
  EXPECT_EQ(_client->event("/Document.OnDirtyChanged")["dirty"], true);
  EXPECT_EQ(savedField("size"), "Large");
  bool blue = false;
  const std::vector<int> changed = changedColumns(before, current(), 320, 552, 420, 564, &blue);
  EXPECT_TRUE(blue) << "the chosen option is tinted";
  EXPECT_GT(changed.size(), 100u);
  key(38);
  EXPECT_EQ(savedField("size"), "Medium");
}

TEST_F(FormTest, TheCursorShowsFields) {
  const double spaceLeft = (kViewWidth - kLetterWidth) / 2;
  struct Case {
    double x, y;
    const char* cursor;
  };
  for (const Case& c : {Case{100, 410, "IBeam"}, Case{80, 459, "Hand"}, Case{100, 530, "Hand"}, Case{400, 200, "Pointer"}}) {
    SCOPED_TRACE(c.cursor);
    _client->send({{"_name", "/Input"}, {"inputClass", 1}, {"inputType", 2}, {"timeStamp", 1.0}, {"modifiers", 0},
                   {"button", -1}, {"positionX", static_cast<int>(spaceLeft + 5 + c.x * kUnits)},
                   {"positionY", static_cast<int>(11 + c.y * kUnits)}, {"movementX", 0}, {"movementY", 0},
                   {"clickCount", 1}, {"debug", ""}});
    _client->request({{"_name", "/Selection.IsEmpty"}});
    EXPECT_TRUE(pumpUntil([&] { return !_client->cursors().empty() && _client->cursors().back() == c.cursor; }));
  }
}

TEST_F(FormTest, FormCommandsWithoutAFocusedFieldFail) {
  for (const char* name : {"/Form.Copy", "/Form.Cut", "/Form.GetFocusedAnnotationRect"}) {
    SCOPED_TRACE(name);
    Json answer = _client->request({{"_name", name}});
    EXPECT_EQ(answer["_success"], false);
    EXPECT_TRUE(answer["_error"].is_string());
  }
  // Typing and pasting without a field change nothing.
  type("abc");
  _client->send({{"_name", "/Form.Paste"}, {"text", "x"}});
  _client->request({{"_name", "/Selection.IsEmpty"}});
  EXPECT_FALSE(_client->hasEvent("/Document.OnDirtyChanged"));
}

TEST_F(FormTest, BrokenFieldsOpenAndIgnoreClicks) {
  const std::string path = _dir.path("broken-form.pdf");
  writeFile(path, handWrittenPdf({
                      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] >> >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R 9 0 R] >>",
                      // A widget without a kind or a rect (as a text field, MuPDF 1.19 leaks a font drawing it).
                      "<< /Type /Annot /Subtype /Widget /T (norect) >>",
                      "<< /Type /Annot /Subtype /Widget /FT /Nonsense /T (odd) /Rect [72 372 300 392] >>",
                      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (box) /Rect [72 292 90 310] /AP 7 0 R >>",
                      "(not a dictionary)",
                  }));
  auto client = connect(0, documentParams(path));
  ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
  view(*client);
  click(*client, 100, 410);
  click(*client, 80, 490);
  EXPECT_EQ(client->request({{"_name", "/Selection.IsEmpty"}})["_success"], true);
  ASSERT_NE(client->frame(), nullptr);
  client->closeLikeHost();
}

}  // namespace
}  // namespace orvane::testing
