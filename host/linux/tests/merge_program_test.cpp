// The Combine page of the real program on a private X server: three PDF files made with MuPDF
// (one of them encrypted) are added through the GTK file chooser, the third is dragged to the top,
// the files are combined and the result is saved through the chooser under a typed name; MuPDF
// reads the saved file's pages in the order the list showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/linux/tests/support/program_fixture.h"
#include "host/linux/tests/support/program_run.h"
#include "host/linux/tests/support/program_window.h"
#include "pdf_factory.h"
#include "toolkit/tests/engine/support/xvfb_server.h"

// Last: X11's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace gui {
namespace {

namespace fs = std::filesystem;
using testing::Eventually;
using testing::HostLabel;
using testing::PressKeys;
using testing::ProgramRun;
using testing::ShownView;
using testing::ViewMatch;
using testing::ViewOfType;
using testing::ViewWithText;

void TypeText(Display* dpy, const std::string& text) {
  for (char c : text) testing::TypeCharacter(dpy, c);
}

// The viewable top-level windows of the screen.
std::vector<::Window> ViewableWindows(Display* dpy) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  std::vector<::Window> viewable;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return viewable;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable) viewable.push_back(children[i]);
  }
  if (children != nullptr) XFree(children);
  return viewable;
}

// A view that `match` finds in the probe's answer now, without waiting.
std::optional<ShownView> ShownNow(ProgramRun& run, const ViewMatch& match) {
  const std::optional<nlohmann::json> answer = run.Views();
  if (!answer) return std::nullopt;
  std::optional<ShownView> found;
  for (const ShownView& view : testing::ShownViews(*answer)) {
    if (match(view)) found = view;
  }
  return found;
}

// Closes the window as the user would and waits for the program to end.
void CloseAndWait(Display* dpy, ProgramRun& run, ::Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window, False, NoEventMask, &event);
  XFlush(dpy);
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end with its window\n" << run.Log();
  EXPECT_EQ(*status, 0) << run.Log();
}

// One page drawn by MuPDF.
std::vector<unsigned char> Drawn(const fs::path& path, const std::string& password, int index) {
  int width = 0, height = 0;
  return orvane::testing::renderPage(path.string(), password, index, 0.5, true, width, height);
}

class MergeProgramTest : public testing::ProgramFixture {
protected:
  MergeProgramTest() : ProgramFixture("merge-program") {}
  void SetUp() override {
    ProgramFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    // The module's temporary folder, where the test can see what the tool leaves.
    environment["XDG_RUNTIME_DIR"] = (home / "run").string();
  }

  // Waits for a GTK file chooser, gives it the keyboard and types `path` into its location field.
  void ChooseInPanel(ProgramRun& run, const std::vector<::Window>& before, const std::string& path, bool save) {
    std::optional<::Window> panel;
    ASSERT_TRUE(Eventually([&] {
      for (::Window w : ViewableWindows(dpy)) {
        if (std::find(before.begin(), before.end(), w) == before.end()) panel = w;
      }
      return panel.has_value();
    })) << "no file chooser opened\n" << run.Log();
    ASSERT_TRUE(run.WaitForView(HostLabel("Cancel"))) << "the chooser shows no Cancel\n" << run.Log();
    XSetInputFocus(dpy, *panel, RevertToParent, CurrentTime);
    XFlush(dpy);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (save) {
      // The name field has the keyboard: a whole path replaces what it holds.
      PressKeys(dpy, {XK_Control_L, XK_a});
    } else {
      PressKeys(dpy, {XK_Control_L, XK_l});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TypeText(dpy, path);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PressKeys(dpy, {XK_Return});
    ASSERT_TRUE(Eventually([&] {
      const auto now = ViewableWindows(dpy);
      return std::find(now.begin(), now.end(), *panel) == now.end();
    })) << "the file chooser stays open\n" << run.Log();
  }

  // The add button: the last round button on the row of the list's "Files" header.
  static ViewMatch AddButton(const ShownView& files) {
    return [files](const ShownView& v) {
      return v.type == "MyIconButton" && std::abs(v.centerY() - files.centerY()) < 16 && v.x > files.x;
    };
  }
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
  ASSERT_TRUE(run.WaitForLog("[WindowImpl] module started in window 0")) << run.Log();
  std::optional<testing::ProgramWindow> window;
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  XFlush(dpy);

  // The mode list's entry: the leftmost "Combine" (every mode's page is built, the hidden ones too).
  ASSERT_TRUE(run.WaitForView(ViewWithText("Combine"))) << run.Log();
  std::optional<ShownView> entry;
  for (const ShownView& v : testing::ShownViews(*run.Views())) {
    if (v.text == "Combine" && (!entry || v.x < entry->x)) entry = v;
  }
  ASSERT_TRUE(entry) << run.Log();
  testing::ClickAt(dpy, entry->centerX(), entry->centerY());
  const std::optional<ShownView> header = run.WaitForView(ViewWithText("Files"));
  ASSERT_TRUE(header) << "the Combine page shows no file list\n" << run.Log();
  ASSERT_TRUE(run.WaitForView(ViewWithText("Add Files"))) << run.Log();

  for (const auto& [name, text] : files) {
    const std::vector<::Window> before = ViewableWindows(dpy);
    ASSERT_TRUE(run.ClickView(dpy, AddButton(*header))) << "no add button\n" << run.Log();
    ChooseInPanel(run, before, (inputs / name).string(), false);
    if (name == "bravo.pdf") {
      const std::optional<ShownView> frame = run.WaitForView(ViewOfType("PasswordTextField"));
      ASSERT_TRUE(frame) << "no password prompt for the encrypted file\n" << run.Log();
      XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
      XFlush(dpy);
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

  const std::vector<::Window> before = ViewableWindows(dpy);
  ASSERT_TRUE(run.ClickView(dpy, ViewWithText("Save"))) << run.Log();
  ChooseInPanel(run, before, saved.string(), true);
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
  CloseAndWait(dpy, run, window->id);
  std::size_t left = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home / "run", ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().string().find("/results/") != std::string::npos && it->is_regular_file()) ++left;
  }
  EXPECT_EQ(left, 0u);
}

}  // namespace
}  // namespace gui
