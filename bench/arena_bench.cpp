// A square annotation dragged over a text page at zoom 1 on the real engine, through the document
// view's root layer: from one pointer move to the engine's frame that shows the square in its new
// place (goal: under 16 ms at the median, one frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/pdf_page.h"
#include "app/tests/pdf/support/engine_test.h"
#include "app/workspace/arena/layers/root_layer.h"

namespace vellora {
namespace {

class DragHarness : public testing::EngineTest {
public:
  void TestBody() override {}

  // The document shown with its root layer, the square pressed and dragged past the threshold;
  // what could not be had, else nothing.
  const char* prepare() {
    const std::string path = dir.path("bench.pdf");
    orvane::testing::PageSpec page;
    page.extraLines = 40;
    orvane::testing::writePdf(path, {page});
    orvane::testing::addMuPdfSquare(path, 0, {300, 100, 400, 180}, 0x0000ff);
    Editor& e = open(path, "", elementKinds());
    if (!pumpUntil([&] { return e.loaded(); }) || !e.success()) return "the document did not open";
    tester.pumpWidget(ui::make<DocumentScrollView>(DocumentScrollView::Props{
        .editor = &e,
        .layers = {ui::make<DocumentScrollViewRootLayer>(DocumentScrollViewRootLayer::Props{.editor = &e})},
        .textures = &textures}));
    if (!pumpUntil([&] { return e.viewport() && e.viewport()->didReceiveFirstFrame(); })) return "no first frame";
    PDFPage& first = *e.getPageAtIndex(0);
    ui::Future<void> loading = first.annotationBucket->load();
    if (!pumpUntil([&] { return loading.isCompleted(); })) return "the annotations did not load";
    for (PDFElement* element : first.annotationBucket->elementsNow())
      if (element->kind.key == "Square") square = element;
    if (!square) return "no square on the page";
    at = e.viewport()->pageToGlobal(square->rect().center(), first);
    tester.down(at);
    if (!pumpUntil([&] { return e.selectedElement() == square && e.currentDragSession(); }))
      return "the press did not start dragging the square";
    return step(10) ? nullptr : "the first move showed no frame";
  }

  // Moves the pressed pointer by `dx` and runs until the engine has drawn the square there.
  bool step(double dx) {
    const int before = frames();
    const double left = square->rect().left;
    at = at + Offset{dx, 0};
    tester.moveTo(at);
    return spinUntil([&] { return frames() > before && square->rect().left != left; });
  }

  PDFElement* square = nullptr;
  Offset at;
};

void BM_PointerMoveToTheFrameOfADraggedSquare(benchmark::State& state) {
  DragHarness harness;
  if (const char* failure = harness.prepare()) {
    state.SkipWithError(failure);
    return;
  }
  std::vector<double> latencies;
  double dx = 1;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!harness.step(dx)) {
      state.SkipWithError("no frame showed the moved square");
      break;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // Back and forth, so that the square stays on the page however long the run.
    dx = -dx;
  }
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_ms"] = latencies[latencies.size() / 2];
  state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
}
BENCHMARK(BM_PointerMoveToTheFrameOfADraggedSquare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

}  // namespace
}  // namespace vellora
