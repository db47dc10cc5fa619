// Module views on a widget tester's instance with the scripted engine behind a fake host: the
// module's state, a temporary folder, captured log lines, and one pump that runs both sides.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/prefs/prefs.h"
#include "app/window/window_collaborators.h"
#include "app/tests/pdf/support/fake_engine.h"
#include "app/tests/pdf/support/tester_app_state.h"
#include "toolkit/widgets/basic.h"

namespace vellora::testing {

class EngineViewTest : public ::testing::Test {
protected:
  explicit EngineViewTest(const std::string& name) {
    directory = std::filesystem::temp_directory_path() / ("vellora-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    crashes = &installAppState(tester, printed, directory);
    host = std::make_unique<FakeHost>(tester.loop());
    appState().messenger = &host->moduleMessenger();
    appState().setWindowCollaborators({});
    host->on("/File.IsWritableFile", [](const ui::Json&) { return ui::Json::object({{"writable", true}}); });
    engine = std::make_unique<FakeEngine>(*host);
    prefs().init("tester", ui::Json::object());
  }
  ~EngineViewTest() override {
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
  }

  // Views go before what they show: call it before releasing the document.
  void unmount() { tester.pumpWidget(ui::SizedBox({})); }
  // Runs the host's loop and frames until both are quiet; the first frame `step` later.
  void pump(ui::Duration step = ui::Duration{0}) {
    for (int i = 0; i < 10; ++i) {
      {
        ui::EventLoop::Scope scope(host->loop());
        host->loop().runUntilIdle();
      }
      tester.pump(i == 0 ? step : ui::Duration{0});
    }
  }

  std::filesystem::path directory;
  std::unique_ptr<FakeHost> host;  // outlives the instance
  ui::WidgetTester tester{{.size = {800, 600}}};
  RecordingCrashReporter* crashes = nullptr;
  std::vector<std::string> printed;
  std::unique_ptr<FakeEngine> engine;
};

}  // namespace vellora::testing
