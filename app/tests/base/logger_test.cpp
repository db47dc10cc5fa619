/*
 * Checks where log lines go: to the app's output with colours, and to a tail of recent lines that
 * is plain, stamped with the time and limited in length and number. Errors logged through
 * `Logging`, captured exceptions and failures of loop tasks also reach the crash reporter, whose
 * events the tests read. Both the tail and the output belong to the current instance, so the last
 * two tests leave the fixture aside to control which instance that is.
 */
#include "app/base/logger.h"

#include <gmock/gmock.h>


#include "app/tests/support/app_test.h"

namespace vellora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::AppTest;

// The name of this class is part of the test: it must appear as the tag, without the namespaces
// around it. The methods open the logging calls to the tests.
class ApplicationWindow : public Logging {
public:
  void warn(std::string_view m) const { logWarn(m); }
  void debug(std::string_view m) const { logDebug(m); }
  void error(std::string_view m) const { logError(m); }
};

// The tail line without its time stamp; checks the stamp's form on the way.
std::string withoutStamp(const std::string& line) {
  // The stamp is 13 characters long, such as "07:05:03.042 ": colons at 2 and 5, a point at 8, a
  // space at 12. In the loop '0' stands for any digit.
  const std::string stamp = line.substr(0, 13);
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    const char expected = i == 2 || i == 5 ? ':' : i == 8 ? '.' : i == 12 ? ' ' : '0';
    if (expected == '0') {
      EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << line;
    } else {
      EXPECT_EQ(stamp[i], expected) << line;
    }
  }
  return line.substr(13);
}

using LoggerTest = AppTest;

TEST_F(LoggerTest, DebugLinesAreNeitherPrintedNorKept) {
  Logger::debug("quiet");
  Logger::debug("quiet", "tag");
  // The same silence holds for the route through `Logging`.
  ApplicationWindow().debug("quiet");
  EXPECT_TRUE(app.printed.empty());
  EXPECT_TRUE(Logger::recentLines().empty());
}

TEST_F(LoggerTest, WarningsAreColouredWhenPrintedAndPlainInTheTail) {
  Logger::warn("disk full");
  Logger::warn("tagged", "FileUtil");
  ASSERT_EQ(app.printed.size(), 2u);
  // The printed line has the colour codes around the message alone and no time stamp. The tail has
  // it the other way round.
  EXPECT_EQ(app.printed[0], "[WARN] \x1b[37;45mdisk full\x1b[0m");
  EXPECT_EQ(app.printed[1], "[FileUtil][WARN] \x1b[37;45mtagged\x1b[0m");
  auto lines = Logger::recentLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(withoutStamp(lines[0]), "[WARN] disk full");
  EXPECT_EQ(withoutStamp(lines[1]), "[FileUtil][WARN] tagged");
}

TEST_F(LoggerTest, ErrorsAreRedWithoutTag) {
  Logger::error("boom");
  EXPECT_THAT(app.printed, ElementsAre("[ERROR] \x1b[37;41mboom\x1b[0m"));
}

TEST_F(LoggerTest, LoggingTagsWithTheRuntimeClassName) {
  ApplicationWindow().warn("hello");
  EXPECT_EQ(withoutStamp(Logger::recentLines().at(0)), "[ApplicationWindow][WARN] hello");
}

TEST_F(LoggerTest, ColorUsesWhiteOnTheBackground) {
  // The background code is 40 plus the colour's number, so the default black gives 40 and green
  // 42. The text stays white (37), even on white.
  EXPECT_EQ(Logger::color("x"), "\x1b[37;40mx\x1b[0m");
  EXPECT_EQ(Logger::color("x", ANSIColor::green), "\x1b[37;42mx\x1b[0m");
  EXPECT_EQ(Logger::color("x", ANSIColor::white), "\x1b[37;47mx\x1b[0m");
}

TEST_F(LoggerTest, TailCutsLongLinesButPrintsThemWhole) {
  // "[WARN] " is 7 characters: messages of 393 and 394 make lines of 400 and 401.
  Logger::warn(std::string(393, 'a'));
  // One character too long: the tail keeps 7 + 393 = 400 characters and adds the ellipsis after
  // them. The stamp does not count towards the limit.
  Logger::warn(std::string(394, 'b'));
  auto lines = Logger::recentLines();
  EXPECT_EQ(withoutStamp(lines[0]), "[WARN] " + std::string(393, 'a'));
  EXPECT_EQ(withoutStamp(lines[1]), "[WARN] " + std::string(393, 'b') + "…");
  EXPECT_THAT(app.printed[1], HasSubstr(std::string(394, 'b')));
}

TEST_F(LoggerTest, TailKeepsTheLatest300Lines) {
  for (int i = 0; i < 301; ++i) Logger::warn("line " + std::to_string(i));
  auto lines = Logger::recentLines();
  ASSERT_EQ(lines.size(), 300u);
  EXPECT_EQ(withoutStamp(lines.front()), "[WARN] line 1");
  EXPECT_EQ(withoutStamp(lines.back()), "[WARN] line 300");
}

TEST_F(LoggerTest, LogErrorReportsAGenericErrorAndLogsTheBanner) {
  // One call does two things: it sends an event with a stack trace to the crash reporter, and it
  // logs the message under a row of stars.
  ApplicationWindow().error("lost the page");
  ASSERT_EQ(app.crashes().events.size(), 1u);
  EXPECT_EQ(app.crashes().events[0].exceptionType, "GenericError");
  EXPECT_EQ(app.crashes().events[0].message, "lost the page");
  EXPECT_FALSE(app.crashes().events[0].stackTrace.empty());
  auto line = withoutStamp(Logger::recentLines().at(0));
  EXPECT_TRUE(line.starts_with("[ERROR] ***************************\nlost the page\n")) << line;
  // `size()` counts bytes and the ellipsis takes several in UTF-8, so its length is added to the
  // 400.
  EXPECT_LE(line.size(), 400u + std::string("…").size());
}

TEST_F(LoggerTest, CaptureExceptionOfAStandardException) {
  // The type is reported without its `std::`, and the trace is the one passed in, not one taken at
  // this point.
  Logger::captureException(std::make_exception_ptr(std::runtime_error("bad")), StackTrace("#0 frame"));
  ASSERT_EQ(app.crashes().events.size(), 1u);
  EXPECT_EQ(app.crashes().events[0].exceptionType, "runtime_error");
  EXPECT_EQ(app.crashes().events[0].stackTrace, "#0 frame");
}

TEST_F(LoggerTest, CaptureErrorMessageReportsThenDropsAttachments) {
  app.crashes().scope().addAttachment({.filename = "shot.jpg", .contentType = "image/jpeg", .bytes = "x"});
  app.await(Logger::captureErrorMessage("engine said no"));
  ASSERT_EQ(app.crashes().events.size(), 1u);
  EXPECT_EQ(app.crashes().events[0].message, "engine said no");
  // The event keeps its own copy of the scope, so clearing the reporter's attachments afterwards
  // does not take the file away from it.
  EXPECT_EQ(app.crashes().events[0].scope.attachments.size(), 1u);
  EXPECT_TRUE(app.crashes().scope().attachments.empty());
}

TEST_F(LoggerTest, LoopFailuresReachTheCrashReporter) {
  // The exception does not escape from `runUntilIdle()`: the loop hands it to the reporter.
  app.loop().post([] { throw std::logic_error("task failed"); });
  app.loop().runUntilIdle();
  ASSERT_EQ(app.crashes().events.size(), 1u);
  EXPECT_EQ(app.crashes().events[0].message, "task failed");
}

TEST(LoggerWithoutInstance, PrintsAndKeepsNothing) {
  // No instance exists here, so there is no tail to write to, and both calls must cope with that.
  Logger::warn("no instance");
  EXPECT_TRUE(Logger::recentLines().empty());
}

TEST(LoggerInstances, EachInstanceHasItsOwnTail) {
  testing::TestInstance first;
  Logger::warn("first");
  {
    // A new instance becomes the current one, so the warning goes to its tail, which has one line
    // and not two.
    testing::TestInstance second;
    Logger::warn("second");
    EXPECT_EQ(Logger::recentLines().size(), 1u);
  }
  // Makes the first instance current again after the second has ended; its tail still starts with
  // its own line.
  ui::Instance::Scope back(first.instance());
  EXPECT_EQ(withoutStamp(Logger::recentLines().at(0)), "[WARN] first");
}

}  // namespace
}  // namespace vellora
