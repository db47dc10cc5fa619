// Form fields: focus by click, typing within the field's limits, editing keys, copy, cut, paste,
// undo, the focused rect, buttons that toggle, saving and reading back; commands without a focused
// field, and broken fields.
#include "engine_harness.h"
#include "pdf_factory.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace orvane::testing {
namespace {

constexpr double kViewWidth = 900, kViewHeight = 700;  // shorter than the page: no space above it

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
                       {FieldSpec::Choice, "colour", 72, 520, 200, 540, "Red", 0, false, {"Red", "Green"}}};
    return pages;
  }
  static void view(Client& client) {
    client.send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1}, {"pixelRatio", 1},
                 {"width", kViewWidth}, {"height", kViewHeight}, {"x", 0}, {"y", 0}});
  }
  static void click(Client& client, double x, double y) {
    const double spaceLeft = (kViewWidth - kLetterWidth) / 2;
    const int vx = static_cast<int>(spaceLeft + 5 + x * kUnits), vy = static_cast<int>(8 + 3 + y * kUnits);
    for (int type : {0, 1}) {
      client.send({{"_name", "/Input"}, {"inputClass", 1}, {"inputType", type}, {"timeStamp", 1.0}, {"modifiers", 0},
                   {"button", 0}, {"positionX", vx}, {"positionY", vy}, {"movementX", 0}, {"movementY", 0},
                   {"clickCount", 1}, {"debug", ""}});
    }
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
    EXPECT_EQ(_client->event("formFocusChange")["focused"], false);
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
    EXPECT_TRUE(pumpUntil([&] { return !_client->cursors().empty() && _client->cursors().back() == c.cursor; }, 5));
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
