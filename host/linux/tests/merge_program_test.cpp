// The Combine page of the real program on a private X server: three PDF files made with MuPDF
// (one of them encrypted) are added through the GTK file chooser, the third is dragged to the top,
// the files are combined and the result is saved through the chooser under a typed name; MuPDF
// reads the saved file's pages in the order the list showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/linux/tests/support/home_tool_program.h"
#include "host/linux/tests/support/program_run.h"
#include "host/linux/tests/support/program_window.h"
#include "pdf_factory.h"
#include "toolkit/tests/engine/support/xvfb_server.h"

// Last: X11's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace gui {
namespace {

namespace fs = std::filesystem;
using testing::Eventually;
using testing::HostLabel;
using testing::PressKeys;
using testing::ShownNow;
using testing::ProgramRun;
using testing::ShownView;
using testing::ViewMatch;
using testing::ViewOfType;
using testing::ViewWithText;
using testing::ViewableWindows;

// One page drawn by MuPDF.
std::vector<unsigned char> Drawn(const fs::path& path, const std::string& password, int index) {
  int width = 0, height = 0;
  return orvane::testing::renderPage(path.string(), password, index, 0.5, true, width, height);
}

class MergeProgramTest : public testing::HomeToolProgramTest {
protected:
  MergeProgramTest() : HomeToolProgramTest("merge-program") {}
};

TEST_F(MergeProgramTest, ThreeFilesOneEncryptedDraggedIntoANewOrderAreCombinedAndSavedThroughTheChooser) {
  const fs::path inputs = home / "inputs";
  fs::create_directories(inputs);
  const std::vector<std::pair<std::string, std::string>> files{
      {"alpha.pdf", "Alpha page"}, {"bravo.pdf", "Bravo page"}, {"charlie.pdf", "Charlie page"}};
  for (const auto& [name, text] : files) {
    orvane::testing::PageSpec page;
    page.text = text;
    orvane::testing::writePdf((inputs / name).string(), {page}, name == "bravo.pdf" ? "secret words" : "");
  }
  const fs::path saved = home / "out" / "combined.pdf";
  fs::create_directories(saved.parent_path());

  ProgramRun run(VELLORA_PROGRAM, {}, environment, (home / "merge.log").string());
  std::optional<testing::ProgramWindow> window;
  std::optional<ShownView> header;
  ASSERT_NO_FATAL_FAILURE(StartInMode(run, "Combine", window, header));
  ASSERT_TRUE(run.WaitForView(ViewWithText("Add Files"))) << run.Log();

  for (const auto& [name, text] : files) {
    ASSERT_NO_FATAL_FAILURE(AddFile(run, *header, inputs / name));
    if (name == "bravo.pdf") {
      const std::optional<ShownView> frame = run.WaitForView(ViewOfType("PasswordTextField"));
      ASSERT_TRUE(frame) << "no password prompt for the encrypted file\n" << run.Log();
      FocusWindow(window->id);
      ASSERT_TRUE(run.WaitForTextInput(0, true)) << run.Log();
      std::string shown;
      ASSERT_TRUE(run.TypeAndConfirm(dpy, testing::ViewInside(*frame, ViewOfType("EditableTextWidget")), "secret words",
                                     testing::kProgramDeadline, &shown))
          << "the field shows \"" << shown << "\"\n" << run.Log();
      PressKeys(dpy, {XK_Return});
      ASSERT_TRUE(run.WaitForNoView(ViewOfType("PasswordTextField"))) << run.Log();
    }
    ASSERT_TRUE(run.WaitForView(ViewWithText((inputs / name).string()))) << name << " is not in the list\n" << run.Log();
  }
  // Each row shows its page count once the engine told it.
  ASSERT_TRUE(run.WaitForViews([&](const nlohmann::json& answer) {
    const auto views = testing::ShownViews(answer);
    return std::count_if(views.begin(), views.end(), [](const ShownView& v) { return v.text == "1"; }) >= 3;
  })) << run.Log();
  testing::SaveWindowPng(dpy, *window, MERGE_LIST_SCREENSHOT_PATH);

  // The third row dragged above the first.
  const auto third = run.WaitForView(ViewWithText((inputs / "charlie.pdf").string()));
  const auto first = run.WaitForView(ViewWithText((inputs / "alpha.pdf").string()));
  ASSERT_TRUE(third && first) << run.Log();
  testing::DragLikeAHand(dpy, third->centerX(), third->centerY(), first->centerX(), first->y + 4, 20);
  ASSERT_TRUE(Eventually([&] {
    const auto charlie = ShownNow(run, ViewWithText((inputs / "charlie.pdf").string()));
    const auto alpha = ShownNow(run, ViewWithText((inputs / "alpha.pdf").string()));
    const auto bravo = ShownNow(run, ViewWithText((inputs / "bravo.pdf").string()));
    return charlie && alpha && bravo && charlie->y < alpha->y && alpha->y < bravo->y;
  })) << "the dragged row did not land at the top\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, MERGE_ORDER_SCREENSHOT_PATH);

  // The start button, in the bar below the list (the mode list and the tab's title say "Combine" too).
  const double barTop = header->y + 200;
  ASSERT_TRUE(run.ClickView(dpy, [barTop](const ShownView& v) { return v.text == "Combine" && v.y > barTop; })) << run.Log();
  ASSERT_TRUE(run.WaitForView(ViewWithText("Successfully combined 3 files!"))) << "no result dialog\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, MERGE_RESULT_SCREENSHOT_PATH);

  const std::vector<testing::XWindow> before = ViewableWindows(dpy);
  ASSERT_TRUE(run.ClickView(dpy, ViewWithText("Save"))) << run.Log();
  ASSERT_NO_FATAL_FAILURE(ChooseInPanel(run, before, saved.string(), Panel::save));
  ASSERT_TRUE(run.WaitForNoView(ViewWithText("Successfully combined 3 files!"))) << "the dialog stays\n" << run.Log();
  ASSERT_TRUE(Eventually([&] { return fs::exists(saved); })) << run.Log();
  // The list is emptied once the result is saved.
  ASSERT_TRUE(run.WaitForView(ViewWithText("Add Files"))) << run.Log();

  const orvane::testing::PdfReadBack back = orvane::testing::readBack(saved.string());
  ASSERT_TRUE(back.opened);
  EXPECT_FALSE(back.needsPassword);
  ASSERT_EQ(back.texts.size(), 3u);
  // Page by page, what mutool draws of the saved file is what it draws of the input in that place.
  const std::vector<std::pair<std::string, std::string>> order{
      {"charlie.pdf", ""}, {"alpha.pdf", ""}, {"bravo.pdf", "secret words"}};
  for (int i = 0; i < 3; ++i) {
    const auto& [name, password] = order[static_cast<std::size_t>(i)];
    const std::string text = orvane::testing::mutoolText(saved.string(), i);
    const std::string word = name == "charlie.pdf" ? "Charlie" : name == "alpha.pdf" ? "Alpha" : "Bravo";
    EXPECT_NE(text.find(word + " page"), std::string::npos) << "page " << i << ": " << text;
    const std::vector<unsigned char> page = Drawn(saved, "", i);
    EXPECT_FALSE(page.empty());
    EXPECT_TRUE(page == Drawn(inputs / name, password, 0)) << "page " << i << " is not " << name << "'s";
  }
  EXPECT_EQ(run.Log().find("secret words"), std::string::npos) << "the password reached the log";

  // Nothing of the tool stays in the temporary folder once the window is gone.
  ASSERT_NO_FATAL_FAILURE(CloseAndWait(run, window->id));
  EXPECT_EQ(LeftResults(), 0u);
}

}  // namespace
}  // namespace gui
