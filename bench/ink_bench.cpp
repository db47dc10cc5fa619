// An ink stroke of 1,000 points drawn with the pen on the real engine, through the document view's
// pointer road: for every move, the time from the pointer event until the engine has answered the
// ink list's update and drawn a frame with it (goal: 16 ms at the median, one frame at 60 fps), and
// the time until the answer alone.
// Moves that come while an update is under way join the next one, which carries the whole stroke.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cmath>
#include <string>
#include <vector>

#include "app/pdf/annotation/annotation_prefs.h"
#include "app/pdf/annotation/annotation_types.h"
#include "app/pdf/viewport.h"
#include "app/tests/pdf/support/engine_test.h"

namespace vellora {
namespace {

constexpr int kPoints = 1000;

class InkHarness : public testing::EngineTest {
public:
  void TestBody() override {}

  bool prepare() {
    const std::string path = dir.path("ink.pdf");
    orvane::testing::writePdf(path, orvane::testing::letterPages(1));
    Editor& e = openWithKinds(path);
    if (!e.success() || !e.getPageAtIndex(0)->annotationBucket->loaded()) return false;
    e.setMode(e.annotationMode());
    e.annotationMode().setActiveType(&AnnotationTypes::ink());
    return pumpUntil([&] { return annotationPrefs().loaded(); });
  }

  // The n-th point of a stroke that winds across the visible part of the page, each stroke below
  // the last.
  Offset point(int n) const {
    const double t = n / static_cast<double>(kPoints);
    const Offset page{60 + 600 * t, 150 + 40 * strokes + 100 * std::sin(t * 12)};
    return editor->viewport()->pageToGlobal(page, *editor->getPageAtIndex(0));
  }

  // Engine messages so far: updates sent, their replies, frames drawn.
  int count(const std::vector<std::string>& messages, std::size_t& scanned, int& found, const std::string& name) {
    for (; scanned < messages.size(); ++scanned) {
      if (ui::Json::parse(messages[scanned])["_name"] == ui::Json(name)) ++found;
    }
    return found;
  }
  // The ink's requests: the insert at the first move, then its updates.
  int updatesSent() {
    count(relay->sent, _insertsScanned, _inserts, "/Insert");
    return count(relay->sent, _sentScanned, _updates, "/Update") + _inserts;
  }
  int updatesAnswered() {
    count(relay->received, _insertRepliesScanned, _insertReplies, "RE:/Insert");
    return count(relay->received, _receivedScanned, _replies, "RE:/Update") + _insertReplies;
  }

  // Runs the engine, the host and the module without sleeping until the move has been committed
  // and drawn (a move that joined an update under way sends nothing of its own); false past a
  // generous deadline.
  bool settleMove(int framesBefore, int sentBefore) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
      g_main_context_iteration(context, FALSE);
      {
        ui::EventLoop::Scope scope(host->loop());
        host->loop().runUntilIdle();
      }
      tester.pump();
      const int sent = updatesSent();
      if (updatesAnswered() >= sent && !answeredAt) answeredAt = std::chrono::steady_clock::now();
      if (updatesAnswered() >= sent && (frames() > framesBefore || sent == sentBefore)) return true;
      if (std::chrono::steady_clock::now() > deadline) {
        failure = "updates sent " + std::to_string(updatesSent()) + ", answered " + std::to_string(updatesAnswered()) +
                  ", frames " + std::to_string(frames()) + " (before the move " + std::to_string(framesBefore) + ")";
        return false;
      }
    }
  }

  // One stroke; the time of each move, in milliseconds.
  bool drawStroke(std::vector<double>& moves, std::vector<double>& replies) {
    tester.down(point(0));
    tester.pump();
    for (int n = 1; n < kPoints; ++n) {
      const int framesBefore = frames(), sentBefore = updatesSent();
      const auto start = std::chrono::steady_clock::now();
      answeredAt.reset();
      tester.moveTo(point(n));
      if (!settleMove(framesBefore, sentBefore)) return false;
      moves.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      replies.push_back(std::chrono::duration<double, std::milli>(*answeredAt - start).count());
    }
    tester.up();
    ++strokes;
    return pumpUntil([&] { return !editor->currentInsertSession() && updatesAnswered() >= updatesSent(); });
  }

  int strokes = 0;

  std::string failure;
  // When the engine had answered every request of the current move.
  std::optional<std::chrono::steady_clock::time_point> answeredAt;

private:
  std::size_t _sentScanned = 0, _receivedScanned = 0, _insertsScanned = 0, _insertRepliesScanned = 0;
  int _updates = 0, _replies = 0, _inserts = 0, _insertReplies = 0;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

void BM_InkStrokeOf1000Points(benchmark::State& state) {
  InkHarness harness;
  if (!harness.prepare()) {
    state.SkipWithError("the document could not be opened with the pen");
    return;
  }
  std::vector<double> moves, replies;
  const int updatesBefore = harness.updatesSent();
  for (auto _ : state) {
    if (!harness.drawStroke(moves, replies)) {
      state.SkipWithError(("the engine did not keep up within the deadline: " + harness.failure).c_str());
      break;
    }
  }
  state.counters["move_median_ms"] = percentile(moves, 0.5);
  state.counters["move_p90_ms"] = percentile(moves, 0.9);
  state.counters["move_max_ms"] = percentile(moves, 1.0);
  state.counters["reply_median_ms"] = percentile(replies, 0.5);
  state.counters["moves"] = static_cast<double>(moves.size());
  state.counters["updates"] = harness.updatesSent() - updatesBefore;
}
BENCHMARK(BM_InkStrokeOf1000Points)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vellora
