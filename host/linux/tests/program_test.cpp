// The program itself on a private X server: it starts with a private settings folder, opens a
// window in which the module starts, shows the module's frame, ends when the window is closed,
// and opens the window at its last size on the next start.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <sys/xattr.h>

#include <nlohmann/json.hpp>

#include "host/linux/tests/support/program_fixture.h"
#include "host/linux/tests/support/program_run.h"
#include "host/linux/tests/support/program_window.h"
#include "pdf_factory.h"
#include "toolkit/tests/engine/support/xvfb_server.h"

// Last: X11's macros would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace gui {
namespace {

namespace fs = std::filesystem;
using testing::HostLabel;
using testing::Eventually;
using testing::PressKeys;
using testing::ProgramRun;
using testing::ShownView;
using testing::ViewOfType;
using testing::ViewWithText;

using Geometry = testing::ProgramWindow;
using testing::SaveWindowPng;

// The share of the window's pixels that show neither the light grey the host paints before the
// module draws nor the black of a window not painted yet.
double ShareNotPlaceholder(Display* dpy, const Geometry& window) {
  XImage* shot = XGetImage(dpy, window.id, 0, 0, window.width, window.height, AllPlanes, ZPixmap);
  if (shot == nullptr) return 0;
  std::size_t differing = 0, total = 0;
  for (unsigned y = 0; y < window.height; y += 4) {
    for (unsigned x = 0; x < window.width; x += 4) {
      ++total;
      const unsigned long pixel = XGetPixel(shot, static_cast<int>(x), static_cast<int>(y)) & 0xffffffu;
      if (pixel != 0xe6e6e6u && pixel != 0) ++differing;
    }
  }
  XDestroyImage(shot);
  return total == 0 ? 0 : static_cast<double>(differing) / static_cast<double>(total);
}

// The viewable top-level windows: the program's windows and its open popups.
std::vector<Geometry> ViewableWindows(Display* dpy) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  std::vector<Geometry> viewable;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return viewable;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable) {
      viewable.push_back({children[i], a.x, a.y, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height)});
    }
  }
  if (children != nullptr) XFree(children);
  return viewable;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// A viewable top-level window that is not one of `before` (an open popup).
std::optional<Geometry> NewWindow(Display* dpy, const std::vector<Geometry>& before) {
  for (const Geometry& window : ViewableWindows(dpy)) {
    const bool known = std::any_of(before.begin(), before.end(), [&](const Geometry& b) { return b.id == window.id; });
    if (!known) return window;
  }
  return std::nullopt;
}

void Click(Display* dpy, const Geometry& window, int x, int y) { testing::ClickAt(dpy, window.x + x, window.y + y); }

// Gives the keyboard to the window's content, as a click into it does (after a menu, the menu bar
// keeps GTK's focus).
void FocusContent(Display* dpy, const Geometry& window) {
  XSetInputFocus(dpy, window.id, RevertToParent, CurrentTime);
  Click(dpy, window, static_cast<int>(window.width) / 2, static_cast<int>(window.height) / 2);
}

using testing::RequestClose;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

nlohmann::json Settings(const fs::path& config) {
  std::ifstream in(config / "vellora" / "settings.json");
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str(), nullptr, false);
}

// The window's pixels, row by row, to tell whether two moments show the same.
std::vector<std::uint32_t> Pixels(Display* dpy, const Geometry& window) {
  std::vector<std::uint32_t> pixels;
  XImage* shot = XGetImage(dpy, window.id, 0, 0, window.width, window.height, AllPlanes, ZPixmap);
  if (shot == nullptr) return pixels;
  pixels.reserve(static_cast<std::size_t>(window.width) * window.height);
  for (unsigned y = 0; y < window.height; ++y) {
    for (unsigned x = 0; x < window.width; ++x)
      pixels.push_back(static_cast<std::uint32_t>(XGetPixel(shot, static_cast<int>(x), static_cast<int>(y))) & 0xffffffu);
  }
  XDestroyImage(shot);
  return pixels;
}

double ShareDiffering(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
  return static_cast<double>(differing) / static_cast<double>(a.size());
}

// How many pixels are clearly red: the square on every test page, the error line and the
// failure icon.
std::size_t RedPixels(const std::vector<std::uint32_t>& pixels) {
  return static_cast<std::size_t>(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) {
    const unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    return r > 140 && g < 90 && b < 90;
  }));
}

// Waits until the window shows the same for two seconds: the engine's frames have arrived (on a
// busy machine they may come a second apart).
std::vector<std::uint32_t> SettledPixels(Display* dpy, const Geometry& window) {
  std::vector<std::uint32_t> last = Pixels(dpy, window);
  int unchanged = 0;
  for (int i = 0; i < 60 && unchanged < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    std::vector<std::uint32_t> now = Pixels(dpy, window);
    unchanged = now == last ? unchanged + 1 : 0;
    last = std::move(now);
  }
  return last;
}

class ProgramTest : public testing::ProgramFixture {
protected:
  ProgramTest() : ProgramFixture("program") {}
  void SetUp() override {
    ProgramFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
  }

  // Waits until the program has loaded its document and its window shows the first page's red
  // square, then gives the window the keyboard.
  void ShowsTheDocument(ProgramRun& run, std::optional<Geometry>& window) {
    ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
    ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
    ASSERT_TRUE(Eventually([&] { return RedPixels(Pixels(dpy, *window)) > 5000; })) << run.Log();
    XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
    XFlush(dpy);
  }

  // Ctrl+Alt+G opens the go-to-page dialog with its field holding the page in view, selected;
  // `page` and Return go there and close it. `shown` runs while the dialog shows.
  void GoToPage(ProgramRun& run, const std::string& page, const std::function<void()>& shown) {
    PressKeys(dpy, {XK_Control_L, XK_Alt_L, XK_g});
    const std::optional<ShownView> dialog = run.WaitForView(ViewOfType("GotoPageDialog"));
    ASSERT_TRUE(dialog) << "the go-to-page dialog did not open\n" << run.Log();
    ASSERT_TRUE(run.WaitForTextInput()) << run.Log();
    if (shown) shown();
    const testing::ViewMatch field = testing::ViewInside(*dialog, ViewOfType("EditableTextWidget"));
    ASSERT_TRUE(run.EraseAndConfirm(dpy, field, 1)) << run.Log();
    ASSERT_TRUE(run.TypeAndConfirm(dpy, field, page)) << run.Log();
    PressKeys(dpy, {XK_Return});
    ASSERT_TRUE(run.WaitForNoView(ViewOfType("GotoPageDialog"))) << "the dialog did not close\n" << run.Log();
  }
};

// Closes the program's window as the user would and waits for the program to end.
void CloseAndExpectTheEnd(Display* dpy, ProgramRun& run, ::Window window) {
  RequestClose(dpy, window);
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end with its window\n" << run.Log();
  EXPECT_EQ(*status, 0) << run.Log();
}

TEST_F(ProgramTest, TheModuleShowsItsFrameClosingEndsTheProgramAndTheNextStartRestoresTheSize) {
  {
    ProgramRun run(VELLORA_PROGRAM, {SAMPLE_PDF}, environment, (home / "first.log").string());
    ASSERT_TRUE(run.WaitForLog("[WindowImpl] module started in window 0")) << run.Log();
    std::optional<Geometry> window;
    ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
    EXPECT_GE(window->width, 800u);
    EXPECT_GE(window->height, 600u);
    EXPECT_TRUE(Eventually([&] { return ShareNotPlaceholder(dpy, *window) > 0.5; }))
        << "the window does not show the module's frame\n"
        << run.Log();
    SaveWindowPng(dpy, *window, SCREENSHOT_PATH);

    // The user makes the window smaller, then closes it: the module is asked and agrees.
    XResizeWindow(dpy, window->id, 900, 700);
    XFlush(dpy);
    ASSERT_TRUE(Eventually([&] {
      window = testing::FindProgramWindow(dpy, run.pid());
      return window && window->width == 900 && window->height == 700;
    })) << run.Log();
    CloseAndExpectTheEnd(dpy, run, window->id);
  }
  const nlohmann::json settings = Settings(home / "config");
  ASSERT_TRUE(settings.is_object()) << "no settings were written";
  ASSERT_TRUE(settings.contains("lastWindows")) << settings.dump();
  EXPECT_EQ(settings["lastWindows"][0]["rect"][2], 900) << settings.dump();
  EXPECT_EQ(settings["lastWindows"][0]["rect"][3], 700) << settings.dump();

  {
    ProgramRun run(VELLORA_PROGRAM, {}, environment, (home / "second.log").string());
    ASSERT_TRUE(run.WaitForLog("[WindowImpl] module started in window 0")) << run.Log();
    std::optional<Geometry> window;
    ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
    EXPECT_EQ(window->width, 900u);
    EXPECT_EQ(window->height, 700u);
    CloseAndExpectTheEnd(dpy, run, window->id);
  }
}

// The window's tabs as the settings keep them after the window closed.
nlohmann::json SavedTabs(const fs::path& config) {
  const nlohmann::json settings = Settings(config);
  if (!settings.is_object() || !settings.contains("lastWindows")) return nullptr;
  return settings["lastWindows"][0]["vesk"]["tabs"];
}

TEST_F(ProgramTest, AFileFromTheCommandLineIsASelectedDocumentTabAndTheTabsComeBackAtTheNextStart) {
  const auto expectOneSelectedDocument = [](const nlohmann::json& tabs) {
    ASSERT_TRUE(tabs.is_array()) << tabs.dump();
    ASSERT_EQ(tabs.size(), 1u) << tabs.dump();
    EXPECT_EQ(tabs[0]["type"], "workspace") << tabs.dump();
    EXPECT_EQ(tabs[0]["selected"], true) << tabs.dump();
    EXPECT_EQ(fs::path(tabs[0]["url"].get<std::string>()).filename(), "sample.pdf") << tabs.dump();
  };
  {
    ProgramRun run(VELLORA_PROGRAM, {SAMPLE_PDF}, environment, (home / "open.log").string());
    ASSERT_TRUE(run.WaitForLog("[WindowImpl] module started in window 0")) << run.Log();
    std::optional<Geometry> window;
    ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
    ASSERT_TRUE(Eventually([&] { return ShareNotPlaceholder(dpy, *window) > 0.5; })) << run.Log();
    // The page arrives from the engine after the document loaded.
    ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
    SettledPixels(dpy, *window);
    SaveWindowPng(dpy, *window, TABS_SCREENSHOT_PATH);
    CloseAndExpectTheEnd(dpy, run, window->id);
  }
  expectOneSelectedDocument(SavedTabs(home / "config"));
  {
    // The document tab comes back; a new tab shows the Home view with the file among the recent ones.
    ProgramRun run(VELLORA_PROGRAM, {}, environment, (home / "restore.log").string());
    ASSERT_TRUE(run.WaitForLog("[WindowImpl] module started in window 0")) << run.Log();
    std::optional<Geometry> window;
    ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
    ASSERT_TRUE(Eventually([&] { return ShareNotPlaceholder(dpy, *window) > 0.5; })) << run.Log();
    ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
    const std::optional<nlohmann::json> before = run.Views();
    ASSERT_TRUE(before) << "the program shows the test nothing\n" << run.Log();
    for (const ShownView& view : testing::ShownViews(*before)) EXPECT_NE(view.text, "RECENTS") << "a Home view before Ctrl+T";
    FocusContent(dpy, *window);
    PressKeys(dpy, {XK_Control_L, XK_t});
    ASSERT_TRUE(run.WaitForView(ViewWithText("RECENTS"))) << "no Home view in the new tab\n" << run.Log();
    EXPECT_TRUE(run.WaitForView(ViewWithText("sample"))) << "the file is not among the recent ones\n" << run.Log();
    SettledPixels(dpy, *window);
    SaveWindowPng(dpy, *window, HOME_SCREENSHOT_PATH);
    CloseAndExpectTheEnd(dpy, run, window->id);
  }
  const nlohmann::json tabs = SavedTabs(home / "config");
  ASSERT_TRUE(tabs.is_array() && tabs.size() == 2) << tabs.dump();
  EXPECT_EQ(tabs[0]["type"], "workspace") << tabs.dump();
  EXPECT_EQ(tabs[0]["selected"], false) << tabs.dump();
  EXPECT_EQ(tabs[1], (nlohmann::json{{"type", "home"}, {"mode", "default"}, {"selected", true}})) << tabs.dump();
}

TEST_F(ProgramTest, TheMenuBarAndTheKeysReachTheModule) {
  ProgramRun run(VELLORA_PROGRAM, {}, environment, (home / "menus.log").string());
  ASSERT_TRUE(run.WaitForLog("[menu] menu bar with 8 menus of the module")) << run.Log();
  std::optional<Geometry> window;
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  ASSERT_TRUE(Eventually([&] { return ShareNotPlaceholder(dpy, *window) > 0.5; })) << run.Log();
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  XFlush(dpy);

  // The menu bar's Edit title opens its menu, whose Cut the module receives.
  ASSERT_TRUE(run.ClickView(dpy, HostLabel("Edit"))) << "no Edit menu in the menu bar\n" << run.Log();
  ASSERT_TRUE(run.ClickView(dpy, HostLabel("Cut"))) << "no Cut in the Edit menu\n" << run.Log();
  EXPECT_TRUE(run.WaitForLog("CutIntent --> CopySelectionTextIntent")) << run.Log();
  ASSERT_TRUE(run.WaitForNoView(HostLabel("Cut"))) << "the Edit menu stays open\n" << run.Log();

  // Ctrl+C is no key of the window's content here: it goes to the Edit menu, whose Copy sends the
  // intent back to the module.
  FocusContent(dpy, *window);
  PressKeys(dpy, {XK_Control_L, XK_c});
  EXPECT_TRUE(run.WaitForLog("CopyIntent --> CopySelectionTextIntent")) << run.Log();

  // The window's own commands, from the Window menu and from their keys.
  const auto choose = [&](const std::string& entry) {
    ASSERT_TRUE(run.ClickView(dpy, HostLabel("Window"))) << run.Log();
    ASSERT_TRUE(run.ClickView(dpy, HostLabel(entry))) << "no " << entry << " in the Window menu\n" << run.Log();
    ASSERT_TRUE(run.WaitForNoView(HostLabel(entry))) << run.Log();
  };
  choose("Minimize");
  EXPECT_TRUE(run.WaitForLog("[menu] host:minimize")) << run.Log();
  choose("Toggle Full Screen");
  EXPECT_TRUE(run.WaitForLog("[menu] host:full-screen")) << run.Log();
  FocusContent(dpy, *window);
  PressKeys(dpy, {XK_Control_L, XK_m});
  EXPECT_TRUE(Eventually([&] { return Occurrences(run.Log(), "[menu] host:minimize") == 2; }))
      << run.Log();
  PressKeys(dpy, {XK_Control_L, XK_Shift_L, XK_n});
  EXPECT_TRUE(run.WaitForLog("[WindowImpl] module started in window 1")) << run.Log();

  // Ctrl+Q quits through the module's close protocol of every window.
  PressKeys(dpy, {XK_Control_L, XK_q});
  EXPECT_TRUE(run.WaitForLog("[menu] host:quit")) << run.Log();
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "Ctrl+Q did not end the program\n" << run.Log();
  EXPECT_EQ(*status, 0) << run.Log();
}

TEST_F(ProgramTest, AWindowWhoseModuleCannotStartStillClosesAndEndsTheProgram) {
  environment["VELLORA_MODULE"] = (home / "no-module.so").string();
  ProgramRun run(VELLORA_PROGRAM, {}, environment, (home / "no-module.log").string());
  ASSERT_TRUE(run.WaitForLog("[WindowImpl] the module did not start")) << run.Log();
  std::optional<Geometry> window;
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  CloseAndExpectTheEnd(dpy, run, window->id);
}

// `cmake --install` to a prefix of the test's own: the program finds its module and assets beside
// itself, and the desktop learns that it opens PDF files.
TEST_F(ProgramTest, TheInstalledProgramFindsItsModuleBesideItselfAndTheDesktopKnowsItOpensPdfFiles) {
  const fs::path prefix = home / "prefix with space";
  const fs::path log = home / "install.log";
  const std::string install = std::string("'") + CMAKE_PROGRAM + "' --install '" + BUILD_DIR + "' --prefix '" +
                              prefix.string() + "' > '" + log.string() + "' 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << ReadText(log);
  const fs::path desktop = prefix / "share/applications/app.vellora.Vellora.desktop";
  const fs::path metainfo = prefix / "share/metainfo/app.vellora.Vellora.metainfo.xml";
  for (const fs::path& file : {prefix / "bin/vellora", prefix / "lib/vellora/libApp.so",
                               prefix / "share/vellora/assets/icons/icon-map.json", desktop, metainfo,
                               prefix / "share/icons/hicolor/scalable/apps/app.vellora.Vellora.svg"}) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  const std::string entry = ReadText(desktop);
  EXPECT_NE(entry.find("\nMimeType=application/pdf;\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nExec=vellora %F\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=app.vellora.Vellora\n"), std::string::npos) << entry;
  EXPECT_EQ(std::system(("desktop-file-validate '" + desktop.string() + "' >> '" + log.string() + "' 2>&1").c_str()), 0)
      << ReadText(log);
  EXPECT_EQ(std::system(("appstreamcli validate --no-net '" + metainfo.string() + "' >> '" + log.string() + "' 2>&1").c_str()), 0)
      << ReadText(log);

  // The build's own module is still there, so only the mapped file tells which one was found.
  ProgramRun run((prefix / "bin/vellora").string(), {SAMPLE_PDF}, environment, (home / "installed.log").string());
  ASSERT_TRUE(run.WaitForLog("[WindowImpl] module started in window 0")) << run.Log();
  const std::string maps = ReadText("/proc/" + std::to_string(run.pid()) + "/maps");
  EXPECT_NE(maps.find((prefix / "lib/vellora/libApp.so").string()), std::string::npos);
  std::optional<Geometry> window;
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  CloseAndExpectTheEnd(dpy, run, window->id);
}


std::optional<nlohmann::json> ViewportAttribute(const fs::path& file) {
  char value[4096];
  const ssize_t length = getxattr(file.c_str(), "user.vellora.mac.viewport", value, sizeof value);
  if (length <= 0) return std::nullopt;
  return nlohmann::json::parse(std::string(value, static_cast<std::size_t>(length)), nullptr, false);
}

// A document tab on a real file: its pages show, the keys move and zoom them, and the file keeps
// where the view was, so that opening it again shows the same.
TEST_F(ProgramTest, ADocumentTabShowsItsPagesFollowsTheKeysAndReopensWhereItWas) {
  const fs::path pdf = home / "six pages.pdf";
  orvane::testing::writePdf(pdf.string(), orvane::testing::letterPages(6));
  std::vector<std::uint32_t> lastSeen;
  {
    ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "pages.log").string());
    ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
    std::optional<Geometry> window;
    ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
    ASSERT_TRUE(Eventually([&] { return RedPixels(Pixels(dpy, *window)) > 5000; }))
        << "the first page's square does not show\n" << run.Log();
    const std::vector<std::uint32_t> first = SettledPixels(dpy, *window);

    // Page Down scrolls the document view; Ctrl+= zooms it in by a tenth.
    XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
    XFlush(dpy);
    PressKeys(dpy, {XK_Next});
    ASSERT_TRUE(Eventually([&] { return ShareDiffering(first, Pixels(dpy, *window)) > 0.01; }))
        << "Page Down did not move the view\n" << run.Log();
    const std::vector<std::uint32_t> scrolled = SettledPixels(dpy, *window);
    PressKeys(dpy, {XK_Control_L, XK_equal});
    ASSERT_TRUE(Eventually([&] { return ShareDiffering(scrolled, Pixels(dpy, *window)) > 0.01; }))
        << "Ctrl+= did not zoom\n" << run.Log();
    lastSeen = SettledPixels(dpy, *window);
    CloseAndExpectTheEnd(dpy, run, window->id);
  }
  const std::optional<nlohmann::json> stored = ViewportAttribute(pdf);
  ASSERT_TRUE(stored && stored->is_object()) << "the file kept no viewport";
  EXPECT_NEAR((*stored)["zoom"].get<double>(), 1.1, 1e-9) << stored->dump();
  EXPECT_GT((*stored)["position"][1].get<double>(), 0) << stored->dump();
  const nlohmann::json tabs = SavedTabs(home / "config");
  ASSERT_TRUE(tabs.is_array() && tabs.size() == 1) << tabs.dump();
  EXPECT_EQ(tabs[0]["viewport"], *stored) << tabs.dump();

  // Without the saved tab, the file's attribute alone brings the view back.
  nlohmann::json settings = Settings(home / "config");
  settings["lastWindows"][0]["vesk"]["tabs"] = nlohmann::json::array();
  std::ofstream(home / "config" / "vellora" / "settings.json") << settings.dump();
  {
    ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "reopen.log").string());
    ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
    std::optional<Geometry> window;
    ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
    EXPECT_TRUE(Eventually([&] { return ShareDiffering(lastSeen, Pixels(dpy, *window)) < 0.01; }))
        << "the reopened document shows another place";
    CloseAndExpectTheEnd(dpy, run, window->id);
  }
}

// A file with a password asks for it in the tab, says when it was wrong and opens with the right
// one; a file that is no PDF shows the failure view.
TEST_F(ProgramTest, ADocumentTabAsksForThePasswordAndAFileThatCannotOpenShowsWhy) {
  const fs::path locked = home / "locked.pdf";
  orvane::testing::writePdf(locked.string(), orvane::testing::letterPages(2), "open sesame");
  {
    ProgramRun run(VELLORA_PROGRAM, {locked.string()}, environment, (home / "password.log").string());
    ASSERT_TRUE(run.WaitForLog("[WindowImpl] module started in window 0")) << run.Log();
    std::optional<Geometry> window;
    ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
    XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
    XFlush(dpy);
    const std::optional<ShownView> frame = run.WaitForView(ViewOfType("PasswordTextField"));
    ASSERT_TRUE(frame) << "no password field\n" << run.Log();
    const testing::ViewMatch field = testing::ViewInside(*frame, ViewOfType("EditableTextWidget"));
    ASSERT_TRUE(run.WaitForTextInput(0, true)) << "the password field does not take the keyboard\n" << run.Log();
    EXPECT_EQ(RedPixels(Pixels(dpy, *window)), 0u) << "the password view shows an error before any attempt";
    SaveWindowPng(dpy, *window, PASSWORD_SCREENSHOT_PATH);

    // A wrong password brings the error line in the error colour.
    std::string shown;
    ASSERT_TRUE(run.TypeAndConfirm(dpy, field, "guess", testing::kProgramDeadline, &shown))
        << "a typed key did not reach the field, which shows \"" << shown << "\"\n" << run.Log();
    PressKeys(dpy, {XK_Return});
    ASSERT_TRUE(Eventually([&] { return RedPixels(Pixels(dpy, *window)) > 50; }))
        << "no \"Invalid Password\" after a wrong password\n" << run.Log();
    EXPECT_EQ(run.Log().find("_onLoadSuccess()"), std::string::npos) << "the document opened with a wrong password";

    // The field is greyed out for a moment after each submission; it takes the keyboard back.
    ASSERT_TRUE(run.WaitForTextInput(0, true)) << "the password field does not take the keyboard back\n" << run.Log();
    ASSERT_TRUE(run.EraseAndConfirm(dpy, field, 5)) << "Backspace did not empty the field\n" << run.Log();
    // Editing the refused text hides the error line.
    ASSERT_TRUE(Eventually([&] { return RedPixels(Pixels(dpy, *window)) == 0; })) << run.Log();
    ASSERT_TRUE(run.TypeAndConfirm(dpy, field, "open sesame", testing::kProgramDeadline, &shown))
        << "a typed key did not reach the field, which shows \"" << shown << "\"\n" << run.Log();
    PressKeys(dpy, {XK_Return});
    ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
    EXPECT_TRUE(Eventually([&] { return RedPixels(Pixels(dpy, *window)) > 5000; })) << run.Log();
    EXPECT_EQ(run.Log().find("open sesame"), std::string::npos) << "the password reached the log";
    CloseAndExpectTheEnd(dpy, run, window->id);
  }

  const fs::path damaged = home / "damaged.pdf";
  std::ofstream(damaged) << "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> end\nthis is no PDF\n";
  environment["XDG_CONFIG_HOME"] = (home / "config-damaged").string();
  {
    ProgramRun run(VELLORA_PROGRAM, {damaged.string()}, environment, (home / "damaged.log").string());
    ASSERT_TRUE(run.WaitForLog("[editor] 打开失败")) << run.Log();
    std::optional<Geometry> window;
    ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
    // The failure view's icon is drawn in the error colour: some red, far less than a page's square.
    ASSERT_TRUE(Eventually([&] { return RedPixels(Pixels(dpy, *window)) > 200; })) << run.Log();
    const std::vector<std::uint32_t> failed = SettledPixels(dpy, *window);
    EXPECT_LT(RedPixels(failed), 5000u);
    SaveWindowPng(dpy, *window, FAILURE_SCREENSHOT_PATH);
    CloseAndExpectTheEnd(dpy, run, window->id);
  }
}

// How many rows from `from` on, one after another, are mostly of `colors`: the height of a band of
// the window's chrome that starts there.
int BandRows(const std::vector<std::uint32_t>& pixels, const Geometry& window, int from,
             std::initializer_list<std::uint32_t> colors) {
  int rows = 0;
  for (int y = from; y < static_cast<int>(window.height); ++y) {
    std::size_t matching = 0;
    for (unsigned x = 0; x < window.width; ++x) {
      const std::uint32_t pixel = pixels[static_cast<std::size_t>(y) * window.width + x];
      matching += std::find(colors.begin(), colors.end(), pixel) != colors.end();
    }
    if (matching * 10 < window.width * 6) break;
    ++rows;
  }
  return rows;
}

// The first row, from the top, that is mostly of `color`; -1 when none is.
int FirstBandRow(const std::vector<std::uint32_t>& pixels, const Geometry& window, std::uint32_t color) {
  for (int y = 0; y < static_cast<int>(window.height) / 2; ++y) {
    if (BandRows(pixels, window, y, {color}) > 0) return y;
  }
  return -1;
}

double ShareDifferingIn(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, const Geometry& window,
                        int left, int top, int right, int bottom) {
  if (a.size() != b.size() || a.empty()) return 1;
  std::size_t differing = 0, total = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, static_cast<int>(window.height)); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, static_cast<int>(window.width)); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * window.width + static_cast<std::size_t>(x);
      differing += a[i] != b[i];
      ++total;
    }
  }
  return total == 0 ? 0 : static_cast<double>(differing) / static_cast<double>(total);
}

// The row where the title bar (in `titlebar`) starts, after checking that it is about 52 rows high and
// that the tab bar follows its divider (the tabs in `tabbar`, the selected one in `titlebar`); -1
// when the window shows no title bar.
int TitleAndTabBarTop(const std::vector<std::uint32_t>& shown, const Geometry& window, std::uint32_t titlebar,
                      std::uint32_t tabbar) {
  const int top = FirstBandRow(shown, window, titlebar);
  if (top < 0) return top;
  EXPECT_GE(BandRows(shown, window, top, {titlebar}), 40);
  EXPECT_GE(BandRows(shown, window, top + 53, {tabbar, titlebar}), 20);
  return top;
}

// How many pixels of the window buttons' corner of the title bar (its right end) are lighter or
// darker than `level` in every channel: the buttons' icons.
std::size_t WindowButtonPixels(const std::vector<std::uint32_t>& pixels, const Geometry& window, int top, bool lighter,
                               unsigned level) {
  std::size_t count = 0;
  for (int y = top; y < top + 52; ++y) {
    for (int x = static_cast<int>(window.width) - 115; x < static_cast<int>(window.width) - 4; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * window.width + static_cast<std::size_t>(x)];
      const unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      count += lighter ? (r >= level && g >= level && b >= level) : (r <= level && g <= level && b <= level);
    }
  }
  return count;
}

// The window's own title bar in both themes: a band of the title bar's colour 52 high under the
// menu bar, then the tab bar with one tab per open file, and the view options menu opened from
// its button.
TEST_F(ProgramTest, TheTitleBarShowsItsButtonsTwoDocumentsShowAsTabsAndTheViewOptionsOpen) {
  constexpr std::uint32_t kLightTitlebar = 0xf5f5f5, kLightTabbar = 0xe5e5e5;
  constexpr std::uint32_t kDarkTitlebar = 0x212121, kDarkTabbar = 0x303030;
  const fs::path first = home / "first.pdf";
  const fs::path second = home / "second.pdf";
  orvane::testing::writePdf(first.string(), orvane::testing::letterPages(2));
  orvane::testing::writePdf(second.string(), orvane::testing::letterPages(3));
  {
    ProgramRun run(VELLORA_PROGRAM, {first.string(), second.string()}, environment, (home / "titlebar.log").string());
    ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
    std::optional<Geometry> window;
    ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
    ASSERT_TRUE(Eventually([&] { return RedPixels(Pixels(dpy, *window)) > 5000; })) << run.Log();
    const std::vector<std::uint32_t> shown = SettledPixels(dpy, *window);
    SaveWindowPng(dpy, *window, TITLEBAR_LIGHT_SCREENSHOT_PATH);
    const int top = TitleAndTabBarTop(shown, *window, kLightTitlebar, kLightTabbar);
    ASSERT_GE(top, 0) << "no title bar in the window";

    // The view options button sits in the title bar, after the room for the window buttons, the
    // sidebar toggle and a gap; its menu opens under it.
    const std::optional<ShownView> viewOptions = run.WaitForView(ViewOfType("ViewOptionsButton"));
    ASSERT_TRUE(viewOptions) << run.Log();
    EXPECT_GT(viewOptions->x - window->x, 4 + 72 + 32 + 12 - 1);
    EXPECT_LT(viewOptions->centerX() - window->x, static_cast<double>(window->width) / 4);
    EXPECT_NEAR(viewOptions->centerY() - window->y, top + 26, 2);
    testing::ClickAt(dpy, viewOptions->centerX(), viewOptions->centerY());
    const std::optional<ShownView> firstItem = run.WaitForView(ViewOfType("MyPopupMenuItem"));
    ASSERT_TRUE(firstItem) << "the view options menu did not open\n" << run.Log();
    EXPECT_GT(firstItem->y, viewOptions->y + viewOptions->height - 1);
    EXPECT_TRUE(Eventually([&] {
      return ShareDifferingIn(shown, Pixels(dpy, *window), *window, 0, top + 60, 500, top + 500) > 0.2;
    })) << "the view options menu does not show\n" << run.Log();
    SettledPixels(dpy, *window);
    SaveWindowPng(dpy, *window, VIEW_OPTIONS_SCREENSHOT_PATH);
    // A click beside the menu dismisses it.
    Click(dpy, *window, static_cast<int>(window->width) - 60, static_cast<int>(window->height) - 60);
    ASSERT_TRUE(run.WaitForNoView(ViewOfType("MyPopupMenuItem"))) << "the view options menu did not close\n" << run.Log();
    EXPECT_TRUE(Eventually([&] {
      return ShareDifferingIn(shown, Pixels(dpy, *window), *window, 0, top + 60, 500, top + 500) < 0.01;
    })) << "the view options menu still shows\n" << run.Log();
    EXPECT_GE(WindowButtonPixels(shown, *window, top, false, 0x60), 10u) << "no dark window buttons";

    // A secondary click on the title bar's free space (beside the view options button) opens the
    // window menu: without a window manager, the host's own, whose Minimize minimizes the window.
    const std::vector<Geometry> before = ViewableWindows(dpy);
    testing::ClickAt(dpy, viewOptions->x + viewOptions->width + 60, viewOptions->centerY(), 3);
    ASSERT_TRUE(run.WaitForLog("[window] the host's window menu")) << run.Log();
    ASSERT_TRUE(run.WaitForView(HostLabel("Minimize"))) << "no window menu\n" << run.Log();
    if (const std::optional<Geometry> menu = NewWindow(dpy, before)) {
      SettledPixels(dpy, *menu);
      SaveWindowPng(dpy, *menu, WINDOW_MENU_SCREENSHOT_PATH);
    }
    ASSERT_TRUE(run.ClickView(dpy, HostLabel("Minimize"))) << run.Log();
    EXPECT_TRUE(run.WaitForLog("[menu] host:minimize")) << run.Log();
    CloseAndExpectTheEnd(dpy, run, window->id);
  }
  const nlohmann::json tabs = SavedTabs(home / "config");
  ASSERT_TRUE(tabs.is_array()) << tabs.dump();
  std::vector<std::string> files;
  for (const auto& tab : tabs) {
    if (tab["type"] == "workspace") files.push_back(fs::path(tab["url"].get<std::string>()).filename().string());
  }
  EXPECT_EQ(files, (std::vector<std::string>{"first.pdf", "second.pdf"})) << tabs.dump();

  // The same window in the dark theme.
  nlohmann::json settings = Settings(home / "config");
  settings["prefs"]["themeMode"] = "dark";
  std::ofstream(home / "config" / "vellora" / "settings.json") << settings.dump();
  {
    ProgramRun run(VELLORA_PROGRAM, {}, environment, (home / "titlebar-dark.log").string());
    ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
    std::optional<Geometry> window;
    ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
    ASSERT_TRUE(Eventually([&] { return RedPixels(Pixels(dpy, *window)) > 5000; })) << run.Log();
    const std::vector<std::uint32_t> shown = SettledPixels(dpy, *window);
    SaveWindowPng(dpy, *window, TITLEBAR_DARK_SCREENSHOT_PATH);
    const int top = TitleAndTabBarTop(shown, *window, kDarkTitlebar, kDarkTabbar);
    ASSERT_GE(top, 0) << "no dark title bar in the window";
    // GTK's buttons follow the window's theme, not the desktop's light one.
    EXPECT_GE(WindowButtonPixels(shown, *window, top, true, 0xc0), 10u) << "no light window buttons on the dark title bar";
    CloseAndExpectTheEnd(dpy, run, window->id);
  }
}

// The go-to-page command opens its dialog over the document; "15" and Return show page 15.
TEST_F(ProgramTest, TheGoToPageCommandOpensItsDialogAndANumberShowsThatPage) {
  const fs::path pdf = home / "twenty pages.pdf";
  orvane::testing::writePdf(pdf.string(), orvane::testing::letterPages(20));
  {
    ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "goto.log").string());
    std::optional<Geometry> window;
    ASSERT_NO_FATAL_FAILURE(ShowsTheDocument(run, window));

    ASSERT_NO_FATAL_FAILURE(GoToPage(run, "15", [&] { SaveWindowPng(dpy, *window, GOTO_PAGE_SCREENSHOT_PATH); }));
    ASSERT_TRUE(Eventually([&] { return RedPixels(Pixels(dpy, *window)) > 5000; })) << "page 15's square does not show";
    SaveWindowPng(dpy, *window, GOTO_PAGE_DONE_SCREENSHOT_PATH);
    CloseAndExpectTheEnd(dpy, run, window->id);
  }
  const nlohmann::json tabs = SavedTabs(home / "config");
  ASSERT_TRUE(tabs.is_array() && tabs.size() == 1) << tabs.dump();
  // Every page looks alike: the place the tab keeps tells which one shows.
  EXPECT_EQ(tabs[0]["viewport"]["mostVisiblePage"], 14) << tabs.dump();
}

// Edit Pages shows the page organizer; Escape and the same command each lead back to the document
// on the page it showed.
TEST_F(ProgramTest, EditPagesLeadsBackToTheDocumentByEscapeAndByTheSameCommand) {
  const fs::path pdf = home / "twenty pages.pdf";
  orvane::testing::writePdf(pdf.string(), orvane::testing::letterPages(20));
  {
    ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "organizer.log").string());
    std::optional<Geometry> window;
    ASSERT_NO_FATAL_FAILURE(ShowsTheDocument(run, window));

    // Away from the first page, so that coming back to it would show.
    ASSERT_NO_FATAL_FAILURE(GoToPage(run, "12", nullptr));

    const auto editPages = [&] {
      ASSERT_TRUE(run.ClickView(dpy, HostLabel("Edit PDF"))) << run.Log();
      ASSERT_TRUE(run.ClickView(dpy, HostLabel("Edit Pages..."))) << "no Edit Pages in the Edit PDF menu\n" << run.Log();
      ASSERT_TRUE(run.WaitForNoView(HostLabel("Edit Pages..."))) << run.Log();
    };
    editPages();
    ASSERT_TRUE(run.WaitForView(ViewOfType("PageOrganizer"))) << "Edit Pages did not show the organizer\n" << run.Log();
    FocusContent(dpy, *window);
    PressKeys(dpy, {XK_Escape});
    ASSERT_TRUE(run.WaitForNoView(ViewOfType("PageOrganizer"))) << "Escape did not leave the organizer\n" << run.Log();

    editPages();
    ASSERT_TRUE(run.WaitForView(ViewOfType("PageOrganizer"))) << run.Log();
    editPages();
    ASSERT_TRUE(run.WaitForNoView(ViewOfType("PageOrganizer"))) << "Edit Pages did not leave the organizer\n" << run.Log();
    ASSERT_TRUE(Eventually([&] { return RedPixels(Pixels(dpy, *window)) > 5000; })) << "the document does not show";
    CloseAndExpectTheEnd(dpy, run, window->id);
  }
  const nlohmann::json tabs = SavedTabs(home / "config");
  ASSERT_TRUE(tabs.is_array() && tabs.size() == 1) << tabs.dump();
  EXPECT_EQ(tabs[0]["viewport"]["mostVisiblePage"], 11) << tabs.dump();
}


// The box (window pixels) of the first red block from the top at least 20 pixels wide and high:
// the red square of the first page in view, not a red mark of the window's own.
std::optional<orvane::testing::Box> FirstRedBox(const std::vector<std::uint32_t>& pixels, unsigned width) {
  const auto red = [](std::uint32_t p) { return ((p >> 16) & 0xff) > 140 && ((p >> 8) & 0xff) < 90 && (p & 0xff) < 90; };
  const std::size_t rows = width == 0 ? 0 : pixels.size() / width;
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      if (!red(pixels[y * width + x])) continue;
      std::size_t right = x, bottom = y;
      while (right + 1 < width && red(pixels[y * width + right + 1])) ++right;
      while (bottom + 1 < rows && red(pixels[(bottom + 1) * width + x + 1])) ++bottom;
      if (right - x >= 20 && bottom - y >= 20) {
        return orvane::testing::Box{static_cast<float>(x), static_cast<float>(y), right + 1.0f, bottom + 1.0f};
      }
      x = right;
    }
  }
  return std::nullopt;
}

// The window's pixels as a page MuPDF drew, to count its colours alike.
orvane::testing::ReadPage AsPage(const std::vector<std::uint32_t>& pixels, const Geometry& window) {
  orvane::testing::ReadPage page;
  page.width = static_cast<int>(window.width);
  page.height = static_cast<int>(window.height);
  page.rgb.reserve(pixels.size() * 3);
  for (std::uint32_t p : pixels) {
    for (int shift : {16, 8, 0}) page.rgb.push_back(static_cast<unsigned char>((p >> shift) & 0xff));
  }
  return page;
}

// A line selected by dragging across it and Highlight picked from the right-click menu: the window
// shows the highlight's yellow over the line, and after Ctrl+S MuPDF draws it in the saved file.
TEST_F(ProgramTest, HighlightFromTheTextMenuMarksTheSelectedLineAndIsSaved) {
  using orvane::testing::kSquareLeft;
  using orvane::testing::kSquareSize;
  using orvane::testing::kSquareTop;
  using orvane::testing::kTextBaseline;
  using orvane::testing::kTextLeft;
  using orvane::testing::kTextSize;
  const fs::path pdf = home / "marked.pdf";
  orvane::testing::writePdf(pdf.string(), orvane::testing::letterPages(2));
  using orvane::testing::Box;
  // The word "Hello" in points from the page's corner.
  const Box word{static_cast<float>(kTextLeft), static_cast<float>(kTextBaseline - kTextSize * 0.7),
                 static_cast<float>(kTextLeft + 54), static_cast<float>(kTextBaseline)};
  constexpr std::uint32_t kYellow = 0xFDD835;
  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "highlight.log").string());
  std::optional<Geometry> window;
  ASSERT_NO_FATAL_FAILURE(ShowsTheDocument(run, window));
  // Where the page is: its square shows its place and scale.
  std::optional<Box> square;
  ASSERT_TRUE(Eventually([&] { return (square = FirstRedBox(SettledPixels(dpy, *window), window->width)).has_value(); }));
  const double scale = (square->x1 - square->x0) / kSquareSize;
  ASSERT_GT(scale, 0.2) << "the square is " << square->x1 - square->x0 << " pixels wide";
  const auto inWindow = [&](const Box& points) {
    const auto x = [&](double v) { return static_cast<float>(square->x0 + (v - kSquareLeft) * scale); };
    const auto y = [&](double v) { return static_cast<float>(square->y0 + (v - kSquareTop) * scale); };
    return Box{x(points.x0), y(points.y0), x(points.x1), y(points.y1)};
  };
  const Box shownWord = inWindow(word);
  const double area = (shownWord.x1 - shownWord.x0) * (shownWord.y1 - shownWord.y0);
  ASSERT_EQ(AsPage(Pixels(dpy, *window), *window).pixelsNear(shownWord, kYellow), 0);

  const double middle = (shownWord.y0 + shownWord.y1) / 2;
  testing::DragLikeAHand(dpy, window->x + shownWord.x0 - 20 * scale, window->y + middle, window->x + shownWord.x1 + 40 * scale,
             window->y + middle);
  testing::ClickAt(dpy, window->x + (shownWord.x0 + shownWord.x1) / 2, window->y + middle, 3);
  ASSERT_TRUE(run.ClickView(dpy, HostLabel("Highlight"))) << "no Highlight in the text menu\n" << run.Log();
  const bool shown = Eventually([&] { return AsPage(Pixels(dpy, *window), *window).pixelsNear(shownWord, kYellow) > area * 0.3; });
  SaveWindowPng(dpy, *window, HIGHLIGHT_SCREENSHOT_PATH);
  ASSERT_TRUE(shown) << "the window shows no highlight over the word\n" << run.Log();

  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  PressKeys(dpy, {XK_Control_L, XK_s});
  // The saved file: MuPDF draws the yellow over the word (a pixel a point), none above it.
  const Box above{word.x0, word.y0 - 30, word.x1, word.y0 - 10};
  orvane::testing::ReadPage saved;
  const bool drawn = Eventually([&] {
    saved = orvane::testing::mutoolDraw(pdf.string(), 0);
    return saved.pixelsNear(word, kYellow) > (word.x1 - word.x0) * (word.y1 - word.y0) * 0.3;
  });
  ASSERT_TRUE(drawn) << "MuPDF draws no highlight in the saved file\n" << run.Log();
  EXPECT_EQ(saved.pixelsNear(above, kYellow), 0);
  CloseAndExpectTheEnd(dpy, run, window->id);
}

// `mutool` with these arguments (quoted by the caller), its output dropped: its exit status.
int Mutool(const std::string& arguments) {
  const int status = std::system(("mutool " + arguments + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The views `match` finds now, in tree order.
std::vector<ShownView> ViewsNow(ProgramRun& run, const testing::ViewMatch& match) {
  std::vector<ShownView> found;
  if (const std::optional<nlohmann::json> answer = run.Views()) {
    for (const ShownView& view : testing::ShownViews(*answer))
      if (match(view)) found.push_back(view);
  }
  return found;
}

// A view of that type at the same place as `view`: one of several fields alike.
testing::ViewMatch SameView(const ShownView& view) {
  return [view](const ShownView& other) {
    return other.type == view.type && other.window == view.window && std::abs(other.x - view.x) < 1 &&
           std::abs(other.y - view.y) < 1;
  };
}

void ChooseFromFileMenu(Display* dpy, ProgramRun& run, const std::string& entry) {
  ASSERT_TRUE(run.ClickView(dpy, HostLabel("File"))) << run.Log();
  ASSERT_TRUE(run.ClickView(dpy, HostLabel(entry))) << "no " << entry << " in the File menu\n" << run.Log();
  ASSERT_TRUE(run.WaitForNoView(HostLabel(entry))) << run.Log();
}

// A word typed in the title bar's search field lists its hits beside the document; the arrow
// keys step from hit to hit, the next one on the same page included.
TEST_F(ProgramTest, AWordTypedInTheSearchFieldListsItsHitsAndTheArrowSelectsTheNext) {
  const fs::path pdf = home / "search.pdf";
  std::vector<orvane::testing::PageSpec> pages = orvane::testing::letterPages(4);
  pages[0].text = "needle and needle";
  pages[1].text = "nothing";
  pages[2].text = "one needle";
  pages[3].text = "last needle";
  orvane::testing::writePdf(pdf.string(), pages);
  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "search.log").string());
  std::optional<Geometry> window;
  ASSERT_NO_FATAL_FAILURE(ShowsTheDocument(run, window));

  PressKeys(dpy, {XK_Control_L, XK_f});
  ASSERT_TRUE(run.WaitForTextInput()) << "Ctrl+F did not give the search field the keyboard\n" << run.Log();
  const std::optional<ShownView> search = run.WaitForView(ViewOfType("MySearchTextField"));
  ASSERT_TRUE(search) << "no search field in the title bar\n" << run.Log();
  // The field widens while it has the keyboard: found by its row, not by its box.
  const testing::ViewMatch field = [search](const ShownView& view) {
    return view.type == "EditableTextWidget" && view.window == search->window && view.centerY() > search->y &&
           view.centerY() < search->y + search->height;
  };
  ASSERT_TRUE(run.TypeAndConfirm(dpy, field, "needle")) << run.Log();
  PressKeys(dpy, {XK_Return});

  // Four hits on three pages, each page's header above its hits.
  const std::optional<ShownView> pad = run.WaitForView(ViewOfType("Findpad"));
  ASSERT_TRUE(pad) << "no find pad after Return\n" << run.Log();
  ASSERT_TRUE(run.WaitForView(ViewWithText("PAGE 3"))) << run.Log();
  EXPECT_TRUE(run.WaitForView(ViewWithText("PAGE 1"))) << run.Log();
  EXPECT_TRUE(run.WaitForView(ViewWithText("PAGE 4"))) << run.Log();
  EXPECT_TRUE(ViewsNow(run, ViewWithText("PAGE 2")).empty()) << "a page without the word is listed";
  const std::optional<ShownView> first = run.WaitForView(ViewWithText("1 / 4"));
  ASSERT_TRUE(first) << "the pad does not count four hits\n" << run.Log();
  SaveWindowPng(dpy, *window, SEARCH_SCREENSHOT_PATH);

  // The arrows step from a selected hit: the first one, chosen in the pad, then the keyboard back
  // in the query field.
  const testing::ViewMatch hitRow = testing::ViewInside(*pad, [](const ShownView& view) {
    return view.text.find("needle") != std::string::npos && view.text.find("PAGE") == std::string::npos;
  });
  ASSERT_TRUE(run.WaitForView(hitRow)) << run.Log();
  std::vector<ShownView> rows = ViewsNow(run, hitRow);
  ASSERT_FALSE(rows.empty()) << run.Log();
  std::sort(rows.begin(), rows.end(), [](const ShownView& a, const ShownView& b) { return a.y < b.y; });
  testing::ClickAt(dpy, rows.front().centerX(), rows.front().centerY());
  PressKeys(dpy, {XK_Control_L, XK_f});
  ASSERT_TRUE(run.WaitForTextInput()) << run.Log();
  PressKeys(dpy, {XK_Down});
  EXPECT_TRUE(run.WaitForView(ViewWithText("2 / 4"))) << "Down did not select the second hit\n" << run.Log();
  PressKeys(dpy, {XK_Down});
  EXPECT_TRUE(run.WaitForView(ViewWithText("3 / 4"))) << "Down did not select the hit on the third page\n" << run.Log();
  SaveWindowPng(dpy, *window, SEARCH_NEXT_SCREENSHOT_PATH);
  CloseAndExpectTheEnd(dpy, run, window->id);
}

// Protect... sets a password: the tab reopens the saved file, another reader needs the password,
// and the next start asks for it.
TEST_F(ProgramTest, APasswordSetAndSavedIsNeededToOpenTheFileAgain) {
  const fs::path pdf = home / "protect me.pdf";
  orvane::testing::writePdf(pdf.string(), orvane::testing::letterPages(2));
  ASSERT_EQ(Mutool("info " + Quoted(pdf)), 0) << "mutool cannot read the test file";
  const std::string password = "s3cret pw";
  {
    ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "protect.log").string());
    std::optional<Geometry> window;
    ASSERT_NO_FATAL_FAILURE(ShowsTheDocument(run, window));
    ASSERT_NO_FATAL_FAILURE(ChooseFromFileMenu(dpy, run, "Protect..."));
    const std::optional<ShownView> dialog = run.WaitForView(ViewOfType("ChangePasswordDialog"));
    ASSERT_TRUE(dialog) << "Protect... did not open the password dialog\n" << run.Log();
    ASSERT_TRUE(run.WaitForView(ViewWithText("Set Password"))) << run.Log();
    const testing::ViewMatch inDialog = testing::ViewInside(*dialog, ViewOfType("EditableTextWidget"));
    ASSERT_TRUE(Eventually([&] { return ViewsNow(run, inDialog).size() == 2; })) << "not two password fields\n" << run.Log();
    const std::vector<ShownView> fields = ViewsNow(run, inDialog);
    for (const ShownView& field : fields) {
      testing::ClickAt(dpy, field.centerX(), field.centerY());
      ASSERT_TRUE(run.WaitForTextInput(0, true)) << "the password field does not take the keyboard\n" << run.Log();
      std::string shown;
      ASSERT_TRUE(run.TypeAndConfirm(dpy, SameView(field), password, testing::kProgramDeadline, &shown))
          << "a typed key did not reach the field, which shows \"" << shown << "\"\n" << run.Log();
    }
    SaveWindowPng(dpy, *window, PROTECT_SCREENSHOT_PATH);
    ASSERT_TRUE(run.ClickView(dpy, testing::ViewInside(*dialog, ViewWithText("OK")))) << run.Log();
    ASSERT_TRUE(run.WaitForNoView(ViewOfType("ChangePasswordDialog"))) << "the dialog did not close\n" << run.Log();
    // The tab reopens the saved file with the new password, without asking.
    ASSERT_TRUE(Eventually([&] { return Occurrences(run.Log(), "_onLoadSuccess()") >= 2; }))
        << "the tab did not reload the document\n" << run.Log();
    ASSERT_TRUE(Eventually([&] { return RedPixels(Pixels(dpy, *window)) > 5000; })) << run.Log();
    EXPECT_TRUE(ViewsNow(run, ViewOfType("PasswordTextField")).empty()) << "the reloaded tab asks for the password";
    EXPECT_EQ(run.Log().find(password), std::string::npos) << "the password reached the log";
    CloseAndExpectTheEnd(dpy, run, window->id);
  }
  EXPECT_NE(Mutool("info " + Quoted(pdf)), 0) << "mutool reads the file without the password";
  EXPECT_EQ(Mutool("info -p '" + password + "' " + Quoted(pdf)), 0) << "mutool cannot read the file with the password";
  EXPECT_EQ(Mutool("draw -q -o /dev/null -p '" + password + "' " + Quoted(pdf)), 0);

  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "protected.log").string());
  ASSERT_TRUE(run.WaitForView(ViewOfType("PasswordTextField"))) << "the next start does not ask for the password\n"
                                                                << run.Log();
  std::optional<Geometry> window;
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  CloseAndExpectTheEnd(dpy, run, window->id);
}

// Reduce File Size... compresses the saved file; Save As puts the smaller copy beside it, which
// another reader draws, and the document stays as it was.
TEST_F(ProgramTest, ACompressedCopySavedWithSaveAsIsSmallerAndReadable) {
  const fs::path pdf = home / "photo.pdf";
  orvane::testing::writeImagePdf(pdf.string(), 1600);
  const auto before = fs::file_size(pdf);
  const fs::path copy = home / "small.pdf";
  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "compress.log").string());
  ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
  std::optional<Geometry> window;
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  XFlush(dpy);

  ASSERT_NO_FATAL_FAILURE(ChooseFromFileMenu(dpy, run, "Reduce File Size..."));
  const std::optional<ShownView> dialog = run.WaitForView(ViewOfType("CompressDialog"));
  ASSERT_TRUE(dialog) << "Reduce File Size... did not open the compress dialog\n" << run.Log();
  // The first run, at medium quality, starts on its own; its result shows the saving.
  const testing::ViewMatch summary = [](const ShownView& view) {
    return view.text.rfind("( reduced ", 0) == 0 && view.text.find('*') == std::string::npos;
  };
  ASSERT_TRUE(run.WaitForView(summary)) << "no compressed size\n" << run.Log();
  SaveWindowPng(dpy, *window, COMPRESS_SCREENSHOT_PATH);

  const std::vector<Geometry> before_panel = ViewableWindows(dpy);
  ASSERT_TRUE(run.ClickView(dpy, testing::ViewInside(*dialog, ViewWithText("SAVE AS...")))) << run.Log();
  std::optional<Geometry> panel;
  ASSERT_TRUE(Eventually([&] { return (panel = NewWindow(dpy, before_panel)).has_value(); })) << "no save panel\n"
                                                                                             << run.Log();
  // The panel opens in the document's folder proposing its name, which the copy's name replaces.
  ASSERT_TRUE(run.WaitForView(HostLabel("Cancel"))) << run.Log();
  XSetInputFocus(dpy, panel->id, RevertToParent, CurrentTime);
  PressKeys(dpy, {XK_Control_L, XK_a});
  for (char c : copy.filename().string()) testing::TypeCharacter(dpy, c);
  PressKeys(dpy, {XK_Return});
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("CompressDialog"))) << "the dialog did not close\n" << run.Log();
  ASSERT_TRUE(Eventually([&] { return fs::exists(copy); })) << "no compressed copy at " << copy << "\n" << run.Log();
  EXPECT_LT(fs::file_size(copy), before);
  EXPECT_EQ(fs::file_size(pdf), before) << "Save As changed the document";
  EXPECT_EQ(Mutool("draw -q -o /dev/null " + Quoted(copy)), 0) << "mutool cannot draw the compressed copy";
  CloseAndExpectTheEnd(dpy, run, window->id);
}


// A PNG's pixels as Cairo reads them (0xAARRGGBB); empty when unreadable.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

Picture ReadPng(const fs::path& path) {
  Picture picture;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < picture.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      picture.pixels.insert(picture.pixels.end(), row, row + picture.width);
    }
  }
  cairo_surface_destroy(surface);
  return picture;
}

// The share of pixels whose channels differ by more than `tolerance` (anti-aliasing differs a
// little between two drawings of the same page).
double ShareOfDifferentPixels(const Picture& a, const Picture& b, int tolerance) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int ca = static_cast<int>((a.pixels[i] >> shift) & 0xff), cb = static_cast<int>((b.pixels[i] >> shift) & 0xff);
      if (std::abs(ca - cb) > tolerance) {
        ++differing;
        break;
      }
    }
  }
  return static_cast<double>(differing) / static_cast<double>(a.pixels.size());
}

std::string CommandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    pclose(pipe);
  }
  return output;
}

// Export as Images from the File menu writes PNGs of pages "1-2" at 300 dpi into a folder typed in
// the host's folder chooser, which look as MuPDF draws those pages; a title typed in Properties is
// in the file once it is saved.
TEST_F(ProgramTest, ExportAsImagesWritesMuPdfsPixelsAndPropertiesChangeTheSavedTitle) {
  const fs::path pdf = home / "report.pdf";
  const fs::path images = home / "images";
  fs::create_directories(images);
  orvane::testing::writePdf(pdf.string(), orvane::testing::letterPages(3));
  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "export.log").string());
  std::optional<Geometry> window;
  ASSERT_NO_FATAL_FAILURE(ShowsTheDocument(run, window));

  // PNG at 300 dpi for the pages "1-2".
  ASSERT_NO_FATAL_FAILURE(ChooseFromFileMenu(dpy, run, "Export as Images..."));
  const std::optional<ShownView> dialog = run.WaitForView(ViewOfType("ExportImagesDialog"));
  ASSERT_TRUE(dialog) << "the export dialog did not open\n" << run.Log();
  ASSERT_TRUE(run.ClickView(dpy, testing::ViewInside(*dialog, testing::ViewWithText("PNG")))) << run.Log();
  ASSERT_TRUE(run.ClickView(dpy, testing::ViewInside(*dialog, testing::ViewWithText("300 dpi")))) << run.Log();
  const testing::ViewMatch range = testing::ViewInside(*dialog, ViewOfType("EditableTextWidget"));
  ASSERT_TRUE(run.ClickView(dpy, range)) << run.Log();
  ASSERT_TRUE(run.WaitForTextInput()) << run.Log();
  ASSERT_TRUE(run.TypeAndConfirm(dpy, range, "1-2")) << run.Log();
  testing::SaveWindowPng(dpy, *window, EXPORT_IMAGES_SCREENSHOT_PATH);
  ASSERT_TRUE(run.ClickView(dpy, testing::ViewInside(*dialog, testing::ViewWithText("EXPORT...")))) << run.Log();

  // The host's folder chooser: the folder's path typed into its location field, then Open.
  ASSERT_TRUE(run.WaitForView(HostLabel("Open"))) << "no folder chooser\n" << run.Log();
  PressKeys(dpy, {XK_Control_L, XK_l});
  for (char c : images.string() + "/") testing::TypeCharacter(dpy, c);
  ASSERT_TRUE(run.ClickView(dpy, HostLabel("Open"))) << run.Log();
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("ExportImagesDialog"))) << "the export did not end\n" << run.Log();
  ASSERT_TRUE(Eventually([&] { return fs::exists(images / "report-1.png") && fs::exists(images / "report-2.png"); }))
      << run.Log();

  // Two files of exactly 300 dpi that look as MuPDF draws the pages.
  const fs::path reference = home / "reference";
  fs::create_directories(reference);
  CommandOutput("mutool draw -r 300 -o " + Quoted(reference / "page-%d.png") + " " + Quoted(pdf) + " 1-2 2>&1");
  for (int page : {1, 2}) {
    SCOPED_TRACE(page);
    const Picture exported = ReadPng(images / ("report-" + std::to_string(page) + ".png"));
    const Picture drawn = ReadPng(reference / ("page-" + std::to_string(page) + ".png"));
    ASSERT_EQ(exported.width, 2550);
    ASSERT_EQ(exported.height, 3300);
    ASSERT_EQ(drawn.width, 2550) << "mutool drew nothing";
    EXPECT_LT(ShareOfDifferentPixels(exported, drawn, 48), 0.002);
  }
  EXPECT_FALSE(fs::exists(images / "report-3.png"));

  // A new title in Properties, kept when the document is saved.
  ASSERT_NO_FATAL_FAILURE(ChooseFromFileMenu(dpy, run, "Properties..."));
  const std::optional<ShownView> properties = run.WaitForView(ViewOfType("DocumentPropertiesDialog"));
  ASSERT_TRUE(properties) << "the properties dialog did not open\n" << run.Log();
  // The seventh field, below the six read-only rows, is the title's.
  std::optional<ShownView> title;
  ASSERT_TRUE(Eventually([&] {
    const std::optional<nlohmann::json> answer = run.Views();
    if (!answer) return false;
    std::vector<ShownView> fields;
    for (const ShownView& view : testing::ShownViews(*answer)) {
      if (testing::ViewInside(*properties, ViewOfType("EditableTextWidget"))(view)) fields.push_back(view);
    }
    std::sort(fields.begin(), fields.end(), [](const ShownView& a, const ShownView& b) { return a.y < b.y; });
    if (fields.size() < 10) return false;
    title = fields[6];
    return true;
  })) << run.Log();
  const testing::ViewMatch titleField = [at = *title](const ShownView& view) {
    return view.type == "EditableTextWidget" && std::abs(view.y - at.y) < 2 && std::abs(view.x - at.x) < 2;
  };
  testing::ClickAt(dpy, title->centerX(), title->centerY());
  ASSERT_TRUE(run.WaitForTextInput()) << run.Log();
  ASSERT_TRUE(run.TypeAndConfirm(dpy, titleField, "Quarterly Report")) << run.Log();
  testing::SaveWindowPng(dpy, *window, PROPERTIES_SCREENSHOT_PATH);
  PressKeys(dpy, {XK_Escape});
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("DocumentPropertiesDialog"))) << run.Log();
  ASSERT_NO_FATAL_FAILURE(ChooseFromFileMenu(dpy, run, "Save"));
  EXPECT_TRUE(Eventually([&] {
    return CommandOutput("mutool info " + Quoted(pdf) + " 2>&1").find("Quarterly Report") != std::string::npos;
  })) << CommandOutput("mutool info " + Quoted(pdf) + " 2>&1") << run.Log();
  CloseAndExpectTheEnd(dpy, run, window->id);
}

}  // namespace
}  // namespace gui
