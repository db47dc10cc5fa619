// Widgets that change over time: animated size, cross-fade, switcher, and the reversed and proxy
// animations they are driven by.
#include <gtest/gtest.h>

#include "toolkit/animation/proxy_animation.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/animated.h"
#include "toolkit/widgets/animated_size.h"
#include "toolkit/widgets/animated_switcher.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

WidgetRef box(double w, double h, Color c = Colors::black) { return Container({.color = c, .width = w, .height = h}); }

TEST(AnimatedSizeTest, FollowsTheChildsNewSizeOverItsDurationAndSaysWhenDone) {
  WidgetTester t({.size = {400, 400}});
  int ends = 0;
  // The key stays the same from call to call, so each pump updates one AnimatedSize, which can
  // animate from its old size, and does not build a new one.
  auto show = [&](double w, double h) {
    t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                        .child = make<AnimatedSize>(AnimatedSizeProps{.duration = 200ms,
                                                                      .alignment = Alignment::topLeft(),
                                                                      .onEnd = [&] { ++ends; },
                                                                      .child = box(w, h),
                                                                      .key = ValueKey(1)})}));
  };
  show(100, 50);
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))), (Size{100, 50})) << "the first size at once";
  show(200, 150);
  t.pump(100ms);
  const Size mid = t.getSize(find::byKey(ValueKey(1)));
  // 100 of 200 ms is half way: the width goes from 100 to 200 and the height from 50 to 150, so
  // about 150 by 100 is expected.
  EXPECT_NEAR(mid.width, 150, 10);
  EXPECT_NEAR(mid.height, 100, 10);
  // The child already has its final width of 200 while the box is near 150. Black at about 145 and
  // none at about 155 shows that the overflow is clipped.
  EXPECT_NE(t.renderImage().pixel(int(mid.width) + 5, 20), Colors::black) << "the child is cut at the box";
  EXPECT_EQ(t.renderImage().pixel(int(mid.width) - 5, 20), Colors::black);
  t.pumpAndSettle();
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))), (Size{200, 150}));
  // Only the change counts as an animation; showing the first size did not call onEnd.
  EXPECT_EQ(ends, 1);

  // Back from the middle of a change: it starts where it is.
  show(100, 50);
  t.pump(100ms);
  show(300, 50);
  t.pump();
  const double from = t.getSize(find::byKey(ValueKey(1))).width;
  // The shrink from 200 to 100 is interrupted half way. A width strictly between the two shows
  // that the new run to 300 starts from the current size and jumps to neither end.
  EXPECT_GT(from, 100);
  EXPECT_LT(from, 200);
  t.pumpAndSettle();
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(1))).width, 300);
}

TEST(AnimatedCrossFadeTest, FadesBetweenTheChildrenKeepingBothAndMovesTheSize) {
  WidgetTester t({.size = {400, 400}});
  int firstTaps = 0;
  // Both children are passed in on every call and only the state differs, so the switch is between
  // children that are both present.
  auto show = [&](CrossFadeState s) {
    t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                        .child = AnimatedCrossFade({.firstChild = GestureDetector({.onTap = [&] { ++firstTaps; },
                                                                                   .child = box(100, 100, Colors::black)}),
                                                    .secondChild = box(200, 50, Color(0xffff0000)),
                                                    .crossFadeState = s,
                                                    .duration = 200ms,
                                                    .key = ValueKey(std::string("fade"))})}));
  };
  show(CrossFadeState::showFirst);
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(std::string("fade")))), (Size{100, 100}));
  // This point is inside the first child, which is 100 high, but below the second, which is 50
  // high, so only the first can paint it.
  EXPECT_EQ(t.renderImage().pixel(50, 75), Colors::black);
  show(CrossFadeState::showSecond);
  t.pump(100ms);
  const Color mid = t.renderImage().pixel(50, 25);
  EXPECT_GT(mid.red(), 60);
  // An opaque pixel must not be fully red yet. For a translucent one the left side becomes 0 and
  // the check passes, leaving the lower bound above to do the work.
  EXPECT_LT(mid.alpha() == 255 ? mid.red() : 0, 255) << "both show half way";
  t.pumpAndSettle();
  EXPECT_EQ(t.getSize(find::byKey(ValueKey(std::string("fade")))), (Size{200, 50}));
  EXPECT_EQ(t.renderImage().pixel(150, 25), Color(0xffff0000));
  // The point lies inside both children, so the first one would count this tap if it still took
  // part in hit testing.
  t.tapAt({50, 25});
  t.pumpAndSettle();
  EXPECT_EQ(firstTaps, 0) << "the hidden child takes no taps";
  show(CrossFadeState::showFirst);
  t.pumpAndSettle();
  t.tapAt({50, 50});
  t.pumpAndSettle();
  EXPECT_EQ(firstTaps, 1);
}

// Counts how often its state was made, to tell a kept child from a new one.
int gCreated = 0;
class Counted final : public StatefulWidget {
public:
  // In the initialisers the moved name is the parameter, which hides the member of the same name.
  explicit Counted(std::string label, Key key = {}) : StatefulWidget(std::move(key)), label(std::move(label)) {}
  const std::string label;
  std::unique_ptr<StateBase> createState() const override;
};
class CountedState final : public State<Counted> {
  // Runs once for each state object, so an update that keeps the state leaves the counter alone.
  void initState() override { ++gCreated; }
  // Reads the label from the current widget, so a kept state still shows the new text.
  WidgetRef build(BuildContext&) override { return Text(widget().label); }
};
// Defined after CountedState because make_unique needs the complete type.
std::unique_ptr<StateBase> Counted::createState() const { return std::make_unique<CountedState>(); }

TEST(AnimatedSwitcherTest, ANewChildFadesInOverTheOldOneWhichThenGoes) {
  WidgetTester t;
  // The counter is global, so a repeated run in the same process would otherwise start from the
  // old count.
  gCreated = 0;
  // The key decides between an update and a switch: the same key with a new label keeps the child,
  // a new key brings in another one.
  auto show = [&](const char* label, int key) {
    t.pumpWidget(make<AnimatedSwitcher>(
        AnimatedSwitcherProps{.child = make<Counted>(label, ValueKey(key)), .duration = 200ms}));
  };
  show("one", 1);
  EXPECT_TRUE(t.any(find::text("one")));
  show("one again", 1);  // the same child: updated, not switched
  EXPECT_EQ(gCreated, 1);
  EXPECT_TRUE(t.any(find::text("one again")));
  show("two", 2);
  t.pump(100ms);
  EXPECT_TRUE(t.any(find::text("one again")));
  EXPECT_TRUE(t.any(find::text("two")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.any(find::text("one again")));
  EXPECT_TRUE(t.any(find::text("two")));
  // One state was made for key 1 and one for key 2; the relabelling in between made none.
  EXPECT_EQ(gCreated, 2);
}

TEST(AnimationsTest, AReversedAnimationRunsTheOtherWay) {
  WidgetTester t;
  AnimationController controller({.duration = 100ms, .vsync = &t.binding()});
  ReverseAnimation reversed(controller);
  std::vector<AnimationStatus> statuses;
  reversed.addStatusListener(&statuses, [&](AnimationStatus s) { statuses.push_back(s); });
  // The controller rests at 0 and dismissed, which reads from the other end as 1 and completed.
  EXPECT_EQ(reversed.value(), 1);
  EXPECT_EQ(reversed.status(), AnimationStatus::completed);
  (void)controller.forward();
  t.pump(50ms);
  // Compared with the controller's own value and not with 0.5, so the check holds wherever the
  // frame falls in the run.
  EXPECT_NEAR(reversed.value(), 1 - controller.value(), 1e-12);
  t.pumpAndSettle();
  EXPECT_EQ(reversed.value(), 0);
  // The controller's run forward and its completion arrive mirrored, as reverse and then
  // dismissed.
  EXPECT_EQ(statuses, (std::vector{AnimationStatus::reverse, AnimationStatus::dismissed}));
  // Disposed while the tester is still alive, since its binding drives the controller's ticks.
  controller.dispose();
}

TEST(AnimationsTest, AProxyKeepsItsListenersWhenItsParentChanges) {
  WidgetTester t;
  // Different starting values make the change of parent visible as a change of the proxy's value,
  // 0.25 to 0.75, though neither controller moves.
  AnimationController a({.duration = 100ms, .value = 0.25, .vsync = &t.binding()});
  AnimationController b({.duration = 100ms, .value = 0.75, .vsync = &t.binding()});
  ProxyAnimation proxy(&a);
  int ticks = 0;
  std::vector<AnimationStatus> statuses;
  proxy.addListener(&ticks, [&] { ++ticks; });
  proxy.addStatusListener(&statuses, [&](AnimationStatus s) { statuses.push_back(s); });
  EXPECT_EQ(proxy.value(), 0.25);
  proxy.setParent(&b);
  EXPECT_EQ(proxy.value(), 0.75);
  EXPECT_EQ(ticks, 1) << "the swap changed the value";
  a.setValue(0.5);
  EXPECT_EQ(ticks, 1) << "the old parent is no longer heard";
  (void)b.forward();
  t.pumpAndSettle();
  // The swap accounts for one tick, so more than two means that at least two came from b's run.
  EXPECT_GT(ticks, 2);
  EXPECT_EQ(statuses.back(), AnimationStatus::completed);
  proxy.setParent(nullptr);
  EXPECT_EQ(proxy.value(), 1) << "keeps the last value";
  a.dispose();
  b.dispose();
}

// Paints a bar as long as the animation's value; counts its paints.
class BarPainter final : public CustomPainter {
public:
  // Handing the animation to the base class is what lets it trigger repaints. Both arguments are
  // kept as references and must outlive the painter.
  BarPainter(Animation<double>& animation, int& paints) : CustomPainter(&animation), _animation(animation), _paints(paints) {}
  void paint(Canvas& canvas, Size size) override {
    ++_paints;
    canvas.drawRect(Rect::fromLTWH(0, 0, size.width * _animation.value(), size.height), Paint{.color = Colors::black});
  }
  // A new painter would never cause a repaint by itself, so the later paints counted below come
  // from the animation.
  bool shouldRepaint(const CustomPainter&) const override { return false; }

private:
  Animation<double>& _animation;
  int& _paints;
};

TEST(AnimationsTest, APainterRepaintsFromItsAnimationWithoutARebuild) {
  WidgetTester t({.size = {100, 20}});
  AnimationController controller({.duration = 100ms, .vsync = &t.binding()});
  int builds = 0, paints = 0;
  // Made once outside the builder, so that the tree and the counter deal with a single painter.
  auto painter = std::make_shared<BarPainter>(controller, paints);
  t.pumpWidget(Builder({.builder = [&](BuildContext&) {
    ++builds;
    return CustomPaint({.painter = painter, .size = {100, 20}});
  }}));
  (void)controller.forward();
  t.pump();
  t.pump(50ms);
  // 50 of 100 ms puts the end of the bar near x 50 of 100, so 40 is covered and 60 is not yet.
  EXPECT_EQ(t.renderImage().pixel(40, 10), Colors::black);
  EXPECT_NE(t.renderImage().pixel(60, 10), Colors::black);
  t.pumpAndSettle();
  EXPECT_EQ(t.renderImage().pixel(95, 10), Colors::black);
  EXPECT_EQ(builds, 1);
  EXPECT_GT(paints, 2);
  controller.dispose();
}

}  // namespace
}  // namespace ui
