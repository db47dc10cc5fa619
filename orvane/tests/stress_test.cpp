// Whole documents drawn on several connections at once, with the page budgets cut to almost
// nothing and every core kept busy: whatever runs out wherever, every view gets its frame.
#include "budget.h"
#include "engine_harness.h"
#include "pdf_factory.h"

#include <atomic>
#include <thread>

namespace orvane::testing {
namespace {

// Threads that spin until the object goes, as other programs on a loaded machine do.
class BusyMachine {
 public:
  explicit BusyMachine(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) {
      _threads.emplace_back([this] {
        volatile uint64_t sink = 0;
        while (!_stop.load(std::memory_order_relaxed)) sink = sink + 1;
      });
    }
  }
  ~BusyMachine() {
    _stop = true;
    for (auto& thread : _threads) thread.join();
  }

 private:
  std::atomic<bool> _stop{false};
  std::vector<std::thread> _threads;
};

struct Capped {
  Capped(double seconds, size_t bytes) { capBudgets(seconds, bytes); }
  ~Capped() { capBudgets(0, 0); }
};

class StressTest : public EngineTest {};

TEST_F(StressTest, TinyBudgetsOnABusyMachineNeverStopTheFrames) {
  TempDir dir;
  const std::vector<std::pair<RealWorld, int>> documents = {
      {RealWorld::Fonts, 8}, {RealWorld::Book, 6}, {RealWorld::Fonts, 5}, {RealWorld::Drawings, 4}};
  std::vector<std::string> paths;
  for (const auto& [kind, pages] : documents) {
    paths.push_back(dir.path("doc" + std::to_string(paths.size()) + ".pdf"));
    writeFile(paths.back(), realWorldPdf(kind, pages));
  }
  BusyMachine busy(std::max(2u, std::thread::hardware_concurrency()));
  // Budgets that run out in the middle of everything: loading, fonts, annotations, drawing ahead.
  struct Cap {
    double seconds;
    size_t bytes;
  };
  const Cap caps[] = {{0.004, 256 << 10}, {0.0005, 32 << 10}, {0.03, 4 << 20}, {0.002, 1 << 20}};
  int frames = 0;
  for (const Cap& cap : caps) {
    SCOPED_TRACE(cap.seconds);
    Capped capped(cap.seconds, cap.bytes);
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<Json> dimensions;
    for (const std::string& path : paths) clients.push_back(connect(0, documentParams(path)));
    for (auto& client : clients) {
      dimensions.push_back(client->event("documentDimensions"));
      ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
    }
    // Page by page, every connection at once, each page shown whole as a reader steps through.
    constexpr double kZoom = 0.5, kWidth = 600, kHeight = 620;
    for (size_t page = 0;; ++page) {
      std::vector<Client*> waiting;
      for (size_t k = 0; k < clients.size(); ++k) {
        const Json& pages = dimensions[k]["pageDimensions"];
        if (page >= pages.size()) continue;
        clients[k]->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", kZoom}, {"pixelRatio", 1.0},
                          {"width", kWidth}, {"height", kHeight}, {"x", 0.0},
                          {"y", pages[page]["y"].get<double>() * kZoom}});
        waiting.push_back(clients[k].get());
      }
      if (waiting.empty()) break;
      for (Client* client : waiting) {
        FramePtr frame = client->frame();
        ASSERT_NE(frame, nullptr) << "page " << page + 1;
        EXPECT_EQ(OrvaneFrame_GetWidth(frame.get()), static_cast<int>(kWidth));
        ++frames;
      }
    }
    for (auto& client : clients) client->closeLikeHost();
  }
  RecordProperty("frames", frames);
  EXPECT_EQ(frames, 4 * (8 + 6 + 5 + 4));
}

}  // namespace
}  // namespace orvane::testing
