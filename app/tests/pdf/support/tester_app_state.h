// The module's per-instance state on a widget tester's instance, for tests that show module views:
// a recording crash reporter, captured log lines and a temporary folder of the test's own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/tests/support/recording_crash_reporter.h"
#include "toolkit/testing/widget_tester.h"

namespace vellora::testing {

inline RecordingCrashReporter& installAppState(ui::WidgetTester& tester, std::vector<std::string>& printed,
                                               const std::filesystem::path& temporaryDirectory) {
  auto state = std::make_unique<AppState>();
  auto crashes = std::make_unique<RecordingCrashReporter>();
  RecordingCrashReporter& reporter = *crashes;
  state->setCrashReporter(std::move(crashes));
  state->logOutput = [&printed](std::string_view line) { printed.emplace_back(line); };
  state->platformTemporaryDirectory = temporaryDirectory;
  tester.instance().setData(std::move(state));
  installErrorHandler(tester.loop());
  return reporter;
}

}  // namespace vellora::testing
