#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "host/linux/crash_report.h"
#include "host/linux/exception_reporter.h"

namespace gui {
namespace {

namespace fs = std::filesystem;

fs::path FreshDirectory(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("vellora-crash-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  return dir;
}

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
  std::ofstream(document) << "12345";
  const json extras = FatalExtras({{"lastExceptionName", "E"}}, document.string());
  EXPECT_EQ(extras["documentName"], "letter.pdf");
  EXPECT_EQ(extras["documentSize"], 5);
  EXPECT_EQ(extras["lastExceptionName"], "E") << "the last exception stays in fatal reports";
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
  EXPECT_EQ(report["breadcrumbs"][0]["message"], "opened \"a\\b.pdf\"");
  EXPECT_EQ(report["extra"]["lastExceptionName"], "std::bad_alloc");
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << "the folder is private";
  fs::remove_all(dir);
}

void ThrowOutOfRange() { throw std::out_of_range("tab 7 of 3"); }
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
    if (report["exceptionType"] != "std::out_of_range") continue;
    found = true;
    EXPECT_EQ(report["message"], "tab 7 of 3");
    EXPECT_EQ(report["extra"]["lastExceptionReason"], "tab 7 of 3");
  }
  EXPECT_TRUE(found) << "no report of the uncaught exception";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace gui
