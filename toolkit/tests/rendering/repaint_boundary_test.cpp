/*
 * Checks that frames put together from kept layers equal a full repaint, and that no more is
 * painted than needed. Some tests drive a render tree: they change one property, pump, composite
 * and compare the result with a frame painted whole. Others build layers by hand and give them to
 * a layer tree. Pixels show that a frame is right; painter calls, raster counts and damage
 * rectangles show how it was made. Counts and settings carry over from step to step, so the steps
 * depend on their order.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "toolkit/rendering/clip.h"
#include "toolkit/rendering/flex.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/rendering/shifted_box.h"
#include "toolkit/rendering/stack.h"
#include "toolkit/tests/support/render_harness.h"

namespace ui {
namespace {

using test::RenderHarness;

// Counts its calls; paints a diagonal line so that it shows.
class CountingPainter : public CustomPainter {
public:
  // The counter belongs to the test and must outlive the painter.
  explicit CountingPainter(int* calls, Color color = Colors::black) : _calls(calls), _color(color) {}
  void paint(Canvas& canvas, Size size) override {
    ++*_calls;
    canvas.drawLine({0, 0}, {size.width, size.height}, Paint{.color = _color, .strokeWidth = 3});
  }
  // Any new painter counts as a change, so replacing one leads to a repaint.
  bool shouldRepaint(const CustomPainter&) const override { return true; }

private:
  int* _calls;
  Color _color;
};

// How two frames of one size differ: the largest difference in any channel, and how many pixels
// differ by more than rounding.
struct Difference {
  int worst = 0;
  int pixels = 0;
};
// Both images must be of one size, as the loops run over the first one's pixels and read the same
// places in the second.
Difference differenceOf(const Image& a, const Image& b) {
  EXPECT_EQ(a.width(), b.width());
  EXPECT_EQ(a.height(), b.height());
  Difference d;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const Color p = a.pixel(x, y), q = b.pixel(x, y);
      // A pixel differs by its worst channel, not by the sum, so rounding in several channels at
      // once does not add up.
      const int here = std::max({std::abs(p.alpha() - q.alpha()), std::abs(p.red() - q.red()),
                                 std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
      d.worst = std::max(d.worst, here);
      if (here > 2) ++d.pixels;
    }
  }
  return d;
}

// The box fixes its size, so the child is given exactly `w` by `hgt` as far as the surroundings
// allow.
RenderConstrainedBox* sized(RenderHarness& h, double w, double hgt, RenderObject* child) {
  return h.with(h.box(w, hgt), {child});
}

TEST(RepaintBoundary, RetainedFramesEqualAFullRepaintThroughMovesFadesClipsAndTransforms) {
  // At scale 2 a move by 0.5 units is one whole pixel and one by 0.25 is half a pixel, so the step
  // that moves by both covers aligned and unaligned places.
  RenderHarness h({200, 150}, 2);
  const BoxDecoration card{.color = Colors::white,
                           .borderRadius = BorderRadius::circular(6),
                           .boxShadow = {BoxShadow{.color = Color(0x66000000), .offset = {0, 2}, .blurRadius = 6}}};
  auto* cardBox = h.make<RenderDecoratedBox>(card);
  auto* inner = h.make<RenderDecoratedBox>(BoxDecoration{.color = Colors::red});
  auto* opacity = h.make<RenderOpacity>(1);
  auto* transform = h.make<RenderTransform>();
  auto* clip = h.make<RenderClipRRect>(RenderClipRRect::Config{.borderRadius = BorderRadius::circular(4)});
  auto* boundary = h.make<RenderRepaintBoundary>();
  auto* padding = h.make<RenderPadding>(EdgeInsets{.left = 10, .top = 10});
  int calls = 0;
  // Stands outside the boundary, beside it in the stack, so kept and newly painted content lie in
  // one frame.
  auto* painter = h.make<RenderCustomPaint>(RenderCustomPaint::Config{.painter = std::make_shared<CountingPainter>(&calls),
                                                                       .preferredSize = {60, 40}});
  // Wired from the inside out. From the top down it reads: padding, boundary, opacity, transform,
  // clip, card with its shadow, coloured box.
  h.with(cardBox, {sized(h, 30, 20, inner)});
  h.with(clip, {cardBox});
  h.with(transform, {sized(h, 60, 40, clip)});
  h.with(opacity, {transform});
  h.with(boundary, {opacity});
  h.with(padding, {sized(h, 60, 40, boundary)});
  auto* column = h.with(h.make<RenderStack>(), {padding, painter});
  h.mount(column);

  struct Step {
    std::string what;
    std::function<void()> change;
  };
  // The steps add up: the fade is still on while the corners change and the content is turned and
  // moved, until the step that makes it opaque again. Kept layers are thus tested in combination,
  // not one setting at a time.
  const std::vector<Step> steps = {
      {"first frame", [] {}},
      {"colour inside the boundary", [&] { inner->setDecoration(BoxDecoration{.color = Colors::blue}); }},
      {"fade", [&] { opacity->setOpacity(0.5); }},
      {"fade further (a layer change)", [&] { opacity->setOpacity(0.25); }},
      {"clip corners", [&] { clip->setConfig({.borderRadius = BorderRadius::circular(12)}); }},
      {"turned", [&] { transform->setConfig({.transform = Matrix4::rotationZ(0.3)}); }},
      {"moved by half a unit", [&] { transform->setConfig({.transform = Matrix4::translation(0.5, 0.25)}); }},
      {"the boundary moves", [&] { padding->setPadding(EdgeInsets{.left = 70, .top = 50}); }},
      {"opaque again", [&] { opacity->setOpacity(1); }},
      {"shadow changes outside", [&] { cardBox->setDecoration(BoxDecoration{.color = Colors::green}); }},
  };
  for (const Step& step : steps) {
    step.change();
    h.pump();
    // Composited before the full paint, so that it is built from what the earlier steps left
    // behind.
    Image retained = h.view().compositeFrame();
    Image full = h.view().paintWholeFrame();
    // Equal but for rounding, and a few antialiased edge pixels of a stroke replayed from its recording.
    const Difference d = differenceOf(retained, full);
    // A few pixels may be off by up to 24 in a channel, but no more than 8 pixels may differ by
    // more than 2.
    EXPECT_LE(d.worst, 24) << step.what;
    EXPECT_LE(d.pixels, 8) << step.what;
  }
  EXPECT_TRUE(h.view().layer());
  // The opacity is back at 1 here and still keeps its own layer.
  EXPECT_TRUE(opacity->isRepaintBoundary());  // once animated
}

// How many times the pictures a boundary's layer holds directly were rasterised.
int rastersOf(const RenderObject& boundary) {
  int count = 0;
  // The boundary must have been painted, or it has no layer to look into.
  for (const auto& child : boundary.layer()->children()) {
    // Layers of other kinds, such as that of a boundary further down, fail the cast and are not
    // counted.
    if (const auto* picture = dynamic_cast<const PictureLayer*>(child.get())) count += picture->rasterCount();
  }
  return count;
}

TEST(RepaintBoundary, APictureIsDrawnFromItsRecordingUntilDrawnAgainOverMuchOfItAndStillEqualsAFullRepaint) {
  RenderHarness h({240, 120}, 2);
  // Neither white nor a colour used in the tree, so a place where the background is missing shows
  // up.
  h.view().setBackground(Color(0xFF336699));
  int outside = 0, inside = 0;
  auto* unrelated = h.make<RenderCustomPaint>(RenderCustomPaint::Config{.painter = std::make_shared<CountingPainter>(&outside),
                                                                         .preferredSize = {40, 120}});
  // Partly see-through, so what lies under the card affects its pixels.
  const BoxDecoration card{.color = Color(0xCCFFFFFF),
                           .borderRadius = BorderRadius::circular(6),
                           .boxShadow = {BoxShadow{.color = Color(0x66000000), .offset = {0, 2}, .blurRadius = 6}}};
  auto* changing = h.make<RenderDecoratedBox>(BoxDecoration{.color = Colors::red});
  auto* badgeBox = h.make<RenderDecoratedBox>(BoxDecoration{.color = Colors::green});
  // A boundary of its own inside the larger one: changing the badge must not call the painters
  // around it.
  auto* badge = h.with(h.make<RenderRepaintBoundary>(), {sized(h, 12, 12, badgeBox)});
  auto* insidePainter = h.make<RenderCustomPaint>(RenderCustomPaint::Config{.painter = std::make_shared<CountingPainter>(&inside),
                                                                             .preferredSize = {200, 120}});
  auto* place = h.make<RenderPadding>(EdgeInsets{.left = 30, .top = 20});
  h.with(place, {sized(h, 50, 30, changing)});
  auto* boundary = h.with(h.make<RenderRepaintBoundary>(),
                          {h.with(h.make<RenderStack>(), {sized(h, 200, 120, h.make<RenderDecoratedBox>(card)), place,
                                                          insidePainter, badge})});
  // Sits above the boundary, so a fade changes how the boundary's pictures are drawn but not the
  // pictures themselves.
  auto* fade = h.with(h.make<RenderOpacity>(1), {boundary});
  h.mount(h.with(h.make<RenderFlex>(RenderFlex::Config{}), {unrelated, sized(h, 200, 120, fade)}));

  struct Step {
    std::string what;
    std::function<void()> change;
    int rasters;  // of the boundary's own pictures
    // Totals since the first frame, not calls per step.
    int outsideCalls, insideCalls;
  };
  // The inner painter runs a second time when its neighbour changes, as both share a boundary. The
  // outer one runs again only at the first fade, when the opacity stops being 1; the second fade
  // leaves both alone. The raster made at the first fade is used again, so its count stays at 1.
  const std::vector<Step> steps = {
      {"first frame: drawn from its recording", [] {}, 0, 1, 1},
      {"repainted alone: new pictures, drawn from their recording",
       [&] { changing->setDecoration(BoxDecoration{.color = Colors::blue}); }, 0, 1, 2},
      {"a small change over it: drawn again from its recording where the damage is",
       [&] { badgeBox->setDecoration(BoxDecoration{.color = Colors::black}); }, 0, 1, 2},
      {"faded: drawn again whole, from a raster made now", [&] { fade->setOpacity(0.5); }, 1, 2, 2},
      {"faded further: the same raster", [&] { fade->setOpacity(0.25); }, 1, 2, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    h.pump();
    Image retained = h.view().compositeFrame();
    EXPECT_EQ(rastersOf(*boundary), step.rasters);
    EXPECT_EQ(outside, step.outsideCalls);
    EXPECT_EQ(inside, step.insideCalls);
    // Pixel (20, 200) is (10, 100) in units. That lies in the left strip, whose diagonal passes y
    // = 100 at about x = 33, so only background is there.
    EXPECT_EQ(retained.pixel(20, 200), Color(0xFF336699));  // the background, put under last
    // The whole repaint calls the same painters, so the counters are put back afterwards to keep
    // the totals for the next step.
    const int outsideBefore = outside, insideBefore = inside;
    Image full = h.view().paintWholeFrame();
    outside = outsideBefore, inside = insideBefore;  // the full repaint's calls do not count
    const Difference d = differenceOf(retained, full);
    EXPECT_LE(d.worst, 24);
    EXPECT_LE(d.pixels, 8);
  }
}

// A picture of `color` over all of `size`, recorded as a boundary's paint records it.
std::shared_ptr<PictureLayer> filledPicture(Size size, Color color) {
  // A null extent makes the recording unbounded.
  cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* cr = cairo_create(recording);
  // Alpha is set to 1 whatever the colour's own alpha, so the picture is solid.
  cairo_set_source_rgba(cr, color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, 1);
  cairo_rectangle(cr, 0, 0, size.width, size.height);
  cairo_fill(cr);
  cairo_destroy(cr);
  auto picture = std::make_shared<PictureLayer>(recording, 1);
  // Drops only the local reference. The picture goes on using the surface, so it must hold one of
  // its own.
  cairo_surface_destroy(recording);
  return picture;
}

TEST(RepaintBoundary, InsideAScrollingClipAPictureRepaintedFrameAfterFrameIsDrawnWithoutARaster) {
  // Two boundaries in a scrolling clip: one repainted every frame (a video, the engine's frames),
  // one painted once. The steady one gets its raster at once, for a shift to copy; the busy one
  // loses it once repainted again and again, and every frame still shows its new colour.
  ContainerLayer root;
  auto clip = ClipLayer::scrolling(Rect::fromLTWH(0, 0, 100, 100));
  auto busy = std::make_shared<OffsetLayer>();
  auto steady = std::make_shared<OffsetLayer>();
  // Puts the steady picture into the lower half of the clip, below the busy one, so that each can
  // be read at its own pixel.
  steady->setOffset({0, 50});
  steady->append(filledPicture({100, 50}, Colors::green));
  clip->append(busy);
  clip->append(steady);
  root.append(clip);
  LayerTree tree;
  // Neighbouring colours differ, so a frame that shows the previous picture fails.
  const std::vector<Color> colors = {Colors::red, Colors::blue, Colors::black, Colors::white, Colors::red};
  for (std::size_t frame = 0; frame < colors.size(); ++frame) {
    SCOPED_TRACE(frame);
    busy->removeAllChildren();
    // A new picture each frame, so its raster count starts from zero and tells about this frame
    // alone.
    auto picture = filledPicture({100, 50}, colors[frame]);
    busy->append(picture);
    tree.composite(root, 100, 100, 1, Colors::white);
    // The pictures of the first two frames get a raster. From the third on the layer has been
    // repainted too often in a row and its picture is drawn directly.
    EXPECT_EQ(picture->rasterCount(), frame < 2 ? 1 : 0);
    EXPECT_EQ(tree.frame().pixel(50, 25), colors[frame]);
    EXPECT_EQ(tree.frame().pixel(50, 75), Colors::green);
  }
  // One after five composites: the raster made at the start was kept, not made again.
  EXPECT_EQ(static_cast<const PictureLayer&>(*steady->children().front()).rasterCount(), 1);
}

TEST(RepaintBoundary, APainterOutsideTheDirtyBoundaryIsNotCalled) {
  RenderHarness h({200, 100});
  int outside = 0, inside = 0;
  auto* unrelated = h.make<RenderCustomPaint>(RenderCustomPaint::Config{.painter = std::make_shared<CountingPainter>(&outside),
                                                                         .preferredSize = {100, 100}});
  auto* changing = h.make<RenderDecoratedBox>(BoxDecoration{.color = Colors::red});
  auto* insidePainter = h.make<RenderCustomPaint>(RenderCustomPaint::Config{.painter = std::make_shared<CountingPainter>(&inside),
                                                                             .preferredSize = {50, 50}});
  auto* boundary = h.with(h.make<RenderRepaintBoundary>(), {h.with(h.make<RenderStack>(), {sized(h, 50, 50, changing), insidePainter})});
  h.mount(h.with(h.make<RenderFlex>(RenderFlex::Config{}), {unrelated, sized(h, 100, 100, boundary)}));
  // Settles the first paint, which is the single call each counter shows.
  h.view().compositeFrame();
  EXPECT_EQ(outside, 1);
  EXPECT_EQ(inside, 1);

  changing->setDecoration(BoxDecoration{.color = Colors::blue});
  // The change marks the nearest boundary above the box and nothing higher.
  EXPECT_EQ(h.owner().dirtyBoundaries(), std::vector<RenderObject*>{boundary});
  h.pump();
  Image frame = h.view().compositeFrame();
  EXPECT_EQ(outside, 1);
  // The painter shares the boundary with the changed box, so it has to draw again even though it
  // did not change itself.
  EXPECT_EQ(inside, 2);
  // The first 100 columns belong to the outer painter, so this is (10, 40) within the boundary,
  // well off its diagonal line.
  EXPECT_EQ(frame.pixel(110, 40), Colors::blue);
  EXPECT_FALSE(h.owner().needsPaint());
}

TEST(RepaintBoundary, DamageCoversWhatChangedMovedOrWentAway) {
  RenderHarness h({100, 100});
  auto* box = h.make<RenderDecoratedBox>(BoxDecoration{.color = Colors::red});
  auto* boundary = h.with(h.make<RenderRepaintBoundary>(), {box});
  auto* padding = h.make<RenderPadding>(EdgeInsets{.left = 10, .top = 10});
  h.with(padding, {sized(h, 20, 20, boundary)});
  h.mount(h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()}), {padding}));

  h.view().compositeFrame();
  EXPECT_EQ(h.view().lastDamage(), std::vector<PixelRect>({{0, 0, 100, 100}}));  // a new frame is new everywhere

  // Asks for a frame without any change, to show that a composite alone brings no damage.
  h.owner().markNeedsComposite();  // nothing changed
  h.view().compositeFrame();
  EXPECT_TRUE(h.view().lastDamage().empty());

  box->setDecoration(BoxDecoration{.color = Colors::blue});
  h.pump();
  Image frame = h.view().compositeFrame();
  // The box's pixels with one more around them for antialiasing.
  EXPECT_EQ(h.view().lastDamage(), std::vector<PixelRect>({{9, 9, 22, 22}}));
  EXPECT_EQ(frame.pixel(15, 15), Colors::blue);

  padding->setPadding(EdgeInsets{.left = 60, .top = 10});
  h.pump();
  frame = h.view().compositeFrame();
  // Moving damages both places: the old one has to be cleared and the new one drawn. The box now
  // starts at 60, and one pixel around it gives 59.
  EXPECT_EQ(h.view().lastDamage(), std::vector<PixelRect>({{9, 9, 22, 22}, {59, 9, 22, 22}}));
  EXPECT_EQ(frame.pixel(15, 15), Colors::white);  // where it went away from
  EXPECT_EQ(frame.pixel(65, 15), Colors::blue);
}

// A boundary repainted around child boundaries that stay as they were (the window around a
// document whose scroll bar moves) redraws only what it painted anew, unless the children swap.
TEST(RepaintBoundary, APaintAroundChildBoundariesRedrawsThemOnlyWhenTheirPlaceOrOrderChanged) {
  RenderHarness h({100, 100});
  // Makes a 40x40 card with a boundary of its own and puts it at (x, y) by padding. The padding is
  // returned, as it is the part that the stack holds.
  auto card = [&](double x, double y, Color color) -> RenderObject* {
    auto* boundary = h.with(h.make<RenderRepaintBoundary>(),
                            {sized(h, 40, 40, h.make<RenderDecoratedBox>(BoxDecoration{.color = color}))});
    return h.with(h.make<RenderPadding>(EdgeInsets{.left = x, .top = y}), {boundary});
  };
  // Red covers 30 to 70 and blue 50 to 90 both ways, so they overlap between 50 and 70 and their
  // order can be seen there.
  RenderObject* red = card(30, 30, Colors::red);
  RenderObject* blue = card(50, 50, Colors::blue);
  auto* cards = h.with(h.make<RenderStack>(), {red, blue});
  auto* clip = h.with(h.make<RenderClipRRect>(RenderClipRRect::Config{.borderRadius = BorderRadius::circular(8)}), {cards});
  // Lies outside the clip and both cards' boundaries, so changing it repaints only the content
  // around them.
  auto* small = h.make<RenderDecoratedBox>(BoxDecoration{.color = Colors::green});
  auto* shift = h.make<RenderPadding>(EdgeInsets{});
  h.mount(h.with(h.make<RenderStack>(), {h.with(shift, {clip}), sized(h, 10, 10, small)}));
  h.view().compositeFrame();

  small->setDecoration(BoxDecoration{.color = Colors::black});
  h.pump();
  Image frame = h.view().compositeFrame();
  // The 10x10 box with a pixel for antialiasing on the right and bottom; on the other sides the
  // window's edge cuts that off.
  EXPECT_EQ(h.view().lastDamage(), std::vector<PixelRect>({{0, 0, 11, 11}}));
  EXPECT_EQ(differenceOf(frame, h.view().paintWholeFrame()).pixels, 0);

  struct Step {
    std::string what;
    std::function<void()> change;
    Offset on;  // a pixel that shows the change
    Color color;
  };
  // After the swap red is last and so on top at (60, 60). For the corners, the clip by then spans
  // 5 to 95 across and 0 to 90 down. With radius 30 the corner's centre is (65, 60), and (92, 87)
  // is about 38 away from it, so it is cut off; with radius 8 it was still inside.
  const std::vector<Step> steps = {
      {"the two swap", [&] { h.with(cards, {blue, red}); }, {60, 60}, Colors::red},
      {"the clip moves with them", [&] { shift->setPadding(EdgeInsets{.left = 5}); }, {36, 31}, Colors::red},
      {"the clip's corners", [&] { clip->setConfig({.borderRadius = BorderRadius::circular(30)}); }, {92, 87}, Colors::white},
  };
  for (const Step& step : steps) {
    step.change();
    h.pump();
    frame = h.view().compositeFrame();
    EXPECT_EQ(frame.pixel(int(step.on.dx), int(step.on.dy)), step.color) << step.what;
    // Stricter than the comparison with strokes: no pixel may be off by more than rounding.
    EXPECT_EQ(differenceOf(frame, h.view().paintWholeFrame()).pixels, 0) << step.what;
  }
}

// A picture drawn by `paint` filling its bounds with one colour, counting its draws.
std::shared_ptr<PictureLayer> paintedPicture(const Rect& bounds, Color color, bool opaque, int* draws) {
  // `opaque` is the caller's word that the picture covers all of its bounds; the fill is the same
  // either way. The counter must outlive the picture, which holds only a pointer to it.
  return std::make_shared<PictureLayer>(
      [bounds, color, draws](Canvas& canvas) {
        ++*draws;
        canvas.drawRect(bounds, Paint{.color = color});
      },
      bounds, 1, opaque);
}

// What a picture drawn later covers with opaque pixels is not drawn under it; where the cover may
// let it show (a fade, a rounded clip, a cover smaller than it or not said to be opaque) it is.
TEST(RepaintBoundary, APictureCoveredByAnOpaqueOneIsNotDrawn) {
  struct Case {
    const char* what;
    Rect cover;
    bool opaque;
    double opacity;  // of the cover's layer
    bool rounded;    // the cover inside a rounded clip
    // Whether the picture beneath has to run its drawing at all.
    bool belowDrawn;
    Color centre;    // at (50, 50), inside both
  };
  const Color red = Colors::red, blue = Colors::blue;
  // Only a cover that surely hides every pixel saves the drawing beneath. A cover that starts at
  // 0.5 fills just half of the first pixel column, so the red below it is still needed. Half of
  // blue over red gives 0x80 in both channels.
  const std::vector<Case> cases = {
      {"covered", Rect::fromLTWH(0, 0, 100, 100), true, 1, false, false, blue},
      {"covered by more than it", Rect::fromLTWH(-10, -10, 120, 120), true, 1, false, false, blue},
      {"a cover not said to be opaque", Rect::fromLTWH(0, 0, 100, 100), false, 1, false, true, blue},
      {"a cover smaller than it", Rect::fromLTWH(10, 10, 80, 80), true, 1, false, true, blue},
      {"a faded cover", Rect::fromLTWH(0, 0, 100, 100), true, 0.5, false, true, Color(0xFF800080)},
      {"a cover in a rounded clip", Rect::fromLTWH(0, 0, 100, 100), true, 1, true, true, blue},
      {"a cover at half a pixel", Rect::fromLTWH(0.5, 0, 100, 100), true, 1, false, true, blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContainerLayer root;
    int belowDraws = 0, coverDraws = 0;
    auto below = std::make_shared<OffsetLayer>();
    below->append(paintedPicture(Rect::fromLTWH(0, 0, 100, 100), red, true, &belowDraws));
    root.append(below);
    auto top = std::make_shared<OffsetLayer>();
    top->setOpacity(c.opacity);
    // The layer that takes the cover: the top layer itself, or the rounded clip put into it.
    std::shared_ptr<ContainerLayer> holder = top;
    if (c.rounded) {
      // The corners of radius 20 cut into the cover, so the picture below shows there although the
      // bounds match.
      auto clip = std::make_shared<ClipLayer>(RRect::fromRectAndRadius(Rect::fromLTWH(0, 0, 100, 100), Radius{20, 20}),
                                              ClipOp::intersect);
      top->append(clip);
      holder = clip;
    }
    holder->append(paintedPicture(c.cover, blue, c.opaque, &coverDraws));
    root.append(top);
    LayerTree tree;
    tree.composite(root, 100, 100, 1, Colors::white);
    EXPECT_EQ(coverDraws, 1);
    EXPECT_EQ(belowDraws, c.belowDrawn ? 1 : 0);
    const Color centre = tree.frame().pixel(50, 50);
    // The faded case is a blend, so red and blue together may be off by 4.
    EXPECT_LE(std::abs(centre.red() - c.centre.red()) + std::abs(centre.blue() - c.centre.blue()), 4);
    // Repainted under the cover, it is drawn again only where it may show.
    below->removeAllChildren();
    below->append(paintedPicture(Rect::fromLTWH(0, 0, 100, 100), Colors::green, true, &belowDraws));
    below->markChanged();
    tree.composite(root, 100, 100, 1, Colors::white);
    // The total over both composites: once for each frame where it may show, otherwise not even
    // once.
    EXPECT_EQ(belowDraws, c.belowDrawn ? 2 : 0);
    if (!c.belowDrawn) {
      // The picture below is now green, so blue here means that the cover still hides it.
      EXPECT_EQ(tree.frame().pixel(50, 50), blue);
    }
  }
}

// An image painted opaque (the engine's frames) gets no raster inside a scrolling clip: what it
// covered is known without one, so a scroll still shifts its pixels and draws only the new strip.
TEST(RepaintBoundary, AnOpaquePaintedPictureScrollsByShiftingWithoutARaster) {
  // Bands of 10 rows in four colours repeat every 40 rows, and none of the offsets used below
  // differ by 40, so a wrong shift shows as a wrong colour.
  const std::vector<Color> bands = {Colors::red, Colors::green, Colors::blue, Colors::black};
  const Rect content = Rect::fromLTWH(0, 0, 100, 400);
  // Captured by reference in the drawing callback, so it sees each time the picture is drawn.
  int draws = 0;
  auto picture = std::make_shared<PictureLayer>(
      [&](Canvas& canvas) {
        ++draws;
        for (int y = 0; y < 400; y += 10)
          canvas.drawRect(Rect::fromLTWH(0, y, 100, 10), Paint{.color = bands[std::size_t(y / 10) % bands.size()]});
      },
      content, 1, true);
  ContainerLayer root;
  auto clip = ClipLayer::scrolling(Rect::fromLTWH(0, 0, 100, 100));
  auto scrolled = std::make_shared<OffsetLayer>();
  scrolled->append(picture);
  clip->append(scrolled);
  root.append(clip);
  LayerTree tree;
  // Scrolls forward twice, then back, then stays where it is.
  for (const int offset : {0, 7, 30, 23, 23}) {
    SCOPED_TRACE(offset);
    // Scrolling down moves the content up, hence the minus.
    scrolled->setOffset({0, -double(offset)});
    tree.composite(root, 100, 100, 1, Colors::white);
    int wrong = 0;
    for (int y = 0; y < 100; ++y) {
      // Row y shows content row y + offset. At offset 7, row 5 shows content row 12, which lies in
      // the second band, green. Three columns are read to catch faults at either edge.
      for (int x : {0, 50, 99}) wrong += tree.frame().pixel(x, y) != bands[std::size_t((y + offset) / 10) % bands.size()];
    }
    EXPECT_EQ(wrong, 0);
    if (offset == 7) {
      // Shifted by 7: only the strip that came into view (and its edge) is drawn.
      int redrawn = 0;
      for (const PixelRect& r : tree.lastRedrawn()) redrawn += r.width * r.height;
      // The new strip is 100 x 7 = 700 pixels. The limit of 2000 leaves room for its edge but is
      // far below the 10000 of the whole frame.
      EXPECT_LT(redrawn, 100 * 20);
    }
  }
  EXPECT_EQ(picture->rasterCount(), 0);
  // Five composites, four draws.
  EXPECT_EQ(draws, 4);  // nothing moved at the last composite
}

TEST(RepaintBoundary, AFrameStillHeldElsewhereIsNotDrawnOver) {
  RenderHarness h({40, 40});
  auto* box = h.make<RenderDecoratedBox>(BoxDecoration{.color = Colors::red});
  h.mount(box);
  // Holding this image keeps its surface in use, so the next composite must not draw into it.
  Image shown = h.view().compositeFrame();
  box->setDecoration(BoxDecoration{.color = Colors::blue});
  h.pump();
  Image next = h.view().compositeFrame();
  // Different surfaces, and the old one still red: the new frame was drawn elsewhere.
  EXPECT_NE(next.surface(), shown.surface());
  EXPECT_EQ(shown.pixel(5, 5), Colors::red);
  EXPECT_EQ(next.pixel(5, 5), Colors::blue);
  // Gives up the first buffer, so that it is free to be drawn into again.
  shown = {};
  box->setDecoration(BoxDecoration{.color = Colors::green});
  h.pump();
  Image third = h.view().compositeFrame();  // the spare buffer, brought up to date before drawing
  EXPECT_EQ(third.pixel(5, 5), Colors::green);
  // The far corner is read too, as the buffer last held an older frame and must be right
  // everywhere.
  EXPECT_EQ(third.pixel(39, 39), Colors::green);
}


// While the host holds every frame, each composite draws into the other buffer: what it copies
// from the frame before and what it draws anew must together make the whole frame, whether the
// content scrolls (pixels shifted inside the buffer), a small piece changes or nothing does.
TEST(RepaintBoundary, EveryFrameIsWholeWhileTheHostHoldsTheOneBefore) {
  const std::vector<Color> bands = {Colors::red, Colors::green, Colors::blue, Colors::black};
  // The bands come from a recorded surface here instead of a drawing callback, so the other way of
  // making a picture is scrolled as well.
  cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* cr = cairo_create(recording);
  for (int y = 0; y < 400; y += 10) {
    const Color c = bands[std::size_t(y / 10) % bands.size()];
    cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, 1);
    cairo_rectangle(cr, 0, y, 100, 10);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  ContainerLayer root;
  auto clip = ClipLayer::scrolling(Rect::fromLTWH(0, 0, 100, 100));
  auto content = std::make_shared<OffsetLayer>();
  content->append(std::make_shared<PictureLayer>(recording, 1));
  cairo_surface_destroy(recording);
  clip->append(content);
  root.append(clip);
  auto below = std::make_shared<OffsetLayer>();
  // A strip of 20 rows under the scrolling clip, which changes independently of it and makes the
  // frame 120 high.
  below->setOffset({0, 100});
  root.append(below);
  LayerTree tree;
  struct Step {
    int scrolled;
    Color below;
  };
  // In turn after the first frame: only the strip changes, only the scroll, nothing, both, only
  // the strip, both, and finally a scroll back from 60 to 41.
  const std::vector<Step> steps = {{0, Colors::red},  {0, Colors::blue},  {7, Colors::blue}, {7, Colors::blue},
                                   {23, Colors::green}, {23, Colors::black}, {60, Colors::white}, {41, Colors::white}};
  Image held;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    content->setOffset({0, -double(steps[i].scrolled)});
    // The picture is replaced only when its colour changes, so in the other steps the strip's
    // layer stays untouched.
    if (i == 0 || steps[i].below != steps[i - 1].below) {
      below->removeAllChildren();
      below->append(filledPicture({100, 20}, steps[i].below));
    }
    tree.composite(root, 100, 120, 1, Colors::white);
    const Image& frame = tree.frame();
    // Empty before the first frame, when there is nothing to compare with.
    if (held) {
      EXPECT_NE(frame.surface(), held.surface());
    }
    int wrong = 0;
    for (int y = 0; y < 120; ++y) {
      // The first 100 rows follow the scroll. At scroll 23, row 0 shows content row 23, which lies
      // in the third band, blue. The rows below belong to the strip.
      const Color expected = y < 100 ? bands[std::size_t((y + steps[i].scrolled) / 10) % bands.size()] : steps[i].below;
      for (int x : {0, 50, 99}) wrong += frame.pixel(x, y) != expected;
    }
    EXPECT_EQ(wrong, 0);
    // Keeping a reference makes the next composite leave this buffer alone and use the other one.
    held = frame;
  }
}

TEST(ParagraphRepaint, ANewColourRepaintsWithoutLayoutAndAnythingElseLaysOut) {
  // The nested run sets its own colour and an underline, so that a change can touch the outer text
  // or only the run.
  const RenderParagraph::Config base{
      .text = {.text = "Colour ",
               .style = {.fontSize = 18.0, .color = Colors::black},
               .children = {{.text = "and more", .style = {.color = Colors::blue, .decoration = TextDecoration::underline}}}}};
  struct Case {
    const char* what;
    // Edits a copy of `base`, so each case differs from it in just the named settings.
    std::function<void(RenderParagraph::Config&)> change;
    bool relayout;
  };
  // Colours leave every glyph where it was, so painting again is enough. Size, text, weight, line
  // limit and wrapping can move glyphs and need a layout.
  const std::vector<Case> cases = {
      {"text colour", [](auto& c) { c.text.style.color = Colors::red; }, false},
      {"a run's colour, underline colour and background",
       [](auto& c) {
         c.text.children[0].style.color = Colors::green;
         c.text.children[0].style.decorationColor = Colors::red;
         c.text.children[0].style.backgroundColor = Color(0xFFFFFF00);
       },
       false},
      {"font size", [](auto& c) { c.text.style.fontSize = 24.0; }, true},
      {"a run's text", [](auto& c) { c.text.children[0].text = "and less"; }, true},
      {"a run's weight", [](auto& c) { c.text.children[0].style.fontWeight = FontWeights::bold; }, true},
      {"line limit", [](auto& c) { c.maxLines = 1; }, true},
      {"wrapping", [](auto& c) { c.softWrap = false; }, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    RenderHarness h({220, 60}, 2);
    auto* paragraph = h.make<RenderParagraph>(base);
    auto* boundary = h.with(h.make<RenderRepaintBoundary>(), {paragraph});
    h.mount(h.with(h.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()}), {boundary}));
    // Leaves the tree clean, so whatever is dirty after the change comes from the change.
    h.view().compositeFrame();
    const Size before = paragraph->size();

    RenderParagraph::Config changed = base;
    test.change(changed);
    paragraph->setConfig(changed);
    EXPECT_EQ(paragraph->needsLayout(), test.relayout);
    EXPECT_EQ(h.owner().dirtyLayouts().empty(), !test.relayout);
    if (!test.relayout) {
      // Without a layout the change still has to reach the screen, by a repaint of the boundary
      // around the paragraph.
      EXPECT_EQ(h.owner().dirtyBoundaries(), std::vector<RenderObject*>{boundary});
    }
    h.pump();
    Image retained = h.view().compositeFrame();
    if (!test.relayout) {
      EXPECT_EQ(paragraph->size(), before);
    }

    // The same pixels as a paragraph made with the new settings.
    RenderHarness fresh({220, 60}, 2);
    // A second tree that never had the old settings, so leftovers in the first one would show as a
    // difference.
    fresh.mount(fresh.with(fresh.make<RenderPositionedBox>(RenderPositionedBox::Config{.alignment = Alignment::topLeft()}),
                           {fresh.make<RenderParagraph>(changed)}));
    const Difference d = differenceOf(retained, fresh.view().compositeFrame());
    EXPECT_LE(d.worst, 2);
  }
}

}  // namespace
}  // namespace ui
