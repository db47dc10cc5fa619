/*
 * Checks what happens within one frame and in which order: frame callbacks, builds, layout and
 * post-frame callbacks. Most tests share one pattern: widgets or callbacks append to a log owned
 * by the test, the test marks something dirty or changes a constraint, pumps a frame and compares
 * the log. The log is often cleared after the first pump, since mounting the tree builds
 * everything once. Small stateful widgets serve as probes for rebuild order, for builds that throw
 * and for states that must be disposed before they are freed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "toolkit/rendering/proxy_box.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/text.h"

namespace ui {
namespace {

// Logs each build with its name; its state is reachable to mark it dirty.
class Node : public StatefulWidget {
public:
  // The log is borrowed and must outlive the widget. The child may be null.
  Node(std::string name, std::vector<std::string>* log, WidgetRef child = nullptr)
      : name(std::move(name)), log(log), child(std::move(child)) {}
  std::string name;
  std::vector<std::string>* log;
  WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;
};

class NodeState : public State<Node> {
public:
  // Makes no change of its own; the call is there to mark the element for the next frame.
  void dirty() {
    setState({});
  }
  // Hands back the very child object that the widget holds, or an empty box when there is none.
  WidgetRef build(BuildContext&) override {
    widget().log->push_back(widget().name);
    return widget().child ? widget().child : SizedBox({});
  }
};

// Defined down here because making the state needs its complete type.
std::unique_ptr<StateBase> Node::createState() const { return std::make_unique<NodeState>(); }

// Matches on both type and name, since several of these widgets share one tree. The reference
// holds only while that element stays mounted.
NodeState& stateNamed(WidgetTester& t, const std::string& name) {
  return t.state<NodeState>(find::byWidgetPredicate(name, [name](const Widget& w) {
    auto* n = dynamic_cast<const Node*>(&w);
    return n && n->name == name;
  }));
}

TEST(Frame, DirtyElementsRebuildShallowestFirstOncePerFrame) {
  std::vector<std::string> log;
  WidgetTester t;
  // The child widget objects are kept, so a parent's rebuild does not rebuild them.
  t.pumpWidget(make<Node>("top", &log, make<Node>("mid", &log, make<Node>("leaf", &log))));
  log.clear();
  // The marks come deepest first and leaf is marked twice, yet the log must read top, mid, leaf:
  // sorted by depth, with one build each.
  stateNamed(t, "leaf").dirty();
  stateNamed(t, "top").dirty();
  stateNamed(t, "mid").dirty();
  stateNamed(t, "leaf").dirty();
  t.pump();
  EXPECT_EQ(log, (std::vector<std::string>{"top", "mid", "leaf"}));
  log.clear();
  // Nothing was marked since the last frame, so a further one builds nothing.
  t.pump();
  EXPECT_TRUE(log.empty());
}

TEST(Frame, PhasesAndPostFrameCallbacks) {
  WidgetTester t;
  std::vector<std::string> seen;
  auto& binding = t.binding();
  t.pumpWidget(Builder({.builder = [&](BuildContext& context) {
    seen.push_back("build in " + std::to_string(int(WidgetsBinding::of(context).schedulerPhase())));
    // The callback runs after the build has ended, so it reads the phase through the binding and
    // not through the build context.
    WidgetsBinding::of(context).addPostFrameCallback([&](Duration) {
      seen.push_back("post in " + std::to_string(int(binding.schedulerPhase())));
    });
    return SizedBox({});
  }}));
  // The numbers are the enum's values: 3 is persistentCallbacks, in which builds run, and 4 is
  // postFrameCallbacks.
  EXPECT_EQ(seen, (std::vector<std::string>{"build in 3", "post in 4"}));
  EXPECT_EQ(binding.schedulerPhase(), SchedulerPhase::idle);
  seen.clear();
  // The builder is not dirty, so it neither runs nor registers another callback in this frame.
  t.pump();
  EXPECT_TRUE(seen.empty());  // post-frame callbacks run once
}

TEST(Frame, FrameCallbacksRunFirstWithTheTimestamp) {
  WidgetTester t;
  t.pumpWidget(SizedBox({}));
  // A negative start value shows whether the callback ran at all.
  Duration stamp{-1};
  int id = t.binding().scheduleFrameCallback([&](Duration ts) { stamp = ts; });
  // Fails the test if it runs, which proves the cancellation.
  int cancelled = t.binding().scheduleFrameCallback([&](Duration) { FAIL(); });
  t.binding().cancelFrameCallback(cancelled);
  (void)id;
  // The first callback is still waiting, so cancelling the other must not drop the frame.
  EXPECT_TRUE(t.binding().hasScheduledFrame());
  t.pump(100ms);
  // The callback's timestamp is the loop's time after the 100 ms have passed.
  EXPECT_EQ(stamp, t.loop().now());
  EXPECT_FALSE(t.binding().hasScheduledFrame());
}

TEST(Frame, PumpAndSettleRunsUntilQuiet) {
  WidgetTester t;
  t.pumpWidget(SizedBox({}));
  int remaining = 5;
  // Held in a named std::function so that it can schedule itself again. Starting from 5, it
  // reschedules at 4, 3, 2 and 1 and stops at 0, which makes five frames.
  std::function<void(Duration)> tick = [&](Duration) {
    if (--remaining > 0) t.binding().scheduleFrameCallback(tick);
  };
  t.binding().scheduleFrameCallback(tick);
  EXPECT_EQ(t.pumpAndSettle(), 5);
  EXPECT_EQ(remaining, 0);
}

// The value goes into the log, so the entries of the two dispatches can be told apart.
struct Ping : Notification {
  int value;
  explicit Ping(int v) : value(v) {}
};

TEST(Frame, NotificationsBubbleUntilHandled) {
  WidgetTester t;
  std::vector<std::string> got;
  // Returning true from the callback ends the bubbling; false lets the notification go on to the
  // next listener up.
  auto listener = [&](std::string name, bool stop, WidgetRef child) {
    return make<NotificationListener<Ping>>(NotificationListenerProps<Ping>{
        .onNotification = [&got, name, stop](const Ping& p) {
          got.push_back(name + std::to_string(p.value));
          return stop;
        },
        .child = std::move(child)});
  };
  t.pumpWidget(listener("outer", false, listener("inner", false, Text("source"))));
  Ping(1).dispatch(t.element(find::text("source")));
  EXPECT_EQ(got, (std::vector<std::string>{"inner1", "outer1"}));
  got.clear();
  // The same tree again, but now the inner listener stops it, so the outer one must stay silent.
  t.pumpWidget(listener("outer", false, listener("inner", true, Text("source"))));
  Ping(2).dispatch(t.element(find::text("source")));
  EXPECT_EQ(got, (std::vector<std::string>{"inner2"}));
}

TEST(Frame, LayoutBuilderBuildsFromConstraints) {
  WidgetTester t({.size = {300, 200}});
  std::vector<double> widths;
  // The box's width becomes the builder's maximum width: 150 is above 100 and gives the wide text,
  // 80 gives the narrow one.
  auto tree = [&](double w) {
    return Align({.alignment = Alignment::topLeft(),
                  .child = SizedBox({.width = w, .child = LayoutBuilder({.builder = [&widths](BuildContext&, const BoxConstraints& c) {
                                                             widths.push_back(c.maxWidth);
                                                             return Text(c.maxWidth > 100 ? "wide" : "narrow");
                                                           }})})});
  };
  t.pumpWidget(tree(150));
  EXPECT_TRUE(t.any(find::text("wide")));
  t.pumpWidget(tree(80));
  EXPECT_TRUE(t.any(find::text("narrow")));
  EXPECT_FALSE(t.any(find::text("wide")));
  // One entry for each pump: the builder ran once per new width.
  EXPECT_EQ(widths, (std::vector<double>{150, 80}));
}

TEST(Frame, ALayoutBuilderBuildsOnlyWhenMarkedOrGivenNewConstraintsAndThenFromTheCurrentOnes) {
  WidgetTester t({.size = {300, 200}});
  std::vector<double> widths;
  t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                      .child = SizedBox({.width = 150,
                                         .height = 50,
                                         .child = LayoutBuilder({.builder = [&widths](BuildContext&, const BoxConstraints& c) {
                                           widths.push_back(c.maxWidth);
                                           return SizedBox({.key = ValueKey(std::string("inner"))});
                                         }}),
                                         .key = ValueKey(std::string("outer"))})}));
  // The test changes constraints on the render objects themselves, so that layout runs without any
  // widget being rebuilt.
  auto& outer = dynamic_cast<RenderConstrainedBox&>(t.renderBox(find::byKey(ValueKey(std::string("outer")))));
  auto& builder = dynamic_cast<RenderConstraintsCallbackBox&>(*outer.child());
  auto& inner = dynamic_cast<RenderConstrainedBox&>(t.renderBox(find::byKey(ValueKey(std::string("inner")))));
  // The outer box fixes both width and height, so a layout change below the builder cannot alter
  // its size and need not go further up.
  EXPECT_TRUE(builder.isRelayoutBoundary());
  EXPECT_EQ(widths, std::vector<double>{150});

  inner.setAdditionalConstraints(BoxConstraints::tightFor(40, 20));  // laid out again below the builder
  t.pump();
  EXPECT_EQ(widths, std::vector<double>{150});

  // Marked in the frame where its parent changes: one build, from the new constraints.
  builder.markNeedsCallback();
  // There are now two reasons to build, the mark and the new width. A single added entry of 120
  // shows that they were joined and that the old 150 was not used again.
  outer.setAdditionalConstraints(BoxConstraints::tightFor(120, 50));
  t.pump();
  EXPECT_EQ(widths, (std::vector<double>{150, 120}));
  EXPECT_EQ(builder.size(), (Size{120, 50}));
}

TEST(Frame, SizeReporterReportsAfterLayout) {
  WidgetTester t({.size = {300, 200}});
  std::vector<Size> sizes;
  // Center lets the child keep its own size, so the report is the box's size and not the
  // surface's.
  auto tree = [&](double w) {
    return Center({.child = SizeReporter({.onSize = [&sizes](Size s) { sizes.push_back(s); },
                                          .child = SizedBox({.width = w, .height = 10})})});
  };
  t.pumpWidget(tree(40));
  t.pumpWidget(tree(60));
  EXPECT_EQ(sizes, (std::vector<Size>{{40, 10}, {60, 10}}));
}

// Throws from build while told to.
class Flaky : public StatefulWidget {
public:
  // The flag belongs to the test, which can switch failure on and off without giving the tree a
  // new widget.
  explicit Flaky(bool* fail) : fail(fail) {}
  bool* fail;
  std::unique_ptr<StateBase> createState() const override;
};
class FlakyState : public State<Flaky> {
public:
  using StateBase::setState;
  WidgetRef build(BuildContext&) override {
    // Read anew on each build, so a retry sees the current setting.
    if (*widget().fail) throw std::runtime_error("build failed");
    return Text("fine");
  }
};
std::unique_ptr<StateBase> Flaky::createState() const { return std::make_unique<FlakyState>(); }

TEST(Frame, AFailedBuildIsReportedAndCanBeRetried) {
  bool fail = false;
  WidgetTester t;
  t.pumpWidget(Column({.children = {make<Flaky>(&fail), Text("other")}}));
  auto& s = t.state<FlakyState>(find::byType<Flaky>());
  fail = true;
  s.setState({});
  // The exception from the build comes out of the pump, to its caller.
  EXPECT_THROW(t.pump(), std::runtime_error);
  // The phase must be idle again in spite of the throw, or the retry below could not run as a
  // normal frame.
  EXPECT_EQ(t.binding().schedulerPhase(), SchedulerPhase::idle);
  EXPECT_TRUE(t.any(find::text("other")));  // the rest of the frame still happened
  fail = false;
  // The state is marked again after the flag is cleared, so that the next frame builds it.
  s.setState({});
  t.pump();
  EXPECT_TRUE(t.any(find::text("fine")));
}

// A state that tells whether it was disposed before it went.
class Lasting : public StatefulWidget {
public:
  explicit Lasting(std::vector<std::string>* log) : log(log) {}
  std::vector<std::string>* log;
  std::unique_ptr<StateBase> createState() const override;
};
class LastingState : public State<Lasting> {
public:
  // Runs when the state is freed and writes down whether dispose came first.
  ~LastingState() override { log->push_back(disposed ? "freed" : "freed undisposed"); }
  WidgetRef build(BuildContext&) override { return Text("lasting"); }

protected:
  // Keeps its own copy of the pointer, so that the destructor does not have to go through the
  // widget.
  void initState() override { log = widget().log; }
  void dispose() override { disposed = true; }

private:
  std::vector<std::string>* log = nullptr;
  bool disposed = false;
};
std::unique_ptr<StateBase> Lasting::createState() const { return std::make_unique<LastingState>(); }

// A build that fails while a list of children is made (here in layout, as a popup's scrolling
// content is) leaves every state it reached either in the tree or disposed; none is freed as it is.
TEST(Frame, AFailedBuildAmongChildrenDropsNoStateUndisposed) {
  // Declared outside the block because states still write to it while the tester is being
  // destroyed.
  std::vector<std::string> log;
  bool fail = true;
  {
    WidgetTester t;
    const auto tree = [&](bool withFlaky) {
      // The builder runs later, during layout, so the local choice is captured by value while the
      // log and the flag are referred to.
      return LayoutBuilder({.builder = [&log, &fail, withFlaky](BuildContext&, const BoxConstraints&) {
        std::vector<WidgetRef> children{make<Lasting>(&log), make<Lasting>(&log)};
        // Put between the two others, so the failure comes with one child before it and one still
        // to follow.
        if (withFlaky) children.insert(children.begin() + 1, make<Flaky>(&fail));
        return Column({.children = std::move(children)});
      }});
    };
    // A good build first, so that there are living states for the failed one to lose.
    t.pumpWidget(tree(false));
    EXPECT_THROW(t.pumpWidget(tree(true)), std::runtime_error);
    EXPECT_TRUE(t.any(find::text("lasting")));
    // The next frame does what the failed one could not.
    fail = false;
    t.pumpWidget(tree(true));
    EXPECT_TRUE(t.any(find::text("fine")));
    // Replaces the whole tree, so its states are removed while the tester is still running.
    t.pumpWidget(SizedBox({}));
  }
  // Without any entry the count below would be zero for the wrong reason.
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(std::count(log.begin(), log.end(), "freed undisposed"), 0) << testing::PrintToString(log);
}

TEST(Frame, LayoutBuilderRebuildsOnlyItsOwnSubtreeDuringLayout) {
  std::vector<std::string> log;
  WidgetTester t({.size = {300, 200}});
  // Null during the first build, so the builder marks nothing until the test has set it.
  NodeState* outside = nullptr;
  t.pumpWidget(Row({.children = {make<Node>("outside", &log),
                                 Expanded({.child = LayoutBuilder({.builder = [&](BuildContext&, const BoxConstraints&) {
                                             // Something outside the builder becomes dirty while it builds.
                                             if (outside) outside->dirty();
                                             return make<Node>("inside", &log);
                                           }})})}}));
  outside = &stateNamed(t, "outside");
  log.clear();
  // The width drops from 300 to 250, which changes what the expanded builder gets; no element is
  // dirty before layout.
  t.setSurfaceSize({250, 200});  // new constraints: the builder runs during layout
  t.pump();
  // The outside element was marked during layout, when this frame's ordinary builds were over, so
  // only the builder's own subtree was built.
  EXPECT_EQ(log, (std::vector<std::string>{"inside"}));
  EXPECT_TRUE(t.binding().hasScheduledFrame());  // the outside element waits for the next frame
  // Reset so that the builder cannot mark it yet again.
  outside = nullptr;
  t.pump();
  EXPECT_EQ(log, (std::vector<std::string>{"inside", "outside"}));
}

TEST(Frame, NothingRequestedWhenNothingChanged) {
  WidgetTester t;
  t.pumpWidget(Text("still"));
  EXPECT_FALSE(t.binding().hasScheduledFrame());
  // The count is taken before rendering to show that making an image runs no frame of its own.
  int frames = t.binding().frameCount();
  Image before = t.renderImage();
  EXPECT_EQ(t.binding().frameCount(), frames);
  EXPECT_TRUE(before);
}

TEST(Frame, EachPartOfAFrameReportsItsSchedulerPhase) {
  WidgetTester t;
  WidgetsBinding& binding = t.binding();
  std::vector<std::string> seen;
  auto note = [&](const std::string& what) {
    // Indexed by the enum's value, so the names must stay in the order of the enum.
    static const char* names[] = {"idle", "transientCallbacks", "midFrameMicrotasks", "persistentCallbacks",
                                  "postFrameCallbacks"};
    seen.push_back(what + " " + names[static_cast<int>(binding.schedulerPhase())]);
  };
  // Gives the test a way to the builder's element, to mark it from outside.
  GlobalKey key;
  t.pumpWidget(Builder({.builder =
                            [&](BuildContext&) {
                              note("build");
                              return SizedBox({});
                            },
                        .key = key}));
  // Drops the entry of the first build, which came from mounting.
  seen.clear();
  binding.scheduleFrameCallback([&](Duration) {
    note("frame");
    // Queued from inside a frame callback, so it has to run after the transient callbacks and
    // before the build.
    EventLoop::require().scheduleMicrotask([&] { note("microtask"); });
  });
  binding.addPostFrameCallback([&](Duration) { note("post"); });
  // Without this mark the frame would have nothing to build and the log would lack its third
  // entry.
  key.currentElement()->markNeedsBuild();
  t.pump();
  EXPECT_EQ(seen, (std::vector<std::string>{"frame transientCallbacks", "microtask midFrameMicrotasks",
                                            "build persistentCallbacks", "post postFrameCallbacks"}));
  EXPECT_EQ(binding.schedulerPhase(), SchedulerPhase::idle);
}

}  // namespace
}  // namespace ui
