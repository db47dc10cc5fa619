/*
 * Tests the exception reporter in isolation, with its log, recording switch, extras and stack
 * replaced by callbacks. `MakeReporter` wires these to a `Recorded` that each test sets up, feeds
 * through `Preprocess` or `Report`, and then inspects. The last test passes a throwing log
 * instead.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/linux/exception_reporter.h"

namespace gui {
namespace {

// The callbacks hold a reference to this object, so it must be declared before the reporter and
// outlive it. `recording` and `stack_depth` are read at each call and may be changed in between.
struct Recorded {
  std::vector<std::string> lines;
  json extras = json::object();
  bool recording = true;
  std::size_t stack_depth = 12;
};

ExceptionReporter MakeReporter(Recorded& recorded) {
  return ExceptionReporter({
      .log = [&recorded](const std::string& line) { recorded.lines.push_back(line); },
      .recording = [&recorded] { return recorded.recording; },
      .set_extra = [&recorded](const std::string& key, const json& value) { recorded.extras[key] = value; },
      .stack =
          [&recorded] {
            std::vector<std::string> frames;
            for (std::size_t i = 0; i < recorded.stack_depth; ++i) frames.push_back("frame " + std::to_string(i));
            return frames;
          },
  });
}

TEST(ExceptionReporterTest, AStandardExceptionIsLoggedWithItsStackAndRecorded) {
  Recorded recorded;
  ExceptionReporter reporter = MakeReporter(recorded);
  reporter.Preprocess(std::make_exception_ptr(std::invalid_argument("page index -1")));
  ASSERT_EQ(recorded.lines.size(), 1u);
  // `rfind` with position 0 can match only at the start, so this checks a prefix: the header line
  // and the first two frames, not the rest of the stack.
  EXPECT_EQ(recorded.lines[0].rfind("[C++ exception] std::invalid_argument: page index -1\nframe 0\nframe 1\n", 0), 0u)
      << recorded.lines[0];
  EXPECT_EQ(recorded.extras["lastExceptionName"], "std::invalid_argument");
  EXPECT_EQ(recorded.extras["lastExceptionReason"], "page index -1");
  EXPECT_EQ(recorded.extras["lastExceptionThrowSite"].size(), 12u) << "a stack of 12 frames stays 12";
}

TEST(ExceptionReporterTest, AnythingButAStandardExceptionPassesUnreported) {
  Recorded recorded;
  ExceptionReporter reporter = MakeReporter(recorded);
  // An int carries no `std::exception` to take a name or message from, and a null `exception_ptr`
  // holds nothing; neither may raise the count.
  reporter.Preprocess(std::make_exception_ptr(42));
  reporter.Preprocess(nullptr);
  EXPECT_TRUE(recorded.lines.empty());
  EXPECT_TRUE(recorded.extras.empty());
  EXPECT_EQ(reporter.reported_count(), 0);
}

TEST(ExceptionReporterTest, MissingNameAndReasonAreShownAsSuch) {
  Recorded recorded;
  ExceptionReporter reporter = MakeReporter(recorded);
  reporter.Report(std::nullopt, "");
  EXPECT_EQ(recorded.extras["lastExceptionName"], "(无 name)");
  EXPECT_EQ(recorded.extras["lastExceptionReason"], "(无 reason)");
}

TEST(ExceptionReporterTest, FromTheTwentyFirstOnNoStackAndTheThrowSiteStays) {
  Recorded recorded;
  recorded.stack_depth = 60;
  ExceptionReporter reporter = MakeReporter(recorded);
  // Uses up the 20 reports that still get a stack, E0 to E19. The 60 frames offered each time are
  // cut to `kMaxStackFrames`.
  for (int i = 0; i < 20; ++i) reporter.Report("E" + std::to_string(i), "r");
  EXPECT_EQ(recorded.extras["lastExceptionThrowSite"].size(), ExceptionReporter::kMaxStackFrames);
  // A marker in place of the stored stack: if the 21st report wrote a throw site, even an empty
  // one, the marker would be gone.
  recorded.extras["lastExceptionThrowSite"] = "kept from the 20th";
  reporter.Report("E20", "twenty-first");
  // Compares the whole line, so a stack appended to it would fail here.
  EXPECT_EQ(recorded.lines.back(), "[C++ exception] E20: twenty-first");
  EXPECT_EQ(recorded.extras["lastExceptionName"], "E20");
  EXPECT_EQ(recorded.extras["lastExceptionThrowSite"], "kept from the 20th");
  EXPECT_EQ(reporter.reported_count(), 21);
}

TEST(ExceptionReporterTest, WithoutRecordingExceptionsAreOnlyLogged) {
  Recorded recorded;
  recorded.recording = false;
  ExceptionReporter reporter = MakeReporter(recorded);
  reporter.Report("std::runtime_error", "x");
  EXPECT_EQ(recorded.lines.size(), 1u);
  EXPECT_TRUE(recorded.extras.empty());
}

TEST(ExceptionReporterTest, AnExceptionOfTheReportersOwnWorkIsSwallowed) {
  int calls = 0;
  ExceptionReporter reporter({
      .log =
          [&](const std::string&) {
            ++calls;
            throw std::runtime_error("the log is full");
          },
  });
  reporter.Report("A", "a");
  // The second call shows that the first failure neither escaped `Report` nor left the reporter
  // blocked: the log is reached again and `calls` becomes 2.
  reporter.Report("B", "b");
  EXPECT_EQ(calls, 2) << "a failure inside the reporter leaves it working";
}

}  // namespace
}  // namespace gui
