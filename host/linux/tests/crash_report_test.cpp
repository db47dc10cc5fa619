/*
 * Runs the crash handlers for real and reads back what they leave on disk. Tests that crash or
 * exit do so in a gtest child process: it installs the handlers on a fresh directory, records
 * breadcrumbs, extras or messages, then dies or calls `_Exit`. The parent matches the child's
 * stderr and exit, then parses the JSON files, since nothing the child changes in memory comes
 * back. The directory path is therefore worked out before the child starts.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "host/linux/crash_report.h"
#include "host/gui/platform.h"
#include "host/linux/exception_reporter.h"

namespace gui {
namespace {

namespace fs = std::filesystem;

// Removes what an earlier run left but does not create the directory, so a test that writes its
// own files there calls `create_directories` first. The process id keeps test programs running at
// the same time apart.
fs::path FreshDirectory(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("vellora-crash-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  return dir;
}

// A directory that was never created counts as no reports. Files without the `.json` extension,
// such as a stored `.txt` or `.bin`, are skipped, and malformed JSON throws out of `json::parse`
// and fails the test. The order is that of the directory iterator, which is unspecified.
std::vector<json> Reports(const fs::path& dir) {
  std::vector<json> reports;
  if (!fs::exists(dir)) return reports;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    reports.push_back(json::parse(text.str()));
  }
  return reports;
}

TEST(CrashReportTest, FatalReportsCarryTheLastDocumentsNameAndSize) {
  const fs::path dir = FreshDirectory("extras");
  fs::create_directories(dir);
  const fs::path document = dir / "letter.pdf";
  // The temporary stream closes at the end of the statement, so all 5 bytes are in the file before
  // `FatalExtras` measures it.
  std::ofstream(document) << "12345";
  const json extras = FatalExtras({{"lastExceptionName", "E"}}, document.string());
  EXPECT_EQ(extras["documentName"], "letter.pdf");
  EXPECT_EQ(extras["documentSize"], 5);
  EXPECT_EQ(extras["lastExceptionName"], "E") << "the last exception stays in fatal reports";
  // A document that is gone by the time of the crash gives size -1, which stays distinct from an
  // empty file's 0.
  EXPECT_EQ(FatalExtras(json::object(), (dir / "gone.pdf").string())["documentSize"], -1);
  EXPECT_FALSE(FatalExtras(json::object(), "").contains("documentName"));
  fs::remove_all(dir);
}

TEST(CrashReportTest, AFatalSignalLeavesAReportWithTheBreadcrumbs) {
  const fs::path dir = FreshDirectory("signal");
  EXPECT_DEATH(
      {
        InstallCrashHandlers(dir);
        AddCrashBreadcrumb("opened \"a\\b.pdf\"");
        SetCrashExtra("lastExceptionName", "std::bad_alloc");
        std::raise(SIGABRT);
      },
      "fatal signal, report written");
  const std::vector<json> reports = Reports(dir);
  ASSERT_EQ(reports.size(), 1u);
  const json& report = reports[0];
  EXPECT_EQ(report["level"], "fatal");
  EXPECT_EQ(report["exceptionType"], "SIGABRT");
  EXPECT_FALSE(report["stack"].empty());
  ASSERT_EQ(report["breadcrumbs"].size(), 1u);
  // The quotes and the backslash must survive escaping in the written JSON: parsing has to give
  // back the very text that was passed in.
  EXPECT_EQ(report["breadcrumbs"][0]["message"], "opened \"a\\b.pdf\"");
  EXPECT_EQ(report["extra"]["lastExceptionName"], "std::bad_alloc");
  // Masking with `perms::all` leaves the nine read, write and execute bits, so a single bit for
  // group or others makes the comparison fail.
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << "the folder is private";
  fs::remove_all(dir);
}

void ThrowOutOfRange() { throw std::out_of_range("tab 7 of 3"); }
// An exception leaving a `noexcept` function calls `std::terminate` on the spot. Thrown without
// this wrapper, it could be caught by gtest's own handler around the death test statement and
// would not count as uncaught.
void ThrowThroughNoexcept() noexcept { ThrowOutOfRange(); }

TEST(CrashReportTest, AnUncaughtExceptionIsReportedWithItsTypeAndMessage) {
  const fs::path dir = FreshDirectory("terminate");
  EXPECT_DEATH(
      {
        InstallExceptionReporter();
        InstallCrashHandlers(dir);
        ThrowThroughNoexcept();
      },
      "\\[C\\+\\+ exception\\] std::out_of_range: tab 7 of 3");
  bool found = false;
  for (const json& report : Reports(dir)) {
    // Other reports may lie beside the wanted one, so the test looks for the exception's type and
    // does not fix the number of files.
    if (report["exceptionType"] != "std::out_of_range") continue;
    found = true;
    EXPECT_EQ(report["message"], "tab 7 of 3");
    EXPECT_EQ(report["extra"]["lastExceptionReason"], "tab 7 of 3");
  }
  EXPECT_TRUE(found) << "no report of the uncaught exception";
  fs::remove_all(dir);
}

// An exception a handler of the host catches and answers for is still the crash reports' last one.
TEST(CrashReportTest, ACaughtExceptionOfAHandlerBecomesTheLastException) {
  const fs::path dir = FreshDirectory("caught");
  EXPECT_EXIT(
      {
        InstallExceptionReporter();
        InstallCrashHandlers(dir);
        try {
          throw std::invalid_argument("menu 3 has no title");
        } catch (const std::exception&) {
          // `std::current_exception()` holds the exception only while its handler runs, so the
          // call has to stay inside the catch block.
          RecordCaughtException(std::current_exception());
        }
        WriteFatalReport("later", "a later crash");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "\\[C\\+\\+ exception\\] std::invalid_argument: menu 3 has no title");
  const std::vector<json> reports = Reports(dir);
  // One report in total: recording the caught exception writes none by itself, it only fills the
  // extras that the later fatal report carries.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["extra"]["lastExceptionName"], "std::invalid_argument");
  EXPECT_EQ(reports[0]["extra"]["lastExceptionReason"], "menu 3 has no title");
  EXPECT_FALSE(reports[0]["extra"]["lastExceptionThrowSite"].empty());
  fs::remove_all(dir);
}

// Breadcrumbs and captured messages (the engine's among them) become local reports, each message
// with its attachment when the size rule allows it.
TEST(CrashReportTest, CapturedMessagesBecomeReportsWithTheirAttachmentsWithinTheLimit) {
  const fs::path dir = FreshDirectory("messages");
  const fs::path files = FreshDirectory("message-files");
  fs::create_directories(files);
  std::ofstream(files / "small.txt") << "page 3 did not render";
  std::ofstream(files / "empty.bin");
  fs::resize_file(files / "empty.bin", 0);
  std::ofstream(files / "limit.bin");
  // `resize_file` needs an existing file, hence the stream that creates it first. 10485759 is 10 *
  // 1024 * 1024 - 1, the largest size still attached; one byte more, in `over.bin`, is refused.
  fs::resize_file(files / "limit.bin", 10485759);
  std::ofstream(files / "over.bin");
  fs::resize_file(files / "over.bin", 10485760);
  // The expected output names `empty.bin` before `over.bin`, in the order of the calls, so
  // swapping those two captures breaks the match.
  EXPECT_EXIT(
      {
        InstallCrashHandlers(dir);
        AddBreadcrumb("opened a.pdf");
        CaptureMessage("plain", "");
        CaptureMessage("small", (files / "small.txt").string());
        CaptureMessage("limit", (files / "limit.bin").string());
        CaptureMessage("empty", (files / "empty.bin").string());
        CaptureMessage("over", (files / "over.bin").string());
        CaptureMessage("missing", (files / "missing.bin").string());
        CaptureMessage(std::string("bad \xFF text"), "");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "crumb: opened a.pdf(.|\n)*Attachment is too large, URL: file://[^ ]*empty.bin, data: 0(.|\n)*"
      "Attachment is too large, URL: file://[^ ]*over.bin, data: 0");
  // Keyed by message because the files come in no fixed order. Seven messages are captured, but
  // the byte 0xFF never occurs in valid UTF-8 and that message leaves no report, which makes six.
  std::map<std::string, json> byMessage;
  for (const json& report : Reports(dir)) byMessage[report["message"].get<std::string>()] = report;
  ASSERT_EQ(byMessage.size(), 6u) << "one report per valid message";
  for (const auto& [message, report] : byMessage) {
    EXPECT_EQ(report["level"], "info") << message;
    ASSERT_EQ(report["breadcrumbs"].size(), 1u) << message;
    EXPECT_EQ(report["breadcrumbs"][0]["message"], "opened a.pdf");
    // The empty, oversized and missing files cost a message only its attachment; the report itself
    // is still written.
    const bool attached = message == "small" || message == "limit";
    EXPECT_EQ(report.contains("attachment"), attached) << message;
  }
  std::ifstream small(dir / byMessage["small"]["attachment"].get<std::string>());
  std::stringstream text;
  text << small.rdbuf();
  EXPECT_EQ(text.str(), "page 3 did not render");
  // The large attachment is compared by size alone, the small one above by its content.
  EXPECT_EQ(fs::file_size(dir / byMessage["limit"]["attachment"].get<std::string>()), 10485759u);
  fs::remove_all(dir);
  fs::remove_all(files);
}

}  // namespace
}  // namespace gui
