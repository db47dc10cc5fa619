/*
 * Checks how the keyboard focus is given, moved and taken back. The fixture owns the focus nodes
 * and pumps trees whose Focus widgets borrow them, so a test can ask a node for its state directly
 * and even after its widget is gone. Focus moves either by a request on a node or by a key sent
 * through the tester, which default shortcuts and actions turn into a move. Key tests first focus
 * a node, since a key starts from the node in focus.
 */
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/default_intents.h"
#include "toolkit/widgets/focus_widget.h"

namespace ui {
namespace {

using K = LogicalKeyboardKey;

// A row of focusable boxes, each with its own node, under the default shortcuts and actions.
class FocusTest : public testing::Test {
protected:
  // Widgets get plain pointers to these nodes and do not own them. Each test has a fresh fixture,
  // so no focus carries over from one to the next.
  FocusNode a{{.debugLabel = "a"}}, b{{.debugLabel = "b"}}, c{{.debugLabel = "c"}};
  FocusNode skipped{{.debugLabel = "skipped", .skipTraversal = true}};
  FocusNode below{{.debugLabel = "below"}};
  // Used where a test must keep the same scope node across two pumps.
  FocusScopeNode scope{{.debugLabel = "scope"}};
  WidgetTester t;  // last: the tree goes before the nodes it uses

  // The fixed 50 x 50 size gives each box a definite place, which moving by arrow keys needs.
  static WidgetRef cell(FocusNode& node, bool autofocus = false) {
    return Focus({.focusNode = &node, .autofocus = autofocus,
                  .child = SizedBox({.width = 50, .height = 50})});
  }
  // Keys travel up from the focused node, so the shortcuts and actions have to sit above the scope
  // that holds the cells.
  WidgetRef app(WidgetRef child) {
    return Shortcuts({.shortcuts = defaultShortcuts(),
                      .child = Actions({.actions = defaultActions(), .child = FocusScope({.child = child})})});
  }
  // The skipped node stands between a and b, so a Tab from a has to pass over it.
  void pumpRow(bool autofocusB = false) {
    t.pumpWidget(app(Row({.children = {cell(a), cell(skipped), cell(b, autofocusB), cell(c)}})));
  }
};

TEST_F(FocusTest, AutofocusRequestFocusAndHasFocus) {
  pumpRow(true);
  EXPECT_TRUE(b.hasPrimaryFocus());
  // A scope counts as having focus when a node inside it does, without being the primary focus
  // itself.
  EXPECT_TRUE(b.enclosingScope()->hasFocus());
  EXPECT_FALSE(a.hasFocus());
  int notified = 0;
  // Listening starts after the autofocus, so the count covers the request alone.
  auto sub = a.listen([&] { ++notified; });
  a.requestFocus();
  EXPECT_TRUE(a.hasPrimaryFocus());
  EXPECT_FALSE(b.hasFocus());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(t.input().focusManager().primaryFocus(), &a);
}

TEST_F(FocusTest, TabAndShiftTabFollowTheTreeOrderSkippingWhatSkipsTraversalAndWrap) {
  pumpRow();
  // Traversal needs a starting point; from here Tab goes a, b, c and round to a again.
  a.requestFocus();
  t.sendKey(K::tab);
  EXPECT_TRUE(b.hasPrimaryFocus());
  t.sendKey(K::tab);
  EXPECT_TRUE(c.hasPrimaryFocus());
  t.sendKey(K::tab);
  EXPECT_TRUE(a.hasPrimaryFocus());
  // Going back from the first node wraps to the last.
  t.sendKey(K::tab, {.shift = true});
  EXPECT_TRUE(c.hasPrimaryFocus());
}

TEST_F(FocusTest, ArrowsMoveFocusToTheNearestNodeInThatDirection) {
  t.pumpWidget(app(Column({.children = {Row({.children = {cell(a), cell(b), cell(c)}}),
                                         Row({.children = {cell(below)}})}})));
  b.requestFocus();
  t.sendKey(K::arrowRight);
  EXPECT_TRUE(c.hasPrimaryFocus());
  t.sendKey(K::arrowLeft);
  // Focus is on c, so it takes two steps, over b, to reach a.
  t.sendKey(K::arrowLeft);
  EXPECT_TRUE(a.hasPrimaryFocus());
  t.sendKey(K::arrowDown);
  EXPECT_TRUE(below.hasPrimaryFocus());
  t.sendKey(K::arrowUp);
  // Either upper box is accepted; the test leaves open which one the way up picks.
  EXPECT_TRUE(a.hasPrimaryFocus() || b.hasPrimaryFocus());
}

TEST_F(FocusTest, KeyHandlersBubbleFromTheFocusUntilOneHandlesIt) {
  std::vector<std::string> got;
  // Makes a handler that logs key downs and gives its result for X alone; other keys are ignored.
  // Name and result are captured by value because the handler runs long after this call has
  // returned.
  auto handler = [&](std::string name, KeyEventResult result) {
    return [&got, name, result](FocusNode&, const KeyEvent& e) {
      if (e.isDown()) got.push_back(name + " " + e.logicalKey.keyLabel());
      return e.logicalKey == K::keyX ? result : KeyEventResult::ignored;
    };
  };
  t.pumpWidget(Focus({.onKeyEvent = handler("outer", KeyEventResult::handled),
                      .child = Focus({.focusNode = &a, .onKeyEvent = handler("inner", KeyEventResult::ignored),
                                      .child = SizedBox({.width = 10, .height = 10})})}));
  a.requestFocus();
  // The inner handler ignores X, so it reaches the outer one, whose answer makes the send return
  // true.
  EXPECT_TRUE(t.sendKey(K::keyX));
  EXPECT_FALSE(t.sendKey(K::keyY));  // nobody used it: the host gets it
  EXPECT_EQ(got, (std::vector<std::string>{"inner X", "outer X", "inner Y", "outer Y"}));
}

TEST_F(FocusTest, OnFocusChangeAndUnfocusReturnTheFocusToTheScope) {
  std::vector<bool> changes;
  t.pumpWidget(FocusScope({.child = Focus({.focusNode = &a,
                                           .onFocusChange = [&](bool has) { changes.push_back(has); },
                                           .child = SizedBox({.width = 10, .height = 10})})}));
  a.requestFocus();
  a.unfocus();
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  // This is the node that the FocusScope made for itself; the local name hides the fixture's
  // member.
  auto* scope = a.enclosingScope();
  ASSERT_NE(scope, nullptr);
  EXPECT_TRUE(scope->hasPrimaryFocus());
}

TEST_F(FocusTest, AFocusedWidgetThatLeavesTheTreeGivesTheFocusBack) {
  auto build = [&](bool withB) {
    std::vector<WidgetRef> cells{cell(a)};
    if (withB) cells.push_back(cell(b));
    return FocusScope({.node = &scope, .child = Row({.children = cells})});
  };
  t.pumpWidget(build(true));
  a.requestFocus();
  // The order counts: a, then b, leaves a as the scope's earlier focus to fall back on.
  b.requestFocus();
  t.pumpWidget(build(false));
  // The node itself lives on in the fixture, but is detached from the focus tree.
  EXPECT_EQ(b.parent(), nullptr);
  EXPECT_TRUE(a.hasPrimaryFocus());  // what was focused in the scope before
}

// Node a is shut out by its ancestor alone, while b also refuses for itself. A refused request
// simply changes nothing.
TEST_F(FocusTest, NodesThatCannotTakeFocusRefuseItAndKeepTheirDescendantsOut) {
  t.pumpWidget(Focus({.descendantsAreFocusable = false,
                      .child = Row({.children = {cell(a), Focus({.focusNode = &b, .canRequestFocus = false,
                                                                  .child = SizedBox({.width = 5})})}})}));
  a.requestFocus();
  b.requestFocus();
  EXPECT_FALSE(a.hasFocus());
  EXPECT_FALSE(b.hasFocus());
  // Nothing was set on a itself, so the answer takes the ancestors into account.
  EXPECT_FALSE(a.canRequestFocus());
}

}  // namespace
}  // namespace ui
