/*
 * Checks the text form of stack traces and the short form that ends where the toolkit's frames
 * begin. One test takes a real trace, the others use fixed text.
 */
#include "app/base/stack_trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vellora {
namespace {

// Kept out of line, so the call has a frame of its own in optimised builds too.
__attribute__((noinline)) StackTrace captureHere() { return StackTrace::current(); }

TEST(StackTraceTest, CurrentNamesTheCallerDemangled) {
  StackTrace trace = captureHere();
  EXPECT_FALSE(trace.empty());
  EXPECT_THAT(trace.toString(), ::testing::StartsWith("#0      "));
}

// Frame 0 has `ui::Json` among its arguments and still stays, so it is the function's own name
// that counts. Frame 3 is the app's but lies beyond the first toolkit frame, so it goes as well.
TEST(StackTraceTest, ShortStringStopsBeforeTheFirstToolkitFrame) {
  const std::string text =
      "#0      vellora::Channel::send(ui::Json&) (libApp.so+0x10)\n"
      "#1      vellora::Storage::load() (libApp.so+0x20)\n"
      "#2      ui::EventLoop::runGuarded(std::function<void ()>&) (libApp.so+0x30)\n"
      "#3      vellora::later() (libApp.so+0x40)";
  EXPECT_EQ(StackTrace(text).toShortString(),
            "#0      vellora::Channel::send(ui::Json&) (libApp.so+0x10)\n"
            "#1      vellora::Storage::load() (libApp.so+0x20)");
}

TEST(StackTraceTest, ShortStringOfTracesWithoutOrStartingWithToolkitFrames) {
  EXPECT_EQ(StackTrace::shorten("#0 a\n#1 b"), "#0 a\n#1 b");
  // A toolkit frame at the very start leaves nothing.
  EXPECT_EQ(StackTrace::shorten("#0      ui::Future<int>::get()\n#1 b"), "");
}

}  // namespace
}  // namespace vellora
