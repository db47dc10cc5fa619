// Editing text in place in the program on a private X server, on a twelve-page file: the page
// indicator reads the page in view and jumps to a typed one; in the content mode a second click on
// a line of text opens it for typing, and the typed words show on the page once Escape ends the
// editing; in the annotation mode a click with the free-text tool places a box that takes the
// keyboard at once. Saved, MuPDF reads and draws the words from the file where the program showed
// them. Screenshots of each step stay in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>

#include "host/linux/tests/support/program_fixture.h"
#include "host/linux/tests/support/program_run.h"
#include "host/linux/tests/support/program_window.h"
#include "pdf_factory.h"

// Last: X11's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace gui {
namespace {

namespace fs = std::filesystem;
using testing::Eventually;
using testing::PressKeys;
using testing::ProgramRun;
using testing::ProgramWindow;
using testing::ShownView;
using testing::ViewMatch;
using testing::ViewOfType;
using testing::WindowPixels;

constexpr int kPages = 12;
constexpr const char* kTyped = " there";
// The free text: its words and where it is placed (page points, below the line of text).
constexpr const char* kNoteWords = "Note here";
constexpr double kNoteTop = 450;

std::string Screenshot(const std::string& name) { return std::string(ARENA_SCREENSHOT_DIR) + "/editing_" + name + ".png"; }

// The page shown most, from the frames the program logs (VELLORA_LOG_VIEW); counted from 0.
std::optional<int> ShownPage(const std::string& log) {
  static const std::regex line(R"(\[view\] y=\S+ page=(\d+))");
  std::optional<int> last;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    last = std::stoi((*it)[1]);
  return last;
}

// The first page's red square in the window's pixels: from its top-left pixel, as far right and
// down as it stays red.
struct Square {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool IsRed(std::uint32_t p) { return ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 60 && (p & 0xff) < 60; }
std::optional<Square> FirstRedSquare(const WindowPixels& picture) {
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      if (!IsRed(picture.at(x, y))) continue;
      Square square{x, y, x, y};
      while (square.x1 < picture.width && IsRed(picture.at(square.x1, y))) ++square.x1;
      while (square.y1 < picture.height && IsRed(picture.at(x, square.y1))) ++square.y1;
      if (square.x1 - x > 20 && square.y1 - y > 20) return square;
    }
  return std::nullopt;
}

// How many pixels of the window's box (pixels) are dark, as glyphs are.
int DarkPixels(const WindowPixels& picture, double x0, double y0, double x1, double y1) {
  int dark = 0;
  for (int y = std::max(0, int(y0)); y < std::min(picture.height, int(y1)); ++y)
    for (int x = std::max(0, int(x0)); x < std::min(picture.width, int(x1)); ++x) {
      const std::uint32_t p = picture.at(x, y);
      if (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 3 * 110) ++dark;
    }
  return dark;
}

// The box (page points) around the pixels that `near` takes inside `region` (page points), with
// `toPixel` and `toPoint` between page points and pixels; none when fewer than 20 are.
struct PageBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
template <typename Near, typename ToPixel, typename ToPoint>
std::optional<PageBox> BoxOfColour(const PageBox& region, Near near, ToPixel toPixel, ToPoint toPoint) {
  const auto [left, top] = toPixel(region.x0, region.y0);
  const auto [right, bottom] = toPixel(region.x1, region.y1);
  int count = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  for (int y = int(top); y < int(bottom); ++y)
    for (int x = int(left); x < int(right); ++x) {
      if (!near(x, y)) continue;
      ++count;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    }
  if (count < 20) return std::nullopt;
  const auto [px0, py0] = toPoint(x0, y0);
  const auto [px1, py1] = toPoint(x1, y1);
  return PageBox{px0, py0, px1, py1};
}
// A pixel of the annotation tools' red (a new free text's colour), or of its glyphs' smoothed
// edges over white; black and grey glyphs are not.
bool Reddish(std::uint32_t p) {
  const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
  return r - g > 60 && r - b > 60;
}
std::string Text(const PageBox& box) {
  return "(" + std::to_string(box.x0) + ", " + std::to_string(box.y0) + ", " + std::to_string(box.x1) + ", " +
         std::to_string(box.y1) + ")";
}

// A view of this type whose box holds the point (screen pixels).
ViewMatch OfTypeAt(const std::string& type, double x, double y) {
  return [type, x, y](const ShownView& view) {
    return view.type == type && x >= view.x && x <= view.x + view.width && y >= view.y && y <= view.y + view.height;
  };
}

class EditingProgramTest : public testing::ProgramFixture {
protected:
  EditingProgramTest() : ProgramFixture("editing") {}
  void SetUp() override {
    ProgramFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    environment["VELLORA_LOG_VIEW"] = "1";
  }
};

TEST_F(EditingProgramTest, TheIndicatorJumpsAndATextBlockAndAFreeTextAreTypedInPlaceAndSaved) {
  using orvane::testing::kSquareLeft;
  using orvane::testing::kSquareSize;
  using orvane::testing::kSquareTop;
  using orvane::testing::kTextBaseline;
  using orvane::testing::kTextLeft;
  const fs::path pdf = home / "twelve pages.pdf";
  orvane::testing::writePdf(pdf.string(), orvane::testing::letterPages(kPages));
  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "editing.log").string());
  ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
  std::optional<ProgramWindow> window;
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  std::optional<Square> square;
  ASSERT_TRUE(Eventually([&] { return (square = FirstRedSquare(testing::GrabWindow(dpy, *window))).has_value(); }))
      << "the first page does not show\n" << run.Log();
  XSetInputFocus(dpy, window->id, RevertToParent, CurrentTime);
  XFlush(dpy);
  // Page points to screen pixels, from the first page's square.
  const double scale = (square->x1 - square->x0) / kSquareSize;
  const auto screenX = [&](double x) { return window->x + square->x0 + (x - kSquareLeft) * scale; };
  const auto screenY = [&](double y) { return window->y + square->y0 + (y - kSquareTop) * scale; };
  const auto shownPageIs = [&](int page) { return Eventually([&] { return ShownPage(run.Log()) == page; }); };

  // Page 3 through the go-to-page dialog: the indicator reads it.
  PressKeys(dpy, {XK_Control_L, XK_Alt_L, XK_g});
  const std::optional<ShownView> dialog = run.WaitForView(ViewOfType("GotoPageDialog"));
  ASSERT_TRUE(dialog) << "the go-to-page dialog did not open\n" << run.Log();
  ASSERT_TRUE(run.WaitForTextInput()) << run.Log();
  const ViewMatch dialogField = testing::ViewInside(*dialog, ViewOfType("EditableTextWidget"));
  ASSERT_TRUE(run.EraseAndConfirm(dpy, dialogField, 1)) << run.Log();
  ASSERT_TRUE(run.TypeAndConfirm(dpy, dialogField, "3")) << run.Log();
  PressKeys(dpy, {XK_Return});
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("GotoPageDialog"))) << run.Log();
  ASSERT_TRUE(shownPageIs(2)) << run.Log();
  const std::optional<ShownView> count = run.WaitForView(testing::ViewWithText("/ 12"));
  ASSERT_TRUE(count) << "no page count in the indicator\n" << run.Log();
  // The indicator's field sits left of its count, on its line.
  const ViewMatch indicatorField = [count](const ShownView& view) {
    return view.type == "EditableTextWidget" && view.x < count->x && count->x - (view.x + view.width) < 40 &&
           std::abs(view.centerY() - count->centerY()) < 10;
  };
  EXPECT_TRUE(run.WaitForView([&](const ShownView& view) { return indicatorField(view) && view.text == "3"; }))
      << "the indicator does not read 3 / 12\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("page_3"));

  // Hovered, the indicator's field takes the keyboard with its number selected: 7 and Enter go to
  // page 7, and 1 and Enter back to the first.
  const std::optional<ShownView> field = testing::ShownNow(run, indicatorField);
  ASSERT_TRUE(field) << run.Log();
  testing::MovePointerInto(dpy, *window, int(field->centerX()) - window->x, int(field->centerY()) - window->y);
  ASSERT_TRUE(run.WaitForTextInput()) << "the hovered indicator did not take the keyboard\n" << run.Log();
  testing::TypeCharacter(dpy, '7');
  ASSERT_TRUE(run.WaitForView([&](const ShownView& view) { return indicatorField(view) && view.text == "7"; }))
      << "the typed number did not replace the page's\n" << run.Log();
  PressKeys(dpy, {XK_Return});
  EXPECT_TRUE(shownPageIs(6)) << "7 and Enter did not show page 7\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("page_7"));
  testing::TypeCharacter(dpy, '1');
  PressKeys(dpy, {XK_Return});
  ASSERT_TRUE(shownPageIs(0)) << run.Log();
  // The first page's square where the view settled.
  ASSERT_TRUE(Eventually([&] {
    const std::optional<Square> before = square;
    square = FirstRedSquare(testing::GrabWindow(dpy, *window));
    return square && before && square->x0 == before->x0 && square->y0 == before->y0 && square->x1 == before->x1;
  })) << "the first page does not show again\n" << run.Log();

  // The content mode's text tool: a first click on the line selects it, a second one opens it for
  // typing with the caret in it.
  PressKeys(dpy, {XK_Control_L, XK_Alt_L, XK_x});
  ASSERT_TRUE(run.WaitForView(ViewOfType("ContentModebar"))) << "no content mode\n" << run.Log();
  const double lineY = screenY(kTextBaseline - 8);
  const double inWord = screenX(kTextLeft + 20);
  // Where the typed words go: right of the word, or on a line below when the block wraps them.
  const auto wordsShown = [&] {
    const WindowPixels picture = testing::GrabWindow(dpy, *window);
    const auto dark = [&](double x0, double y0, double x1, double y1) {
      return DarkPixels(picture, screenX(x0) - window->x, screenY(y0) - window->y, screenX(x1) - window->x,
                        screenY(y1) - window->y);
    };
    return dark(kTextLeft + 85, kTextBaseline - 20, kTextLeft + 160, kTextBaseline + 4) +
           dark(kTextLeft, kTextBaseline + 8, kTextLeft + 160, kTextBaseline + 40);
  };
  ASSERT_LT(wordsShown(), 5) << "the page shows something beside its line";
  testing::ClickAt(dpy, inWord, lineY);
  ASSERT_TRUE(run.WaitForView(ViewOfType("DraggableAreaWidget"))) << "the first click selected nothing\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("block_selected"));
  testing::ClickAt(dpy, inWord, lineY);
  const std::optional<ShownView> editing = run.WaitForView(ViewOfType("ParaEditingView"));
  testing::SaveWindowPng(dpy, *window, Screenshot("block_editing"));
  ASSERT_TRUE(editing) << "the second click did not open the text for typing\n" << run.Log();
  ASSERT_TRUE(run.WaitForTextInput()) << "the text block has no keyboard\n" << run.Log();
  const ViewMatch block = OfTypeAt("ParaEditableText", inWord, lineY);
  ASSERT_TRUE(run.WaitForView([&](const ShownView& view) { return block(view) && view.text == "Page 1"; }))
      << "the block does not hold its line\n" << run.Log();
  PressKeys(dpy, {XK_End});
  std::string shown;
  ASSERT_TRUE(run.TypeAndConfirm(dpy, block, kTyped, testing::kProgramDeadline, &shown))
      << "the block shows \"" << shown << "\"\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("block_typed"));
  PressKeys(dpy, {XK_Escape});
  ASSERT_TRUE(run.WaitForNoView(ViewOfType("ParaEditingView"))) << "Escape did not end the editing\n" << run.Log();
  int dark = 0;
  EXPECT_TRUE(Eventually([&] { return (dark = wordsShown()) > 40; }))
      << "the page does not show the typed words (" << dark << " dark pixels)\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("block_done"));

  // Saved: MuPDF reads the edited line from the file.
  PressKeys(dpy, {XK_Control_L, XK_s});
  std::string text;
  EXPECT_TRUE(Eventually([&] {
    text = orvane::testing::mutoolText(pdf.string(), 0);
    // The block wraps the typed words onto a line of their own: spaces and breaks are left out.
    std::string letters = text, expected = std::string("Page 1") + kTyped;
    std::erase_if(letters, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    std::erase_if(expected, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    return letters.find(expected) != std::string::npos;
  })) << "MuPDF reads from the saved page: " << text << "\n" << run.Log();
  // MuPDF draws the typed words where the program showed them, beside or below the line.
  const orvane::testing::ReadPage drawn = orvane::testing::mutoolDraw(pdf.string(), 0);
  const auto box = [](double x0, double y0, double x1, double y1) {
    return orvane::testing::Box{float(x0), float(y0), float(x1), float(y1)};
  };
  EXPECT_GT(drawn.pixelsNear(box(kTextLeft + 85, kTextBaseline - 20, kTextLeft + 160, kTextBaseline + 4), 0x000000) +
                drawn.pixelsNear(box(kTextLeft, kTextBaseline + 8, kTextLeft + 160, kTextBaseline + 40), 0x000000),
            20)
      << "MuPDF draws no typed words beside the line";

  // Annotate, then the free-text tool, the second to last of the bar's eight; chosen, it shows the
  // arrow of its drop-down.
  ASSERT_TRUE(run.ClickView(dpy, testing::ViewWithText("Annotate"))) << "no Annotate in the title bar\n" << run.Log();
  std::vector<ShownView> tools;
  const auto toolsShown = [&] {
    const std::vector<ShownView> bars = testing::ViewsNow(run, ViewOfType("AnnotationModebar"));
    if (bars.empty()) return false;
    tools = testing::ViewsNow(run, testing::ViewInside(bars.back(), ViewOfType("ModebarDropdownButton")));
    std::sort(tools.begin(), tools.end(), [](const ShownView& a, const ShownView& b) { return a.x < b.x; });
    return tools.size() == 8;
  };
  ASSERT_TRUE(Eventually(toolsShown)) << "no annotation bar with its tools\n" << run.Log();
  testing::ClickAt(dpy, tools[6].centerX(), tools[6].centerY());
  ASSERT_TRUE(Eventually([&] { return toolsShown() && tools[6].width > 40; })) << "the free-text tool was not chosen\n"
                                                                             << run.Log();
  // The page where it rests under the bar.
  ASSERT_TRUE(Eventually([&] {
    const std::optional<Square> before = square;
    square = FirstRedSquare(testing::GrabWindow(dpy, *window));
    return square && before && square->x0 == before->x0 && square->y0 == before->y0 && square->x1 == before->x1;
  })) << "the first page does not rest\n" << run.Log();

  // A click below the line of text places the box: it takes the keyboard at once, and the words
  // typed key by key show in it.
  const double noteX = screenX(kTextLeft), noteY = screenY(kNoteTop);
  testing::ClickAt(dpy, noteX, noteY);
  const ViewMatch note = OfTypeAt("EditableTextWidget", noteX + 4, noteY);
  const bool placed = run.WaitForView(note).has_value();
  testing::SaveWindowPng(dpy, *window, Screenshot("note_placed"));
  ASSERT_TRUE(placed) << "the click placed no free text\n" << run.Log();
  ASSERT_TRUE(run.WaitForTextInput()) << "the free text has no keyboard\n" << run.Log();
  ASSERT_TRUE(run.TypeAndConfirm(dpy, note, kNoteWords, testing::kProgramDeadline, &shown))
      << "the free text shows \"" << shown << "\"\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("note_typed"));
  // Escape leaves the box, which sends its words to the file; the pointer goes away from it.
  PressKeys(dpy, {XK_Escape});
  testing::MovePointerInto(dpy, *window, 4, int(window->height) - 4);
  ASSERT_TRUE(run.WaitForViews([](const nlohmann::json& answer) {
    for (const auto& entry : answer["windows"])
      if (entry["textInput"]["active"] == true) return false;
    return true;
  })) << "Escape left the free text with the keyboard\n" << run.Log();

  // Where the program draws the words, in page points: the same box twice in a row.
  const PageBox around{kTextLeft - 20, kNoteTop - 40, kTextLeft + 250, kNoteTop + 40};
  std::optional<PageBox> shownBox, lastBox;
  const bool settled = Eventually([&] {
    const WindowPixels picture = testing::GrabWindow(dpy, *window);
    lastBox = std::exchange(
        shownBox, BoxOfColour(
                      around,
                      [&](int x, int y) {
                        return x >= 0 && y >= 0 && x < picture.width && y < picture.height &&
                               Reddish(picture.at(x, y));
                      },
                      [&](double x, double y) { return std::pair{screenX(x) - window->x, screenY(y) - window->y}; },
                      [&](int x, int y) {
                        return std::pair{kSquareLeft + (x + window->x - screenX(kSquareLeft)) / scale,
                                         kSquareTop + (y + window->y - screenY(kSquareTop)) / scale};
                      }));
    return shownBox && lastBox && Text(*shownBox) == Text(*lastBox);
  });
  testing::SaveWindowPng(dpy, *window, Screenshot("note_done"));
  ASSERT_TRUE(settled) << "the page does not show the free text's words\n" << run.Log();

  // Saved: MuPDF draws the words where the program showed them.
  PressKeys(dpy, {XK_Control_L, XK_s});
  std::optional<PageBox> drawnBox;
  EXPECT_TRUE(Eventually([&] {
    const orvane::testing::ReadPage page = orvane::testing::mutoolDraw(pdf.string(), 0);
    drawnBox = BoxOfColour(
        around,
        [&](int x, int y) {
          return x >= 0 && y >= 0 && x < page.width && y < page.height && Reddish(page.pixel(x, y));
        },
        [](double x, double y) { return std::pair{x, y}; }, [](int x, int y) { return std::pair{double(x), double(y)}; });
    return drawnBox.has_value();
  })) << "MuPDF draws no free text in the saved file\n" << run.Log();
  if (drawnBox) {
    constexpr double kSlack = 4;  // points: two renderers' glyph edges and the window's pixels
    EXPECT_NEAR(drawnBox->x0, shownBox->x0, kSlack) << Text(*drawnBox) << " drawn, " << Text(*shownBox) << " shown";
    EXPECT_NEAR(drawnBox->y0, shownBox->y0, kSlack) << Text(*drawnBox) << " drawn, " << Text(*shownBox) << " shown";
    EXPECT_NEAR(drawnBox->x1, shownBox->x1, kSlack) << Text(*drawnBox) << " drawn, " << Text(*shownBox) << " shown";
    EXPECT_NEAR(drawnBox->y1, shownBox->y1, kSlack) << Text(*drawnBox) << " drawn, " << Text(*shownBox) << " shown";
  }
}

}  // namespace
}  // namespace gui
