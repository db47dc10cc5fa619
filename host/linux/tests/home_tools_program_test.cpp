// The Split, Compress and Protect pages of the real program on a private X server, on PDF files
// made with MuPDF: files chosen in the GTK file chooser, the tool run, its result saved into a
// chosen folder or over the inputs, and what `mutool` reads of the saved files.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "host/linux/tests/support/home_tool_program.h"
#include "pdf_factory.h"

namespace gui {
namespace {

namespace fs = std::filesystem;
using testing::Eventually;
using testing::HostLabel;
using testing::ProgramRun;
using testing::ShownView;
using testing::ViewMatch;
using testing::ViewOfType;
using testing::ViewWithText;

// The single quotes keep spaces and shell characters literal in the shell that popen starts, so
// the text must not hold a single quote itself. A password goes through here too, converted to a
// path on the way.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// What the command printed, and its exit status.
std::pair<std::string, int> Command(const std::string& command) {
  std::string output;
  // Stays -1 when popen fails, so a command that never started does not pass for a success.
  int status = -1;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    // pclose gives the status in the form of waitpid: 0 means a normal exit with code 0, while
    // exit code 1 reads as 256 on Linux. Compare it with 0 only.
    status = pclose(pipe);
  }
  return {output, status};
}

// The page count `mutool info` reads, none when it cannot read the file.
std::optional<int> MutoolPages(const fs::path& file, const std::string& password = "") {
  const auto [output, status] =
      Command("mutool info " + (password.empty() ? std::string() : "-p " + Quoted(password) + " ") + Quoted(file));
  std::smatch match;
  // A failed command counts as unreadable whatever it printed. The Protect test relies on this to
  // see that a file no longer opens without its password.
  if (status != 0 || !std::regex_search(output, match, std::regex("Pages: ([0-9]+)"))) return std::nullopt;
  return std::stoi(match[1]);
}

class HomeToolsProgramTest : public testing::HomeToolProgramTest {
protected:
  HomeToolsProgramTest() : HomeToolProgramTest("home-tools-program") {}

  // The start button, in the bar below the page (the mode list and the tab's title show the
  // tool's name too).
  void Start(ProgramRun& run, const ShownView& header, const std::string& label) {
    // Tells the button from the other views with the same text by height alone: with the header at
    // y 100, only a match below y 300 is clicked.
    const double barTop = header.y + 200;
    ASSERT_TRUE(run.ClickView(dpy, [&](const ShownView& v) { return v.text == label && v.y > barTop && v.window >= 0; }))
        << run.Log();
  }
  // Presses `button` of the result dialog that shows `message` and chooses `folder`.
  void SaveIntoFolder(ProgramRun& run, const std::string& message, const std::string& button, const fs::path& folder) {
    ASSERT_TRUE(run.WaitForView(ViewWithText(message))) << "no result dialog\n" << run.Log();
    // Taken before the click, so that the chooser opened by the click is not among these windows.
    const std::vector<testing::XWindow> before = testing::ViewableWindows(dpy);
    ASSERT_TRUE(run.ClickView(dpy, ViewWithText(button))) << run.Log();
    // The slash at the end makes the typed path name the folder itself, not an entry of its
    // parent.
    ASSERT_NO_FATAL_FAILURE(ChooseInPanel(run, before, folder.string() + "/", Panel::folder));
    ASSERT_TRUE(run.WaitForNoView(ViewWithText(message))) << "the dialog stays\n" << run.Log();
  }
  // Clicks the field and types `text` into it, each key waited for.
  void TypeInto(ProgramRun& run, const ViewMatch& field, const std::string& text, bool obscured) {
    ASSERT_TRUE(run.ClickView(dpy, field)) << run.Log();
    // Typing starts only once the field takes text, as earlier keys could be lost. `obscured` says
    // whether a password field is expected.
    ASSERT_TRUE(run.WaitForTextInput(0, obscured)) << run.Log();
    std::string shown;
    ASSERT_TRUE(run.TypeAndConfirm(dpy, field, text, testing::kProgramDeadline, &shown))
        << "the field shows \"" << shown << "\"\n" << run.Log();
  }
};

TEST_F(HomeToolsProgramTest, SplitByTypedRangesWritesAFileForEachIntoTheChosenFolder) {
  const fs::path input = home / "inputs" / "twelve.pdf";
  fs::create_directories(input.parent_path());
  orvane::testing::writePdf(input.string(), orvane::testing::letterPages(12));
  const fs::path folder = home / "parts";
  fs::create_directories(folder);

  ProgramRun run(VELLORA_PROGRAM, {}, environment, (home / "split.log").string());
  std::optional<testing::ProgramWindow> window;
  std::optional<ShownView> header;
  ASSERT_NO_FATAL_FAILURE(StartInMode(run, "Split", window, header));
  const std::vector<testing::XWindow> before = testing::ViewableWindows(dpy);
  ASSERT_TRUE(run.ClickView(dpy, ViewWithText("Select..."))) << run.Log();
  ASSERT_NO_FATAL_FAILURE(ChooseInPanel(run, before, input.string(), Panel::open));
  // The page count shows that the program has read the chosen file, so the ranges are typed only
  // after it.
  ASSERT_TRUE(run.WaitForView(ViewWithText("12"))) << "the page count is not shown\n" << run.Log();

  const std::optional<ShownView> custom = run.WaitForView(ViewWithText("Custom"));
  ASSERT_TRUE(custom) << run.Log();
  // The field is found by its place: its top lies less than 80 below the top of "Custom". With the
  // label at y 300, a field between 300 and 380 matches.
  const ViewMatch field = [&](const ShownView& v) {
    return v.type == "EditableTextWidget" && v.y > custom->y && v.y < custom->y + 80 && v.window >= 0;
  };
  // Two ranges give two files: pages 1 to 5 become twelve-1-5.pdf with 5 pages, and page 8 becomes
  // twelve-8.pdf with 1 page.
  ASSERT_NO_FATAL_FAILURE(TypeInto(run, field, "1-5, 8", false));
  testing::SaveWindowPng(dpy, *window, HOME_SPLIT_SCREENSHOT_PATH);
  ASSERT_NO_FATAL_FAILURE(Start(run, *header, "Split"));
  ASSERT_NO_FATAL_FAILURE(SaveIntoFolder(run, "Successfully Split 2 Files!", "Save", folder));

  ASSERT_TRUE(Eventually([&] { return fs::exists(folder / "twelve-1-5.pdf") && fs::exists(folder / "twelve-8.pdf"); }))
      << run.Log();
  std::vector<std::string> names;
  // Counting every entry of the folder also catches a file written beside the two expected ones.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(MutoolPages(folder / "twelve-1-5.pdf"), std::optional(5));
  EXPECT_EQ(MutoolPages(folder / "twelve-8.pdf"), std::optional(1));
  EXPECT_EQ(MutoolPages(input), std::optional(12));
  ASSERT_NO_FATAL_FAILURE(CloseAndWait(run, window->id));
  // Counted after the program has ended, so results it removes while closing are not held against
  // it.
  EXPECT_EQ(LeftResults(), 0u);
}

TEST_F(HomeToolsProgramTest, CompressIntoAFolderGivesASmallerFileThatMutoolDraws) {
  const fs::path input = home / "inputs" / "scan.pdf";
  fs::create_directories(input.parent_path());
  orvane::testing::writeImagePdf(input.string(), 2400);
  // Measured before the program starts, as the reference for both the smaller copy and the
  // unchanged input.
  const auto original = fs::file_size(input);
  const fs::path folder = home / "smaller";
  fs::create_directories(folder);

  ProgramRun run(VELLORA_PROGRAM, {}, environment, (home / "compress.log").string());
  std::optional<testing::ProgramWindow> window;
  std::optional<ShownView> header;
  ASSERT_NO_FATAL_FAILURE(StartInMode(run, "Compress", window, header));
  ASSERT_NO_FATAL_FAILURE(AddFile(run, *header, input));
  ASSERT_TRUE(run.WaitForView(ViewWithText(input.string()))) << run.Log();
  ASSERT_NO_FATAL_FAILURE(Start(run, *header, "Compress"));
  // Waited for here as well as in SaveIntoFolder, so that the screenshot shows the result dialog
  // before a button closes it.
  ASSERT_TRUE(run.WaitForView(ViewWithText("Successfully Compress 1 Files!"))) << run.Log();
  testing::SaveWindowPng(dpy, *window, HOME_COMPRESS_SCREENSHOT_PATH);
  ASSERT_NO_FATAL_FAILURE(SaveIntoFolder(run, "Successfully Compress 1 Files!", "Save As...", folder));

  const fs::path saved = folder / "scan.pdf";
  ASSERT_TRUE(Eventually([&] { return fs::exists(saved); })) << run.Log();
  EXPECT_LT(fs::file_size(saved), original);
  EXPECT_EQ(fs::file_size(input), original);  // the input stays as it was
  // Drawing page 1 makes MuPDF decode the page's content, which a smaller file size alone would
  // not prove intact.
  const auto [output, status] = Command("mutool draw -o " + Quoted(home / "drawn.png") + " " + Quoted(saved) + " 1");
  EXPECT_EQ(status, 0) << output;
  EXPECT_TRUE(fs::exists(home / "drawn.png") && fs::file_size(home / "drawn.png") > 0);
  ASSERT_NO_FATAL_FAILURE(CloseAndWait(run, window->id));
  EXPECT_EQ(LeftResults(), 0u);
}

TEST_F(HomeToolsProgramTest, ProtectSetsTheTypedPasswordOnTwoFilesSavedInPlace) {
  const fs::path inputs = home / "inputs";
  fs::create_directories(inputs);
  const std::vector<fs::path> files{inputs / "one.pdf", inputs / "two.pdf"};
  for (const fs::path& file : files) orvane::testing::writePdf(file.string(), orvane::testing::letterPages(2));
  // The spaces and the capital make the typing use more than plain letter keys, and mutool gets
  // the password as one argument only because it is quoted.
  const std::string password = "Kept 4 words";

  ProgramRun run(VELLORA_PROGRAM, {}, environment, (home / "protect.log").string());
  std::optional<testing::ProgramWindow> window;
  std::optional<ShownView> header;
  ASSERT_NO_FATAL_FAILURE(StartInMode(run, "Protect", window, header));
  for (const fs::path& file : files) {
    ASSERT_NO_FATAL_FAILURE(AddFile(run, *header, file));
    // Each file must appear in the list before the next chooser is opened.
    ASSERT_TRUE(run.WaitForView(ViewWithText(file.string()))) << run.Log();
  }
  // Key presses go to the window that holds the X input focus, so the program's window gets it
  // before the typing.
  FocusWindow(window->id);
  // The two fields of the password box, one above the other, below the list.
  const double listBottom = header->y + 120;
  std::vector<ShownView> fields;
  ASSERT_TRUE(Eventually([&] {
    // Without this, fields found by earlier tries would add up, and one field seen twice would
    // pass for two.
    fields.clear();
    for (const ShownView& v : testing::ShownViews(*run.Views())) {
      if (v.type == "EditableTextWidget" && v.window >= 0 && v.y > listBottom) fields.push_back(v);
    }
    return fields.size() >= 2;
  })) << run.Log();
  // Both fields get the same password, so the order in which they were found does not matter.
  for (const ShownView& shown : {fields[0], fields[1]}) {
    // Matches by type and place, not by text, since the text changes with each key. A shift of
    // less than 4 is tolerated.
    const ViewMatch field = [shown](const ShownView& v) {
      return v.type == "EditableTextWidget" && std::abs(v.centerY() - shown.centerY()) < 4 && std::abs(v.x - shown.x) < 4;
    };
    ASSERT_NO_FATAL_FAILURE(TypeInto(run, field, password, true));
  }
  ASSERT_TRUE(run.WaitForView(ViewWithText("( passwords match )"))) << run.Log();
  testing::SaveWindowPng(dpy, *window, HOME_PROTECT_SCREENSHOT_PATH);
  ASSERT_NO_FATAL_FAILURE(Start(run, *header, "Encrypt"));
  ASSERT_TRUE(run.WaitForView(ViewWithText("Successfully Encrypt 2 Files!"))) << run.Log();
  // No folder is chosen here: the results replace the two input files.
  ASSERT_TRUE(run.ClickView(dpy, ViewWithText("Save"))) << run.Log();
  ASSERT_TRUE(run.WaitForNoView(ViewWithText("Successfully Encrypt 2 Files!"))) << run.Log();

  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    ASSERT_TRUE(Eventually([&] { return !MutoolPages(file).has_value(); })) << "still readable without a password";
    // Opening with the password and finding both pages rules out that the file was unreadable
    // above because it was damaged.
    EXPECT_EQ(MutoolPages(file, password), std::optional(2));
  }
  EXPECT_EQ(run.Log().find(password), std::string::npos) << "the password reached the log";
  ASSERT_NO_FATAL_FAILURE(CloseAndWait(run, window->id));
  EXPECT_EQ(LeftResults(), 0u);
}

}  // namespace
}  // namespace gui
