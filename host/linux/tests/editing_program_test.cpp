// Editing text in place in the program on a private X server, on a twelve-page file: the page
// indicator reads the page in view and jumps to a typed one; in the content mode a second click on
// a line of text opens it for typing, and the typed words show on the page once Escape ends the
// editing. Saved, MuPDF reads and draws them from the file. Screenshots of each step stay in the
// build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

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

TEST_F(EditingProgramTest, TheIndicatorJumpsAndATextBlockIsTypedInPlaceAndSaved) {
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
}

}  // namespace
}  // namespace gui
