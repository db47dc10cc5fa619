#include "mupdf.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

namespace orvane::testing {
namespace {

// MuPDF caches the standard faces of a context family without a lock, and loading a page with
// annotations may make them. Threads that ask for one at the same moment must all get the one the
// cache keeps: a second copy would be lost for good.
TEST(StandardFacesTest, ThreadsAskingAtOnceAllGetTheOneTheContextKeeps) {
  constexpr int kThreads = 4, kRounds = 25;
  for (int round = 0; round < kRounds; ++round) {
    BaseContext base;
    std::barrier start(kThreads);
    std::vector<fz_font*> got(kThreads, nullptr);
    std::vector<std::jthread> threads;
    for (int k = 0; k < kThreads; ++k) {
      threads.emplace_back([&, k] {
        ThreadContext context(base, true);
        fz_context* ctx = context.get();
        start.arrive_and_wait();
        fz_font* font = call(ctx, [&] { return fz_new_base14_font(ctx, "Helvetica"); });
        got[static_cast<size_t>(k)] = font;
        fz_drop_font(ctx, font);
      });
    }
    threads.clear();
    for (fz_font* font : got) ASSERT_EQ(font, got[0]) << "round " << round;
  }
}

}  // namespace
}  // namespace orvane::testing
