// A scene file drives the program on a private X server through a whole session, as a person
// would: its fake cursor moves to Annotate in the title bar and clicks it, clicks the highlight
// tool and drags over the page's line of text; it adds a note and types its comment, places the
// saved signature, types at the end of the page's paragraph, saves, drags the last page in front
// of the first in the organizer, saves again and exports two pages as images. The window shows the
// cursor and the highlight; MuPDF reads every change back from the saved file; the log holds the
// player's lines in order, ending with "[scene] done". A screenshot is kept at each mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>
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

// The player's lines of the log in order, each to its line's end or its colour's reset.
std::vector<std::string> SceneLines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t at = log.find("[scene] "); at != std::string::npos; at = log.find("[scene] ", at + 1)) {
    lines.push_back(log.substr(at, log.find_first_of("\n\x1b", at) - at));
  }
  return lines;
}

std::string WithoutSpaces(std::string text) {
  std::erase_if(text, [](unsigned char c) { return std::isspace(c); });
  return text;
}

// Width and height of a PNG file from its header; zeros when it is none.
std::pair<int, int> PngSize(const fs::path& path) {
  std::ifstream png(path, std::ios::binary);
  unsigned char header[24] = {};
  png.read(reinterpret_cast<char*>(header), sizeof header);
  if (!png || header[1] != 'P' || header[2] != 'N' || header[3] != 'G') return {0, 0};
  const auto bigEndian = [&](int at) { return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]; };
  return {bigEndian(16), bigEndian(20)};
}

TEST_F(SceneProgramTest, OneSceneHighlightsAddsANoteSignsTypesReordersPagesSavesAndExports) {
  using orvane::testing::kTextBaseline;
  using orvane::testing::kTextLeft;
  using orvane::testing::kTextSize;
  // Three pages told apart by their text ("Page 1", "Second", "Third"), the last smaller, so that the exported images show which
  // pages they are.
  std::vector<orvane::testing::PageSpec> pages = orvane::testing::letterPages(3);
  pages[1].text = "Second";
  pages[2].text = "Third";
  pages[2].width = 500;
  pages[2].height = 600;
  const fs::path pdf = home / "scene.pdf";
  orvane::testing::writePdf(pdf.string(), pages);
  // A saved signature for the signature step: a black zigzag.
  fs::create_directories(home / "config" / "vellora");
  std::ofstream(home / "config" / "vellora" / "settings.json") << R"({"signatures": {"data": [
      {"color": 4278190080, "thickness": 3, "pathList": [["0,0", "40,60", "80,0", "120,60", "160,0"]]}]}})";

  const Box word{float(kTextLeft), float(kTextBaseline - kTextSize * 0.7), float(kTextLeft + 54), float(kTextBaseline)};
  const double middle = (word.y0 + word.y1) / 2;
  // The note and the signature in points, clear of the square and the text; the scene gives them in
  // the module's page units, 4/3 of a point.
  const Box note{430, 100, 454, 124};
  const Box signature{360, 420, 560, 480};
  const auto units = [](const Box& b) {
    std::ostringstream out;
    out << "[" << b.x0 * 4 / 3 << ", " << b.y0 * 4 / 3 << ", " << b.x1 * 4 / 3 << ", " << b.y1 * 4 / 3 << "]";
    return out.str();
  };
  // The annotation bar slides in before its tool is aimed at. The cursor rests on blank page,
  // right of the square and well above the line. The scene waits for the typed characters and the
  // dropped thumbnail to land before their marks.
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
    {"op": "key", "down": "shift"}, {"op": "key", "up": "shift"},
    {"op": "annotate", "type": "Text", "rect": )" << units(note) << R"(}, {"op": "select"},
    {"op": "type", "text": "Scene note", "ms": 600},
    {"op": "mark", "name": "note", "ms": 2500},
    {"op": "annotate", "type": "VLSignature", "rect": )" << units(signature) << R"(},
    {"op": "mark", "name": "signature", "ms": 2500},
    {"op": "editPara", "at": {"pt": [)" << kTextLeft + 10 << ", " << middle << R"(]}},
    {"op": "type", "text": " world", "ms": 600}, {"op": "wait", "ms": 1000},
    {"op": "mark", "name": "typed", "ms": 2500},
    {"op": "save"},
    {"op": "organizer"},
    {"op": "drag", "path": [{"thumbnail": 2}, {"thumbnail": 0, "dx": -30}], "ms": 800, "hold": 300},
    {"op": "wait", "ms": 1000}, {"op": "mark", "name": "organizer", "ms": 2500},
    {"op": "organizerIntent", "name": "done"},
    {"op": "save"},
    {"op": "exportImages", "dir": ")" << exported.string() << R"(", "format": "png", "dpi": 72, "pages": [0, 2]}]})";
  environment["VELLORA_TEST_SCENE"] = scene.string();

  ProgramRun run(VELLORA_PROGRAM, {pdf.string()}, environment, (home / "scene.log").string());
  ASSERT_TRUE(run.WaitForLog("_onLoadSuccess()")) << run.Log();
  ASSERT_TRUE(Eventually([&] { return (window = testing::FindProgramWindow(dpy, run.pid())).has_value(); })) << run.Log();

  // While the scene pauses at its mark: the highlight over the word and the cursor's black arrow
  // on the blank page where it rests. The page is found by its red square once the window has
  // settled, at the mark.
  ASSERT_TRUE(run.WaitForLog("[scene] mark shown")) << run.Log();
  std::optional<Box> red;
  ASSERT_TRUE(Eventually([&] { return (red = TakeShot(dpy, *window).redBox()).has_value(); })) << run.Log();
  page = *red;
  scale = (page.x1 - page.x0) / orvane::testing::kSquareSize;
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
  testing::SaveWindowPng(dpy, *window, Screenshot("shown"));
  EXPECT_TRUE(run.WaitForView(ViewOfType("FakeCursor"))) << run.Log();

  // A screenshot while the scene pauses at each of its later marks.
  for (const char* mark : {"note", "signature", "typed", "organizer"}) {
    ASSERT_TRUE(run.WaitForLog(std::string("[scene] mark ") + mark)) << run.Log();
    testing::SaveWindowPng(dpy, *window, Screenshot(mark));
    EXPECT_GT(fs::file_size(Screenshot(mark)), 0u) << mark;
  }

  ASSERT_TRUE(run.WaitForLog("[scene] done")) << run.Log();
  // No step failed: the player's lines are its marks, the saves, the export and its end.
  const fs::path first = exported / "export-1.png";
  const fs::path third = exported / "export-3.png";
  const std::vector<std::string> expected = {
      "[scene] mark shown",     "[scene] mark note",      "[scene] mark signature",
      "[scene] mark typed",     "[scene] save: true",     "[scene] mark organizer",
      "[scene] save: true",     "[scene] exportImages: " + first.string() + ", " + third.string(),
      "[scene] done"};
  const std::string log = run.Log();
  EXPECT_EQ(SceneLines(log), expected) << log;
  // Exported after the reorder: the small page is now the first, the second letter page the third.
  EXPECT_EQ(PngSize(first), std::make_pair(500, 600)) << first;
  EXPECT_EQ(PngSize(third), std::make_pair(612, 792)) << third;

  // The saved file, as MuPDF reads it: the pages in their new order, the typed word in the
  // paragraph, and the highlight, the note with its comment and the signature on the page that
  // was the first.
  const orvane::testing::PdfReadBack back = orvane::testing::readBack(pdf.string());
  ASSERT_TRUE(back.opened);
  ASSERT_EQ(back.texts.size(), 3u);
  EXPECT_NE(back.texts[0].find("Third"), std::string::npos) << back.texts[0];
  EXPECT_NE(back.texts[2].find("Second"), std::string::npos) << back.texts[2];
  // The block keeps its width, so the longer line may wrap.
  EXPECT_EQ(WithoutSpaces(back.texts[1]), "Page1world") << back.texts[1];
  EXPECT_EQ(WithoutSpaces(orvane::testing::mutoolText(pdf.string(), 1)), "Page1world");
  const std::vector<orvane::testing::AnnotationReadBack> annotations = orvane::testing::readAnnotations(pdf.string(), 1);
  const auto subtype = [&](const std::string& name) {
    return std::find_if(annotations.begin(), annotations.end(), [&](const auto& a) { return a.subtype == name; });
  };
  EXPECT_NE(subtype("Highlight"), annotations.end());
  ASSERT_NE(subtype("Text"), annotations.end());
  EXPECT_EQ(subtype("Text")->contents, "Scene note");
  ASSERT_NE(subtype("Ink"), annotations.end());
  EXPECT_FALSE(subtype("Ink")->marker.empty());
  const orvane::testing::ReadPage drawn = orvane::testing::mutoolDraw(pdf.string(), 1);
  ASSERT_GT(drawn.width, 0) << "mutool could not draw the saved file";
  EXPECT_GT(drawn.pixelsNear(word, kYellow), (word.x1 - word.x0) * (word.y1 - word.y0) * 0.3) << "highlight";
  const auto area = [](const Box& b) { return int((b.x1 - b.x0) * (b.y1 - b.y0)); };
  EXPECT_LT(drawn.pixelsNear(note, 0xffffff), area(note) / 2) << "note";
  EXPECT_GT(drawn.pixelsNear(signature, 0x000000), 100) << "signature";

  testing::RequestClose(dpy, window->id);
  ASSERT_TRUE(run.WaitForExit().has_value()) << "the program did not end with its window\n" << run.Log();
}

}  // namespace
}  // namespace gui
