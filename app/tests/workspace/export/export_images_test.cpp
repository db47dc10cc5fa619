// Page image export against the scripted engine: the typed ranges, the pixel sizes and file names,
// the run that turns, encodes and names each drawn page and stops when cancelled, and the dialog
// from its choices through the host's folder chooser to the file manager or the failure alert.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/base/temp_path.h"
#include "app/controls/my_dialog.h"
#include "app/controls/my_button.h"
#include "app/pdf/document.h"
#include "app/pdf/viewport.h"
#include "app/tests/workspace/export/page_pictures.h"
#include "app/tests/workspace/export/workspace_dialog_test.h"
#include "app/workspace/export/export_images_dialog.h"
#include "app/workspace/export/image_encoding.h"
#include "app/workspace/export/page_image_export.h"
#include "app/workspace/workspace.h"
#include "toolkit/painting/image_decoder.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using testing::drawPage;
using testing::halves;
using testing::ppmOf;
using testing::writeFile;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Ranges

TEST(PageRanges, DashesSeparatorsAndOrderOfFirstMention) {
  // Typed numbers count from one and results from zero. In "2, 1-3" the 2 gives index 1, then the
  // range adds 0, skips the 1 already present and adds 2. Blanks around a dash belong to the
  // range, blanks elsewhere separate, and empty parts are skipped, so "5 -5 ,,5" is page 5 once.
  const struct {
    const char* text;
    std::vector<int> pages;
  } cases[] = {
      {"2, 1-3", {1, 0, 2}},
      {" 3 – 5 ", {2, 3, 4}},
      {"3~5", {2, 3, 4}},
      {"3 — 4", {2, 3}},
      {"1，3；5、2", {0, 2, 4, 1}},
      {"4;1\t2\u00A05\u3000,3", {3, 0, 1, 4, 2}},
      {"5 -5 ,,5", {4}},
      {"000002", {1}},
  };
  for (const auto& c : cases) EXPECT_EQ(parsePageRanges(c.text, 5), c.pages) << c.text;
}

TEST(PageRanges, EveryOtherFormIsRefusedWhole) {
  // One bad part spoils the whole text: "1, 6" in a five-page document gives no result, not just
  // page 1. Blank text and lone separators also give `nullopt` rather than an empty list.
  // Full-width commas are accepted as separators, but a full-width digit is not a number.
  for (const char* text : {"0", "3-1", "1-9", "-3", "3-", "1-2-3", "a", "1234567", "", "   ", ",,,", "1, 6", "1,a",
                           "2-0", "１", "1.5", "+2"}) {
    EXPECT_EQ(parsePageRanges(text, 5), std::nullopt) << "\"" << text << "\"";
  }
  // With no pages, even page 1 is out of range.
  EXPECT_EQ(parsePageRanges("1", 0), std::nullopt);
}

// Sizes and names

TEST(ExportPixelSize, ScalesByResolutionWithinTheSideAndAreaLimits) {
  // Pixels are points times dpi / 72, rounded: 595 at 150 dpi is 1239.6, so 1240. At 300 dpi, 3000
  // x 100 would be 12500 x 417; the long side is held to 10000 and the other shrinks with it to
  // 333. The 14400 square is held further, by area, to about 60 million pixels, or 7746 a side. A
  // tiny page still gets one pixel each way.
  const struct {
    Size points;
    int dpi;
    PixelSize pixels;
  } cases[] = {
      {{595, 842}, 72, {595, 842}},     {{595, 842}, 150, {1240, 1754}}, {{595, 842}, 300, {2479, 3508}},
      {{3000, 100}, 300, {10000, 333}}, {{14400, 14400}, 300, {7746, 7746}}, {{0.1, 0.1}, 72, {1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exportPixelSize(c.points, c.dpi), c.pixels) << c.points.width << " x " << c.points.height << " @ " << c.dpi;
  }
}

TEST(ExportFileNames, BaseNamePaddingAndFreeNames) {
  EXPECT_EQ(exportBaseName("/docs/Report.pdf", "Report"), "Report");
  // Characters such as ":", "*" and "?" each become a dash, so the name can be used for a file.
  // The path's extension is dropped.
  EXPECT_EQ(exportBaseName("/docs/a:b*c?.pdf", ""), "a-b-c-");
  // Without a path the second argument supplies the name. Its leading "* " is removed instead of
  // being turned into a dash, and if nothing is left the name falls back to "Page".
  EXPECT_EQ(exportBaseName("", "* Untitled \"1\" <x>|y"), "Untitled -1- -x--y");
  EXPECT_EQ(exportBaseName("", "   "), "Page");
  EXPECT_EQ(exportBaseName("", "* "), "Page");
  // The index counts from zero and the file name from one. The number is padded to the digits of
  // the total: with 12 pages index 0 becomes 01, with 100 pages index 4 becomes 005.
  EXPECT_EQ(exportFileName("Report", 0, 12, ExportImageFormat::jpeg), "Report-01.jpg");
  EXPECT_EQ(exportFileName("Report", 11, 12, ExportImageFormat::png), "Report-12.png");
  EXPECT_EQ(exportFileName("Report", 8, 9, ExportImageFormat::png), "Report-9.png");
  EXPECT_EQ(exportFileName("Report", 4, 100, ExportImageFormat::jpeg), "Report-005.jpg");

  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("vellora-export-names-" + std::to_string(getpid()));
  fs::create_directories(dir);
  EXPECT_EQ(uniqueExportPath(dir / "A-1.jpg"), dir / "A-1.jpg");
  std::ofstream(dir / "A-1.jpg") << "x";
  // With both the plain name and " 2" taken, the search has to go on to " 3" rather than stop at
  // the first numbered name.
  std::ofstream(dir / "A-1 2.jpg") << "x";
  EXPECT_EQ(uniqueExportPath(dir / "A-1.jpg"), dir / "A-1 3.jpg");
  fs::remove_all(dir);
}

// Encoding

TEST(ExportEncoding, PpmPixelsAreReadAsWrittenAndAnythingElseIsRefused) {
  const fs::path dir = fs::temp_directory_path() / ("vellora-ppm-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const RasterImage image = halves(5, 3);
  const fs::path path = dir / "page.ppm";
  // The header may hold a comment line. The pixels start right after the single whitespace
  // character that follows 255, so reading one character too many or too few would shift every
  // sample.
  writeFile(path, ppmOf(image, "P6\n# drawn by the engine\n5 3\n255\n"));
  const RasterImage read = readPpm(path);
  EXPECT_EQ(read.width, 5);
  EXPECT_EQ(read.height, 3);
  EXPECT_EQ(read.channels, 3);
  EXPECT_EQ(read.pixels, image.pixels);

  // The refused samples below start from this picture. The first lacks just its last byte, so the
  // pixel data must be checked for its full length.
  const std::string whole = ppmOf(image, "P6 5 3 255\n");
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"truncated", whole.substr(0, whole.size() - 1)},
      {"grey", ppmOf(image, "P5 5 3 255\n")},
      {"sixteen bits", ppmOf(image, "P6 5 3 65535\n")},
      {"no size", "P6\n255\n"},
      {"a huge size in a small file", ppmOf(image, "P6 999999 999999 255\n")},
      {"a PNG", std::string("\x89PNG\r\n\x1a\n", 8)},
  };
  for (const auto& [name, bytes] : refused) {
    writeFile(path, bytes);
    EXPECT_THROW(readPpm(path), std::runtime_error) << name;
  }
  EXPECT_THROW(readPpm(dir / "missing.ppm"), std::runtime_error);
  fs::remove_all(dir);
}

TEST(ExportEncoding, QuarterTurnsAreClockwise) {
  const RasterImage image = halves(4, 2);
  const RasterImage quarter = rotateClockwise(image, 90);
  ASSERT_EQ(quarter.width, 2);
  ASSERT_EQ(quarter.height, 4);
  // The left (red) half is now the top.
  EXPECT_EQ(quarter.pixels[0], 255);
  // Row 3, column 1 of a picture two pixels wide is pixel 7, and its blue sample is byte 23, the
  // last one. The right (blue) half has therefore gone to the bottom.
  EXPECT_EQ(quarter.pixels[(3 * 2 + 1) * 3 + 2], 255);
  // The picture already stands at 90. Adding 180 and then -270 brings it back to 0, which also
  // shows that negative turns are accepted.
  const RasterImage back = rotateClockwise(rotateClockwise(quarter, 180), -270);
  EXPECT_EQ(back.width, 4);
  EXPECT_EQ(back.pixels, image.pixels);
  // The two halves differ in colour, so a half turn must change the pixels even though the size
  // stays the same.
  EXPECT_NE(rotateClockwise(image, 180).pixels, image.pixels);
  EXPECT_EQ(rotateClockwise(image, 360).pixels, image.pixels);
}

// The run and the dialog

class ExportTest : public testing::WorkspaceDialogTest {
protected:
  ExportTest() : WorkspaceDialogTest("export") {
    // An empty `panelAnswer` gives an empty item list, which stands for a chooser closed without a
    // choice.
    host->on("/OpenPanel.Open", [this](const ui::Json& request) {
      panels.push_back(request);
      ui::Json items = ui::Json::array();
      if (!panelAnswer.empty()) items.push_back(panelAnswer.string());
      return ui::Json::object({{"items", items}});
    });
    collaborators.hasRootContext = [] { return true; };
    ui::unawaited(ensureGlobalDirectories());
    pump();
    out = directory / "out";
    fs::create_directories(out);
    // The order matters. The request is recorded first, so a failing page counts in `renders` too,
    // and `onRender` runs before the picture exists, so a cancel made there falls in the middle of
    // that page.
    engine->answerWith("/Thumb.Load", [this](const ui::Json& request) {
      renders.push_back(request);
      if (onRender) onRender(request);
      if (failPage == request["pageIndex"].asInt()) return ui::Json::object({{"_success", false}, {"_error", "boom"}});
      drawPage(request);
      return ui::Json::object();
    });
  }

  // A loaded document of pages of these sizes in points.
  void open(const std::vector<Size>& points) { openWith(FakeEngine::column(points)); }
  // These are A4 pages, which come to 1240 x 1754 pixels at 150 dpi.
  void openPages(int count) { open(std::vector<Size>(static_cast<std::size_t>(count), Size{595, 842})); }

  template <class T>
  T await(ui::Future<T> future) {
    EXPECT_TRUE(waitFor([&] { return future.isCompleted(); }));
    return future.get();
  }

  // Runs the exporter without the dialog, with a fixed base name, into `out`. Each page is given
  // as its index from zero and its clockwise turn in degrees.
  std::vector<std::string> exportPages(ExportImageFormat format, int dpi, std::vector<ExportPage> pages) {
    auto exporter = std::make_shared<PageImageExporter>(workspace->editor(), format, dpi);
    return await(exporter->run(std::move(pages), "Report", out));
  }

  // The text of the run's failure; empty when it succeeded.
  static std::string failureOf(const ui::Future<std::vector<std::string>>& run) {
    // Call this once the run has completed; `get()` then throws the stored error, whose text is
    // returned.
    try {
      run.get();
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  // The engine's pictures left in the temporary folder.
  std::vector<fs::path> temporaryPictures() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(temporaryDirectory())) {
      if (entry.path().extension() == ".png" || entry.path().extension() == ".ppm") found.push_back(entry.path());
    }
    return found;
  }

  fs::path out;
  fs::path panelAnswer;
  std::vector<ui::Json> panels, renders;
  std::function<void(const ui::Json&)> onRender;
  // Index from zero of the page the engine refuses to draw; -1 matches none.
  std::int64_t failPage = -1;
};

TEST_F(ExportTest, WritesEachPageAtItsPixelSizeUnderAFreeNameAndLeavesNoTemporaryFile) {
  openPages(5);
  // Files carry the page's number in the document, not its place in the run, so index 2 gives
  // Report-3.
  const std::vector<std::string> first = exportPages(ExportImageFormat::jpeg, 150, {{0, 0}, {2, 0}});
  EXPECT_EQ(first, (std::vector<std::string>{(out / "Report-1.jpg").string(), (out / "Report-3.jpg").string()}));
  ASSERT_EQ(renders.size(), 2u);
  // Pixels to be encoded again come bare, and the file is their JPEG byte for byte.
  EXPECT_EQ(renders[1]["format"].asString(), "ppm");
  std::ifstream written(out / "Report-3.jpg", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
  // `halves` makes the same picture that the scripted engine draws, so equal bytes mean the pixels
  // reached the JPEG encoder unaltered and were encoded once, at the exporter's own quality.
  EXPECT_EQ(bytes, encodeJpeg(halves(1240, 1754), PageImageExporter::kJpegQuality));
  EXPECT_EQ(renders[1]["pageIndex"].asInt(), 2);
  EXPECT_EQ(renders[1]["width"].asInt(), 1240);
  EXPECT_EQ(renders[1]["height"].asInt(), 1754);
  EXPECT_EQ(renders[1]["url"].asString(), "");
  EXPECT_FALSE(renders[1]["isDark"].asBool());
  const ui::Image jpeg = ui::decodeImageFile(out / "Report-3.jpg");
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg.width(), 1240);
  EXPECT_EQ(jpeg.height(), 1754);
  // Decoding works by content and would accept a PNG under a .jpg name, so the first bytes are
  // checked for the format as well.
  std::ifstream file(out / "Report-3.jpg", std::ios::binary);
  std::vector<std::uint8_t> start(3);
  file.read(reinterpret_cast<char*>(start.data()), 3);
  EXPECT_EQ(ui::sniffImageFormat(start), ui::ImageFormat::jpeg);

  // Exporting the same pages again must leave the earlier files alone and take the next free
  // names.
  const std::vector<std::string> again = exportPages(ExportImageFormat::jpeg, 150, {{0, 0}, {2, 0}});
  EXPECT_EQ(again, (std::vector<std::string>{(out / "Report-1 2.jpg").string(), (out / "Report-3 2.jpg").string()}));
  EXPECT_TRUE(temporaryPictures().empty());
}

TEST_F(ExportTest, AnUnturnedPngIsTheEnginesFileAndAQuarterTurnSwapsItsSides) {
  // At 72 dpi a point is one pixel, so these pages are drawn at 100 x 50.
  open({{100, 50}, {100, 50}});
  const std::vector<std::string> paths = exportPages(ExportImageFormat::png, 72, {{0, 0}, {1, 90}});
  ASSERT_EQ(paths.size(), 2u);
  const ui::Image plain = ui::decodeImageFile(paths[0]);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain.width(), 100);
  EXPECT_EQ(plain.height(), 50);
  const ui::Image turned = ui::decodeImageFile(paths[1]);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned.width(), 50);
  EXPECT_EQ(turned.height(), 100);
  // The drawn page's left (red) half is on top after a clockwise quarter turn.
  EXPECT_EQ(turned.pixel(25, 10), ui::Color(0xFFFF0000u));
  // Both samples lie on the middle column of the 50 pixel width, one near the top and one near the
  // bottom. A turn the other way would swap red and blue.
  EXPECT_EQ(turned.pixel(25, 90), ui::Color(0xFF0000FFu));
  EXPECT_TRUE(temporaryPictures().empty());
}

TEST_F(ExportTest, AFailedPageStopsTheRunKeepsEarlierFilesAndRemovesItsTemporaryFile) {
  openPages(5);
  // Index 1 is the page that the message calls 2, since messages count from one.
  failPage = 1;
  auto exporter = std::make_shared<PageImageExporter>(workspace->editor(), ExportImageFormat::png, 72);
  auto run = exporter->run({{0, 0}, {1, 0}, {2, 0}}, "Report", out);
  ASSERT_TRUE(waitFor([&] { return run.isCompleted(); }));
  EXPECT_EQ(failureOf(run), "第 2 页渲染失败: boom");
  EXPECT_TRUE(fs::exists(out / "Report-1.png"));
  EXPECT_FALSE(fs::exists(out / "Report-2.png"));
  // The refused page was asked for, but the third never was.
  EXPECT_EQ(renders.size(), 2u);
  EXPECT_TRUE(temporaryPictures().empty());

  // The same exporter can run again after a failure. Index 8 lies beyond the five pages and is
  // reported as page 9 of 5.
  auto missing = exporter->run({{8, 0}}, "Report", out);
  ASSERT_TRUE(waitFor([&] { return missing.isCompleted(); }));
  EXPECT_EQ(failureOf(missing), "没有第 9 页(共 5 页)");
}

TEST_F(ExportTest, CancelWhileAPageIsDrawnFinishesThatPageAndWritesNoOther) {
  openPages(10);
  auto exporter = std::make_shared<PageImageExporter>(workspace->editor(), ExportImageFormat::jpeg, 72);
  onRender = [&](const ui::Json& request) {
    // Cancels from inside the request for the third page, before its picture is drawn. That page
    // must still be finished and written; the stop takes effect before the next one.
    if (request["pageIndex"].asInt() == 2) exporter->cancel();
  };
  std::vector<int> progress;
  std::vector<ExportPage> pages;
  for (int i = 0; i < 10; ++i) pages.push_back({i, 0});
  // Cancelling is not an error: the run completes normally with the paths written so far. The
  // callback receives the running count of written files, hence 1, 2, 3.
  const auto paths = await(exporter->run(pages, "Report", out, [&](int written) { progress.push_back(written); }));
  EXPECT_EQ(paths.size(), 3u);
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(fs::exists(out / "Report-03.jpg"));
  EXPECT_FALSE(fs::exists(out / "Report-04.jpg"));
  EXPECT_EQ(renders.size(), 3u);
}

// Adds the dialog on top of the engine and chooser set up by `ExportTest`. A test usually opens it
// with `show()`, makes its choices, sets `panelAnswer` and then taps Export.
class ExportDialogTest : public ExportTest {
protected:
  // An empty `selected` opens the dialog without the choice of selected pages. The route check
  // makes sure that later taps do reach the dialog.
  ui::Future<void> show(std::vector<ExportPage> selected = {}) {
    auto closed = showExportImagesDialog(*page, *workspace, std::move(selected));
    settle();
    EXPECT_EQ(topRoute(), "dialog/export_images");
    return closed;
  }
  // Needs the Export button on screen. It is gone while an export runs, so that state is tested
  // with `any` instead.
  bool exportEnabled() { return tester.widget<MyButton>(ui::find::byKey(ExportImagesDialog::exportKey)).enabled(); }
  const ui::TextFieldWidget& rangeField() { return tester.widget<ui::TextFieldWidget>(ui::find::byKey(ExportImagesDialog::rangeFieldKey)); }
  // Typing also switches the choice to Range. Settling afterwards rebuilds the button and the
  // field's border, which the tests read next.
  void typeRange(const std::string& text) {
    tester.enterText(ui::find::byKey(ExportImagesDialog::rangeFieldKey), text);
    settle();
  }
  std::vector<ui::Json> reveals() { return host->requestsNamed("/FileViewer.Open"); }
};

TEST_F(ExportDialogTest, TheChoicesAndWhenExportCanStart) {
  openPages(5);
  workspace->editor().viewport()->resize({800, 600}, 1);
  auto closed = show();
  EXPECT_EQ(tester.getSize(ui::find::byKey(MyDialog::frameKey())), (ui::Size{480, 420}));
  EXPECT_TRUE(tester.any(ui::find::text("All pages (5)")));
  EXPECT_TRUE(tester.any(ui::find::text("Current page (1)")));
  EXPECT_FALSE(tester.any(ui::find::byKey(ExportImagesDialog::selectedPagesKey)));
  EXPECT_TRUE(tester.any(ui::find::text("150 dpi")));
  EXPECT_TRUE(exportEnabled());
  // A range that does not parse marks the field and disables Export; typing chose Range.
  typeRange("3-1");
  EXPECT_FALSE(exportEnabled());
  EXPECT_EQ(rangeField().props.borderColor, ui::Color(0xFFD32F2F));
  typeRange(" 2 – 4 ");
  EXPECT_TRUE(exportEnabled());
  EXPECT_NE(rangeField().props.borderColor, ui::Color(0xFFD32F2F));
  // An empty range is not marked, but gives no pages.
  typeRange("");
  EXPECT_FALSE(exportEnabled());
  EXPECT_NE(rangeField().props.borderColor, ui::Color(0xFFD32F2F));
  // The range field is still empty here. Export comes back because the typed text counts only
  // while Range is chosen.
  tester.tap(ui::find::byKey(ExportImagesDialog::allPagesKey));
  settle();
  EXPECT_TRUE(exportEnabled());
  tester.tap(ui::find::byKey(ExportImagesDialog::cancelKey));
  settle();
  EXPECT_EQ(topRoute(), "/");
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_TRUE(panels.empty());
}

TEST_F(ExportDialogTest, TheOrganizersPagesAreChosenAtStartAndTheCurrentPageIsClamped) {
  openPages(3);
  // Index 9 does not exist in a three-page document, so the dialog must fall back to the last page
  // and offer page 3.
  workspace->editor().viewport()->mostVisiblePageNotifier().setValue(9);
  // The pages come with their turns and in the caller's order, so index 2 is drawn first although
  // it comes later in the document.
  auto closed = show({{2, 90}, {0, 270}});
  EXPECT_TRUE(tester.any(ui::find::text("Selected pages (2)")));
  EXPECT_TRUE(tester.any(ui::find::text("Current page (3)")));
  EXPECT_TRUE(exportEnabled());
  // Set before Export is tapped, because the chooser's answer is read when its request arrives.
  panelAnswer = out;
  tester.tap(ui::find::byKey(ExportImagesDialog::pngKey));
  tester.tap(ui::find::byKey(ExportImagesDialog::exportKey));
  ASSERT_TRUE(waitFor([&] { return closed.isCompleted(); }));
  ASSERT_EQ(renders.size(), 2u);
  EXPECT_EQ(renders[0]["pageIndex"].asInt(), 2);
  const ui::Image turned = ui::decodeImageFile(out / "Report-3.png");
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned.width(), 1754);  // the page's height at 150 dpi
  EXPECT_EQ(turned.height(), 1240);
}

TEST_F(ExportDialogTest, ExportsIntoTheChosenFolderAndShowsTheFirstFile) {
  openPages(3);
  auto closed = show();
  tester.tap(ui::find::byKey(ExportImagesDialog::pngKey));
  tester.tap(ui::find::byKey(ExportImagesDialog::resolutionKey(300)));
  typeRange("1-2");
  panelAnswer = out;
  tester.tap(ui::find::byKey(ExportImagesDialog::exportKey));
  ASSERT_TRUE(waitFor([&] { return closed.isCompleted(); }));
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_TRUE(panels[0]["canChooseDirectories"].asBool());
  EXPECT_FALSE(panels[0]["canChooseFiles"].asBool());
  EXPECT_EQ(panels[0]["dir"].asString(), "/docs");
  EXPECT_EQ(topRoute(), "/");
  // However many files were written, the file manager is opened once, on the first of them.
  ASSERT_EQ(reveals().size(), 1u);
  EXPECT_EQ(reveals()[0]["url"].asString(), (out / "Report-1.png").string());
  const ui::Image first = ui::decodeImageFile(out / "Report-2.png");
  ASSERT_TRUE(first);
  EXPECT_EQ(first.width(), 2479);
  EXPECT_EQ(first.height(), 3508);
  EXPECT_FALSE(fs::exists(out / "Report-3.png"));
}

TEST_F(ExportDialogTest, NoFolderChosenLeavesTheDialogOpenWithNothingWritten) {
  openPages(2);
  auto closed = show();
  // `panelAnswer` is still empty, so the chooser returns nothing. The dialog has to stay open with
  // its future pending, so that the user can try again.
  tester.tap(ui::find::byKey(ExportImagesDialog::exportKey));
  settle();
  EXPECT_EQ(panels.size(), 1u);
  EXPECT_EQ(topRoute(), "dialog/export_images");
  EXPECT_TRUE(renders.empty());
  EXPECT_FALSE(closed.isCompleted());
}

TEST_F(ExportDialogTest, ClosingWhileExportingStopsAfterTheCurrentPageAndRevealsNothing) {
  openPages(10);
  // Replaces the fixture's drawing handler, so `renders` stays empty in this test. The request is
  // read from the engine's log and answered by hand below.
  engine->silence("/Thumb.Load");
  auto closed = show();
  panelAnswer = out;
  tester.tap(ui::find::byKey(ExportImagesDialog::exportKey));
  settle();
  EXPECT_TRUE(tester.any(ui::find::text("Exporting 0 of 10…")));
  EXPECT_FALSE(tester.any(ui::find::byKey(ExportImagesDialog::exportKey)));
  tester.tap(ui::find::byKey(ExportImagesDialog::cancelKey));
  settle();
  EXPECT_EQ(topRoute(), "/");
  // The engine finishes the page it was drawing.
  const std::vector<ui::Json> asked = engine->requests("/Thumb.Load");
  // Pages are asked for one at a time: with ten to export, a single request is waiting.
  ASSERT_EQ(asked.size(), 1u);
  // The picture has to exist before the reply goes out, since the exporter reads it as soon as the
  // engine reports the page done.
  drawPage(asked[0]);
  engine->emit(ui::Json::object({{"_name", "RE:/Thumb.Load"}, {"_to", asked[0]["_id"]}}), engine->connections.at(0));
  // The run outlives its dialog: the page in progress is still encoded and written after the route
  // has gone.
  ASSERT_TRUE(waitFor([&] { return fs::exists(out / "Report-01.jpg"); }));
  settle();
  EXPECT_EQ(engine->requests("/Thumb.Load").size(), 1u);
  EXPECT_FALSE(fs::exists(out / "Report-02.jpg"));
  EXPECT_TRUE(reveals().empty());
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_TRUE(temporaryPictures().empty());
}

TEST_F(ExportDialogTest, AFailureClosesTheDialogAndAlertsWithItsText) {
  openPages(3);
  failPage = 1;
  auto closed = show();
  panelAnswer = out;
  tester.tap(ui::find::byKey(ExportImagesDialog::exportKey));
  // The failure alert takes the dialog's place on top. Its text is the exporter's own message,
  // with the page counted from one.
  ASSERT_TRUE(waitFor([&] { return topRoute() == "dialog/export_images_failed"; }));
  EXPECT_TRUE(tester.any(ui::find::text("The images couldn’t be exported")));
  EXPECT_TRUE(tester.any(ui::find::text("第 2 页渲染失败: boom")));
  // The page finished before the failure is kept, but nothing is shown in the file manager.
  EXPECT_TRUE(fs::exists(out / "Report-1.jpg"));
  EXPECT_TRUE(reveals().empty());
  EXPECT_FALSE(crashes->events.empty());
}

TEST_F(ExportDialogTest, NothingOpensBeforeTheDocumentHasLoaded) {
  // No document is loaded here, so there are no pages to offer. The returned future must already
  // be complete, or a caller waiting on it would never go on.
  make();
  auto closed = showExportImagesDialog(*page, *workspace);
  settle();
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_EQ(topRoute(), "/");
}

}  // namespace
}  // namespace vellora
