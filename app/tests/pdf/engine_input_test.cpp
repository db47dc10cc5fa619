// Input on the real engine stand-in, over PDF files made for the test: dragging the mouse over a
// line of text selects it, Copy puts it on the clipboard and a click elsewhere ends it, a click on
// a link asks to open its address or goes to its page, text typed into a form field is saved with
// it, and an annotation copied in one document pastes into another.
#include <string>
#include <vector>

#include "app/pdf/document_input_layer.h"
#include "app/pdf/document_session_layer.h"
#include "app/pdf/pdf_element.h"
#include "app/pdf/viewport.h"
#include "app/tests/pdf/support/engine_test.h"
#include "app/tests/pdf/support/plain_element.h"
#include "toolkit/testing/fake_text_services.h"

namespace vellora {
namespace {

using orvane::testing::FieldSpec;
using orvane::testing::LinkSpec;
using orvane::testing::PageSpec;

class EngineInputTest : public testing::EngineTest {
protected:
  EngineInputTest() {
    appState().linkOpener = [this](const std::string& uri) { opened.push_back(uri); };
    host->on("/Clipboard.Write", [this](const ui::Json& request) {
      clipboard = request["data"];
      return ui::Json::object();
    });
    host->on("/Clipboard.Read", [this](const ui::Json&) { return ui::Json::object({{"data", clipboard}}); });
    elements.annotationDecoder = testing::decodePlain;
  }

  // Opens, shows the document view with its input layers and waits for the first frame.
  Editor& openWithInput(const std::string& path) {
    Editor& e = open(path, "", elements);
    EXPECT_TRUE(pumpUntil([&] { return e.loaded(); }));
    EXPECT_TRUE(e.success()) << e.failureText();
    showWithInput(e);
    return e;
  }
  // The window point of a point given in PDF points from the page's top-left corner.
  Offset at(Editor& e, double x, double y, int page = 0) {
    const double units = 4.0 / 3;
    return e.viewport()->pageToGlobal({5 + x * units, 3 + y * units}, *e.getPageAtIndex(page));
  }
  // The engine's text selection, asked directly.
  std::string selectedText(Editor& e) {
    NativeMessage reply = awaitEngine(e.channel()->post(ui::Json::object({{"_name", "/Selection.GetDetails"}})));
    return reply["details"]["text"].stringOr("");
  }
  void drag(Offset from, Offset to) {
    tester.down(from);
    tester.moveTo(Offset{(from.dx + to.dx) / 2, (from.dy + to.dy) / 2});
    tester.moveTo(to);
    tester.up();
  }

  std::vector<std::string> opened;
  ui::Json clipboard = ui::Json::array();
  ElementRegistry elements;
};

TEST_F(EngineInputTest, DraggingOverTheTextSelectsIt) {
  const std::string path = dir.path("text.pdf");
  PageSpec page;
  page.text = "Hello world";
  orvane::testing::writePdf(path, {page});
  Editor& e = openWithInput(path);
  EXPECT_EQ(selectedText(e), "");

  const double middle = orvane::testing::kTextBaseline - orvane::testing::kTextSize / 3;
  drag(at(e, orvane::testing::kTextLeft - 10, middle), at(e, 400, middle));
  EXPECT_EQ(selectedText(e), "Hello world");
  auto copied = e.copy();
  ASSERT_TRUE(pumpUntil([&] { return copied.isCompleted(); }));
  EXPECT_EQ(tester.clipboard().contents, std::optional<std::string>("Hello world"));

  // A plain click elsewhere on the page, below the line, ends the selection.
  tester.tapAt(at(e, 300, middle + 60));
  EXPECT_EQ(selectedText(e), "");
  noCrashReports();
}

TEST_F(EngineInputTest, AClickOnALinkOpensItsAddressOrGoesToItsPage) {
  const std::string path = dir.path("links.pdf");
  std::vector<PageSpec> pages = orvane::testing::letterPages(3);
  pages[0].links.push_back(LinkSpec{.left = 300, .top = 100, .right = 500, .bottom = 140, .uri = "https://example.com/a"});
  pages[0].links.push_back(LinkSpec{.left = 300, .top = 200, .right = 500, .bottom = 240, .targetPage = 2});
  orvane::testing::writePdf(path, pages);
  Editor& e = openWithInput(path);

  tester.tapAt(at(e, 400, 120));
  ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a"}));

  const double third = e.getPageAtIndex(2)->rect.top;
  tester.tapAt(at(e, 400, 220));
  ASSERT_TRUE(pumpUntil([&] { return e.viewport()->position().dy >= third - 20; }));
  EXPECT_EQ(opened.size(), 1u);
  noCrashReports();
}

TEST_F(EngineInputTest, TextTypedIntoAFormFieldIsSavedWithIt) {
  const std::string path = dir.path("form.pdf");
  PageSpec page;
  page.fields = {FieldSpec{.kind = FieldSpec::Text, .name = "name", .left = 72, .top = 150, .right = 300, .bottom = 174}};
  orvane::testing::writePdf(path, {page});
  Editor& e = openWithInput(path);
  tester.tapAt(at(e, 150, 162));
  ASSERT_TRUE(pumpUntil(
      [&] { return e.formTextFieldFocused() && e.focusedFormFieldType() == ServerFormFieldType::TEXTFIELD; }));
  ASSERT_TRUE(tester.textInput().hasClient());
  tester.typeString("Ada");
  const std::string saved = dir.path("form-saved.pdf");
  auto saving = e.save(saved);
  // The field is committed, then the save waits a moment of the module's clock for the engine.
  ASSERT_TRUE(pumpUntil([&] {
    tester.pump(std::chrono::milliseconds(50));
    return saving.isCompleted();
  }));
  EXPECT_TRUE(saving.get());
  tester.pumpWidget(ui::SizedBox({}));
  auto closing = closeEditor();
  ASSERT_TRUE(pumpUntil([&] { return closing.isCompleted(); }));

  // Reopened, the field holds the text.
  Editor& reopened = openWithInput(saved);
  tester.tapAt(at(reopened, 150, 162));
  ASSERT_TRUE(pumpUntil([&] { return reopened.formTextFieldFocused(); }));
  reopened.selectAll();
  auto copied = reopened.copy();
  ASSERT_TRUE(pumpUntil([&] { return copied.isCompleted(); }));
  EXPECT_EQ(tester.clipboard().contents, std::optional<std::string>("Ada"));
  noCrashReports();
}

TEST_F(EngineInputTest, AnAnnotationCopiedInOneDocumentPastesIntoAnother) {
  const std::string source = dir.path("source.pdf");
  orvane::testing::writePdf(source, orvane::testing::letterPages(1));
  orvane::testing::addMuPdfAnnotations(source);
  const std::string target = dir.path("target.pdf");
  orvane::testing::writePdf(target, orvane::testing::letterPages(1));

  Editor& first = openWithInput(source);
  Bucket& annotations = *first.getPageAtIndex(0)->annotationBucket;
  ASSERT_TRUE(pumpUntil([&] { return annotations.loaded(); }));
  PDFElement* square = nullptr;
  for (PDFElement* element : annotations.elementsNow())
    if (element->properties["type"] == ui::Json("Square")) square = element;
  ASSERT_NE(square, nullptr);
  auto selecting = first.select(square);
  ASSERT_TRUE(pumpUntil([&] { return selecting.isCompleted(); }));
  auto copying = first.copy();
  ASSERT_TRUE(pumpUntil([&] { return copying.isCompleted() && clipboard.size() > 0; }));
  ASSERT_EQ(clipboard.size(), 2u);
  EXPECT_EQ(clipboard[1]["format"], ui::Json("vellora.mac/private"));

  // The second document, open beside the first, in the view.
  auto second = std::make_unique<Editor>(DocumentInitialParams::file(URI(target, "")),
                                         std::make_shared<UndoManager>(nullptr, nullptr, nullptr), EditorCollaborators{},
                                         elements);
  ui::unawaited(second->load({}));
  ASSERT_TRUE(pumpUntil([&] { return second->success(); }));
  showWithInput(*second);
  Bucket& pastedInto = *second->getPageAtIndex(0)->annotationBucket;
  ASSERT_TRUE(pumpUntil([&] { return pastedInto.loaded(); }));
  const std::size_t before = pastedInto.elementsNow().size();
  auto pasting = second->pasteAt(at(*second, 300, 400));
  ASSERT_TRUE(pumpUntil([&] { return pasting.isCompleted(); }));
  PDFElement* pasted = pasting.get();
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->properties["type"], ui::Json("Square"));
  EXPECT_EQ(second->selectedElement(), pasted);
  EXPECT_EQ(pastedInto.elementsNow().size(), before + 1);
  // Its top-left corner is where it was pasted.
  const double units = 4.0 / 3;
  EXPECT_NEAR(pasted->rect().left, 5 + 300 * units, 1);
  EXPECT_NEAR(pasted->rect().top, 3 + 400 * units, 1);

  tester.pumpWidget(ui::SizedBox({}));
  auto closing = second->close();
  ASSERT_TRUE(pumpUntil([&] { return closing.isCompleted(); }));
  noCrashReports();
}

}  // namespace
}  // namespace vellora
