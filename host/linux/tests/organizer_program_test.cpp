// The page organizer of the real program on a private X server: a six-page PDF made with MuPDF is
// rearranged (the last page dragged to the front, one page turned, one removed, a blank page added
// and the pages of a second file appended through the GTK chooser), applied with Done and saved;
// MuPDF reads the saved file's pages in that order and turn. Cancel leaves without applying.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
using testing::ViewableWindows;

// The organizer's tiles on the screen, in reading order (rows from the top, left to right).
std::vector<ShownView> Tiles(ProgramRun& run) {
  std::vector<ShownView> tiles;
  const std::optional<nlohmann::json> answer = run.Views();
  if (!answer) return tiles;
  for (const ShownView& view : testing::ShownViews(*answer)) {
    if (view.type == "Thumbnail") tiles.push_back(view);
  }
  std::sort(tiles.begin(), tiles.end(), [](const ShownView& a, const ShownView& b) {
    if (std::abs(a.y - b.y) > a.height / 2) return a.y < b.y;
    return a.x < b.x;
  });
  return tiles;
}

class OrganizerProgramTest : public testing::ProgramFixture {
protected:
  OrganizerProgramTest() : ProgramFixture("organizer-program") {}

  void ChooseInPanel(ProgramRun& run, const std::vector<::Window>& before, const std::string& path) {
    const std::string failure = testing::ChooseInFileChooser(dpy, run, before, path, testing::ChooserPanel::open);
    ASSERT_TRUE(failure.empty()) << failure << "\n" << run.Log();
  }

  void EditPages(ProgramRun& run) {
    ASSERT_TRUE(run.ClickView(dpy, HostLabel("Edit PDF"))) << run.Log();
    ASSERT_TRUE(run.ClickView(dpy, HostLabel("Edit Pages..."))) << "no Edit Pages in the Edit PDF menu\n" << run.Log();
    ASSERT_TRUE(run.WaitForView(ViewOfType("PageOrganizer"))) << "Edit Pages did not show the organizer\n" << run.Log();
  }

  // Waits until the organizer shows `count` tiles.
  std::vector<ShownView> WaitForTiles(ProgramRun& run, std::size_t count) {
    std::vector<ShownView> tiles;
    Eventually([&] { return (tiles = Tiles(run)).size() == count; });
    return tiles;
  }

  void ClickTile(ProgramRun& run, std::size_t position, std::size_t count) {
    const std::vector<ShownView> tiles = WaitForTiles(run, count);
    ASSERT_EQ(tiles.size(), count) << run.Log();
    testing::ClickAt(dpy, tiles[position].centerX(), tiles[position].centerY());
  }

  void Press(ProgramRun& run, const std::string& label) {
    ASSERT_TRUE(run.ClickView(dpy, ViewWithText(label))) << "no " << label << " button\n" << run.Log();
  }
};

TEST_F(OrganizerProgramTest, PagesRearrangedTurnedRemovedAddedAndAppendedAreAppliedAndSaved) {
  const fs::path pdf = home / "six pages.pdf";
  std::vector<orvane::testing::PageSpec> pages = orvane::testing::letterPages(6);
  for (int i = 0; i < 6; ++i) pages[static_cast<std::size_t>(i)].text = "Page " + std::to_string(i + 1);
  orvane::testing::writePdf(pdf.string(), pages);
  const fs::path second = home / "second.pdf";
  std::vector<orvane::testing::PageSpec> more = orvane::testing::letterPages(2);
  more[0].text = "Second A";
  more[1].text = "Second B";
  orvane::testing::writePdf(second.string(), more);

  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "organizer.log").string());
  ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
  std::optional<testing::ProgramWindow> window;
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  XFlush(dpy);

  // Cancel leaves without applying anything.
  ASSERT_NO_FATAL_FAILURE(EditPages(run));
  ASSERT_EQ(WaitForTiles(run, 6).size(), 6u) << "the organizer does not show six tiles\n" << run.Log();
  ASSERT_NO_FATAL_FAILURE(ClickTile(run, 0, 6));
  Press(run, "Remove");
  ASSERT_EQ(WaitForTiles(run, 5).size(), 5u) << run.Log();
  Press(run, "Cancel");
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("PageOrganizer"))) << "Cancel did not leave the organizer\n" << run.Log();

  ASSERT_NO_FATAL_FAILURE(EditPages(run));
  std::vector<ShownView> tiles = WaitForTiles(run, 6);
  ASSERT_EQ(tiles.size(), 6u) << "Cancel applied the removal\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, ORGANIZER_OPEN_SCREENSHOT_PATH);

  // The last tile dragged in front of the first.
  testing::DragLikeAHand(dpy, tiles[5].centerX(), tiles[5].centerY(), tiles[0].x + 6, tiles[0].centerY(), 20);
  ASSERT_TRUE(run.WaitForLog("reordered by dragging")) << "the drag did not reorder\n" << run.Log();
  // The tiles are back on their places once the move has landed.
  ASSERT_TRUE(Eventually([&] {
    const std::vector<ShownView> now = Tiles(run);
    if (now.size() != tiles.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (std::abs(now[i].x - tiles[i].x) > 1 || std::abs(now[i].y - tiles[i].y) > 1) return false;
    }
    return true;
  })) << run.Log();
  // The third tile (the document's page 2) turned, the fifth (page 4) removed.
  ASSERT_NO_FATAL_FAILURE(ClickTile(run, 2, 6));
  Press(run, "Rotate");
  ASSERT_NO_FATAL_FAILURE(ClickTile(run, 4, 6));
  Press(run, "Remove");
  ASSERT_EQ(WaitForTiles(run, 5).size(), 5u) << run.Log();
  // Nothing selected now: the blank page goes to the end, the second file's pages after it.
  Press(run, "Add Page");
  ASSERT_EQ(WaitForTiles(run, 6).size(), 6u) << run.Log();
  const std::vector<::Window> before = ViewableWindows(dpy);
  Press(run, "Append File");
  ASSERT_NO_FATAL_FAILURE(ChooseInPanel(run, before, second.string()));
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  XFlush(dpy);
  ASSERT_EQ(WaitForTiles(run, 8).size(), 8u) << "the second file's pages were not appended\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, ORGANIZER_ARRANGED_SCREENSHOT_PATH);

  Press(run, "Done");
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("PageOrganizer"))) << "Done did not leave the organizer\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, ORGANIZER_DONE_SCREENSHOT_PATH);

  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  PressKeys(dpy, {XK_Control_L, XK_s});
  const std::vector<std::string> expected = {"Page 6", "Page 1", "Page 2", "Page 3", "Page 5", "", "Second A", "Second B"};
  ASSERT_TRUE(Eventually([&] { return orvane::testing::readBack(pdf.string()).texts.size() == expected.size(); }))
      << "the saved file does not have eight pages\n" << run.Log();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string text = orvane::testing::mutoolText(pdf.string(), static_cast<int>(i));
    if (expected[i].empty()) {
      EXPECT_EQ(text.find("Page"), std::string::npos) << "page " << i << " is not blank: " << text;
    } else {
      EXPECT_NE(text.find(expected[i]), std::string::npos) << "page " << i << ": " << text;
    }
    // Only "Page 2" lies on its side.
    const orvane::testing::ReadPage drawn = orvane::testing::mutoolDraw(pdf.string(), static_cast<int>(i));
    ASSERT_GT(drawn.width, 0) << "mutool cannot draw page " << i;
    EXPECT_EQ(drawn.width > drawn.height, i == 2) << "page " << i << " is " << drawn.width << " x " << drawn.height;
  }

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window->id;
  event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window->id, False, NoEventMask, &event);
  XFlush(dpy);
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the program did not end with its window\n" << run.Log();
}

}  // namespace
}  // namespace gui
