// The module's page image export on the real engine: 20 pages at 300 dpi written as PNG and as
// JPEG files, beside `mutool draw -r 300` writing the same pages as PNG files ("ratio" = export
// time divided by mutool's; goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/base/temp_path.h"
#include "app/pdf/editor.h"
#include "app/tests/pdf/support/engine_test.h"
#include "app/workspace/export/page_image_export.h"

namespace vellora {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPages = 20;

class ExportHarness : public testing::EngineTest {
public:
  void TestBody() override {}

  bool prepare() {
    path = dir.path("bench.pdf");
    std::vector<orvane::testing::PageSpec> pages(kPages);
    for (auto& page : pages) page.extraLines = 30;
    orvane::testing::writePdf(path, pages);
    ui::Future<void> folders = ensureGlobalDirectories();
    if (!pumpUntil([&] { return folders.isCompleted(); })) return false;
    Editor& e = open(path);
    return pumpUntil([&] { return e.loaded(); }) && e.success();
  }

  // Milliseconds for one export of every page into a fresh folder; negative when it failed.
  double exportAll(ExportImageFormat format, int run) {
    // The run number gives each export its own folder, so no run writes over the files of an
    // earlier one.
    const std::filesystem::path folder = dir.path("out-" + std::to_string(run));
    std::filesystem::create_directories(folder);
    std::vector<ExportPage> pages;
    for (int i = 0; i < kPages; ++i) pages.push_back({i, 0});
    auto exporter = std::make_shared<PageImageExporter>(*editor, format, 300);
    // The clock starts once the folder, the page list and the exporter exist, so the result covers
    // only the export from its start until its future completes.
    const auto start = Clock::now();
    ui::Future<std::vector<std::string>> written = exporter->run(pages, "bench", folder);
    if (!pumpUntil([&] { return written.isCompleted(); })) return -1;
    // A failed export surfaces as an exception from get(), and a list with other than kPages files
    // counts as a failure too. Both become -1, which exportPages tells apart from a real time.
    try {
      if (written.get().size() != kPages) return -1;
    } catch (const std::exception&) {
      return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }

  double mutoolMilliseconds() {
    // mutool puts the page number in place of %d, giving one file per page. The quotes keep paths
    // with spaces whole in the shell, and 2>&1 sends error output into the pipe as well.
    const std::string command = "mutool draw -q -r 300 -o '" + dir.path("mutool-%d.png") + "' '" + path + "' 1-" +
                                std::to_string(kPages) + " 2>&1";
    const auto start = Clock::now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    char buffer[512];
    // Reading to the end keeps mutool from blocking on a full pipe. pclose then waits for the
    // process to exit, so the time spans the whole process, its start included.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    }
    ::pclose(pipe);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }

  std::string path;
};

// Both formats are measured against the same PNG run of mutool, so the JPEG ratio also contains
// the difference between the formats.
void exportPages(benchmark::State& state, ExportImageFormat format) {
  ExportHarness harness;
  if (!harness.prepare()) {
    state.SkipWithError("the document could not be opened");
    return;
  }
  double total = 0;
  int run = 0;
  for (auto _ : state) {
    const double ms = harness.exportAll(format, run++);
    if (ms < 0) {
      state.SkipWithError("the pages could not be exported");
      return;
    }
    // The library expects seconds here: an export of 1500 ms is reported as 1.5.
    state.SetIterationTime(ms / 1000);
    total += ms;
  }
  // mutool runs once, after the loop, and is compared with the mean export. Exports of 900, 1000
  // and 1100 ms average 1000, and beside 800 ms for mutool the ratio is 1.25. A mutool time of 0
  // gives a ratio of 0 instead of a division by zero.
  const double mutool = harness.mutoolMilliseconds();
  const double exported = total / static_cast<double>(state.iterations());
  state.counters["export_ms"] = exported;
  state.counters["mutool_ms"] = mutool;
  state.counters["ratio"] = mutool > 0 ? exported / mutool : 0;
}

void BM_ExportTwentyPagesAt300DpiAsPng(benchmark::State& state) { exportPages(state, ExportImageFormat::png); }
void BM_ExportTwentyPagesAt300DpiAsJpeg(benchmark::State& state) { exportPages(state, ExportImageFormat::jpeg); }
// Manual time makes the reported figure the one passed to SetIterationTime, which leaves out
// creating the folder.
BENCHMARK(BM_ExportTwentyPagesAt300DpiAsPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportTwentyPagesAt300DpiAsJpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vellora
