/*
 * Checks how long a widget's state lives and when it rebuilds, using a counter that logs its
 * lifecycle and shows its count as text. Tests pump one tree, change the state or pump another
 * tree, and then see whether the count survived or started again at zero. State stays when the new
 * widget matches the old one by type and key, and is disposed when nothing matches. The last tests
 * reach state, size and ancestors through global keys and contexts.
 */
#include <gtest/gtest.h>

#include "toolkit/base/errors.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ui {
namespace {

// A counter whose state records its life, so tests can tell kept state from new state.
class Counter : public StatefulWidget {
public:
  struct Props {
    std::string label;
    // May be null, in which case nothing is recorded. Otherwise the vector must outlive the state,
    // which still writes to it from dispose.
    std::vector<std::string>* log = nullptr;
    Key key;
  };
  // The base class is initialised before props, so the key is read before p is moved from.
  explicit Counter(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  const Props props;
  std::unique_ptr<StateBase> createState() const override;
};

class CounterState : public State<Counter> {
public:
  // Tests also set this directly. Without setState no rebuild is requested, so the text shows the
  // new value only after the next build.
  int count = 0;
  void increment() {
    setState([&] { ++count; });
  }
  using StateBase::setState;

  WidgetRef build(BuildContext&) override {
    log("build " + widget().props.label);
    return Text(widget().props.label + ":" + std::to_string(count));
  }

protected:
  void initState() override { log("init " + widget().props.label); }
  // The state already holds the new widget when this runs, which is why the old one is passed in:
  // going from "a" to "b" logs "update a->b".
  void didUpdateWidget(const Counter& old) override { log("update " + old.props.label + "->" + widget().props.label); }
  void deactivate() override { log("deactivate " + widget().props.label); }
  void dispose() override { log("dispose " + widget().props.label); }

private:
  void log(std::string s) {
    if (widget().props.log) widget().props.log->push_back(std::move(s));
  }
};

std::unique_ptr<StateBase> Counter::createState() const { return std::make_unique<CounterState>(); }

WidgetRef counter(std::string label, Key key = {}, std::vector<std::string>* log = nullptr) {
  return make<Counter>(Counter::Props{std::move(label), log, std::move(key)});
}

TEST(State, LifecycleRunsInOrderAndSeesTheOldConfiguration) {
  std::vector<std::string> log;
  WidgetTester t;
  t.pumpWidget(counter("a", {}, &log));
  // Same type, no key and the same place, so the state is updated rather than made anew. The log
  // has no second init.
  t.pumpWidget(counter("b", {}, &log));
  t.pumpWidget(SizedBox({}));
  EXPECT_EQ(log, (std::vector<std::string>{"init a", "build a", "update a->b", "build b", "deactivate b", "dispose b"}));
}

TEST(State, SetStateRebuildsInTheNextFrameOnly) {
  WidgetTester t;
  t.pumpWidget(counter("x"));
  auto& s = t.state<CounterState>(find::byType<Counter>());
  // Both changes fall before the next frame, so a single pump takes the text from "x:0" straight
  // to "x:2".
  s.increment();
  s.increment();
  EXPECT_TRUE(t.any(find::text("x:0")));  // not before the frame
  EXPECT_TRUE(t.binding().hasScheduledFrame());
  t.pump();
  EXPECT_TRUE(t.any(find::text("x:2")));
}

TEST(State, AfterDisposeMountedIsFalseAndSetStateThrows) {
  WidgetTester t;
  t.pumpWidget(counter("x"));
  auto& s = t.state<CounterState>(find::byType<Counter>());
  // Holds on to the state object after its element is gone. Without it the reference s would
  // dangle in the checks below.
  std::shared_ptr<StateBase> kept = s.keepAlive();
  EXPECT_TRUE(s.mounted());
  t.pumpWidget(SizedBox({}));
  EXPECT_FALSE(kept->mounted());
  EXPECT_THROW(s.increment(), StateError);
  EXPECT_THROW(kept->context(), StateError);
  EXPECT_EQ(s.widget().props.label, "x");  // the last configuration stays readable
}

TEST(State, KeyedChildrenKeepStateThroughReorderAndLoseItWhenTheKeyChanges) {
  WidgetTester t;
  auto list = [](std::vector<std::pair<std::string, Key>> items) {
    std::vector<WidgetRef> children;
    for (auto& [label, key] : items) children.push_back(counter(label, key));
    return Column({.children = children});
  };
  t.pumpWidget(list({{"a", ValueKey("a")}, {"b", ValueKey("b")}, {"c", ValueKey("c")}}));
  // Looks a state up by the label its widget has now, so it works wherever the child sits in the
  // column.
  auto stateOf = [&](const std::string& label) -> CounterState& {
    return t.state<CounterState>(find::byWidgetPredicate(label, [label](const Widget& w) {
      auto* c = dynamic_cast<const Counter*>(&w);
      return c && c->props.label == label;
    }));
  };
  stateOf("a").count = 1;
  stateOf("b").count = 2;
  stateOf("c").count = 3;
  // Comparing addresses later shows that the very same state object was kept, not a new one with
  // an equal count.
  CounterState* b = &stateOf("b");

  // Reordered: every state follows its key.
  t.pumpWidget(list({{"c", ValueKey("c")}, {"a", ValueKey("a")}, {"b", ValueKey("b")}}));
  EXPECT_EQ(stateOf("a").count, 1);
  EXPECT_EQ(stateOf("b").count, 2);
  EXPECT_EQ(&stateOf("b"), b);
  EXPECT_EQ(stateOf("c").count, 3);
  // The column lays its children out from the top, so the smaller dy proves that the layout
  // followed the new order as well.
  EXPECT_LT(t.getTopLeft(find::text("c:3")).dy, t.getTopLeft(find::text("a:1")).dy);

  // b's key changes: a new state.
  t.pumpWidget(list({{"c", ValueKey("c")}, {"a", ValueKey("a")}, {"b", ValueKey("b2")}}));
  // The label is still "b", but the key "b2" matches no old child, so a fresh state starts at 0.
  EXPECT_EQ(stateOf("b").count, 0);
  EXPECT_EQ(stateOf("a").count, 1);
}

TEST(State, UniqueKeysMatchOnlyThemselves) {
  WidgetTester t;
  Key kept = UniqueKey();
  // Reusing the one key object keeps the state. A newly made UniqueKey equals no other, even with
  // the same label and type.
  t.pumpWidget(counter("u", kept));
  t.state<CounterState>(find::byType<Counter>()).count = 4;
  t.pumpWidget(counter("u", kept));
  EXPECT_EQ(t.state<CounterState>(find::byType<Counter>()).count, 4);
  t.pumpWidget(counter("u", UniqueKey()));
  EXPECT_EQ(t.state<CounterState>(find::byType<Counter>()).count, 0);
  EXPECT_FALSE(UniqueKey() == UniqueKey());
  EXPECT_TRUE(ValueKey(3) == ValueKey(3));
  // Value keys compare the type as well as the value, so the number 3 and the string "3" differ.
  EXPECT_FALSE(ValueKey(3) == ValueKey(std::string("3")));
}

TEST(State, UnkeyedChildrenMatchByTypeInOrder) {
  WidgetTester t;
  t.pumpWidget(Column({.children = {counter("a"), Text("t")}}));
  t.state<CounterState>(find::byType<Counter>()).count = 5;
  // Same type in the same place: kept, with the new configuration.
  t.pumpWidget(Column({.children = {counter("a2"), Text("t")}}));
  EXPECT_EQ(t.state<CounterState>(find::byType<Counter>()).count, 5);
  // A different widget type takes its place: the state is gone.
  t.pumpWidget(Column({.children = {Text("t"), Text("u")}}));
  // The counter is back in the first place, but its state went when a Text took that place, so the
  // count is 0 and not 5.
  t.pumpWidget(Column({.children = {counter("a"), Text("t")}}));
  EXPECT_EQ(t.state<CounterState>(find::byType<Counter>()).count, 0);
}

TEST(State, GlobalKeysGiveElementStateSizeAndPosition) {
  WidgetTester t({.size = {400, 300}});
  GlobalKey key;
  // The padding puts the content at (10, 20), and the Align lets the box be 50 x 30 instead of
  // filling the window. The counter takes the size of its box, which gives the numbers checked
  // below.
  t.pumpWidget(Padding({.padding = EdgeInsets::fromLTRB(10, 20, 0, 0),
                        .child = Align({.alignment = Alignment::topLeft(),
                                        .child = SizedBox({.width = 50, .height = 30, .child = counter("g", key)})})}));
  ASSERT_NE(key.currentElement(), nullptr);
  EXPECT_NE(key.currentState<CounterState>(), nullptr);
  EXPECT_NE(dynamic_cast<const Counter*>(key.currentWidget()), nullptr);
  EXPECT_EQ(key.size(), (Size{50, 30}));
  EXPECT_EQ(key.windowPosition(), (Offset{10, 20}));
  t.pumpWidget(SizedBox({}));
  EXPECT_EQ(key.currentElement(), nullptr);
  // With the element gone the key has no size to report, and gives an empty optional rather than a
  // zero size.
  EXPECT_FALSE(key.size());
}

TEST(State, StateFromContextAndAncestorLookups) {
  WidgetTester t;
  t.pumpWidget(make<Counter>(Counter::Props{"outer"}));
  auto& outer = t.state<CounterState>(find::byType<Counter>());
  // A state's context is its own element, not a separate object.
  EXPECT_EQ(&outer.context(), &t.element(find::byType<Counter>()));
  Element& text = t.element(find::text("outer:0"));
  EXPECT_EQ(text.findAncestorStateOfType<CounterState>(), &outer);
  EXPECT_NE(text.findAncestorWidgetOfExactType<Counter>(), nullptr);
  EXPECT_EQ(text.findAncestorWidgetOfExactType<ContainerWidget>(), nullptr);
}

}  // namespace
}  // namespace ui
