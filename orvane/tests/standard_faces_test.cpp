#include "mupdf.h"

#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <thread>
#include <vector>

namespace orvane::testing {
namespace {

// MuPDF caches the standard faces and its fallback faces of a context family without a lock, and
// loading a page with annotations may make them. Threads that need one at the same moment must
// all get the one the cache keeps: a second copy would be lost for good.
TEST(StandardFacesTest, ThreadsAskingAtOnceAllGetTheOneTheContextKeeps) {
  struct Case {
    const char* name;
    // The face a thread gets, asked for at the same moment as the others.
    std::function<fz_font*(fz_context*, fz_font* helvetica)> ask;
  };
  const std::vector<Case> cases = {
      {"a standard face",
       [](fz_context* ctx, fz_font*) {
         fz_font* font = call(ctx, [&] { return fz_new_base14_font(ctx, "Helvetica"); });
         fz_drop_font(ctx, font);
         return font;
       }},
      // A character of the Symbol face alone: MuPDF looks for it in each of its fallback faces first.
      {"a face found for a character the font lacks",
       [](fz_context* ctx, fz_font* helvetica) {
         fz_font* found = nullptr;
         call(ctx, [&] { return fz_encode_character_with_fallback(ctx, helvetica, 0xf8e5, 0, FZ_LANG_UNSET, &found); });
         return found;
       }},
  };
  constexpr int kThreads = 4, kRounds = 25;
  for (const Case& c : cases) {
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
          fz_font* helvetica = call(ctx, [&] { return fz_new_base14_font(ctx, "Helvetica"); });
          got[static_cast<size_t>(k)] = c.ask(ctx, helvetica);
          fz_drop_font(ctx, helvetica);
        });
      }
      threads.clear();
      for (fz_font* font : got) ASSERT_EQ(font, got[0]) << c.name << ", round " << round;
      ASSERT_NE(got[0], nullptr) << c.name;
    }
  }
}

}  // namespace
}  // namespace orvane::testing
