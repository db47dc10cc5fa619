// The floating bar of a selected square following the view, through the document tab's arena and
// the scripted engine: each engine frame scrolls the view, and the module's next frame rebuilds the
// bar and places it beside the square anew (goal: under 2 ms for the bar). The same frames without a
// selection show what the arena costs without the bar; the bar rebuilt and placed alone is the third.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <functional>
#include <vector>

#include "app/pdf/editor.h"
#include "app/pdf/pdf_page.h"
#include "app/system/system.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/arena.h"
#include "app/workspace/arena/arena_slots.h"
#include "app/workspace/arena/floatingbar/floatingbar.h"
#include "app/workspace/workspace.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/navigator.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using namespace std::chrono_literals;

class FloatingbarHarness : public testing::EngineViewTest {
public:
  FloatingbarHarness() : EngineViewTest("floatingbar-bench") {
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    engine->answerWith("/Load", [](const ui::Json& request) {
      ui::Json list = ui::Json::array();
      if (request["pageId"].intOr(0) == 1 && request["_handler"] == ui::Json("ANNOTATION"))
        list.push_back(ui::Json::object({{"id", 5}, {"pageId", 1}, {"type", "Square"},
                                         {"rect", ui::Json::array({200, 300, 400, 400})}}));
      return ui::Json::object({{"data", list}});
    });
    system().setup(ui::Json::object(), win().channel());
    WorkspaceCollaborators collaborators;
    collaborators.hasRootContext = [] { return true; };
    workspace = Workspace::withURL("/docs/a.pdf", std::nullopt, collaborators);
    ui::unawaited(workspace->ensureLoaded());
    pump();
    engine->emit(FakeEngine::dimensions(FakeEngine::pages(3)), engine->last());
    pump();
    std::shared_ptr<Workspace> tab = workspace;
    tester.pumpWidget(ui::make<ui::Navigator>(
        ui::NavigatorProps{.routes = {{"/", [tab](ui::BuildContext&) { return ui::make<Arena>(tab); }}}}));
    scrollTo(0);
  }
  ~FloatingbarHarness() override {
    unmount();
    workspace.reset();
  }
  void TestBody() override {}

  Editor& editor() { return workspace->editor(); }
  FloatingbarContainerStateBase& container() {
    return tester.state<FloatingbarContainerStateBase>(ui::find::byType<FloatingbarContainer>());
  }

  // The square selected and its bar measured and shown; false when it could not be had.
  bool selectSquare() {
    PDFPage& page = *editor().getPageAtIndex(0);
    for (int i = 0; i < 20 && page.annotationBucket->elementsNow().empty(); ++i) pump(16ms);
    for (PDFElement* element : page.annotationBucket->elementsNow())
      if (element->id() == 5) ui::unawaited(editor().select(element));
    for (int i = 0; i < 20; ++i) pump(16ms);
    return container().shownElement() && container().contentWidth() > Floatingbar::kMinimumWidth &&
           tester.any(ui::find::byKey(ui::ValueKey("AnnotationFloatingbar/5")));
  }

  // The engine's frame of the view scrolled to `y`, delivered to the module; its own frame is
  // still to come.
  void deliverFrame(double y) {
    engine->emit(ui::Json::object({{"_name", "/Frame"}, {"pixelRatio", 1}, {"zoom", 1}, {"x", 0}, {"y", y},
                                   {"extra", ui::Json::object({{"spaceLeft", 0}, {"spaceTop", 0}})}}),
                 engine->connections.at(0));
    ui::EventLoop::Scope scope(host->loop());
    host->loop().runUntilIdle();
  }
  void scrollTo(double y) {
    deliverFrame(y);
    for (int i = 0; i < 20; ++i) pump(16ms);
  }
  // One frame of the module.
  void frame() { tester.pump(16ms); }
  ui::Element& containerElement() { return tester.element(ui::find::byType<FloatingbarContainer>()); }
  // The bar's top in the window.
  double barTop() { return tester.getRect(ui::find::byKey(ui::ValueKey("AnnotationFloatingbar/5"))).top; }

  std::shared_ptr<Workspace> workspace;
};

// This thread's processor time in milliseconds: on a machine busy with other work the wall clock
// also counts the time the thread waited for a processor.
double threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The milliseconds of `run` in each iteration, by the wall clock and by the thread's processor
// time: medians and 90th percentiles as counters.
void timeEach(benchmark::State& state, const std::function<void()>& before, const std::function<void()>& run) {
  std::vector<double> wall, cpu;
  for (auto _ : state) {
    state.PauseTiming();
    before();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadMilliseconds();
    run();
    cpu.push_back(threadMilliseconds() - cpuStart);
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  if (wall.empty()) return;
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  state.counters["median_ms"] = wall[wall.size() / 2];
  state.counters["p90_ms"] = wall[wall.size() * 9 / 10];
  state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
  state.counters["cpu_p90_ms"] = cpu[cpu.size() * 9 / 10];
}

// The arena's frame after an engine frame scrolled the view by 1 to 20 units, with the bar or without.
void viewportFrames(benchmark::State& state, bool withBar) {
  FloatingbarHarness harness;
  if (withBar && !harness.selectSquare()) {
    state.SkipWithError("the square's bar did not show");
    return;
  }
  int step = 0;
  const double firstTop = withBar ? harness.barTop() : 0;
  timeEach(
      state, [&] { harness.deliverFrame(double(++step % 20)); }, [&] { harness.frame(); });
  // Scrolled by 7 from the start, the bar is 7 higher.
  harness.scrollTo(7);
  if (withBar && std::abs(harness.barTop() - (firstTop - 7)) > 0.5) state.SkipWithError("the bar did not follow the view");
}

void BM_ViewportFrameWithTheBar(benchmark::State& state) { viewportFrames(state, true); }
void BM_ViewportFrameWithoutABar(benchmark::State& state) { viewportFrames(state, false); }

// The container alone rebuilt: the bar built anew, placed and laid out, then painted.
void BM_TheBarRebuiltAndPlaced(benchmark::State& state) {
  FloatingbarHarness harness;
  if (!harness.selectSquare()) {
    state.SkipWithError("the square's bar did not show");
    return;
  }
  ui::Element& container = harness.containerElement();
  timeEach(state, [&] { container.markNeedsBuild(); }, [&] { harness.frame(); });
}

BENCHMARK(BM_ViewportFrameWithTheBar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500);
BENCHMARK(BM_ViewportFrameWithoutABar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500);
BENCHMARK(BM_TheBarRebuiltAndPlaced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500);

}  // namespace
}  // namespace vellora
