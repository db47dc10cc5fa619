// Frames: what is drawn where, their "/Frame" metrics, brightness, and renders overtaken by newer
// views.
#include "engine_harness.h"
#include "pdf_factory.h"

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
    EXPECT_DOUBLE_EQ(metrics["x"], c.x - spaceLeft);
    EXPECT_DOUBLE_EQ(metrics["y"], c.y);
    const Point red = squareCentre(c.zoom, metrics["x"], metrics["y"]);
    EXPECT_EQ(pixelAt(frame.get(), static_cast<int>(red.x * c.ratio), static_cast<int>(red.y * c.ratio)), kRed);
  }
}

TEST_F(FrameTest, ADocumentShorterThanTheViewIsCentredVertically) {
  view(0.1, 1, 400, 800, 0, 0);
  Json metrics = metricsOf(_client->frame());
  EXPECT_GT(metrics["extra"]["spaceTop"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(metrics["y"], -metrics["extra"]["spaceTop"].get<double>());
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

TEST_F(FrameTest, CursorUpdatesReachTheHost) {
  _client->send({{"_name", "/Cursor.Update"}, {"cursor", "IBeam"}});
  ASSERT_TRUE(pumpUntil([&] { return !_client->cursors().empty(); }));
  EXPECT_EQ(_client->cursors().front(), "IBeam");
}

}  // namespace
}  // namespace orvane::testing
