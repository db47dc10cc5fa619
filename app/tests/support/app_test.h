// A module instance on a virtual clock for tests: its state, a recording crash reporter, captured
// log output and a temporary directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/tests/support/fake_host.h"
#include "app/tests/support/recording_crash_reporter.h"
#include "toolkit/base/future.h"
#include "toolkit/base/instance.h"

namespace vellora::testing {

// One running module instance; the test body runs inside its scope.
class TestInstance {
public:
  TestInstance();
  ~TestInstance();

  ui::Instance& instance() { return *_instance; }
  ui::EventLoop& loop() { return _instance->loop(); }
  AppState& state() { return _instance->data<AppState>(); }
  RecordingCrashReporter& crashes() { return *_crashes; }
  // The host on the other end of the instance's messenger, made on first use.
  FakeHost& host();
  std::vector<std::string> printed;  // lines the logger printed
  std::filesystem::path directory;   // removed at the end

  // Runs the instance's and the host's loops until the future completes (or nothing is left to
  // run, moving to the next timer when idle) and returns its value.
  template <class T>
  T await(const ui::Future<T>& future) {
    for (int i = 0; i < 1000 && !future.isCompleted(); ++i) {
      if (!pump()) {
        auto next = loop().nextDeadline();
        if (!next) break;
        loop().advance(*next - loop().now());
      }
    }
    EXPECT_TRUE(future.isCompleted());
    return future.get();
  }
  // Runs both loops until neither has work due now; whether anything ran.
  bool pump();

private:
  std::unique_ptr<FakeHost> _host;  // outlives the instance, as the engine's channels do
  std::unique_ptr<ui::Instance> _instance;
  std::unique_ptr<ui::Instance::Scope> _scope;
  RecordingCrashReporter* _crashes = nullptr;
};

class AppTest : public ::testing::Test {
protected:
  TestInstance app;
};

}  // namespace vellora::testing
