// A scene file drives the program on a private X server as a person would: its fake cursor moves to
// Annotate in the title bar and clicks it, clicks the highlight tool of the annotation bar and
// drags over the page's line of text. The window shows the cursor and the highlight, the log ends
// with "[scene] done", the scene saves the file, which holds the highlight over the text, and
// exports its page as an image. Screenshots stay in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/linux/tests/support/program_fixture.h"
#include "host/linux/tests/support/program_run.h"
#include "host/linux/tests/support/program_window.h"
#include "host/linux/tests/support/window_shot.h"
#include "pdf_factory.h"

// Last: X11's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace gui {
namespace {

namespace fs = std::filesystem;
using orvane::testing::Box;
using testing::Eventually;
using testing::ProgramRun;
using testing::ProgramWindow;
using testing::Shot;
using testing::TakeShot;
using testing::ViewOfType;

constexpr std::uint32_t kYellow = 0xFDD835;  // the highlight's default

std::string Screenshot(const std::string& name) { return std::string(ARENA_SCREENSHOT_DIR) + "/scene_" + name + ".png"; }

class SceneProgramTest : public testing::ProgramFixture {
protected:
  SceneProgramTest() : ProgramFixture("scene") {}

  // Window pixels of a box in page points, from the page's red square.
  Box Shown(const Box& points) const {
    const auto x = [&](double v) { return float(page.x0 + (v - orvane::testing::kSquareLeft) * scale); };
    const auto y = [&](double v) { return float(page.y0 + (v - orvane::testing::kSquareTop) * scale); };
    return {x(points.x0), y(points.y0), x(points.x1), y(points.y1)};
  }

  std::optional<ProgramWindow> window;
  Box page;
  double scale = 1;
};

TEST_F(SceneProgramTest, TheSceneAnnotatesChoosesTheHighlightAndDragsOverTheLineShowingItsCursor) {
  using orvane::testing::kTextBaseline;
  using orvane::testing::kTextLeft;
  using orvane::testing::kTextSize;
  const fs::path pdf = home / "scene.pdf";
  orvane::testing::writePdf(pdf.string(), orvane::testing::letterPages(1));
  const Box word{float(kTextLeft), float(kTextBaseline - kTextSize * 0.7), float(kTextLeft + 54), float(kTextBaseline)};
  const double middle = (word.y0 + word.y1) / 2;
  // The annotation bar slides in before its tool is aimed at. The cursor rests on blank page,
  // right of the square and well above the line.
  const double restX = 330, restY = 150;
  const fs::path scene = home / "scene.json";
  const fs::path exported = home / "exported";
  fs::create_directories(exported);
  std::ofstream(scene) << R"({"steps": [
    {"op": "cursor", "at": {"global": [400, 400]}},
    {"op": "move", "to": {"mode": "annotation"}, "ms": 500}, {"op": "click"}, {"op": "wait", "ms": 1500},
    {"op": "move", "to": {"tool": "Highlight"}, "ms": 500}, {"op": "click"},
    {"op": "drag", "path": [{"page": 0, "pt": [)" << word.x0 - 6 << ", " << middle << R"(]},
                            {"page": 0, "pt": [)" << word.x1 + 10 << ", " << middle << R"(]}], "ms": 600},
    {"op": "move", "to": {"page": 0, "pt": [)" << restX << ", " << restY << R"(]}, "ms": 300},
    {"op": "mark", "name": "shown", "ms": 6000},
    {"op": "key", "down": "shift"}, {"op": "key", "up": "shift"}, {"op": "save"},
    {"op": "exportImages", "dir": ")" << exported.string() << R"(", "format": "png", "dpi": 72}]})";
  environment["VELLORA_TEST_SCENE"] = scene.string();

  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "scene.log").string());
  ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();
  std::optional<Box> red;
  ASSERT_TRUE(Eventually([&] { return (red = TakeShot(dpy, *window).redBox()).has_value(); })) << run.Log();
  page = *red;
  scale = (page.x1 - page.x0) / orvane::testing::kSquareSize;

  // While the scene pauses at its mark: the highlight over the word and the cursor's black arrow
  // on the blank page where it rests.
  ASSERT_TRUE(run.WaitForLog("[scene] mark shown")) << run.Log();
  const Box shownWord = Shown(word);
  const double wordArea = (shownWord.x1 - shownWord.x0) * (shownWord.y1 - shownWord.y0);
  const Box rest = Shown(Box{float(restX), float(restY), float(restX), float(restY)});
  const Box arrow{rest.x0, rest.y0, rest.x0 + 20, rest.y0 + 30};
  const Box beside{rest.x0 - 40, rest.y0, rest.x0 - 20, rest.y0 + 30};
  Shot shot;
  EXPECT_TRUE(Eventually([&] {
    shot = TakeShot(dpy, *window);
    return shot.near(shownWord, kYellow) > wordArea * 0.3 && shot.near(arrow, 0x000000) > 20 &&
           shot.near(arrow, 0xffffff) > 20 && shot.near(beside, 0x000000) == 0;
  }, std::chrono::seconds(20))) << "highlight pixels " << shot.near(shownWord, kYellow) << " of " << wordArea
                                << ", cursor pixels " << shot.near(arrow, 0x000000) << "\n" << run.Log();
  testing::SaveWindowPng(dpy, *window, Screenshot("highlight_and_cursor"));
  EXPECT_TRUE(run.WaitForView(ViewOfType("FakeCursor"))) << run.Log();

  ASSERT_TRUE(run.WaitForLog("[scene] done")) << run.Log();
  // No step failed: the player's only lines are its mark, the save, the export and its end.
  const std::string log = run.Log();
  std::size_t lines = 0;
  for (std::size_t at = log.find("[scene] "); at != std::string::npos; at = log.find("[scene] ", at + 1)) ++lines;
  EXPECT_EQ(lines, 4u) << log;
  EXPECT_NE(log.find("[scene] save: true"), std::string::npos) << log;
  const fs::path image = exported / "export-1.png";
  EXPECT_NE(log.find("[scene] exportImages: " + image.string()), std::string::npos) << log;
  // The page at 72 dpi: a letter page of 612 × 792 points is as many pixels.
  std::ifstream png(image, std::ios::binary);
  unsigned char header[24] = {};
  png.read(reinterpret_cast<char*>(header), sizeof header);
  const auto bigEndian = [&](int at) { return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]; };
  EXPECT_EQ(bigEndian(16), 612) << image;
  EXPECT_EQ(bigEndian(20), 792) << image;

  // Saved by the scene, the file holds the highlight over the word.
  EXPECT_TRUE(Eventually([&] {
    const auto annotations = orvane::testing::readAnnotations(pdf.string(), 0);
    return std::any_of(annotations.begin(), annotations.end(), [](const auto& a) { return a.subtype == "Highlight"; });
  })) << "the saved file has no highlight\n" << run.Log();
  const orvane::testing::ReadPage saved = orvane::testing::mutoolDraw(pdf.string(), 0);
  ASSERT_GT(saved.width, 0) << "mutool could not draw the saved file";
  EXPECT_GT(saved.pixelsNear(word, kYellow), (word.x1 - word.x0) * (word.y1 - word.y0) * 0.3);

  testing::RequestClose(dpy, window->id);
  ASSERT_TRUE(run.WaitForExit().has_value()) << "the program did not end with its window\n" << run.Log();
}

}  // namespace
}  // namespace gui
