// Flinging the sidebar's thumbnail list of a 1,000-page document while the thumbnails
// that come into view load: the wall time of every frame until the list rests (goal: each under
// 16 ms). The host answers each picture at once with a page-sized PNG; the thumbnail service reads
// it on its own thread, and showing it falls into the frames measured, as in the program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "app/base/temp_path.h"
#include "app/pdf/thumb_service.h"
#include "app/system/system.h"
#include "app/tests/pdf/support/engine_view_test.h"
#include "app/window/application_window.h"
#include "app/workspace/arena/arena.h"
#include "app/workspace/arena/sidebar/thumb_contents.h"
#include "app/workspace/workspace.h"
#include "bench/thread_time.h"
#include "toolkit/testing/finder.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct FrameTimes {
  std::vector<double> wall, cpu;
};

constexpr int kPages = 1000;
constexpr ui::Duration kFrame = 16ms;
// Units a second at the start of a fling, the share of its speed kept each frame, and the speed
// at which it has come to rest: about 10 rows a fling, over about 85 frames.
constexpr double kFlingSpeed = 8000, kFriction = 0.95, kRestSpeed = 100;

class ThumbFlingHarness : public testing::EngineViewTest {
public:
  ThumbFlingHarness() : EngineViewTest("thumb-bench") {
    picture = directory / "page.png";
    ui::Image::blank(static_cast<int>(ThumbData::kSize.width), static_cast<int>(ThumbData::kSize.height),
                     ui::Color(0xFFF0F0F0u))
        .writePng(picture.string());
    host->on("/File.GetXAttr", [](const ui::Json&) { return ui::Json::object({{"value", ""}}); });
    // The host takes the request at once and answers with the picture drawn later, as its worker does.
    host->on("/Thumb.Load", [this](const ui::Json& request) {
      asked.push_back(request);
      return ui::Json::object();
    });
    system().setup(ui::Json::object(), win().channel());
    collaborators.hasRootContext = [] { return true; };
    ui::unawaited(ensureGlobalDirectories());
    pump();
  }
  ~ThumbFlingHarness() override {
    unmount();
    workspace.reset();
  }
  void TestBody() override {}

  // The host's worker draws what was asked and answers: a copy of a page-sized PNG.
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

  // A document of kPages pages shown with its sidebar open on the thumbnails.
  bool prepare() {
    workspace = Workspace::withURL("/docs/long.pdf",
                                   ui::Json::object({{"url", "/docs/long.pdf"}, {"sidebar", ui::Json::object({{"visible", true}})}}),
                                   collaborators);
    ui::unawaited(workspace->ensureLoaded());
    pump();
    engine->emit(testing::FakeEngine::dimensions(testing::FakeEngine::pages(kPages)), engine->last());
    pump();
    if (!workspace->editor().success()) return false;
    tester.pumpWidget(ui::make<Arena>(workspace));
    // The first screen settles with its pictures read, as a user sees it before scrolling.
    for (int i = 0; i < 40; ++i) {
      answerThumbnails();
      thumbService().waitUntilDecoded();
      pump(kFrame);
    }
    return tester.any(ui::find::byKey(ThumbContents::rowKey(0)));
  }

  // One fling, down or up: the list moves each frame by a speed that starts fast and dies away
  // as a flung list's does (given as wheel steps, one a frame); the wall time of each frame.
  void fling(bool down, FrameTimes& frames) {
    const ui::Offset at = tester.getRect(ui::find::byType<ThumbContents>()).center();
    for (double speed = kFlingSpeed; speed > kRestSpeed; speed *= kFriction) {
      const double step = speed * std::chrono::duration<double>(kFrame).count();
      const auto begin = Clock::now();
      const double cpuBegin = threadMilliseconds();
      tester.scrollAt(at, ui::Offset(0, down ? step : -step));
      answerThumbnails();
      pump(kFrame);
      frames.wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
      frames.cpu.push_back(threadMilliseconds() - cpuBegin);
    }
  }

  std::filesystem::path picture;
  std::vector<ui::Json> asked;
  int loads = 0;
  WorkspaceCollaborators collaborators;
  std::shared_ptr<Workspace> workspace;
};

void BM_FlingTheThumbnailsOfA1000PageDocument(benchmark::State& state) {
  ThumbFlingHarness harness;
  if (!harness.prepare()) {
    state.SkipWithError("the document could not be shown with its thumbnails");
    return;
  }
  FrameTimes frames;
  bool down = true;
  int flings = 0;
  for (auto _ : state) {
    harness.fling(down, frames);
    // Down the list and back, so that each fling meets thumbnails not loaded yet.
    if (++flings % 8 == 0) down = !down;
  }
  if (frames.wall.empty()) return;
  const auto report = [&](std::vector<double>& times, const std::string& name) {
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) sum += t;
    state.counters["mean_" + name + "_ms"] = sum / static_cast<double>(times.size());
    state.counters["p99_" + name + "_ms"] = times[times.size() * 99 / 100];
    state.counters["max_" + name + "_ms"] = times.back();
    state.counters[name + "_over_16ms"] =
        static_cast<double>(times.end() - std::upper_bound(times.begin(), times.end(), 16.0));
  };
  state.counters["frames"] = static_cast<double>(frames.wall.size());
  report(frames.wall, "wall");
  report(frames.cpu, "cpu");
  state.counters["thumbnails_loaded"] = harness.loads;
}
BENCHMARK(BM_FlingTheThumbnailsOfA1000PageDocument)->Unit(benchmark::kMillisecond)->Iterations(32);

}  // namespace
}  // namespace vellora
