// The annotation summary of a 100-page document with 1,000 annotations (markups with their
// context, notes, squares and links) on the real engine, from a freshly opened file to the HTML
// written (goal: under 2 s).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/pdf/annotation/annotation_io.h"
#include "bench/annotated_document.h"

namespace vellora {
namespace {

constexpr int kPages = 100;

class SummaryHarness : public testing::AnnotatedDocumentHarness {
public:
  bool prepare() {
    using namespace AnnotationTypes;
    return AnnotatedDocumentHarness::prepare(kPages, {&highlight(), &underline(), &strikeout(), &highlight(), &highlight(),
                                                      &note(), &note(), &square(), &link(), &underline()});
  }
  bool exportSummary(const std::string& target) {
    AnnotationIO io(document());
    ui::Future<bool> done = io.exportSummary("html", target);
    return pumpUntil([&] { return done.isCompleted(); }) && done.get();
  }

  std::string target() const { return dir.path("summary.html"); }
};

void BM_HtmlSummaryOf1000AnnotationsOn100Pages(benchmark::State& state) {
  SummaryHarness harness;
  if (!harness.prepare()) {
    state.SkipWithError("the annotated document could not be made");
    return;
  }
  const std::string target = harness.target();
  for (auto _ : state) {
    state.PauseTiming();
    if (!harness.openFresh(harness.path)) {
      state.SkipWithError("the document did not open");
      break;
    }
    state.ResumeTiming();
    if (!harness.exportSummary(target)) {
      state.SkipWithError("the summary was not written");
      break;
    }
    state.PauseTiming();
    harness.close();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target));
}
BENCHMARK(BM_HtmlSummaryOf1000AnnotationsOn100Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace vellora
