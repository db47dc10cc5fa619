// The engine's whole-file tasks beside mutool on the same files: merging 20 files of 50 pages
// (`mutool merge`), splitting a 500-page file into 50 ranges (`mutool merge` once per range) and
// compressing a file with a large image (`mutool clean -gggz`, also its output size). "ratio" is
// the engine's time divided by mutool's (below 1 is faster); "size_ratio" the same for bytes.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "orvane.h"
#include "pdf_factory.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
namespace fs = std::filesystem;
namespace t = orvane::testing;

// Times whole-file tasks of the engine against mutool runs over the same input files. The fixture
// writes those files once and starts the engine on its own GLib context; Processing then opens a
// connection, sends a task as JSON and turns that context until the finish message arrives. Each
// benchmark fetches the fixture before it creates its Processing, because the engine must have
// been started before a connection is made. The measured milliseconds go to the library as manual
// time, and the report sets them beside mutool's.
struct Fixture {
  t::TempDir dir;
  std::vector<std::string> mergeInputs;
  std::string book = dir.path("book.pdf");
  std::string photo = dir.path("photo.pdf");
  GMainContext* context = g_main_context_new();

  Fixture() {
    std::vector<t::PageSpec> pages = t::letterPages(50);
    for (auto& page : pages) page.extraLines = 20;
    for (int i = 0; i < 20; ++i) {
      mergeInputs.push_back(dir.path("part" + std::to_string(i) + ".pdf"));
      t::writePdf(mergeInputs.back(), pages);
    }
    std::vector<t::PageSpec> bookPages = t::letterPages(500);
    for (auto& page : bookPages) page.extraLines = 20;
    t::writePdf(book, bookPages);
    t::writeImagePdf(photo, 2400);
    ORVANE_StartOnContext("", nullptr, nullptr, context);
  }
};

// The static is built on the first call and shared by the benchmarks, so the input files are
// written and the engine is started just once, before a task's clock runs.
Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// The processing connection, as the host holds it, running one task at a time.
struct Processing {
  ClientBlock block{};
  orvane_connection_t handle = nullptr;
  bool ended = false;
  bool succeeded = false;
  bool didClose = false;

  Processing() {
    // The callbacks receive this pointer back as `user`: it leads to the block, and the block's
    // connection field leads to this object. Both are raw addresses, so a Processing must stay
    // where it was built while its connection is open.
    block.user = &block;
    block.connection = this;
    block.message = [](void* user, const uint8_t* data, size_t length) {
      auto* self = static_cast<Processing*>(static_cast<ClientBlock*>(user)->connection);
      Json message = Json::parse(data, data + length, nullptr, false);
      if (message.value("_name", std::string()) == "/Task.OnFinished") {
        self->ended = true;
        self->succeeded = message.value("_success", false);
      }
    };
    block.did_close = [](void* user) { static_cast<Processing*>(static_cast<ClientBlock*>(user)->connection)->didClose = true; };
    handle = ORVANE_CreateConnection(1, "{}", &block);
  }
  // Closing is finished only when did_close has been called. The destructor keeps turning the
  // context until then, so that the callbacks don't reach an object that is already gone.
  ~Processing() {
    ORVANE_CloseConnection(handle);
    pumpUntil([&] { return didClose; });
  }

  // Milliseconds from the start request to the finish event.
  double run(Json params) {
    // The connection is reused for several runs, so the flag left by the previous task has to be
    // cleared before sending; otherwise the wait below would end at once.
    ended = false;
    params["_name"] = "/Task.Start";
    params["_id"] = 1;
    const std::string bytes = params.dump();
    const auto start = Clock::now();
    ORVANE_Send(handle, bytes.data(), bytes.size());
    pumpUntil([&] { return ended; });
    // A task that finishes without success yields 0 instead of a time.
    return succeeded ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : 0;
  }
  // Passing TRUE makes each turn block until the context has something to dispatch, so waiting
  // doesn't spin. The condition has to become true through a callback run by this context, or the
  // loop doesn't end.
  template <class F>
  static void pumpUntil(F done) {
    while (!done()) g_main_context_iteration(fixture().context, TRUE);
  }
};

std::string shellWord(const std::string& path) { return "'" + path + "'"; }

// Runs the commands one after another, each through a shell, so the time includes starting the
// processes. The first command with a nonzero exit status ends the run with 0, which report()
// turns into a ratio of 0.
double wallMilliseconds(const std::vector<std::string>& commands) {
  const auto start = Clock::now();
  for (const std::string& command : commands) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return 0;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An engine time of 300 ms against 600 ms gives a ratio of 0.5. A mutool time of 0 stands for a
// failed run and must not become a divisor.
void report(benchmark::State& state, double engine, double mutool) {
  state.counters["engine_ms"] = engine;
  state.counters["mutool_ms"] = mutool;
  state.counters["ratio"] = mutool > 0 ? engine / mutool : 0;
}

void BM_Merge20Files(benchmark::State& state) {
  Fixture& f = fixture();
  Processing processing;
  Json entries = Json::array();
  std::string inputs;
  for (const std::string& path : f.mergeInputs) {
    entries.push_back({{"url", path}, {"password", ""}});
    inputs += " " + shellWord(path);
  }
  const std::string output = f.dir.path("merged.pdf"), reference = f.dir.path("merged-mutool.pdf");
  // In turns, so that both meet the same load on the machine.
  double total = 0, mutool = 0;
  for (auto _ : state) {
    const double ms = processing.run({{"taskType", "Merge"}, {"entries", entries}, {"output", output}});
    // The library expects seconds here. With manual time only this value counts, so the mutool run
    // in the same iteration stays out of the benchmark's own result.
    state.SetIterationTime(ms / 1000);
    total += ms;
    mutool += wallMilliseconds({"mutool merge -o " + shellWord(reference) + inputs});
  }
  const auto runs = static_cast<double>(state.iterations());
  report(state, total / runs, mutool / runs);
}
BENCHMARK(BM_Merge20Files)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Split500PagesInto50(benchmark::State& state) {
  Fixture& f = fixture();
  Processing processing;
  Json ranges = Json::array();
  std::vector<std::string> commands;
  const std::string reference = f.dir.path("split-mutool");
  // The commands write into this directory, so it must exist before they run. One that is already
  // there is not an error.
  fs::create_directory(reference);
  for (int i = 0; i < 50; ++i) {
    // The engine takes a start counted from zero and an end that is left out, while mutool counts
    // from one and includes the end: for i = 3 the pair is 30 and 40, and the mutool range is
    // 31-40, the same ten pages.
    ranges.push_back({i * 10, i * 10 + 10});
    commands.push_back("mutool merge -o " + shellWord(reference + "/" + std::to_string(i) + ".pdf") + " " + shellWord(f.book) +
                       " " + std::to_string(i * 10 + 1) + "-" + std::to_string(i * 10 + 10));
  }
  double total = 0;
  int run = 0;
  for (auto _ : state) {
    // A new folder name for each run, removed after timing, keeps one split from meeting the
    // output of another.
    const std::string folder = f.dir.path("split" + std::to_string(run++));
    const double ms = processing.run({{"taskType", "Split"}, {"url", f.book}, {"password", ""}, {"output", folder}, {"ranges", ranges}});
    state.SetIterationTime(ms / 1000);
    total += ms;
    fs::remove_all(folder);
  }
  // The 50 mutool commands run once, after the loop, and their total is compared with the mean of
  // the engine's runs.
  report(state, total / static_cast<double>(state.iterations()), wallMilliseconds(commands));
}
BENCHMARK(BM_Split500PagesInto50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Compress(benchmark::State& state) {
  Fixture& f = fixture();
  Processing processing;
  const std::string output = f.dir.path("compressed.pdf"), reference = f.dir.path("compressed-mutool.pdf");
  double total = 0;
  for (auto _ : state) {
    const double ms = processing.run({{"taskType", "Compress"}, {"url", f.photo}, {"password", ""}, {"output", output}, {"quality", 0.6}});
    state.SetIterationTime(ms / 1000);
    total += ms;
  }
  const double mutool = wallMilliseconds({"mutool clean -gggz " + shellWord(f.photo) + " " + shellWord(reference)});
  report(state, total / static_cast<double>(state.iterations()), mutool);
  // file_size throws for a missing file, so an output that wasn't written counts as 0 bytes; the
  // size ratio below is then 0 too.
  const double engineBytes = fs::exists(output) ? static_cast<double>(fs::file_size(output)) : 0;
  const double mutoolBytes = fs::exists(reference) ? static_cast<double>(fs::file_size(reference)) : 0;
  state.counters["input_bytes"] = static_cast<double>(fs::file_size(f.photo));
  state.counters["engine_bytes"] = engineBytes;
  state.counters["mutool_bytes"] = mutoolBytes;
  state.counters["size_ratio"] = mutoolBytes > 0 ? engineBytes / mutoolBytes : 0;
}
BENCHMARK(BM_Compress)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
