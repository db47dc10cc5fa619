/*
 * Builds a fixed reader window and checks it in two ways: as pixels, by rendering it to a PNG and
 * reading that back, and as a tree, by hit testing points on it. Both tests use the same 480 by
 * 320 logical size, and their coordinates follow from the sizes and margins set in sampleScreen,
 * so a change to the layout there means working out the expected points again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ui {
namespace {

// These colours are used both to draw the screen and as the expected pixel values.
constexpr Color kToolbar{0xFF2B5797};
constexpr Color kSidebar{0xFFE8EAED};
constexpr Color kPage{0xFFFFFFFF};
constexpr Color kAccent{0xFFE0457B};

class DotPainter : public CustomPainter {
public:
  // The radius comes from the shorter side, so the circle fits any box: 16 by 16 gives a radius of
  // 8.
  void paint(Canvas& canvas, Size size) override {
    canvas.drawCircle(size.center(), std::min(size.width, size.height) / 2, Paint{.color = kAccent});
  }
  // The painter has no fields, so a new one would draw the same thing and no repaint is needed.
  bool shouldRepaint(const CustomPainter&) const override { return false; }
};

// A small reader window: a toolbar with a title, a sidebar of thumbnails, a page with a shadow,
// a badge over the page and a faded status line.
WidgetRef sampleScreen() {
  std::vector<WidgetRef> thumbs;
  // Each thumbnail takes 60 plus a margin of 8 above and below, 76 in all, so the three end 228
  // below the toolbar. The integer keys start at 0, while the printed numbers start at 1.
  for (int i = 0; i < 3; ++i) {
    thumbs.push_back(Container({.color = Colors::white, .height = 60, .margin = EdgeInsets::all(8),
                                .child = Center({.child = Text(std::to_string(i + 1), {.style = {.fontSize = 12.0}})}),
                                .key = ValueKey(i)}));
  }
  return DefaultTextStyleScope(
      {.style = {.fontFamily = "DejaVu Sans", .fontSize = 14.0},
       .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {
                            Container({.padding = EdgeInsets::symmetric(12, 0), .color = kToolbar, .height = 40,
                                       .child = Row({.children = {
                                                         Text("Report.pdf", {.style = {.fontWeight = FontWeights::bold, .color = Colors::white}}),
                                                         Spacer(),
                                                         CustomPaint({.painter = std::make_shared<DotPainter>(), .size = {16, 16}}),
                                                     }})}),
                            Expanded({.child = Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .children = {
                                                        Container({.color = kSidebar, .width = 100,
                                                                   .child = Column({.children = thumbs})}),
                                                        Expanded({.child = Stack({.children = {
                                                                                      Center({.child = DecoratedBox({
                                                                                                  .decoration = {.color = kPage,
                                                                                                                 .borderRadius = BorderRadius::circular(4),
                                                                                                                 .boxShadow = elevationShadows(4)},
                                                                                                  .child = SizedBox({.width = 200, .height = 180,
                                                                                                                     .child = Padding({.padding = EdgeInsets::all(16),
                                                                                                                                       .child = Text("Lorem ipsum dolor sit amet, consectetur adipiscing elit.")}),
                                                                                                                     .key = ValueKey(std::string("page"))})})}),
                                                                                      Positioned({.top = 8, .right = 8,
                                                                                                  .child = MetaData({.metaData = std::string("badge"),
                                                                                                                     .behavior = HitTestBehavior::opaque,
                                                                                                                     .child = ClipRRect({.borderRadius = BorderRadius::circular(12),
                                                                                                                                         .child = Container({.color = kAccent, .width = 24, .height = 24})})})}),
                                                                                  }})}),
                                                    }})}),
                            Opacity({.opacity = 0.5,
                                     .child = Container({.color = Colors::black, .height = 20,
                                                         .child = Text("Page 1 of 3", {.style = {.fontSize = 11.0, .color = Colors::white}})})}),
                        }})});
}

TEST(SampleScreen, RendersToPngWithExpectedPixels) {
  // The ratio of 2 doubles the image to 960 by 640 pixels, while layout and finders stay in
  // logical units.
  WidgetTester t({.size = {480, 320}, .devicePixelRatio = 2});
  t.pumpWidget(sampleScreen());

  Rect page = t.getRect(find::byKey(ValueKey(std::string("page"))));
  EXPECT_EQ(page.size(), (Size{200, 180}));
  EXPECT_NEAR(page.center().dx, 100 + 380 / 2.0, 0.5);
  // The key is on the Container, whose rectangle includes the margin, so the second thumbnail
  // starts at 116 and not at 124.
  EXPECT_EQ(t.getRect(find::byKey(ValueKey(1))).top, 40 + 76);  // a thumbnail with its margins
  EXPECT_TRUE(t.any(find::text("Report.pdf")));

  auto path = std::filesystem::temp_directory_path() / "vellora_sample_screen.png";
  t.renderToPng(path);
  Image png = Image::fromPngFile(path);
  // Removed before the checks, so a failing one leaves no file behind; the image has already been
  // read.
  std::filesystem::remove(path);
  ASSERT_TRUE(png);
  ASSERT_EQ(png.width(), 960);
  ASSERT_EQ(png.height(), 640);
  // Takes logical coordinates and doubles them to match the image's ratio.
  auto px = [&](double x, double y) { return png.pixel(int(x * 2), int(y * 2)); };
  EXPECT_EQ(px(300, 5), kToolbar);            // toolbar background
  // The thumbnails end at 40 + 228 = 268 and the status line starts at 300, so 285 falls on bare
  // sidebar.
  EXPECT_EQ(px(50, 285), kSidebar);           // sidebar below the thumbnails
  EXPECT_EQ(px(15, 55), Colors::white);       // first thumbnail
  // Near the left edge but inside the padding of 16, so no text is hit, and well above the rounded
  // corner.
  EXPECT_EQ(px(page.left + 2, page.bottom - 20), kPage);
  // Three units below the page, where the white background would read 255 without a shadow.
  Color shadow = px(page.center().dx, page.bottom + 3);
  EXPECT_LT(shadow.red(), 250);               // the page casts a shadow below it
  // The badge is 24 wide and 8 from the edges, so its centre is at (460, 60).
  Color badge = px(480 - 8 - 12, 40 + 8 + 12);
  EXPECT_EQ(badge, kAccent);
  // The point (471, 49) is 11 away from the badge's centre on both axes, about 15.6 in a straight
  // line and so outside the radius of 12.
  EXPECT_NE(px(480 - 8 - 1, 40 + 8 + 1), kAccent);  // its corner is rounded away
  Color status = px(300, 315);                // black at half opacity over white
  // Half of 255 is 127.5; the tolerance leaves room for rounding.
  EXPECT_NEAR(status.red(), 128, 2);
  // Some title text is drawn in white on the toolbar.
  int white = 0;
  // Covers the left part of the toolbar from its padding onwards. The toolbar's own red is 0x2B,
  // or 43, so a value above 200 can come only from the white title. The count is kept low because
  // glyph edges are blended.
  for (int x = 12; x < 100; ++x)
    for (int y = 10; y < 30; ++y)
      if (px(x, y).red() > 200) ++white;
  EXPECT_GT(white, 30);

  // With the variable set, the picture is also written to that path, to be looked at by hand.
  if (const char* out = std::getenv("VELLORA_SAMPLE_PNG")) t.renderToPng(out);
}

TEST(SampleScreen, HitTestPathFindsTheBadge) {
  WidgetTester t({.size = {480, 320}});
  t.pumpWidget(sampleScreen());
  // Collects the metadata strings along the hit path. The cast throws for any other type, so
  // tagged widgets on this screen must carry a std::string.
  auto tags = [&](Offset at) {
    std::vector<std::string> out;
    HitTestResult result = t.hitTestAt(at);
    for (auto& e : result.path())
      if (auto* m = dynamic_cast<RenderMetaData*>(e.target)) out.push_back(std::any_cast<std::string>(m->metaData));
    return out;
  };
  EXPECT_EQ(tags({480 - 20, 60}), std::vector<std::string>{"badge"});
  // This point is on the page, which spans 190 to 390 across and 80 to 260 down, but not under the
  // badge.
  EXPECT_TRUE(tags({200, 200}).empty());
  // Kept in a variable because the path below is a reference into it.
  HitTestResult result = t.hitTestAt({480 - 20, 60});
  const auto& path = result.path();
  ASSERT_FALSE(path.empty());
  // The path runs from the innermost target outwards, so the view itself comes last.
  EXPECT_EQ(path.back().target, &t.binding().renderView());
}

}  // namespace
}  // namespace ui
