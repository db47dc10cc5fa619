// The annotation summary of a 100-page document with 1,000 annotations (markups with their
// context, notes, squares and links) on the real engine, from a freshly opened file to the HTML
// written (goal: under 2 s).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/base/json_ex.h"
#include "app/pdf/annotation/annotation_bucket.h"
#include "app/pdf/annotation/annotation_io.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/annotation/element_kinds.h"
#include "app/pdf/document.h"
#include "app/tests/pdf/support/engine_test.h"

namespace vellora {
namespace {

constexpr int kPages = 100, kPerPage = 10;

class SummaryHarness : public testing::EngineTest {
public:
  void TestBody() override {}

  // Writes the document with its annotations, made through the engine and saved; false when it
  // could not be had.
  bool prepare() {
    const std::string blank = dir.path("blank.pdf");
    std::vector<orvane::testing::PageSpec> pages = orvane::testing::letterPages(kPages);
    for (auto& page : pages) page.extraLines = 6;
    orvane::testing::writePdf(blank, pages);
    if (!openFresh(blank)) return false;
    using namespace AnnotationTypes;
    const ElementType* kinds[kPerPage] = {&highlight(), &underline(), &strikeout(), &highlight(), &highlight(),
                                          &note(),      &note(),      &square(),    &link(),      &underline()};
    for (int p = 0; p < kPages; ++p) {
      Bucket& bucket = *editor->getPageAtIndex(p)->annotationBucket;
      for (int i = 0; i < kPerPage; ++i) {
        // Markups over one of the body lines (9 points, 11 apart from 320 points down), the others beside them.
        const double line = 5 + 4.0 / 3 * (317 + 11 * (i % 6)), left = 5 + 4.0 / 3 * (60 + 40 * (i % 4));
        ui::Json props = ui::Json::object({{"rect", JSONRect::toJSON(Rect::fromLTWH(left, line - 40, 40, 30))},
                                           {"Contents", i % 3 == 0 ? "" : "Comment " + std::to_string(p * kPerPage + i)}});
        if (AnnotationType::isTextMarkup(*kinds[i])) {
          props.set("@selection", ui::Json::object({{"start", ui::Json::array({left, line})},
                                                    {"end", ui::Json::array({left + 200, line})}}));
        }
        if (kinds[i] == &link()) props.set("A", ui::Json::object({{"type", 2}, {"uri", "https://example.com"}}));
        AnnotationBucket::CreateOptions options;
        options.initialProps = std::move(props);
        ui::Future<Annotation*> made = AnnotationBucket::createAndInsert(bucket, *kinds[i], std::move(options));
        if (!pumpUntil([&] { return made.isCompleted(); }) || !made.get() || !made.get()->inserted) return false;
      }
    }
    path = dir.path("annotated.pdf");
    ui::Future<bool> saving = editor->save(path);
    if (!pumpUntil([&] { return saving.isCompleted(); }) || !saving.get()) return false;
    return close();
  }

  bool openFresh(const std::string& file) {
    Editor& e = open(file, "", elementKinds());
    return pumpUntil([&] { return e.loaded(); }) && e.success();
  }
  bool close() {
    ui::Future<void> closing = editor->close();
    const bool closed = pumpUntil([&] { return closing.isCompleted(); });
    editor.reset();
    return closed;
  }
  bool exportSummary(const std::string& target) {
    AnnotationIO io(editor->document());
    ui::Future<bool> done = io.exportSummary("html", target);
    return pumpUntil([&] { return done.isCompleted(); }) && done.get();
  }

  std::string target() const { return dir.path("summary.html"); }

  std::string path;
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
