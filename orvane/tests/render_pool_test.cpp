#include "render_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace orvane::testing {
namespace {

using namespace std::chrono_literals;

// The pool starts with one worker and starts more as work finds the others busy: tasks that can
// only finish together (each waits until all of them run) all finish, and each on a context of
// its own, as drawing needs.
TEST(RenderPoolTest, StartsWorkersAsWorkFindsThemBusy) {
  for (const int threads : {1, 2, 4}) {
    BaseContext base;
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, finished = 0, together = 0;
    std::vector<fz_context*> contexts;
    {
      RenderPool pool(base, threads);
      EXPECT_EQ(pool.idleWorkers(), threads) << "workers not started yet run nothing";
      for (int k = 0; k < threads; ++k) {
        pool.post([&](fz_context* ctx) {
          std::unique_lock lock(mutex);
          contexts.push_back(ctx);
          ++running;
          changed.notify_all();
          if (changed.wait_for(lock, 30s, [&] { return running == threads; })) ++together;
          ++finished;
          changed.notify_all();
        });
      }
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return finished == threads; })) << threads << " workers";
    }
    EXPECT_EQ(together, threads) << threads << " workers";
    std::sort(contexts.begin(), contexts.end());
    EXPECT_EQ(std::unique(contexts.begin(), contexts.end()), contexts.end()) << threads << " workers";
  }
}

}  // namespace
}  // namespace orvane::testing
