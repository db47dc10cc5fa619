// The home tools' pages over the scripted engine and host: the PDF chooser and the save and folder
// panels answered from lists, page counts and passwords from maps, and helpers that press the
// frame's buttons, play the engine's task events and wait for the result dialog.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/home/home_tool_frame.h"
#include "app/tests/pdf/support/engine_view_test.h"

namespace vellora::testing {

class HomeToolTest : public EngineViewTest {
protected:
  HomeToolTest(const std::string& name, ui::Key pageKey, std::function<ui::WidgetRef()> page);
  ~HomeToolTest() override { unmount(); }

  void answerStarts();
  HomeModeState& page() { return tester.state<HomeModeState>(ui::find::byKey(_pageKey)); }
  std::vector<std::string> urls();
  // A real file, so that a move or a copy has something to take.
  std::string file(const std::string& name, const std::string& content = "");
  // Presses `button` (the add button when none); the panel answers `chosen`, and each password
  // prompt gets its answer (none: cancelled).
  void add(std::vector<std::string> chosen, std::vector<std::optional<std::string>> answers = {},
           std::optional<ui::Key> button = std::nullopt);
  void startRun();
  bool startEnabled();
  bool enabled(const ui::Key& key);
  void emitTask(const std::string& name, ui::Json fields = ui::Json::object());
  ui::Json lastStart();
  bool dialogShown();
  // After a press in the result dialog: until it has gone, or long enough to tell that it stays.
  void pumpDialog();
  static std::string contentOf(const std::filesystem::path& path);
  // A line of the log that shows `secret`, or none.
  std::optional<std::string> logLineWith(const std::string& secret);

  static const ui::Key dialogCancel, dialogSave, dialogSaveAs, dialogError;

  std::vector<std::vector<std::string>> panels;
  std::vector<ui::Json> panelRequests;
  std::optional<std::string> saveTo;
  std::vector<std::string> revealed;
  std::map<std::string, std::string> passwords;
  std::map<std::string, std::int64_t> pages;
  std::int64_t nextTaskId = 31;

private:
  ui::Key _pageKey;
};

}  // namespace vellora::testing
