// The sidebar's annotation list of a 200-page document with 2,000 annotations (markups with their
// context, notes, squares and free texts) on the real engine: the first fill of a freshly opened
// file (goal: under 1 s) and the sync after one annotation changed (goal: under 100 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/pdf/pdf_page.h"
#include "bench/annotated_document.h"
#include "app/workspace/arena/sidebar/annotation_contents.h"

namespace vellora {
namespace {

constexpr int kPages = 200, kPerPage = 10;

class AnnotationListHarness : public testing::AnnotatedDocumentHarness {
public:
  bool prepare() {
    using namespace AnnotationTypes;
    return AnnotatedDocumentHarness::prepare(kPages, {&highlight(), &underline(), &strikeout(), &highlight(), &note(),
                                                      &note(), &square(), &text(), &square(), &underline()});
  }
  // Waits for a sync after the `syncsBefore`th to end; false when it did not in time.
  bool syncAndWait(AnnotationProvider& provider, int syncsBefore) {
    return spinUntil([&] { return provider.syncs() > syncsBefore && !provider.syncing(); });
  }
  PDFPage& page(int index) const { return *editor->getPageAtIndex(index); }
};

constexpr std::size_t kListed = kPages + kPages * kPerPage;

void BM_FirstFillOf2000AnnotationsOn200Pages(benchmark::State& state) {
  auto harness = std::make_unique<AnnotationListHarness>();
  if (!harness->prepare()) {
    state.SkipWithError("the annotated document could not be made");
    return;
  }
  std::size_t listed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!harness->openFresh(harness->path)) {
      state.SkipWithError("the document did not open");
      break;
    }
    state.ResumeTiming();
    AnnotationProvider provider(harness->document());
    provider.sync();
    if (!harness->syncAndWait(provider, 0)) {
      state.SkipWithError("the list did not fill");
      break;
    }
    listed = provider.items().size();
    state.PauseTiming();
    provider.dispose();
    harness->close();
    state.ResumeTiming();
  }
  if (listed != kListed) state.SkipWithError("the list does not hold every annotation and page");
  state.counters["rows"] = static_cast<double>(listed);
}
BENCHMARK(BM_FirstFillOf2000AnnotationsOn200Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SyncAfterOneChangeOf2000Annotations(benchmark::State& state) {
  auto harness = std::make_unique<AnnotationListHarness>();
  if (!harness->prepare()) {
    state.SkipWithError("the annotated document could not be made");
    return;
  }
  if (!harness->openFresh(harness->path)) {
    state.SkipWithError("the document did not open");
    return;
  }
  AnnotationProvider provider(harness->document());
  provider.sync();
  if (!harness->syncAndWait(provider, 0)) {
    state.SkipWithError("the list did not fill");
    return;
  }
  // An annotation of page 100 changed: its bucket tells the document, whose counter the list follows.
  PDFPage& page = harness->page(99);
  Document& document = harness->document();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int before = provider.syncs();
    state.ResumeTiming();
    document.onBucketChanged(page, true);
    if (!harness->syncAndWait(provider, before)) {
      state.SkipWithError("the list did not sync");
      break;
    }
    ++round;
  }
  if (provider.items().size() != kListed) state.SkipWithError("the synced list lost rows");
  state.counters["syncs"] = round;
  provider.dispose();
  harness->close();
}
BENCHMARK(BM_SyncAfterOneChangeOf2000Annotations)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace vellora
