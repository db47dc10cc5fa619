/*
 * Checks how dialogs and popups shut off the page below them, for the pointer and for the
 * keyboard. Each test starts from a navigator whose page counts clicks and holds two focus nodes,
 * wrapped in the default shortcuts and actions so that Tab and Escape work. A route is pushed and
 * left to settle, then input is sent. The future returned by the push tells whether the route was
 * closed, and the click counter whether anything leaked through to the page.
 */
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/routes.h"
#include "toolkit/widgets/text.h"

namespace ui {
namespace {

using K = LogicalKeyboardKey;

// The caller owns the node and must keep it alive as long as the widget is in the tree.
WidgetRef focusable(FocusNode& node, bool autofocus = false) {
  return Focus({.focusNode = &node, .autofocus = autofocus, .child = SizedBox({.width = 50, .height = 20})});
}

// A page with two focusable boxes that counts the clicks reaching it, under the default keys.
struct ModalRouteTest : ::testing::Test {
  // Declared before the tester, so they are destroyed after the tree that uses them. The labels
  // are what the traversal test compares.
  FocusNode pageA{{.debugLabel = "page A"}}, pageB{{.debugLabel = "page B"}};
  FocusNode dialogC{{.debugLabel = "dialog C"}}, dialogD{{.debugLabel = "dialog D"}};
  int pageClicks = 0;
  GlobalKey navKey;
  WidgetTester t;

  void SetUp() override {
    t.pumpWidget(Shortcuts(
        {.shortcuts = defaultShortcuts(),
         .child = Actions({.actions = defaultActions(),
                           .child = make<Navigator>(NavigatorProps{
                               .routes = {{"/", [this](BuildContext&) {
                                             return GestureDetector({.onTap = [this] { ++pageClicks; },
                                                                     .behavior = HitTestBehavior::opaque,
                                                                     .child = Column({.children = {focusable(pageA),
                                                                                                   focusable(pageB)}})});
                                           }}},
                               .key = navKey})})}));
    t.pump();
  }
  // Valid only once SetUp has pumped the navigator; before that the key has no state to
  // dereference.
  NavigatorState& nav() { return *navKey.currentState<NavigatorState>(); }
  // Waits for the opening transition, so callers send their input to a dialog that is fully in.
  // The returned future completes when the dialog is popped.
  Future<std::any> pushDialog(bool dismissible, WidgetRef content) {
    auto result = nav().push(std::make_shared<DialogRoute>(DialogRouteProps{
        .builder = [content](BuildContext&) { return content; }, .barrierDismissible = dismissible}));
    t.pumpAndSettle();
    return result;
  }
};

TEST_F(ModalRouteTest, AClickOnADismissibleBarrierPopsTheDialog) {
  struct Case {
    bool dismissible;
    int button;
  };
  for (Case c : {Case{true, kPrimaryButton}, Case{true, kSecondaryButton}, Case{false, kPrimaryButton}}) {
    SCOPED_TRACE(testing::Message() << "dismissible " << c.dismissible << ", button " << c.button);
    Future<std::any> result = pushDialog(c.dismissible, SizedBox({.width = 200, .height = 100, .child = Text("sure?")}));
    t.tap(find::text("sure?"), c.button);  // on the content: nothing
    t.pumpAndSettle();
    ASSERT_TRUE(t.any(find::text("sure?")));
    // Near the lower left corner, well away from the centred dialog of 200 by 100, so the click
    // meets the barrier.
    t.tapAt({10, 590}, c.button);
    t.pumpAndSettle();
    EXPECT_EQ(t.any(find::text("sure?")), !c.dismissible);
    EXPECT_EQ(result.isCompleted(), c.dismissible);
    EXPECT_EQ(pageClicks, 0) << "the barrier keeps clicks from the page";
    // The click left this dialog open, so it is popped here to end each case with just the page.
    if (!c.dismissible) nav().pop();
    t.pumpAndSettle();
  }
}

TEST_F(ModalRouteTest, APopupClosesOnAClickOutsideItsContentOnly) {
  int menuClicks = 0;
  Future<std::any> closed = nav().push(std::make_shared<PopupRoute>(PopupRouteProps{
      .builder = [&](BuildContext&, double) {
        return Stack({.children = {Positioned({.left = 100,
                                               .top = 64,
                                               .width = 120,
                                               .height = 200,
                                               .child = GestureDetector({.onTap = [&] { ++menuClicks; },
                                                                         .behavior = HitTestBehavior::opaque,
                                                                         .child = Text("menu")})})}});
      }}));
  t.pumpAndSettle();
  // The menu covers 100 to 220 across and 64 to 264 down, so this point is inside it and (500,
  // 500) below is outside.
  t.tapAt({150, 150});
  t.pumpAndSettle();
  EXPECT_EQ(menuClicks, 1);
  EXPECT_FALSE(closed.isCompleted());
  t.tapAt({500, 500});
  t.pumpAndSettle();
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_FALSE(t.any(find::text("menu")));
  EXPECT_EQ(pageClicks, 0);
}

TEST_F(ModalRouteTest, ADialogKeepsTheFocusInsideAndGivesItBackWhenPopped) {
  // Gives the focus to the second box, not the first, so its return can be told from a fresh start
  // on the page.
  pageB.requestFocus();
  t.pump();
  Future<std::any> result = pushDialog(true, Column({.children = {focusable(dialogC, true), focusable(dialogD)}}));
  EXPECT_TRUE(dialogC.hasPrimaryFocus());
  std::vector<std::string> order;
  auto focused = [&] { return FocusManager::of().primaryFocus()->debugLabel; };
  // An odd number of steps shows the wrap from D back to C, and the Shift+Tab after it goes from D
  // to C.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(t.sendKey(K::tab));
    order.push_back(focused());
  }
  EXPECT_TRUE(t.sendKey(K::tab, {.shift = true}));
  order.push_back(focused());
  EXPECT_EQ(order, (std::vector<std::string>{"dialog D", "dialog C", "dialog D", "dialog C"}));
  EXPECT_TRUE(t.sendKey(K::escape)) << "a dismissible dialog closes on Escape";
  EXPECT_TRUE(pageB.hasPrimaryFocus()) << "the focus is back at once, while the dialog fades out";
  t.pumpAndSettle();
  EXPECT_TRUE(result.isCompleted());
  EXPECT_TRUE(pageB.hasPrimaryFocus());
  EXPECT_TRUE(t.sendKey(K::tab));
  // B is the last box on the page, so Tab wraps round to A.
  EXPECT_TRUE(pageA.hasPrimaryFocus()) << "traversal is back on the page";
}

TEST_F(ModalRouteTest, EscapeLeavesADialogThatIsNotDismissible) {
  (void)pushDialog(false, focusable(dialogC, true));
  EXPECT_TRUE(dialogC.hasPrimaryFocus());
  // False means that nothing handled the key.
  EXPECT_FALSE(t.sendKey(K::escape));
  t.pumpAndSettle();
  EXPECT_TRUE(dialogC.hasPrimaryFocus());
}

}  // namespace
}  // namespace ui
