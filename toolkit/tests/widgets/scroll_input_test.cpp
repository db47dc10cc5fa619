#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/scroll_view.h"

namespace ui {
namespace {

WidgetRef tall(double height) { return SizedBox({.height = height}); }

TEST(ScrollInput, TheWheelScrollsTheDeepestViewThatCanStillMoveAndClamps) {
  ScrollController outer, inner;
  WidgetTester t({.size = {200, 100}});
  t.pumpWidget(SingleChildScrollView({.controller = &outer,
                                      .child = Column({.children = {
                                                           SizedBox({.height = 60,
                                                                     .child = SingleChildScrollView(
                                                                         {.controller = &inner, .child = tall(120)})}),
                                                           tall(200),
                                                       }})}));
  struct Step {
    double delta;
    double inner, outer;
  };
  // The inner view takes the wheel until its end, clamped there; then the outer one does.
  for (Step s : {Step{40, 40, 0}, Step{40, 60, 0}, Step{40, 60, 40}, Step{1000, 60, 160}, Step{-30, 30, 160}}) {
    t.scrollAt({10, 10}, {0, s.delta});
    EXPECT_EQ(inner.offset(), s.inner) << "after " << s.delta;
    EXPECT_EQ(outer.offset(), s.outer) << "after " << s.delta;
  }
  // A sideways wheel moves neither vertical view; below the inner view only the outer one moves.
  t.scrollAt({10, 10}, {50, 0});
  t.scrollAt({10, 80}, {0, -100});
  EXPECT_EQ(inner.offset(), 30);
  EXPECT_EQ(outer.offset(), 60);
}

TEST(ScrollInput, ATouchpadPanMovesTheContentWithTheFingers) {
  ScrollController c;
  WidgetTester t({.size = {200, 100}});
  t.pumpWidget(SingleChildScrollView({.controller = &c, .child = tall(300)}));
  auto pan = [&](PointerChange change, double panY) {
    t.sendPointerData({.change = change, .kind = PointerDeviceKind::trackpad, .x = 50, .y = 50, .panY = panY});
  };
  pan(PointerChange::panZoomStart, 0);
  pan(PointerChange::panZoomUpdate, -30);  // fingers up: the content follows, the view scrolls down
  EXPECT_EQ(c.offset(), 30);
  pan(PointerChange::panZoomUpdate, -500);
  EXPECT_EQ(c.offset(), 200);
  pan(PointerChange::panZoomUpdate, -480);
  EXPECT_EQ(c.offset(), 180);
  pan(PointerChange::panZoomEnd, -480);
  EXPECT_EQ(c.offset(), 180);
}

// A wheel past an edge tells the views around what it could not take, after what it took.
TEST(ScrollInput, AScrollPastAnEdgeTellsItsOverscroll) {
  ScrollController c;
  WidgetTester t({.size = {200, 100}});
  std::vector<std::pair<double, double>> heard;  // overscroll, pixels then
  t.pumpWidget(make<NotificationListener<ScrollNotification>>(NotificationListenerProps<ScrollNotification>{
      .onNotification = [&](const ScrollNotification& n) {
        if (const auto* o = dynamic_cast<const OverscrollNotification*>(&n)) heard.emplace_back(o->overscroll, o->metrics.pixels);
        return false;
      },
      .child = SingleChildScrollView({.controller = &c, .child = tall(300)})}));
  t.scrollAt({10, 10}, {0, -20});
  t.scrollAt({10, 10}, {0, 150});
  EXPECT_TRUE((heard == std::vector<std::pair<double, double>>{{-20, 0}})) << "a scroll within range tells none";
  t.scrollAt({10, 10}, {0, 120});
  t.scrollAt({10, 10}, {0, 30});
  EXPECT_TRUE((heard == std::vector<std::pair<double, double>>{{-20, 0}, {70, 200}, {30, 200}}));
  EXPECT_DOUBLE_EQ(c.offset(), 200);
}

// Listeners hear when a scroll starts and ends: a wheel step and a jump are each a scroll of their
// own, a touchpad gesture lasts from the first contact to the last, an animation until it is done
// or a jump stops it. A gesture that moves nothing is no scroll.
TEST(ScrollInput, ScrollsAreToldFromTheirStartToTheirEnd) {
  ScrollController c;
  WidgetTester t({.size = {200, 100}});
  std::string heard;
  t.pumpWidget(make<NotificationListener<ScrollNotification>>(NotificationListenerProps<ScrollNotification>{
      .onNotification = [&](const ScrollNotification& n) {
        if (dynamic_cast<const ScrollStartNotification*>(&n)) heard += "[";
        if (dynamic_cast<const ScrollUpdateNotification*>(&n)) heard += "u";
        if (dynamic_cast<const ScrollEndNotification*>(&n)) heard += "]";
        return false;
      },
      .child = SingleChildScrollView({.controller = &c, .child = tall(300)})}));
  auto pan = [&](PointerChange change, double panY) {
    t.sendPointerData({.change = change, .kind = PointerDeviceKind::trackpad, .x = 50, .y = 50, .panY = panY});
  };
  struct Case {
    std::string name;
    std::function<void()> act;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"wheel steps",
       [&] {
         t.scrollAt({10, 10}, {0, 20});
         t.scrollAt({10, 10}, {0, 20});
       },
       "[u][u]"},
      {"a jump", [&] { c.jumpTo(0); }, "[u]"},
      {"a touchpad gesture",
       [&] {
         pan(PointerChange::panZoomStart, 0);
         pan(PointerChange::panZoomUpdate, -30);
         pan(PointerChange::panZoomUpdate, -60);
         EXPECT_EQ(heard, "[uu") << "not ended before the fingers leave";
         pan(PointerChange::panZoomEnd, -60);
       },
       "[u]"},
      {"a gesture that moves nothing",
       [&] {
         c.jumpTo(0);
         heard.clear();
         pan(PointerChange::panZoomStart, 0);
         pan(PointerChange::panZoomUpdate, 20);  // beyond the top
         pan(PointerChange::panZoomEnd, 20);
       },
       ""},
      {"an animation",
       [&] {
         (void)c.animateTo(100, std::chrono::milliseconds(200), Curves::linear);
         t.pump();
         t.pump(std::chrono::milliseconds(100));
         EXPECT_EQ(heard.back(), 'u') << "not ended half way";
         t.pump(std::chrono::milliseconds(100));
       },
       "[u]"},
      {"an animation a jump stops",
       [&] {
         (void)c.animateTo(0, std::chrono::milliseconds(200), Curves::linear);
         t.pump();
         t.pump(std::chrono::milliseconds(100));
         c.jumpTo(10);
         t.pump(std::chrono::milliseconds(200));
       },
       "[u][u]"},
  };
  for (const Case& k : cases) {
    heard.clear();
    k.act();
    // How many updates a scroll has is the input's and the frames': only the brackets count.
    std::string shape;
    for (char ch : heard) {
      if (ch != 'u' || shape.empty() || shape.back() != 'u') shape += ch;
    }
    EXPECT_EQ(shape, k.expected) << k.name << ": " << heard;
  }
}

TEST(ScrollInput, AViewTheUserMayNotScrollIgnoresTheWheel) {
  PageController pages;
  WidgetTester t({.size = {200, 100}});
  t.pumpWidget(PageView({.scrollDirection = Axis::vertical,
                         .controller = &pages,
                         .itemCount = 3,
                         .itemBuilder = [](BuildContext&, int) { return tall(100); }}));
  t.scrollAt({10, 10}, {0, 60});
  EXPECT_EQ(pages.offset(), 0);
}

// Keys of the default shortcut map scroll the view around the focus.
TEST(ScrollInput, DefaultScrollKeysScrollTheNearestViewAlongTheirAxis) {
  ScrollController c;
  WidgetTester t({.size = {200, 100}});
  t.pumpWidget(Shortcuts({.shortcuts = defaultShortcuts(),
                          .child = Actions({.actions = defaultActions(),
                                            .child = SingleChildScrollView({
                                                .controller = &c,
                                                .child = Column({.children = {
                                                                     Focus({.autofocus = true, .child = tall(10)}),
                                                                     tall(1000),
                                                                 }}),
                                            })})}));
  t.pump();
  using K = LogicalKeyboardKey;
  struct Press {
    LogicalKeyboardKey key;
    bool control;
    bool used;
    double offset;
  };
  // A line is 50, a page 0.8 of the 100 high view; there is no sideways view to scroll.
  for (Press p : {Press{K::arrowDown, true, true, 50}, Press{K::pageDown, false, true, 130},
                  Press{K::arrowUp, true, true, 80}, Press{K::pageUp, false, true, 0},
                  Press{K::arrowRight, true, false, 0}}) {
    EXPECT_EQ(t.sendKey(p.key, {.control = p.control}), p.used) << p.key.keyLabel();
    t.pumpAndSettle();
    EXPECT_EQ(c.offset(), p.offset) << p.key.keyLabel();
  }
}

// A wheel's clicks count notches; each scrolls the view under the pointer by the two-thirds power
// of its length, as the desktop's views do, and a fraction of one (a touchpad's smooth scroll)
// scrolls that fraction of it.
TEST(ScrollInput, AWheelNotchScrollsByTheTwoThirdsPowerOfTheViewsLength) {
  ScrollController c;
  WidgetTester t({.size = {200, 125}});
  t.pumpWidget(SingleChildScrollView({.controller = &c, .child = tall(5000)}));
  const auto notches = [&](double count) {
    t.sendPointerData({.change = PointerChange::scroll, .x = 10, .y = 10, .scrollDeltaY = count, .scrollInNotches = true});
  };
  notches(1);
  EXPECT_NEAR(c.offset(), 25, 1e-9);  // 125^(2/3)
  notches(3);
  EXPECT_NEAR(c.offset(), 100, 1e-9);
  notches(-0.2);
  EXPECT_NEAR(c.offset(), 95, 1e-9);
  // Units that are no notches go as they are.
  t.scrollAt({10, 10}, {0, 7});
  EXPECT_NEAR(c.offset(), 102, 1e-9);
}

// Keys pressed faster than their glide each add one whole step: a press goes on from where the
// running glide ends, so the same presses always travel the same distance.
TEST(ScrollInput, ScrollKeysPressedDuringAGlideEachAddOneStep) {
  ScrollController c;
  WidgetTester t({.size = {200, 100}});
  t.pumpWidget(Shortcuts({.shortcuts = defaultShortcuts(),
                          .child = Actions({.actions = defaultActions(),
                                            .child = SingleChildScrollView({
                                                .controller = &c,
                                                .child = Column({.children = {
                                                                     Focus({.autofocus = true, .child = tall(10)}),
                                                                     tall(5000),
                                                                 }}),
                                            })})}));
  t.pump();
  // Page Down is 80 here; the glide takes 100 ms. Presses come every 30 ms, mid-glide.
  for (int i = 0; i < 5; ++i) {
    t.sendKey(LogicalKeyboardKey::pageDown);
    t.pump(std::chrono::milliseconds(30));
    EXPECT_LT(c.offset(), 80.0 * (i + 1)) << "press " << i;
  }
  t.pumpAndSettle();
  EXPECT_EQ(c.offset(), 400);
  // Once settled, the next press starts from where the view is.
  t.sendKey(LogicalKeyboardKey::pageUp);
  t.pumpAndSettle();
  EXPECT_EQ(c.offset(), 320);
}

TEST(ScrollInput, WithoutAViewAroundTheFocusScrollKeysAreLeftToTheHost) {
  WidgetTester t({.size = {200, 100}});
  t.pumpWidget(Shortcuts({.shortcuts = defaultShortcuts(),
                          .child = Actions({.actions = defaultActions(),
                                            .child = Focus({.autofocus = true, .child = tall(10)})})}));
  t.pump();
  EXPECT_FALSE(t.sendKey(LogicalKeyboardKey::pageDown));
}

}  // namespace
}  // namespace ui
