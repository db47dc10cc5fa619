// The engine on a 200-page document: time to the first frame (both whole processes), and frame times at zoom 1 and 2,
// each beside `mutool draw` rendering the same pages at the same resolution ("ratio" = engine time
// divided by mutool's; below 1 is faster). And a search for a common word over 500 pages, beside
// `mutool draw -F txt` extracting the text of the same pages. And annotations: one "/Update" of an
// ink stroke as it grows to 1,000 points, with its frame, and "/Load" of a page with 500 of them.
// And pages: 500 reversed and saved beside `mutool merge`, 20 exported at 300 dpi beside
// `mutool draw -r 300`.
// And real-world-like documents (a text-only book, scanned pages, vector drawings, many fonts with
// comments): the first page and every page at 150 dpi, wall and CPU beside `mutool draw`.
// And the whole-page work a viewer does: every page of a 200-page mixed document at 150 dpi, 50
// frames scrolling at zoom 2 and pixel ratio 2, and the first frame of a 2,000-page document, beside
// `mutool draw` of the same pages at the same resolution without output, single-threaded and with
// `-T` at the engine's number of render threads.
// And text blocks: one character typed into a block of 2,000 characters until its reply and the
// frame at zoom 1 that shows it, "/Load" of the text blocks of a dense page, "/ShallowSave" of one
// edited block on it, and the save of a 200-page document with one edited page beside
// `mutool clean` of the same file.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sched.h>
#include <sys/resource.h>
#include <string>
#include <thread>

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
  std::string dimensions;

  explicit Connection(const std::string& path = fixture().path) {
    block.user = &block;
    block.connection = this;
    block.message = [](void* user, const uint8_t* data, size_t length) {
      auto* self = static_cast<Connection*>(static_cast<ClientBlock*>(user)->connection);
      if (std::string(reinterpret_cast<const char*>(data), length).find("\"/DidFinishLoading\"") != std::string::npos) {
        self->loaded = true;
      }
      const std::string text(reinterpret_cast<const char*>(data), length);
      if (text.find("\"documentDimensions\"") != std::string::npos) self->dimensions = text;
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

// `mutool draw -s t` of `pages` at `dpi` without output: its "total" milliseconds, which leave out
// opening the file; with `threads` > 0 banded on that many threads.
double mutoolDrawMilliseconds(const std::string& path, const std::string& pages, double dpi, int threads) {
  std::string command = "mutool draw -q -s t -r " + std::to_string(dpi);
  if (threads > 0) command += " -T " + std::to_string(threads) + " -B 256";
  command += " '" + path + "' " + pages + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ::pclose(pipe);
  std::smatch match;
  if (!std::regex_search(output, match, std::regex("total (\\d+)ms"))) return 0;
  return std::stod(match[1]);
}

// CPU milliseconds this process, or its waited-for children, used so far.
double cpuMilliseconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The wall time of a whole process, from its start to its exit; 0 when it fails.
double processMilliseconds(const std::string& command) {
  const auto start = Clock::now();
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return 0;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Like for like: a whole process that starts the engine and shows the first frame of `path` at
// zoom 1, beside a whole `mutool draw` process drawing its page 1 at the same resolution, in turns.
void firstFrameBesideMutool(benchmark::State& state, const std::string& path) {
  double engine = 0, mutool = 0, engineCpu = 0, mutoolCpu = 0;
  for (auto _ : state) {
    double cpu = cpuMilliseconds(RUSAGE_CHILDREN);
    const double ms = processMilliseconds(std::string(FIRST_FRAME_PROBE) + " '" + path + "' 1");
    if (ms == 0) state.SkipWithError("the probe failed");
    state.SetIterationTime(ms / 1000);
    engine += ms;
    engineCpu += cpuMilliseconds(RUSAGE_CHILDREN) - cpu;
    cpu = cpuMilliseconds(RUSAGE_CHILDREN);
    mutool += processMilliseconds("mutool draw -q -r 96 '" + path + "' 1");
    mutoolCpu += cpuMilliseconds(RUSAGE_CHILDREN) - cpu;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engine / runs;
  state.counters["mutool_ms"] = mutool / runs;
  state.counters["ratio"] = mutool > 0 ? engine / mutool : 0;
  state.counters["cpu_ratio"] = mutoolCpu > 0 ? engineCpu / mutoolCpu : 0;
}

void BM_TimeToFirstFrame(benchmark::State& state) { firstFrameBesideMutool(state, fixture().path); }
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
  const double mutool = mutoolDrawMilliseconds(fixture().path, "1-" + std::to_string(drawn), 96 * zoom, 0) / static_cast<double>(drawn);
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

// The 500 pages put in reverse order and the document saved, beside `mutool merge` writing the
// same order, in turns. Like for like: both open the file, the engine from its request to open it,
// mutool as a whole process.
void BM_ReversePagesAndSave(benchmark::State& state) {
  Fixture& f = fixture();
  Json reversed = Json::array();
  for (int i = kSearchPages - 1; i >= 0; --i) reversed.push_back(i);
  const std::string output = f.dir.path("reversed.pdf"), reference = f.dir.path("reversed-mutool.pdf");
  double total = 0, mutool = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Connection connection(f.searchPath);
    Connection::pumpUntil([&] { return connection.loaded; });
    const Json arranged = connection.request({{"_name", "/Document.ReorganizePages"}, {"_id", 2}, {"entries", reversed}, {"uris", Json::array()}});
    const Json saved = connection.request({{"_name", "/Document.Save"}, {"_id", 3}, {"url", output}});
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (arranged.value("_success", false) != true || saved.value("_success", false) != true) {
      state.SkipWithError("the engine refused the arrangement or the save");
      return;
    }
    state.SetIterationTime(ms / 1000);
    total += ms;
    mutool += processMilliseconds("mutool merge -o '" + reference + "' '" + f.searchPath + "' " +
                                  std::to_string(kSearchPages) + "-1");
  }
  const double engine = total / static_cast<double>(state.iterations());
  mutool /= static_cast<double>(state.iterations());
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
  const double mutool = processMilliseconds("mutool draw -q -r 300 -o '" + f.dir.path("mutool-%d.png") + "' '" +
                                               f.path + "' 1-" + std::to_string(kExported));
  const double engine = total / static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engine;
  state.counters["mutool_ms"] = mutool;
  state.counters["ratio"] = mutool > 0 ? engine / mutool : 0;
}
BENCHMARK(BM_ExportPagesAt300Dpi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

namespace {

constexpr int kMixedPages = 200;
constexpr int kLongPages = 2000;
constexpr int kScrollFrames = 50;
// Page units are 4/3 per point: 150 dpi at pixel ratio 1.
constexpr double kZoom150Dpi = 150.0 / 72 / (4.0 / 3);
// The engine draws with this many threads, one per processor the process may run on; mutool's -T
// gets the same.
const int kRenderThreads = [] {
  cpu_set_t allowed;
  const int cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                        ? CPU_COUNT(&allowed)
                        : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, 4);
}();

// Letter, A4, landscape and small pages with text, every tenth a photo-like image, put together
// with mutool: the mix a viewer meets.
struct MixedFiles {
  orvane::testing::TempDir dir;
  std::string mixed = dir.path("mixed.pdf");
  std::string longDocument = dir.path("long.pdf");

  MixedFiles() {
    std::vector<orvane::testing::PageSpec> pages;
    for (int i = 0; i < kMixedPages; ++i) {
      orvane::testing::PageSpec page;
      switch (i % 4) {
        case 0: break;
        case 1: page.width = 595, page.height = 842; break;
        case 2: page.width = 792, page.height = 612; break;
        case 3: page.width = 420, page.height = 595, page.rotate = 90; break;
      }
      page.extraLines = 20 + (i * 7) % 40;
      pages.push_back(page);
    }
    const std::string text = dir.path("text.pdf"), image = dir.path("image.pdf");
    orvane::testing::writePdf(text, pages);
    orvane::testing::writeImagePdf(image, 1200, 600);
    std::string command = "mutool merge -o '" + mixed + "'";
    for (int first = 1; first <= kMixedPages; first += 10) {
      command += " '" + text + "' " + std::to_string(first) + "-" + std::to_string(first + 8) + " '" + image + "'";
    }
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) std::abort();
    std::vector<orvane::testing::PageSpec> many = orvane::testing::letterPages(kLongPages);
    for (auto& page : many) page.extraLines = 30;
    orvane::testing::writePdf(longDocument, many);
  }
};

MixedFiles& mixedFiles() {
  // The fixture starts the engine, which these benchmarks need when run on their own.
  fixture();
  static MixedFiles instance;
  return instance;
}

void setRatios(benchmark::State& state, double engine, double single, double threaded) {
  state.counters["engine_ms"] = engine;
  state.counters["mutool_ms"] = single;
  state.counters["mutool_T_ms"] = threaded;
  state.counters["ratio"] = single > 0 ? engine / single : 0;
  state.counters["ratio_T"] = threaded > 0 ? engine / threaded : 0;
  state.counters["threads"] = kRenderThreads;
}

// Shows a page whole in a view of its own size at 150 dpi, until its frame comes.
void showAt150Dpi(Connection& connection, const Json& page) {
  const int before = connection.frames;
  connection.send({{"_name", "/DidChangeView"}, {"_id", 1}, {"target", ""}, {"zoom", kZoom150Dpi}, {"pixelRatio", 1.0},
                   {"width", page["width"].get<double>() * kZoom150Dpi},
                   {"height", page["height"].get<double>() * kZoom150Dpi},
                   {"x", page["x"].get<double>() * kZoom150Dpi}, {"y", page["y"].get<double>() * kZoom150Dpi}});
  connection.awaitFrame(before);
}

// Each page shown whole in a view of its own size at 150 dpi, one frame per page.
void BM_EveryPageAt150Dpi(benchmark::State& state) {
  MixedFiles& files = mixedFiles();
  double total = 0;
  for (auto _ : state) {
    Connection connection(files.mixed);
    Connection::pumpUntil([&] { return connection.loaded; });
    const Json dimensions = Json::parse(connection.dimensions);
    const auto start = Clock::now();
    for (const Json& page : dimensions["pageDimensions"]) showAt150Dpi(connection, page);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(ms / 1000);
    total += ms;
  }
  const std::string pages = "1-" + std::to_string(kMixedPages);
  setRatios(state, total / static_cast<double>(state.iterations()), mutoolDrawMilliseconds(files.mixed, pages, 150, 0),
            mutoolDrawMilliseconds(files.mixed, pages, 150, kRenderThreads));
}
BENCHMARK(BM_EveryPageAt150Dpi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// 50 frames of a 1000 x 800 view at zoom 2 and pixel ratio 2, each half a view further down;
// mutool draws the pages they touch at the same resolution.
void BM_Scrolling50FramesAtZoom2Ratio2(benchmark::State& state) {
  MixedFiles& files = mixedFiles();
  constexpr double kZoom = 2, kRatio = 2, kStep = kViewHeight / 2;
  double total = 0;
  for (auto _ : state) {
    Connection connection(files.mixed);
    Connection::pumpUntil([&] { return connection.loaded; });
    const auto start = Clock::now();
    for (int i = 0; i < kScrollFrames; ++i) {
      const int before = connection.frames;
      connection.send({{"_name", "/DidChangeView"}, {"_id", 1}, {"target", ""}, {"zoom", kZoom}, {"pixelRatio", kRatio},
                       {"width", kViewWidth}, {"height", kViewHeight}, {"x", 200.0}, {"y", i * kStep}});
      connection.awaitFrame(before);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(ms / 1000);
    total += ms;
  }
  // The frames cover this many pages of about a row each (the mix is mostly letter-sized).
  const int touched = static_cast<int>(std::ceil((kScrollFrames * kStep + kViewHeight) / kZoom / kRow)) + 1;
  const std::string pages = "1-" + std::to_string(touched);
  const double dpi = 72 * 4.0 / 3 * kZoom * kRatio;
  setRatios(state, total / static_cast<double>(state.iterations()), mutoolDrawMilliseconds(files.mixed, pages, dpi, 0),
            mutoolDrawMilliseconds(files.mixed, pages, dpi, kRenderThreads));
}
BENCHMARK(BM_Scrolling50FramesAtZoom2Ratio2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Real-world-like documents ----------------------------------------------------------------

struct RealWorldFile {
  orvane::testing::RealWorld kind;
  int pages;
  std::string path;
};

RealWorldFile& realWorldFile(int index) {
  static std::vector<RealWorldFile> files = [] {
    fixture();
    std::vector<RealWorldFile> made = {{orvane::testing::RealWorld::Book, 120, ""},
                                       {orvane::testing::RealWorld::Scans, 16, ""},
                                       {orvane::testing::RealWorld::Drawings, 30, ""},
                                       {orvane::testing::RealWorld::Fonts, 30, ""}};
    for (size_t i = 0; i < made.size(); ++i) {
      made[i].path = fixture().dir.path("real" + std::to_string(i) + ".pdf");
      orvane::testing::writeFile(made[i].path, orvane::testing::realWorldPdf(made[i].kind, made[i].pages));
    }
    return made;
  }();
  return files.at(static_cast<size_t>(index));
}

// A text-only book, scanned pages, vector drawings and pages of many fonts with comments, at
// 150 dpi, each page shown whole in a view of its own size, one frame per page. Like for like:
// wall times run from an opened document on both sides (the engine's "/DidFinishLoading", the
// "total" that `mutool draw -s t` gives, single-threaded); CPU times cover opening and drawing
// every page on both sides (this process's, and the `mutool draw` process's). Mutool runs after
// each of the engine's runs, so that both meet the same load of the machine.
void BM_RealWorldAt150Dpi(benchmark::State& state) {
  const RealWorldFile& file = realWorldFile(static_cast<int>(state.range(0)));
  double first = 0, whole = 0, cpu = 0, mutoolFirst = 0, mutoolWhole = 0, mutoolCpu = 0;
  for (auto _ : state) {
    const double cpuStart = cpuMilliseconds(RUSAGE_SELF);
    {
      Connection connection(file.path);
      Connection::pumpUntil([&] { return connection.loaded && !connection.dimensions.empty(); });
      const Json dimensions = Json::parse(connection.dimensions);
      const auto start = Clock::now();
      for (const Json& page : dimensions["pageDimensions"]) {
        showAt150Dpi(connection, page);
        if (connection.frames == 1) first += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      cpu += cpuMilliseconds(RUSAGE_SELF) - cpuStart;
      state.SetIterationTime(ms / 1000);
      whole += ms;
    }
    mutoolFirst += mutoolDrawMilliseconds(file.path, "1", 150, 0);
    const double cpuBefore = cpuMilliseconds(RUSAGE_CHILDREN);
    mutoolWhole += mutoolDrawMilliseconds(file.path, "1-" + std::to_string(file.pages), 150, 0);
    mutoolCpu += cpuMilliseconds(RUSAGE_CHILDREN) - cpuBefore;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["first_ms"] = first / runs;
  state.counters["first_ratio"] = mutoolFirst > 0 ? first / mutoolFirst : 0;
  state.counters["whole_ms"] = whole / runs;
  state.counters["whole_ratio"] = mutoolWhole > 0 ? whole / mutoolWhole : 0;
  state.counters["cpu_ms"] = cpu / runs;
  state.counters["cpu_ratio"] = mutoolCpu > 0 ? cpu / mutoolCpu : 0;
  state.counters["pages"] = file.pages;
}
BENCHMARK(BM_RealWorldAt150Dpi)
    ->ArgName("book0_scans1_drawings2_fonts3")
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// From process start to the first frame of a 2,000-page document, beside `mutool draw` of its page 1.
void BM_FirstFrameOf2000Pages(benchmark::State& state) { firstFrameBesideMutool(state, mixedFiles().longDocument); }
BENCHMARK(BM_FirstFrameOf2000Pages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Text blocks ------------------------------------------------------------------------------

// A dense page: two columns of 11-point text, paragraphs of five lines.
std::string densePage(int page) {
  std::string content;
  for (int column = 0; column < 2; ++column) {
    for (int paragraph = 0; paragraph < 10; ++paragraph) {
      content += "BT /F1 11 Tf 13 TL " + std::to_string(54 + column * 270) + " " + std::to_string(740 - paragraph * 72) + " Td ";
      for (int line = 0; line < 5; ++line) {
        content += "(Page " + std::to_string(page) + " paragraph " + std::to_string(paragraph) + " line " +
                   std::to_string(line) + " of dense text) Tj T* ";
      }
      content += "ET\n";
    }
  }
  return content;
}

struct ContentFiles {
  orvane::testing::TempDir dir;
  std::string longBlock = dir.path("long-block.pdf"), dense = dir.path("dense.pdf"), book = dir.path("book.pdf");
  ContentFiles() {
    // One paragraph of 2,000 characters: 25 lines of 80.
    std::string block = "BT /F1 10 Tf 12 TL 40 760 Td ";
    for (int line = 0; line < 25; ++line) block += "(" + std::string(79, static_cast<char>('a' + line % 26)) + " ) Tj T* ";
    block += "ET\n";
    orvane::testing::writeContentPdf(longBlock, {block});
    orvane::testing::writeContentPdf(dense, {densePage(1)});
    std::vector<std::string> pages;
    for (int i = 0; i < kPages; ++i) pages.push_back(densePage(i + 1));
    orvane::testing::writeContentPdf(book, pages);
  }
};

ContentFiles& contentFiles() {
  static ContentFiles files;
  return files;
}

Json contentRequest(Connection& connection, const std::string& name, Json payload = Json::object()) {
  payload["_name"] = name;
  payload["_id"] = 7;
  payload["_handler"] = "CONTENT";
  payload["_activeType"] = "Text";
  payload["pageId"] = 1;
  return connection.request(payload);
}

// A request the engine must answer with success; otherwise the benchmark stops with its error.
bool succeeded(benchmark::State& state, const Json& reply) {
  if (reply.value("_success", false)) return true;
  state.SkipWithError(("the engine refused a request: " + reply.dump()).c_str());
  return false;
}

// The first text block of the page, loaded; its id and its length in code units, or id 0.
std::pair<int64_t, size_t> firstBlock(benchmark::State& state, Connection& connection) {
  const Json items = contentRequest(connection, "/Load");
  if (!succeeded(state, items) || items["data"].empty()) return {0, 0};
  const int64_t id = items["data"].at(0)["id"];
  const Json data = contentRequest(connection, "/LoadData", {{"id", id}});
  if (!succeeded(state, data)) return {0, 0};
  return {id, data["data"]["para"]["delta"]["chars"]["codes"].size()};
}

// Typing one character in the middle of the block: its reply, and the frame that shows it.
void BM_TypeIntoLongBlock(benchmark::State& state) {
  fixture();
  Connection connection(contentFiles().longBlock);
  Connection::pumpUntil([&] { return connection.loaded; });
  connection.view(1, 0);
  connection.awaitFrame(0);
  const auto [id, length] = firstBlock(state, connection);
  if (id == 0) return;
  double replies = 0, frames = 0;
  int typed = 0;
  for (auto _ : state) {
    const int before = connection.frames;
    const auto start = Clock::now();
    const Json reply = contentRequest(connection, "/Edit", {{"id", id}, {"command", {{"name", "INSERT"}, {"start", 1000}, {"codes", {120}}}}});
    const auto replied = Clock::now();
    if (!succeeded(state, reply)) return;
    connection.awaitFrame(before);
    const auto shown = Clock::now();
    replies += std::chrono::duration<double, std::milli>(replied - start).count();
    frames += std::chrono::duration<double, std::milli>(shown - start).count();
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    ++typed;
  }
  state.counters["reply_ms"] = replies / std::max(1, typed);
  state.counters["reply_and_frame_ms"] = frames / std::max(1, typed);
  state.counters["goal_ms"] = 5;
  state.counters["block_chars"] = static_cast<double>(length);
}
BENCHMARK(BM_TypeIntoLongBlock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The first "/Load" of a dense page's text blocks on a newly opened document.
void BM_LoadDenseTextBlocks(benchmark::State& state) {
  fixture();
  size_t count = 0;
  for (auto _ : state) {
    Connection connection(contentFiles().dense);
    Connection::pumpUntil([&] { return connection.loaded; });
    const auto start = Clock::now();
    const Json loaded = contentRequest(connection, "/Load");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!succeeded(state, loaded)) return;
    count = loaded["data"].size();
  }
  state.counters["blocks"] = static_cast<double>(count);
}
BENCHMARK(BM_LoadDenseTextBlocks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One edited block of the dense page written into its content.
void BM_ShallowSaveOneBlock(benchmark::State& state) {
  fixture();
  Connection connection(contentFiles().dense);
  Connection::pumpUntil([&] { return connection.loaded; });
  const int64_t id = firstBlock(state, connection).first;
  if (id == 0) return;
  for (auto _ : state) {
    if (!succeeded(state, contentRequest(connection, "/Edit", {{"id", id}, {"command", {{"name", "INSERT"}, {"start", 0}, {"codes", {65}}}}}))) return;
    const auto start = Clock::now();
    const Json written = contentRequest(connection, "/ShallowSave");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!succeeded(state, written)) return;
  }
}
BENCHMARK(BM_ShallowSaveOneBlock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The 200-page document saved with one edited page, beside `mutool clean` of the same file.
void BM_SaveBookWithOneEditedPage(benchmark::State& state) {
  fixture();
  ContentFiles& files = contentFiles();
  const std::string output = files.dir.path("book-saved.pdf"), reference = files.dir.path("book-clean.pdf");
  double engine = 0, mutool = 0;
  for (auto _ : state) {
    Connection connection(files.book);
    Connection::pumpUntil([&] { return connection.loaded; });
    const int64_t id = firstBlock(state, connection).first;
    if (id == 0) return;
    if (!succeeded(state, contentRequest(connection, "/Edit", {{"id", id}, {"command", {{"name", "INSERT"}, {"start", 0}, {"codes", {65}}}}})) ||
        !succeeded(state, contentRequest(connection, "/ShallowSave"))) {
      return;
    }
    const auto start = Clock::now();
    const Json saved = connection.request({{"_name", "/Document.Save"}, {"_id", 8}, {"url", output}});
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!succeeded(state, saved)) return;
    state.SetIterationTime(ms / 1000);
    engine += ms;
    // Each time beside the engine's save, so that both meet the same load of the machine.
    const double clean = processMilliseconds("mutool clean '" + files.book + "' '" + reference + "'");
    if (clean <= 0) {
      state.SkipWithError("mutool clean failed");
      return;
    }
    mutool += clean;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engine / iterations;
  state.counters["mutool_clean_ms"] = mutool / iterations;
  state.counters["ratio"] = mutool > 0 ? engine / mutool : 0;
}
BENCHMARK(BM_SaveBookWithOneEditedPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
