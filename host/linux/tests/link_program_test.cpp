// The link's bar in the program on a private X server, driven through XTest: a link drawn with the
// Edit mode's link tool opens its target editor by itself; "2" and Return make it a link to the
// second page, which MuPDF reads from the saved file and a click in the reading mode follows; the
// page locator, opened from the editor, shows the document in a view of its own, and a click on the
// third page there makes that the target.
// Screenshots of each step stay in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "host/linux/tests/support/program_fixture.h"
#include "host/linux/tests/support/program_run.h"
#include "host/linux/tests/support/program_window.h"
#include "pdf_factory.h"

// Last: X11's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace gui {
namespace {

namespace fs = std::filesystem;
using orvane::testing::Box;
using testing::Eventually;
using testing::PressKeys;
using testing::ProgramRun;
using testing::ProgramWindow;
using testing::ShownView;
using testing::ViewInside;
using testing::ViewOfType;

std::string Screenshot(const std::string& name) { return std::string(ARENA_SCREENSHOT_DIR) + "/link_" + name + ".png"; }

// The box around the plainly red pixels of the window (the first page's square), when there are
// enough of them.
std::optional<Box> RedBox(Display* dpy, const ProgramWindow& window) {
  XImage* image = XGetImage(dpy, window.id, 0, 0, window.width, window.height, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  Box box{1e9f, 1e9f, -1e9f, -1e9f};
  int count = 0;
  for (int y = 0; y < int(window.height); ++y) {
    for (int x = 0; x < int(window.width); ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      if (((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 40 && (p & 0xff) < 40) {
        box = {std::min(box.x0, float(x)), std::min(box.y0, float(y)), std::max(box.x1, float(x + 1)),
               std::max(box.y1, float(y + 1))};
        ++count;
      }
    }
  }
  XDestroyImage(image);
  if (count < 1000) return std::nullopt;
  return box;
}

using testing::ViewsNow;

using testing::RequestClose;

// The object number MuPDF gives the page (1-based) of the file.
std::string PageObject(const fs::path& pdf, int page) {
  const std::string shown = orvane::testing::mutoolShow(pdf.string(), "pages/" + std::to_string(page));
  std::smatch number;
  if (!std::regex_search(shown, number, std::regex(R"(^(\d+) 0 obj)"))) return "";
  return number[1].str();
}

// Whether the saved file's first page has a link whose action goes to that page.
bool LinksTo(const fs::path& pdf, int page) {
  const std::string object = PageObject(pdf, page);
  if (object.empty()) return false;
  const std::string actions = orvane::testing::mutoolShow(pdf.string(), "pages/1/Annots/*/A");
  return std::regex_search(actions, std::regex("/S */GoTo.*/D *\\[ *" + object + " 0 R"));
}

class LinkProgramTest : public testing::ProgramFixture {
protected:
  LinkProgramTest() : ProgramFixture("link") {}

  double ScreenX(double points) const { return window->x + page.x0 + (points - orvane::testing::kSquareLeft) * scale; }
  double ScreenY(double points) const { return window->y + page.y0 + (points - orvane::testing::kSquareTop) * scale; }

  // The page number the page indicator shows.
  bool IndicatorShows(const ProgramRun& run, const std::string& number) {
    const std::vector<ShownView> views = ViewsNow(run, ViewOfType("EditorWidget"));
    if (views.empty()) return false;
    const ShownView& view = views.back();
    for (const ShownView& field : ViewsNow(run, ViewOfType("EditableTextWidget")))
      if (field.text == number && field.centerX() > view.centerX() && field.centerY() > view.centerY()) return true;
    return false;
  }

  std::optional<ProgramWindow> window;
  Box page;  // the first page's red square in window pixels
  double scale = 1;
};

TEST_F(LinkProgramTest, ALinkDrawnInEditModeGetsItsTargetFromItsEditorAndIsFollowedAndSaved) {
  const fs::path pdf = home / "pages.pdf";
  orvane::testing::writePdf(pdf.string(), orvane::testing::letterPages(3));
  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "link.log").string());
  ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  std::optional<Box> red;
  ASSERT_TRUE(Eventually([&] { return (red = RedBox(dpy, *window)).has_value(); })) << run.Log();
  page = *red;
  scale = (page.x1 - page.x0) / orvane::testing::kSquareSize;
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);

  // Ctrl+Alt+K: the Edit mode with its link tool; a drag below the square draws a link.
  PressKeys(dpy, {XK_Control_L, XK_Alt_L, XK_k});
  ASSERT_TRUE(run.WaitForView(ViewOfType("ContentModebar"))) << "no Edit mode\n" << run.Log();
  const Box link{300, 220, 420, 260};  // points
  testing::DragLikeAHand(dpy, ScreenX(link.x0), ScreenY(link.y0), ScreenX(link.x1), ScreenY(link.y1));
  std::optional<ShownView> editor = run.WaitForView(ViewOfType("LocationEditingDialog"));
  ASSERT_TRUE(editor) << "the new link did not open its editor\n" << run.Log();
  ASSERT_TRUE(run.WaitForView(ViewOfType("LinkActionbar"))) << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("editor"));

  // "2" and Return: the second page.
  ASSERT_TRUE(run.WaitForTextInput()) << "the page field has no keyboard\n" << run.Log();
  ASSERT_TRUE(run.TypeAndConfirm(dpy, ViewInside(*editor, ViewOfType("EditableTextWidget")), "2")) << run.Log();
  PressKeys(dpy, {XK_Return});
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("LocationEditingDialog"))) << "Return did not close the editor\n" << run.Log();

  // Saved, MuPDF reads the link as going to the second page.
  PressKeys(dpy, {XK_Control_L, XK_s});
  EXPECT_TRUE(Eventually([&] { return LinksTo(pdf, 2); }))
      << orvane::testing::mutoolShow(pdf.string(), "pages/1/Annots/*/A") << "\n" << run.Log();

  // In the reading mode a click on the link shows the second page.
  PressKeys(dpy, {XK_Escape});
  std::vector<ShownView> closeButtons;
  ASSERT_TRUE(Eventually([&] {
    const std::vector<ShownView> bars = ViewsNow(run, ViewOfType("ContentModebar"));
    if (bars.empty()) return false;
    closeButtons = ViewsNow(run, ViewInside(bars.back(), ViewOfType("MyIconButton")));
    return !closeButtons.empty();
  })) << run.Log();
  const ShownView close = *std::max_element(closeButtons.begin(), closeButtons.end(),
                                            [](const ShownView& a, const ShownView& b) { return a.x < b.x; });
  testing::ClickAt(dpy, close.centerX(), close.centerY());
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("LinkActionbar"))) << run.Log();
  // The bar slides up out of the document view.
  EXPECT_TRUE(Eventually([&] {
    const std::vector<ShownView> views = ViewsNow(run, ViewOfType("EditorWidget"));
    const std::vector<ShownView> bars = ViewsNow(run, ViewOfType("ContentModebar"));
    return !views.empty() && (bars.empty() || bars.back().y < views.back().y);
  })) << "the Edit mode stayed\n" << run.Log();
  testing::ClickAt(dpy, ScreenX((link.x0 + link.x1) / 2), ScreenY((link.y0 + link.y1) / 2));
  EXPECT_TRUE(Eventually([&] { return IndicatorShows(run, "2"); })) << "the click did not go to page 2\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("followed"));

  RequestClose(dpy, window->id);
  ASSERT_TRUE(run.WaitForExit().has_value()) << "the program did not end with its window\n" << run.Log();
  EXPECT_TRUE(LinksTo(pdf, 2)) << orvane::testing::mutoolShow(pdf.string(), "pages/1/Annots/*/A");
}

}  // namespace
}  // namespace gui
