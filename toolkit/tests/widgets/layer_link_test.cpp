/*
 * Checks that a widget tied to another through a shared LayerLink is painted, measured and tapped
 * at the other's anchor instead of at its own layout place. A helper mounts target and popup in
 * separate overlay entries, and the tests move, reorder or remove the target and pump frames. The
 * leader publishes its position on the link while painting and the follower uses it, so paint
 * order decides whether one frame is enough or a second is needed. The last test pushes the leader
 * layer straight from a render object's paint.
 */
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/layer_links.h"
#include "toolkit/widgets/overlay.h"

namespace ui {
namespace {

// A window with a 40 x 20 target at (left, 30) in one overlay entry and a red 30 x 10 popup that
// follows it in another; `followerFirst` puts the popup's entry below the target's.
class LinkedOverlay {
public:
  // Member initialisers have run before this body starts, so the builders may use link, left and
  // taps through this when the first pump calls them. showWhenUnlinked is copied into the popup's
  // builder because the parameter is gone when later frames rebuild.
  explicit LinkedOverlay(bool followerFirst = false, bool showWhenUnlinked = true) {
    target = OverlayEntry::create({.builder = [this](BuildContext&) {
      return Stack({.children = {Positioned(
                        {.left = left,
                         .top = 30,
                         .child = CompositedTransformTarget(
                             {.link = link, .child = SizedBox({.width = 40, .height = 20, .key = ValueKey("target")})})})}});
    }});
    popup = OverlayEntry::create({.builder = [this, showWhenUnlinked](BuildContext&) {
      return Align({.alignment = Alignment::topLeft(),
                    .child = CompositedTransformFollower(
                        {.link = link,
                         .showWhenUnlinked = showWhenUnlinked,
                         .targetAnchor = Alignment::bottomLeft(),
                         .followerAnchor = Alignment::topLeft(),
                         .offset = {0, 5},
                         .child = GestureDetector({.onTap = [this] { ++taps; },
                                                   .child = Container({.color = Colors::red,
                                                                       .width = 30,
                                                                       .height = 10,
                                                                       .key = ValueKey("popup")})})})});
    }});
    // Later entries lie above earlier ones and are painted after them, so this order decides
    // whether the link is filled in before the popup is painted.
    std::vector<OverlayEntryRef> entries = followerFirst ? std::vector{popup, target} : std::vector{target, popup};
    tester.pumpWidget(make<Overlay>(OverlayProps{.initialEntries = entries}));
  }

  Rect popupRect() { return tester.getRect(find::byKey(ValueKey("popup"))); }
  // Renders the window anew for the pixel it reads, so it shows the state after the last pump.
  Color at(double x, double y) { return tester.renderImage().pixel(int(x), int(y)); }

  WidgetTester tester{{.size = {200, 200}}};
  std::shared_ptr<LayerLink> link = std::make_shared<LayerLink>();
  // Read by the target's builder, so a change takes effect after markNeedsBuild on the target's
  // entry and a pump.
  double left = 20;
  int taps = 0;
  OverlayEntryRef target, popup;
};

TEST(LayerLinks, TheFollowerSitsOnTheTargetsAnchorAndMovesWithIt) {
  LinkedOverlay o;
  // The target's bottom left is (20, 30 + 20) and the offset adds 5 downwards, which gives (20,
  // 55).
  EXPECT_EQ(o.popupRect(), Rect::fromLTWH(20, 55, 30, 10));
  EXPECT_EQ(o.at(25, 60), Colors::red);
  EXPECT_EQ(o.at(5, 5), Colors::white);  // where the follower would be unlinked
  // The leader was painted first, so the popup was right at once and needs no catch-up frame.
  EXPECT_FALSE(o.tester.binding().hasScheduledFrame());

  o.left = 90;
  o.target->markNeedsBuild();
  o.tester.pump();
  EXPECT_EQ(o.popupRect(), Rect::fromLTWH(90, 55, 30, 10));
  EXPECT_EQ(o.at(95, 60), Colors::red);
  EXPECT_EQ(o.at(25, 60), Colors::white);
}

TEST(LayerLinks, AFollowerPaintedBeforeItsLeaderCatchesUpInTheNextFrame) {
  LinkedOverlay o(/*followerFirst=*/true);
  // The first frame painted the popup before the target had published where it is.
  EXPECT_TRUE(o.tester.binding().hasScheduledFrame());
  o.tester.pump();
  EXPECT_EQ(o.popupRect(), Rect::fromLTWH(20, 55, 30, 10));
  EXPECT_EQ(o.at(25, 60), Colors::red);
  EXPECT_FALSE(o.tester.binding().hasScheduledFrame());

  o.left = 60;
  o.target->markNeedsBuild();
  // The first pump moves the target but paints the popup from the old position; the second one
  // paints it at 60.
  o.tester.pump();
  o.tester.pump();
  EXPECT_EQ(o.popupRect(), Rect::fromLTWH(60, 55, 30, 10));
}

TEST(LayerLinks, PointerEventsReachTheFollowerWhereItIsPainted) {
  LinkedOverlay o;
  o.tester.tapAt({5, 5});  // the follower's own, unmoved box
  EXPECT_EQ(o.taps, 0);
  // Taps the middle of the painted popup, at (35, 60), so hit testing has to go through the link's
  // transform as painting does.
  o.tester.tap(find::byKey(ValueKey("popup")));
  EXPECT_EQ(o.taps, 1);
}

TEST(LayerLinks, WithoutItsLeaderTheFollowerHidesOrStaysInPlace) {
  for (bool showWhenUnlinked : {false, true}) {
    LinkedOverlay o(false, showWhenUnlinked);
    o.target->remove();
    o.tester.pump();
    // Losing the leader may ask for one more frame before the popup shows its unlinked look.
    if (o.tester.binding().hasScheduledFrame()) o.tester.pump();
    EXPECT_EQ(o.at(25, 60), Colors::white) << showWhenUnlinked;
    // (5, 5) lies in the popup's own 30 x 10 layout box at the top left, where it is painted
    // without a leader if it may show at all.
    EXPECT_EQ(o.at(5, 5), showWhenUnlinked ? Colors::red : Colors::white) << showWhenUnlinked;
  }
}

// Leads from inside its own painting, at (10, 10) of its box, as an editable's selection handles do.
class RenderInnerAnchor : public RenderBox {
public:
  std::shared_ptr<LayerLink> link;
  void paint(PaintingContext& context, Offset offset) override {
    pushLeaderLayer(context, *link, this, offset + Offset{10, 10}, nullptr);
  }

protected:
  // Asks for 50 x 50, limited by the constraints, so the anchor at (10, 10) lies inside the box.
  Size computeDryLayout(const BoxConstraints& c) const override { return c.constrain({50, 50}); }
};
struct InnerAnchorProps {
  std::shared_ptr<LayerLink> link;
  Key key;
};
class InnerAnchorWidget final : public RenderWidget<RenderInnerAnchor, InnerAnchorProps> {
public:
  using RenderWidget::RenderWidget;

protected:
  void configure(RenderInnerAnchor& r, BuildContext&) const override { r.link = props.link; }
};

TEST(LayerLinks, ALeaderLayerPushedWhilePaintingPublishesItsOffset) {
  WidgetTester t({.size = {200, 200}});
  auto link = std::make_shared<LayerLink>();
  // The leader comes first among the stack's children and is painted first, so a single pump is
  // enough.
  t.pumpWidget(Stack({.children = {
                          Positioned({.left = 100, .top = 40, .child = make<InnerAnchorWidget>(InnerAnchorProps{link})}),
                          CompositedTransformFollower({.link = link,
                                                       .child = SizedBox({.width = 8, .height = 8, .key = ValueKey(1)})}),
                      }}));
  EXPECT_TRUE(link->hasLeader());
  // The box stands at (100, 40) and leads from (10, 10) within it, so the link maps the origin to
  // (110, 50). With default anchors and no offset the follower's top left lands there.
  EXPECT_EQ(link->leaderTransform().transformPoint({}), (Offset{110, 50}));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey(1))), Rect::fromLTWH(110, 50, 8, 8));
}

}  // namespace
}  // namespace ui
