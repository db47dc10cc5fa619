// One key typed into a text block of 2,000 characters through its paragraph, on the real engine:
// from the local edit to the engine's reply applied to the mirror (goal: under 16 ms, one frame).
#include <benchmark/benchmark.h>

#include <string>

#include "app/pdf/para/para.h"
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

}  // namespace
}  // namespace vellora
