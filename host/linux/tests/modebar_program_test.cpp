// The mode bars of the program on a private X server, driven through XTest: Annotate in the title
// bar slides in the annotation bar; from it a highlight chosen in the text-markup drop-down is
// dragged over the page's word, a square coloured red in the inspector is drawn, an "Approved"
// stamp chosen in the stamp list is put on the page, and a signature drawn in the add-signature
// dialog is placed where the page was clicked. Saved, MuPDF draws each where the program showed it.
// Screenshots of each step stay in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/linux/tests/support/program_fixture.h"
#include "host/linux/tests/support/program_run.h"
#include "host/linux/tests/support/program_window.h"
#include "host/linux/tests/support/window_shot.h"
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
using testing::ViewOfType;
using testing::Shot;
using testing::TakeShot;
using testing::ViewWithText;

constexpr std::uint32_t kPageRed = 0xff0000;
constexpr std::uint32_t kYellow = 0xFDD835;       // the highlight's default
constexpr std::uint32_t kRedAccent = 0xFF5252;    // the inspector's first quick colour
constexpr std::uint32_t kStampGreen = 0x406C1D;   // a stamp's frame and letters
constexpr std::uint32_t kInk = 0x000000;          // a new signature's

std::string Screenshot(const std::string& name) {
  return std::string(ARENA_SCREENSHOT_DIR) + "/modebar_" + name + ".png";
}

// The box (pixels) around the pixels of `region` whose channels differ from `rgb`'s by less than
// 48 together, when there are at least `least` of them; `pixel` reads one as 0xRRGGBB.
template <class Pixel>
std::optional<Box> BoxNear(const Box& region, std::uint32_t rgb, int least, Pixel pixel) {
  Box box{1e9f, 1e9f, -1e9f, -1e9f};
  int count = 0;
  for (int y = int(region.y0); y < int(region.y1); ++y) {
    for (int x = int(region.x0); x < int(region.x1); ++x) {
      const std::uint32_t p = pixel(x, y);
      const int d = std::abs(int((p >> 16) & 0xff) - int((rgb >> 16) & 0xff)) +
                    std::abs(int((p >> 8) & 0xff) - int((rgb >> 8) & 0xff)) + std::abs(int(p & 0xff) - int(rgb & 0xff));
      if (d >= 48) continue;
      box = {std::min(box.x0, float(x)), std::min(box.y0, float(y)), std::max(box.x1, float(x + 1)),
             std::max(box.y1, float(y + 1))};
      ++count;
    }
  }
  if (count < least) return std::nullopt;
  return box;
}

std::string Text(const Box& box) {
  return "[" + std::to_string(box.x0) + ", " + std::to_string(box.y0) + ", " + std::to_string(box.x1) + ", " +
         std::to_string(box.y1) + "]";
}

using testing::ViewsNow;

using testing::RequestClose;

class ModebarProgramTest : public testing::ProgramFixture {
protected:
  ModebarProgramTest() : ProgramFixture("modebar") {}

  // The annotation bar's tool buttons from left to right, once all eight show in the bar.
  std::vector<ShownView> Tools(const ProgramRun& run) {
    std::vector<ShownView> tools;
    Eventually([&] {
      const std::vector<ShownView> bars = ViewsNow(run, ViewOfType("AnnotationModebar"));
      if (bars.empty()) return false;
      tools = ViewsNow(run, testing::ViewInside(bars.back(), ViewOfType("ModebarDropdownButton")));
      return tools.size() == 8;
    });
    std::sort(tools.begin(), tools.end(), [](const ShownView& a, const ShownView& b) { return a.x < b.x; });
    return tools;
  }

  // Presses the tool at `index`, then (when `thenArrow`) its drop-down arrow.
  void PressTool(ProgramRun& run, std::size_t index, bool thenArrow) {
    std::vector<ShownView> tools = Tools(run);
    ASSERT_EQ(tools.size(), 8u) << run.Log();
    testing::ClickAt(dpy, tools[index].centerX(), tools[index].centerY());
    if (thenArrow) OpenDropdown(run, index);
  }
  // Opens the drop-down of the chosen tool at `index`.
  void OpenDropdown(ProgramRun& run, std::size_t index) {
    std::vector<ShownView> tools;
    const bool grown = Eventually([&] {
      tools = Tools(run);
      return tools.size() == 8 && tools[index].width > 40;
    }, std::chrono::seconds(60));
    if (!grown) testing::SaveWindowPng(dpy, *window, Screenshot("no_arrow_" + std::to_string(index)));
    std::string widths;
    for (const ShownView& tool : tools) widths += std::to_string(int(tool.x)) + ":" + std::to_string(int(tool.width)) + " ";
    ASSERT_TRUE(grown) << "the chosen tool " << index << " shows no arrow; tools " << widths << "\n" << run.Log();
    // The arrow is the last 22 units of the button.
    testing::ClickAt(dpy, tools[index].x + tools[index].width - 11, tools[index].centerY());
  }

  // Window pixels of a box in page points, from the page's own red square.
  Box Shown(const Box& points) const {
    const auto x = [&](double v) { return float(page.x0 + (v - orvane::testing::kSquareLeft) * scale); };
    const auto y = [&](double v) { return float(page.y0 + (v - orvane::testing::kSquareTop) * scale); };
    return {x(points.x0), y(points.y0), x(points.x1), y(points.y1)};
  }
  // Page points of a box in window pixels.
  Box Points(const Box& pixels) const {
    const auto x = [&](float v) { return float(orvane::testing::kSquareLeft + (v - page.x0) / scale); };
    const auto y = [&](float v) { return float(orvane::testing::kSquareTop + (v - page.y0) / scale); };
    return {x(pixels.x0), y(pixels.y0), x(pixels.x1), y(pixels.y1)};
  }
  // Where the window shows pixels of `rgb` within `region` (page points), in page points.
  std::optional<Box> ShownNear(const Box& region, std::uint32_t rgb) const {
    const Shot shot = TakeShot(dpy, *window);
    const std::optional<Box> found =
        BoxNear(Shown(region), rgb, 40, [&](int x, int y) { return shot.pixel(x, y); });
    if (!found) return std::nullopt;
    return Points(*found);
  }
  // ShownNear once it has settled: the same box twice in a row.
  std::optional<Box> SettledNear(const Box& region, std::uint32_t rgb) const {
    std::optional<Box> shown, last;
    const bool settled = Eventually([&] {
      last = std::exchange(shown, ShownNear(region, rgb));
      return shown && last && Text(*shown) == Text(*last);
    });
    return settled ? shown : std::nullopt;
  }
  double ScreenX(double points) const { return window->x + page.x0 + (points - orvane::testing::kSquareLeft) * scale; }
  double ScreenY(double points) const { return window->y + page.y0 + (points - orvane::testing::kSquareTop) * scale; }

  std::optional<ProgramWindow> window;
  Box page;  // the page's red square in window pixels
  double scale = 1;
};

TEST_F(ModebarProgramTest, TheAnnotationBarsToolsDrawAHighlightARedSquareAStampAndASignatureThatMuPdfShows) {
  using orvane::testing::kTextBaseline;
  using orvane::testing::kTextLeft;
  using orvane::testing::kTextSize;
  const fs::path pdf = home / "tools.pdf";
  orvane::testing::writePdf(pdf.string(), orvane::testing::letterPages(1));
  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "modebar.log").string());
  ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  std::optional<Box> red;
  ASSERT_TRUE(Eventually([&] { return (red = TakeShot(dpy, *window).redBox()).has_value(); })) << run.Log();
  page = *red;
  scale = (page.x1 - page.x0) / orvane::testing::kSquareSize;
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);

  // Annotate slides the annotation bar in at the document view's top.
  ASSERT_TRUE(run.ClickView(dpy, ViewWithText("Annotate"))) << "no Annotate in the title bar\n" << run.Log();
  ASSERT_TRUE(Eventually([&] {
    const std::vector<ShownView> views = ViewsNow(run, ViewOfType("EditorWidget"));
    const std::vector<ShownView> bars = ViewsNow(run, ViewOfType("AnnotationModebar"));
    return !views.empty() && !bars.empty() && std::abs(bars.back().y - views.back().y - 4) < 0.5;
  })) << "Annotate did not bring the annotation bar\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("bar"));

  // The text-markup tool: strikeout, then highlight from its drop-down, dragged over the word.
  ASSERT_NO_FATAL_FAILURE(PressTool(run, 0, true));
  ASSERT_TRUE(run.ClickView(dpy, ViewWithText("STRIKEOUT"))) << "no text-markup drop-down\n" << run.Log();
  ASSERT_TRUE(run.WaitForNoView(ViewWithText("STRIKEOUT"))) << run.Log();
  ASSERT_NO_FATAL_FAILURE(PressTool(run, 0, false));  // puts strikeout down
  ASSERT_NO_FATAL_FAILURE(PressTool(run, 0, true));
  const std::optional<ShownView> highlight = run.WaitForView(ViewWithText("HIGHLIGHT"));
  ASSERT_TRUE(highlight) << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("markup_dropdown"));
  testing::ClickAt(dpy, highlight->centerX(), highlight->centerY());
  ASSERT_TRUE(run.WaitForNoView(ViewWithText("HIGHLIGHT"))) << run.Log();
  const Box word{float(kTextLeft), float(kTextBaseline - kTextSize * 0.7), float(kTextLeft + 54), float(kTextBaseline)};
  const Box shownWord = Shown(word);
  const double middle = (word.y0 + word.y1) / 2;
  testing::DragLikeAHand(dpy, ScreenX(word.x0 - 6), ScreenY(middle), ScreenX(word.x1 + 10), ScreenY(middle));
  const double wordArea = (shownWord.x1 - shownWord.x0) * (shownWord.y1 - shownWord.y0);
  EXPECT_TRUE(Eventually([&] { return TakeShot(dpy, *window).near(shownWord, kYellow) > wordArea * 0.3; }))
      << "the window shows no highlight over the word\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("highlight"));

  // The shape tool: rectangle from its drop-down, the red quick colour, then a drag.
  ASSERT_NO_FATAL_FAILURE(PressTool(run, 3, true));
  ASSERT_TRUE(run.ClickView(dpy, ViewWithText("RECTANGLE"))) << "no shape drop-down\n" << run.Log();
  ASSERT_TRUE(run.WaitForNoView(ViewWithText("RECTANGLE"))) << run.Log();
  // The rectangle is the tool now: its drop-down holds its inspector.
  ASSERT_NO_FATAL_FAILURE(OpenDropdown(run, 3));
  ASSERT_TRUE(run.WaitForView(ViewWithText("RECTANGLE"))) << run.Log();
  // The inspector's red quick colour, found by its colour.
  const std::optional<ShownView> inspector = run.WaitForView(ViewOfType("AttributeInspector"));
  ASSERT_TRUE(inspector) << "no inspector in the shape drop-down\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("shape_dropdown"));
  std::optional<std::pair<double, double>> swatch;
  ASSERT_TRUE(Eventually([&] {
    const Shot shot = TakeShot(dpy, *window);
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = int(inspector->y - window->y); y < int(inspector->y - window->y + inspector->height); ++y) {
      for (int x = int(inspector->x - window->x); x < int(inspector->x - window->x + inspector->width); ++x) {
        if (shot.near(Box{float(x), float(y), float(x + 1), float(y + 1)}, kRedAccent) == 1) {
          sx += x;
          sy += y;
          ++n;
        }
      }
    }
    if (n < 20) return false;
    swatch = std::make_pair(window->x + sx / n, window->y + sy / n);
    return true;
  })) << "no red quick colour in the inspector\n" << run.Log();
  testing::ClickAt(dpy, swatch->first, swatch->second);
  ASSERT_TRUE(run.WaitForNoView(ViewWithText("RECTANGLE"))) << "the colour did not close the drop-down\n" << run.Log();
  const Box square{330, 400, 450, 480};
  testing::DragLikeAHand(dpy, ScreenX(square.x0), ScreenY(square.y0), ScreenX(square.x1), ScreenY(square.y1));
  PressKeys(dpy, {XK_Escape});
  EXPECT_TRUE(Eventually([&] { return TakeShot(dpy, *window).near(Shown(square), kRedAccent) > 100; }))
      << "the window shows no red square\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("square"));

  // The stamp tool: "Approved" from its list, then a click on the page.
  ASSERT_NO_FATAL_FAILURE(PressTool(run, 5, true));
  ASSERT_TRUE(run.ClickView(dpy, ViewWithText("APPROVED"))) << "no stamp list\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("stamp_list"));
  PressKeys(dpy, {XK_Escape});
  ASSERT_TRUE(run.WaitForNoView(ViewWithText("APPROVED"))) << "Escape left the stamp list open\n" << run.Log();
  const Box stampArea{230, 110, 430, 250};  // page points around the click
  testing::ClickAt(dpy, ScreenX(330), ScreenY(180));
  // The new stamp is selected: its bar, whose green swatch would count as the stamp, goes with Escape.
  ASSERT_TRUE(run.WaitForView(ViewOfType("AnnotationFloatingbar"))) << "the stamp was not placed\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("stamp_selected"));
  PressKeys(dpy, {XK_Escape});
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("AnnotationFloatingbar"))) << "Escape kept the stamp selected\n" << run.Log();
  const std::optional<Box> shownStamp = SettledNear(stampArea, kStampGreen);
  EXPECT_TRUE(shownStamp) << "the window shows no stamp\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("stamp"));

  // The signature tool with no signature yet: a click on the page asks for one, which is drawn in
  // the add-signature dialog and placed where the page was clicked.
  ASSERT_NO_FATAL_FAILURE(PressTool(run, 4, false));
  const Box signatureArea{440, 120, 600, 260};
  testing::ClickAt(dpy, ScreenX(520), ScreenY(190));  // page points
  const std::optional<ShownView> dialog = run.WaitForView(ViewOfType("AddSignatureDialog"));
  ASSERT_TRUE(dialog) << "the click asked for no signature\n" << run.Log();
  // The pad: the dialog's largest drawing.
  std::optional<ShownView> pad;
  for (const ShownView& view : ViewsNow(run, testing::ViewInside(*dialog, ViewOfType("CustomPaintWidget"))))
    if (!pad || view.width * view.height > pad->width * pad->height) pad = view;
  ASSERT_TRUE(pad && pad->height > 100) << "no pad in the dialog\n" << run.Log();
  const auto padX = [&](double f) { return pad->x + pad->width * f; };
  const auto padY = [&](double f) { return pad->y + pad->height * f; };
  testing::DragLikeAHand(dpy, padX(0.2), padY(0.7), padX(0.5), padY(0.3));
  testing::DragLikeAHand(dpy, padX(0.5), padY(0.3), padX(0.8), padY(0.7));
  const Box padPixels{float(pad->x - window->x), float(pad->y - window->y), float(pad->x - window->x + pad->width),
                      float(pad->y - window->y + pad->height)};
  EXPECT_TRUE(Eventually([&] {
    const Shot shot = TakeShot(dpy, *window);
    const std::optional<Box> ink = BoxNear(padPixels, kInk, 40, [&](int x, int y) { return shot.pixel(x, y); });
    return ink && ink->x1 - ink->x0 > pad->width * 0.5 && ink->y1 - ink->y0 > pad->height * 0.3;
  })) << "the pad shows no strokes\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("signature_pad"));
  ASSERT_TRUE(run.ClickView(dpy, ViewWithText("DONE"))) << run.Log();
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("AddSignatureDialog"))) << "Done left the dialog open\n" << run.Log();
  ASSERT_TRUE(run.WaitForView(ViewOfType("AnnotationFloatingbar"))) << "the signature was not placed\n" << run.Log();
  PressKeys(dpy, {XK_Escape});
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("AnnotationFloatingbar"))) << run.Log();
  const std::optional<Box> shownSignature = SettledNear(signatureArea, kInk);
  EXPECT_TRUE(shownSignature) << "the window shows no signature where the page was clicked\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("signature"));

  // Saved and drawn by MuPDF: each where the program showed it.
  PressKeys(dpy, {XK_Control_L, XK_s});
  orvane::testing::ReadPage saved;
  std::vector<orvane::testing::AnnotationReadBack> annotations;
  const auto has = [&](const std::string& subtype) {
    return std::any_of(annotations.begin(), annotations.end(), [&](const auto& a) { return a.subtype == subtype; });
  };
  EXPECT_TRUE(Eventually([&] {
    annotations = orvane::testing::readAnnotations(pdf.string(), 0);
    return has("Highlight") && has("Square") && has("Stamp") && has("Ink");
  })) << "the saved file lacks a kind\n" << run.Log();
  saved = orvane::testing::mutoolDraw(pdf.string(), 0);
  ASSERT_GT(saved.width, 0) << "mutool could not draw the saved file";
  EXPECT_GT(saved.pixelsNear(word, kYellow), (word.x1 - word.x0) * (word.y1 - word.y0) * 0.3) << "highlight";
  EXPECT_GT(saved.pixelsNear(square, kRedAccent), 100) << "square";
  // At 72 dots per inch a pixel of MuPDF's is a point. Each box ends on whole pixels of its picture:
  // half a point of MuPDF's and half a pixel of the window's, with what the measure of the page's
  // square leaves, stay within a point.
  const auto drawnNear = [&](const Box& region, std::uint32_t rgb) {
    return BoxNear(region, rgb, 40, [&](int x, int y) { return saved.pixel(x, y); });
  };
  const auto expectSameBox = [&](const std::optional<Box>& shown, const std::optional<Box>& drawn, const char* what) {
    ASSERT_TRUE(shown) << what << " not shown";
    ASSERT_TRUE(drawn) << "MuPDF draws no " << what;
    EXPECT_TRUE(std::abs(shown->x0 - drawn->x0) < 1 && std::abs(shown->y0 - drawn->y0) < 1 &&
                std::abs(shown->x1 - drawn->x1) < 1 && std::abs(shown->y1 - drawn->y1) < 1)
        << what << ": the program showed " << Text(*shown) << ", MuPDF draws " << Text(*drawn);
  };
  expectSameBox(shownStamp, drawnNear(stampArea, kStampGreen), "stamp");
  const std::optional<Box> drawnSignature = drawnNear(signatureArea, kInk);
  expectSameBox(shownSignature, drawnSignature, "signature");
  // The sample fills a rect of the default size centred where the page was clicked.
  if (drawnSignature) {
    EXPECT_NEAR((drawnSignature->x0 + drawnSignature->x1) / 2, 520, 1) << "signature: MuPDF draws " << Text(*drawnSignature);
    EXPECT_NEAR((drawnSignature->y0 + drawnSignature->y1) / 2, 190, 1) << "signature: MuPDF draws " << Text(*drawnSignature);
  }
  // Nothing of them where nothing was drawn.
  EXPECT_EQ(saved.pixelsNear(Box{450, 150, 580, 250}, kRedAccent), 0);

  RequestClose(dpy, window->id);
  ASSERT_TRUE(run.WaitForExit().has_value()) << "the program did not end with its window\n" << run.Log();
}

}  // namespace
}  // namespace gui
