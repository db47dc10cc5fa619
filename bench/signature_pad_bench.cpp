// A stroke of 1,000 points drawn in the add-signature dialog's pad: the time of each frame (the
// pointer move, then build, layout and paint of the dialog with every point drawn so far); goal:
// every frame under 16 ms. Beside the time on the clock, the processor time of the frame's thread:
// on a busy machine the clock's worst frames are mostly other programs' turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "app/tests/pdf/support/engine_view_test.h"
#include "app/workspace/arena/modebars/annotation/signature_list_panel.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"

namespace vellora {
namespace {

constexpr int kPoints = 1000;

double threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void addFrameCounters(benchmark::State& state, const char* name, std::vector<double> frames) {
  std::sort(frames.begin(), frames.end());
  const std::string prefix = name;
  state.counters[prefix + "_median"] = frames.empty() ? 0 : frames[frames.size() / 2];
  state.counters[prefix + "_p99"] = frames.empty() ? 0 : frames[frames.size() * 99 / 100];
  state.counters[prefix + "_worst"] = frames.empty() ? 0 : frames.back();
}

class PadHarness : public testing::EngineViewTest {
public:
  PadHarness() : EngineViewTest("signature-pad-bench") {
    // The dialog opens in a window that has shown frames before, as in the program: the window's
    // second frame makes the frame buffer it draws into while the host still shows the first.
    tester.pumpWidget(ui::SizedBox({}));
    tester.pumpWidget(ui::make<ui::Navigator>(ui::NavigatorProps{
        .routes = {{"/", [](ui::BuildContext&) {
                      return ui::Center({.child = ui::SizedBox(
                                             {.width = 580, .height = 380, .child = ui::make<AddSignatureDialog>(
                                                                                   AddSignatureDialogProps{})})});
                    }}}}));
    tester.pump();
    pad = tester.getRect(ui::find::byKey(AddSignatureDialog::padKey()));
  }
  ~PadHarness() override { unmount(); }
  void TestBody() override {}

  // The n-th point of a stroke that winds across the pad.
  ui::Offset point(int n) const {
    const double t = n / static_cast<double>(kPoints);
    return {pad.left + 10 + (pad.width() - 20) * t, pad.top + pad.height() / 2 + (pad.height() / 3) * std::sin(t * 40)};
  }
  void press() { tester.down(point(0)); }
  // One move of the stroke and the frame that shows it.
  void moveAndDraw(int n) {
    tester.moveTo(point(n));
    tester.pump(std::chrono::milliseconds(16));
  }
  void release() { tester.up(); }
  std::size_t drawn() {
    const auto& strokes = tester.state<AddSignatureDialogState>(ui::find::byType<AddSignatureDialog>()).strokes();
    return strokes.empty() ? 0 : strokes.back().size();
  }

  ui::Rect pad;
};

void BM_SignaturePadFramesWhileA1000PointStrokeIsDrawn(benchmark::State& state) {
  std::vector<double> frames, cpuFrames;
  // The worst frame among the stroke's last hundred points, where the most is drawn; and the worst
  // first frame of a stroke, the one that starts the pad's drawing.
  double lateWorst = 0, firstWorst = 0;
  std::size_t points = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PadHarness harness;
    harness.press();
    state.ResumeTiming();
    for (int n = 1; n <= kPoints; ++n) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = threadMilliseconds();
      harness.moveAndDraw(n);
      cpuFrames.push_back(threadMilliseconds() - cpuStart);
      frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      if (n > kPoints - 100) lateWorst = std::max(lateWorst, cpuFrames.back());
      if (n == 1) firstWorst = std::max(firstWorst, cpuFrames.back());
    }
    state.PauseTiming();
    harness.release();
    points = harness.drawn();
    state.ResumeTiming();
  }
  state.counters["points"] = static_cast<double>(points);
  addFrameCounters(state, "frame_ms", std::move(frames));
  addFrameCounters(state, "frame_cpu_ms", std::move(cpuFrames));
  state.counters["frame_cpu_ms_last100_worst"] = lateWorst;
  state.counters["frame_cpu_ms_first_worst"] = firstWorst;
  if (points != static_cast<std::size_t>(kPoints)) state.SkipWithError("the pad did not record every move");
}
BENCHMARK(BM_SignaturePadFramesWhileA1000PointStrokeIsDrawn)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vellora
