// Scrolling long lists: frame time and rows built per frame, for rows of varying lengths (measured
// as they come into view) beside rows of one fixed length.
#include <benchmark/benchmark.h>

#include <string>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/scroll_view.h"
#include "toolkit/widgets/text.h"

namespace {

constexpr int kRows = 10000;
constexpr double kStep = 37;  // units scrolled per frame

void scrollList(benchmark::State& state, bool fixedExtent) {
  ui::ScrollController controller;
  ui::WidgetTester tester({.size = {400, 600}});
  double built = 0;
  std::optional<double> extent;
  if (fixedExtent) extent = 40;
  tester.pumpWidget(ui::ListView({.controller = &controller,
                                  .itemCount = kRows,
                                  .itemExtent = extent,
                                  .itemBuilder = [&](ui::BuildContext&, int i) {
                                    ++built;
                                    double height = fixedExtent ? 40 : 20 + (i * 37 % 5) * 10;
                                    return ui::SizedBox({.height = height, .child = ui::Text("row " + std::to_string(i))});
                                  }}));
  built = 0;
  for (auto _ : state) {
    double next = controller.offset() + kStep;
    controller.jumpTo(next > controller.position().maxScrollExtent() ? 0 : next);
    tester.pump();
  }
  state.counters["rows_built_per_frame"] = benchmark::Counter(built, benchmark::Counter::kAvgIterations);
  state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(scrollList, varying_lengths, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrollList, fixed_extent, true)->Unit(benchmark::kMicrosecond);

}  // namespace
