// The search pad while 10,000 hits of a 500-page document stream in from the engine: the time of
// each frame (build, layout and paint of the document tab's arena with its pad) while 100 hits
// arrive between two frames (goal: under 16 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "app/system/system.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/arena.h"
#include "app/workspace/workspace.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widget.h"

namespace vellora {
namespace {

using testing::FakeEngine;

// Mounts a document tab over a fake engine and plays a long search into it. The harness loads the
// workspace, has the engine report the page dimensions and pumps the arena together with the
// searcher's focus node. Once the search is started, the benchmark alternates between delivering a
// batch of hits through the host's loop and pumping one frame, and just the frame lies between the
// two clock readings behind the frame counters.
constexpr std::size_t kPages = 500;
constexpr std::int64_t kHits = 10000;
constexpr std::int64_t kHitsPerFrame = 100;

class SearchHarness : public testing::EngineViewTest {
public:
  SearchHarness() : EngineViewTest("search-bench") {
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    system().setup(ui::Json::object(), win().channel());
    WorkspaceCollaborators collaborators;
    collaborators.hasRootContext = [] { return true; };
    workspace = Workspace::withURL("/docs/long.pdf", std::nullopt, collaborators);
    ui::unawaited(workspace->ensureLoaded());
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(kPages)), engine->last());
    pump();
    Searcher& searcher = workspace->searcher();
    tester.pumpWidget(ui::Column(
        {.children = {ui::SizedBox({.height = 20,
                                    .child = ui::Focus({.focusNode = &searcher.focusNode(), .child = ui::SizedBox({})})}),
                      ui::SizedBox({.height = 580, .child = ui::make<Arena>(workspace)})}}));
    pump();
  }
  ~SearchHarness() override {
    // The mounted tree was built from the workspace and holds a plain pointer to its searcher's
    // focus node, so it has to come down while the workspace still exists.
    unmount();
    workspace.reset();
  }
  // GoogleTest leaves this pure virtual; the empty body lets the benchmark create the fixture as
  // an ordinary object, outside a test run.
  void TestBody() override {}

  void startSearch() {
    workspace->searcher().start("needle");
    pump();
  }
  // The engine's next `count` hits, spread evenly over the pages, delivered to the module.
  void deliver(std::int64_t from, std::int64_t count) {
    for (std::int64_t index = from; index < from + count; ++index) {
      engine->emit(ui::Json::object({{"_name", "/Find.Result"},
                                     {"index", index},
                                     {"pageIndex", index * static_cast<std::int64_t>(kPages) / kHits},
                                     {"pre", "the text before the "},
                                     {"text", "needle"},
                                     {"post", " and the text after it"}}),
                   engine->last());
    }
    ui::EventLoop::Scope scope(host->loop());
    host->loop().runUntilIdle();
  }
  // One frame of the module.
  void frame() { tester.pump(std::chrono::milliseconds(16)); }

  std::shared_ptr<Workspace> workspace;
};

void BM_SearchPadFramesWhile10000HitsStreamIn(benchmark::State& state) {
  // These outlive the iterations: with 100 frames in each of 3 iterations, the mean and the worst
  // cover 300 frames.
  double worst = 0, total = 0;
  std::int64_t frames = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SearchHarness harness;
    harness.startSearch();
    state.ResumeTiming();
    for (std::int64_t from = 0; from < kHits; from += kHitsPerFrame) {
      state.PauseTiming();
      harness.deliver(from, kHitsPerFrame);
      state.ResumeTiming();
      const auto start = std::chrono::steady_clock::now();
      harness.frame();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      worst = std::max(worst, ms);
      total += ms;
      ++frames;
    }
    state.PauseTiming();
    rows = harness.workspace->searcher().items().size();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["frame_ms_mean"] = frames ? total / static_cast<double>(frames) : 0;
  state.counters["frame_ms_worst"] = worst;
  // The pad is expected to list one row per hit and one more per page, 10,000 + 500 = 10,500.
  // Every page has hits, so a smaller number means that the frames were measured with an
  // incomplete list.
  if (rows != static_cast<std::size_t>(kHits + kPages)) state.SkipWithError("not every hit reached the pad");
}
BENCHMARK(BM_SearchPadFramesWhile10000HitsStreamIn)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vellora
