// One key typed into a text block of 2,000 characters through its paragraph, on the real engine:
// from the local edit to the engine's reply applied to the mirror (goal: under 16 ms, one frame).
// And the editing surface over that block: a vertical caret move (goal: under 1 ms), and a relayout
// with the painting of the caret and a selection (goal: under 2 ms); a mouse drag selecting across
// the block, each throttled update selected, laid out and painted (goal: under 4 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <string>

#include "app/pdf/para/para.h"
#include "app/workspace/arena/para/para_render_editable.h"
#include "app/tests/pdf/support/engine_test.h"
#include "app/tests/pdf/support/plain_element.h"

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

}  // namespace
}  // namespace vellora
