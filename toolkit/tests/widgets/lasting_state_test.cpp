// States that must outlive hiding, covering, exiting, pointer blocking and moves by global key.
// Each check sets a value in a state and reads it back, so a re-created state fails it.
#include <gtest/gtest.h>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/focus_widget.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/overlay.h"
#include "toolkit/widgets/routes.h"
#include "toolkit/widgets/text.h"

namespace ui {
namespace {

// Counts how often it is set up, built and disposed, and carries a value the test sets.
struct LifeLog {
  int inits = 0, builds = 0, disposes = 0;
};
// Shows its label as text, which lets tests find it on screen, while its state counts into the
// borrowed log.
class Marked : public StatefulWidget {
public:
  Marked(std::string label, LifeLog* log, Key key = {}) : StatefulWidget(key), label(std::move(label)), log(log) {}
  const std::string label;
  LifeLog* const log;
  std::unique_ptr<StateBase> createState() const override;
};
class MarkedState : public State<Marked> {
public:
  // Set by the tests through marked() or a global key; a state created anew would read 0 again.
  int value = 0;

protected:
  void initState() override { ++widget().log->inits; }
  void dispose() override { ++widget().log->disposes; }
  WidgetRef build(BuildContext&) override {
    ++widget().log->builds;
    return Text(widget().label);
  }
};
std::unique_ptr<StateBase> Marked::createState() const { return std::make_unique<MarkedState>(); }

// Finds the state of the Marked widget that carries this label. The tests call it again after each
// change instead of keeping the reference, so they read whichever state is in the tree now, and a
// replaced one would give itself away with value 0.
MarkedState& marked(WidgetTester& t, const std::string& label) {
  return t.state<MarkedState>(find::byWidgetPredicate(label, [label](const Widget& w) {
    auto* m = dynamic_cast<const Marked*>(&w);
    return m && m->label == label;
  }));
}

TEST(LastingState, OverlayEntryKeepsItsStateThroughCoverAndPointerBlocking) {
  WidgetTester t;
  LifeLog log;
  // maintainState asks the overlay to keep this subtree while an opaque entry hides it. The cover
  // entry stands later in the list, so it lies above this one and hides it once it turns opaque.
  auto entry = OverlayEntry::create({.builder = [&](BuildContext&) { return make<Marked>("entry", &log); },
                                     .maintainState = true});
  auto cover = OverlayEntry::create({.builder = [](BuildContext&) { return SizedBox({}); }});
  GlobalKey overlayKey;
  t.pumpWidget(make<Overlay>(OverlayProps{.initialEntries = {entry, cover}, .key = overlayKey}));
  marked(t, "entry").value = 42;
  int builds = log.builds;

  struct Step {
    const char* what;
    std::function<void()> apply;
  };
  // The steps run in order on the same overlay, and two of them undo the one before. None marks
  // the entry itself for a rebuild, so the build count taken above must hold through all of them.
  std::vector<Step> steps = {
      {"covered", [&] { cover->setOpaque(true); }},
      {"uncovered", [&] { cover->setOpaque(false); }},
      {"pointers blocked", [&] { entry->setIgnorePointer(true); }},
      {"pointers let through", [&] { entry->setIgnorePointer(false); }},
      {"another entry inserted", [&] { overlayKey.currentState<OverlayState>()->insert(OverlayEntry::create({.builder = [](BuildContext&) { return SizedBox({}); }})); }},
  };
  for (auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.apply();
    t.pump();
    EXPECT_EQ(log.inits, 1);
    EXPECT_EQ(log.disposes, 0);
    EXPECT_EQ(log.builds, builds);  // flags toggle around the same content
    EXPECT_EQ(marked(t, "entry").value, 42);
  }
  // Unlike the flags, this runs the entry's builder again. The new Marked has the same type and
  // place, so the existing state takes it over: one more build, and the value is still 42.
  entry->markNeedsBuild();
  t.pump();
  EXPECT_EQ(log.builds, builds + 1);
  EXPECT_EQ(marked(t, "entry").value, 42);
}

// Mounts a navigator whose home page holds a Marked and an autofocused field. The logs, key and
// focus node are declared before the tester and so are destroyed after it, which keeps them valid
// while the tree is torn down.
struct RouteStateTest : ::testing::Test {
  LifeLog home, dialog;
  GlobalKey navKey;
  FocusNode homeField{{.debugLabel = "home field"}};
  WidgetTester t;
  void SetUp() override {
    t.pumpWidget(make<Navigator>(NavigatorProps{
        .routes = {{"/", [this](BuildContext&) {
                      return Column({.children = {make<Marked>("home", &home),
                                                  Focus({.focusNode = &homeField, .autofocus = true,
                                                         .child = SizedBox({.width = 10, .height = 10})})}});
                    }}},
        .key = navKey}));
    // One more frame before the test body starts; the focus test expects the home field to hold
    // the focus by then.
    t.pump();
  }
  NavigatorState& nav() { return *navKey.currentState<NavigatorState>(); }
};

// The page is fully hidden once the push settles and shown again after the pop. A page rebuilt
// from its route builder would have value 0 and a second init.
TEST_F(RouteStateTest, APageCoveredByAnOpaqueRouteKeepsItsState) {
  marked(t, "home").value = 7;
  (void)nav().push(std::make_shared<PageRoute>(PageRouteProps{
      .builder = [](BuildContext&) { return Text("cover"); }, .transitionDuration = std::chrono::milliseconds(100)}));
  t.pumpAndSettle();
  nav().pop();
  t.pumpAndSettle();
  EXPECT_TRUE(t.any(find::text("home")));
  EXPECT_EQ(marked(t, "home").value, 7);
  EXPECT_EQ(home.inits, 1);
  EXPECT_EQ(home.disposes, 0);
}

TEST_F(RouteStateTest, APoppedDialogIsNeitherRebuiltNorSetUpAgainWhileItFades) {
  (void)showDialog(t.element(find::text("home")),
                   {.builder = [this](BuildContext&) { return make<Marked>("dialog", &dialog); },
                    .transitionDuration = std::chrono::milliseconds(200)});
  t.pumpAndSettle();
  marked(t, "dialog").value = 3;
  int builds = dialog.builds;
  nav().pop();
  // Three steps of 50 ms reach 150 ms of the 200 ms transition, so the popped dialog must still be
  // on screen at each check. Disposal is expected after the fade has settled, not at the pop.
  for (int i = 0; i < 3; ++i) {
    t.pump(std::chrono::milliseconds(50));
    ASSERT_TRUE(t.any(find::text("dialog")));
    EXPECT_EQ(marked(t, "dialog").value, 3);
  }
  EXPECT_EQ(dialog.inits, 1);
  EXPECT_EQ(dialog.builds, builds);
  t.pumpAndSettle();
  EXPECT_FALSE(t.any(find::text("dialog")));
  EXPECT_EQ(dialog.disposes, 1);
}

TEST_F(RouteStateTest, ADialogMayBeShownWithoutTakingTheFocus) {
  // Without the focus to begin with, the later check that the field kept it would prove nothing,
  // so the test stops here.
  ASSERT_TRUE(homeField.hasFocus());
  (void)showDialog(t.element(find::text("home")),
                   {.builder = [](BuildContext&) { return Text("note"); }, .requestFocus = false});
  t.pumpAndSettle();
  EXPECT_TRUE(t.any(find::text("note")));
  EXPECT_TRUE(homeField.hasFocus());
  (void)showDialog(t.element(find::text("home")), {.builder = [](BuildContext&) { return Text("ask"); }});
  // This second dialog leaves requestFocus at its default and does take the focus, which shows
  // that the flag made the difference above.
  t.pumpAndSettle();
  EXPECT_FALSE(homeField.hasFocus());
}

// Passes its child through a component element, for moves out of and into built subtrees.
class Frame : public StatelessWidget {
public:
  explicit Frame(WidgetRef child) : child(std::move(child)) {}
  const WidgetRef child;
  WidgetRef build(BuildContext&) const override { return Padding({.padding = EdgeInsets::all(1), .child = child}); }
};

TEST(LastingState, AGlobalKeyedWidgetMovesToAnotherParentWithItsStateAndRenderObject) {
  WidgetTester t;
  LifeLog log;
  GlobalKey key;
  // Each call makes a new widget object; the global key is what ties it to the existing state.
  auto moving = [&] { return make<Marked>("moving", &log, key); };
  auto empty = [] { return SizedBox({.width = 1, .height = 1}); };
  // Where the keyed widget stands: in the first or second child, directly or one frame deeper.
  struct Place {
    const char* what;
    std::function<WidgetRef()> tree;
  };
  // The first place repeats the tree already mounted, so it checks a plain rebuild. The following
  // ones change the parent, the depth or both, and "at the top" drops the whole column around the
  // widget before the last one brings it back.
  std::vector<Place> places = {
      {"first", [&] { return Column({.children = {Center({.child = moving()}), Align({.child = empty()})}}); }},
      {"second", [&] { return Column({.children = {Center({.child = empty()}), Align({.child = moving()})}}); }},
      {"first, framed", [&] { return Column({.children = {Center({.child = make<Frame>(moving())}), Align({.child = empty()})}}); }},
      {"second, framed", [&] { return Column({.children = {Center({.child = empty()}), Align({.child = make<Frame>(moving())})}}); }},
      {"first again", [&] { return Column({.children = {Center({.child = moving()}), Align({.child = empty()})}}); }},
      {"at the top", [&] { return moving(); }},
      {"second again", [&] { return Column({.children = {Center({.child = empty()}), Align({.child = moving()})}}); }},
  };
  t.pumpWidget(places[0].tree());
  key.currentState<MarkedState>()->value = 99;
  // Kept for comparing addresses: a move has to carry over this very render object, not an equal
  // new one.
  RenderObject* render = key.renderBox();
  for (auto& place : places) {
    SCOPED_TRACE(place.what);
    t.pumpWidget(place.tree());
    ASSERT_NE(key.currentState<MarkedState>(), nullptr);
    EXPECT_EQ(key.currentState<MarkedState>()->value, 99);
    EXPECT_EQ(key.renderBox(), render);
    EXPECT_TRUE(key.renderBox()->attached());
    // A second match would mean that the old parent still held a copy after the move.
    EXPECT_EQ(t.findAll(find::text("moving")).size(), 1u);
    EXPECT_EQ(log.inits, 1);
    EXPECT_EQ(log.disposes, 0);
  }
  // With the key absent from the new tree the widget is really gone, so the state is disposed once
  // and the key no longer resolves.
  t.pumpWidget(empty());
  EXPECT_EQ(log.disposes, 1);
  EXPECT_EQ(key.currentState<MarkedState>(), nullptr);
}

}  // namespace
}  // namespace ui
