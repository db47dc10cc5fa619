// Frames: what is drawn where, their "/Frame" metrics, brightness, and renders overtaken by newer
// views.
#include "engine_harness.h"
#include "layout.h"
#include "pdf_factory.h"
#include "renderer.h"

#include <mupdf/fitz.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

namespace orvane::testing {
namespace {

constexpr uint32_t kBackground = 0xffe0e0e0, kBorder = 0xffbdbdbd, kPaper = 0xffffffff, kRed = 0xffff0000;

class FrameTest : public OpenDocumentTest {
 protected:
  void SetUp() override {
    OpenDocumentTest::SetUp();
    openDocument(letterPages(3));
  }
  void view(double zoom, double ratio, double width, double height, double x, double y) {
    _client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", zoom}, {"pixelRatio", ratio},
                   {"width", width}, {"height", height}, {"x", x}, {"y", y}});
  }
  static Json metricsOf(const FramePtr& frame) { return Json::parse(OrvaneFrame_GetMetrics(frame.get())); }
};

// Where the red square of the first page lands in view units, for a frame origin (x, y) and zoom.
struct Point {
  double x, y;
};
Point squareCentre(double zoom, double originX, double originY) {
  const double docX = 5 + (kSquareLeft + kSquareSize / 2) * 4 / 3;  // paper left is 5 into the page rect
  const double docY = 8 + 3 + (kSquareTop + kSquareSize / 2) * 4 / 3;
  return {docX * zoom - originX, docY * zoom - originY};
}

TEST_F(FrameTest, AFrameShowsTheVisiblePagesWithItsMetrics) {
  view(1, 1, 900, 700, 0, 0);
  FramePtr frame = _client->frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(OrvaneFrame_GetWidth(frame.get()), 900);
  EXPECT_EQ(OrvaneFrame_GetHeight(frame.get()), 700);
  EXPECT_EQ(OrvaneFrame_GetStride(frame.get()) % 32, 0);
  EXPECT_GE(OrvaneFrame_GetStride(frame.get()), 900 * 4);

  Json metrics = metricsOf(frame);
  const double spaceLeft = (900 - kLetterWidth) / 2;
  EXPECT_EQ(metrics["_name"], "/Frame");
  EXPECT_DOUBLE_EQ(metrics["zoom"], 1);
  EXPECT_DOUBLE_EQ(metrics["pixelRatio"], 1);
  EXPECT_DOUBLE_EQ(metrics["x"], -spaceLeft);
  EXPECT_DOUBLE_EQ(metrics["y"], 0);
  EXPECT_DOUBLE_EQ(metrics["extra"]["spaceLeft"], spaceLeft);
  EXPECT_DOUBLE_EQ(metrics["extra"]["spaceTop"], 0);

  const Point red = squareCentre(1, -spaceLeft, 0);
  EXPECT_EQ(pixelAt(frame.get(), static_cast<int>(red.x), static_cast<int>(red.y)), kRed);
  EXPECT_EQ(pixelAt(frame.get(), 5, 5), kBackground);
  EXPECT_EQ(pixelAt(frame.get(), static_cast<int>(spaceLeft) + 60, 30), kPaper);
  // The border runs just outside the paper, which starts 5 units into the page rect.
  EXPECT_EQ(pixelAt(frame.get(), static_cast<int>(spaceLeft) + 4, 300), kBorder);
}

TEST_F(FrameTest, PixelRatioAndZoomScaleTheFrame) {
  struct Case {
    double zoom, ratio, x, y;
  };
  for (const Case& c : {Case{1, 2, 0, 0}, Case{2, 1, 200, 100}, Case{2, 2, 150, 50}, Case{0.5, 1, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.zoom) + " x" + std::to_string(c.ratio));
    view(c.zoom, c.ratio, 600, 500, c.x, c.y);
    FramePtr frame = _client->frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(OrvaneFrame_GetWidth(frame.get()), static_cast<int>(600 * c.ratio));
    EXPECT_EQ(OrvaneFrame_GetHeight(frame.get()), static_cast<int>(500 * c.ratio));
    Json metrics = metricsOf(frame);
    EXPECT_DOUBLE_EQ(metrics["zoom"], c.zoom);
    EXPECT_DOUBLE_EQ(metrics["pixelRatio"], c.ratio);
    const double spaceLeft = std::max(0.0, (600 - kLetterWidth * c.zoom) / 2);
    // The frame's corner on the nearest whole pixel.
    EXPECT_DOUBLE_EQ(metrics["x"], std::round((c.x - spaceLeft) * c.ratio) / c.ratio);
    EXPECT_DOUBLE_EQ(metrics["y"], std::round(c.y * c.ratio) / c.ratio);
    const Point red = squareCentre(c.zoom, metrics["x"], metrics["y"]);
    EXPECT_EQ(pixelAt(frame.get(), static_cast<int>(red.x * c.ratio), static_cast<int>(red.y * c.ratio)), kRed);
  }
}

TEST_F(FrameTest, ADocumentShorterThanTheViewIsCentredVertically) {
  view(0.1, 1, 400, 800, 0, 0);
  Json metrics = metricsOf(_client->frame());
  EXPECT_GT(metrics["extra"]["spaceTop"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(metrics["y"], std::round(-metrics["extra"]["spaceTop"].get<double>()));
}

TEST_F(FrameTest, DarkBrightnessDarkensPaperAndBackground) {
  _client->send({{"_name", "/SetBrightness"}, {"isDark", true}, {"backgroundColor", "ff424242"},
                 {"pageBorderColor", "ff000000"}, {"grayScaleShift", "14"}});
  view(1, 1, 900, 700, 0, 0);
  FramePtr frame = _client->frame();
  const int left = static_cast<int>((900 - kLetterWidth) / 2);
  EXPECT_EQ(pixelAt(frame.get(), 5, 5), 0xff424242u);
  EXPECT_EQ(pixelAt(frame.get(), left + 4, 300), 0xff000000u);
  const uint32_t paper = pixelAt(frame.get(), left + 60, 30);
  EXPECT_EQ(paper & 0xff, (paper >> 8) & 0xff);  // still grey
  EXPECT_LT(paper & 0xff, 0x40u);                // and dark
  const Point red = squareCentre(1, -(900 - kLetterWidth) / 2, 0);
  const uint32_t square = pixelAt(frame.get(), static_cast<int>(red.x), static_cast<int>(red.y));
  EXPECT_GT((square >> 16) & 0xff, 0xe0u);  // red keeps its hue
  EXPECT_LT(square & 0xff, 0x40u);

  // Back to light: the next frame is the light one.
  _client->send({{"_name", "/SetBrightness"}, {"isDark", false}, {"backgroundColor", "ffe0e0e0"},
                 {"pageBorderColor", "ffbdbdbd"}, {"grayScaleShift", "14"}});
  EXPECT_EQ(pixelAt(_client->frame().get(), left + 60, 30), kPaper);
}

TEST_F(FrameTest, OnlyTheNewestViewIsShownWhenViewsComeFaster) {
  for (int i = 0; i < 40; ++i) view(1, 1, 700, 500, 0, i * 37.0);
  FramePtr frame;
  ASSERT_TRUE(pumpUntil([&] {
    if (!_client->hasNewFrame()) return false;
    frame = _client->frame();
    return metricsOf(frame)["y"] == 39 * 37.0;
  }));
  // Overtaken renders were dropped rather than all delivered.
  EXPECT_LT(_client->framesReceived(), 40u);
}

TEST_F(FrameTest, InvalidateAndTwoUpRenderAgain) {
  view(1, 1, 500, 400, 0, 0);
  _client->frame();
  _client->send({{"_name", "/Paint.Invalidate"}});
  EXPECT_NE(_client->frame(), nullptr);
  _client->send({{"_name", "setTwoUpView"}, {"enableTwoUpView", true}});
  _client->event("documentDimensions");
  Json metrics = metricsOf(_client->frame());
  EXPECT_DOUBLE_EQ(metrics["extra"]["spaceLeft"], 0);  // two pages are wider than the view
}

TEST_F(FrameTest, ViewsTooLargeOrNotFiniteAreIgnored) {
  view(1, 1, 300, 200, 0, 0);
  _client->frame();
  view(1, 8, 100000, 100000, 0, 0);
  _client->sendRaw(R"({"_name":"/DidChangeView","_id":99,"zoom":"big","width":-5,"height":null})");
  view(1, 1, 320, 240, 0, 10);
  FramePtr frame = _client->frame();
  ASSERT_TRUE(pumpUntil([&] {
    if (_client->hasNewFrame()) frame = _client->frame();
    return OrvaneFrame_GetWidth(frame.get()) == 320 && metricsOf(frame)["y"] == 10.0;
  }));
}

// A view whose frame would pass the area of a 5K display at pixel ratio 2 is drawn at a lower pixel
// ratio, which its metrics tell, and still shows what lies where.
TEST_F(FrameTest, AFrameLargerThanTheCapIsDrawnAtALowerPixelRatio) {
  constexpr double kCap = 5120.0 * 2880.0;
  struct Case {
    double width, height, ratio;
  };
  for (const Case& c : {Case{16384, 16384, 1}, Case{4000, 3000, 2}, Case{2560, 1440, 2}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x" + std::to_string(c.ratio));
    view(1, c.ratio, c.width, c.height, 0, 0);
    FramePtr frame = _client->frame();
    ASSERT_NE(frame, nullptr);
    const double width = OrvaneFrame_GetWidth(frame.get()), height = OrvaneFrame_GetHeight(frame.get());
    const double ratio = metricsOf(frame)["pixelRatio"];
    EXPECT_LE(width * height, kCap + width + height);
    EXPECT_NEAR(width, std::ceil(c.width * ratio), 1);
    if (c.width * c.height * c.ratio * c.ratio <= kCap) EXPECT_DOUBLE_EQ(ratio, c.ratio);
    else EXPECT_LT(ratio, c.ratio);
    const Json metrics = metricsOf(frame);
    const Point red = squareCentre(1, metrics["x"], metrics["y"]);
    EXPECT_EQ(pixelAt(frame.get(), static_cast<int>(red.x * ratio), static_cast<int>(red.y * ratio)), kRed);
  }
}

// A view the module sends: zoom, pixel ratio, size and offsets.
struct FrameView {
  double zoom, ratio, width, height, x, y;
};

// Each visible page's paper in a frame, pixel by pixel, against MuPDF drawing that page alone at the
// same place without anti-aliasing, as the engine draws in testing mode: however a frame is split up
// to draw, its pages look as they did when each was drawn whole in one go. The reference keeps its
// document and display lists from frame to frame as the engine does, since MuPDF reuses an image
// decoded for one frame in the next.
class MuPdfReference {
 public:
  explicit MuPdfReference(const std::string& path) : _path(path) {
    fz_register_document_handlers(_ctx);
    fz_set_aa_level(_ctx, 0);
    _document = fz_open_document(_ctx, path.c_str());
  }
  ~MuPdfReference() {
    for (fz_display_list* list : _lists) fz_drop_display_list(_ctx, list);
    fz_drop_document(_ctx, _document);
    fz_drop_context(_ctx);
  }

  // Returns the pages compared.
  int expectSamePages(const orvane_frame_t* frame, const Json& dimensions) {
    const Json metrics = Json::parse(OrvaneFrame_GetMetrics(frame));
    const double z = metrics["zoom"], ratio = metrics["pixelRatio"], originX = metrics["x"], originY = metrics["y"];
    const int width = OrvaneFrame_GetWidth(frame), height = OrvaneFrame_GetHeight(frame);
    const int stride = OrvaneFrame_GetStride(frame);
    const auto* pixels = static_cast<const uint8_t*>(OrvaneFrame_GetBuffer(frame));
    const Json& pages = dimensions["pageDimensions"];
    _lists.resize(pages.size(), nullptr);
    int compared = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
      const double x0 = pages[i]["x"], y0 = pages[i]["y"];
      const Rect paper = paperOf({x0, y0, x0 + pages[i]["width"].get<double>(), y0 + pages[i]["height"].get<double>()});
      // The frame's corner lies on whole pixels, and a page is drawn at the part of a pixel it is moved
      // by, in 256ths, a whole number of pixels from where the frame shows it.
      const long frameX = std::lround(originX * ratio), frameY = std::lround(originY * ratio);
      const double px = paper.x0 * z * ratio, py = paper.y0 * z * ratio;
      const fz_irect clip{std::max(0, static_cast<int>(std::lround(px) - frameX)),
                          std::max(0, static_cast<int>(std::lround(py) - frameY)),
                          std::min(width, static_cast<int>(std::lround(paper.x1 * z * ratio) - frameX)),
                          std::min(height, static_cast<int>(std::lround(paper.y1 * z * ratio) - frameY))};
      if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0) continue;
      const auto part = [](double v) { return std::round((v - std::floor(v)) * 256) / 256; };
      const int shiftX = static_cast<int>(static_cast<long>(std::floor(px)) - frameX);
      const int shiftY = static_cast<int>(static_cast<long>(std::floor(py)) - frameY);
      const fz_irect local{clip.x0 - shiftX, clip.y0 - shiftY, clip.x1 - shiftX, clip.y1 - shiftY};
      fz_pixmap* expected = draw(static_cast<int>(i), static_cast<float>(kUnits * z * ratio), part(px), part(py), local);
      if (expected == nullptr) {
        ADD_FAILURE() << "MuPDF cannot draw page " << i;
        continue;
      }
      const uint8_t* samples = fz_pixmap_samples(_ctx, expected);
      const size_t rowBytes = static_cast<size_t>(clip.x1 - clip.x0) * 4;
      int differing = 0;
      for (int y = clip.y0; y < clip.y1; ++y) {
        const uint8_t* want = samples + static_cast<size_t>(y - clip.y0) * fz_pixmap_stride(_ctx, expected);
        const uint8_t* got = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(clip.x0) * 4;
        for (size_t b = 0; b < rowBytes; b += 4) differing += std::memcmp(want + b, got + b, 4) != 0;
      }
      EXPECT_EQ(differing, 0) << "page " << i << " of " << _path;
      fz_drop_pixmap(_ctx, expected);
      ++compared;
    }
    return compared;
  }

  // Sends each view and compares the pages of its frame; the pages compared.
  int expectSameFrames(Client& client, const Json& dimensions, const std::vector<FrameView>& views) {
    int compared = 0;
    for (const FrameView& v : views) {
      SCOPED_TRACE(std::to_string(v.zoom) + " x" + std::to_string(v.ratio) + " at " + std::to_string(v.y));
      client.send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", v.zoom}, {"pixelRatio", v.ratio},
                   {"width", v.width}, {"height", v.height}, {"x", v.x}, {"y", v.y}});
      FramePtr frame = client.frame();
      EXPECT_NE(frame, nullptr);
      if (frame == nullptr) break;
      compared += expectSamePages(frame.get(), dimensions);
    }
    return compared;
  }

 private:
  // The page on white paper, as BGRA, over `clip`; null when MuPDF fails.
  fz_pixmap* draw(int index, float scale, double dx0, double dy0, const fz_irect& clip) {
    fz_context* ctx = _ctx;
    fz_pixmap* expected = nullptr;
    fz_device* device = nullptr;
    fz_var(expected);
    fz_var(device);
    fz_try(ctx) {
      if (_lists[index] == nullptr) {
        fz_page* page = fz_load_page(ctx, _document, index);
        fz_try(ctx) { _lists[index] = fz_new_display_list_from_page(ctx, page); }
        fz_always(ctx) { fz_drop_page(ctx, page); }
        fz_catch(ctx) { fz_rethrow(ctx); }
      }
      const fz_rect b = fz_bound_display_list(ctx, _lists[index]);
      const fz_matrix ctm = fz_concat(fz_concat(fz_translate(-b.x0, -b.y0), fz_scale(scale, scale)),
                                      fz_translate(static_cast<float>(dx0), static_cast<float>(dy0)));
      expected = fz_new_pixmap_with_bbox(ctx, fz_device_bgr(ctx), clip, nullptr, 1);
      fz_clear_pixmap_with_value(ctx, expected, 255);
      device = fz_new_draw_device_with_bbox(ctx, fz_identity, expected, &clip);
      fz_run_display_list(ctx, _lists[index], device, ctm, fz_rect_from_irect(clip), nullptr);
      fz_close_device(ctx, device);
    }
    fz_always(ctx) { fz_drop_device(ctx, device); }
    fz_catch(ctx) {
      fz_drop_pixmap(ctx, expected);
      expected = nullptr;
    }
    return expected;
  }

  std::string _path;
  fz_context* _ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  fz_document* _document = nullptr;
  std::vector<fz_display_list*> _lists;
};

// Text of several sizes and turns, a photo-like image, pages cut by every edge of the frame,
// fractional places, and frames large enough to be drawn in parts.
TEST_F(EngineTest, FramesArePixelIdenticalToMuPdfDrawingEachPageWhole) {
  TempDir dir;
  std::vector<PageSpec> pages = letterPages(6);
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i].extraLines = 40;
    pages[i].rotate = static_cast<int>(i % 4) * 90;
    if (i % 3 == 1) pages[i].width = 842, pages[i].height = 595;
  }
  const std::string text = dir.path("text.pdf"), image = dir.path("image.pdf");
  writePdf(text, pages);
  writeImagePdf(image, 700, 500);
  const std::vector<FrameView> views = {{1, 1, 900, 700, 0, 0},           {2, 2, 700, 500, 150, 900},
                                   {0.5, 1, 1000, 800, 0, 300},      {3, 2, 1200, 900, 300, 2600},
                                   {1.37, 1.5, 801, 603, 33.3, 1500.7}, {0.25, 2, 400, 1200, 0, 0}};
  for (const std::string& path : {text, image}) {
    auto client = connect(0, documentParams(path));
    const Json dimensions = client->event("documentDimensions");
    ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
    MuPdfReference reference(path);
    EXPECT_GE(reference.expectSameFrames(*client, dimensions, views), 3);
    client->closeLikeHost();
  }
}

// A view scrolled a little at a time, as a key's glide moves it, up and down by fractions of a
// pixel and across page gaps: frame after frame shows the parts of a page or two, each pixel MuPDF's own.
TEST_F(EngineTest, FramesOfAViewScrolledALittleAtATimeArePixelIdenticalToMuPdf) {
  TempDir dir;
  std::vector<PageSpec> pages = letterPages(4);
  for (PageSpec& page : pages) page.extraLines = 40;
  const std::string text = dir.path("text.pdf"), image = dir.path("image.pdf");
  writePdf(text, pages);
  writeImagePdf(image, 700, 500);
  std::vector<FrameView> views;
  for (double y : {0.0, 7.25, 30.5, 61.0, 300.75, 1000.4, 1090.0, 1050.6, 2110.3})
    views.push_back({1, 1, 800, 600, 0, y});
  // Every frame shows a text page; the photo's one page is in the first few only.
  const std::pair<std::string, int> documents[] = {{text, int(views.size())}, {image, 4}};
  for (const auto& [path, shown] : documents) {
    auto client = connect(0, documentParams(path));
    const Json dimensions = client->event("documentDimensions");
    ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
    MuPdfReference reference(path);
    EXPECT_GE(reference.expectSameFrames(*client, dimensions, views), shown);
    client->closeLikeHost();
  }
}

// Pages that cross every row a frame could be cut at: a scaled image, text of every size (letters
// too large for MuPDF's glyph cache among them), turned text, sloped strokes and filled curves.
// Each frame shows one page or two, tall enough for several workers; every pixel is MuPDF's own
// for the page drawn in one pass.
TEST_F(EngineTest, PagesCrossingEveryRowAreDrawnAsMuPdfDrawsThemInOnePass) {
  TempDir dir;
  std::string content;
  for (int y = 30; y < 770; y += 11) {
    content += "BT /F" + std::to_string(1 + y % 2) + " " + std::to_string(6 + y % 7) + " Tf 20 " + std::to_string(y) +
               " Td (The quick brown fox jumps over the lazy dog near row " + std::to_string(y) + ") Tj ET\n";
  }
  content += "BT /F1 320 Tf 40 260 Td (Ag) Tj ET\n";
  content += "BT /F2 40 Tf 0.7 0.7 -0.7 0.7 120 90 Tm (Turned words cross rows) Tj ET\n";
  content += "0.4 w 0 0 1 RG 10 10 m 600 780 l S 3 w 0 0.5 0 RG 600 10 m 15 770 l S\n";
  content += "1 0 0 rg 300 20 m 600 400 100 600 400 780 c 200 600 l f\n";
  const std::string image = "q 420 0 0 650 90 70 cm /Im1 Do Q\n";
  const std::string path = dir.path("rows.pdf");
  writeContentPdf(path, {image + content, content, content + image});
  auto client = connect(0, documentParams(path));
  const Json dimensions = client->event("documentDimensions");
  ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
  MuPdfReference reference(path);
  const double row = dimensions["pageDimensions"][1]["y"].get<double>();
  const std::vector<FrameView> views = {{1, 1, 826, 1066, 0, 0},   {1, 2, 900, 1100, 0, row},
                                   {2.5, 1, 1400, 2000, 0, 2 * row * 2.5}, {0.75, 1, 700, 1500, 0, 0},
                                   {1.5, 1.25, 1000, 1700, 40.5, 0.5 * row * 1.5}};
  EXPECT_GE(reference.expectSameFrames(*client, dimensions, views), 6);
  client->closeLikeHost();
}

// A view of exactly one page, as paging through a document at one zoom shows it.
Json pageView(const Json& page, double zoom, double ratio) {
  return {{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", zoom}, {"pixelRatio", ratio},
          {"width", page["width"].get<double>() * zoom}, {"height", page["height"].get<double>() * zoom},
          {"x", page["x"].get<double>() * zoom}, {"y", page["y"].get<double>() * zoom}};
}

// Rows that differ between two frames of the same size.
int differingRows(const FramePtr& a, const FramePtr& b) {
  const int width = OrvaneFrame_GetWidth(a.get()), height = OrvaneFrame_GetHeight(a.get());
  EXPECT_EQ(width, OrvaneFrame_GetWidth(b.get()));
  EXPECT_EQ(height, OrvaneFrame_GetHeight(b.get()));
  if (width != OrvaneFrame_GetWidth(b.get()) || height != OrvaneFrame_GetHeight(b.get())) return height;
  const auto* pa = static_cast<const uint8_t*>(OrvaneFrame_GetBuffer(a.get()));
  const auto* pb = static_cast<const uint8_t*>(OrvaneFrame_GetBuffer(b.get()));
  const int sa = OrvaneFrame_GetStride(a.get()), sb = OrvaneFrame_GetStride(b.get());
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    differing += std::memcmp(pa + static_cast<size_t>(y) * sa, pb + static_cast<size_t>(y) * sb, static_cast<size_t>(width) * 4) != 0;
  }
  return differing;
}

// While the view scrolls, each page is drawn whole once and its image moved into the frames that
// show it: every such frame is the frame drawn for its view alone, pixel for pixel, with and without
// anti-aliasing, down, back up and at a pixel ratio that is not whole.
TEST_F(EngineTest, ScrolledFramesMovePageImagesThatEqualTheViewDrawnAlone) {
  TempDir dir;
  std::vector<PageSpec> pages = letterPages(4);
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i].extraLines = 40;
    pages[i].rotate = static_cast<int>(i % 2) * 90;
  }
  const std::string path = dir.path("text.pdf");
  writePdf(path, pages);
  std::vector<FrameView> views;
  for (double y : {0.0, 3.3, 17.9, 61.2, 140.5, 300.75, 620.1, 1000.4, 1400.6, 1380.2, 1190.7, 905.5})
    views.push_back({1.1, 1.5, 800, 600, 0, y});
  for (const bool antiAliased : {false, true}) {
    SCOPED_TRACE(antiAliased ? "anti-aliased" : "testing");
    ORVANE_SetTesting(antiAliased ? 0 : 1);
    auto client = connect(0, documentParams(path));
    ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
    const AheadCounts before = aheadCounts();
    for (const FrameView& v : views) {
      SCOPED_TRACE("at " + std::to_string(v.y));
      const Json change = {{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", v.zoom}, {"pixelRatio", v.ratio},
                           {"width", v.width}, {"height", v.height}, {"x", v.x}, {"y", v.y}};
      client->send(change);
      FramePtr scrolled = client->frame();
      ASSERT_NE(scrolled, nullptr);
      auto alone = connect(0, documentParams(path));
      ASSERT_EQ(alone->event("/DidFinishLoading")["_success"], true);
      alone->send(change);
      FramePtr drawn = alone->frame();
      ASSERT_NE(drawn, nullptr);
      alone->closeLikeHost();
      EXPECT_EQ(Json::parse(OrvaneFrame_GetMetrics(scrolled.get())), Json::parse(OrvaneFrame_GetMetrics(drawn.get())));
      EXPECT_EQ(differingRows(scrolled, drawn), 0);
    }
    // Every frame after the first shows a page or two, each moved from its image.
    EXPECT_GE(aheadCounts().copied, before.copied + views.size() - 1);
    client->closeLikeHost();
  }
  ORVANE_SetTesting(1);
}

// Paging through a document a page per view: the pages after the shown one are drawn ahead and
// copied into the frames that show them, the same as the page drawn for the frame, with and
// without anti-aliasing; at another scale they are drawn again.
TEST_F(EngineTest, PagesDrawnAheadAreCopiedIntoFramesPixelIdentical) {
  TempDir dir;
  const std::string path = dir.path("pages.pdf");
  // Text pages, and pages of upscaled images, which are drawn in one piece; one page turned.
  const std::string text =
      "BT /F1 14 Tf 72 700 Td (Pages drawn ahead of the view) Tj 0 -20 Td (and copied) Tj ET 0 0 1 rg 100 100 200 150 re f";
  const std::string image = "q 400 0 0 300 100 300 cm /Im1 Do Q q 120 0 0 90 300 100 cm /Im2 Do Q " + text;
  writeContentPdf(path, {text, image, text, image, text}, {0, 0, 90, 0, 0});
  struct Case {
    bool antiAliased;
    double zoom, ratio;
  };
  for (const Case& c : {Case{false, 1, 1}, Case{false, 1.37, 1.5}, Case{true, 1, 1}, Case{true, 0.8, 2}}) {
    SCOPED_TRACE(std::string(c.antiAliased ? "anti-aliased" : "testing") + " at " + std::to_string(c.zoom) + " x" +
                 std::to_string(c.ratio));
    ORVANE_SetTesting(c.antiAliased ? 0 : 1);
    auto client = connect(0, documentParams(path));
    const Json dimensions = client->event("documentDimensions");
    ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
    const Json& pages = dimensions["pageDimensions"];
    MuPdfReference reference(path);
    // Each page drawn for a frame of its own, on a connection of its own.
    std::vector<FramePtr> direct;
    for (const Json& page : pages) {
      auto single = connect(0, documentParams(path));
      ASSERT_EQ(single->event("/DidFinishLoading")["_success"], true);
      single->send(pageView(page, c.zoom, c.ratio));
      direct.push_back(single->frame());
      ASSERT_NE(direct.back(), nullptr);
      single->closeLikeHost();
    }
    // Every page's display list made first by a frame of the whole document: a list too slow to
    // make ahead of the view, as on a busy machine, is made for the frame that shows its page, and
    // that page is not drawn ahead.
    constexpr double kWhole = 0.1;
    client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", kWhole}, {"pixelRatio", 1.0},
                  {"width", dimensions["width"].get<double>() * kWhole},
                  {"height", dimensions["height"].get<double>() * kWhole}, {"x", 0.0}, {"y", 0.0}});
    ASSERT_NE(client->frame(), nullptr);
    // Stepping down a page at a time: from the second page on, the view is seen to step from page to
    // page, and each frame waits while the pages after it are drawn ahead.
    const AheadCounts before = aheadCounts();
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i));
      client->send(pageView(pages[i], c.zoom, c.ratio));
      FramePtr frame = client->frame();
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(differingRows(frame, direct[i]), 0);
      if (!c.antiAliased) {
        EXPECT_EQ(reference.expectSamePages(frame.get(), dimensions), 1);
      }
      if (i >= 1) {
        ASSERT_TRUE(pollUntil([&] { return aheadCounts().drawn >= before.drawn + pages.size() - 2; }));
      }
    }
    EXPECT_GE(aheadCounts().copied, before.copied + 1);
    client->closeLikeHost();
  }
  ORVANE_SetTesting(1);
}

// A page drawn ahead and changed before it is shown is shown changed: a square put on it.
TEST_F(EngineTest, APageChangedAfterItWasDrawnAheadIsShownChanged) {
  TempDir dir;
  const std::string path = dir.path("pages.pdf");
  writePdf(path, letterPages(3));
  auto client = connect(0, documentParams(path));
  const Json dimensions = client->event("documentDimensions");
  ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
  const Json& pages = dimensions["pageDimensions"];
  // The third page's list made by a frame of its own; then, stepping down from the first page to
  // the second, the third is drawn ahead.
  for (int page : {2, 0}) {
    client->send(pageView(pages[page], 1, 1));
    ASSERT_NE(client->frame(), nullptr);
  }
  const uint64_t drawn = aheadCounts().drawn;
  client->send(pageView(pages[1], 1, 1));
  ASSERT_NE(client->frame(), nullptr);
  ASSERT_TRUE(pollUntil([&] { return aheadCounts().drawn >= drawn + 1; }));

  // A thick blue square on the third page, over white paper below the red one.
  const double left = 5 + 300 * kUnits, top = 3 + 400 * kUnits, side = 100 * kUnits;
  const Json square = {{"type", "Square"}, {"rect", {left, top, left + side, top + side}}, {"C", 0xff0000ffu},
                       {"@thickness", 60.0}};
  const Json inserted = client->request({{"_name", "/Insert"}, {"_handler", "ANNOTATION"}, {"pageId", 3}, {"props", square}});
  ASSERT_EQ(inserted["_success"], true) << inserted.dump();

  client->send(pageView(pages[2], 1, 1));
  // The first frame of the third page's view; the second page's, redrawn for the square, may come
  // before it when the machine is busy.
  FramePtr frame = client->frameWhere([&](const orvane_frame_t* f) {
    return std::abs(Json::parse(OrvaneFrame_GetMetrics(f))["y"].get<double>() - pages[2]["y"].get<double>()) < 0.5;
  });
  ASSERT_NE(frame, nullptr);
  // The middle of the square's left edge, in frame pixels: the frame starts at the page rect.
  EXPECT_EQ(pixelAt(frame.get(), static_cast<int>(left + 10), static_cast<int>(top + side / 2)), 0xff0000ffu);
  client->closeLikeHost();
}

// A letter page that takes seconds to draw large but little to read: a form drawn ten times by the
// form above it, four deep, of thick strokes across the page.
std::string slowPagePdf() {
  auto stream = [](const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /F 5 0 R >> >> /Contents 4 0 R >>",
      stream("", "/F Do"),
  };
  constexpr int kLevels = 4;
  for (int level = 0; level < kLevels; ++level) {
    const bool last = level == kLevels - 1;
    std::string content = "30 w 0 0 m 612 792 l 612 0 m 0 792 l S";
    if (!last) content = "/F Do /F Do /F Do /F Do /F Do /F Do /F Do /F Do /F Do /F Do";
    const std::string below = std::to_string(objects.size() + 2);
    objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]" +
                                 (last ? std::string() : " /Resources << /XObject << /F " + below + " 0 R >> >>"),
                             content));
  }
  return handWrittenPdf(objects);
}

TEST_F(EngineTest, RequestsAreAnsweredWhileALargeFrameIsDrawn) {
  TempDir dir;
  const std::string path = dir.path("slow.pdf");
  writeFile(path, slowPagePdf());
  auto client = connect(0, documentParams(path));
  ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
  const auto start = std::chrono::steady_clock::now();
  const uint64_t begun = framesBegun();
  client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 4.0}, {"pixelRatio", 2.0},
                {"width", 2000.0}, {"height", 1400.0}, {"x", 0.0}, {"y", 0.0}});
  // Asked once the frame is being drawn.
  ASSERT_TRUE(pollUntil([&] { return framesBegun() > begun; }));
  const Json answer = client->request({{"_name", "/Selection.IsEmpty"}});
  EXPECT_EQ(answer["_success"], true);
  EXPECT_FALSE(client->hasNewFrame()) << "the reply waited for the frame";
  FramePtr frame = client->frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(OrvaneFrame_GetWidth(frame.get()), 4000);
  // The page's budget ends the drawing; it does not run on for every stroke.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  client->closeLikeHost();
}

class RotatedFrameTest : public OpenDocumentTest {};

TEST_F(RotatedFrameTest, ARotatedPageIsDrawnTurned) {
  std::vector<PageSpec> pages = letterPages(1);
  pages[0].rotate = 90;
  openDocument(pages);
  // 792 x 612 points on screen at zoom 0.75 is exactly one unit per point.
  _client->send({{"_name", "/DidChangeView"}, {"zoom", 0.75}, {"pixelRatio", 1.0}, {"width", 800.0},
                 {"height", 700.0}, {"x", 0.0}, {"y", 0.0}});
  FramePtr frame = _client->frame();
  Json metrics = Json::parse(OrvaneFrame_GetMetrics(frame.get()));
  const double left = 5 * 0.75 - metrics["x"].get<double>(), top = (8 + 3) * 0.75 - metrics["y"].get<double>();
  const double centre = kSquareTop + kSquareSize / 2;
  // Turned clockwise, the square near the top-left corner moves to the top-right one.
  EXPECT_EQ(pixelAt(frame.get(), static_cast<int>(left + 792 - centre), static_cast<int>(top + centre)), kRed);
  EXPECT_EQ(pixelAt(frame.get(), static_cast<int>(left + centre), static_cast<int>(top + centre)), kPaper);
}

// A fresh frame is made ready band by band by whichever threads take part: when the wait ends,
// every row's padding (which the host copies) is zero, down to the last partial band.
TEST(FramePreparationTest, EveryRowIsPreparedWhicheverThreadsTakePart) {
  for (const auto& [width, height, helpers] : {std::tuple{1001, 777, 3}, std::tuple{333, 5000, 0}, std::tuple{7, 1, 2}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    auto pool = FramePool::create();
    bool fresh = false;
    std::unique_ptr<orvane_frame_s> frame = pool->take(width, height, &fresh);
    ASSERT_TRUE(fresh);
    const size_t used = static_cast<size_t>(width) * 4;
    ASSERT_GT(static_cast<size_t>(frame->stride), used);
    std::memset(frame->pixels.get(), 0xab, static_cast<size_t>(frame->stride) * height);
    FramePreparation preparation(*frame);
    std::vector<std::thread> threads;
    for (int i = 0; i < helpers; ++i) threads.emplace_back([&] { preparation.work(); });
    preparation.wait();
    for (int y = 0; y < height; ++y) {
      const uint8_t* padding = frame->pixels.get() + static_cast<size_t>(y) * frame->stride + used;
      for (size_t x = 0; x < frame->stride - used; ++x) ASSERT_EQ(padding[x], 0) << "row " << y;
    }
    for (std::thread& thread : threads) thread.join();
  }
}

// A frame's buffer, small or large, is written whole, given back to the pool and taken again by
// the next frame of its size, which is not fresh: it is not made ready again.
TEST(FramePoolTest, SmallAndLargeBuffersAreWrittenWholeAndReused) {
  for (const auto& [width, height] : {std::tuple{100, 100}, std::tuple{400, 600}, std::tuple{1000, 800}, std::tuple{2551, 3301}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    auto pool = FramePool::create(1);
    std::unique_ptr<orvane_frame_s> frame = pool->take(width, height);
    ASSERT_GE(frame->capacity, static_cast<size_t>(frame->stride) * static_cast<size_t>(height));
    std::memset(frame->pixels.get(), 0x5a, frame->capacity);
    const uint8_t* first = frame->pixels.get();
    frame.reset();
    bool fresh = true;
    frame = pool->take(width, height, &fresh);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(frame->pixels.get(), first);
    // What the frame before left stays; only the rows' padding is zeroed again.
    EXPECT_EQ(frame->pixels[0], 0x5a);
    EXPECT_EQ(frame->pixels[static_cast<size_t>(frame->stride) * static_cast<size_t>(height - 1)], 0x5a);
    // A second frame while the first is out is a buffer of its own.
    std::unique_ptr<orvane_frame_s> second = pool->take(width, height, &fresh);
    EXPECT_TRUE(fresh);
    EXPECT_NE(second->pixels.get(), first);
  }
}

TEST_F(FrameTest, CursorUpdatesReachTheHost) {
  _client->send({{"_name", "/Cursor.Update"}, {"cursor", "IBeam"}});
  ASSERT_TRUE(pumpUntil([&] { return !_client->cursors().empty(); }));
  EXPECT_EQ(_client->cursors().front(), "IBeam");
}

}  // namespace
}  // namespace orvane::testing
