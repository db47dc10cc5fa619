/*
 * Checks the navigator's stack of routes: pushing, popping, replacing, nesting and the results
 * handed back. Most tests start from a home page and drive the navigator through its state, then
 * pump frames to move transitions on and run the loop so that futures complete. What is on screen,
 * the futures and the log of an observer are then compared, because a popped route can have
 * completed its future while it is still fading out.
 */
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/routes.h"
#include "toolkit/widgets/text.h"

namespace ui {
namespace {

// Turns each callback into a line of text, so a test can compare the whole order of events at
// once.
struct Log final : NavigatorObserver {
  std::vector<std::string> events;
  // A dash stands for no route, as when the first page is pushed over nothing.
  static std::string name(Route* r) { return r ? r->settings().name : "-"; }
  void didPush(Route& r, Route* prev) override { events.push_back("push " + name(&r) + " over " + name(prev)); }
  void didPop(Route& r, Route* prev) override { events.push_back("pop " + name(&r) + " to " + name(prev)); }
  void didReplace(Route* n, Route* o) override { events.push_back("replace " + name(o) + " by " + name(n)); }
};

WidgetRef page(const std::string& text) { return Text(text); }
const Key kBox = ValueKey("box");

struct NavigatorTest : ::testing::Test {
  WidgetTester t;
  Log log;
  GlobalKey key;
  void SetUp() override {
    t.pumpWidget(make<Navigator>(NavigatorProps{
        .routes = {{"/", [](BuildContext&) { return Container({.color = Colors::white, .child = page("home")}); }},
                   {"/settings", [](BuildContext&) { return page("settings"); }}},
        .onGenerateRoute = [](const RouteSettings& s) -> RouteRef {
          // Reached for names that the table above lacks. Returning null for the rest is what
          // makes pushNamed("/nowhere") throw.
          if (s.name != "/doc") return nullptr;
          // The cast throws unless the argument is exactly a std::string, so callers wrap their
          // literals in one.
          std::string title = std::any_cast<std::string>(s.arguments);
          // Passing the settings on keeps the name with the route, where popUntil and the observer
          // read it.
          return std::make_shared<PageRoute>(PageRouteProps{.builder = [title](BuildContext&) { return page(title); },
                                                            .settings = s});
        },
        .observers = {&log},
        .key = key}));
  }
  NavigatorState& nav() { return *key.currentState<NavigatorState>(); }
};

TEST_F(NavigatorTest, DialogPushedAndPoppedWithAResult) {
  ASSERT_TRUE(t.any(find::text("home")));
  EXPECT_EQ(t.renderImage().pixel(100, 500), Colors::white);
  Future<std::any> result = showDialog(t.element(find::text("home")),
                                       {.builder = [](BuildContext&) { return SizedBox({.width = 200, .height = 100, .child = page("sure?"), .key = kBox}); },
                                        .settings = {.name = "confirm"}});
  t.pumpAndSettle();
  // Centred over the page, which is still there below the barrier.
  EXPECT_EQ(t.getRect(find::byKey(kBox)), Rect::fromLTWH(300, 250, 200, 100));
  EXPECT_TRUE(t.any(find::text("home")));
  EXPECT_TRUE(t.any(find::text("sure?")));
  // A black barrier with alpha 0x8A = 138 over white leaves 255 - 138 = 117; the margin of 2
  // allows for rounding.
  EXPECT_NEAR(t.renderImage().pixel(100, 500).red(), 255 - 0x8A, 2);  // dimmed by the barrier
  EXPECT_FALSE(result.isCompleted());
  EXPECT_TRUE(nav().pop(std::string("yes")));
  // Runs the loop without pumping a frame, so the result is there before the fade-out has begun.
  t.loop().runUntilIdle();
  ASSERT_TRUE(result.isCompleted());
  EXPECT_EQ(std::any_cast<std::string>(result.get()), "yes");
  // The dialog fades out before it goes.
  t.pump();
  EXPECT_TRUE(t.any(find::text("sure?")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.any(find::text("sure?")));
  EXPECT_EQ(log.events, (std::vector<std::string>{"push / over -", "push confirm over /", "pop confirm to /"}));
}

TEST_F(NavigatorTest, NamedRoutesWithArgumentsAndUnknownNames) {
  Future<std::any> doc = nav().pushNamed("/doc", std::string("report.pdf"));
  t.pump();
  EXPECT_TRUE(t.any(find::text("report.pdf")));
  // An opaque page hides the one below once it is in; the hidden page keeps its state offstage.
  auto offstage = [&] {
    // Adds up the flags, since an OffstageWidget may also be there with its child showing.
    int n = 0;
    for (Element* e : t.findAll(find::byType<OffstageWidget>())) n += static_cast<const OffstageWidget&>(e->widget()).props.offstage;
    return n;
  };
  EXPECT_EQ(offstage(), 1);
  (void)nav().pushNamed("/settings");
  t.pump();
  EXPECT_TRUE(t.any(find::text("settings")));
  EXPECT_THROW((void)nav().pushNamed("/nowhere"), StateError);
  // Pops both pages at once and stops at home, which the condition accepts.
  nav().popUntil([](const Route& r) { return r.settings().name == "/"; });
  t.pump();
  t.loop().runUntilIdle();
  EXPECT_TRUE(t.any(find::text("home")));
  EXPECT_EQ(offstage(), 0);
  EXPECT_TRUE(doc.isCompleted());
  // A route popped without a value still completes its future, with an empty std::any.
  EXPECT_FALSE(doc.get().has_value());
  EXPECT_FALSE(nav().canPop());
  // The last route stays: pop refuses and returns false, so the navigator is not left empty.
  EXPECT_FALSE(nav().pop());
  EXPECT_TRUE(t.any(find::text("home")));
}

TEST_F(NavigatorTest, ReplacementCompletesTheOldRouteAndTellsObservers) {
  Future<std::any> first = nav().pushNamed("/settings");
  t.pump();
  (void)nav().pushReplacement(
      std::make_shared<PageRoute>(PageRouteProps{.builder = [](BuildContext&) { return page("other"); },
                                                 .settings = {.name = "other"}}),
      42);
  t.pump();
  t.loop().runUntilIdle();
  // The 42 given along with the new route is the result of the one it replaces.
  EXPECT_EQ(std::any_cast<int>(first.get()), 42);
  EXPECT_TRUE(t.any(find::text("other")));
  EXPECT_FALSE(t.any(find::text("settings")));
  // Home and the new page; a plain push would have made three.
  EXPECT_EQ(nav().history().size(), 2u);
  EXPECT_EQ(log.events.back(), "replace /settings by other");
}

TEST_F(NavigatorTest, PopupReadsItsTransitionValueAndSitsNearItsAnchor) {
  const Rect anchor = Rect::fromLTWH(100, 40, 80, 20);
  std::vector<double> seen;
  (void)nav().push(std::make_shared<PopupRoute>(PopupRouteProps{
      .builder = [&](BuildContext&, double t) {
        // Here t is the transition value and hides the tester of the same name. Each build records
        // it, so the last entry belongs to the latest frame.
        seen.push_back(t);
        // Grows down from under the anchor as t goes to 1.
        return Stack({.children = {Positioned({.left = anchor.left,
                                               .top = anchor.bottom + 4,
                                               .width = 120,
                                               .height = 200 * t,
                                               .child = SizedBox({.child = page("menu"), .key = kBox})})}});
      },
      .transitionDuration = 100ms,
      .settings = {.name = "menu"}}));
  t.pump();
  t.pump(50ms);
  // 50 of 100 ms is halfway, so the menu is 200 * 0.5 = 100 high, with its top at 40 + 20 + 4 =
  // 64.
  EXPECT_NEAR(seen.back(), 0.5, 1e-9);
  EXPECT_EQ(t.getRect(find::byKey(kBox)), Rect::fromLTWH(100, 64, 120, 100));
  t.pumpAndSettle();
  EXPECT_EQ(seen.back(), 1);
  EXPECT_EQ(t.getRect(find::byKey(kBox)), Rect::fromLTWH(100, 64, 120, 200));
  // The page below still shows through the transparent barrier.
  EXPECT_TRUE(t.any(find::text("home")));
}

TEST_F(NavigatorTest, NestedNavigatorsAndTheRootOne) {
  // Set while the nested page builds, so they may be used only after the pump below.
  NavigatorState *inner = nullptr, *outer = nullptr;
  (void)nav().push(std::make_shared<PageRoute>(PageRouteProps{
      .builder = [&](BuildContext&) {
        return make<Navigator>(NavigatorProps{.routes = {{"/", [&](BuildContext& c) {
                                                            inner = &Navigator::of(c);
                                                            // With true the search goes past the nearest
                                                            // navigator to the outermost one.
                                                            outer = &Navigator::of(c, true);
                                                            return page("nested");
                                                          }}}});
      },
      .settings = {.name = "shell"}}));
  t.pump();
  ASSERT_TRUE(t.any(find::text("nested")));
  EXPECT_EQ(outer, &nav());
  EXPECT_NE(inner, outer);
  // The nested navigator looks only at its own history of one route, though the outer one has a
  // page to pop.
  EXPECT_FALSE(inner->canPop());
  // From inside the nested page the nearest route is the inner one, not the shell around it.
  EXPECT_EQ(ModalRoute::maybeOf(t.element(find::text("nested"))), dynamic_cast<ModalRoute*>(inner->history().front().get()));
}


// A navigator given new routes, as a test pumping one navigator after another does, shows the
// pages of the new ones; a route pushed above stays where it is.
TEST(NavigatorReplacedTest, ANavigatorGivenNewRoutesShowsTheirPages) {
  WidgetTester t;
  // Both passes pump a navigator without a key in the same place, so the second updates the
  // existing state and does not start a new one.
  for (const char* text : {"first", "second"}) {
    t.pumpWidget(make<Navigator>(NavigatorProps{.routes = {{"/", [text](BuildContext&) { return page(text); }}}}));
    EXPECT_TRUE(t.any(find::text(text)));
  }
  EXPECT_FALSE(t.any(find::text("first")));
  (void)showDialog(t.element(find::text("second")), {.builder = [](BuildContext&) { return page("dialog"); }});
  t.pumpAndSettle();
  t.pumpWidget(make<Navigator>(NavigatorProps{.routes = {{"/", [](BuildContext&) { return page("third"); }}}}));
  EXPECT_TRUE(t.any(find::text("third")));
  // The dialog was pushed and is not in the route table, so new routes leave it alone.
  EXPECT_TRUE(t.any(find::text("dialog")));
  // Another navigator in its place starts anew.
  t.pumpWidget(make<Navigator>(NavigatorProps{.routes = {{"/", [](BuildContext&) { return page("fourth"); }}}, .key = ValueKey("other")}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.any(find::text("fourth")));
  // The differing key gives a new state with its own history, and the dialog went with the old
  // one.
  EXPECT_FALSE(t.any(find::text("dialog")));
}

}  // namespace
}  // namespace ui
