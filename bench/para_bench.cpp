// One key typed into a text block of 2,000 characters through its paragraph, on the real engine:
// from the local edit to the engine's reply applied to the mirror (goal: under 16 ms, one frame).
// And the editing surface over that block: a vertical caret move (goal: under 1 ms), and a relayout
// with the painting of the caret and a selection (goal: under 2 ms); a mouse drag selecting across
// the block, each throttled update selected, laid out and painted (goal: under 4 ms).
// And typing in the running editor: a text block opened by two taps in the document view's layers,
// as a heading line and grown to 2,000 characters, each key from the input method's edit to the
// frame that shows the character, the engine's reply applied (goal: under 16 ms at the median).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/pdf/content/content_text.h"
#include "app/pdf/mode.h"
#include "app/pdf/para/para.h"
#include "app/workspace/arena/layers/element_layers.h"
#include "app/workspace/arena/layers/root_layer.h"
#include "app/workspace/arena/para/para_editing_view.h"
#include "app/workspace/arena/para/para_render_editable.h"
#include "app/tests/pdf/support/engine_test.h"
#include "app/tests/pdf/support/plain_element.h"
#include "toolkit/services/text_input_protocol.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/overlay.h"

namespace vellora {
namespace {

class ParaHarness : public testing::EngineTest {
public:
  void TestBody() override {}

  // The page's "Hello" block, grown to `length` characters; false when it could not be had.
  bool prepare(std::size_t length) {
    const std::string path = dir.path("bench.pdf");
    orvane::testing::writePdf(path, {orvane::testing::PageSpec{}});
    Editor& e = open(path, "", ElementRegistry{.contentDecoder = testing::decodePlain});
    if (!pumpUntil([&] { return e.loaded(); }) || !e.success()) return false;
    PDFPage& page = *e.getPageAtIndex(0);
    ui::Future<void> loading = page.contentBucket->load();
    if (!pumpUntil([&] { return loading.isCompleted(); })) return false;
    for (PDFElement* element : page.contentBucket->elementsNow())
      if (element->properties["type"] == ui::Json("Text")) para = std::make_unique<Para>(*element);
    if (!para) return false;
    ui::Future<void> init = para->init();
    ui::Future<void> start = para->onStartEdit();
    if (!pumpUntil([&] { return init.isCompleted() && start.isCompleted(); })) return false;
    std::u16string filler;
    while (filler.size() + para->value().text.size() < length) filler += u" lorem ipsum";
    filler.resize(length - para->value().text.size());
    type(filler, static_cast<int>(para->value().text.size()));
    return settle(false) && para->backend().text().size() == length;
  }

  void type(const std::u16string& text, int at) {
    para->updateWithTextEditingDelta(
        ui::TextEditingDelta::insertion(para->value().text, at, text,
                                        ui::TextSelection::collapsed(at + static_cast<int>(text.size()))),
        TextEditingDeltaSource::ime);
  }

  // Runs the engine, the host and the module without sleeping until the queue has drained.
  bool settle(bool spin = true) {
    if (!spin) return pumpUntil([&] { return !para->backend().busy(); });
    return spinUntil([&] { return !para->backend().busy(); });
  }

  std::unique_ptr<Para> para;
};

void BM_OneKeyIntoA2000CharacterBlock(benchmark::State& state) {
  ParaHarness harness;
  if (!harness.prepare(2000)) {
    state.SkipWithError("the text block could not be made");
    return;
  }
  int at = 1000;
  for (auto _ : state) {
    harness.type(u"x", at++);
    if (!harness.settle()) {
      state.SkipWithError("the engine did not answer");
      break;
    }
  }
  state.counters["characters"] = static_cast<double>(harness.para->backend().text().size());
  harness.para.reset();
}
BENCHMARK(BM_OneKeyIntoA2000CharacterBlock)->Unit(benchmark::kMillisecond)->Iterations(200);

// The editing surface over the prepared block, laid out on its own, with an owner that applies
// selections to the paragraph as the editable-text state does.
class SurfaceHarness : public ParaEditingOwner {
public:
  explicit SurfaceHarness(Para& para) : para(para) {
    ParaRenderEditableConfig config;
    config.showCursor = std::make_shared<ui::ValueNotifier<bool>>(true);
    config.owner = this;
    config.onSelectionChanged = [this](const ParaSelection& selection, ParaRenderEditable& object, ParaSelectionCause) {
      this->para.setSelection(selection);
      object.setSelection(selection);
    };
    editable = std::make_unique<ParaRenderEditable>(para, config);
    editable->layout(ui::BoxConstraints{});
  }
  const ui::TextEditingValue& currentValue() const override { return para.value(); }
  void userUpdateTextEditingValue(const ui::TextEditingValue& value, ParaSelectionCause) override {
    para.setSelection(value.selection);
    editable->setSelection({value.selection});
  }
  int lines() const { return static_cast<int>(para.backend().lines().size()); }

  Para& para;
  std::unique_ptr<ParaRenderEditable> editable;
};

void BM_VerticalCaretMoveInA2000CharacterBlock(benchmark::State& state) {
  ParaHarness harness;
  if (!harness.prepare(2000)) {
    state.SkipWithError("the text block could not be made");
    return;
  }
  SurfaceHarness surface(*harness.para);
  surface.userUpdateTextEditingValue({harness.para->value().text, ui::TextSelection::collapsed(1000), {}},
                                     ParaSelectionCause::keyboard);
  bool down = true;
  for (auto _ : state) {
    if (down) {
      surface.editable->moveSelectionDown();
    } else {
      surface.editable->moveSelectionUp();
    }
    down = !down;
  }
  state.counters["lines"] = surface.lines();
  surface.editable.reset();
  harness.para.reset();
}
BENCHMARK(BM_VerticalCaretMoveInA2000CharacterBlock)->Unit(benchmark::kMicrosecond);

// Each iteration runs `step` on the surface over the prepared block, then lays it out and paints it.
void laidOutAndPainted(benchmark::State& state, const std::function<void(ParaRenderEditable&)>& step) {
  ParaHarness harness;
  if (!harness.prepare(2000)) {
    state.SkipWithError("the text block could not be made");
    return;
  }
  SurfaceHarness surface(*harness.para);
  ParaRenderEditable& editable = *surface.editable;
  const ui::Size size = editable.size();
  ui::Image image = ui::Image::blank(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)));
  ui::Canvas canvas(image);
  for (auto _ : state) {
    step(editable);
    editable.layout(ui::BoxConstraints{});
    ui::PaintingContext context(canvas);
    editable.paint(context, {});
  }
  state.counters["lines"] = surface.lines();
  surface.editable.reset();
  harness.para.reset();
}

void BM_RelayoutAndPaintCaretAndSelection(benchmark::State& state) {
  bool range = false;
  laidOutAndPainted(state, [&range](ParaRenderEditable& editable) {
    // A caret, then a selection over most of the block.
    editable.setSelection(range ? ParaSelection{{100, 1900}} : ParaSelection::collapsed(1000));
    range = !range;
    editable.markNeedsTextLayout();
  });
}
BENCHMARK(BM_RelayoutAndPaintCaretAndSelection)->Unit(benchmark::kMicrosecond);

void BM_DragSelectionAcrossA2000CharacterBlock(benchmark::State& state) {
  // From the first line's start down and across the block, and back up again.
  const int steps = 64;
  int step = 0;
  laidOutAndPainted(state, [&step](ParaRenderEditable& editable) {
    const double t = static_cast<double>(step < steps ? step : 2 * steps - step) / steps;
    step = (step + 1) % (2 * steps);
    const ui::Size size = editable.size();
    editable.selectPositionAt({1, 1}, ui::Offset{size.width * t, size.height * t}, ParaSelectionCause::drag);
  });
}
BENCHMARK(BM_DragSelectionAcrossA2000CharacterBlock)->Unit(benchmark::kMicrosecond);

// The document view with its root, annotation and content layers over the real engine, as the
// arena shows it, and the page's text block opened for typing by two taps in Edit mode.
class TypingHarness : public testing::EngineTest {
public:
  void TestBody() override {}

  // The block grown to `length` characters (when longer than its line) and opened; what could not
  // be had, else nothing.
  const char* prepare(std::size_t length) {
    const std::string path = dir.path("bench.pdf");
    orvane::testing::PageSpec page;
    page.text = "Typing into a paragraph";
    page.extraLines = 20;
    orvane::testing::writePdf(path, {page});
    Editor& e = open(path, "", elementKinds());
    if (!pumpUntil([&] { return e.loaded(); }) || !e.success()) return "the document did not open";
    ui::WidgetRef view = ui::make<DocumentScrollView>(DocumentScrollView::Props{
        .editor = &e,
        .layers = {ui::make<DocumentScrollViewRootLayer>(DocumentScrollViewRootLayer::Props{.editor = &e}),
                   ui::make<DocumentScrollViewAnnotationLayer>(DocumentLayerProps{.editor = &e}),
                   ui::make<DocumentScrollViewContentLayer>(DocumentLayerProps{.editor = &e})},
        .textures = &textures});
    tester.pumpWidget(ui::make<ui::Overlay>(ui::OverlayProps{
        .initialEntries = {ui::OverlayEntry::create({.builder = [view](ui::BuildContext&) { return view; }})}}));
    if (!pumpUntil([&] { return e.viewport() && e.viewport()->didReceiveFirstFrame(); })) return "no first frame";
    e.setMode(e.labelToMode(ModeLabel::content));
    tester.pump(Editor::kModeSwitchDelay);
    if (&e.mode() != &e.labelToMode(ModeLabel::content)) return "Edit mode did not start";
    PDFPage& first = *e.getPageAtIndex(0);
    ui::Future<void> loading = first.contentBucket->load();
    if (!pumpUntil([&] { return loading.isCompleted(); })) return "the page's content did not load";
    // The topmost block, the page's heading line; the caret goes amid its first line.
    for (PDFElement* element : first.contentBucket->elementsNow())
      if (auto* text = dynamic_cast<ContentText*>(element); text && (!block || text->rect().top < block->rect().top))
        block = text;
    if (!block) return "no text block on the page";
    const Rect r = block->rect();
    const Offset at = e.viewport()->pageToGlobal({r.left + r.width() / 2, r.top + std::min(r.height() / 2, 12.0)}, first);
    // The second tap once the first one's load of the block has ended, as a user's second click
    // comes; a second tap during that load would put the caret before any text had come.
    tester.tapAt(at);
    if (!pumpUntil([&] { return e.selectedElement() == block && block->para().inited(); }))
      return "the first tap did not select the block";
    tester.tapAt(at);
    if (!pumpUntil([&] {
          return e.isEditingSelection() && tester.any(ui::find::byType<ParaEditingView>()) &&
                 tester.textInput().isVisible() && ready();
        }))
      return "the second tap did not open the block for typing";
    const std::size_t had = block->para().value().text.size();
    if (length <= had) return nullptr;
    std::u16string filler;
    while (filler.size() + had < length) filler += u" lorem ipsum";
    filler.resize(length - had);
    if (!type(filler)) return "the block did not grow";
    // The caret back on the first line, in sight, past the double-tap time.
    tester.pump(std::chrono::seconds(1));
    tester.tapAt(at);
    return pumpUntil([&] { return ready() && block->para().value().selection.extentOffset < 40; })
               ? nullptr
               : "a click in the grown block did not put the caret there";
  }

  // Types `key` as a keyboard with an input method does, the input method committing it as an edit
  // at the selection of its own view of the text, and runs until the character is shown: the engine
  // has applied the edit (its reply's glyphs hold the new text) and drawn the page after it, and the
  // window has painted the caret past the character and drawn a frame with the engine's page; false
  // when that did not come.
  bool type(const std::u16string& key) {
    Para& para = block->para();
    const int pageFrames = frames();
    const int paints = tester.binding().paintCount();
    std::optional<int> windowFramesAtPageFrame;
    ui::TextEditingValue before = imeView();
    ui::TextEditingValue after;
    after.text = before.selection.range().textBefore(before.text) + key + before.selection.range().textAfter(before.text);
    after.selection = ui::TextSelection::collapsed(before.selection.start() + static_cast<int>(key.size()));
    tester.textInput().sendDeltas({ui::deltaBetween(before, after)});
    ime = after;
    tester.pump();
    return spinUntil([&] {
      if (!windowFramesAtPageFrame && frames() > pageFrames) windowFramesAtPageFrame = tester.binding().frameCount();
      const ParaRenderEditable* editable = renderEditable();
      return windowFramesAtPageFrame && tester.binding().frameCount() > *windowFramesAtPageFrame && editable &&
             para.value().text == after.text && !para.backend().busy() &&
             para.backend().text() == para.value().text &&
             editable->selection().extentOffset == para.value().selection.extentOffset &&
             tester.binding().paintCount() > paints;
    });
  }

  // The input method's view of the text: the client does not echo the edits it is sent, and a state
  // it sends later replaces it.
  ui::TextEditingValue imeView() {
    const std::vector<ui::Json>& calls = tester.textInput().calls();
    std::size_t last = 0;
    for (std::size_t i = calls.size(); i > 0 && last == 0; --i)
      if (calls[i - 1]["method"].stringOr("") == ui::textinput::kSetEditingState) last = i;
    if (last != stateSeen || !ime) ime = tester.textInput().editingState().value_or(ui::TextEditingValue{});
    stateSeen = last;
    return *ime;
  }

  // The block's text loaded, and the input method told it with the caret.
  bool ready() {
    const Para& para = block->para();
    const std::optional<ui::TextEditingValue> told = tester.textInput().editingState();
    return para.backend().inited() && !para.backend().busy() && !para.value().text.empty() &&
           para.backend().text() == para.value().text && told && told->text == para.value().text &&
           told->selection == para.value().selection;
  }

  ParaRenderEditable* renderEditable() {
    ParaEditableTextState* text =
        tester.state<ParaEditingViewState>(ui::find::byType<ParaEditingView>()).editableText();
    return text ? text->renderEditable() : nullptr;
  }

  ContentText* block = nullptr;
  std::optional<ui::TextEditingValue> ime;
  std::size_t stateSeen = 0;
};

void BM_KeyToTheFrameThatShowsItInTheRunningEditor(benchmark::State& state) {
  TypingHarness harness;
  if (const char* failure = harness.prepare(static_cast<std::size_t>(state.range(0)))) {
    state.SkipWithError(failure);
    return;
  }
  const std::u16string letters = u"lorem ipsum dolor sit amet ";
  std::vector<double> latencies;
  std::size_t next = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!harness.type(letters.substr(next++ % letters.size(), 1))) {
      state.SkipWithError("no frame showed the typed character with the engine's reply");
      break;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_ms"] = latencies[latencies.size() / 2];
  state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
  state.counters["max_ms"] = latencies.back();
  state.counters["characters"] = static_cast<double>(harness.block->para().value().text.size());
}
// The page's heading line, and the same block grown to 2,000 characters.
BENCHMARK(BM_KeyToTheFrameThatShowsItInTheRunningEditor)
    ->Arg(0)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(200);

}  // namespace
}  // namespace vellora
