// The home tools' program tests: the program started with the module's temporary folder where
// the test can see it, a home mode chosen from the mode list, files given to the host's file
// chooser by typing their paths into its field (followed through the view probe), and the end of
// the program with its window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/linux/tests/support/program_fixture.h"
#include "host/linux/tests/support/program_run.h"
#include "host/linux/tests/support/program_window.h"

namespace gui::testing {

using XWindow = unsigned long;

class HomeToolProgramTest : public ProgramFixture {
protected:
  explicit HomeToolProgramTest(std::string name) : ProgramFixture(std::move(name)) {}
  void SetUp() override;

  using Panel = ChooserPanel;
  // ChooseInFileChooser, failing the test with what went wrong.
  void ChooseInPanel(ProgramRun& run, const std::vector<XWindow>& before, const std::string& path, Panel panel);
  // Starts the program, waits for its window and opens the home mode labelled `label`; answers
  // the page's "Files" header (the file list's, or the Split page's).
  void StartInMode(ProgramRun& run, const std::string& label, std::optional<ProgramWindow>& window,
                   std::optional<ShownView>& header);
  // The add button: the last round button on the row of the list's "Files" header.
  static ViewMatch AddButton(const ShownView& files);
  // Presses the add button and chooses `path`.
  void AddFile(ProgramRun& run, const ShownView& header, const std::filesystem::path& path);
  // Gives the keyboard back to the program's window (a closed chooser leaves it nowhere).
  void FocusWindow(XWindow window);
  // Closes the window as the user would and waits for the program to end.
  void CloseAndWait(ProgramRun& run, XWindow window);
  // Files the tools left in the module's temporary folder.
  std::size_t LeftResults();
};

}  // namespace gui::testing
