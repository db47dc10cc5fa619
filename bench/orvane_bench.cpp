// The engine on a 200-page document: time to the first frame, and frame times at zoom 1 and 2,
// each beside `mutool draw` rendering the same pages at the same resolution ("ratio" = engine time
// divided by mutool's; below 1 is faster). And a search for a common word over 500 pages, beside
// `mutool draw -F txt` extracting the text of the same pages. And annotations: one "/Update" of an
// ink stroke as it grows to 1,000 points, with its frame, and "/Load" of a page with 500 of them.
// And pages: 500 reversed and saved beside `mutool merge`, 20 exported at 300 dpi beside
// `mutool draw -r 300`.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "orvane.h"
#include "pdf_factory.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

constexpr int kPages = 200;
constexpr int kSearchPages = 500;
// Sets of one annotation of each of the 11 kinds: 506 on one page.
constexpr int kAnnotationSets = 46;
constexpr int kInkPoints = 1000;
constexpr double kViewWidth = 1000, kViewHeight = 800;
// Page rows in document units: letter pages of 1056 units plus 10 of shadow, 8 apart.
constexpr double kRow = 792 * 4.0 / 3 + 10 + 8;

struct Fixture {
  orvane::testing::TempDir dir;
  std::string path = dir.path("bench.pdf");
  std::string searchPath = dir.path("search.pdf");
  std::string annotatedPath = dir.path("annotated.pdf");
  GMainContext* context = g_main_context_new();

  Fixture() {
    std::vector<orvane::testing::PageSpec> pages = orvane::testing::letterPages(kPages);
    for (auto& page : pages) page.extraLines = 40;
    orvane::testing::writePdf(path, pages);
    pages = orvane::testing::letterPages(kSearchPages);
    for (auto& page : pages) page.extraLines = 40;
    orvane::testing::writePdf(searchPath, pages);
    orvane::testing::writePdf(annotatedPath, orvane::testing::letterPages(1));
    orvane::testing::addMuPdfAnnotations(annotatedPath, false, kAnnotationSets);
    ORVANE_StartOnContext("", nullptr, nullptr, context);
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// One connection, as the host holds it: the newest frame and every message.
struct Connection {
  ClientBlock block{};
  orvane_connection_t handle = nullptr;
  orvane_frame_t* frame = nullptr;
  int frames = 0;
  bool loaded = false;
  bool didClose = false;
  int results = 0;
  bool searched = false;
  int replies = 0;
  std::string lastReply;

  explicit Connection(const std::string& path = fixture().path) {
    block.user = &block;
    block.connection = this;
    block.message = [](void* user, const uint8_t* data, size_t length) {
      auto* self = static_cast<Connection*>(static_cast<ClientBlock*>(user)->connection);
      if (std::string(reinterpret_cast<const char*>(data), length).find("\"/DidFinishLoading\"") != std::string::npos) {
        self->loaded = true;
      }
      const std::string text(reinterpret_cast<const char*>(data), length);
      if (text.rfind("{\"_name\":\"RE:", 0) == 0) {
        ++self->replies;
        self->lastReply = text;
      }
      if (text.find("\"/Find.Result\"") != std::string::npos) ++self->results;
      if (text.find("\"/Find.Progress\"") != std::string::npos) {
        const Json progress = Json::parse(text);
        if (progress["finded"] == progress["total"]) self->searched = true;
      }
    };
    block.frame = [](void* user, orvane_frame_t* frame) {
      auto* self = static_cast<Connection*>(static_cast<ClientBlock*>(user)->connection);
      OrvaneFrame_Destroy(self->frame);
      self->frame = frame;
      ++self->frames;
    };
    block.did_close = [](void* user) { static_cast<Connection*>(static_cast<ClientBlock*>(user)->connection)->didClose = true; };
    Json params = {{"isDark", false}, {"backgroundColor", "ffe0e0e0"}, {"pageBorderColor", "ffbdbdbd"},
                   {"grayScaleShift", "14"}, {"url", path}, {"password", ""}};
    handle = ORVANE_CreateConnection(0, params.dump().c_str(), &block);
  }
  ~Connection() {
    ORVANE_CloseConnection(handle);
    pumpUntil([&] { return didClose; });
    OrvaneFrame_Destroy(frame);
  }

  void view(double zoom, double y) {
    Json message = {{"_name", "/DidChangeView"}, {"_id", 1}, {"target", ""}, {"zoom", zoom}, {"pixelRatio", 1.0},
                    {"width", kViewWidth}, {"height", kViewHeight}, {"x", 0.0}, {"y", y}};
    const std::string bytes = message.dump();
    ORVANE_Send(handle, bytes.data(), bytes.size());
  }
  void send(const Json& message) {
    const std::string bytes = message.dump();
    ORVANE_Send(handle, bytes.data(), bytes.size());
  }
  Json request(const Json& message) {
    const int before = replies;
    send(message);
    pumpUntil([&] { return replies > before; });
    return Json::parse(lastReply);
  }
  void awaitFrame(int before) {
    pumpUntil([&] { return frames > before; });
  }
  template <class F>
  static void pumpUntil(F done) {
    while (!done()) g_main_context_iteration(fixture().context, TRUE);
  }
};

// Milliseconds that `mutool draw` reports for drawing `pages` at `dpi`, or the wall time of the
// whole run (opening included) when `wall` is set.
double mutoolMilliseconds(const std::string& pages, double dpi, bool wall) {
  const std::string command = "mutool draw -q -s t -r " + std::to_string(dpi) + " '" + fixture().path + "' " + pages + " 2>&1";
  const auto start = Clock::now();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ::pclose(pipe);
  if (wall) return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::smatch match;
  if (!std::regex_search(output, match, std::regex("total (\\d+)ms"))) return 0;
  return std::stod(match[1]);
}

void BM_TimeToFirstFrame(benchmark::State& state) {
  fixture();
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    {
      Connection connection;
      connection.view(1, 0);
      connection.awaitFrame(0);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      state.SetIterationTime(ms / 1000);
      total += ms;
    }
  }
  const double engine = total / static_cast<double>(state.iterations());
  const double mutool = mutoolMilliseconds("1", 96, true);
  state.counters["engine_ms"] = engine;
  state.counters["mutool_ms"] = mutool;
  state.counters["ratio"] = mutool > 0 ? engine / mutool : 0;
}
BENCHMARK(BM_TimeToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Each frame shows the top of the next page, so display lists are made as they are when scrolling
// into new pages; mutool draws those pages whole at the same resolution.
void BM_FrameTime(benchmark::State& state) {
  const double zoom = static_cast<double>(state.range(0)) / 100;
  Connection connection;
  Connection::pumpUntil([&] { return connection.loaded; });
  int page = 0;
  double total = 0;
  for (auto _ : state) {
    const int before = connection.frames;
    const auto start = Clock::now();
    connection.view(zoom, (8 + page * kRow) * zoom);
    connection.awaitFrame(before);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(ms / 1000);
    total += ms;
    page = (page + 1) % kPages;
  }
  const int64_t drawn = std::min<int64_t>(state.iterations(), kPages);
  const double engine = total / static_cast<double>(state.iterations());
  const double mutool = mutoolMilliseconds("1-" + std::to_string(drawn), 96 * zoom, false) / static_cast<double>(drawn);
  state.counters["engine_ms"] = engine;
  state.counters["mutool_ms_per_page"] = mutool;
  state.counters["ratio"] = mutool > 0 ? engine / mutool : 0;
}
BENCHMARK(BM_FrameTime)->Arg(100)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kPages);

// The first result and all results of a search for a word on every line of every page; mutool
// extracts the text of all pages (opening included, as the search's page texts are made anew).
void BM_Find(benchmark::State& state) {
  Connection connection(fixture().searchPath);
  Connection::pumpUntil([&] { return connection.loaded; });
  double first = 0, all = 0;
  for (auto _ : state) {
    connection.results = 0;
    connection.searched = false;
    const auto start = Clock::now();
    connection.send({{"_name", "/Find.Start"}, {"text", "fox"}, {"caseSensitive", false}, {"contextLength", 48}});
    Connection::pumpUntil([&] { return connection.results > 0; });
    first += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    Connection::pumpUntil([&] { return connection.searched; });
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(ms / 1000);
    all += ms;
  }
  const auto iterations = static_cast<double>(state.iterations());
  const std::string command = "mutool draw -q -F txt -o /dev/null '" + fixture().searchPath + "' 1-" +
                              std::to_string(kSearchPages) + " 2>&1";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double mutool = status == 0 ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : 0;
  state.counters["first_result_ms"] = first / iterations;
  state.counters["all_results_ms"] = all / iterations;
  state.counters["results"] = connection.results;
  state.counters["mutool_txt_ms"] = mutool;
  state.counters["ratio"] = mutool > 0 ? all / iterations / mutool : 0;
}
BENCHMARK(BM_Find)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Each move of the pen sends the whole stroke again; the time runs until its reply and the frame
// that shows it.
void BM_InkStrokeUpdate(benchmark::State& state) {
  Connection connection;
  Connection::pumpUntil([&] { return connection.loaded; });
  connection.view(1, 0);
  connection.awaitFrame(0);
  double total = 0, last = 0;
  for (auto _ : state) {
    Json stroke = Json::array({{200.0, 300.0}});
    const Json made = connection.request({{"_name", "/Insert"}, {"_id", 2}, {"_handler", "ANNOTATION"}, {"pageId", 1},
                                          {"props", {{"type", "Ink"}, {"InkList", {stroke}}, {"C", 0xff000000u}, {"@thickness", 2.0}}}});
    const int64_t id = made["data"]["props"]["id"];
    total = 0;
    for (int n = 1; n < kInkPoints; ++n) {
      stroke.push_back({200.0 + n * 0.5 + 40 * std::sin(n / 20.0), 300.0 + 40 * std::cos(n / 20.0) + n * 0.2});
      const int frames = connection.frames;
      const auto start = Clock::now();
      connection.request({{"_name", "/Update"}, {"_id", 3}, {"_handler", "ANNOTATION"}, {"pageId", 1}, {"id", id},
                          {"isInserting", true}, {"props", {{"InkList", {stroke}}}}});
      connection.awaitFrame(frames);
      last = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      total += last;
    }
    state.SetIterationTime(total / 1000);
  }
  state.counters["mean_update_ms"] = total / (kInkPoints - 1);
  state.counters["update_at_1000_points_ms"] = last;
}
BENCHMARK(BM_InkStrokeUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The first "/Load" of the page on a newly opened document, which reads every annotation.
void BM_LoadManyAnnotations(benchmark::State& state) {
  fixture();
  size_t count = 0;
  for (auto _ : state) {
    Connection connection(fixture().annotatedPath);
    Connection::pumpUntil([&] { return connection.loaded; });
    const auto start = Clock::now();
    const Json answer = connection.request({{"_name", "/Load"}, {"_id", 2}, {"_handler", "ANNOTATION"}, {"pageId", 1}});
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    count = answer["data"].size();
  }
  state.counters["annotations"] = static_cast<double>(count);
}
BENCHMARK(BM_LoadManyAnnotations)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

namespace {

// Wall milliseconds of a mutool command, or 0 when it fails.
double mutoolWallMilliseconds(const std::string& command) {
  const auto start = Clock::now();
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return 0;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The 500 pages put in reverse order and the document saved, beside `mutool merge` writing the
// same order.
void BM_ReversePagesAndSave(benchmark::State& state) {
  Fixture& f = fixture();
  Json reversed = Json::array();
  for (int i = kSearchPages - 1; i >= 0; --i) reversed.push_back(i);
  const std::string output = f.dir.path("reversed.pdf"), reference = f.dir.path("reversed-mutool.pdf");
  double total = 0;
  for (auto _ : state) {
    Connection connection(f.searchPath);
    Connection::pumpUntil([&] { return connection.loaded; });
    const auto start = Clock::now();
    const Json arranged = connection.request({{"_name", "/Document.ReorganizePages"}, {"_id", 2}, {"entries", reversed}, {"uris", Json::array()}});
    const Json saved = connection.request({{"_name", "/Document.Save"}, {"_id", 3}, {"url", output}});
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (arranged.value("_success", false) != true || saved.value("_success", false) != true) {
      state.SkipWithError("the engine refused the arrangement or the save");
      return;
    }
    state.SetIterationTime(ms / 1000);
    total += ms;
  }
  const double mutool = mutoolWallMilliseconds("mutool merge -o '" + reference + "' '" + f.searchPath + "' " +
                                               std::to_string(kSearchPages) + "-1");
  const double engine = total / static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engine;
  state.counters["mutool_ms"] = mutool;
  state.counters["ratio"] = mutool > 0 ? engine / mutool : 0;
}
BENCHMARK(BM_ReversePagesAndSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// 20 pages exported as 300 dpi PNG images through "/Thumb.Load", beside `mutool draw -r 300`
// writing the same pages as PNG files.
void BM_ExportPagesAt300Dpi(benchmark::State& state) {
  constexpr int kExported = 20;
  Fixture& f = fixture();
  double total = 0;
  for (auto _ : state) {
    Connection connection;
    Connection::pumpUntil([&] { return connection.loaded; });
    const auto start = Clock::now();
    for (int page = 0; page < kExported; ++page) {
      const Json written = connection.request({{"_name", "/Thumb.Load"}, {"_id", 2}, {"url", ""}, {"password", ""},
                                               {"pageIndex", page}, {"width", 2550}, {"height", 3300},
                                               {"output", f.dir.path("export-" + std::to_string(page) + ".png")},
                                               {"isDark", false}});
      if (written.value("_success", false) != true) {
        state.SkipWithError("the engine did not export a page");
        return;
      }
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(ms / 1000);
    total += ms;
  }
  const double mutool = mutoolWallMilliseconds("mutool draw -q -r 300 -o '" + f.dir.path("mutool-%d.png") + "' '" +
                                               f.path + "' 1-" + std::to_string(kExported));
  const double engine = total / static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engine;
  state.counters["mutool_ms"] = mutool;
  state.counters["ratio"] = mutool > 0 ? engine / mutool : 0;
}
BENCHMARK(BM_ExportPagesAt300Dpi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
