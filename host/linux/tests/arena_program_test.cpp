// The document view of the program on a private X server, driven by the pointer and the keys: a
// square annotation shows a box under the pointer, its handles when clicked and a resize cursor
// over a corner; a drag moves it, Ctrl+Z moves it back, a drag over text selects the text, and the
// saved file shows the square, drawn by `mutool draw`, where the program showed it last. The tool
// commands bring their mode's bar into view. Screenshots of each step stay in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/linux/tests/support/program_fixture.h"
#include "host/linux/tests/support/program_run.h"
#include "host/linux/tests/support/program_window.h"
#include "pdf_factory.h"
#include "toolkit/tests/engine/support/xvfb_server.h"

// Last: X11's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace gui {
namespace {

namespace fs = std::filesystem;
using testing::Eventually;
using testing::HostLabel;
using testing::PressKeys;
using testing::ProgramRun;
using testing::ProgramWindow;
using testing::ShownView;
using testing::ViewOfType;

// The page's own red square (content) stays put; the blue square is the annotation.
constexpr std::uint32_t kBlue = 0x0000ff;
// The annotation: 100 points wide, 80 high, its top-left corner 300 points right of and 100 below
// the page's top-left corner.
constexpr orvane::testing::Box kSquare{300, 100, 400, 180};

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int count = 0;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  double centerX() const { return (x0 + x1) / 2; }
  double centerY() const { return (y0 + y1) / 2; }
};

// Pixels as 0xRRGGBB, row by row.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

Picture WindowPicture(Display* dpy, const ProgramWindow& window) {
  Picture picture{static_cast<int>(window.width), static_cast<int>(window.height), {}};
  XImage* shot = XGetImage(dpy, window.id, 0, 0, window.width, window.height, AllPlanes, ZPixmap);
  if (shot == nullptr) return {};
  picture.pixels.reserve(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) picture.pixels.push_back(XGetPixel(shot, x, y) & 0xffffffu);
  XDestroyImage(shot);
  return picture;
}

// A binary PPM (P6) as `mutool draw` writes it.
Picture ReadPpm(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, depth = 0;
  in >> magic >> width >> height >> depth;
  in.get();
  Picture picture{width, height, {}};
  if (magic != "P6" || depth != 255) return {};
  std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
    picture.pixels.push_back(std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
  return picture;
}

// The box around the pixels that are plainly one primary colour (0xff0000 or 0x0000ff), within
// `within` when given (the document view, away from the title bar's buttons).
Box BoxOf(const Picture& picture, std::uint32_t colour, std::optional<Box> within = std::nullopt) {
  const Box area = within.value_or(Box{0, 0, double(picture.width), double(picture.height), 0});
  Box box{1e9, 1e9, -1e9, -1e9, 0};
  for (int y = std::max(0, int(area.y0)); y < std::min(picture.height, int(area.y1)); ++y) {
    for (int x = std::max(0, int(area.x0)); x < std::min(picture.width, int(area.x1)); ++x) {
      const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                             static_cast<std::size_t>(x)];
      const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      const bool match = colour == kBlue ? (b > 200 && r < 60 && g < 60) : (r > 200 && g < 60 && b < 60);
      if (!match) continue;
      box.x0 = std::min(box.x0, double(x));
      box.y0 = std::min(box.y0, double(y));
      box.x1 = std::max(box.x1, double(x + 1));
      box.y1 = std::max(box.y1, double(y + 1));
      ++box.count;
    }
  }
  return box;
}

std::string Describe(const Box& box) {
  std::ostringstream out;
  out << "[" << box.x0 << ", " << box.y0 << " - " << box.x1 << ", " << box.y1 << "] (" << box.count << " pixels)";
  return out.str();
}

bool Near(const Box& a, const Box& b, double tolerance) {
  return std::abs(a.x0 - b.x0) <= tolerance && std::abs(a.y0 - b.y0) <= tolerance &&
         std::abs(a.x1 - b.x1) <= tolerance && std::abs(a.y1 - b.y1) <= tolerance;
}

Box Shifted(const Box& box, double dx, double dy) { return {box.x0 + dx, box.y0 + dy, box.x1 + dx, box.y1 + dy, box.count}; }

// The name of the cursor the X server shows now (Xcursor names the cursors it loads by name).
std::string CursorName(Display* dpy) {
  XFixesCursorImage* image = XFixesGetCursorImage(dpy);
  if (image == nullptr) return {};
  std::string name = image->name != nullptr ? image->name : "";
  XFree(image);
  return name;
}

void MoveTo(Display* dpy, double x, double y) {
  XTestFakeMotionEvent(dpy, -1, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), CurrentTime);
  XFlush(dpy);
}

// A press at one point, moves in steps of about ten pixels and a release at the other.
void Drag(Display* dpy, double fromX, double fromY, double toX, double toY, int button = 1) {
  MoveTo(dpy, fromX, fromY);
  XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), True, CurrentTime);
  const int steps = std::max(2, static_cast<int>(std::hypot(toX - fromX, toY - fromY) / 10));
  for (int i = 1; i <= steps; ++i) MoveTo(dpy, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
  XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), False, CurrentTime);
  XFlush(dpy);
}

using testing::RequestClose;

std::vector<ShownView> ViewsOfType(const ProgramRun& run, const std::string& type) {
  std::vector<ShownView> found;
  if (const auto answer = run.Views())
    for (const ShownView& view : testing::ShownViews(*answer))
      if (view.type == type) found.push_back(view);
  return found;
}

std::string Screenshot(const std::string& name) { return std::string(ARENA_SCREENSHOT_DIR) + "/arena_" + name + ".png"; }

class ArenaProgramTest : public testing::ProgramFixture {
protected:
  ArenaProgramTest() : ProgramFixture("arena") {}
  void SetUp() override {
    ProgramFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
  }

  // Waits until the window's picture shows the blue square's box at `expected` (within three
  // pixels); the last box seen otherwise.
  bool WaitForSquareAt(const Box& expected, Box& seen) {
    return Eventually([&] {
      seen = BoxOf(WindowPicture(dpy, *window), kBlue, documentView);
      return seen.count > 100 && Near(seen, expected, 3);
    });
  }

  std::optional<ProgramWindow> window;
  std::optional<Box> documentView;  // in the window's pixels
};

TEST_F(ArenaProgramTest, TheSquareIsHoveredSelectedMovedUndoneAndSavedWhereItShows) {
  const fs::path pdf = home / "square.pdf";
  orvane::testing::writePdf(pdf.string(), {orvane::testing::PageSpec{}});
  orvane::testing::addMuPdfSquare(pdf.string(), 0, kSquare, kBlue);
  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "arena.log").string());
  ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  // The window's picture in screen pixels: the window's own origin is added for the pointer.
  const double ox = window->x, oy = window->y;
  const std::optional<ShownView> view = run.WaitForView(ViewOfType("EditorWidget"));
  ASSERT_TRUE(view) << "no document view\n" << run.Log();
  documentView = Box{view->x - ox, view->y - oy, view->x - ox + view->width, view->y - oy + view->height, 0};
  Box red, blue;
  ASSERT_TRUE(Eventually([&] {
    const Picture picture = WindowPicture(dpy, *window);
    red = BoxOf(picture, 0xff0000, documentView);
    blue = BoxOf(picture, kBlue, documentView);
    return red.count > 1000 && blue.count > 1000 && std::abs(blue.width() / red.width() - 1) < 0.02;
  })) << "the page does not show both squares: red " << Describe(red) << ", blue " << Describe(blue) << "\n"
      << run.Log();
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  const Box start = blue;
  // Pixels per point: the page's red square is 100 points wide.
  const double scale = red.width() / 100;

  // Hovering shows a box around the square, 4 units out.
  MoveTo(dpy, ox + start.centerX(), oy + start.centerY());
  std::optional<ShownView> hover = run.WaitForView(ViewOfType("HoverBox"));
  testing::SaveWindowPng(dpy, *window, Screenshot("hover"));
  ASSERT_TRUE(hover) << "no hover box over the square\n" << run.Log();
  EXPECT_NEAR(hover->x, ox + start.x0 - 4, 3) << Describe(start);
  EXPECT_NEAR(hover->y, oy + start.y0 - 4, 3) << Describe(start);
  EXPECT_NEAR(hover->width, start.width() + 8, 4) << Describe(start);

  // A click shows its handles; over a corner the pointer is a resize cursor.
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XFlush(dpy);
  ASSERT_TRUE(Eventually([&] { return ViewsOfType(run, "DraggableAreaWidget").size() == 9; }))
      << "no handles after the click\n" << run.Log();
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("HoverBox"))) << "the hover box stays on the selected square";
  testing::SaveWindowPng(dpy, *window, Screenshot("selected"));
  std::optional<ShownView> corner;
  for (const ShownView& area : ViewsOfType(run, "DraggableAreaWidget")) {
    const double distance = std::hypot(area.centerX() - (ox + start.x1), area.centerY() - (oy + start.y1));
    if (area.width < 40 && distance < 80 &&
        (!corner || distance < std::hypot(corner->centerX() - (ox + start.x1), corner->centerY() - (oy + start.y1))))
      corner = area;
  }
  ASSERT_TRUE(corner) << "no handle at the bottom-right corner";
  MoveTo(dpy, corner->centerX(), corner->centerY());
  std::string cursor;
  EXPECT_TRUE(Eventually([&] { return (cursor = CursorName(dpy)).find("resize") != std::string::npos; }))
      << "the cursor over the corner is \"" << cursor << "\"";
  testing::SaveWindowPng(dpy, *window, Screenshot("corner"));

  // A drag moves it; Escape lets it go, so that only the square is blue.
  Drag(dpy, ox + start.centerX(), oy + start.centerY(), ox + start.centerX() + 60, oy + start.centerY() + 80);
  PressKeys(dpy, {XK_Escape});
  Box seen;
  EXPECT_TRUE(WaitForSquareAt(Shifted(start, 60, 80), seen))
      << "after the drag the square shows at " << Describe(seen) << ", not 60, 80 from " << Describe(start) << "\n"
      << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("moved"));

  // Ctrl+Z moves it back.
  PressKeys(dpy, {XK_Control_L, XK_z});
  EXPECT_TRUE(WaitForSquareAt(start, seen)) << "after Ctrl+Z the square shows at " << Describe(seen) << "\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("undone"));

  // A drag over the line of text selects it: its context menu offers to mark the text up.
  const double textY = oy + red.y0 + (orvane::testing::kTextBaseline - 8 - orvane::testing::kSquareTop) * scale;
  const double textLeft = ox + red.x0 + (orvane::testing::kTextLeft - 4 - orvane::testing::kSquareLeft) * scale;
  Drag(dpy, textLeft, textY, textLeft + 70 * scale, textY);
  testing::SaveWindowPng(dpy, *window, Screenshot("text_selected"));
  MoveTo(dpy, textLeft + 30 * scale, textY);
  XTestFakeButtonEvent(dpy, 3, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 3, False, CurrentTime);
  XFlush(dpy);
  EXPECT_TRUE(run.WaitForView(HostLabel("Highlight"))) << "the text's context menu did not show\n" << run.Log();
  PressKeys(dpy, {XK_Escape});
  ASSERT_TRUE(run.WaitForNoView(HostLabel("Highlight"))) << run.Log();

  // Moved again and saved: the file holds the square where the program shows it.
  Drag(dpy, ox + start.centerX(), oy + start.centerY(), ox + start.centerX() - 40, oy + start.centerY() + 140);
  PressKeys(dpy, {XK_Escape});
  ASSERT_TRUE(WaitForSquareAt(Shifted(start, -40, 140), seen))
      << "after the second drag the square shows at " << Describe(seen) << "\n" << run.Log();
  const Box last = seen;
  testing::SaveWindowPng(dpy, *window, Screenshot("last"));
  PressKeys(dpy, {XK_Control_L, XK_s});
  EXPECT_TRUE(Eventually([&] {
    for (const auto& annotation : orvane::testing::readAnnotations(pdf.string(), 0))
      if (annotation.subtype == "Square" && std::abs(annotation.rect[0] - kSquare.x0) > 5) return true;
    return false;
  })) << "the moved square was not saved\n" << run.Log();

  // The tool commands bring their mode's bar over the document: Ctrl+Alt+H the annotation bar,
  // Ctrl+Alt+X the content bar, which the annotation bar leaves.
  const auto barTop = [&](const std::string& type) -> std::optional<double> {
    const std::vector<ShownView> views = ViewsOfType(run, "EditorWidget");
    const std::vector<ShownView> bars = ViewsOfType(run, type);
    if (views.empty() || bars.empty()) return std::nullopt;
    return bars.back().y - views.back().y;
  };
  const auto barAt = [&](const std::string& type, double top) {
    return Eventually([&] {
      const auto at = barTop(type);
      return at && std::abs(*at - top) < 0.5;
    });
  };
  EXPECT_TRUE(barAt("AnnotationModebar", -40)) << "the annotation bar shows before any tool";
  PressKeys(dpy, {XK_Control_L, XK_Alt_L, XK_h});
  EXPECT_TRUE(barAt("AnnotationModebar", 4)) << "Ctrl+Alt+H did not show the annotation bar\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("annotation_mode"));
  PressKeys(dpy, {XK_Control_L, XK_Alt_L, XK_x});
  EXPECT_TRUE(barAt("ContentModebar", 4)) << "Ctrl+Alt+X did not show the content bar\n" << run.Log();
  EXPECT_TRUE(barAt("AnnotationModebar", -40)) << "the annotation bar stays with the content mode";
  testing::SaveWindowPng(dpy, *window, Screenshot("content_mode"));

  RequestClose(dpy, window->id);
  ASSERT_TRUE(run.WaitForExit().has_value()) << "the program did not end with its window\n" << run.Log();

  // MuPDF draws the saved page with the square where the program showed it last, measured from
  // the page's red square in each picture's own scale.
  const fs::path drawn = home / "drawn.ppm";
  const std::string command = "mutool draw -q -r 144 -o '" + drawn.string() + "' '" + pdf.string() + "' 1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Picture reference = ReadPpm(drawn);
  const Box mutoolRed = BoxOf(reference, 0xff0000), mutoolBlue = BoxOf(reference, kBlue);
  ASSERT_GT(mutoolBlue.count, 1000) << "mutool draws no square";
  const auto relative = [](const Box& square, const Box& page) {
    return Box{(square.x0 - page.x0) / page.width(), (square.y0 - page.y0) / page.height(),
               (square.x1 - page.x0) / page.width(), (square.y1 - page.y0) / page.height(), 0};
  };
  EXPECT_TRUE(Near(relative(mutoolBlue, mutoolRed), relative(last, red), 0.03))
      << "mutool: " << Describe(mutoolBlue) << " beside " << Describe(mutoolRed) << "; the program: " << Describe(last)
      << " beside " << Describe(red);
}

// In the content mode a page's image shows its box under the pointer, is selected by a click and
// moved by a drag; the saved file shows it moved as far as the program did.
TEST_F(ArenaProgramTest, AnImageIsSelectedAndMovedInTheContentModeAndSavedWhereItShows) {
  const fs::path pdf = home / "image.pdf";
  // A 100 x 50 point image whose upper left quarter is red.
  orvane::testing::writeContentPdf(pdf.string(), {"q 100 0 0 50 320 400 cm /Im1 Do Q\n"});
  // Empty while the file cannot be drawn (being written).
  const auto drawnRed = [&](const std::string& name) {
    const fs::path drawn = home / name;
    const std::string command = "mutool draw -q -r 144 -o '" + drawn.string() + "' '" + pdf.string() + "' 1 2>/dev/null";
    if (std::system(command.c_str()) != 0) return Box{};
    return BoxOf(ReadPpm(drawn), 0xff0000);
  };
  const Box before = drawnRed("before.ppm");
  ASSERT_GT(before.count, 1000) << "mutool draws no image";
  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "image.log").string());
  ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  const double ox = window->x, oy = window->y;
  const std::optional<ShownView> view = run.WaitForView(ViewOfType("EditorWidget"));
  ASSERT_TRUE(view) << "no document view\n" << run.Log();
  documentView = Box{view->x - ox, view->y - oy, view->x - ox + view->width, view->y - oy + view->height, 0};
  Box red;
  ASSERT_TRUE(Eventually([&] {
    red = BoxOf(WindowPicture(dpy, *window), 0xff0000, documentView);
    return red.count > 100;
  })) << "the image does not show\n" << run.Log();
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  const Box start = red;
  // Pixels per point: the red quarter is 25 points wide.
  const double scale = start.width() / 25;

  // The image tool of the content mode: its tool finds images only.
  PressKeys(dpy, {XK_Control_L, XK_Alt_L, XK_i});
  ASSERT_TRUE(run.WaitForView(ViewOfType("ContentModebar"))) << "no content mode\n" << run.Log();
  // The image is found under the pointer once the page's content has loaded.
  MoveTo(dpy, ox + start.centerX(), oy + start.centerY());
  ASSERT_TRUE(Eventually([&] {
    MoveTo(dpy, ox + start.centerX() + 1, oy + start.centerY());
    MoveTo(dpy, ox + start.centerX(), oy + start.centerY());
    return run.WaitForView(ViewOfType("HoverBox"), std::chrono::seconds(5)).has_value();
  })) << "no hover box over the image\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("image_hover"));
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XFlush(dpy);
  ASSERT_TRUE(Eventually([&] { return ViewsOfType(run, "DraggableAreaWidget").size() == 9; }))
      << "no handles after the click\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("image_selected"));

  Drag(dpy, ox + start.centerX(), oy + start.centerY(), ox + start.centerX() + 60, oy + start.centerY() + 80);
  PressKeys(dpy, {XK_Escape});
  Box seen;
  EXPECT_TRUE(Eventually([&] {
    seen = BoxOf(WindowPicture(dpy, *window), 0xff0000, documentView);
    return seen.count > 100 && Near(seen, Shifted(start, 60, 80), 3);
  })) << "after the drag the image shows at " << Describe(seen) << ", not 60, 80 from " << Describe(start) << "\n"
      << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("image_moved"));

  PressKeys(dpy, {XK_Control_L, XK_s});
  // Saved: MuPDF draws the image moved by the same distance at its own scale (144 dpi).
  const double mutoolScale = 2.0;
  Box after;
  EXPECT_TRUE(Eventually([&] {
    after = drawnRed("after.ppm");
    return after.count > 1000 && Near(after, Shifted(before, 60 / scale * mutoolScale, 80 / scale * mutoolScale), 4);
  })) << "mutool draws the saved image at " << Describe(after) << ", first at " << Describe(before) << "\n"
      << run.Log();
  RequestClose(dpy, window->id);
  ASSERT_TRUE(run.WaitForExit().has_value()) << "the program did not end with its window\n" << run.Log();
}

}  // namespace
}  // namespace gui
