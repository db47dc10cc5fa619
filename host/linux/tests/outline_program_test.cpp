// The sidebar's outline and annotations panels in the program on a private X server, on a file
// whose bookmarks and highlight MuPDF made: the outline selects the bookmark of the part scrolled
// into view, a bookmark is added from text selected on a page and renamed in the field that opens
// for it, the annotations panel lists the highlight with its text and exports them as Markdown,
// and the saved file holds the new bookmark at its page as `mutool show` reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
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
using testing::ViewWithText;

constexpr int kPages = 12;
// The page whose line of text becomes a bookmark (index), and the page with the highlight.
constexpr int kHarbourPage = 6, kHighlightPage = 1;

std::vector<ShownView> Views(const ProgramRun& run) {
  const std::optional<nlohmann::json> answer = run.Views();
  return answer ? testing::ShownViews(*answer) : std::vector<ShownView>{};
}

// The sidebar's divider: the leftmost one (the find pad has its own on the right).
std::optional<ShownView> SidebarDivider(const std::vector<ShownView>& views) {
  std::optional<ShownView> found;
  for (const ShownView& view : views)
    if (view.type == "DraggableVerticalDivider" && (!found || view.x < found->x)) found = view;
  return found;
}

// A view of the sidebar's panel (left of its divider) that `match` finds.
std::optional<ShownView> InSidebar(const std::vector<ShownView>& views, const testing::ViewMatch& match) {
  const std::optional<ShownView> divider = SidebarDivider(views);
  if (!divider) return std::nullopt;
  std::optional<ShownView> found;
  for (const ShownView& view : views)
    if (view.x >= 0 && view.x + view.width <= divider->x + 0.5 && match(view)) found = view;
  return found;
}

// A button of the shown panel's bottom bar, by its place from the left; -1 for the last.
std::optional<ShownView> ToolbarButton(const std::vector<ShownView>& views, int index) {
  const std::optional<ShownView> divider = SidebarDivider(views);
  if (!divider) return std::nullopt;
  std::vector<ShownView> bar;
  for (const ShownView& view : views) {
    if (view.type != "MyIconButton" || view.window < 0 || view.x < 0 || view.x + view.width > divider->x + 0.5) continue;
    if (!bar.empty() && view.y > bar.front().y + 2) bar.clear();
    if (bar.empty() || std::abs(view.y - bar.front().y) <= 2) bar.push_back(view);
  }
  std::sort(bar.begin(), bar.end(), [](const ShownView& a, const ShownView& b) { return a.x < b.x; });
  const int at = index < 0 ? static_cast<int>(bar.size()) + index : index;
  if (at < 0 || at >= static_cast<int>(bar.size())) return std::nullopt;
  return bar[static_cast<std::size_t>(at)];
}

// Whether the window shows the box on a colour (the selected row's background) rather than grey.
bool OnColour(Display* dpy, const ProgramWindow& window, const ShownView& box) {
  const int left = static_cast<int>(box.x) - window.x, top = static_cast<int>(box.y) - window.y;
  const int width = static_cast<int>(box.width), height = static_cast<int>(box.height);
  if (left < 0 || top < 0 || width <= 0 || height <= 0) return false;
  XImage* shot = XGetImage(dpy, window.id, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (shot == nullptr) return false;
  int coloured = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(shot, x, y);
      const int r = static_cast<int>((p >> 16) & 0xff), g = static_cast<int>((p >> 8) & 0xff), b = static_cast<int>(p & 0xff);
      coloured += std::max({r, g, b}) - std::min({r, g, b}) > 60;
    }
  }
  XDestroyImage(shot);
  return coloured * 3 > width * height;
}

// The bookmark titles the outline shows on the selection's colour.
std::vector<std::string> SelectedTitles(Display* dpy, const ProgramWindow& window, const ProgramRun& run,
                                        const std::vector<std::string>& titles) {
  std::vector<std::string> selected;
  const std::vector<ShownView> views = Views(run);
  for (const std::string& title : titles)
    if (const std::optional<ShownView> row = InSidebar(views, ViewWithText(title)); row && OnColour(dpy, window, *row))
      selected.push_back(title);
  return selected;
}

// The page the program's latest frame showed most (0-based), from its log (VELLORA_LOG_VIEW=1).
int LastShownPage(const std::string& log) {
  const std::string mark = "[view] y=";
  const std::size_t at = log.rfind(mark);
  if (at == std::string::npos) return -1;
  const std::size_t page = log.find(" page=", at);
  return page == std::string::npos ? -1 : std::atoi(log.c_str() + page + 6);
}

// The topmost whole red square of the document view (each page has one), in screen pixels.
struct Square {
  double x0 = 0, y0 = 0, size = 0;
};
std::optional<Square> TopmostRedSquare(Display* dpy, const ProgramWindow& window, const ShownView& view) {
  const int left = std::max(0, static_cast<int>(view.x) - window.x), top = std::max(0, static_cast<int>(view.y) - window.y);
  const int width = std::min(static_cast<int>(view.width), static_cast<int>(window.width) - left);
  const int height = std::min(static_cast<int>(view.height), static_cast<int>(window.height) - top);
  if (width <= 0 || height <= 0) return std::nullopt;
  XImage* shot = XGetImage(dpy, window.id, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (shot == nullptr) return std::nullopt;
  const auto red = [&](int x, int y) {
    const unsigned long p = XGetPixel(shot, x, y);
    return ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 60 && (p & 0xff) < 60;
  };
  std::optional<Square> found;
  int blobTop = -1, x0 = width, x1 = -1;
  for (int y = 0; y <= height && !found; ++y) {
    int rowX0 = width, rowX1 = -1;
    if (y < height)
      for (int x = 0; x < width; ++x)
        if (red(x, y)) rowX0 = std::min(rowX0, x), rowX1 = std::max(rowX1, x);
    if (rowX1 >= 0) {
      if (blobTop < 0) blobTop = y;
      x0 = std::min(x0, rowX0);
      x1 = std::max(x1, rowX1);
    } else if (blobTop >= 0) {
      // A square cut by the view's top edge is lower than it is wide.
      if (blobTop > 0 && std::abs((y - blobTop) - (x1 - x0 + 1)) <= 3)
        found = Square{double(window.x + left + x0), double(window.y + top + blobTop), double(x1 - x0 + 1)};
      blobTop = -1, x0 = width, x1 = -1;
    }
  }
  XDestroyImage(shot);
  return found;
}

void MoveTo(Display* dpy, double x, double y) {
  XTestFakeMotionEvent(dpy, -1, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), CurrentTime);
  XFlush(dpy);
}

// What `mutool show <file> outline` prints.
std::string MutoolOutline(const fs::path& file) {
  std::string output;
  if (FILE* pipe = popen(("mutool show '" + file.string() + "' outline 2>/dev/null").c_str(), "r")) {
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    pclose(pipe);
  }
  return output;
}

std::string Screenshot(const std::string& name) { return std::string(ARENA_SCREENSHOT_DIR) + "/outline_" + name + ".png"; }

class OutlineProgramTest : public testing::ProgramFixture {
protected:
  OutlineProgramTest() : ProgramFixture("outline") {}
  void SetUp() override {
    ProgramFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    environment["VELLORA_LOG_VIEW"] = "1";
  }
};

TEST_F(OutlineProgramTest, TheOutlineFollowsTakesABookmarkFromTheTextAndTheAnnotationsAreListedExportedAndSaved) {
  const fs::path pdf = home / "bookmarked.pdf";
  std::vector<orvane::testing::PageSpec> pages = orvane::testing::letterPages(kPages);
  pages[kHarbourPage].text = "Harbour";
  pages[kHighlightPage].text = "Lighthouse";
  orvane::testing::writePdf(pdf.string(), pages);
  orvane::testing::addMuPdfOutline(pdf.string(), {{"Opening", 0}, {"Middle", 4}, {"Closing", 9}});
  // Over the line of text: 24 points high from its baseline.
  orvane::testing::addMuPdfHighlight(pdf.string(), kHighlightPage,
                                     {float(orvane::testing::kTextLeft - 2), float(orvane::testing::kTextBaseline - 24),
                                      float(orvane::testing::kTextLeft + 130), float(orvane::testing::kTextBaseline + 4)},
                                     0xffff00);
  const std::vector<std::string> titles{"Opening", "Middle", "Closing"};

  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "outline.log").string());
  ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
  std::optional<ProgramWindow> window;
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  ASSERT_TRUE(Eventually([&] { return LastShownPage(run.Log()) >= 0; })) << run.Log();
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  XFlush(dpy);

  // Ctrl+Alt+1 opens the sidebar on the outline, which shows MuPDF's bookmarks; at the top of the
  // first page, above the first bookmark's point, none is selected.
  PressKeys(dpy, {XK_Control_L, XK_Alt_L, XK_1});
  ASSERT_TRUE(Eventually([&] {
    const std::vector<ShownView> views = Views(run);
    return std::all_of(titles.begin(), titles.end(), [&](const std::string& t) { return InSidebar(views, ViewWithText(t)).has_value(); });
  })) << "the outline does not show the file's bookmarks\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("open"));
  EXPECT_TRUE(SelectedTitles(dpy, *window, run, titles).empty());

  // The wheel over the document until page 6 or a later one shows most: the bookmark of page 5 is
  // the selected one.
  const std::optional<ShownView> document = run.WaitForView(ViewOfType("EditorWidget"));
  ASSERT_TRUE(document) << run.Log();
  MoveTo(dpy, document->centerX(), document->centerY());
  for (int turns = 0; turns < 40 && LastShownPage(run.Log()) < 5; ++turns) {
    const int before = LastShownPage(run.Log());
    testing::WheelClicks(dpy, true, 10);
    Eventually([&] { return LastShownPage(run.Log()) != before; }, std::chrono::seconds(5));
  }
  ASSERT_GE(LastShownPage(run.Log()), 5) << run.Log();
  ASSERT_LT(LastShownPage(run.Log()), 9) << run.Log();
  std::vector<std::string> selected;
  const bool followed = Eventually([&] { return (selected = SelectedTitles(dpy, *window, run, titles)) == std::vector<std::string>{"Middle"}; });
  testing::SaveWindowPng(dpy, *window, Screenshot("followed"));
  ASSERT_TRUE(followed) << "the outline does not select the bookmark of page 5 at page " << LastShownPage(run.Log()) + 1 << "\n"
                        << run.Log();

  // Page 7 at the top of the view with the go-to-page dialog; its line of text selected by a drag
  // and made a bookmark from its context menu, which the outline takes for renaming.
  PressKeys(dpy, {XK_Control_L, XK_Alt_L, XK_g});
  const std::optional<ShownView> dialog = run.WaitForView(ViewOfType("GotoPageDialog"));
  ASSERT_TRUE(dialog) << "the go-to-page dialog did not open\n" << run.Log();
  ASSERT_TRUE(run.WaitForTextInput()) << run.Log();
  const testing::ViewMatch pageField = testing::ViewInside(*dialog, ViewOfType("EditableTextWidget"));
  ASSERT_TRUE(run.EraseAndConfirm(dpy, pageField, 1)) << run.Log();
  ASSERT_TRUE(run.TypeAndConfirm(dpy, pageField, std::to_string(kHarbourPage + 1))) << run.Log();
  PressKeys(dpy, {XK_Return});
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("GotoPageDialog"))) << run.Log();
  ASSERT_TRUE(Eventually([&] { return LastShownPage(run.Log()) == kHarbourPage; })) << run.Log();
  std::optional<Square> square;
  ASSERT_TRUE(Eventually([&] {
    const std::optional<Square> now = TopmostRedSquare(dpy, *window, *document);
    const bool resting = now && square && std::abs(now->y0 - square->y0) < 0.5;
    square = now;
    return resting;
  })) << "no page's red square rests in the document view\n" << run.Log();
  const double scale = square->size / orvane::testing::kSquareSize;
  const double textY = square->y0 + (orvane::testing::kTextBaseline - 8 - orvane::testing::kSquareTop) * scale;
  const double textLeft = square->x0 + (orvane::testing::kTextLeft - 4 - orvane::testing::kSquareLeft) * scale;
  testing::DragLikeAHand(dpy, textLeft, textY, textLeft + 130 * scale, textY);
  testing::SaveWindowPng(dpy, *window, Screenshot("text_selected"));
  MoveTo(dpy, textLeft + 30 * scale, textY);
  XTestFakeButtonEvent(dpy, 3, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 3, False, CurrentTime);
  XFlush(dpy);
  ASSERT_TRUE(run.ClickView(dpy, HostLabel("Add Outline Item"))) << "the text's context menu has no Add Outline Item\n"
                                                                << run.Log();
  const std::optional<ShownView> sidebarEdge = SidebarDivider(Views(run));
  ASSERT_TRUE(sidebarEdge) << run.Log();
  const testing::ViewMatch renameField = [edge = sidebarEdge->x](const ShownView& view) {
    return view.type == "EditableTextWidget" && view.window >= 0 && view.x >= 0 && view.x + view.width <= edge + 0.5;
  };
  // The bookmark holds the selected text and comes after the one before its page. Its rename field
  // opens by itself with the title wholly selected and takes the keyboard from the document.
  ASSERT_TRUE(Eventually([&] { return InSidebar(Views(run), ViewWithText("Harbour")).has_value(); }))
      << "no bookmark with the selected text\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("added"));
  ASSERT_TRUE(run.WaitForView([&](const ShownView& view) { return renameField(view) && view.text == "Harbour"; }))
      << "the rename field does not open with the bookmark's title\n" << run.Log();
  ASSERT_TRUE(run.WaitForTextInput()) << "the rename field does not take the keyboard\n" << run.Log();
  // The whole title is selected: one key takes it.
  PressKeys(dpy, {XK_BackSpace});
  ASSERT_TRUE(run.WaitForView([&](const ShownView& view) { return renameField(view) && view.text.empty(); })) << run.Log();
  ASSERT_TRUE(run.TypeAndConfirm(dpy, renameField, "Harbour mark")) << run.Log();
  PressKeys(dpy, {XK_Return});
  ASSERT_TRUE(Eventually([&] { return InSidebar(Views(run), ViewWithText("Harbour mark")).has_value(); }))
      << "the renamed bookmark does not show\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("renamed"));

  // Ctrl+Alt+3: the annotations panel lists page 2's highlight with its text.
  PressKeys(dpy, {XK_Control_L, XK_Alt_L, XK_3});
  const bool listed = Eventually([&] {
    const std::vector<ShownView> views = Views(run);
    return InSidebar(views, ViewWithText("PAGE 2")) && InSidebar(views, [](const ShownView& view) {
             return view.window >= 0 && view.text.find("Lighthouse") != std::string::npos;
           });
  });
  testing::SaveWindowPng(dpy, *window, Screenshot("annotations"));
  ASSERT_TRUE(listed) << "the annotations panel does not list the highlight with its text\n" << run.Log();

  // Its export button, the last of its bar, offers Markdown; the save panel names the file.
  const std::optional<ShownView> exportButton = ToolbarButton(Views(run), -1);
  ASSERT_TRUE(exportButton) << run.Log();
  testing::ClickAt(dpy, exportButton->centerX(), exportButton->centerY());
  const std::vector<unsigned long> before = testing::ViewableWindows(dpy);
  ASSERT_TRUE(run.ClickView(dpy, HostLabel("Markdown"))) << "the export menu offers no Markdown\n" << run.Log();
  const fs::path summary = home / "summary.md";
  const std::string failure = testing::ChooseInFileChooser(dpy, run, before, summary.string(), testing::ChooserPanel::save);
  ASSERT_EQ(failure, "") << run.Log();
  std::string written;
  EXPECT_TRUE(Eventually([&] {
    written = fs::exists(summary) ? orvane::testing::readFile(summary.string()) : "";
    return written.find("Lighthouse") != std::string::npos;
  })) << "the Markdown summary does not hold the highlight: \"" << written << "\"\n" << run.Log();
  EXPECT_NE(written.find("[page 2]"), std::string::npos) << written;
  testing::SaveWindowPng(dpy, *window, Screenshot("exported"));

  // Saved in place: MuPDF reads the new bookmark after the one before it, at page 7.
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  PressKeys(dpy, {XK_Control_L, XK_s});
  std::string outline;
  EXPECT_TRUE(Eventually([&] {
    outline = MutoolOutline(pdf);
    return outline.find("\"Harbour mark\"\t#page=" + std::to_string(kHarbourPage + 1)) != std::string::npos;
  })) << "mutool reads the outline as:\n" << outline << "\n" << run.Log();
  const std::size_t middle = outline.find("\"Middle\""), added = outline.find("\"Harbour mark\""),
                    closing = outline.find("\"Closing\"");
  EXPECT_TRUE(middle < added && added < closing) << outline;
}

}  // namespace
}  // namespace gui
