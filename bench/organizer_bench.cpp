// Scrolling the page organizer's grid of a 500-page document while the tiles that come into view
// load their thumbnails: the wall time of every frame (goal: each under 16 ms). The host answers
// each picture at once with a page-sized PNG; the thumbnail service reads it on its own thread,
// and showing it falls into the frames.
// The UI thread's own CPU time per frame is counted beside it: on a busy machine the wall time
// also holds the time the thread waited for a processor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/base/temp_path.h"
#include "app/pdf/thumb_service.h"
#include "app/system/system.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/window/application_window.h"
#include "app/workspace/organizer/page_organizer.h"
#include "app/workspace/workspace.h"
#include "bench/thread_time.h"
#include "toolkit/testing/finder.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 500;
constexpr ui::Duration kFrame = 16ms;
// Units a second at the start of a fling, the share of its speed kept each frame, and the speed
// at which it has come to rest.
constexpr double kFlingSpeed = 8000, kFriction = 0.95, kRestSpeed = 100;

// The mean, the 99th percentile, the worst and the number over the goal of one time a frame.
void countTimes(benchmark::State& state, const std::string& prefix, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double t : ms) sum += t;
  state.counters[prefix + "mean_ms"] = sum / static_cast<double>(ms.size());
  state.counters[prefix + "p99_ms"] = ms[ms.size() * 99 / 100];
  state.counters[prefix + "max_ms"] = ms.back();
  state.counters[prefix + "over_16ms"] = static_cast<double>(ms.end() - std::upper_bound(ms.begin(), ms.end(), 16.0));
}

class OrganizerScrollHarness : public testing::EngineViewTest {
public:
  OrganizerScrollHarness() : EngineViewTest("organizer-bench") {
    picture = directory / "page.png";
    ui::Image::blank(static_cast<int>(ThumbData::kSize.width), static_cast<int>(ThumbData::kSize.height),
                     ui::Color(0xFFF0F0F0u))
        .writePng(picture.string());
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    host->on("/Clipboard.Read", [](const ui::Json&) { return ui::Json::object({{"items", ui::Json::array()}}); });
    host->on("/Thumb.Load", [this](const ui::Json& request) {
      asked.push_back(request);
      return ui::Json::object();
    });
    system().setup(ui::Json::object(), win().channel());
    collaborators.hasRootContext = [] { return true; };
    ui::unawaited(ensureGlobalDirectories());
    pump();
  }
  ~OrganizerScrollHarness() override {
    unmount();
    workspace.reset();
  }
  void TestBody() override {}

  void answerThumbnails() {
    std::vector<ui::Json> requests;
    requests.swap(asked);
    for (const ui::Json& request : requests) {
      std::error_code ec;
      std::filesystem::copy_file(picture, request["output"].asString(), ec);
      host->sendEvent(ui::Json::object({{"_name", "RE:/Thumb.Load"}, {"_to", request["_id"]}, {"seconds", 0.01}}));
      ++loads;
    }
  }

  bool prepare() {
    workspace = Workspace::withURL("/docs/long.pdf", std::nullopt, collaborators);
    ui::unawaited(workspace->ensureLoaded());
    pump();
    engine->emit(testing::FakeEngine::dimensions(testing::FakeEngine::pages(kPages)), engine->last());
    pump();
    if (!workspace->editor().success()) return false;
    workspace->activeOrganizer();
    tester.pumpWidget(ui::make<PageOrganizer>(workspace));
    // The first screen settles with its pictures read, as a user sees it before scrolling.
    for (int i = 0; i < 40; ++i) {
      answerThumbnails();
      thumbService().waitUntilDecoded();
      pump(kFrame);
    }
    return tester.any(ui::find::byKey(PageOrganizer::tileKey(0)));
  }

  void fling(bool down, std::vector<double>& frames, std::vector<double>& cpu) {
    const ui::Offset at = tester.getRect(ui::find::byKey(PageOrganizer::gridKey)).center();
    for (double speed = kFlingSpeed; speed > kRestSpeed; speed *= kFriction) {
      const double step = speed * std::chrono::duration<double>(kFrame).count();
      const auto begin = Clock::now();
      const double cpuBegin = threadMilliseconds();
      tester.scrollAt(at, ui::Offset(0, down ? step : -step));
      answerThumbnails();
      pump(kFrame);
      frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
      cpu.push_back(threadMilliseconds() - cpuBegin);
    }
  }

  std::filesystem::path picture;
  std::vector<ui::Json> asked;
  int loads = 0;
  WorkspaceCollaborators collaborators;
  std::shared_ptr<Workspace> workspace;
};

void BM_ScrollTheOrganizerGridOfA500PageDocument(benchmark::State& state) {
  OrganizerScrollHarness harness;
  if (!harness.prepare()) {
    state.SkipWithError("the organizer could not show the document's pages");
    return;
  }
  std::vector<double> frames;
  std::vector<double> cpu;
  bool down = true;
  int flings = 0;
  for (auto _ : state) {
    harness.fling(down, frames, cpu);
    if (++flings % 8 == 0) down = !down;
  }
  if (frames.empty()) return;
  state.counters["frames"] = static_cast<double>(frames.size());
  countTimes(state, "", std::move(frames));
  countTimes(state, "ui_cpu_", std::move(cpu));
  state.counters["thumbnails_loaded"] = harness.loads;
}
BENCHMARK(BM_ScrollTheOrganizerGridOfA500PageDocument)->Unit(benchmark::kMillisecond)->Iterations(16);

}  // namespace
}  // namespace vellora
