// The document view of the program on a private X server, driven by the pointer and the keys: a
// square annotation shows a box under the pointer, its handles when clicked and a resize cursor
// over a corner; a drag moves it, Ctrl+Z moves it back, a drag over text selects the text, and the
// saved file shows the square, drawn by `mutool draw`, where the program showed it last. The tool
// commands bring their mode's bar into view. The floating bars recolour, thicken, comment and
// rotate what is selected, and MuPDF finds it all in the saved file. Screenshots of each step stay
// in the build folder.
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

// The box around the pixels that `match` takes (0xRRGGBB), within `within` when given.
template <typename Match>
Box BoxWhere(const Picture& picture, Match match, std::optional<Box> within = std::nullopt) {
  const Box area = within.value_or(Box{0, 0, double(picture.width), double(picture.height), 0});
  Box box{1e9, 1e9, -1e9, -1e9, 0};
  for (int y = std::max(0, int(area.y0)); y < std::min(picture.height, int(area.y1)); ++y) {
    for (int x = std::max(0, int(area.x0)); x < std::min(picture.width, int(area.x1)); ++x) {
      if (!match(picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                static_cast<std::size_t>(x)]))
        continue;
      box.x0 = std::min(box.x0, double(x));
      box.y0 = std::min(box.y0, double(y));
      box.x1 = std::max(box.x1, double(x + 1));
      box.y1 = std::max(box.y1, double(y + 1));
      ++box.count;
    }
  }
  return box;
}

// The box around the pixels that are plainly one primary colour (0xff0000 or 0x0000ff), within
// `within` when given (the document view, away from the title bar's buttons).
Box BoxOf(const Picture& picture, std::uint32_t colour, std::optional<Box> within = std::nullopt) {
  return BoxWhere(picture, [colour](std::uint32_t p) {
    const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    return colour == kBlue ? (b > 200 && r < 60 && g < 60) : (r > 200 && g < 60 && b < 60);
  }, within);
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

  // Waits until the program shows the file: its window and its document view are known after.
  void WaitForDocument(ProgramRun& run) {
    ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
    ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); }))
        << run.Log();
    const std::optional<ShownView> view = run.WaitForView(ViewOfType("EditorWidget"));
    ASSERT_TRUE(view) << "no document view\n" << run.Log();
    documentView = Box{view->x - window->x, view->y - window->y, view->x - window->x + view->width,
                       view->y - window->y + view->height, 0};
  }

  // Takes the image tool of the content mode, points at the image at `x`, `y` (screen pixels) until
  // its box shows under the pointer, and clicks it: selected, it shows its handles.
  void SelectImage(ProgramRun& run, double x, double y) {
    PressKeys(dpy, {XK_Control_L, XK_Alt_L, XK_i});
    ASSERT_TRUE(run.WaitForView(ViewOfType("ContentModebar"))) << "no content mode\n" << run.Log();
    // The image is found under the pointer once the page's content has loaded.
    MoveTo(dpy, x, y);
    ASSERT_TRUE(Eventually([&] {
      MoveTo(dpy, x + 1, y);
      MoveTo(dpy, x, y);
      return run.WaitForView(ViewOfType("HoverBox"), std::chrono::seconds(5)).has_value();
    })) << "no hover box over the image\n" << run.Log();
    testing::SaveWindowPng(dpy, *window, Screenshot("image_hover"));
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
    ASSERT_TRUE(Eventually([&] { return ViewsOfType(run, "DraggableAreaWidget").size() == 9; }))
        << "no handles after the click\n" << run.Log();
  }

  // MuPDF's picture of the file's first page at 144 dpi; empty while the file cannot be drawn (being
  // written).
  Picture Drawn(const fs::path& pdf, const std::string& name) {
    const fs::path drawn = home / name;
    const std::string command = "mutool draw -q -r 144 -o '" + drawn.string() + "' '" + pdf.string() + "' 1 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    return ReadPpm(drawn);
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
  ASSERT_NO_FATAL_FAILURE(WaitForDocument(run));
  // The window's picture in screen pixels: the window's own origin is added for the pointer.
  const double ox = window->x, oy = window->y;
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
  const Picture reference = Drawn(pdf, "drawn.ppm");
  ASSERT_GT(reference.width, 0) << "mutool cannot draw the saved file";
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
  const auto drawnRed = [&](const std::string& name) { return BoxOf(Drawn(pdf, name), 0xff0000); };
  const Box before = drawnRed("before.ppm");
  ASSERT_GT(before.count, 1000) << "mutool draws no image";
  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "image.log").string());
  ASSERT_NO_FATAL_FAILURE(WaitForDocument(run));
  const double ox = window->x, oy = window->y;
  Box red;
  ASSERT_TRUE(Eventually([&] {
    red = BoxOf(WindowPicture(dpy, *window), 0xff0000, documentView);
    return red.count > 100;
  })) << "the image does not show\n" << run.Log();
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  const Box start = red;
  // Pixels per point: the red quarter is 25 points wide.
  const double scale = start.width() / 25;

  // The image tool of the content mode finds images only.
  ASSERT_NO_FATAL_FAILURE(SelectImage(run, ox + start.centerX(), oy + start.centerY()));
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

// Pixels near the quick green (0x4CAF50) that recolours the square.
bool Greenish(std::uint32_t p) {
  const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
  return std::abs(r - 0x4c) < 40 && std::abs(g - 0xaf) < 40 && std::abs(b - 0x50) < 40;
}

// How many pixels of column `x` from `y0` to `y1` are greenish: the square's bottom edge where the
// column crosses it below the square's middle.
int GreenRun(const Picture& picture, double x, double y0, double y1) {
  int count = 0;
  const int column = int(x);
  if (column < 0 || column >= picture.width) return 0;
  for (int y = std::max(0, int(y0)); y < std::min(picture.height, int(y1)); ++y)
    if (Greenish(picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                static_cast<std::size_t>(column)]))
      ++count;
  return count;
}

// The views that `match` finds, left to right.
std::vector<ShownView> LeftToRight(const ProgramRun& run, const testing::ViewMatch& match) {
  std::vector<ShownView> views = testing::ViewsNow(run, match);
  std::sort(views.begin(), views.end(), [](const ShownView& a, const ShownView& b) { return a.x < b.x; });
  return views;
}

// The floating bars in one run: a selected square shows its bar above it, whose quick green
// recolours it and whose thickness slider thickens it while dragged; a note's panel keeps what was
// typed into it after a click elsewhere; an image's bar rotates it. Saved, MuPDF draws the square
// green and thick and the image turned, and reads the note's comment.
TEST_F(ArenaProgramTest, TheFloatingBarsRecolourThickenCommentAndRotateAndTheSavedFileKeepsIt) {
  const fs::path pdf = home / "bars.pdf";
  // A 100 x 50 point image whose upper left quarter is red, its top 340 points below the page's.
  orvane::testing::writeContentPdf(pdf.string(), {"q 100 0 0 50 320 402 cm /Im1 Do Q\n"});
  constexpr double kImageLeft = 320, kImageTop = 340;
  // Well below the top, so that the square's bar goes above it.
  constexpr orvane::testing::Box kBarSquare{100, 200, 250, 300};
  orvane::testing::addMuPdfSquare(pdf.string(), 0, kBarSquare, kBlue);
  orvane::testing::addMuPdfNote(pdf.string(), 0, {450, 220, 470, 240});
  const Picture first = Drawn(pdf, "bars_before.ppm");
  const Box drawnRed = BoxOf(first, 0xff0000);
  ASSERT_GT(drawnRed.count, 1000) << "mutool draws no image";

  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "bars.log").string());
  ASSERT_NO_FATAL_FAILURE(WaitForDocument(run));
  const double ox = window->x, oy = window->y;
  // The image's red quarter is the page's only red; the blue above it is the square.
  Box red, square;
  ASSERT_TRUE(Eventually([&] {
    const Picture picture = WindowPicture(dpy, *window);
    red = BoxOf(picture, 0xff0000, documentView);
    if (red.count < 100) return false;
    square = BoxOf(picture, kBlue, Box{documentView->x0, documentView->y0, documentView->x1, red.y0 - 10, 0});
    return square.count > 1000;
  })) << "the page does not show the image and the square: red " << Describe(red) << ", blue " << Describe(square)
      << "\n" << run.Log();
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  // Pixels per point, and the page's top-left corner in window pixels.
  const double scale = square.width() / (kBarSquare.x1 - kBarSquare.x0);
  const double pageX = square.x0 - kBarSquare.x0 * scale, pageY = square.y0 - kBarSquare.y0 * scale;
  ASSERT_NEAR(red.x0, pageX + kImageLeft * scale, 3) << Describe(red) << " beside the square " << Describe(square);
  ASSERT_NEAR(red.y0, pageY + kImageTop * scale, 3) << Describe(red) << " beside the square " << Describe(square);
  testing::SaveWindowPng(dpy, *window, Screenshot("bars_start"));

  // Selected, the square shows its bar 20 above it, centred over it.
  testing::ClickAt(dpy, ox + square.centerX(), oy + square.centerY());
  const std::optional<ShownView> bar = run.WaitForView(ViewOfType("AnnotationFloatingbar"));
  ASSERT_TRUE(bar) << "no bar over the selected square\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("bars_square_bar"));
  EXPECT_NEAR(bar->y + bar->height, oy + square.y0 - 20, 3) << "the bar's bottom, over the square at " << Describe(square);
  EXPECT_NEAR(bar->centerX(), ox + square.centerX(), 3);

  // The quick green: the bar's green swatch recolours the square's edge.
  const Box barBox{bar->x - ox, bar->y - oy, bar->x - ox + bar->width, bar->y - oy + bar->height, 0};
  Box swatch;
  ASSERT_TRUE(Eventually([&] { return (swatch = BoxWhere(WindowPicture(dpy, *window), Greenish, barBox)).count > 50; }))
      << "no green swatch in the bar\n" << run.Log();
  testing::ClickAt(dpy, ox + swatch.centerX(), oy + swatch.centerY());
  // Below the bar, around the square.
  const Box edgeArea{square.x0 - 12, std::max(square.y0 - 12, barBox.y1 + 1), square.x1 + 12, square.y1 + 12, 0};
  Box green;
  ASSERT_TRUE(Eventually([&] {
    green = BoxWhere(WindowPicture(dpy, *window), Greenish, edgeArea);
    return green.count > 200 && Near(green, square, 4);
  })) << "the square's edge is not green: " << Describe(green) << " around " << Describe(square) << "\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("bars_green"));

  // The thickness slider thickens the edge while it is dragged; letting go closes it. The edge is
  // measured on the square's bottom, away from the handles.
  const double column = square.x0 + 0.3 * square.width();
  const auto edge = [&] { return GreenRun(WindowPicture(dpy, *window), column, square.centerY(), square.y1 + 30); };
  const int thin = edge();
  ASSERT_GT(thin, 0);
  const std::vector<ShownView> dialogButtons = LeftToRight(run, testing::ViewInside(*bar, ViewOfType("FloatingbarDialogButton")));
  ASSERT_EQ(dialogButtons.size(), 2u) << "a square's bar has the palette and the thickness";
  testing::ClickAt(dpy, dialogButtons[1].centerX(), dialogButtons[1].centerY());
  const std::optional<ShownView> pad = run.WaitForView(ViewOfType("Sliderpad"));
  ASSERT_TRUE(pad) << "the thickness button opened no slider\n" << run.Log();
  const std::optional<ShownView> slider = run.WaitForView(testing::ViewInside(*pad, ViewOfType("Slider")));
  ASSERT_TRUE(slider) << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("bars_thickness_pad"));
  // From 2 points to about 9.
  const double fromX = slider->x + 0.34 * slider->width, toX = slider->x + 0.6 * slider->width;
  MoveTo(dpy, fromX, slider->centerY());
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  for (int i = 1; i <= 8; ++i) MoveTo(dpy, fromX + (toX - fromX) * i / 8, slider->centerY());
  int thick = 0;
  EXPECT_TRUE(Eventually([&] { return (thick = edge()) > 2.5 * thin; }))
      << "the edge, " << thin << " pixels, is " << thick << " while the slider is held\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("bars_thickening"));
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XFlush(dpy);
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("Sliderpad"))) << "letting go left the slider open\n" << run.Log();
  thick = edge();
  const Box around{square.x0 - 30, barBox.y1 + 1, square.x1 + 30, square.y1 + 30, 0};
  const Box thickGreen = BoxWhere(WindowPicture(dpy, *window), Greenish, around);
  PressKeys(dpy, {XK_Escape});
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("AnnotationFloatingbar"))) << run.Log();

  // The note's panel takes a comment; a click elsewhere on the page stores it.
  const std::string comment = "Ask Jo";
  testing::ClickAt(dpy, ox + pageX + 460 * scale, oy + pageY + 230 * scale);
  const std::optional<ShownView> panel = run.WaitForView(ViewOfType("AnnotationNoteFloatingbar"));
  ASSERT_TRUE(panel) << "the note opened no panel\n" << run.Log();
  const testing::ViewMatch field = testing::ViewInside(*panel, ViewOfType("EditableTextWidget"));
  ASSERT_TRUE(run.WaitForTextInput()) << "an empty note's comment does not take the keys\n" << run.Log();
  ASSERT_TRUE(run.TypeAndConfirm(dpy, field, comment)) << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("bars_note"));
  // Left of the image, below the square: away from the panel.
  const double elsewhereX = ox + pageX + 40 * scale, elsewhereY = oy + pageY + 420 * scale;
  ASSERT_FALSE(elsewhereX >= panel->x && elsewhereX <= panel->x + panel->width && elsewhereY >= panel->y &&
               elsewhereY <= panel->y + panel->height) << "the click elsewhere would fall on the panel";
  testing::ClickAt(dpy, elsewhereX, elsewhereY);
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("AnnotationNoteFloatingbar"))) << "the panel stays\n" << run.Log();
  // Selected again, the note shows the stored comment.
  testing::ClickAt(dpy, ox + pageX + 460 * scale, oy + pageY + 230 * scale);
  EXPECT_TRUE(run.WaitForView([&](const ShownView& view) {
    return view.type == "EditableTextWidget" && view.text == comment;
  })) << "the note lost its comment\n" << run.Log();
  PressKeys(dpy, {XK_Escape});
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("AnnotationNoteFloatingbar"))) << run.Log();

  // The image's bar turns it back by 90 degrees: its red quarter goes to another corner.
  ASSERT_NO_FATAL_FAILURE(SelectImage(run, ox + red.centerX(), oy + red.centerY()));
  const std::optional<ShownView> imageBar = run.WaitForView(ViewOfType("ImageFloatingbar"));
  ASSERT_TRUE(imageBar) << "no bar over the selected image\n" << run.Log();
  const std::vector<ShownView> imageButtons = LeftToRight(run, testing::ViewInside(*imageBar, ViewOfType("MyIconButton")));
  ASSERT_EQ(imageButtons.size(), 6u) << run.Log();
  testing::ClickAt(dpy, imageButtons[0].centerX(), imageButtons[0].centerY());
  Box turned;
  const auto turnedAway = [&] {
    turned = BoxOf(WindowPicture(dpy, *window), 0xff0000, documentView);
    return turned.count > 100 && std::hypot(turned.centerX() - red.centerX(), turned.centerY() - red.centerY()) > 10 * scale;
  };
  EXPECT_TRUE(Eventually(turnedAway)) << "the red quarter " << Describe(red) << " is at " << Describe(turned) << "\n"
                                      << run.Log();
  // The selection's marks turn with it: the lying image's handles now stand upright.
  EXPECT_TRUE(Eventually([&] {
    const std::vector<ShownView> marks = ViewsOfType(run, "DraggableAreaWidget");
    if (marks.empty()) return false;
    double x0 = marks[0].x, y0 = marks[0].y, x1 = x0, y1 = y0;
    for (const ShownView& mark : marks) {
      x0 = std::min(x0, mark.x);
      y0 = std::min(y0, mark.y);
      x1 = std::max(x1, mark.x + mark.width);
      y1 = std::max(y1, mark.y + mark.height);
    }
    return y1 - y0 > 1.5 * (x1 - x0);
  })) << "the handles stay on the image's old place\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("bars_image_turned"));
  // Let go, with no bar over it, the quarter shows whole.
  PressKeys(dpy, {XK_Escape});
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("ImageFloatingbar"))) << run.Log();
  EXPECT_TRUE(Eventually([&] { return turnedAway() && std::abs(turned.count - red.count) < red.count / 10; }))
      << "the red quarter " << Describe(red) << " shows as " << Describe(turned) << " once turned\n" << run.Log();

  // Saved and read back by MuPDF: the note's comment, the green thick edge where the program shows
  // it, and the red quarter where the turn put it, each in MuPDF's 2 pixels a point.
  PressKeys(dpy, {XK_Control_L, XK_s});
  std::string shown;
  EXPECT_TRUE(Eventually([&] {
    shown = orvane::testing::mutoolShow(pdf.string(), "pages/1/Annots/*/Contents");
    return shown.find(comment) != std::string::npos;
  })) << "MuPDF reads no comment: " << shown << "\n" << run.Log();
  RequestClose(dpy, window->id);
  ASSERT_TRUE(run.WaitForExit().has_value()) << "the program did not end with its window\n" << run.Log();

  const Picture saved = Drawn(pdf, "bars_after.ppm");
  ASSERT_GT(saved.width, 0) << "mutool cannot draw the saved file";
  // The page's origin in MuPDF's picture, from the image's first place.
  const double mupdfX = drawnRed.x0 - kImageLeft * 2, mupdfY = drawnRed.y0 - kImageTop * 2;
  const Box savedGreen = BoxWhere(saved, Greenish);
  const auto inPoints = [](const Box& b, double x, double y, double perPoint) {
    return Box{(b.x0 - x) / perPoint, (b.y0 - y) / perPoint, (b.x1 - x) / perPoint, (b.y1 - y) / perPoint, b.count};
  };
  EXPECT_GT(savedGreen.count, 1000) << "mutool draws no green";
  EXPECT_TRUE(Near(inPoints(savedGreen, mupdfX, mupdfY, 2), inPoints(thickGreen, pageX, pageY, scale), 3))
      << "mutool draws the green at " << Describe(savedGreen) << ", the program at " << Describe(thickGreen);
  const int savedEdge = GreenRun(saved, savedGreen.x0 + 0.3 * savedGreen.width(), savedGreen.centerY(), savedGreen.y1 + 2);
  EXPECT_NEAR(savedEdge / 2.0, thick / scale, 1.5) << "mutool's edge is " << savedEdge << " pixels, the program's " << thick;
  EXPECT_GT(savedEdge / 2.0, 4) << "the saved edge is not thickened";
  const Box savedRed = BoxOf(saved, 0xff0000);
  const double dx = (turned.centerX() - red.centerX()) / scale * 2, dy = (turned.centerY() - red.centerY()) / scale * 2;
  EXPECT_NEAR(savedRed.centerX(), drawnRed.centerX() + dx, 4) << Describe(savedRed) << " first " << Describe(drawnRed);
  EXPECT_NEAR(savedRed.centerY(), drawnRed.centerY() + dy, 4) << Describe(savedRed) << " first " << Describe(drawnRed);
}

}  // namespace
}  // namespace gui
