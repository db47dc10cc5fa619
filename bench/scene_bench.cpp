// The scene player's hand over a scripted 10 s scene (a 4.42 s move, then a drag over three points
// with its approach, hold, 5 s stroke and release) on a loop with the real clock: the spacing of
// the synthetic events during movements (goal: every 16 ms) and how far the scene's end lies past
// its scripted 10 s (goal: within one 16 ms step).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "app/workspace/scene/scene_pointer.h"
#include "toolkit/base/event_loop.h"

namespace {

using namespace std::chrono_literals;
using vellora::ScenePointer;

constexpr ui::Duration kScripted = 4420ms + 250ms + 120ms + 5000ms + 60ms + 150ms;

ui::Future<void> playScene(ScenePointer& pointer) {
  pointer.setPos({10, 10});
  co_await pointer.moveTo({900, 600}, 4420);
  std::vector<ui::Offset> path = {{100, 100}, {500, 100}, {500, 500}};
  co_await pointer.drag(std::move(path), 5000, 120);
}

void BM_SceneOfTenSeconds(benchmark::State& state) {
  double overshootMs = 0, maxStepMs = 0, meanStepMs = 0, lateSteps = 0;
  for (auto _ : state) {
    ui::EventLoop loop;
    ui::EventLoop::Scope scope(loop);
    ScenePointer pointer;
    std::vector<ui::PointerData> events;
    pointer.observer = [&](const ui::PointerData& data) { events.push_back(data); };
    const ui::Duration start = loop.now();
    ui::Future<void> scene = playScene(pointer);
    while (!scene.isCompleted()) {
      loop.runUntilIdle();
      if (const std::optional<ui::Duration> next = loop.nextDeadline(); next && *next > loop.now()) {
        std::this_thread::sleep_for(*next - loop.now());
      }
    }
    overshootMs = double((loop.now() - start - kScripted).count()) / 1000.0;
    // Steps of a movement: a hover after a hover, a move after a move.
    double total = 0;
    int steps = 0;
    maxStepMs = 0;
    lateSteps = 0;
    for (std::size_t i = 1; i < events.size(); ++i) {
      if (events[i].change != events[i - 1].change) continue;
      const double gap = double((events[i].timeStamp - events[i - 1].timeStamp).count()) / 1000.0;
      maxStepMs = std::max(maxStepMs, gap);
      if (gap > 17) ++lateSteps;
      total += gap;
      ++steps;
    }
    meanStepMs = steps ? total / steps : 0;
  }
  state.counters["overshoot_ms"] = overshootMs;
  state.counters["step_mean_ms"] = meanStepMs;
  state.counters["step_max_ms"] = maxStepMs;
  state.counters["late_steps"] = lateSteps;
  state.counters["ends_within_a_step"] = overshootMs >= 0 && overshootMs < 16 ? 1 : 0;
}
BENCHMARK(BM_SceneOfTenSeconds)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
