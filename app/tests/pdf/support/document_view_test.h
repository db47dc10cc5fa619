// The document view as the arena shows it (the engine's input layer under the session layer)
// on an editor whose annotations are plain test elements, against the scripted engine; the
// first frame has arrived, so window points are document points at zoom 1.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/pdf/document_input_layer.h"
#include "app/pdf/document_scroll_view.h"
#include "app/pdf/document_session_layer.h"
#include "app/pdf/editor.h"
#include "app/pdf/viewport.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/tests/pdf/support/plain_element.h"

namespace vellora::testing {

class DocumentViewTest : public EngineViewTest {
protected:
  explicit DocumentViewTest(const std::string& name, std::size_t pages = 3) : EngineViewTest(name) {
    registry.annotationDecoder = decodePlain;
    registry.contentDecoder = decodePlain;
    engine->answerWith("/Load", [this](const ui::Json& request) {
      ui::Json list = ui::Json::array();
      const bool annotation = request["_handler"] == ui::Json("ANNOTATION");
      for (const ui::Json& item : annotation ? annotations : contents) {
        if (item["pageId"].intOr(1) != request["pageId"].intOr(0)) continue;
        if (request["id"].isInt() && item["id"] != request["id"]) continue;
        // Items marked hidden only come when asked by id (pasted elements).
        if (!request["id"].isInt() && item["hidden"].boolOr(false)) continue;
        list.push_back(item);
      }
      return ui::Json::object({{"data", list}});
    });
    _pages = pages;
  }
  ~DocumentViewTest() override {
    unmount();
    editor.reset();
  }

  // Loads the editor over the pages and shows it; call after setting the registry.
  void start() {
    editor = std::make_unique<Editor>(DocumentInitialParams::file(URI("/docs/a.pdf")),
                                      std::make_shared<UndoManager>(nullptr, nullptr, nullptr), collaborators, registry);
    ui::unawaited(editor->load({}));
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(_pages), documentId));
    pump();
    mount();
    engine->emit(ui::Json::parse(R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 1, "x": 0, "y": 0,
                                     "extra": {"spaceLeft": 0, "spaceTop": 0}})"));
    pump(std::chrono::milliseconds(300));
    engine->clearRequests();
  }

  // Shows the document view of the started editor (again, after `unmount`).
  void mount() {
    tester.pumpWidget(ui::make<DocumentScrollView>(DocumentScrollView::Props{
        .editor = editor.get(),
        .layers = {ui::make<DocumentInputLayer>(DocumentInputLayer::Props{.editor = editor.get()}),
                   ui::make<DocumentSessionLayer>(DocumentSessionLayer::Props{.editor = editor.get()})}}));
    pump();
  }

  PDFPage& page(int index = 0) { return *editor->getPageAtIndex(index); }
  // The loaded annotation of that id on the first page.
  PDFElement& annotation(std::int64_t id) {
    for (PDFElement* element : page().annotationBucket->elementsNow())
      if (element->id() == id) return *element;
    throw std::runtime_error("no annotation " + std::to_string(id));
  }
  PDFElement& select(std::int64_t id) {
    PDFElement& element = annotation(id);
    ui::unawaited(editor->select(&element));
    pump();
    engine->clearRequests();
    return element;
  }
  void focusTextField() {
    engine->emit(ui::Json::object({{"_name", "/Focus.OnChanged"}, {"focusType", 1}, {"focusedFormFieldType", 6}}));
    engine->emit(ui::Json::object({{"_name", "formFocusChange"}, {"focused", true}}));
    pump();
    engine->clearRequests();
  }
  // The requests of that name sent since the last call, then forgotten.
  std::vector<ui::Json> sent(const std::string& name) {
    pump();
    std::vector<ui::Json> found = engine->requests(name);
    engine->clearRequests();
    return found;
  }
  bool printedContains(const std::string& text) const {
    for (const auto& line : printed)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  ElementRegistry registry;
  EditorCollaborators collaborators;
  std::vector<ui::Json> annotations;  // items of "/Load", with "pageId" (1 when absent)
  std::vector<ui::Json> contents;
  std::int64_t documentId = 1;
  std::unique_ptr<Editor> editor;

private:
  std::size_t _pages = 3;
};

}  // namespace vellora::testing
