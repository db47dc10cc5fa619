// A text block of the scripted engine in editing, shown in a widget tester's window: the editor on
// a one-page document, the block's paragraph started for editing, and the editing views mounted
// at a known place, with a button-like focusable beside them that can take the focus away.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/pdf/editor.h"
#include "app/pdf/face_manager.h"
#include "app/pdf/processor.h"
#include "app/pdf/viewport.h"
#include "app/tests/pdf/para/para_fixture.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/tests/pdf/support/plain_element.h"
#include "app/workspace/arena/para/para_editable_text.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/overlay.h"

namespace vellora::testing {

class ParaViewTest : public EngineViewTest {
protected:
  static constexpr std::int64_t kBlockId = 31;
  // Where the block's top-left corner lies in the window.
  static constexpr ui::Offset kOrigin{40, 30};

  ParaViewTest() : EngineViewTest("para-view") {
    processor().init();
    pump();
    answerAsParagraph(*engine, paragraph, kBlockId);
    registry.contentDecoder = decodePlain;
    await(faceManager().ensureLoaded());
  }
  ~ParaViewTest() override {
    unmount();
    para.reset();
    editor.reset();
  }

  template <class T>
  T await(const ui::Future<T>& future) {
    for (int i = 0; i < 200 && !future.isCompleted(); ++i) pump(std::chrono::milliseconds(10));
    EXPECT_TRUE(future.isCompleted());
    return future.get();
  }

  // The block holding `text` in editing (its paragraph has the focus request of a new edit).
  Para& editing(const std::u16string& text) {
    // The views of an earlier block go first, then its paragraph, then its editor.
    unmount();
    para.reset();
    editor.reset();
    selectionChanges.clear();
    paragraph = {};
    paragraph.setText(text);
    editor = std::make_unique<Editor>(DocumentInitialParams::file(URI("/docs/a.pdf")),
                                      std::make_shared<UndoManager>(nullptr, nullptr, nullptr), EditorCollaborators{},
                                      registry);
    await(editor->load({}));
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(1)));
    pump();
    editor->viewport()->resize({800, 600}, 1);
    engine->emit(ui::Json::parse(R"({"_name": "/Frame", "pixelRatio": 1, "zoom": 1, "x": 0, "y": 0,
                                     "extra": {"spaceLeft": 0, "spaceTop": 0}})"));
    pump();
    Bucket& bucket = *editor->getPageAtIndex(0)->contentBucket;
    await(bucket.load());
    block = bucket.elementsNow().at(0);
    para = std::make_unique<Para>(*block);
    await(para->init());
    await(para->onStartEdit());
    return *para;
  }

  // `view` at the block's place, beside a focusable that is not the paragraph, in an overlay as
  // the window's root.
  void mount(ui::WidgetRef view) {
    ui::WidgetRef page = ui::Stack({.children = {
                                        ui::Positioned({.left = kOrigin.dx, .top = kOrigin.dy, .child = std::move(view)}),
                                        ui::Positioned({.left = 0,
                                                        .top = 500,
                                                        .width = 20,
                                                        .height = 20,
                                                        .child = ui::Focus({.focusNode = &elsewhere,
                                                                            .child = ui::SizedBox({})})}),
                                    }});
    tester.pumpWidget(ui::make<ui::Overlay>(ui::OverlayProps{
        .initialEntries = {ui::OverlayEntry::create({.builder = [page](ui::BuildContext&) { return page; }})}}));
    pump();
  }

  ParaEditableTextProps editableProps() {
    return {.para = para.get(),
            .cursorColor = ui::Color(0xFF0000FFu),
            .selectionColor = ui::Color(0x6600AA00u),
            .onSelectionChanged =
                [this](const ParaSelection& selection, std::optional<ParaSelectionCause> cause) {
                  selectionChanges.push_back({selection, cause});
                }};
  }

  ParaEditableTextState& state() {
    return tester.state<ParaEditableTextState>(ui::find::byType<ParaEditableText>());
  }
  ParaRenderEditable& render() { return *state().renderEditable(); }
  // A window point in the left half of the glyph at `offset` of the first line.
  ui::Offset glyphPoint(int offset, int line = 0) const {
    const double top = line * (ScriptedParagraph::kHeight + ScriptedParagraph::kLeading);
    return kOrigin + ui::Offset{offset * ScriptedParagraph::kAdvance + 3, top + 10};
  }
  std::vector<ui::Json> edits() const {
    std::vector<ui::Json> out;
    for (const ui::Json& r : engine->requests("/Edit")) out.push_back(r["command"]);
    return out;
  }
  std::u16string text() const { return para->value().text; }
  ui::TextSelection selection() const { return para->value().selection; }

  struct SelectionChange {
    ParaSelection selection;
    std::optional<ParaSelectionCause> cause;
  };

  ScriptedParagraph paragraph;
  ElementRegistry registry;
  std::unique_ptr<Editor> editor;
  PDFElement* block = nullptr;
  std::unique_ptr<Para> para;
  ui::FocusNode elsewhere{ui::FocusNodeOptions{.debugLabel = "elsewhere"}};
  std::vector<SelectionChange> selectionChanges;
};

}  // namespace vellora::testing
