/*
 * Drives the real program through a home tool: SetUp adds a private runtime folder to the
 * fixture's environment, StartInMode brings the program to a mode's page, and AddFile presses that
 * page's add button and hands over to the file chooser. The header view StartInMode finds is what
 * AddButton measures from, so it has to come first. CloseAndWait and LeftResults then check the
 * program's end and what it left on disk.
 */
#include "host/linux/tests/support/home_tool_program.h"

#include <algorithm>
#include <cmath>

// Last: X11's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace gui::testing {

namespace fs = std::filesystem;

void HomeToolProgramTest::SetUp() {
  ProgramFixture::SetUp();
  // A skip or failed assertion in the base SetUp returns from that function alone. Going on would
  // use an empty `home` and create "run" in the working directory.
  if (IsSkipped() || HasFatalFailure()) return;
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  // The module's temporary folder, where the test can see what the tools leave.
  environment["XDG_RUNTIME_DIR"] = (home / "run").string();
}

void HomeToolProgramTest::ChooseInPanel(ProgramRun& run, const std::vector<XWindow>& before, const std::string& path,
                                        Panel panel) {
  const std::string failure = ChooseInFileChooser(dpy, run, before, path, panel);
  ASSERT_TRUE(failure.empty()) << failure << "\n" << run.Log();
}

void HomeToolProgramTest::StartInMode(ProgramRun& run, const std::string& label, std::optional<ProgramWindow>& window,
                                      std::optional<ShownView>& header) {
  // The log line comes first, then the window, then its focus and views. A failed ASSERT leaves
  // this helper only, so the calling test goes on unless it checks for a fatal failure.
  ASSERT_TRUE(run.WaitForLog("[WindowImpl] module started in window 0")) << run.Log();
  ASSERT_TRUE(Eventually([&] { return (window = FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  XFlush(dpy);
  // The mode list's entry: the leftmost one (every mode's page is built, the hidden ones too).
  ASSERT_TRUE(run.WaitForView(ViewWithText(label))) << run.Log();
  std::optional<ShownView> entry;
  for (const ShownView& v : ShownViews(*run.Views())) {
    if (v.text == label && (!entry || v.x < entry->x)) entry = v;
  }
  ASSERT_TRUE(entry) << run.Log();
  ClickAt(dpy, entry->centerX(), entry->centerY());
  // The shown page's header: the one right of the mode list.
  header = run.WaitForView([&](const ShownView& v) { return (v.text == "Files" || v.text == "File") && v.x > entry->x + 100; });
  ASSERT_TRUE(header) << "the " << label << " page shows no file header\n" << run.Log();
}

ViewMatch HomeToolProgramTest::AddButton(const ShownView& files) {
  // The header is captured by value, since the matcher outlives this call. With a header centred
  // at y 200, a button centred at 190 is on its row and one at 216 is not.
  return [files](const ShownView& v) {
    return v.type == "MyIconButton" && std::abs(v.centerY() - files.centerY()) < 16 && v.x > files.x;
  };
}

void HomeToolProgramTest::AddFile(ProgramRun& run, const ShownView& header, const fs::path& path) {
  // Listed before the click, so that the chooser's window is not among them.
  const std::vector<XWindow> before = ViewableWindows(dpy);
  ASSERT_TRUE(run.ClickView(dpy, AddButton(header))) << "no add button\n" << run.Log();
  ChooseInPanel(run, before, path.string(), Panel::open);
}

void HomeToolProgramTest::FocusWindow(XWindow window) {
  XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
  XFlush(dpy);
}

void HomeToolProgramTest::CloseAndWait(ProgramRun& run, XWindow window) {
  RequestClose(dpy, window);
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end with its window\n" << run.Log();
  EXPECT_EQ(*status, 0) << run.Log();
}

std::size_t HomeToolProgramTest::LeftResults() {
  std::size_t left = 0;
  std::error_code ec;
  // With the error code, a missing "run" folder ends the loop at once and counts as 0 instead of
  // throwing.
  for (auto it = fs::recursive_directory_iterator(home / "run", ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().string().find("/results/") != std::string::npos && it->is_regular_file()) ++left;
  }
  return left;
}

}  // namespace gui::testing
