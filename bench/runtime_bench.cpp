// Throughput of the runtime's hot paths: loop turns, coroutine hops and message-sized JSON.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "toolkit/base/future.h"
#include "toolkit/base/json.h"

namespace {

// Each benchmark passes its result to DoNotOptimize, so that the compiler can't drop the work. The
// first three queue work on a virtual loop, made once before the timed part, and drain it by hand
// before they read the result. The JSON round trip needs no loop and counts bytes instead of
// items.
void BM_PostedTasks(benchmark::State& state) {
  auto loop = ui::EventLoop::createVirtual();
  for (auto _ : state) {
    int n = 0;
    for (int i = 0; i < 1000; ++i) loop->post([&] { ++n; });
    loop->runUntilIdle();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PostedTasks);

void BM_Timers(benchmark::State& state) {
  auto loop = ui::EventLoop::createVirtual();
  for (auto _ : state) {
    int n = 0;
    for (int i = 0; i < 1000; ++i) loop->addTimer(std::chrono::milliseconds(i % 97), [&] { ++n; });
    // The delays run from 0 to 96 ms, so a single advance by 100 ms passes every deadline.
    loop->advance(std::chrono::milliseconds(100));
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Timers);

ui::Future<int> chain(int depth) {
  if (depth == 0) co_return 0;
  // chain(100) nests 101 coroutines: depth 0 gives 0 and each level above adds 1, so the result is
  // 100, one per await.
  co_return 1 + co_await chain(depth - 1);
}

void BM_CoroutineAwaits(benchmark::State& state) {
  auto loop = ui::EventLoop::createVirtual();
  ui::EventLoop::Scope scope(*loop);
  for (auto _ : state) {
    auto f = chain(100);
    loop->runUntilIdle();
    benchmark::DoNotOptimize(f.get());
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_CoroutineAwaits);

void BM_JsonMessageRoundTrip(benchmark::State& state) {
  const std::string text =
      R"({"_name":"/DidChangeView","_id":42,"zoom":1.25,"offset":[0.0,1532.5],"size":[1280,800],)"
      R"("pages":[{"index":0,"rect":[0,0,816,1056]},{"index":1,"rect":[0,1072,816,2128]}],"mode":"view"})";
  for (auto _ : state) {
    auto j = ui::Json::parse(text);
    benchmark::DoNotOptimize(j.dump());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_JsonMessageRoundTrip);

}  // namespace
