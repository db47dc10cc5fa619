/*
 * Renders the app's small controls in a widget tester and checks what a user would see or trigger:
 * pixels, measured rectangles, callback calls and rebuild counts. A fixture helper mounts one
 * control with `show` or `showInPlace`, then the test sends pointer events or advances the clock
 * through `t` and reads the result back. Screen coordinates in the expectations follow from the
 * padding the helpers put around a control. Time moves only when a test pumps it, so gaps and
 * animation phases are exact. The last test draws several of the controls together as one named
 * snapshot.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/controls/crop_box.h"
#include "app/controls/draggable_vertical_divider.h"
#include "app/controls/fast_double_tap_detector.h"
#include "app/controls/multi_value_listenable_builder.h"
#include "app/controls/ripple_effect_animation_widget.h"
#include "app/controls/url_widget.h"
#include "app/tests/controls/controls_fixture.h"
#include "app/theme/my_theme_manager.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"

namespace vellora {
namespace {

using ui::Color;
using ui::Offset;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

class SmallControlsTest : public testing::ControlsTest {
protected:
  // Renders the whole image afresh on each call, so it shows the state after the latest pump.
  // Fractions are cut off: 50.9 reads pixel 50.
  Color at(double x, double y) { return t.renderImage().pixel(static_cast<int>(x), static_cast<int>(y)); }
};

// Divider

class DividerTest : public SmallControlsTest {
protected:
  // The padding puts the 20x200 box at (100, 10) on the screen, so the screen point (110, 50) is
  // (10, 40) within the box. Tests may call this again to change the affinity.
  void showDivider(DraggableVerticalDividerAffinity affinity) {
    show(ui::Padding({.padding = ui::EdgeInsets::fromLTRB(100, 10, 0, 0),
                      .child = ui::SizedBox({.width = 20,
                                             .height = 200,
                                             .child = ui::make<DraggableVerticalDivider>(DraggableVerticalDividerProps{
                                                 .affinity = affinity,
                                                 .width = 8,
                                                 .color = Color(0xFF00FF00),
                                                 .onDragStart = [this](Offset p) { starts.push_back(p); },
                                                 .onDragUpdate = [this](Offset p) { updates.push_back(p); }})})}));
  }
  ui::Rect divider() { return t.getRect(ui::find::byType<DraggableVerticalDivider>()); }
  // Filled by the two drag callbacks in order of arrival and not cleared between gestures, so one
  // test sees the sum of all its drags.
  std::vector<Offset> starts, updates;
};

TEST_F(DividerTest, TheLineSitsOnTheAffinitySideAndTheAreaOnTheOther) {
  const Color line = MyThemeManager::light().dividerColor;
  // With the right affinity the line takes the last pixels of the grip (113 of 106 to 114) and the
  // coloured area starts at its left end. The left affinity mirrors this, with the line at 106.
  showDivider(DraggableVerticalDividerAffinity::right);
  // A grip of 8 centred in the 20-wide box: from 106 to 114.
  EXPECT_EQ(at(113, 50), line);
  EXPECT_EQ(at(107, 50), Color(0xFF00FF00));
  // 104 is inside the 20-wide box but left of the grip, so the colour must not fill the whole box.
  EXPECT_NE(at(104, 50), Color(0xFF00FF00));
  showDivider(DraggableVerticalDividerAffinity::left);
  EXPECT_EQ(at(106, 50), line);
  EXPECT_EQ(at(112, 50), Color(0xFF00FF00));
}

// The two callbacks use different coordinates: a start carries the screen position as pressed,
// while an update is relative to the divider's box.
TEST_F(DividerTest, ThePrimaryButtonDragsAtOnceAndReportsLocalPositions) {
  showDivider(DraggableVerticalDividerAffinity::right);
  t.down({110, 50});
  t.moveTo({112, 50});
  t.moveTo({140, 60});
  t.up();
  ASSERT_THAT(starts, ElementsAre(Offset{110, 50}));
  ASSERT_EQ(updates.size(), 2u);  // no slop: the first small move already counts
  // The box starts at (100, 10), so the screen point (140, 60) arrives as (40, 50). The x of 40 is
  // beyond the 20-wide box: a drag goes on outside the control and is not clamped to it.
  EXPECT_EQ(updates.back(), (Offset{140 - 100, 60 - 10}));
}

TEST_F(DividerTest, OtherMouseButtonsDoNotDragButATouchDoes) {
  showDivider(DraggableVerticalDividerAffinity::right);
  // The second value holds the primary button together with the secondary one. It must be refused
  // too, so a test for the primary bit alone would not be enough.
  for (int buttons : {ui::kSecondaryButton, ui::kPrimaryButton | ui::kSecondaryButton}) {
    t.down({110, 50}, ui::PointerDeviceKind::mouse, buttons);
    t.moveTo({130, 50});
    t.up();
  }
  EXPECT_TRUE(starts.empty());
  EXPECT_TRUE(updates.empty());
  // A touch is sent with no button bits at all, which the rule for mouse buttons must not reject.
  // One press and one move give one start and one update.
  t.down({110, 50}, ui::PointerDeviceKind::touch, 0);
  t.moveTo({130, 50});
  t.up();
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_EQ(updates.size(), 1u);
}

TEST_F(DividerTest, TheMouseShowsTheLeftRightResizeCursor) {
  showDivider(DraggableVerticalDividerAffinity::right);
  t.hover({110, 50});
  // Stops the test here if nothing was requested, since back() on an empty list is undefined. Only
  // the latest request matters.
  ASSERT_FALSE(t.cursorRequests().empty());
  EXPECT_EQ(t.cursorRequests().back(), "ew-resize");
}

// Fast double tap

class DoubleTapTest : public SmallControlsTest {
protected:
  // The child has a tap handler of its own, so the tests also show that the detector around it
  // does not keep taps from reaching the child.
  void SetUp() override {
    show(ui::make<FastDoubleTapDetector>(FastDoubleTapDetectorProps{
        .onDoubleTap = [this] { ++doubles; },
        .child = ui::GestureDetector({.onTap = [this] { ++childTaps; },
                                      .child = ui::Container({.color = ui::Colors::white, .width = 100, .height = 100})})}));
  }
  // A tap, `after` the previous one.
  void tapAfter(ui::Duration after) {
    // The clock moves before the tap, so `after` is the time between one tap and the next. The 249
    // ms and 250 ms cases depend on this order.
    t.pump(after);
    t.tapAt({50, 50});
  }
  int doubles = 0, childTaps = 0;
};

TEST_F(DoubleTapTest, TwoUpsLessThanAQuarterSecondApartMakeADoubleTap) {
  struct Case {
    std::vector<ui::Duration> gaps;  // before each tap after the first
    int doubles;
  };
  // The limit is exclusive: 249999 us still pairs, 250 ms does not. A completed pair is used up.
  // With gaps of 100, 100 and 100 ms, taps 1 and 2 make the first double tap, and taps 3 and 4 the
  // second, while tap 2 with tap 3 counts for nothing.
  const Case cases[] = {
      {{249ms}, 1},
      {{250ms}, 0},
      {{249999us}, 1},
      {{250ms, 249ms}, 1},  // the second becomes the first of a new pair
      {{100ms, 100ms}, 1},  // a third quick one starts a new pair ...
      {{100ms, 100ms, 100ms}, 2},  // ... that a fourth completes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gaps.size());
    doubles = 0;
    // A case can end with an unpaired tap, as {250ms} does with its second. Without this second of
    // quiet, that tap could pair with the first tap of the next case and add a double tap that
    // belongs to neither.
    tapAfter(1s);  // long after anything before
    for (auto gap : c.gaps) tapAfter(gap);
    EXPECT_EQ(doubles, c.doubles);
  }
  // childTaps is not reset between cases, so this covers the whole table. Only its being above
  // zero is required, not an exact number.
  EXPECT_GT(childTaps, 0);  // the child handled the taps it was given, and they still counted
}

// Multi-listenable builder

class MultiBuilderTest : public SmallControlsTest {
protected:
  // Uses showInPlace because a later call has to update the builder already mounted. A freshly
  // mounted one would have no earlier subscriptions to keep or drop, and the checks on the list's
  // identity would prove nothing.
  void showBuilder(ListenableList list) {
    showInPlace(ui::make<MultiValueListenableBuilder>(MultiValueListenableBuilderProps{.valueListenables = std::move(list), .builder = [this](ui::BuildContext&) {
      ++builds;
      return ui::SizedBox({});
    }}));
  }
  // Returns the builds caused by this one notice. The count is taken first, so builds from an
  // earlier showBuilder are left out, and the pump is needed because a rebuild waits for the next
  // frame.
  int buildsAfter(ui::ChangeNotifier& n) {
    const int before = builds;
    n.notifyListeners();
    t.pump();
    return builds - before;
  }
  // The lists hold plain pointers to these and do not own them. As members of the derived fixture
  // they are destroyed before those of the base class, so a builder should be out of the tree by
  // the end of a test.
  ui::ChangeNotifier a, b, c;
  int builds = 0;
};

TEST_F(MultiBuilderTest, RebuildsWhenAnyNotifiesAndFollowsOnlyANewListObject) {
  // Held by shared pointer because the builder compares the list object, not its contents, to
  // decide whether to subscribe anew.
  auto first = std::make_shared<std::vector<ui::Listenable*>>(std::vector<ui::Listenable*>{&a, &b});
  showBuilder(first);
  EXPECT_EQ(buildsAfter(a), 1);
  EXPECT_EQ(buildsAfter(b), 1);
  // The same list object, changed in place: the subscriptions stay as they were.
  first->push_back(&c);
  // The list now holds a, b and c, but the pointer is the one already followed. So c stays
  // unheard, and a still causes exactly one build rather than two.
  showBuilder(first);
  EXPECT_EQ(buildsAfter(c), 0);
  EXPECT_EQ(buildsAfter(a), 1);
  // Another list object: only its notifiers count.
  showBuilder(std::make_shared<std::vector<ui::Listenable*>>(std::vector<ui::Listenable*>{&c}));
  // Moving to the new list has to drop the old subscriptions as well as add the new ones. If a
  // were still followed, this would be 1.
  EXPECT_EQ(buildsAfter(a), 0);
  EXPECT_EQ(buildsAfter(c), 1);
  // Gone from the tree, it hears nothing.
  t.pumpWidget(ui::SizedBox({}));
  EXPECT_EQ(buildsAfter(c), 0);
}

// Ripple

TEST(RippleDiameters, FiveCirclesGrowWithTheValue) {
  // The factors are 0.2, 0.5, 1, 1.5 and 2, each times size and value. For size 100 and value 0.5
  // the third circle is 100 * 0.5 * 1 = 50 and the last 100 * 0.5 * 2 = 100.
  EXPECT_THAT(rippleDiameters(100, 0.5), ElementsAre(10, 25, 50, 75, 100));
  EXPECT_THAT(rippleDiameters(100, 1), ElementsAre(20, 50, 100, 150, 200));
}

TEST_F(SmallControlsTest, TheRippleRepeatsEveryThreeSecondsFadingAsItGrows) {
  show(ui::SizedBox({.width = 200, .height = 200, .child = ui::Center({.child = ui::make<RippleEffectAnimationWidget>(100)})}));
  // The corner is about 140 from the centre, and the largest circle has a radius of 100 even at
  // value 1, so this pixel stays plain in every phase.
  const Color background = at(1, 1);
  // At 0.5 the outermost circle is 100 across: five blue layers at half opacity at the centre.
  auto expectedCentre = [&](double v) {
    Color c = background;
    // The circles are translucent and all cover the centre, so the colour is built layer by layer.
    // Each layer has opacity 1 - v, which is 0.5 at the start and 0.25 half way. The tolerance of
    // 2 in the checks allows for rounding.
    for (int i = 0; i < 5; ++i) c = testing::over(RippleEffectAnimationWidget::kColor.withOpacity(1 - v), c);
    return c;
  };
  EXPECT_TRUE(testing::near(at(100, 100), expectedCentre(0.5), 2));
  // 55 above the centre is outside a radius of 50 (100 across) but inside one of 75 (150 across).
  // The same pixel is therefore background now and coloured after the next pump.
  EXPECT_EQ(at(100, 100 - 55), background);  // outside the largest circle
  t.pump(1500ms);                             // half way: 0.75
  EXPECT_TRUE(testing::near(at(100, 100), expectedCentre(0.75), 2));
  EXPECT_NE(at(100, 100 - 55), background);  // it has grown to 150 across
  t.pump(1500ms);                             // and again from the start
  // After 3000 ms the value is back at 0.5 rather than resting at 1, where an opacity of 1 - 1 = 0
  // would leave only the background.
  EXPECT_TRUE(testing::near(at(100, 100), expectedCentre(0.5), 2));
  t.pumpWidget(ui::SizedBox({}));
  t.pump();
  EXPECT_FALSE(t.binding().hasScheduledFrame());  // its controller stopped with it
}

// Path label

TEST_F(SmallControlsTest, PathLabelSplitsNameAndFolderWithinTheirWidths) {
  // The expected widths show a floor of 100 for both segments. The name is capped at 200 and the
  // folder at directoryMaxWidth: "x.pdf" gets 100, and its long folder is cut to 140.
  struct Case {
    std::string path;
    double directoryMaxWidth;
    std::string name, directory;
    double nameWidth, directoryWidth;
  };
  const std::string longName = std::string(80, 'n') + ".pdf";
  const std::string longFolder = "/home/someone/" + std::string(80, 'f');
  const Case cases[] = {
      {"/a/b.pdf", 200, "b.pdf", "/a", 100, 100},
      {longFolder + "/" + longName, 200, longName, longFolder, 200, 200},
      {longFolder + "/x.pdf", 140, "x.pdf", longFolder, 100, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    show(ui::SizedBox({.width = 400, .child = ui::make<URLWidget>(URLWidgetProps{.url = c.path, .directoryMaxWidth = c.directoryMaxWidth})}));
    const ui::Rect name = t.getRect(ui::find::byKey(URLWidget::nameKey)), directory = t.getRect(ui::find::byKey(URLWidget::directoryKey));
    EXPECT_EQ(name.size(), (ui::Size{c.nameWidth, 28}));
    EXPECT_EQ(directory.size(), (ui::Size{c.directoryWidth, 28}));
    EXPECT_EQ(directory.left, name.right);  // joined
    // The pair is centred in the 400-wide box, whatever the two widths. In the last case 100 + 140
    // = 240, so it runs from 80 to 320.
    EXPECT_DOUBLE_EQ((name.left + directory.right) / 2, 200);  // centred together
    // The search is for the full text even where it does not fit: shortening happens when the text
    // is laid out, and the string itself stays whole.
    EXPECT_TRUE(t.any(ui::find::text(c.name)));
    EXPECT_TRUE(t.any(ui::find::text(c.directory)));
    // A long text is cut within its segment's padding, on one line.
    for (auto [text, segment] : {std::pair{c.name, name}, std::pair{c.directory, directory}}) {
      const ui::Rect r = t.getRect(ui::find::text(text));
      EXPECT_GE(r.left, segment.left + 8);
      EXPECT_LE(r.right, segment.right - 8);
      EXPECT_LE(r.height(), 20);
    }
  }
  // The last case is still on the screen. Points 4 in from the outer ends fall within the 8 of
  // padding, where no letter can cover the background colour.
  const ui::Rect name = t.getRect(ui::find::byKey(URLWidget::nameKey)), directory = t.getRect(ui::find::byKey(URLWidget::directoryKey));
  EXPECT_EQ(at(name.left + 4, name.center().dy), Color(0xFFD6D6D6));
  EXPECT_EQ(at(directory.right - 4, directory.center().dy), Color(0xFF9E9E9E));
}

// Crop box

class CropBoxTest : public SmallControlsTest {
protected:
  // The padding moves the control to the outer rectangle's own corner. Outer and crop share one
  // coordinate space, so the crop's numbers can be used directly as screen positions.
  void showCrop(ui::Rect outer, ui::Rect crop) {
    show(ui::Padding({.padding = ui::EdgeInsets::fromLTRB(outer.left, outer.top, 0, 0),
                      .child = ui::make<CropBox>(CropBoxProps{.outer = outer, .crop = crop})}));
  }
  Color dimmed(Color below) { return testing::over(CropBox::kDimColor, below); }
  // Tells a mark by its dark red channel alone, so it only works where whatever surrounds the mark
  // has a red of 60 or more.
  bool marked(double x, double y) { return at(x, y).red() < 60; }
};

TEST_F(CropBoxTest, OutsideTheCropIsDimmedAndItsCornersMarked) {
  showCrop(ui::Rect::fromLTWH(20, 30, 200, 150), ui::Rect::fromLTWH(70, 80, 100, 60));
  // (300, 250) is beyond the outer rectangle, which ends at (220, 180), so it gives the colour
  // with nothing drawn over it.
  const Color background = at(300, 250);
  EXPECT_EQ(t.getSize(ui::find::byType<CropBox>()), (ui::Size{200, 150}));
  EXPECT_TRUE(testing::near(at(25, 35), dimmed(background)));
  EXPECT_TRUE(testing::near(at(200, 170), dimmed(background)));
  EXPECT_EQ(at(120, 110), background);  // the crop shows the image unchanged
  for (Offset corner : {Offset{70, 80}, Offset{170, 80}, Offset{70, 140}, Offset{170, 140}}) {
    // Packs both coordinates into one number for the failure message: the corner (70, 80) appears
    // as 70080.
    SCOPED_TRACE(corner.dx * 1000 + corner.dy);
    // The signs point from each corner into the crop. For (170, 140) both are -1, so the marks are
    // looked for at (164, 140) and (170, 134), and the plain spot at (156, 126).
    const double inX = corner.dx == 70 ? 1 : -1, inY = corner.dy == 80 ? 1 : -1;
    EXPECT_TRUE(marked(corner.dx + inX * 6, corner.dy));  // along the top or bottom edge
    EXPECT_TRUE(marked(corner.dx, corner.dy + inY * 6));  // along the side
    EXPECT_FALSE(marked(corner.dx + inX * 14, corner.dy + inY * 14));
  }
  EXPECT_FALSE(marked(120, 80));  // mid-edge: no mark
}

TEST_F(CropBoxTest, ACropAsLargeAsTheBoxDimsNothing) {
  // With equal rectangles no strip is left to dim. (30, 100) would be the first to show a dimmed
  // left side, being only 10 in from the edge, and the corner marks must still be drawn.
  showCrop(ui::Rect::fromLTWH(20, 30, 200, 150), ui::Rect::fromLTWH(20, 30, 200, 150));
  const Color background = at(300, 250);
  EXPECT_EQ(at(120, 100), background);
  EXPECT_EQ(at(30, 100), background);
  EXPECT_TRUE(marked(21, 31));
  EXPECT_TRUE(marked(218, 178));
}

TEST_F(CropBoxTest, ANarrowCropShowsOverlappingMarksUnclamped) {
  // The crop spans x 50 to 60. Marks reach at least 6 along an edge, so the left one passes 56 and
  // the right one starts before 54. They overlap instead of being shortened to fit.
  showCrop(ui::Rect::fromLTWH(0, 0, 200, 150), ui::Rect::fromLTWH(50, 50, 10, 40));
  // The marks of both top corners meet across the 10-wide top edge.
  for (double x : {51.0, 55.0, 59.0}) EXPECT_TRUE(marked(x, 50)) << x;
  EXPECT_FALSE(marked(55, 70));
}

// Several properties are left out here, such as the divider's affinity and the folder's maximum
// width, so the picture shows their defaults. The 120-wide box just holds the largest circle of a
// ripple of 60, and the grey container gives the crop box something to dim.
TEST_F(SmallControlsTest, Pictures) {
  snapshot("small-controls", [] {
    return ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::start,
                       .children = {
                           ui::SizedBox({.width = 400, .child = ui::make<URLWidget>(URLWidgetProps{.url = "/home/someone/Documents/Quarterly report.pdf"})}),
                           ui::SizedBox({.height = 8}),
                           ui::Row({.children = {ui::SizedBox({.width = 20, .height = 120, .child = ui::make<DraggableVerticalDivider>(DraggableVerticalDividerProps{.color = Color(0x20000000)})}),
                                                 ui::SizedBox({.width = 120, .height = 120, .child = ui::make<RippleEffectAnimationWidget>(60)}),
                                                 ui::Container({.color = Color(0xFF90A4AE),
                                                                .child = ui::make<CropBox>(CropBoxProps{.outer = ui::Rect::fromLTWH(0, 0, 160, 120),
                                                                                                        .crop = ui::Rect::fromLTWH(30, 20, 90, 70)})})}}),
                       }});
  });
}

}  // namespace
}  // namespace vellora
