// The Edit mode's floating bars in the program on a private X server, driven through XTest: the
// text bar makes a text block opened for editing bold and centred, as MuPDF then draws it from the
// saved file; a link drawn with the link tool opens its target editor by itself; "2" and Return make
// it a link to the second page, which MuPDF reads from the saved file; the page locator, opened from
// the editor, shows the document in a view of its own, and a click on the third page there makes
// that point the target, which MuPDF reads and a click in the reading mode follows.
// Screenshots of each step stay in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

// The box around the plainly red pixels of the window (a page's square), or of a part of it
// (window pixels), when there are enough of them.
std::optional<Box> RedBox(Display* dpy, const ProgramWindow& window, std::optional<Box> part = std::nullopt) {
  XImage* image = XGetImage(dpy, window.id, 0, 0, window.width, window.height, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  const Box within = part.value_or(Box{0, 0, float(window.width), float(window.height)});
  Box box{1e9f, 1e9f, -1e9f, -1e9f};
  int count = 0;
  for (int y = std::max(0, int(within.y0)); y < std::min(int(window.height), int(within.y1)); ++y) {
    for (int x = std::max(0, int(within.x0)); x < std::min(int(window.width), int(within.x1)); ++x) {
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

// Whether the saved file's first page has a link to a point of that page (not the page fitted),
// the point within the box (points from the page's top-left corner).
bool LinksToPointIn(const fs::path& pdf, int page, const Box& box) {
  const std::string object = PageObject(pdf, page);
  if (object.empty()) return false;
  const std::string actions = orvane::testing::mutoolShow(pdf.string(), "pages/1/Annots/*/A");
  std::smatch point;
  if (!std::regex_search(actions, point, std::regex("/S */GoTo.*/D *\\[ *" + object + R"( 0 R */XYZ +([-\d.]+) +([-\d.]+))")))
    return false;
  const double x = std::stod(point[1].str());
  const double y = orvane::testing::PageSpec{}.height - std::stod(point[2].str());  // PDF's y goes up
  return x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;
}

// The dark pixels (glyphs) of a box of a picture: how many, and the horizontal middle of their span.
struct Ink {
  int count = 0;
  double x0 = 1e9, x1 = -1e9;
  double middle() const { return (x0 + x1) / 2; }
};
Ink InkIn(const std::function<std::uint32_t(int, int)>& pixel, int width, int height, const Box& box) {
  Ink ink;
  for (int y = std::max(0, int(box.y0)); y < std::min(height, int(box.y1)); ++y)
    for (int x = std::max(0, int(box.x0)); x < std::min(width, int(box.x1)); ++x) {
      const std::uint32_t p = pixel(x, y);
      if (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) >= 3 * 110) continue;
      ++ink.count;
      ink.x0 = std::min(ink.x0, double(x));
      ink.x1 = std::max(ink.x1, double(x + 1));
    }
  return ink;
}
Ink InkIn(const orvane::testing::ReadPage& page, const Box& box) {
  return InkIn([&](int x, int y) { return page.pixel(x, y); }, page.width, page.height, box);
}

class LinkProgramTest : public testing::ProgramFixture {
protected:
  LinkProgramTest() : ProgramFixture("link") {}

  double ScreenX(double points) const { return window->x + page.x0 + (points - orvane::testing::kSquareLeft) * scale; }
  double ScreenY(double points) const { return window->y + page.y0 + (points - orvane::testing::kSquareTop) * scale; }
  double PointsX(double screen) const { return (screen - window->x - page.x0) / scale + orvane::testing::kSquareLeft; }
  // A box of the first page (points) in the window's pixels.
  Box InWindow(const Box& points) const {
    return {float(ScreenX(points.x0) - window->x), float(ScreenY(points.y0) - window->y),
            float(ScreenX(points.x1) - window->x), float(ScreenY(points.y1) - window->y)};
  }
  Ink WindowInk(const Box& points) const {
    const testing::WindowPixels picture = testing::GrabWindow(dpy, *window);
    if (picture.width == 0) return {};
    return InkIn([&](int x, int y) { return picture.at(x, y); }, picture.width, picture.height, InWindow(points));
  }

  // The buttons of a view, left to right.
  static std::vector<ShownView> ButtonsOf(const ProgramRun& run, const ShownView& outer) {
    std::vector<ShownView> buttons = ViewsNow(run, ViewInside(outer, ViewOfType("MyIconButton")));
    std::sort(buttons.begin(), buttons.end(), [](const ShownView& a, const ShownView& b) { return a.x < b.x; });
    return buttons;
  }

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
  // The third page narrower: centred, its square sits apart from the second's.
  std::vector<orvane::testing::PageSpec> pages = orvane::testing::letterPages(3);
  pages[2].width = 400;
  orvane::testing::writePdf(pdf.string(), pages);
  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "link.log").string());
  ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  std::optional<Box> red;
  ASSERT_TRUE(Eventually([&] { return (red = RedBox(dpy, *window)).has_value(); })) << run.Log();
  page = *red;
  scale = (page.x1 - page.x0) / orvane::testing::kSquareSize;
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);

  // The Edit mode's text tool: a first click on the page's line selects its block, a second opens
  // it for editing; all its text selected, the text bar makes it bold and centred.
  using orvane::testing::kTextBaseline;
  using orvane::testing::kTextLeft;
  const Box line{float(kTextLeft - 40), float(kTextBaseline - 26), float(kTextLeft + 200), float(kTextBaseline + 8)};
  const orvane::testing::ReadPage regular = orvane::testing::mutoolDraw(pdf.string(), 0);
  ASSERT_GT(InkIn(regular, line).count, 50) << "MuPDF draws no line of text";
  PressKeys(dpy, {XK_Control_L, XK_Alt_L, XK_x});
  ASSERT_TRUE(run.WaitForView(ViewOfType("ContentModebar"))) << "no Edit mode\n" << run.Log();
  const double lineY = ScreenY(kTextBaseline - 8), inWord = ScreenX(kTextLeft + 20);
  const auto at = [](const std::string& type, double x, double y) -> testing::ViewMatch {
    return [type, x, y](const ShownView& v) {
      return v.type == type && x >= v.x && x <= v.x + v.width && y >= v.y && y <= v.y + v.height;
    };
  };
  testing::ClickAt(dpy, inWord, lineY);
  ASSERT_TRUE(run.WaitForView(at("DraggableAreaWidget", inWord, lineY))) << "the first click selected nothing\n" << run.Log();
  testing::ClickAt(dpy, inWord, lineY);
  const std::optional<ShownView> block = run.WaitForView(at("ParaEditingView", inWord, lineY));
  ASSERT_TRUE(block) << "the second click did not open the text for editing\n" << run.Log();
  ASSERT_TRUE(run.WaitForTextInput()) << "the text block has no keyboard\n" << run.Log();
  PressKeys(dpy, {XK_Control_L, XK_a});
  std::optional<ShownView> textBar = run.WaitForView(ViewOfType("TextEditingFloatingbar"));
  ASSERT_TRUE(textBar) << "no text bar\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("text_bar"));
  // Left to right: Bold, Italic, the colour, the three alignments and Remove, after the size.
  const std::optional<ShownView> sizeButton = ShownNow(run, ViewInside(*textBar, ViewOfType("FontSizeMenuButton")));
  ASSERT_TRUE(sizeButton) << run.Log();
  const auto barButtons = [&] {
    std::vector<ShownView> buttons = ButtonsOf(run, *textBar);
    std::erase_if(buttons, [&](const ShownView& b) { return b.x < sizeButton->x + sizeButton->width; });
    return buttons;
  };
  std::vector<ShownView> buttons = barButtons();
  ASSERT_GE(buttons.size(), 6u) << run.Log();
  const int regularInk = WindowInk(line).count;
  testing::ClickAt(dpy, buttons.front().centerX(), buttons.front().centerY());
  ASSERT_TRUE(Eventually([&] { return WindowInk(line).count > regularInk * 6 / 5; }))
      << "Bold did not thicken the line\n" << run.Log();
  ASSERT_TRUE(Eventually([&] { return (textBar = ShownNow(run, ViewOfType("TextEditingFloatingbar"))) && barButtons().size() >= 6; }))
      << run.Log();
  buttons = barButtons();
  const ShownView centre = buttons[buttons.size() - 3];
  testing::ClickAt(dpy, centre.centerX(), centre.centerY());
  testing::SaveWindowPng(dpy, *window, Screenshot("text_bold_centred"));
  PressKeys(dpy, {XK_Escape});
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("ParaEditingView"))) << "Escape did not end the editing\n" << run.Log();
  // The block's middle, in points, where centred lines sit.
  const double blockMiddle = PointsX(block->centerX());
  Ink shown;
  ASSERT_TRUE(Eventually([&] {
    shown = WindowInk(line);
    return shown.count > 0;
  })) << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("text_done"));

  PressKeys(dpy, {XK_Control_L, XK_s});
  std::string fonts;
  EXPECT_TRUE(Eventually([&] {
    fonts = orvane::testing::mutoolShow(pdf.string(), "pages/1/Resources/Font/*/BaseFont");
    std::string text = orvane::testing::mutoolText(pdf.string(), 0);
    std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    return fonts.find("Bold") != std::string::npos && text.find("Page1") != std::string::npos;
  })) << "the saved page has no bold face: " << fonts << "\n" << run.Log();
  // MuPDF draws the line bolder than before, centred in its block, where the program showed it.
  const orvane::testing::ReadPage drawn = orvane::testing::mutoolDraw(pdf.string(), 0);
  const Ink bold = InkIn(drawn, line);
  EXPECT_GT(bold.count, InkIn(regular, line).count * 6 / 5) << "not bolder than the regular line";
  EXPECT_NEAR(bold.middle(), blockMiddle, 3) << "the line is not centred in its block";
  EXPECT_NEAR(bold.middle(), PointsX(window->x + shown.middle()), 3) << "MuPDF draws the line elsewhere than the program";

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

  // The editor's locate button opens the page locator on the link's page; there the third page,
  // asked for by its number, is picked by a click on its square.
  // A click on the link selects it again.
  testing::ClickAt(dpy, ScreenX((link.x0 + link.x1) / 2), ScreenY((link.y0 + link.y1) / 2));
  std::optional<ShownView> bar = run.WaitForView(ViewOfType("LinkActionbar"));
  ASSERT_TRUE(bar) << run.Log();
  const std::vector<ShownView> linkButtons = ButtonsOf(run, *bar);
  ASSERT_FALSE(linkButtons.empty()) << run.Log();
  testing::ClickAt(dpy, linkButtons.front().centerX(), linkButtons.front().centerY());
  editor = run.WaitForView(ViewOfType("LocationEditingDialog"));
  ASSERT_TRUE(editor) << "the edit button did not open the editor\n" << run.Log();
  const std::vector<ShownView> editorButtons = ButtonsOf(run, *editor);
  ASSERT_FALSE(editorButtons.empty()) << run.Log();
  testing::ClickAt(dpy, editorButtons.back().centerX(), editorButtons.back().centerY());
  const std::optional<ShownView> locator = run.WaitForView(ViewOfType("PageLocator"));
  ASSERT_TRUE(locator) << "the locate button did not open the locator\n" << run.Log();
  const std::optional<ShownView> viewer = run.WaitForView(ViewInside(*locator, ViewOfType("PDFViewer")));
  ASSERT_TRUE(viewer) << run.Log();
  const testing::ViewMatch locatorField = ViewInside(*locator, ViewOfType("EditableTextWidget"));
  ASSERT_TRUE(run.WaitForView([&](const ShownView& v) { return locatorField(v) && v.text == "2"; }))
      << "the locator does not show the link's page\n" << run.Log();
  ASSERT_TRUE(run.ClickView(dpy, locatorField)) << run.Log();
  ASSERT_TRUE(run.WaitForTextInput()) << run.Log();
  ASSERT_TRUE(run.EraseAndConfirm(dpy, locatorField, 1)) << run.Log();
  ASSERT_TRUE(run.TypeAndConfirm(dpy, locatorField, "3")) << run.Log();
  const Box viewerBox{float(viewer->x - window->x), float(viewer->y - window->y),
                      float(viewer->x + viewer->width - window->x), float(viewer->y + viewer->height - window->y)};
  std::optional<Box> square = RedBox(dpy, *window, viewerBox);
  ASSERT_TRUE(square) << "the locator shows no square of the second page\n" << run.Log();
  const float secondX = square->x0;
  PressKeys(dpy, {XK_Return});
  // The third page's top at the viewer's top: its square, the only one in view, sits right of
  // where the second's was.
  ASSERT_TRUE(Eventually([&] {
    square = RedBox(dpy, *window, viewerBox);
    return square && square->x0 > secondX + 20;
  })) << "the locator did not show the third page\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("locator"));
  testing::ClickAt(dpy, window->x + (square->x0 + square->x1) / 2, window->y + (square->y0 + square->y1) / 2);
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("PageLocator"))) << "the pick did not close the locator\n" << run.Log();
  const testing::ViewMatch pageField = ViewInside(*editor, ViewOfType("EditableTextWidget"));
  ASSERT_TRUE(run.WaitForView([&](const ShownView& v) { return pageField(v) && v.text == "3"; }))
      << "the editor does not show the picked page\n" << run.Log();
  ASSERT_TRUE(run.ClickView(dpy, pageField)) << run.Log();
  ASSERT_TRUE(run.WaitForTextInput()) << run.Log();
  PressKeys(dpy, {XK_Return});
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("LocationEditingDialog"))) << "Return did not close the editor\n" << run.Log();
  PressKeys(dpy, {XK_Control_L, XK_s});
  const Box squareOnPage{float(orvane::testing::kSquareLeft), float(orvane::testing::kSquareTop),
                         float(orvane::testing::kSquareLeft + orvane::testing::kSquareSize),
                         float(orvane::testing::kSquareTop + orvane::testing::kSquareSize)};
  EXPECT_TRUE(Eventually([&] { return LinksToPointIn(pdf, 3, squareOnPage); }))
      << orvane::testing::mutoolShow(pdf.string(), "pages/1/Annots/*/A") << "\n" << run.Log();

  // In the reading mode a click on the link shows the third page.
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
  EXPECT_TRUE(Eventually([&] { return IndicatorShows(run, "3"); })) << "the click did not go to page 3\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("followed"));

  RequestClose(dpy, window->id);
  ASSERT_TRUE(run.WaitForExit().has_value()) << "the program did not end with its window\n" << run.Log();
  EXPECT_TRUE(LinksToPointIn(pdf, 3, squareOnPage)) << orvane::testing::mutoolShow(pdf.string(), "pages/1/Annots/*/A");
}

}  // namespace
}  // namespace gui
