// The standard controls: surfaces, ink, dividers, switches, sliders, progress indicators, radio
// buttons and check boxes, through pointer and keyboard, with their looks probed in pixels.
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/divider.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/ink_well.h"
#include "toolkit/widgets/progress_indicator.h"
#include "toolkit/widgets/slider.h"
#include "toolkit/widgets/surface.h"
#include "toolkit/widgets/toggles.h"

namespace ui {
namespace {

using K = LogicalKeyboardKey;

const Color kPaper = Colors::white;

// A control alone at the top left of a white window, found by key 1.
WidgetRef place(WidgetRef control, double left = 20, double top = 20) {
  // The white ground gives pixel checks a known colour wherever the control paints nothing.
  return Container({.color = kPaper,
                    .child = Stack({.children = {Positioned({.left = left, .top = top, .child = std::move(control)})}})});
}

// Runs from 0 for white to 765 for black and leaves alpha out. The blue 0xff2040c0, for example,
// gives 765 - (32 + 64 + 192) = 477.
int darkness(Color c) { return 255 * 3 - (c.red() + c.green() + c.blue()); }

TEST(SurfaceTest, PaintsItsColourAndAShadowBelowWhenRaised) {
  WidgetTester t({.size = {200, 200}});
  auto show = [&](double elevation, Color color) {
    // An empty duration makes the new elevation apply at once, so the single pump already shows
    // the final look.
    t.pumpWidget(place(Surface({.color = color, .elevation = elevation, .animationDuration = {},
                                .child = SizedBox({.width = 100, .height = 60})})));
    return t.renderImage();
  };
  const Color blue(0xff2040c0);
  Image flat = show(0, blue);
  EXPECT_EQ(flat.pixel(70, 50), blue);
  // The surface spans x 20 to 120 and y 20 to 80, so y 83 is three pixels below its lower edge,
  // where only a shadow can darken the paper.
  EXPECT_EQ(flat.pixel(70, 83), kPaper) << "no shadow when flat";
  Image raised = show(8, blue);
  EXPECT_EQ(raised.pixel(70, 50), blue);
  EXPECT_GT(darkness(raised.pixel(70, 83)), 0) << "a shadow below the raised surface";
}

TEST(SurfaceTest, ColourAndElevationAnimateToTheirNewValues) {
  WidgetTester t({.size = {200, 200}});
  // With a linear curve the halfway colour can be worked out: black to white after 100 of 200 ms
  // is a grey near 127, well inside the bounds of 60 and 200.
  auto surface = [](Color c, double elevation) {
    return place(Surface({.color = c, .elevation = elevation, .animationDuration = std::chrono::milliseconds(200),
                          .curve = Curves::linear, .child = SizedBox({.width = 100, .height = 60})}));
  };
  t.pumpWidget(surface(Colors::black, 0));
  t.pumpWidget(surface(Colors::white, 10));
  t.pump(std::chrono::milliseconds(100));
  const Color mid = t.renderImage().pixel(70, 50);
  EXPECT_GT(mid.red(), 60);
  EXPECT_LT(mid.red(), 200);
  // Taken at an elevation of about 5. The settled surface is at 10 and has to throw a darker
  // shadow on the same pixel.
  const int halfShadow = darkness(t.renderImage().pixel(70, 84));
  t.pumpAndSettle();
  EXPECT_EQ(t.renderImage().pixel(70, 50), Colors::white);
  EXPECT_GT(darkness(t.renderImage().pixel(70, 84)), halfShadow);
}

TEST(SurfaceTest, ContentIsCutAtTheRoundedShape) {
  WidgetTester t({.size = {200, 200}});
  t.pumpWidget(place(Surface({.color = Colors::white, .borderRadius = BorderRadius::circular(20),
                              .child = Container({.color = Colors::black, .width = 100, .height = 60})})));
  const Image image = t.renderImage();
  EXPECT_EQ(image.pixel(70, 50), Colors::black);
  // The corner's arc is centred at (40, 40) with radius 20, and this pixel lies about 27 away,
  // outside it. The black child would show here if it were not clipped.
  EXPECT_EQ(image.pixel(21, 21), kPaper) << "the corner is cut";
}

// The node is declared before the tester and so outlives the tree that points to it. The overlay
// colours are translucent black and the splash is pure blue, so blue minus red singles out the
// ripple while darkness measures the overlays.
struct InkWellHarness {
  int taps = 0;
  FocusNode node{{.debugLabel = "ink"}};
  WidgetTester t{{.size = {200, 200}}};

  void show(bool enabled) {
    // A null onTap is what disables the well; there is no separate flag.
    t.pumpWidget(place(make<InkWell>(InkWellProps{.onTap = enabled ? std::function<void()>([this] { ++taps; }) : nullptr,
                                .focusNode = &node,
                                .hoverColor = Color(0x20000000),
                                .focusColor = Color(0x60000000),
                                .highlightColor = Color(0x40000000),
                                .splashColor = Color(0xff0000ff),
                                .child = SizedBox({.width = 100, .height = 60}),
                                .key = ValueKey(1)})));
  }
  // Renders the window anew on each call, so the colour belongs to the frame pumped last.
  Color at(double x, double y) { return t.renderImage().pixel(int(x), int(y)); }
};

TEST(InkWellTest, APressSpreadsARippleFromThePointThatFadesAway) {
  InkWellHarness h;
  h.show(true);
  // The button stays down until up() below, which keeps the press going while the ripple grows.
  h.t.down({30, 30});
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) h.t.pump(std::chrono::milliseconds(50));
  };
  frames(2);
  // Two frames make 100 ms. This pixel is next to the press, while (110, 70) is about 89 pixels
  // away and is reached only in the four frames that follow.
  EXPECT_GT(h.at(31, 31).blue() - h.at(31, 31).red(), 100) << "the ripple at the press";
  EXPECT_EQ(h.at(110, 70).blue(), h.at(110, 70).red()) << "not yet at the far corner";
  frames(4);
  EXPECT_GT(h.at(110, 70).blue() - h.at(110, 70).red(), 100) << "spread to the far corner";
  h.t.up();
  h.t.pumpAndSettle();
  EXPECT_EQ(h.taps, 1);
  EXPECT_EQ(h.at(110, 70).blue(), h.at(110, 70).red()) << "the ripple is gone";
}

TEST(InkWellTest, HoverFocusAndPressShowTheirOverlays) {
  InkWellHarness h;
  h.show(true);
  const int idle = darkness(h.at(60, 50));
  h.t.hover({60, 50});
  h.t.pump();
  const int hovered = darkness(h.at(60, 50));
  EXPECT_GT(hovered, idle);
  h.node.requestFocus();
  h.t.pump();
  const int focused = darkness(h.at(60, 50));
  // The focus overlay has alpha 0x60 against 0x20 for hover, so the pixel has to get darker still.
  EXPECT_GT(focused, hovered);
  // The pointer has to leave and the focus has to go before the idle colour can return, as either
  // one alone keeps an overlay.
  h.t.hover({190, 190});
  h.node.unfocus();
  h.t.pump();
  EXPECT_EQ(darkness(h.at(60, 50)), idle);
}

TEST(InkWellTest, EnterAndSpaceActivateItWhileFocusedAndADisabledOneDoesNothing) {
  InkWellHarness h;
  h.show(true);
  h.node.requestFocus();
  h.t.pump();
  EXPECT_TRUE(h.t.sendKey(K::enter));
  EXPECT_TRUE(h.t.sendKey(K::space));
  EXPECT_EQ(h.taps, 2);

  // The same key and node are used again, so this disables the existing, focused well and does not
  // create a fresh one.
  h.show(false);
  h.t.pump();
  EXPECT_FALSE(h.node.hasFocus()) << "a disabled control cannot keep the focus";
  h.t.hover({60, 50});
  h.t.tapAt({60, 50});
  h.t.pumpAndSettle();
  EXPECT_EQ(h.taps, 2);
  // An exact match with the paper rules out both the hover overlay and a ripple from the tap.
  EXPECT_EQ(h.at(60, 50), kPaper) << "no ink on a disabled well";
}

TEST(DividerTest, ALineAcrossTheMiddleWithItsInsetsSwappedInRightToLeft) {
  WidgetTester t({.size = {200, 100}});
  auto show = [&](TextDirection direction) {
    t.pumpWidget(make<Directionality>(
        direction, Container({.color = kPaper,
                              .child = Column({.children = {Divider({.extent = 20, .thickness = 2, .indent = 30,
                                                                     .endIndent = 10, .color = Colors::black})}})})));
    return t.renderImage();
  };
  for (TextDirection d : {TextDirection::ltr, TextDirection::rtl}) {
    const Image image = show(d);
    const bool rtl = d == TextDirection::rtl;
    // The line is 2 thick in the middle of an extent of 20, so it fills rows 9 and 10.
    EXPECT_EQ(image.pixel(100, 9), Colors::black);
    EXPECT_EQ(image.pixel(100, 10), Colors::black);
    EXPECT_EQ(image.pixel(100, 5), kPaper);
    // Left to right the line runs from x 30 to 190, right to left from 10 to 170. So 15 is blank
    // and 185 black in the first case, and the reverse in the second.
    EXPECT_EQ(image.pixel(rtl ? 185 : 15, 10), kPaper) << "inside the start indent";
    EXPECT_EQ(image.pixel(rtl ? 15 : 185, 10), Colors::black) << "past the end indent's size";
    EXPECT_EQ(image.pixel(rtl ? 5 : 195, 10), kPaper) << "inside the end indent";
  }
}


// A toggle of each kind at the top left, in a host that keeps its value.
struct ToggleCase {
  const char* name;
  // An empty onChanged makes a disabled toggle. The node is only borrowed and has to outlive the
  // tree.
  std::function<WidgetRef(bool value, std::function<void(bool)> onChanged, FocusNode* node)> make;
  Offset markOn;  // a point painted in the active colour when on, not when off
};

std::vector<ToggleCase> toggleCases() {
  return {
      {"switch",
       [](bool v, std::function<void(bool)> f, FocusNode* n) {
         return Switch({.value = v, .onChanged = std::move(f), .focusNode = n});
       },
       {31, 12}},
      {"checkbox",
       [](bool v, std::function<void(bool)> f, FocusNode* n) {
         return Checkbox({.value = v, .onChanged = std::move(f), .focusNode = n});
       },
       {5, 5}},
      {"radio",
       [](bool v, std::function<void(bool)> f, FocusNode* n) {
         std::function<void(const int&)> choose;
         // The radio reports the value chosen, which is turned into true here, so this case never
         // reports false. An empty f has to leave choose empty too, or the radio would count as
         // enabled and call an empty function.
         if (f) choose = [f](const int&) { f(true); };
         return Radio<int>({.value = 1, .groupValue = v ? 1 : 0, .onChanged = std::move(choose), .focusNode = n});
       },
       {12, 12}},
  };
}

// Needs strong blue and little red: 0xFF1A73E8 with red 26 and blue 232 passes, white fails on its
// red and black on its blue.
bool isActive(Color c) { return c.blue() > 180 && c.red() < 80; }

TEST(ToggleTest, EveryToggleChangesOnAClickAndOnEnterOrSpaceAndPaintsItsMark) {
  for (const ToggleCase& c : toggleCases()) {
    SCOPED_TRACE(c.name);
    // Each kind gets its own node and tester, so no focus or hover carries over. The node comes
    // first in order to outlive the tree.
    FocusNode node{{.debugLabel = c.name}};
    WidgetTester t({.size = {100, 100}});
    bool value = false;
    int changes = 0;
    // The toggles do not keep their own value. A change is only stored in the local variable, and
    // show has to be called again before the control paints it or acts on it.
    auto show = [&](bool enabled) {
      std::function<void(bool)> onChanged;
      if (enabled) onChanged = [&](bool v) {
        ++changes;
        value = v;
      };
      t.pumpWidget(place(c.make(value, onChanged, &node), 0, 0));
    };
    show(true);
    const Offset mark = c.markOn;
    EXPECT_FALSE(isActive(t.renderImage().pixel(int(mark.dx), int(mark.dy))));
    t.tapAt({12, 12});
    show(true);
    t.pumpAndSettle();
    EXPECT_TRUE(value);
    EXPECT_TRUE(isActive(t.renderImage().pixel(int(mark.dx), int(mark.dy)))) << "the mark in the active colour";

    node.requestFocus();
    t.pump();
    t.sendKey(K::space);
    // This holds for the radio too: it is already chosen at this point, yet choosing it again
    // still reports.
    EXPECT_EQ(changes, 2);
    if (std::string(c.name) != "radio") {
      EXPECT_FALSE(value) << "space flips it back";
    }
    show(true);
    t.sendKey(K::enter);
    EXPECT_EQ(changes, 3);

    show(false);
    t.pumpAndSettle();
    t.tapAt({12, 12});
    t.sendKey(K::space);
    EXPECT_EQ(changes, 3) << "a disabled toggle does nothing";
  }
}

TEST(ToggleTest, TheMarkAnimatesAndTheOverlayFollowsHoverAndFocus) {
  FocusNode node;  // outlives the tester
  WidgetTester t({.size = {100, 100}});
  auto show = [&](bool v) { t.pumpWidget(place(Checkbox({.value = v, .onChanged = [](bool) {}, .focusNode = &node}), 0, 0)); };
  show(false);
  // Close to the control's left edge, beside the box's own painting, so a later difference here
  // comes from an overlay.
  const Color idleCorner = t.renderImage().pixel(1, 12);
  show(true);
  // Long enough for the fill to start and short enough to catch it before it settles.
  t.pump(std::chrono::milliseconds(40));
  const Color early = t.renderImage().pixel(12, 12);
  t.pumpAndSettle();
  const Color settled = t.renderImage().pixel(12, 12);
  EXPECT_NE(early, settled) << "the fill moves in";
  t.hover({12, 12});
  t.pump();
  EXPECT_NE(t.renderImage().pixel(1, 12), idleCorner) << "a hover overlay around the box";
  // The pointer moves off first, so what darkens the edge next can only come from the focus.
  t.hover({90, 90});
  node.requestFocus();
  t.pump();
  EXPECT_NE(t.renderImage().pixel(1, 12), idleCorner) << "a focus overlay";
}

TEST(ToggleTest, ASwitchThumbStartsAtTheRightInRightToLeft) {
  WidgetTester t({.size = {100, 100}});
  t.pumpWidget(make<Directionality>(TextDirection::rtl, place(Switch({.value = false, .onChanged = [](bool) {}}), 0, 0)));
  const Image image = t.renderImage();
  // The white thumb with its rim: the off thumb sits at the start edge, the right one here.
  EXPECT_EQ(image.pixel(31, 12), Colors::white);
  // 9 mirrors 31 about x 20, so this is where the thumb would sit if the direction had been
  // ignored.
  EXPECT_NE(image.pixel(9, 12), Colors::white);
}

// Stands in for the owner of a slider: callbacks store the value, and show passes it back in.
// Without a call to show the slider goes on working from the value it was last given.
struct SliderHarness {
  double value = 0.5;
  std::vector<double> changes, ends;
  FocusNode node;
  WidgetTester t{{.size = {240, 100}}};
  void show(TextDirection direction = TextDirection::ltr) {
    t.pumpWidget(make<Directionality>(
        direction, place(SizedBox({.width = 200,
                                   .child = make<Slider>(SliderProps{.value = value,
                                                                     .onChanged = [this](double v) {
                                                                       value = v;
                                                                       changes.push_back(v);
                                                                     },
                                                                     .onChangeEnd = [this](double v) { ends.push_back(v); },
                                                                     .focusNode = &node,
                                                                     .key = ValueKey(1)})}))));
  }
  // The window x of the value v on the 200-wide slider at x 20 (thumb radius 7).
  double xOf(double v) { return 20 + 7 + v * (200 - 14); }
};

TEST(SliderTest, AClickOrADragSetsTheValueAndReportsTheEnd) {
  SliderHarness h;
  h.show();
  // At 0.25 this is x 73.5; y 36 lies 16 below the slider's top edge at 20.
  h.t.tapAt({h.xOf(0.25), 36});
  h.show();
  h.t.pumpAndSettle();
  ASSERT_FALSE(h.changes.empty());
  EXPECT_NEAR(h.value, 0.25, 0.01);
  ASSERT_EQ(h.ends.size(), 1u);
  EXPECT_NEAR(h.ends.back(), 0.25, 0.01);

  h.t.down({h.xOf(0.25), 36});
  h.t.moveTo({h.xOf(0.5), 36});
  // Rebuilding in the middle of the drag, as a real owner would, must not break off the gesture.
  h.show();
  h.t.moveTo({h.xOf(0.9), 36});
  h.show();
  EXPECT_NEAR(h.value, 0.9, 0.01);
  EXPECT_EQ(h.ends.size(), 1u) << "no end while dragging";
  // 1.5 maps to x 306, beyond even the 240-wide window, so the drag has to keep following a
  // pointer that has left the control.
  h.t.moveTo({h.xOf(1.5), 36});
  h.t.up();
  h.show();
  EXPECT_EQ(h.value, 1) << "clamped at the end";
  ASSERT_EQ(h.ends.size(), 2u);
  EXPECT_EQ(h.ends.back(), 1);
}

TEST(SliderTest, ArrowKeysStepAlongTheTracksDirection) {
  SliderHarness h;
  h.show();
  h.node.requestFocus();
  h.t.pump();
  h.t.sendKey(K::arrowRight);
  // One key press moves by a tenth of the range.
  EXPECT_NEAR(h.value, 0.6, 1e-9);
  // The next step starts from the value in the widget, so 0.6 has to be passed back before the
  // left arrows can bring it to 0.5 and then 0.4.
  h.show();
  h.t.sendKey(K::arrowLeft);
  h.show();
  h.t.sendKey(K::arrowLeft);
  EXPECT_NEAR(h.value, 0.4, 1e-9);
  // Each key press is a complete change of its own and reports one end, unlike a drag with its
  // many changes.
  EXPECT_EQ(h.ends.size(), 3u);

  h.show(TextDirection::rtl);
  h.t.sendKey(K::arrowLeft);  // towards the end, which is at the left
  EXPECT_NEAR(h.value, 0.5, 1e-9);
}

TEST(SliderTest, TheThumbAndActiveTrackPaintFromTheStart) {
  SliderHarness h;
  h.value = 0.3;
  for (TextDirection d : {TextDirection::ltr, TextDirection::rtl}) {
    h.show(d);
    const Image image = h.t.renderImage();
    const bool rtl = d == TextDirection::rtl;
    // The slider spans 20 to 220 in a window 240 wide, so 240 - x mirrors a point: the thumb at
    // 82.8 moves to 157.2.
    const double thumb = rtl ? 240 - h.xOf(0.3) : h.xOf(0.3);
    EXPECT_TRUE(isActive(image.pixel(int(thumb), 36))) << "the thumb";
    // 0.1 lies between the start and the thumb at 0.3, while 0.8 lies beyond it, where the track
    // must not be active.
    EXPECT_TRUE(isActive(image.pixel(int(rtl ? 240 - h.xOf(0.1) : h.xOf(0.1)), 36))) << "the active track";
    EXPECT_FALSE(isActive(image.pixel(int(rtl ? 240 - h.xOf(0.8) : h.xOf(0.8)), 36))) << "the rest of the track";
  }
}

TEST(ProgressIndicatorTest, DeterminateOnesShowTheirValue) {
  WidgetTester t({.size = {200, 100}});
  t.pumpWidget(place(Column({.children = {SizedBox({.width = 100, .child = make<LinearProgressIndicator>(
                                                                          ProgressIndicatorProps{.value = 0.3})}),
                                          make<CircularProgressIndicator>(ProgressIndicatorProps{.value = 0.25})}}),
                     0, 0));
  const Image image = t.renderImage();
  EXPECT_TRUE(isActive(image.pixel(10, 2)));
  // 0.3 of the 100-wide bar ends at x 30, so 28 is just inside the filled part and 40 is clear of
  // it.
  EXPECT_TRUE(isActive(image.pixel(28, 2)));
  EXPECT_FALSE(isActive(image.pixel(40, 2)));
  // The circle (36 across, centred under the bar at (50, 22)) is drawn from the top clockwise: a
  // quarter fills the top right.
  EXPECT_TRUE(isActive(image.pixel(61, 11)));
  EXPECT_FALSE(isActive(image.pixel(39, 33)));
  // The three points sit 11 pixels from the centre in both directions, in different quadrants.
  // Only the top right one may be lit, which fixes both the starting point and the direction.
  EXPECT_FALSE(isActive(image.pixel(61, 33)));
  // A pending frame here would mean that a still indicator keeps the program drawing.
  EXPECT_FALSE(t.binding().hasScheduledFrame()) << "nothing runs for a determinate indicator";
}

TEST(ProgressIndicatorTest, IndeterminateOnesMoveWithoutRebuilding) {
  WidgetTester t({.size = {200, 100}});
  int builds = 0;
  t.pumpWidget(place(Builder({.builder = [&](BuildContext&) {
                       ++builds;
                       return SizedBox({.width = 100, .child = make<LinearProgressIndicator>()});
                     }}),
                     0, 0));
  // Holds the leftmost lit column of each frame. A set drops repeats, so its size counts the
  // different positions, and a frame with nothing lit adds none.
  std::set<int> firstLit;
  for (int frame = 0; frame < 6; ++frame) {
    t.pump(std::chrono::milliseconds(200));
    const Image image = t.renderImage();
    for (int x = 0; x < 100; ++x)
      if (isActive(image.pixel(x, 2))) {
        firstLit.insert(x);
        break;
      }
  }
  EXPECT_GT(firstLit.size(), 2u) << "the segment moves";
  // The movement has to come from repainting alone, so the builder runs just for the first pump.
  EXPECT_EQ(builds, 1);
}

}  // namespace
}  // namespace ui
