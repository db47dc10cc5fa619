/*
 * Runs an EventLoop on top of a GLib main loop and checks that a task, a timer and a post from
 * another thread are all served in that order. The chain drives itself: the timer starts the
 * worker, the worker posts the last step, and that step quits the main loop.
 */
#include "toolkit/base/glib_loop_driver.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace ui {
namespace {

// Runs the GLib main loop until `done` or a generous safety limit.
void runUntil(GMainLoop* main, const bool& done) {
  guint guard = g_timeout_add_seconds(10, [](gpointer m) {
    g_main_loop_quit(static_cast<GMainLoop*>(m));
    return G_SOURCE_REMOVE;
  }, main);
  // GLib does not remember a quit issued before the loop starts, so running after the work is done
  // could block.
  if (!done) g_main_loop_run(main);
  g_source_remove(guard);
}

TEST(GlibLoopDriverTest, GlibMainLoopRunsTasksTimersAndForeignPosts) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GMainLoop* main = g_main_loop_new(context, FALSE);
  {
    // The inner block ends the driver first, then the loop, before the GLib context they use is
    // released below.
    EventLoop loop;  // real clock
    GlibLoopDriver driver(loop, context);
    std::vector<int> order;
    bool done = false;
    std::thread worker;
    loop.post([&] { order.push_back(1); });
    loop.addTimer(2ms, [&] {
      order.push_back(2);
      worker = std::thread([&] {
        // The worker only posts; order and done are changed on the loop's thread, so they need no
        // lock.
        loop.postFromAnyThread([&] {
          order.push_back(3);
          done = true;
          g_main_loop_quit(main);
        });
      });
    });
    runUntil(main, done);
    // Destroying a std::thread that is still joinable terminates the program.
    if (worker.joinable()) worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  }
  g_main_loop_unref(main);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

}  // namespace
}  // namespace ui
